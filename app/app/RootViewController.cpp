#include "app/RootViewController.h"

#include "app/AddressBookLink.h"
#include "app/InstallDebController.h"
#include "app/MainViewController.h"
#include "app/PlaceholderPage.h"
#include "app/iPhoneFrameAppDelegate.h"
#include "common/Notices.h"
#include "common/RootHooks.h"
#include "model/Global.h"
#include "model/LocalRecordManager.h"
#include "model/TrackInfo.h"
#include "network/CMDHelper.h"
#include "network/MsgList.h"
#include "pages/library/LibHomeController.h"
#include "pages/more/AccountHomeController.h"
#include "pages/more/HelpSetRingController.h"
#include "pages/maker/PageRingDIY.h"
#include "pages/people/ContactHomeController.h"
#include "pages/people/FriendDetailController.h"
#include "pages/people/PictureHomeController.h"
#include "pages/ring/LocalLibHomeController.h"
#include "pages/ring/RingListController.h"

#include "audio/AudioSession.h"
#include "foundation/Bundle.h"
#include "foundation/Keychain.h"
#include "foundation/UserDefaults.h"
#include "ui/AlertView.h"
#include "ui/FontMetrics.h"
#include "ui/Image.h"
#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/PageControl.h"

#include <algorithm>
#include <cmath>

namespace {

ui::Color background()
{
    return ui::Color::patternImage(ui::Image::named("bg.png"));
}

} // namespace

RootViewController::RootViewController()
    : m_permissions {"offline_access"}
{
}

RootViewController::~RootViewController()
{
    if (_root() == this)
        setRoot(nullptr);
    if (_threadUnzipPgk)
        _threadUnzipPgk->join();
}

// --- Page set-up ---------------------------------------------------------------------------------------

std::shared_ptr<ui::View> RootViewController::buildInterface()
{
    auto root = PushBaseController::buildInterface();

    // The badge sits on the top bar's right end, above every page.
    m_viewMsgCount = ui::View::create({292, 0, 20, 20});
    m_viewMsgCount->setBackgroundColor(ui::Color::rgba(0.85, 0.1, 0.1));
    m_viewMsgCount->setUserInteractionEnabled(false);
    m_viewMsgCount->setHidden(true);
    m_lblMsgCount = ui::Label::create({5, 0, 10, 20});
    m_lblMsgCount->setTextColor(ui::Color::whiteColor());
    m_lblMsgCount->setBackgroundColor(ui::Color::clear());
    m_lblMsgCount->setTextAlignment(ui::TextAlignment::Center);
    m_viewMsgCount->addSubview(m_lblMsgCount);
    root->addSubview(m_viewMsgCount);
    return root;
}

void RootViewController::viewDidLoad()
{
    PushBaseController::viewDidLoad();
    setRoot(this);
    // 2. Playback, active.
    auto& session = audio::AudioSession::shared();
    session.initialize(nullptr, nullptr);
    session.setProperty(audio::property::AudioCategory, audio::sessionCategory::MediaPlayback);
    session.setActive(true);
    m_permissions = {"offline_access"};
    view()->setBackgroundColor(background());

    // The layers below reach the root page through their hooks; a toast asked for earlier comes up here.
    auto weak = std::weak_ptr(std::static_pointer_cast<RootViewController>(shared_from_this()));
    RootHooks::shared().on_doSetMsgCount = [weak](std::int32_t count) {
        if (auto self = weak.lock())
            self->doSetMsgCount(count);
    };
    RootHooks::shared().on_gotoInstallDebHome = [weak] {
        if (auto self = weak.lock())
            self->gotoInstallDebHome();
    };
    RootHooks::shared().on_gotoSinaWeibo = [weak] {
        if (auto self = weak.lock())
            self->gotoSinaWeibo();
    };
    RootHooks::shared().on_doShowHelpView = [weak](bool show) {
        if (auto self = weak.lock())
            self->doShowHelpView(show);
    };
    Notices::setLoadingHost([weak](const std::shared_ptr<ui::View>& toast) {
        if (auto self = weak.lock())
            self->addLoadingView(toast);
    });

    _mainHome = std::make_shared<MainViewController>();
    doPushViewController(_mainHome, false);
    if (Global::hasShowNewFeatures())
        loadNewFeaturesView();
}

