// The Google sign-in through the finger on the user center: the provider's consent page in the sheet, the
// loopback redirect caught before it is loaded (its state checked), the code exchanged with the PKCE
// verifier, the profile fetched with the token in a header, and the name on the card.

#include "app/pages/signin/SignInFixture.h"

#include "pages/signin/UserCenterController.h"

#include "foundation/Digests.h"
#include "ui/Label.h"
#include "ui/WebView.h"

#include <httplib.h>

#include <atomic>
#include <thread>

namespace {

using signintest::SignInTest;

std::string queryValue(const std::string& query, const std::string& name)
{
    oauthsvc::Params params;
    oauthsvc::parseForm(query, params);
    for (const auto& [key, value] : params)
        if (key == name)
            return value;
    return {};
}

class GoogleSheetTest : public SignInTest {
protected:
    void SetUp() override
    {
        SignInTest::SetUp();
        // A listener where the redirect points: nothing may ever reach it.
        catcherPort = catcher.bind_to_any_port("127.0.0.1");
        catcher.Get(".*", [this](const httplib::Request&, httplib::Response&) { ++caught; });
        catcherThread = std::thread([this] { catcher.listen_after_bind(); });
        fnd::Settings::shared().set(
            "GoogleRedirectAddress", "http://127.0.0.1:" + std::to_string(catcherPort));
        rootPage().gotoUserCenter();
        slide();
    }
    void TearDown() override
    {
        catcher.stop();
        catcherThread.join();
        SignInTest::TearDown();
    }
    UserCenterController& center() { return *rootPage().userCenter(); }
    // Opens the sheet and waits for its own consent page (not one an earlier sheet left).
    void openSheet()
    {
        const int pages = google->hits("/o/oauth2/auth");
        tap("Google 登录");
        advance(0.6); // the bounce
        ASSERT_TRUE(spinUntil([&] { return google->hits("/o/oauth2/auth") > pages; }));
        ASSERT_TRUE(spinUntil([&] {
            return driver.findButton("允许") != nullptr && !center().googleSheet()->webView()->isLoading();
        }));
    }

    httplib::Server catcher;
    int catcherPort {0};
    std::thread catcherThread;
    std::atomic<int> caught {0};
};

TEST_F(GoogleSheetTest, TheCodeOfTheRedirectIsExchangedWithTheVerifierAndTheNameGoesOnTheCard)
{
    const auto before = *Global::getUserInfo();
    openSheet();
    tap("允许");
    ASSERT_TRUE(spinUntil([&] { return center().lblBindTel->text() == "张小明"; }));
    advance(0.4);
    EXPECT_FALSE(center().googleSheet()->isShown());
    EXPECT_EQ(caught, 0) << "the redirect is caught, not loaded";

    // The authorisation request carried a state and an S256 challenge of the verifier the exchange sent.
    const auto authorize = google->requests("/o/oauth2/auth").front();
    EXPECT_FALSE(queryValue(authorize.query, "state").empty());
    const auto exchange = google->lastRequest("/o/oauth2/token");
    ASSERT_TRUE(exchange);
    const std::string verifier = queryValue(exchange->body, "code_verifier");
    EXPECT_GE(verifier.size(), 43u);
    EXPECT_EQ(fnd::base64(fnd::sha256(verifier), fnd::Base64Alphabet::URLSafe, false),
        queryValue(authorize.query, "code_challenge"));
    EXPECT_EQ(queryValue(exchange->body, "code"), google->lastCode()) << "the code decoded from the redirect";
    EXPECT_EQ(exchange->headers.at("host"), google->baseAddress().substr(7));
    EXPECT_EQ(exchange->headers.at("content-type"), "application/x-www-form-urlencoded");
    const auto profile = google->lastRequest("/oauth2/v1/userinfo");
    ASSERT_TRUE(profile);
    EXPECT_EQ(profile->headers.at("authorization").rfind("Bearer ya29.", 0), 0u);
    EXPECT_TRUE(profile->query.empty()) << "no token in the address";

    // Nothing stored, and the phone fields untouched.
    EXPECT_TRUE(fnd::UserDefaults::standard().objectForKey("GoogleAccountAuthUrl").isNull());
    EXPECT_EQ(Global::getUserInfo()->istruemobile(), before.istruemobile());
    EXPECT_EQ(Global::getUserInfo()->mobile(), before.mobile());
    EXPECT_FALSE(center().fbView->superview());
}

TEST_F(GoogleSheetTest, ARedirectWithAnotherStateIsRefusedAndExchangesNothing)
{
    openSheet();
    auto web = center().googleSheet()->webView();
    web->navigate(
        fnd::URLRequest("http://127.0.0.1:" + std::to_string(catcherPort) + "/?code=4%2Fforged&state=other"));
    settle();
    EXPECT_EQ(google->hits("/o/oauth2/token"), 0);
    EXPECT_EQ(caught, 0);
    EXPECT_TRUE(center().googleSheet()->isShown());
}

TEST_F(GoogleSheetTest, AFailedExchangeOrAProfileWithoutANameTellsNothingAndTheSheetStays)
{
    google->setFailure("/o/oauth2/token", 400);
    openSheet();
    tap("允许");
    ASSERT_TRUE(spinUntil([&] { return google->hits("/o/oauth2/token") == 1; }));
    settle();
    EXPECT_TRUE(center().googleSheet()->isShown());
    EXPECT_EQ(google->hits("/oauth2/v1/userinfo"), 0);

    // Closed and opened again: a fresh request, a profile without a name.
    driver.tap(*center().googleSheet()->closeButton());
    advance(0.4);
    EXPECT_FALSE(center().googleSheet()->isShown());
    google->setFailure("/o/oauth2/token", 0);
    google->setProfile("", "");
    openSheet();
    tap("允许");
    ASSERT_TRUE(spinUntil([&] { return google->hits("/oauth2/v1/userinfo") == 1; }));
    settle();
    EXPECT_TRUE(center().googleSheet()->isShown());
    EXPECT_EQ(center().lblBindTel->text(), "未验证");
}

} // namespace

namespace {

struct Told : GoogleAccountDelegate {
    void loginSucess(const std::string& n, const std::optional<std::string>& p) override
    {
        name = n;
        picture = p;
    }
    std::optional<std::string> name, picture;
};

TEST_F(GoogleSheetTest, TheRepliesAreReadAsJsonWhateverTheirLayout)
{
    // Read as JSON, a compact reply and a name with a comma come through whole (read at fixed offsets after
    // each key of comma-split pieces, the token would lose its first characters and the name its end).
    struct Case {
        bool compact;
        const char* name;
        const char* picture;
    };
    for (const auto& c : std::initializer_list<Case> {{false, "张小明", "http://127.0.0.1/photo/zhang.jpg"},
             {true, "Doe, John", ""}, {true, "王\"小\"明", "http://127.0.0.1/p?a=1,b=2"}}) {
        google->setCompactReplies(c.compact);
        google->setProfile(c.name, c.picture);
        openSheet();
        auto told = std::make_shared<Told>();
        center().googleSheet()->setGoogleDelegate(told);
        tap("允许");
        ASSERT_TRUE(spinUntil([&] { return told->name.has_value(); })) << c.name;
        EXPECT_EQ(*told->name, c.name);
        EXPECT_EQ(told->picture, *c.picture ? std::optional<std::string>(c.picture) : std::nullopt) << c.name;
        advance(0.4); // the sheet fades
        EXPECT_FALSE(center().googleSheet()->isShown());
    }
}

} // namespace
