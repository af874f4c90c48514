#pragma once

// RootViewController: the window's root page and the application's page stack in one object (`_root` and
// `_push`). It makes the home page its first entry, makes every other page once on first use and offers all
// pages their routes to each other (IRootPage), shows the new-features guide once per client version, draws
// the unread-message badge, hosts the shared toast, fans state changes out to the pages concerned, receives
// the social sign-in callbacks, and downloads, unpacks and applies the self-update.
//
// Routes to pages that are not built yet land on a PlaceholderPage that names the page it stands for and
// records the binding calls it was given.
//
// What is easy to get wrong: the update is downloaded code. Its archive is unpacked on a worker into a fresh
// folder that replaces "update" only when every entry was good (absolute names, ".." and links refused), a
// second offer while one runs is ignored, and closing afterwards saves everything before the process ends.
// Main thread only, except the unpacking worker.

#include "app/Facebook.h"
#include "dialogs/UploadAlertView.h"
#include "downloads/DownUtilsDelegate.h"
#include "network/CMDDelegate.h"
#include "shell/IRootPage.h"
#include "shell/PushBaseController.h"

#include "foundation/RunLoop.h"
#include "ui/ScrollView.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ui {
class ImageView;
class Label;
class PageControl;
} // namespace ui
class AccountHomeController;
class CMDHelper;
class ContactHomeController;
class FriendDetailController;
class PictureHomeController;
class InstallDebController;
class MainViewController;
class LibHomeController;
class LocalLibHomeController;
class PageRingDIY;
class PlaceholderPage;
class RingListController;

class RootViewController : public PushBaseController,
                           public IRootPage,
                           public CMDDelegate,
                           public DownUtilsDelegate,
                           public UploadAlertViewDelegate,
                           public FBSessionDelegate,
                           public FBRequestDelegate,
                           public ui::ScrollViewDelegate {
public:
    using Page = IRootPage::Page;
    using Target = IRootPage::Target;
    using Action = IRootPage::Action;

    RootViewController();
    ~RootViewController() override;

    // --- Page set-up -------------------------------------------------------------------------------------

    std::shared_ptr<ui::View> buildInterface() override;
    void viewDidLoad() override;
    bool shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation) override { return false; }

    // --- IRootPage ---------------------------------------------------------------------------------------

    void addLoadingView(const std::shared_ptr<ui::View>& view) override;
    void doSetMsgCount(std::int32_t count) override;
    void doShowHelpView(bool) override { }
    void myRingChange() override { }
    void userDidChange() override;
    void messageChange() override;
    void gotoInstallDebHome() override;
    void gotoSinaWeibo(Target target, Action action, const Page& supController) override;
    void gotoSinaWeibo() override;
    void refreshWeiboState() override;
    void gotoFriendDetailWithTid(std::int32_t tid) override;
    void gotoFriendDetailWithRecID(std::int32_t recordID) override;
    void gotoRecordView(const std::shared_ptr<TrackInfo>& track) override;
    void gotoContactView(const fnd::Value& value) override;
    void gotoContactView(Target target, Action action) override;
    void gotoWeiboShared(
        Target target, Action action, const Page& supController, const std::string& content) override;
    void gotoSettingView() override;
    void gotoLibHomeView() override;
    void gotoLocalHomeView() override;
    void popToLibHome() override;
    void gotoRingList() override;
    void gotoPictureHome(const Page& page, PictureAction action) override;
    void gotoUserCenter() override;
    Page getFriendDetail() override;
    Page FriendDetail() override;
    void popToFriendDetail() override;
    void addressChangeUpdate() override;
    void refreshTableView() override;
    void login() override;

    // --- Guide, badge, fan-outs ---------------------------------------------------------------------------

    void loadNewFeaturesView();
    void scrollViewDidScroll(ui::ScrollView& scrollView) override;
    void scrollViewDidEndDecelerating(ui::ScrollView& scrollView) override;
    void scrollViewDidEndDragging(ui::ScrollView& scrollView, bool willDecelerate) override;
    void changePage();
    void onBgClick() { doShowHelpView(false); }
    void onUserLoaddingFinished();
    void onCallBackGetMsgList();
    void CMDCallback(CMDHelper* helper, const fnd::Value& data, const std::string& cmd) override;

    // --- Social sign-in ----------------------------------------------------------------------------------

    void showLoggedIn();
    void apiFQLIMe();
    void apiGraphUserPermissions();
    void logout();
    void fbDidLogin() override;
    void fbDidNotLogin(bool) override { }
    void fbDidExtendToken(const std::string& accessToken, double expiresAt) override;
    void fbDidLogout() override;
    void fbSessionInvalidated() override;
    void request_didLoad(FBRequest* request, const fnd::Value& result) override;
    void request_didFailWithError(FBRequest* request, const std::string& error) override;

    // --- Self-update -------------------------------------------------------------------------------------

    void doDownDebFile(const std::string& address);
    void downUtilsDataReceiveingData(float received, float total) override;
    void downUtilsDataDownloadFinished(const std::string& name) override;
    void downUtilsDataDownloadFailed(const std::string& text) override;
    void Callback_onCancelUpload(UploadAlertView* alertView, const std::string& title, int tag) override;
    void delayRestartSpringBoard();
    // The unpacking, on the worker thread: true when the package was unpacked and marked.
    static bool doUnzipUpagePackage(const std::string& package);

    static std::string debFilePath();
    static constexpr const char* kUpdateFolder = "/Applications/Tovrask.app/update";
    // Ends the process after the closing saves (tests put a recorder here).
    static std::function<void(int)>& exitProcess();
    bool isUpdating() const;
    const std::shared_ptr<UploadAlertView>& uploadAlert() const { return _uploadAlert; }

    // --- Parts, for the runner and tests -----------------------------------------------------------------

    const std::shared_ptr<MainViewController>& mainHome() const { return _mainHome; }
    // The settings hub, made on first use.
    const std::shared_ptr<AccountHomeController>& accountHome();
    std::shared_ptr<InstallDebController> installDeb() const { return _installDeb; }
    // The people pages, or none until first used.
    const std::shared_ptr<FriendDetailController>& friendDetail() const { return _friendDetail; }
    const std::shared_ptr<ContactHomeController>& contactHome() const { return _contactHome; }
    const std::shared_ptr<PictureHomeController>& pictureHome() const { return _pictureHome; }
    // The placeholder made for that page's class name, or none.
    std::shared_ptr<PlaceholderPage> placeholder(std::string_view className) const;
    // The online library home (none before its first route), the library's one ring list (the library
    // home's, made on first use), and the local library.
    const std::shared_ptr<LibHomeController>& libHome() const { return _libHome; }
    std::shared_ptr<RingListController> ringListController();
    const std::shared_ptr<LocalLibHomeController>& localHome() const { return _localHome; }
    // The ringtone maker, once opened.
    const std::shared_ptr<PageRingDIY>& ringDiy() const { return _ringDiy; }
    const std::shared_ptr<ui::View>& viewFeatures() const { return m_viewFeatures; }
    const std::shared_ptr<ui::ScrollView>& myScroll() const { return m_myScroll; }
    const std::shared_ptr<ui::PageControl>& pageControl() const { return m_pageControl; }
    const std::shared_ptr<ui::View>& viewMsgCount() const { return m_viewMsgCount; }
    const std::shared_ptr<ui::Label>& lblMsgCount() const { return m_lblMsgCount; }
    bool isLastFeatures() const { return _isLastFeatures; }
    const std::vector<std::string>& permissions() const { return m_permissions; }
    void setLoginHelper(std::shared_ptr<CMDHelper> helper) { loginHelper = std::move(helper); }