void RootViewController::addLoadingView(const std::shared_ptr<ui::View>& view)
{
    this->view()->addSubview(view);
}

void RootViewController::didAddPageView()
{
    // The badge, the guide and the toast stay above the pages.
    if (m_viewMsgCount)
        view()->bringSubviewToFront(m_viewMsgCount.get());
    if (m_viewFeatures)
        view()->bringSubviewToFront(m_viewFeatures.get());
    if (auto toast = Notices::loadingToast(); toast && toast->superview() == view().get())
        view()->bringSubviewToFront(toast.get());
}

// --- New-features guide --------------------------------------------------------------------------------

void RootViewController::loadNewFeaturesView()
{
    m_viewFeatures = ui::View::create({0, 0, 320, 480});
    m_myScroll = ui::ScrollView::create({0, 0, 320, 480});
    m_myScroll->setPagingEnabled(true);
    m_myScroll->setShowsHorizontalScrollIndicator(false);
    m_myScroll->setShowsVerticalScrollIndicator(false);
    for (int i = 0; i < 5; ++i) {
        auto picture = ui::ImageView::create(ui::Image::named("help_" + std::to_string(i + 1) + ".jpg"));
        picture->setFrame({320.0 * i, 0, 320, 480});
        m_myScroll->addSubview(picture);
    }
    m_myScroll->setContentSize({1600, 480});
    m_myScroll->setDelegate(std::static_pointer_cast<RootViewController>(shared_from_this()));
    m_viewFeatures->addSubview(m_myScroll);
    m_pageControl = std::make_shared<ui::PageControl>(ui::Rect {0, 440, 320, 20});
    m_pageControl->setNumberOfPages(5);
    m_pageControl->setHidden(true);
    m_viewFeatures->addSubview(m_pageControl);

    view()->setFrame({0, 0, 320, 480});
    ui::Application::shared().setStatusBarHidden(true);
    setWantsFullScreenLayout(true);
    m_viewFeatures->setBackgroundColor(background());
    m_viewFeatures->layer().setZPosition(100);
    view()->addSubview(m_viewFeatures);
}

void RootViewController::scrollViewDidScroll(ui::ScrollView& scrollView)
{
    if (&scrollView != m_myScroll.get())
        return;
    const ui::Point offset = scrollView.contentOffset();
    if (offset.x <= 0)
        scrollView.setContentOffset({0, offset.y});
    const double width = scrollView.bounds().width();
    if (scrollView.contentOffset().x > scrollView.contentSize().width - 320) {
        _isLastFeatures = true;
    } else {
        _isLastFeatures = false;
        m_pageControl->setCurrentPage(
            static_cast<int>(std::floor((scrollView.contentOffset().x - width / 2) / width)) + 1);
    }
}

void RootViewController::scrollViewDidEndDecelerating(ui::ScrollView& scrollView)
{
    if (&scrollView == m_myScroll.get() && scrollView.contentOffset().x < 0)
        scrollView.setContentOffset({0, scrollView.contentOffset().y});
}

void RootViewController::scrollViewDidEndDragging(ui::ScrollView& scrollView, bool)
{
    if (&scrollView == m_myScroll.get() && _isLastFeatures)
        closeNewFeatures();
}

void RootViewController::closeNewFeatures()
{
    setWantsFullScreenLayout(false);
    ui::Application::shared().setStatusBarHidden(false);
    view()->setFrame({0, 20, 320, 460});
    // The scroll view is still inside its own drag: it is let go of on a later turn.
    m_viewFeatures->removeFromSuperview();
    m_viewFeatures.reset();
    m_myScroll->setDelegate(nullptr);
    fnd::RunLoop::main().post([scroll = std::move(m_myScroll)] {});
    _isLastFeatures = false;
    auto& defaults = fnd::UserDefaults::standard();
    defaults.setObject(fnd::Value(fnd::Bundle::main().version()), "_last_cur_version");
    defaults.synchronize();
}

void RootViewController::changePage()
{
    if (m_myScroll)
        m_myScroll->setContentOffset({m_pageControl->currentPage() * 320.0, 0}, true);
}

// --- Badge ---------------------------------------------------------------------------------------------

