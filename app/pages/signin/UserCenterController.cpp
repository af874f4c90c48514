/*
 * Shows the user's card and runs the changes to it, one "set_userinfo" request at a time. A tap or
 * dialog starts a request, notes in _curActionType what it changes (1 phone, 2 avatar, 3
 * nickname), keeps the new value in a member and blocks input. CMDCallback then applies that value
 * to the user record, stores it and unblocks the page. Binding a phone takes two rounds:
 * onCheckTel asks for codes, and onCheckCode compares the typed one before sending the change. The
 * panels are members that bindData and the panel methods attach to or detach from scrollBody.
 */
#include "pages/signin/UserCenterController.h"

#include "pages/signin/InputChecks.h"

#include "model/Global.h"
#include "model/LocalRecordManager.h"
#include "model/UserInfo.h"
#include "network/CMDHelper.h"
#include "network/CMDs.h"
#include "network/setUtil.h"
#include "shell/IRootPage.h"

#include "foundation/Bundle.h"
#include "foundation/Digests.h"
#include "foundation/Strings.h"
#include "ui/Animation.h"
#include "ui/Button.h"
#include "ui/Image.h"
#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/Layer.h"

#include <algorithm>

namespace {

// The countdown of the code button, shared by every instance of the page.
int current_time_num = 0;

// The clear background lets the grey of a panel show through behind the text.
std::shared_ptr<ui::Label> label(ui::Rect frame, double size, const ui::Color& color = ui::Color::black())
{
    auto text = ui::Label::create(frame);
    text->setFont(ui::Font::system(size));
    text->setTextColor(color);
    text->setBackgroundColor(ui::Color::clear());
    return text;
}

// The title is set for both states; timerEnable has to do the same when it changes the text, or a
// pressed button would show the old one.
std::shared_ptr<ui::Button> button(ui::Rect frame, const std::string& title)
{
    auto b = ui::Button::create(frame);
    b->setBackgroundImage(ui::Image::named("uc_btn.png"), ui::ControlState::Normal);
    b->setBackgroundImage(ui::Image::named("uc_btn_cl.png"), ui::ControlState::Highlighted);
    b->setTitle(title, ui::ControlState::Normal);
    b->setTitle(title, ui::ControlState::Highlighted);
    b->setTitleColor(ui::Color::whiteColor());
    b->titleLabel()->setFont(ui::Font::boldSystem(14));
    return b;
}

// Both users of this field, the phone number and the SMS code, are typed on the number pad.
std::shared_ptr<ui::TextField> field(ui::Rect frame, const std::string& placeholder)
{
    auto f = ui::TextField::create(frame);
    f->setBorderStyle(ui::TextBorderStyle::RoundedRect);
    f->setPlaceholder(placeholder);
    f->setFont(ui::Font::system(15));
    f->setKeyboardType(ui::KeyboardType::NumberPad);
    return f;
}

// The rounded, bordered box behind each of the three phone steps. Only the frame differs, which
// lets one panel slide out from or replace another without a change of look.
std::shared_ptr<ui::View> panel(ui::Rect frame)
{
    auto view = ui::View::create(frame);
    view->setBackgroundColor(ui::Color::white(0.97));
    view->layer().setCornerRadius(8);
    view->layer().setBorderColor(ui::Color::white(0.8));
    view->layer().setBorderWidth(1);
    return view;
}

template<class Page>
void tapTo(const std::shared_ptr<ui::Button>& b, const std::shared_ptr<Page>& page,
    void (Page::*method)(ui::Control*))
{
    b->addTarget(page, method, ui::ControlEvent::TouchUpInside);
}

} // namespace

UserCenterController::UserCenterController() = default;

// The page may go while a countdown or a request is still running, so both are stopped here. The
// timer's own callback holds the page weakly and copes with its absence too.
UserCenterController::~UserCenterController()
{
    if (_timer && _timer->isValid())
        _timer->invalidate();
    endRequest(_cmdSendCode);
    endRequest(_cmdSetUserInfo);
}