protected:
    void didAddPageView() override;

private:
    // The page of that class, made on first use.
    std::shared_ptr<PlaceholderPage> page(
        std::shared_ptr<PlaceholderPage>& slot, const char* className, const char* title) const;
    void pushFramed(const Page& page);
    std::shared_ptr<FriendDetailController> friendDetailPage();
    std::shared_ptr<ContactHomeController> contactHomePage();
    void closeNewFeatures();
    void storeAuthData(const std::string& accessToken, double expiresAt);
    void finishUnzip(bool ok);

    std::shared_ptr<MainViewController> _mainHome;
    std::shared_ptr<AccountHomeController> _accountHome;
    std::shared_ptr<PlaceholderPage> _weiboLogin;
    std::shared_ptr<LibHomeController> _libHome;
    std::shared_ptr<RingListController> _ringList;
    std::shared_ptr<LocalLibHomeController> _localHome;
    std::shared_ptr<FriendDetailController> _friendDetail;
    std::shared_ptr<PlaceholderPage> _weiboShare;
    std::shared_ptr<ContactHomeController> _contactHome;
    std::shared_ptr<PageRingDIY> _ringDiy;
    std::shared_ptr<PictureHomeController> _pictureHome;
    std::shared_ptr<InstallDebController> _installDeb;
    std::shared_ptr<PlaceholderPage> _userCenter;

    std::shared_ptr<ui::View> m_viewFeatures;
    std::shared_ptr<ui::ScrollView> m_myScroll;
    std::shared_ptr<ui::PageControl> m_pageControl;
    std::shared_ptr<ui::View> m_viewMsgCount;
    std::shared_ptr<ui::Label> m_lblMsgCount;
    bool _isLastFeatures {false};

    std::shared_ptr<UploadAlertView> _uploadAlert;
    std::shared_ptr<CMDHelper> loginHelper;
    std::shared_ptr<fnd::Thread> _threadUnzipPgk;
    bool m_downloading {false};
    std::vector<std::string> m_permissions;
};