void RootViewController::doSetMsgCount(std::int32_t count)
{
    if (!isViewLoaded())
        return;
    if (count < 1) {
        m_viewMsgCount->setHidden(true);
        return;
    }
    auto& layer = m_viewMsgCount->layer();
    layer.setBorderColor(ui::Color::whiteColor());
    layer.setBorderWidth(2);
    layer.setCornerRadius(10);
    const std::string text = std::to_string(count);
    const ui::Font font = ui::Font::boldSystem(13);
    m_lblMsgCount->setFont(font);
    m_lblMsgCount->setText(text);

    const double lw = std::min(28.0, ui::FontMetrics::current().lineSize(text, font).width + 6);
    const double p = count <= 9 ? 10 : 8;
    const double bw = lw + p;
    const ui::Rect badge = m_viewMsgCount->frame();
    m_viewMsgCount->setFrame({std::min(292.0, 318 - bw), 0, bw, badge.height()});
    const ui::Rect label = m_lblMsgCount->frame();
    m_lblMsgCount->setFrame({p / 2, label.y(), lw, label.height()});

    layer.setShadowOffset({0, 2});
    layer.setShadowRadius(4);
    layer.setShadowColor(ui::Color::black());
    layer.setShadowOpacity(0.8);
    m_viewMsgCount->setHidden(false);
}

// --- Pages and routes ----------------------------------------------------------------------------------

std::shared_ptr<PlaceholderPage> RootViewController::page(
    std::shared_ptr<PlaceholderPage>& slot, const char* className, const char* title) const
{
    if (!slot)
        slot = std::make_shared<PlaceholderPage>(className, fnd::L(title));
    return slot;
}

std::shared_ptr<PlaceholderPage> RootViewController::placeholder(std::string_view className) const
{
    for (const auto* slot : {&_weiboLogin, &_weiboShare, &_userCenter})
        if (*slot && (*slot)->className() == className)
            return *slot;
    return nullptr;
}

void RootViewController::pushFramed(const Page& page)
{
    page->view()->setFrame({0, 0, 320, 460});
    doPushViewController(page, true);
}

void RootViewController::userDidChange()
{
    if (_accountHome)
        _accountHome->userDidChange();
}

void RootViewController::messageChange()
{
    if (_accountHome)
        _accountHome->updateMessage();
}

void RootViewController::gotoInstallDebHome()
{
    if (!_installDeb)
        _installDeb = std::make_shared<InstallDebController>();
    pushFramed(_installDeb);
}

void RootViewController::gotoSinaWeibo(Target, Action, const Page&)
{
    auto weibo = page(_weiboLogin, "WeiboLoginController", "新浪微博");
    doPushViewController(weibo, true);
    weibo->record("bindData:action:");
}

void RootViewController::gotoSinaWeibo()
{
    doPushViewController(page(_weiboLogin, "WeiboLoginController", "新浪微博"), true);
}

void RootViewController::refreshWeiboState()
{
    if (_accountHome)
        if (const auto& table = _accountHome->helpSetRing()->tableViewSetting())
            table->reloadData();
}

std::shared_ptr<FriendDetailController> RootViewController::friendDetailPage()
{
    if (!_friendDetail)
        _friendDetail = std::make_shared<FriendDetailController>();
    return _friendDetail;
}

std::shared_ptr<ContactHomeController> RootViewController::contactHomePage()
{
    if (!_contactHome)
        _contactHome = std::make_shared<ContactHomeController>();
    return _contactHome;
}

void RootViewController::gotoFriendDetailWithTid(std::int32_t tid)
{
    auto detail = friendDetailPage();
    pushFramed(detail);
    detail->bindData(nullptr, LocalRecordManager::getTemplateWithID(tid));
}

void RootViewController::gotoFriendDetailWithRecID(std::int32_t recordID)
{
    auto detail = friendDetailPage();
    pushFramed(detail);
    detail->bindData(LocalRecordManager::getContactWithRecID(recordID), nullptr);
}

void RootViewController::gotoRecordView(const std::shared_ptr<TrackInfo>& track)
{
    if (!_ringDiy)
        _ringDiy = std::make_shared<PageRingDIY>();
    doPushViewController(_ringDiy, true);
    _ringDiy->bindData(track, 0);
}

void RootViewController::gotoContactView(const fnd::Value& value)
{
    auto contacts = contactHomePage();
    pushFramed(contacts);
    auto track = std::make_shared<TrackInfo>();
    track->initRingJson(value);
    contacts->bindData(track);
}