// A last line shorter than 76 characters gets no line feed: 100 characters become 76, a line feed
// and 24, while 152 become two lines that both end in one. Empty input gives an empty string.
std::string UserCenterController::base64Lines(const fnd::Data& bytes)
{
    const std::string text
        = fnd::base64(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    std::string out;
    // Room for the text plus one line feed per full line, so appending needs no reallocation.
    out.reserve(text.size() + text.size() / 76 + 1);
    for (std::size_t at = 0; at < text.size(); at += 76) {
        out.append(text, at, 76);
        if (at + 76 <= text.size())
            out += '\n';
    }
    return out;
}

// --- Interface -----------------------------------------------------------------------------------------

std::shared_ptr<ui::View> UserCenterController::buildInterface()
{
    // Creates every part but attaches only the phone panel to scrollBody. fbView, viewSendCode and
    // viewChecked stay detached until bindData or a panel method adds them; the members keep them
    // alive meanwhile. The background control is added first so that it lies beneath the rest and
    // takes the taps that hit nothing else.
    auto self = std::static_pointer_cast<UserCenterController>(shared_from_this());
    auto root = ui::View::create({0, 0, 320, 460});
    auto background = std::make_shared<ui::Control>(ui::Rect {0, 0, 320, 460});
    background->addTarget(self, &UserCenterController::onBgClick, ui::ControlEvent::TouchUpInside);
    root->addSubview(background);
    root->addSubview(makeTopBar(fnd::L("个人中心")));

    imgIcon = ui::ImageView::create({15, 62, 60, 60});
    root->addSubview(imgIcon);
    lblNickname = label({88, 60, 150, 20}, 13, ui::Color::white(0.4));
    root->addSubview(lblNickname);
    lblDisplayName = label({88, 80, 150, 22}, 17);
    lblDisplayName->setFont(ui::Font::boldSystem(17));
    root->addSubview(lblDisplayName);
    lblBindTel = label({88, 104, 160, 18}, 13, ui::Color::white(0.35));
    root->addSubview(lblBindTel);
    btnEdit = button({250, 72, 60, 32}, fnd::L("编辑"));
    tapTo(btnEdit, self, &UserCenterController::onEdit);
    root->addSubview(btnEdit);

    scrollBody = ui::ScrollView::create({0, 132, 320, 328});
    root->addSubview(scrollBody);

    fbView = ui::View::create({0, 0, 320, 82});
    auto fbTitle = label({20, 4, 280, 20}, 13, ui::Color::white(0.35));
    fbTitle->setText(fnd::L("也可以用其他帐号登录："));
    fbView->addSubview(fbTitle);
    auto facebook = button({20, 30, 130, 40}, fnd::L("Facebook 登录"));
    facebook->setTag(1);
    tapTo(facebook, self, &UserCenterController::fbClick);
    fbView->addSubview(facebook);
    auto google = button({170, 30, 130, 40}, fnd::L("Google 登录"));
    // fbClick serves both buttons and tells them apart by this tag alone: 1 is Facebook, 2 is
    // Google.
    google->setTag(2);
    tapTo(google, self, &UserCenterController::fbClick);
    fbView->addSubview(google);

    viewSetTel = panel({10, 90, 300, 90});
    txtTel = field({10, 10, 190, 32}, fnd::L("请输入手机号码"));
    viewSetTel->addSubview(txtTel);
    btnCheckTel = button({210, 10, 80, 32}, fnd::L("获取"));
    tapTo(btnCheckTel, self, &UserCenterController::onCheckTel);
    viewSetTel->addSubview(btnCheckTel);
    lblSetTelDesc = label({10, 48, 280, 36}, 12, ui::Color::white(0.4));
    lblSetTelDesc->setNumberOfLines(2);
    lblSetTelDesc->setText(fnd::L("验证手机号后，可以用手机号找回你的帐号和铃声。"));
    viewSetTel->addSubview(lblSetTelDesc);
    scrollBody->addSubview(viewSetTel);

    // Takes the phone panel's frame, so the code panel starts out exactly over it before it slides
    // down.
    viewSendCode = panel(viewSetTel->frame());
    txtSendCode = field({10, 10, 190, 32}, fnd::L("请输入验证码"));
    viewSendCode->addSubview(txtSendCode);
    btnCheckCode = button({210, 10, 80, 32}, fnd::L("验证"));
    tapTo(btnCheckCode, self, &UserCenterController::onCheckCode);
    viewSendCode->addSubview(btnCheckCode);
    lblSendCodeDesc = label({10, 48, 280, 36}, 12, ui::Color::white(0.4));
    lblSendCodeDesc->setNumberOfLines(2);
    viewSendCode->addSubview(lblSendCodeDesc);

    viewChecked = panel({10, 10, 300, 60});
    lblCheckedDesc = label({10, 10, 280, 40}, 13, ui::Color::white(0.3));
    lblCheckedDesc->setNumberOfLines(2);
    lblCheckedDesc->setText(fnd::L("你的手机号已通过验证。"));
    viewChecked->addSubview(lblCheckedDesc);
    return root;
}

// The delegates are set here because they need the fields and the scroll view that buildInterface
// creates.
void UserCenterController::viewDidLoad()
{
    PageBase::viewDidLoad();
    _canNext = true;
    auto self = std::static_pointer_cast<UserCenterController>(shared_from_this());
    scrollBody->setDelegate(self);
    txtSendCode->setDelegate(self);
    txtTel->setDelegate(self);
    imgIcon->layer().setCornerRadius(10);
    imgIcon->layer().setMasksToBounds(true);
    scrollBody->setContentSize({320, 299});
}

void UserCenterController::viewDidAppear(bool animated)
{
    Global::trackPageview("系统设置/个人中心");
    PageBase::viewDidAppear(animated);
}

// Unblocks the page, so that one left during a request can be used when it is shown again.
void UserCenterController::viewWillDisappear(bool animated)
{
    PageBase::viewWillDisappear(animated);
    onEnable();
}

// Leaving by the back button drops both requests, so their replies no longer change the card. The
// countdown is not stopped here and goes on while the page is away.
void UserCenterController::popBack(ui::Control* sender)
{
    PageBase::popBack(sender);
    onEnable();
    endRequest(_cmdSendCode);
    endRequest(_cmdSetUserInfo);
}

// Takes the member by reference and empties it as well as cancelling. CMDCallback accepts a reply
// only from the helper held in the member, so a late reply from a dropped request matches nothing.
// An empty pointer is fine.
void UserCenterController::endRequest(std::shared_ptr<CMDHelper>& request)
{
    if (request)
        request->cancelConnect();
    request.reset();
}

// The null checks are needed because leaving the page calls this, whether or not its parts have
// been built.
void UserCenterController::onEnable()
{
    if (btnEdit)
        btnEdit->setUserInteractionEnabled(true);
    if (scrollBody)
        scrollBody->setUserInteractionEnabled(true);
}

// Blocks the edit button and the whole scroll area while a request runs, but not the top bar, so
// the user can still go back. Each path that calls this must end in onEnable, or the page stays
// blocked.
void UserCenterController::onDisable()
{
    btnEdit->setUserInteractionEnabled(false);
    scrollBody->setUserInteractionEnabled(false);
}

// --- The card ------------------------------------------------------------------------------------------

void UserCenterController::bindData()
{
    // Fills the card from the stored user and picks the panels that fit. The view is asked for
    // first, since the labels written below exist only once the interface is built. With no user,
    // the card keeps its former contents apart from the nickname caption.
    view();
    lblNickname->setText(fnd::L("我"));
    auto user = Global::getUserInfo();
    if (!user) {
        if (!setUtil::canConnectNet())
            showLoading(false, fnd::L("当前处于离线状态"), true);
        return;
    }
    imgIcon->setImage(user->IMG() ? user->IMG() : ui::Image::named("icon_0.png"));
    const std::string nickname = user->nickname().value_or("");
    lblDisplayName->setText(nickname.empty() ? fnd::L("未填写") : nickname);
    // Only the value 1 counts as verified. The panels of the other state are removed first, and
    // the superview checks keep a panel already in place from being added again.
    if (user->istruemobile() != 1) {
        viewChecked->removeFromSuperview();
        viewSendCode->removeFromSuperview();
        if (!viewSetTel->superview())
            scrollBody->addSubview(viewSetTel);
        // A social name replaces the "not verified" text and hides the sign-in buttons, but the
        // phone panel stays, so a number can still be bound. Once a number is verified, the branch
        // below shows that number instead.
        if (_socialName) {
            lblBindTel->setText(*_socialName);
            fbView->removeFromSuperview();
        } else {
            lblBindTel->setText(fnd::L("未验证"));
            fbView->setFrame({0, 0, 320, 82});
            if (!fbView->superview())
                scrollBody->addSubview(fbView);
        }
    } else {
        lblBindTel->setText(user->mobile().value_or(""));
        viewSetTel->removeFromSuperview();
        viewSendCode->removeFromSuperview();
        ui::Rect checked = viewChecked->frame();
        viewChecked->setFrame({checked.x(), -2, checked.width(), checked.height()});
        if (!viewChecked->superview())
            scrollBody->addSubview(viewChecked);
        fbView->removeFromSuperview();
    }
}

// --- Editing -------------------------------------------------------------------------------------------

void UserCenterController::onEdit(ui::Control*)
{
    // Offline, the sheet is not opened at all, since each of its choices ends in a request to the
    // service.
    if (!setUtil::canConnectNet()) {
        showLoading(false, fnd::L("当前处于离线状态"), true);
        return;
    }
    // While a text field is being edited, the first tap on the edit button only closes the
    // keyboard and scrolls back. textFieldDidEndEditing then sets _canNext, and the next tap opens
    // the sheet.
    if (!_canNext) {
        onBgClick();
        return;
    }
    txtTel->resignFirstResponder();
    txtSendCode->resignFirstResponder();
    ZELActionSheet::initWithTitle(std::nullopt, selfAs<ZELActionSheetDelegate>(), fnd::L("取消"),
        {fnd::L("系统头像"), fnd::L("手机相册"), fnd::L("拍照上传"), fnd::L("修改昵称")})
        ->show();
    Global::trackPageview("系统设置/个人中心/个人菜单");
}

// The choice arrives as the button's title, so the strings compared here must stay the same as
// those onEdit passes to the sheet. A title that matches none of them does nothing beyond the page
// tracking.
void UserCenterController::actionSheet(ZELActionSheet*, const std::string& title)
{
    if (title == fnd::L("取消"))
        return;
    Global::trackPageview("系统设置/个人中心/个人菜单/修改个人资料");
    auto self = std::static_pointer_cast<UserCenterController>(shared_from_this());
    auto openPicker = [&](ui::ImagePickerSourceType source) {
        m_picker = ui::ImagePickerController::create();
        m_picker->setSourceType(source);
        m_picker->setAllowsEditing(true);
        m_picker->setDelegate(self);
        presentModalViewController(m_picker, true);
    };
    if (title == fnd::L("系统头像")) {
        _isSysIcon = true;
        if (auto root = _root()) {
            // The picture page may outlive this one, so the callback holds it weakly and does
            // nothing once it is gone.
            std::weak_ptr<UserCenterController> weak = self;
            root->gotoPictureHome(self, [weak](const std::shared_ptr<ui::Image>& picture) {
                if (auto page = weak.lock())
                    page->onSystemIconChanged(picture);
            });
        }
    } else if (title == fnd::L("手机相册")) {
        _isSysIcon = false;
        openPicker(ui::ImagePickerSourceType::PhotoLibrary);
    } else if (title == fnd::L("拍照上传")) {
        if (ui::ImagePickerController::isSourceTypeAvailable(ui::ImagePickerSourceType::Camera)) {
            openPicker(ui::ImagePickerSourceType::Camera);
            _isSysIcon = false;
        } else {
            showLoading(false, fnd::L("照相功能无法使用"), true);
        }
    } else if (title == fnd::L("修改昵称")) {
        auto user = Global::getUserInfo();
        _inputUpdateNickname = InputAlertView::initWithMessage(
            fnd::L("修改昵称"), selfAs<InputAlertViewDelegate>(), fnd::L("取消"), fnd::L("确定"));
        _inputUpdateNickname->show();
        _inputUpdateNickname->txtField->setText(user ? user->nickname().value_or("") : std::string());
    }
}

// Takes the picture page down even when nothing was picked; a null picture then ends here without
// a request.
void UserCenterController::onSystemIconChanged(const std::shared_ptr<ui::Image>& picture)
{
    dismissModalViewControllerAnimated(true);
    ui::Application::shared().setStatusBarStyle(ui::StatusBarStyle::Default, false);
    if (!picture)
        return;
    lastSelImg = picture;
    upload(picture, "jpg");
}

// Shared by both outcomes of the picker: closes it, brings the status bar back and gives the page
// its 320 by 460 frame again.
void UserCenterController::afterPicker(ui::ImagePickerController&)
{
    dismissModalViewControllerAnimated(true);
    ui::Application::shared().setStatusBarHidden(false);
    view()->setFrame({0, 0, 320, 460});
}

void UserCenterController::didFinishPickingImage(
    ui::ImagePickerController& picker, std::shared_ptr<ui::Image> image, const fnd::Dictionary&)
{
    lastSelImg = std::move(image);
    afterPicker(picker);
    if (lastSelImg)
        upload(lastSelImg, _isSysIcon ? "jpg" : "png");
    picker.setDelegate(nullptr);
    // Released last, because picker may refer to the very object m_picker owns and is still used
    // on the line before.
    m_picker.reset();
}

void UserCenterController::imagePickerControllerDidCancel(ui::ImagePickerController& picker)
{
    _isSysIcon = false;
    afterPicker(picker);
    m_picker.reset();
}

// Without a user or JPEG data it returns before touching anything, so a save already running goes
// on and input stays enabled.
void UserCenterController::upload(const std::shared_ptr<ui::Image>& picture, const std::string& picformat)
{
    auto user = Global::getUserInfo();
    const auto jpeg = picture->jpegData(1.0);
    if (!user || !jpeg)
        return;
    endRequest(_cmdSetUserInfo);
    // The request carries the whole record, so the fields that do not change are filled in from
    // the stored user. Leaving one out would send it to the service as empty.
    _cmdSetUserInfo = CMDs::CMD_set_userinfo(selfAs<CMDDelegate>(), user->istruemobile(),
        user->nickname().value_or(""), user->email().value_or(""), user->mobile().value_or(""), 21,
        base64Lines(*jpeg), picformat, user->bType().value_or(""), false, false);
    // Tells CMDCallback how to read the reply. One value is enough because all three changes share
    // _cmdSetUserInfo, and starting one cancels the one before.
    _curActionType = 2;
    showLoading(true, fnd::L("正在保存头像"), false);
    onDisable();
}

// Reacts only to the confirm button of the dialog now held, so an older dialog cannot change the
// nickname.
void UserCenterController::inputAlertView(InputAlertView* alertView, const std::string& title)
{
    if (!_inputUpdateNickname || alertView != _inputUpdateNickname.get() || title != fnd::L("确定"))
        return;
    // Copied out before the reset, since the text field belongs to the dialog that may be
    // destroyed there.
    const std::string text = _inputUpdateNickname->txtField->text();
    _inputUpdateNickname.reset();
    auto user = Global::getUserInfo();
    if (!user)
        return;
    if (text.empty()) {
        showLoading(false, fnd::L("昵称不能为空"), true);
        return;
    }
    // An unchanged nickname ends silently, without a request.
    if (text == user->nickname().value_or(""))
        return;
    endRequest(_cmdSetUserInfo);
    lastNickname = text;
    _cmdSetUserInfo = CMDs::CMD_set_userinfo(selfAs<CMDDelegate>(), user->istruemobile(), text,
        user->email().value_or(""), user->mobile().value_or(""), 22, "", "jpg", user->bType().value_or(""),
        false, false);
    showLoading(true, fnd::L("正在保存昵称"), false);
    onDisable();
    _curActionType = 3;
}

// --- Phone binding -------------------------------------------------------------------------------------

bool UserCenterController::isPhoneNumber(const std::string& text)
{
    // Checks the form only through the shared input checks; onCheckTel tests the length of 11
    // itself.
    return inputchecks::isPhoneNumber(text);
}

// Input is blocked first. A valid number leaves it blocked until the reply arrives, while a wrong
// one unblocks it at once.
void UserCenterController::onCheckTel(ui::Control*)
{
    onDisable();
    const std::string number = txtTel->text();
    if (fnd::utf16Length(number) == 11 && isPhoneNumber(number)) {
        txtTel->resignFirstResponder();
        endRequest(_cmdSendCode);
        // Kept apart from the field because the field can be edited again when the countdown ends,
        // which may be before the code is typed. onCheckCode sends this copy, and CMDCallback
        // stores it.
        _curInputTelNumber = number;
        _cmdSendCode = CMDs::CMD_send_vcode(selfAs<CMDDelegate>(), number);
        showLoading(false, fnd::L("正在获取验证码..."), false);
        Global::trackPageview("系统设置/个人中心/验证手机号");
        return;
    }
    showLoading(false, fnd::L("请输入正确的手机号"), true);
    onEnable();
}

// One step of the countdown, called once directly and then every second. A count of 0 shows 60
// seconds and 59 shows 1; at 60 the timer is dropped and the field and button come back. While it
// counts, both are disabled, so no second code can be requested.
void UserCenterController::timerEnable()
{
    const int c = current_time_num;
    if (c < 60) {
        const std::string title = fnd::format("%d%@", 60 - c, fnd::L("秒").c_str());
        btnCheckTel->setTitle(title, ui::ControlState::Normal);
        btnCheckTel->setTitle(title, ui::ControlState::Highlighted);
        txtTel->setEnabled(false);
        btnCheckTel->setEnabled(false);
    } else {
        current_time_num = 0;
        if (_timer && _timer->isValid())
            _timer->invalidate();
        _timer.reset();
        btnCheckTel->setTitle(fnd::L("获取"), ui::ControlState::Normal);
        btnCheckTel->setTitle(fnd::L("获取"), ui::ControlState::Highlighted);
        txtTel->setEnabled(true);
        btnCheckTel->setEnabled(true);
    }
    ++current_time_num;
}

void UserCenterController::onCheckCode(ui::Control*)
{
    const std::string typed = txtSendCode->text();
    if (typed.empty()) {
        showLoading(false, fnd::L("验证码不能为空"), true);
        return;
    }
    txtTel->resignFirstResponder();
    txtSendCode->resignFirstResponder();
    bool match = false;
    // _vcode may hold several codes parted by semicolons. For "1234;5678" the first pass takes
    // positions 0 to 4, the second starts at 5 and ends at the size, 9, because no further
    // semicolon is found; at then becomes 10 and the loop ends. Empty pieces are skipped, so an
    // empty _vcode matches nothing.
    for (std::size_t at = 0; at <= _vcode.size();) {
        const auto end = std::min(_vcode.find(';', at), _vcode.size());
        const std::string_view code = std::string_view(_vcode).substr(at, end - at);
        match = match || (!code.empty() && code == typed);
        at = end + 1;
    }
    auto user = Global::getUserInfo();
    // After a mismatch the codes are kept, so the user can correct the input without asking for a
    // new SMS.
    if (!match || !user) {
        showLoading(false, fnd::L("你输入的验证码不匹配"), true);
        return;
    }
    // The codes serve one verification.
    _vcode.clear();
    Global::trackPageview("系统设置/个人中心/验证手机号/完成");
    endRequest(_cmdSetUserInfo);
    // Sends the verified flag as 1 together with the new number. The local record still has the
    // old values until CMDCallback sees the confirmation.
    _cmdSetUserInfo = CMDs::CMD_set_userinfo(selfAs<CMDDelegate>(), 1, user->nickname().value_or(""),
        user->email().value_or(""), _curInputTelNumber, 22, "", "jpg", user->bType().value_or(""), false,
        false);
    _curActionType = 1;
    // Undoes the scroll that textFieldDidBeginEditing made for the code field.
    scrollBody->setContentOffset({0, 0}, false);
    onDisable();
    showLoading(false, fnd::L("正在处理..."), false);
}

// Reads the record anew, so changes must be set on it before this call. Without a user nothing is
// stored.
void UserCenterController::storeUser()
{
    if (auto user = Global::getUserInfo())
        LocalRecordManager::doSetUserInfo(*user);
}

void UserCenterController::CMDCallback(CMDHelper* helper, const fnd::Value& data, const std::string& cmd)
{
    if (cmd == "record_point_upload") {
        PageBase::CMDCallback(helper, data, cmd);
        return;
    }
    // A reply that is not a dictionary gets code 0 and so takes the failure paths; only 1 means
    // success.
    const std::int64_t code = data.isDictionary() ? data["code"].intValue() : 0;
    if (cmd == "send_vcode" && helper == _cmdSendCode.get()) {
        onEnable();
        endRequest(_cmdSendCode);
        const fnd::Value& body = data.isDictionary() ? data["data"] : fnd::Value();
        if (code == 1) {
            _vcode = body.isDictionary() && body["vcode"].isString() ? body["vcode"].stringValue()
                                                                     : std::string();
            // Success without any code is treated as a failure. It returns before the countdown
            // starts, so a new request can be made at once.
            if (_vcode.empty()) {
                showLoading(false, fnd::L("验证码获取失败"), true);
                return;
            }
            hiddeLoad_anyway();
            lblSendCodeDesc->setText(
                fnd::format(fnd::L("验证码已通过短信发送到你的手机(%@)请输入"), txtTel->text().c_str()));
            showCheckcodePanelAnimation(true);
            if (_timer && _timer->isValid())
                _timer->invalidate();
            // Restarts from 0, and the direct call shows 60 immediately rather than after the
            // timer's first second.
            current_time_num = 0;
            timerEnable();
            std::weak_ptr<UserCenterController> weak
                = std::static_pointer_cast<UserCenterController>(shared_from_this());
            // The page owns the timer, so a strong capture would keep both alive for as long as it
            // repeats. If the page is gone, the timer stops itself.
            _timer = fnd::RunLoop::main().scheduleTimer(1.0, true, [weak](fnd::Timer& timer) {
                if (auto self = weak.lock())
                    self->timerEnable();
                else
                    timer.invalidate();
            });
        } else {
            _vcode.clear();
            hiddeLoad_anyway();
            showNormAlert(fnd::L("提示"), fnd::L("验证码获取失败"));
            // A count of 61 is past the limit of 60, so this call takes the ending branch: it
            // stops a running timer and enables the field and button again.
            current_time_num = 61;
            timerEnable();
        }
        return;
    }
    if (cmd == "set_userinfo" && helper == _cmdSetUserInfo.get()) {
        endRequest(_cmdSetUserInfo);
        auto user = Global::getUserInfo();
        // Also needs a user to change. If the user is gone by now, even a confirmed change falls
        // through to the failure messages below.
        if (code == 1 && user) {
            if (_curActionType == 3) {
                showLoading(false, fnd::L("昵称已修改"), true);
                lblDisplayName->setText(lastNickname);
                user->setNickname(lastNickname);
            } else if (_curActionType == 2) {
                showLoading(false, fnd::L("头像已保存"), true);
                user->setIMG(lastSelImg);
                // Indexed without a type check because code can be 1 only if data is a dictionary.
                // The picture path is optional, and without it the old one stays.
                const fnd::Value& body = data["data"];
                if (body.isDictionary() && body["picpath"].isString())
                    user->setPicpath(body["picpath"].stringValue());
                imgIcon->setImage(lastSelImg);
                if (auto root = _root())
                    root->refreshTableView();
            } else if (_curActionType == 1) {
                user->setIstruemobile(1);
                user->setMobile(_curInputTelNumber);
                showLoading(false, fnd::L("手机绑定成功"), true);
                // Must follow the two setters, since bindData reads the record again and chooses
                // the verified layout from it.
                bindData();
                showCheckedPanelAnimation(true);
            }
            // Every confirmed change is kept, so a restart without the service shows it too.
            storeUser();
            onEnable();
            return;
        }
        if (_curActionType == 3)
            showLoading(false, fnd::L("昵称修改失败"), true);
        else if (_curActionType == 2)
            showLoading(false, fnd::L("头像修改失败"), true);
        else if (_curActionType == 1)
            showLoading(false, fnd::L("手机绑定失败"), true);
        onEnable();
        return;
    }
    // Reached by replies that belong to neither pending request, such as one from a request
    // already replaced; they change nothing on the page.
    if (helper)
        helper->cancelConnect();
}

// --- Panels --------------------------------------------------------------------------------------------

void UserCenterController::showCheckcodePanelAnimation(bool animated)
{
    // If the panel is already out, as after a second code request, it stays where it is and does
    // not slide again.
    if (viewSendCode->superview())
        return;
    const ui::Rect from = viewSetTel->frame();
    viewSendCode->setFrame(from);
    viewSendCode->layer().setZPosition(9);
    scrollBody->addSubview(viewSendCode);
    // One unit less than the full height, so the borders of the two panels overlap: from y 90 and
    // height 90 the code panel goes to y 179.
    const ui::Rect to {from.x(), from.y() + from.height() - 1, from.width(), from.height()};
    if (!animated) {
        viewSendCode->setFrame(to);
        return;
    }
    ui::AnimationOptions options;
    options.duration = 0.2;
    options.curve = ui::AnimationCurve::EaseInOut;
    ui::animate(options, [&] { viewSendCode->setFrame(to); });
}

// Sets the final layout first and then, if animated, plays a push from the right over it, so the
// outcome is the same either way. fbView is not handled here; bindData, which CMDCallback calls
// just before, has removed it.
void UserCenterController::showCheckedPanelAnimation(bool animated)
{
    scrollBody->setContentOffset({0, 0}, false);
    const ui::Rect checked = viewChecked->frame();
    viewChecked->setFrame({checked.x(), -2, checked.width(), checked.height()});
    viewSetTel->removeFromSuperview();
    viewSendCode->removeFromSuperview();
    if (!viewChecked->superview())
        scrollBody->addSubview(viewChecked);
    if (!animated)
        return;
    auto transition = std::make_shared<ui::Transition>();
    transition->duration = 0.2;
    transition->type = ui::TransitionType::Push;
    transition->subtype = ui::TransitionSubtype::FromRight;
    transition->fillMode = ui::FillMode::Forwards;
    transition->removedOnCompletion = true;
    scrollBody->layer().addAnimation(transition, "showCheckedPanelAnimation");
}

// --- Social sign-in ------------------------------------------------------------------------------------

void UserCenterController::fbClick(ui::Control* sender)
{
    // Facebook sign-in is handed to the root page, while the Google sheet is created on first use
    // and kept for later ones. A sheet still on screen is only shown again, without a reload that
    // would lose the sign-in under way.
    if (!sender)
        return;
    if (sender->tag() == 1) {
        if (auto root = _root())
            root->login();
    } else if (sender->tag() == 2) {
        if (!gView) {
            gView = GoogleWebView::create();
            gView->setGoogleDelegate(selfAs<GoogleAccountDelegate>());
        } else if (!gView->isShown()) {
            // A new sign-in starts from a fresh authorisation request.
            gView->webStartLoad();
        }
        gView->show();
    }
}

// The name is kept in _socialName as well as written to the label, or the next bindData would put
// the "not verified" text and the buttons back.
void UserCenterController::loginSucess(const std::string& name, const std::optional<std::string>&)
{
    view();
    fbView->removeFromSuperview();
    _socialName = name;
    lblBindTel->setText(name);
}

// May be called before the interface exists, hence the check. It only hides the buttons and
// records no name.
void UserCenterController::fbLogin()
{
    if (fbView)
        fbView->removeFromSuperview();
}

// --- Text handling -------------------------------------------------------------------------------------

bool UserCenterController::shouldChangeCharactersInRange(
    ui::TextField& f, ui::Range range, std::string_view replacement)
{
    // Deletions always pass. The phone field is held to 11 UTF-16 units by computing the length
    // after the edit: with 11 digits typed, one more gives 12 and is refused, while replacing a
    // selected digit gives 11 - 1 + 1 = 11 and is allowed.
    if (replacement.empty())
        return true;
    if (&f == txtTel.get())
        return fnd::utf16Length(f.text()) - range.length + fnd::utf16Length(replacement) < 12;
    return true;
}

void UserCenterController::textFieldDidBeginEditing(ui::TextField& f)
{
    _canNext = false;
    // The slid-out code panel sits at y 179, so an offset of 125 moves its top to 54 in the scroll
    // area, higher up and further from the keyboard.
    if (&f == txtSendCode.get())
        scrollBody->setContentOffset({0, 125}, true);
}

void UserCenterController::textFieldDidEndEditing(ui::TextField&)
{
    _canNext = true;
}

// Dragging closes the keyboard but, unlike onBgClick, leaves the offset to the user's finger.
void UserCenterController::scrollViewWillBeginDragging(ui::ScrollView&)
{
    txtTel->resignFirstResponder();
    txtSendCode->resignFirstResponder();
}

void UserCenterController::onBgClick(ui::Control*)
{
    txtTel->resignFirstResponder();
    txtSendCode->resignFirstResponder();
    scrollBody->setContentOffset({0, 0}, true);
}
