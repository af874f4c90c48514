// The login and register pages through the finger: their checks before anything is sent, a registration
// and a login against the stand-in service, a refused login, and the password reminder.

#include "app/pages/signin/SignInFixture.h"

#include "pages/signin/LoginController.h"
#include "pages/signin/RegistController.h"

#include "ui/AlertView.h"
#include "ui/Label.h"

namespace {

using signintest::SignInTest;

// Types into the login and register pages and reads the result from alerts, toasts, the stored
// account and the requests the service received. SetUp pushes the login page, and the register
// page and the password reminder are both reached from there. Input refused locally shows an alert
// that expectAlert() must close before the next step, while replies of the service come as toasts
// and are waited for.
class LoginTest : public SignInTest {
protected:
    void SetUp() override
    {
        SignInTest::SetUp();
        openLogin();
    }
    void openLogin()
    {
        auto login = rootPage().loginPage();
        login->view()->setFrame({0, 0, 320, 460});
        rootPage().doPushViewController(login, true);
        slide();
    }
    // Clears the field first, since typing would add to what an earlier case left. An empty text
    // types nothing and leaves the field blank. A failed ASSERT here ends only this helper, not
    // the calling test.
    void fill(ui::TextField& field, const std::string& text)
    {
        field.setText("");
        driver.tap(field);
        if (!text.empty()) {
            ASSERT_TRUE(driver.type(text));
        }
    }
    // The one-button alert shows the text; it is closed again.
    void expectAlert(const std::string& text)
    {
        advance(0.6); // past the dialog's bounce
        EXPECT_TRUE(driver.findLabel(text)) << text;
        if (auto* ok = driver.findButton("知道了"))
            driver.tap(*ok);
        advance(0.6);
    }
    LoginController& login() { return *rootPage().loginPage(); }
};

TEST_F(LoginTest, BothPagesCheckTheirInputBeforeSendingAnything)
{
    struct Case {
        const char* name;
        const char* password;
        const char* alert;
    };
    // Each case fails one check: a name of blanks counts as empty, "12345" is one character short
    // of six, and "&" is refused although the length is fine.
    for (const auto& c : std::initializer_list<Case> {{"   ", "secret1", "用户名不能为空"},
             {"abc", "", "密码不能为空"}, {"abc", "12345", "密码不能少度少于6位"},
             {"abc", "a&b123", "您的密码存在特殊字符，\n请与我们客服联系，谢谢！"}}) {
        fill(*login().textFieldUserName, c.name);
        fill(*login().textFieldPassword, c.password);
        tap("登录");
        expectAlert(c.alert);
    }
    // A refused login leaves the typed name in its field.
    EXPECT_EQ(login().textFieldUserName->text(), "abc");

    tap("注册新帐号");
    auto& regist = *login().registController();
    // The register view takes the place of the login view, so only one of them has a superview.
    EXPECT_TRUE(regist.view()->superview());
    EXPECT_FALSE(login().loginView()->superview());
    // A leading blank makes the address malformed here, whereas the login page trims blanks around
    // the name.
    for (const auto& c : std::initializer_list<Case> {{"", "secret1", "请输入邮箱！"},
             {" a@example.com", "secret1", "邮箱格式不正确！"}, {"a@example", "secret1", "邮箱格式不正确！"},
             {"a@example.com", "12345", "密码长度小于6位！"},
             {"a@example.com", "abc,123", "密码不能含有以下特殊符号:\n^  ,  &  %  \""},
             {"a@example.com", "abc%123", "密码不能含有以下特殊符号:\n^  ,  &  %  \""}}) {
        fill(*regist.textFieldUserName, c.name);
        fill(*regist.textFieldPassword, c.password);
        tap("注册");
        expectAlert(c.alert);
    }
    // Settles before counting, so that a request sent despite an alert would show up in the sum.
    settle();
    EXPECT_EQ(service->hits("I.U.0") + service->hits("I.U.1"), 0);
}

TEST_F(LoginTest, ANewAccountRegistersThenLogsInAndAWrongPasswordIsRefused)
{
    tap("注册新帐号");
    auto& regist = *login().registController();
    fill(*regist.textFieldUserName, "new@example.com");
    fill(*regist.textFieldPassword, "secret99");
    tap("注册");
    ASSERT_TRUE(spinUntil([&] { return toastText() == "注册成功"; }));
    EXPECT_EQ(Global::loginName(), std::optional<std::string>("new@example.com"));
    // 3000000001 is above 2147483647, the largest signed 32-bit value, so an id squeezed through
    // such an integer would come back changed.
    EXPECT_EQ(Global::pUid(), std::optional<std::string>("3000000001")) << "user ids beyond 32 bits";
    slide();
    EXPECT_NE(
        rootPage().currentController(), std::static_pointer_cast<ui::ViewController>(rootPage().loginPage()));

    // The name is already filled in from the registration, so only the password is typed for the
    // first attempt.
    openLogin();
    EXPECT_EQ(login().textFieldUserName->text(), "new@example.com");
    fill(*login().textFieldPassword, "secret00");
    tap("登录");
    ASSERT_TRUE(spinUntil([&] { return toastText() == "用户名或密码错误"; }));
    EXPECT_EQ(
        rootPage().currentController(), std::static_pointer_cast<ui::ViewController>(rootPage().loginPage()));

    fill(*login().textFieldUserName, "  new@example.com ");
    fill(*login().textFieldPassword, "secret99");
    tap("登录");
    ASSERT_TRUE(spinUntil([&] { return toastText() == "登录成功"; }));
    // Read after the success toast, so this is the second login's request and not the refused one.
    const auto sent = service->lastRequest("I.U.1");
    EXPECT_EQ(sent->args.at("user"), "new@example.com") << "blanks trimmed";
    EXPECT_EQ(sent->method, "POST") << "no password in an address";
    EXPECT_EQ(Global::password(), std::optional<std::string>("secret99"));
}

TEST_F(LoginTest, TheReminderChecksTheAddressAndTellsWhatTheServiceDid)
{
    tap("忘记密码");
    auto alert = login().forgetAlertView();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->title(), "通过邮箱找回密码");
    // No field is tapped first: the typing relies on the alert's own field having the focus.
    ASSERT_TRUE(driver.type("not-an-address"));
    tap("确定");
    expectAlert("邮箱格式不正确");

    // The reminder is opened afresh, because the refused address ended the first one.
    tap("忘记密码");
    ASSERT_TRUE(driver.type("nobody@example.com"));
    tap("确定");
    ASSERT_TRUE(spinUntil([&] { return toastText() == "该邮箱尚未注册"; }));
    EXPECT_EQ(service->lastRequest("I.U.4")->args.at("email"), "nobody@example.com");
}

} // namespace