void RootViewController::gotoContactView(Target target, Action action)
{
    auto contacts = contactHomePage();
    pushFramed(contacts);
    contacts->bindData(std::move(target), std::move(action));
}

void RootViewController::gotoWeiboShared(Target, Action, const Page&, const std::string& content)
{
    auto share = page(_weiboShare, "WeiboShareController", "分享到微博");
    pushFramed(share);
    share->record("bindData:action:content: " + content);
}

void RootViewController::gotoSettingView()
{
    pushFramed(accountHome());
}

const std::shared_ptr<AccountHomeController>& RootViewController::accountHome()
{
    if (!_accountHome)
        _accountHome = std::make_shared<AccountHomeController>();
    return _accountHome;
}

void RootViewController::gotoLibHomeView()
{
    if (!_libHome) {
        _libHome = std::make_shared<LibHomeController>();
        _libHome->setRingListController(ringListController());
    }
    pushFramed(_libHome);
    _libHome->doLoadData();
}

std::shared_ptr<RingListController> RootViewController::ringListController()
{
    if (!_ringList) {
        _ringList = std::make_shared<RingListController>();
        _ringList->view()->setFrame({0, 0, 320, 460});
    }
    return _ringList;
}

void RootViewController::gotoLocalHomeView()
{
    if (!_localHome)
        _localHome = std::make_shared<LocalLibHomeController>();
    doPushViewController(_localHome, true);
    _localHome->doLoadData();
}

void RootViewController::popToLibHome()
{
    if (_libHome)
        doPopToViewController(_libHome, true);
}

void RootViewController::gotoRingList()
{
    if (_ringList && isExists(_ringList.get()))
        doPopToViewController(_ringList, true);
    else if (_libHome)
        doPopToViewController(_libHome, true);
}

void RootViewController::gotoPictureHome(const Page& presenter, PictureAction action)
{
    if (!_pictureHome)
        _pictureHome = std::make_shared<PictureHomeController>();
    auto picker = _pictureHome;
    picker->view()->setFrame({0, 0, 320, 480});
    picker->loadData(presenter, std::move(action));
    ui::Application::shared().setStatusBarStyle(ui::StatusBarStyle::BlackTranslucent, true);
    (presenter ? presenter : std::static_pointer_cast<ui::ViewController>(shared_from_this()))
        ->presentModalViewController(picker, true);
}

void RootViewController::gotoUserCenter()
{
    auto center = page(_userCenter, "UserCenterController", "个人中心");
    pushFramed(center);
    center->record("bindData");
}

IRootPage::Page RootViewController::getFriendDetail()
{
    return _friendDetail;
}

IRootPage::Page RootViewController::FriendDetail()
{
    return friendDetailPage();
}

void RootViewController::popToFriendDetail()
{
    auto detail = FriendDetail();
    detail->view()->setFrame({-320, 0, 320, 460});
    doPopToAViewController(detail, true);
}

// --- Fan-outs ------------------------------------------------------------------------------------------

void RootViewController::addressChangeUpdate()
{
    LocalRecordManager::saveContactToDisk();
    AddressBookLink::reloadContacts();
    LocalRecordManager::loadContactByDisk();
    LocalRecordManager::doClearTemplateRecordIDOnContactChanged();
    if (_contactHome)
        _contactHome->addressUpdate();
    if (_friendDetail)
        _friendDetail->addressUpdate();
    if (_mainHome)
        _mainHome->addressUpdate();
}

void RootViewController::onUserLoaddingFinished()
{
    if (_friendDetail)
        _friendDetail->reloadDataAfterUserChanged();
    if (_mainHome)
        _mainHome->reloadFriends();
    if (_userCenter)
        _userCenter->record("bindData");
}

void RootViewController::refreshTableView()
{
    if (_mainHome)
        _mainHome->reloadFriends();
}

void RootViewController::onCallBackGetMsgList()
{
    Global::setMessageUnreadCount(Global::getMessageUnreadCount());
    messageChange();
}

