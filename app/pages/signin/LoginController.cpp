/*
 * Runs the login page: typed or microblog credentials go through loginSina into one pending
 * request, whose reply comes back through CMDCallback to onLogin. A good reply stores the login
 * globally, tells the root page, asks for the message list, leaves the page and then runs the
 * caller's action. The register page is not pushed but swapped into the place of the login view,
 * and it takes over the caller's target and action while doing so. Each of the two requests has
 * its own pointer, and a reply counts only while its helper is still the one held there.
 */
#include "pages/signin/LoginController.h"

#include "pages/signin/InputChecks.h"
#include "pages/signin/RegistController.h"
#include "pages/signin/SignInParts.h"
#include "pages/signin/WeiboLoginController.h"

#include "model/Global.h"
#include "network/CMDHelper.h"
#include "network/CMDs.h"
#include "network/MsgList.h"
#include "shell/IPush.h"
#include "social/SinaWeiboSDK.h"

#include "foundation/Bundle.h"
#include "foundation/Settings.h"
#include "foundation/Strings.h"
#include "foundation/UserDefaults.h"
#include "ui/Animation.h"
#include "ui/Layer.h"

namespace {

// Marks a stored login name as a microblog one: onLogin puts it in front of the user id and
// viewDidAppear looks for it.
constexpr const char* kWeiboPrefix = "新浪微博";

// The flip of the view the login and register pages share.
void flip(ui::View& shared, ui::TransitionSubtype from)
{
    auto transition = std::make_shared<ui::Transition>();
    transition->type = ui::TransitionType::Flip;
    transition->subtype = from;
    transition->duration = 1.0;
    shared.layer().addAnimation(transition, "flip");
}

} // namespace

LoginController::LoginController()
    : _registController(std::make_shared<RegistController>())
{
}

std::shared_ptr<ui::View> LoginController::buildInterface()
{
    auto self = std::static_pointer_cast<LoginController>(shared_from_this());
    auto root = ui::View::create({0, 0, 320, 460});
    root->addSubview(makeTopBar(fnd::L("登录")));
    m_loginView = ui::View::create({0, 50, 320, 410});
    // Added before the fields and buttons so that it lies behind them; a tap beside them lands
    // here and viewClick puts the keyboard away.
    auto background = std::make_shared<ui::Control>(ui::Rect {0, 0, 320, 410});
    background->addTarget(self, &LoginController::viewClick, ui::ControlEvent::TouchUpInside);
    m_loginView->addSubview(background);
    textFieldUserName = signinparts::textField({30, 30, 260, 36}, fnd::L("用户名/邮箱"), false);
    textFieldUserName->setKeyboardType(ui::KeyboardType::EmailAddress);
    textFieldUserName->setDelegate(self);
    m_loginView->addSubview(textFieldUserName);
    textFieldPassword = signinparts::textField({30, 76, 260, 36}, fnd::L("密码"), true);
    textFieldPassword->setDelegate(self);
    m_loginView->addSubview(textFieldPassword);
    buttonLogin = signinparts::button({30, 126, 260, 40}, fnd::L("登录"));
    buttonLogin->addTarget(self, &LoginController::buttonLoginClick, ui::ControlEvent::TouchUpInside);
    m_loginView->addSubview(buttonLogin);
    buttonRegist = signinparts::button({30, 178, 125, 36}, fnd::L("注册新帐号"));
    buttonRegist->addTarget(self, &LoginController::buttonRegistClick, ui::ControlEvent::TouchUpInside);
    m_loginView->addSubview(buttonRegist);
    buttonForgot = signinparts::button({165, 178, 125, 36}, fnd::L("忘记密码"));
    buttonForgot->addTarget(self, &LoginController::buttonForgotClick, ui::ControlEvent::TouchUpInside);
    m_loginView->addSubview(buttonForgot);
    m_loginView->addSubview(signinparts::label({30, 236, 260, 20}, fnd::L("已绑定微博帐号？"), 13));
    buttonSinaWeibo = signinparts::button({30, 260, 260, 40}, fnd::L("用微博帐号登录"));
    buttonSinaWeibo->addTarget(self, &LoginController::buttonSinaWeiboClick, ui::ControlEvent::TouchUpInside);
    m_loginView->addSubview(buttonSinaWeibo);
    root->addSubview(m_loginView);
    return root;
}

