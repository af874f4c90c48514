#pragma once

// RegistController: registers an account with an e-mail address as its name (request "I.U.0"); it shares
// the login page's place on screen and flips back to it. Its checks come before anything is sent.

#include "shell/PageBase.h"

#include "ui/TextField.h"

#include <functional>
#include <memory>
#include <string>

namespace ui {
class Button;
}
class CMDHelper;
class LoginController;

class RegistController : public PageBase, public ui::TextFieldDelegate {
public:
    std::shared_ptr<ui::View> buildInterface() override;
    void viewDidAppear(bool animated) override;
    void popBack(ui::Control* sender) override { buttonBackClick(sender); }

    void addTarget(std::weak_ptr<void> target, std::function<void()> action);
    void backDoAction(bool on) { _backDoAction = on; }
    void targetAction();
    void setLoginViewControler(const std::shared_ptr<LoginController>& login) { _loginControler = login; }

    bool textFieldShouldReturn(ui::TextField& field) override;
    void buttonRegistClick(ui::Control* sender);
    void onRegister(std::int64_t code, const std::string& message, const fnd::Value& reply);
    void CMDCallback(CMDHelper* helper, const fnd::Value& data, const std::string& cmd) override;
    void buttonBackClick(ui::Control* sender);
    void btnLoginClick(ui::Control* sender);

    std::shared_ptr<ui::TextField> textFieldUserName;
    std::shared_ptr<ui::TextField> textFieldPassword;
    std::shared_ptr<ui::Button> buttonRegist;
    std::shared_ptr<ui::Button> buttonLogin;

private:
    std::weak_ptr<LoginController> _loginControler;
    std::shared_ptr<CMDHelper> _cmdRegist;
    std::weak_ptr<void> _target;
    std::function<void()> _action;
    bool _backDoAction {false};
};