void RootViewController::CMDCallback(CMDHelper* helper, const fnd::Value& data, const std::string& cmd)
{
    if (cmd == "I.U.1") {
        const fnd::Value& body = data.isDictionary() ? data["data"] : fnd::Value();
        if (data.isDictionary() && data["code"].intValue() == 1 && body.isDictionary()) {
            Global::setPUID(std::to_string(body["PUID"].intValue()));
            auto self = std::static_pointer_cast<RootViewController>(shared_from_this());
            MsgList::instance()->getMsgListCallBack(self, [weak = std::weak_ptr(self)] {
                if (auto root = weak.lock())
                    root->onCallBackGetMsgList();
            });
        }
        if (loginHelper) {
            loginHelper->cancelConnect();
            loginHelper.reset();
        }
        return;
    }
    if (helper)
        helper->cancelConnect();
}

// --- Social sign-in ------------------------------------------------------------------------------------

namespace {

std::shared_ptr<Facebook> facebookClient()
{
    auto delegate = iPhoneFrameAppDelegate::shared();
    return delegate ? delegate->facebook() : nullptr;
}

} // namespace

void RootViewController::login()
{
    auto client = facebookClient();
    if (!client)
        return;
    if (client->isSessionValid()) {
        showLoggedIn();
        Notices::showLoading(true, fnd::L("正在加载..."), false);
    } else {
        client->authorize(m_permissions);
    }
}

void RootViewController::showLoggedIn()
{
    page(_userCenter, "UserCenterController", "个人中心")->record("fbLogin");
    apiFQLIMe();
}

void RootViewController::apiFQLIMe()
{
    if (auto client = facebookClient())
        client->requestWithMethodName("fql.query",
            fnd::Value::dictionary({{"query", "SELECT uid, name, pic FROM user WHERE uid=me()"}}), "POST",
            std::static_pointer_cast<RootViewController>(shared_from_this()));
}

void RootViewController::apiGraphUserPermissions()
{
    if (auto client = facebookClient())
        client->requestWithGraphPath(
            "me/permissions", std::static_pointer_cast<RootViewController>(shared_from_this()));
}

void RootViewController::request_didLoad(FBRequest*, const fnd::Value& loaded)
{
    // Empty or mistyped answers are refused; the loading notice never stays up.
    const fnd::Value* result = &loaded;
    if (loaded.isArray()) {
        if (loaded.size() == 0 || !loaded[0].isDictionary()) {
            Notices::hiddeLoad_anyway();
            return;
        }
        result = &loaded[0];
    }
    if (!result->isDictionary()) {
        Notices::hiddeLoad_anyway();
        return;
    }
    if ((*result)["name"].isString()) {
        apiGraphUserPermissions();
        page(_userCenter, "UserCenterController", "个人中心")
            ->record("loginSucess " + (*result)["name"].stringValue() + " " + (*result)["pic"].stringValue());
        Notices::hiddeLoad_anyway();
        return;
    }
    const fnd::Value& list = (*result)["data"];
    if (list.isArray() && list.size() > 0 && list[0].isDictionary())
        if (auto delegate = iPhoneFrameAppDelegate::shared())
            delegate->setUserPermissions(list[0]);
}

void RootViewController::request_didFailWithError(FBRequest*, const std::string&)
{
    Notices::hiddeLoad_anyway();
}

void RootViewController::storeAuthData(const std::string& accessToken, double expiresAt)
{
    auto& keychain = fnd::Keychain::shared();
    keychain.setText("FBAccessTokenKey", "FBAccessTokenKey", accessToken);
    keychain.setText("FBExpirationDateKey", "FBExpirationDateKey", fnd::Value(expiresAt).stringValue());
}

void RootViewController::fbDidLogin()
{
    showLoggedIn();
    if (auto client = facebookClient())
        storeAuthData(client->accessToken().value_or(""), client->expirationDate().value_or(0));
}

void RootViewController::fbDidExtendToken(const std::string& accessToken, double expiresAt)
{
    storeAuthData(accessToken, expiresAt);
}

void RootViewController::logout()
{
    if (auto client = facebookClient())
        client->logout();
}

void RootViewController::fbDidLogout()
{
    auto& keychain = fnd::Keychain::shared();
    keychain.remove("FBAccessTokenKey", "FBAccessTokenKey");
    keychain.remove("FBExpirationDateKey", "FBExpirationDateKey");
    if (_userCenter)
        _userCenter->record("fbLoginOut");
}

void RootViewController::fbSessionInvalidated()
{
    ui::AlertView::create("Auth Exception", "Your session has expired.", nullptr, "OK")->show();
    fbDidLogout();
}