void LoginController::viewDidAppear(bool)
{
    const auto& name = Global::loginName();
    // A name made up by onLogin for a microblog account is nothing the user could type, so it is
    // not offered for a password login.
    if (name && name->starts_with(kWeiboPrefix)) {
        textFieldUserName->setText("");
        return;
    }
    textFieldUserName->setText(name.value_or(""));
    textFieldPassword->setText(Global::password().value_or(""));
}

void LoginController::addTarget(std::weak_ptr<void> target, std::function<void()> action)
{
    _target = std::move(target);
    _action = std::move(action);
}

void LoginController::targetAction()
{
    // The action is moved out and both members are cleared before the call, so it cannot run twice
    // and may itself set a new target through addTarget. When the target has died in the meantime,
    // the action is dropped without being run.
    auto action = std::move(_action);
    const bool alive = !_target.expired();
    _target.reset();
    _action = nullptr;
    if (alive && action)
        action();
}

void LoginController::setLoginUserName(const std::string& name, const std::string& password)
{
    // The text fields are created in buildInterface, so the view is asked for before they are
    // touched.
    view();
    textFieldUserName->setText(name);
    textFieldPassword->setText(password);
}

void LoginController::viewClick(ui::Control*)
{
    textFieldUserName->resignFirstResponder();
    textFieldPassword->resignFirstResponder();
}

bool LoginController::textFieldShouldReturn(ui::TextField& field)
{
    if (&field == textFieldUserName.get())
        textFieldPassword->becomeFirstResponder();
    else if (&field == textFieldPassword.get())
        buttonLoginClick(nullptr);
    return false;
}

// --- Logging in ----------------------------------------------------------------------------------------

void LoginController::buttonLoginClick(ui::Control*)
{
    const std::string name = fnd::trimWhitespace(textFieldUserName->text());
    // The trimmed name is written back so that the field shows what is sent; the password is taken
    // exactly as typed, blanks included.
    textFieldUserName->setText(name);
    const std::string password = textFieldPassword->text();
    if (name.empty())
        return showNormAlert(fnd::L("提示"), fnd::L("用户名不能为空"));
    if (password.empty())
        return showNormAlert(fnd::L("提示"), fnd::L("密码不能为空"));
    // The length is counted in UTF-16 units, not bytes or visible characters: two Chinese
    // characters are six bytes but only two units and are refused, while three emoji of two units
    // each pass.
    if (fnd::utf16Length(password) < 6)
        return showNormAlert(fnd::L("提示"), fnd::L("密码不能少度少于6位"));
    if (password.find('&') != std::string::npos)
        return showNormAlert(fnd::L("提示"), fnd::L("您的密码存在特殊字符，\n请与我们客服联系，谢谢！"));
    loginSina(false, name, password);
}

void LoginController::loginSina(bool weibo, const std::string& userName, const std::string& password)
{
    // These are kept until the reply, when onLogin stores them. For a microblog login _loginPw
    // holds the user id, which onLogin needs for the stored name and which is not sent from here.
    _isWeibo = weibo;
    _loginName = userName;
    _loginPw = password;
    // At most one login is pending; the older one is cancelled before its pointer is given up.
    if (_cmdLogin)
        _cmdLogin->cancelConnect();
    _cmdLogin.reset();
    if (weibo) {
        // The service checks the access token with the provider; the user id is no password.
        const auto token = SinaWeiboSDK::accessToken();
        // Without a token no request goes out, and _cmdLogin stays empty after the reset above.
        if (!token) {
            showLoading(false, fnd::L("登录失败"), true);
            return;
        }
        _cmdLogin = CMDs::CMD_user_login_weibo(selfAs<CMDDelegate>(), token->first, token->second);
    } else {
        _cmdLogin = CMDs::CMD_user_login(selfAs<CMDDelegate>(), userName, password);
    }
    showLoading(true, fnd::L("正在登录..."), false);
    textFieldUserName->resignFirstResponder();
    textFieldPassword->resignFirstResponder();
}

