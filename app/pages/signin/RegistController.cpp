/*
 * Runs the register page, which lives inside the login page's area and not on the page stack. A
 * checked address and password go out as one pending request; its reply passes from CMDCallback to
 * onRegister, which stores the new account as the current login, leaves the page and runs the
 * target and action taken over from the login page. Leaving always goes through the login page:
 * its view is flipped back into place first, and then that page is popped. The login page is
 * referred to weakly and has to be set before the buttons for returning can work.
 */
#include "pages/signin/RegistController.h"

#include "pages/signin/InputChecks.h"
#include "pages/signin/LoginController.h"
#include "pages/signin/SignInParts.h"

#include "model/Global.h"
#include "network/CMDHelper.h"
#include "network/CMDs.h"
#include "shell/IRootPage.h"

#include "foundation/Bundle.h"
#include "foundation/Strings.h"
#include "ui/Animation.h"
#include "ui/Layer.h"

std::shared_ptr<ui::View> RegistController::buildInterface()
{
    auto self = std::static_pointer_cast<RegistController>(shared_from_this());
    // This frame is provisional: the login page replaces it with its own view's frame when it
    // swaps this view in.
    auto root = ui::View::create({0, 50, 320, 410});
    root->setBackgroundColor(ui::Color::white(0.96));
    root->addSubview(signinparts::label({30, 6, 260, 20}, fnd::L("用邮箱注册新帐号"), 13));
    textFieldUserName = signinparts::textField({30, 30, 260, 36}, fnd::L("邮箱"), false);
    textFieldUserName->setKeyboardType(ui::KeyboardType::EmailAddress);
    textFieldUserName->setDelegate(self);
    root->addSubview(textFieldUserName);
    textFieldPassword = signinparts::textField({30, 76, 260, 36}, fnd::L("密码（至少6位）"), true);
    textFieldPassword->setDelegate(self);
    root->addSubview(textFieldPassword);
    buttonRegist = signinparts::button({30, 126, 260, 40}, fnd::L("注册"));
    buttonRegist->addTarget(self, &RegistController::buttonRegistClick, ui::ControlEvent::TouchUpInside);
    root->addSubview(buttonRegist);
    buttonLogin = signinparts::button({30, 178, 260, 36}, fnd::L("已有帐号，去登录"));
    buttonLogin->addTarget(self, &RegistController::btnLoginClick, ui::ControlEvent::TouchUpInside);
    root->addSubview(buttonLogin);
    return root;
}

void RegistController::viewDidAppear(bool)
{
    // Each showing starts empty, unlike the login page, which fills in the stored name and
    // password.
    textFieldUserName->setText("");
    textFieldPassword->setText("");
}

void RegistController::addTarget(std::weak_ptr<void> target, std::function<void()> action)
{
    _target = std::move(target);
    _action = std::move(action);
}

void RegistController::targetAction()
{
    // Emptied before the call, so the action runs at most once even if it leads back here; with a
    // dead target it is discarded.
    auto action = std::move(_action);
    const bool alive = !_target.expired();
    _target.reset();
    _action = nullptr;
    if (alive && action)
        action();
}

bool RegistController::textFieldShouldReturn(ui::TextField& field)
{
    if (&field == textFieldUserName.get())
        textFieldPassword->becomeFirstResponder();
    else if (&field == textFieldPassword.get())
        buttonRegistClick(nullptr);
    return false;
}

