// The microblog road through the finger: the provider's own form in the sign-in page's web view, the PIN
// read from its answer, the access token in the keychain, the screen name, a post, the sign-out, and the
// login with the bound account that the service checks with the provider.

#include "app/pages/signin/SignInFixture.h"

#include "pages/signin/LoginController.h"
#include "pages/signin/WeiboLoginController.h"
#include "pages/signin/WeiboShareController.h"

#include "foundation/Files.h"
#include "foundation/Keychain.h"
#include "ui/Label.h"
#include "ui/TextView.h"
#include "ui/WebView.h"

#include <sys/stat.h>

namespace {

using signintest::SignInTest;

class WeiboTest : public SignInTest {
protected:
    // Opens the sign-in page with a caller that records what it is told, and waits for the provider's form.
    void openSignIn()
    {
        rootPage().gotoSinaWeibo(
            caller, [this](const fnd::Value& result) { told.push_back(result.stringValue()); }, nullptr);
        slide();
        ASSERT_TRUE(spinUntil([&] { return driver.findButton("登录并授权") != nullptr; }));
    }
    void bind()
    {
        openSignIn();
        typeInto("微博帐号", "weibo@example.com");
        typeInto("微博密码", "weibo123");
        tap("登录并授权");
        ASSERT_TRUE(spinUntil([&] { return !told.empty(); }));
        slide();
    }
    static std::optional<std::string> token() { return fnd::Keychain::shared().text("authData", "authData"); }
    static fnd::Value defaultValue(const char* key)
    {
        return fnd::UserDefaults::standard().objectForKey(key);
    }