void LoginController::onRegisted()
{
    // Goes through the same checks as a tap on the login button, using whatever the two fields
    // hold at this moment.
    buttonLoginClick(nullptr);
}

void LoginController::buttonSinaWeiboClick(ui::Control*)
{
    const fnd::Value uid = fnd::UserDefaults::standard().objectForKey("sina_username");
    if (!uid.isNull()) {
        const std::string id = uid.stringValue();
        // With a stored id of 123 the name becomes "123@" plus the configured mail domain, and 123
        // itself goes along as the password argument.
        loginSina(true, id + "@" + fnd::Settings::shared().string("WeiboMailDomain"), id);
        return;
    }
    // No account is bound yet: the microblog's sign-in page binds one, then this page is shown again.
    if (!m_weiboController)
        m_weiboController = std::make_shared<WeiboLoginController>();
    m_weiboController->setParentController(shared_from_this());
    m_weiboController->view()->setFrame({0, 0, 320, 460});
    if (auto stack = _push())
        stack->doPushViewController(m_weiboController, true);
}

// --- Forgot password -----------------------------------------------------------------------------------

void LoginController::buttonForgotClick(ui::Control*)
{
    // The two line breaks that form the message keep space open for the address field, which is
    // laid over the alert below.
    forgetAlert = ui::AlertView::create(fnd::L("通过邮箱找回密码"), "\n\n", selfAs<ui::AlertViewDelegate>(),
        "", {fnd::L("确定"), fnd::L("取消")});
    forgetEmail = ui::TextField::create({11, 55, 261, 30});
    forgetEmail->setBorderStyle(ui::TextBorderStyle::RoundedRect);
    forgetEmail->setKeyboardType(ui::KeyboardType::EmailAddress);
    forgetEmail->setPlaceholder(fnd::L("请输入您注册时使用的邮箱地址"));
    forgetEmail->setDelegate(selfAs<ui::TextFieldDelegate>());
    forgetAlert->addSubview(forgetEmail);
    forgetAlert->setTransform(ui::AffineTransform::translation(0, -50));
    forgetAlert->show();
    forgetEmail->becomeFirstResponder();
}

void LoginController::clickedButtonAtIndex(ui::AlertView& alert, int buttonIndex)
{
    if (&alert != forgetAlert.get())
        return;
    // The choice is made by the button's title, so it does not depend on the order in which the
    // buttons are numbered.
    const std::string title = alert.buttonTitleAtIndex(buttonIndex);
    const std::string email = forgetEmail ? forgetEmail->text() : std::string();
    if (title != fnd::L("确定"))
        return;
    if (email.empty())
        return showNormAlert(fnd::L("提示"), fnd::L("请输入邮箱"));
    if (!inputchecks::isEmailAddress(email))
        return showNormAlert(fnd::L("提示"), fnd::L("邮箱格式不正确"));
    // The service mails the way to a new password to a registered address.
    if (_cmdForget)
        _cmdForget->cancelConnect();
    _cmdForget = CMDs::CMD_password_reminder(selfAs<CMDDelegate>(), email);
    showLoading(true, fnd::L("正在提交..."), false);
}

// --- Register ------------------------------------------------------------------------------------------

void LoginController::buttonRegistClick(ui::Control*)
{
    // The swap needs the login view to be on screen, since its parent is what flips. The parent is
    // fetched first because the login view is taken out of it further down.
    auto superview = m_loginView->superview();
    if (!superview)
        return;
    auto regist = _registController->view();
    regist->setFrame(m_loginView->frame());
    superview->addSubview(regist);
    flip(*superview, ui::TransitionSubtype::FromLeft);
    m_loginView->removeFromSuperview();
    // Target and action are handed over and then cleared here, so that only one of the two pages
    // can run them.
    _registController->addTarget(_target, _action);
    _target.reset();
    _action = nullptr;
    _registController->backDoAction(_backDoAction);
    // Called by hand because the register view was added directly instead of being pushed; it
    // empties the fields left from an earlier showing.
    _registController->viewDidAppear(false);
    _registController->setLoginViewControler(std::static_pointer_cast<LoginController>(shared_from_this()));
}