void RegistController::buttonRegistClick(ui::Control*)
{
    // The name is taken as typed: an address with blanks is refused by the pattern.
    const std::string name = textFieldUserName->text();
    const std::string password = textFieldPassword->text();
    if (name.empty())
        return showNormAlert(fnd::L("提示"), fnd::L("请输入邮箱！"));
    if (!inputchecks::isEmailAddress(name))
        return showNormAlert(fnd::L("提示"), fnd::L("邮箱格式不正确！"));
    if (fnd::utf16Length(password) < 6)
        return showNormAlert(fnd::L("提示"), fnd::L("密码长度小于6位！"));
    // Stricter than the login page, which refuses only "&" among these. An address and password
    // accepted here therefore also pass the checks made there.
    if (password.find_first_of("^,&%\"") != std::string::npos)
        return showNormAlert(fnd::L("提示"), fnd::L("密码不能含有以下特殊符号:") + "\n^  ,  &  %  \"");
    // A second tap replaces the pending request, and a late reply to the first then fails the
    // helper comparison in CMDCallback.
    if (_cmdRegist)
        _cmdRegist->cancelConnect();
    _cmdRegist = CMDs::CMD_user_register(selfAs<CMDDelegate>(), name, password);
    showLoading(true, fnd::L("正在注册..."), false);
    textFieldUserName->resignFirstResponder();
    textFieldPassword->resignFirstResponder();
}

void RegistController::CMDCallback(CMDHelper* helper, const fnd::Value& data, const std::string& cmd)
{
    if (cmd == "record_point_upload") {
        PageBase::CMDCallback(helper, data, cmd);
        return;
    }
    if (cmd == "I.U.0" && helper == _cmdRegist.get()) {
        _cmdRegist.reset();
        helper->cancelConnect();
        const std::int64_t code = data.isDictionary() ? data["code"].intValue() : 0;
        const std::string msg
            = data.isDictionary() && data["msg"].isString() ? data["msg"].stringValue() : "";
        onRegister(code, msg, data);
        return;
    }
    if (helper)
        helper->cancelConnect();
}

void RegistController::onRegister(std::int64_t code, const std::string& message, const fnd::Value& reply)
{
    // Only code 1 is success. A reply that is no dictionary arrives as code 0 and ends here, with
    // the fields left as they are for another try.
    if (code != 1) {
        showLoading(false, message.empty() ? fnd::L("注册失败") : message, true);
        return;
    }
    Global::setLogin(
        textFieldUserName->text(), signinparts::puidText(reply), textFieldPassword->text(), true);
    Global::saveToDisk();
    if (auto root = _root())
        root->userDidChange();
    const bool backDoAction = _backDoAction;
    // Switched off so that buttonBackClick does not run the action while the page is still being
    // left; the caller's setting is restored right after, and targetAction runs at the end.
    _backDoAction = false;
    buttonBackClick(nullptr);
    _backDoAction = backDoAction;
    // Shown once the page has left, whose leaving hides the wait.
    showLoading(false, message.empty() ? fnd::L("注册成功") : message, true);
    targetAction();
}

void RegistController::buttonBackClick(ui::Control*)
{
    if (_cmdRegist)
        _cmdRegist->cancelConnect();
    _cmdRegist.reset();
    hiddeLoad_anyway();
    if (_backDoAction)
        targetAction();
    // The register page stands in the login page's place: leaving it leaves the login page.
    if (auto login = _loginControler.lock()) {
        // The login view has to be back before the pop, since otherwise the login page would still
        // hold the register view when shown again. The login page's own action was moved here by
        // buttonRegistClick, so popping it does not run that action a second time.
        btnLoginClick(nullptr);
        login->popBack(nullptr);
    }
}

void RegistController::btnLoginClick(ui::Control*)
{
    auto login = _loginControler.lock();
    if (!login)
        return;
    // The parent is fetched while this view is still in it, as it is needed for both the insertion
    // and the flip. With no parent the page is not on screen and nothing is swapped.
    auto superview = view()->superview();
    if (!superview)
        return;
    superview->addSubview(login->loginView());
    auto transition = std::make_shared<ui::Transition>();
    transition->type = ui::TransitionType::Flip;
    // The opposite direction to the flip that brought this page in, so the shared area appears to
    // turn back.
    transition->subtype = ui::TransitionSubtype::FromRight;
    transition->duration = 1.0;
    superview->layer().addAnimation(transition, "flip");
    view()->removeFromSuperview();
}
