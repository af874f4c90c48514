#pragma once

// LoginController: signs a user in with an account name and password (request "I.U.1"), or with the bound
// microblog account, whose access token the service checks with the provider; it holds the register page,
// which shares its place on screen (a flip between the two), and the microblog sign-in page. Input is
// checked here first; every answer of the service ends the wait. A caller's target/action runs once, after
// a good login or, when asked, when the page is left.

#include "shell/IRootPage.h"
#include "shell/PageBase.h"

#include "ui/AlertView.h"
#include "ui/TextField.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace ui {
class Button;
}
class CMDHelper;
class RegistController;
class WeiboLoginController;

class LoginController : public PageBase, public ui::TextFieldDelegate, public ui::AlertViewDelegate {
public:
    LoginController();

    std::shared_ptr<ui::View> buildInterface() override;
    void viewDidAppear(bool animated) override;
    void popBack(ui::Control* sender) override { buttonBackClick(sender); }

    void addTarget(std::weak_ptr<void> target, std::function<void()> action);
    void backDoAction(bool on) { _backDoAction = on; }
    void backIsHiddenFoot(bool on) { _backIsHiddenFoot = on; }
    void targetAction();
    void setLoginUserName(const std::string& name, const std::string& password);

    void viewClick(ui::Control* sender);
    bool textFieldShouldReturn(ui::TextField& field) override;
    void buttonLoginClick(ui::Control* sender);
    void loginSina(bool weibo, const std::string& userName, const std::string& password);
    void onRegisted();
    void buttonSinaWeiboClick(ui::Control* sender);
    void buttonForgotClick(ui::Control* sender);
    void clickedButtonAtIndex(ui::AlertView& alert, int buttonIndex) override;
    void buttonRegistClick(ui::Control* sender);
    void buttonBackClick(ui::Control* sender);
    void CMDCallback(CMDHelper* helper, const fnd::Value& data, const std::string& cmd) override;
    void onLogin(std::int64_t code, const std::string& message, const fnd::Value& reply);
    void onCallBackGetMsgList();

    std::shared_ptr<ui::TextField> textFieldUserName;
    std::shared_ptr<ui::TextField> textFieldPassword;
    std::shared_ptr<ui::Button> buttonLogin;
    std::shared_ptr<ui::Button> buttonRegist;
    std::shared_ptr<ui::Button> buttonSinaWeibo;
    std::shared_ptr<ui::Button> buttonForgot;
    const std::shared_ptr<RegistController>& registController() const { return _registController; }
    const std::shared_ptr<WeiboLoginController>& weiboController() const { return m_weiboController; }
    const std::shared_ptr<ui::AlertView>& forgetAlertView() const { return forgetAlert; }
    const std::shared_ptr<ui::TextField>& forgetEmailField() const { return forgetEmail; }
    // The view the register page and this page share (the flip turns it over).
    const std::shared_ptr<ui::View>& loginView() const { return m_loginView; }

private:
    void endRequests();

    std::shared_ptr<ui::View> m_loginView;
    std::shared_ptr<RegistController> _registController;
    std::shared_ptr<WeiboLoginController> m_weiboController;
    std::weak_ptr<void> _target;
    std::function<void()> _action;
    bool _backDoAction {false};
    bool _backIsHiddenFoot {false};
    std::string _loginName;
    std::string _loginPw;
    bool _isWeibo {false};
    std::shared_ptr<ui::AlertView> forgetAlert;
    std::shared_ptr<ui::TextField> forgetEmail;
    std::shared_ptr<CMDHelper> _cmdLogin;
    std::shared_ptr<CMDHelper> _cmdForget;
};