// --- Leaving and replies -------------------------------------------------------------------------------

void LoginController::endRequests()
{
    // Loops over the addresses of the members, so that reset empties the members themselves and
    // not copies.
    for (auto* request : {&_cmdForget, &_cmdLogin}) {
        if (*request)
            (*request)->cancelConnect();
        request->reset();
    }
}

void LoginController::buttonBackClick(ui::Control*)
{
    // The requests end before the wait is hidden, and a requested action runs before the page is
    // popped. onLogin switches _backDoAction off around its call so that the action comes after
    // the pop instead.
    endRequests();
    hiddeLoad_anyway();
    if (_backDoAction)
        targetAction();
    PageBase::popBack(nullptr);
}

void LoginController::CMDCallback(CMDHelper* helper, const fnd::Value& data, const std::string& cmd)
{
    if (cmd == "record_point_upload") {
        PageBase::CMDCallback(helper, data, cmd);
        return;
    }
    // A reply that is no dictionary gives code 0 and an empty message, which onLogin treats as a
    // failure because only code 1 means success.
    const std::int64_t code = data.isDictionary() ? data["code"].intValue() : 0;
    const std::string msg = data.isDictionary() && data["msg"].isString() ? data["msg"].stringValue() : "";
    // Both the command and the helper must match. A reply to a replaced login no longer equals
    // _cmdLogin, falls through to the end and is merely closed.
    if (cmd == "I.U.1" && helper == _cmdLogin.get()) {
        _cmdLogin.reset();
        helper->cancelConnect();
        onLogin(code, msg, data);
        return;
    }
    if (cmd == "I.U.4" && helper == _cmdForget.get()) {
        _cmdForget.reset();
        helper->cancelConnect();
        // The service's own message is shown whatever the code was; only an empty one is replaced
        // by the failure text.
        showLoading(false, msg.empty() ? fnd::L("提交失败") : msg, true);
        return;
    }
    if (helper)
        helper->cancelConnect();
}

void LoginController::onLogin(std::int64_t code, const std::string& message, const fnd::Value& reply)
{
    if (code != 1) {
        showLoading(false, message.empty() ? fnd::L("登录失败") : message, true);
        return;
    }
    const std::string uid = signinparts::puidText(reply);
    // For user id 123 the stored name becomes "新浪微博123".
    if (_isWeibo)
        _loginName = kWeiboPrefix + _loginPw;
    // A microblog login keeps no password: the access token stands for it.
    Global::setLogin(_loginName, uid, _isWeibo ? std::nullopt : std::optional<std::string>(_loginPw), true);
    // The login is stored and saved before the root page hears of the change, so that whatever
    // reacts to it finds the new user.
    Global::saveToDisk();
    if (auto root = _root())
        root->userDidChange();
    std::weak_ptr<LoginController> weak = std::static_pointer_cast<LoginController>(shared_from_this());
    // The list may arrive after the page has been left; the callback then does nothing if the page
    // no longer exists.
    MsgList::instance()->getMsgListCallBack(shared_from_this(), [weak] {
        if (auto self = weak.lock())
            self->onCallBackGetMsgList();
    });
    const bool backDoAction = _backDoAction;
    _backDoAction = false; // the target/action runs once, below
    buttonBackClick(nullptr);
    // The flag is put back because it is a setting of the caller's, only suspended for this one
    // call.
    _backDoAction = backDoAction;
    // Shown once the page has left, whose leaving hides the wait.
    showLoading(false, message.empty() ? fnd::L("登录成功") : message, true);
    // Comes last, so the action finds the login stored and the page already left.
    targetAction();
}

void LoginController::onCallBackGetMsgList()
{
    // Runs after onLogin has gone on without waiting for the list, so the root page is looked up
    // afresh here and may be absent.
    Global::setMessageUnreadCount(Global::getMessageUnreadCount());
    if (auto root = _root())
        root->messageChange();
}