    std::shared_ptr<int> caller {std::make_shared<int>(0)};
    std::vector<std::string> told;
};

TEST_F(WeiboTest, BindingReadsThePinOfTheProvidersAnswerAndKeepsTheTokenInTheKeychainOnly)
{
    bind();
    EXPECT_EQ(told, (std::vector<std::string> {"1"}));
    EXPECT_NE(
        rootPage().currentController(), std::static_pointer_cast<ui::ViewController>(rootPage().weiboLogin()))
        << "the page leaves once bound";

    // The access-token call carried the PIN the provider showed, signed as the provider checks it.
    const auto exchange = weibo->lastRequest("/oauth/access_token");
    ASSERT_TRUE(exchange);
    EXPECT_TRUE(exchange->signatureGood);
    EXPECT_NE(exchange->headers.at("authorization").find("oauth_verifier=\"" + weibo->lastPin() + "\""),
        std::string::npos);
    EXPECT_EQ(weibo->signatureFailures(), 0);

    // The token reply as received in the keychain (a file only its owner reads), the account in the
    // defaults, and no token there.
    ASSERT_TRUE(token());
    EXPECT_NE(token()->find("user_id=2876543210"), std::string::npos);
    const auto tokenValue = token()->substr(12, token()->find('&') - 12);
    EXPECT_TRUE(weibo->uidOfAccessToken(tokenValue));
    struct stat info { };
    ASSERT_EQ(::stat(fnd::Keychain::shared().path().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(defaultValue("sina_username").stringValue(), "2876543210");
    EXPECT_EQ(defaultValue("screen_name").stringValue(), "铃声小站");
    fnd::UserDefaults::standard().synchronize();
    const auto defaultsFiles = fnd::files::readText(fnd::UserDefaults::standard().path());
    ASSERT_TRUE(defaultsFiles);
    EXPECT_EQ(defaultsFiles->find(tokenValue), std::string::npos);

    // A later binding fetches a fresh request token; leaving it unfinished leaves no account bound.
    const int requestTokens = weibo->hits("/oauth/request_token");
    openSignIn();
    EXPECT_EQ(weibo->hits("/oauth/request_token"), requestTokens + 1);
    EXPECT_FALSE(SinaWeiboSDK::isBound());
    EXPECT_FALSE(token());
}

TEST_F(WeiboTest, CancellingOnTheProvidersPageSendsNothingAndBindsNothing)
{
    openSignIn();
    tap("取消");
    settle(); // anything on its way comes in
    for (const auto& request : weibo->requests("/oauth/authorize"))
        EXPECT_EQ(request.method, "GET") << "the refusal is not sent";
    EXPECT_EQ(weibo->hits("/oauth/access_token"), 0);
    EXPECT_FALSE(SinaWeiboSDK::isBound());
    EXPECT_TRUE(told.empty());
    EXPECT_EQ(rootPage().currentController(),
        std::static_pointer_cast<ui::ViewController>(rootPage().weiboLogin()));
}

TEST_F(WeiboTest, AWrongPasswordShowsTheFormAgainAndNoDigitsOfOtherPagesCount)
{
    openSignIn();
    typeInto("微博帐号", "weibo@example.com");
    typeInto("微博密码", "wrong1");
    tap("登录并授权");
    ASSERT_TRUE(spinUntil([&] { return driver.findButton("登录并授权") != nullptr; }));
    // A page of another host with a PIN-like run is not read.
    rootPage().weiboLogin()->webView()->loadHTMLString("<p>授权码：123456。</p>", "http://127.0.0.2/");
    settle();
    EXPECT_EQ(weibo->hits("/oauth/access_token"), 0);
    EXPECT_FALSE(SinaWeiboSDK::isBound());
}

TEST_F(WeiboTest, SharingPostsWithinTheCountAndSignOutForgetsTheAccount)
{
    bind();
    rootPage().gotoWeiboShared(
        caller, [](const fnd::Value&) {}, nullptr, std::string(141, 'a'));
    slide();
    auto share = rootPage().weiboShare();
    EXPECT_EQ(share->numberLabel()->text(), "-1");
    EXPECT_EQ(share->numberLabel()->textColor(), ui::Color::rgba(1, 0, 0));
    ASSERT_TRUE(driver.pressReturn());
    EXPECT_EQ(toastText(), "内容不能超过140个字符");
    ASSERT_TRUE(driver.backspace());
    EXPECT_EQ(share->numberLabel()->text(), "0");
    ASSERT_TRUE(driver.pressReturn());
    ASSERT_TRUE(spinUntil([&] { return toastText() == "分享成功"; }));
    EXPECT_EQ(weibo->statuses(), (std::vector<std::string> {std::string(140, 'a')}));
    EXPECT_TRUE(weibo->lastRequest("/2/statuses/update.json")->signatureGood);
    EXPECT_EQ(share->textView()->text(), std::string(140, 'a')) << "the return key adds no line feed";

    SinaWeiboSDK::instance()->sina_weibo_exit();
    EXPECT_FALSE(token());
    EXPECT_TRUE(defaultValue("sina_username").isNull());
    EXPECT_TRUE(defaultValue("screen_name").isNull());
}

TEST_F(WeiboTest, TheBoundAccountLogsInWithItsTokenWhichTheServiceChecksWithTheProvider)
{
    auto login = rootPage().loginPage();
    login->view()->setFrame({0, 0, 320, 460});
    rootPage().doPushViewController(login, false);
    // No account yet: the button opens the sign-in page.
    tap("用微博帐号登录");
    slide();
    EXPECT_EQ(rootPage().currentController(),
        std::static_pointer_cast<ui::ViewController>(login->weiboController()));
    login->weiboController()->popBack(nullptr);
    slide();
    bind();

    // A token the provider does not know is refused, whatever user id the device holds.
    const auto good = token();
    fnd::Keychain::shared().setText(
        "authData", "authData", "oauth_token=forged&oauth_token_secret=x&user_id=2876543210");
    tap("用微博帐号登录");
    ASSERT_TRUE(spinUntil([&] { return toastText() == "微博授权无效，请重新授权"; }));
    EXPECT_FALSE(Global::loginName() && Global::loginName()->starts_with("新浪微博"));

    fnd::Keychain::shared().setText("authData", "authData", *good);
    tap("用微博帐号登录");
    ASSERT_TRUE(
        spinUntil([&] { return Global::loginName() == std::optional<std::string>("新浪微博2876543210"); }));
    EXPECT_FALSE(Global::password()) << "the token stands for the password";
    EXPECT_TRUE(weibo->lastRequest("/2/account/get_uid.json")->signatureGood);
    const auto sent = service->lastRequest("I.U.1");
    ASSERT_TRUE(sent);
    EXPECT_EQ(sent->method, "POST") << "no token in an address";
}

} // namespace
