/*
 * Checks what happens between launch and a ready home page: push registration, check-in and login,
 * the first-run guide, the badges and the message count. The push token normally starts the
 * sign-in, and a 40 second fallback starts it when no token comes. Timers run on the virtual
 * clock, while requests reach the service over loopback, so tests alternate advance() with short
 * spins. Expected counts are totals since the start of the test.
 */
#include "app/app/ShellFixture.h"

#include "app/MainViewController.h"

#include "device/Recorders.h"
#include "foundation/Bundle.h"
#include "foundation/DateFormat.h"
#include "ui/Label.h"
#include "ui/PageControl.h"
#include "ui/ScrollView.h"
#include "ui/Window.h"

using shelltest::ShellTest;

namespace {

// Adds no SetUp of its own: nothing is launched and no version is recorded as seen, so the guide
// appears, and a test can still change the platform's behaviour before it calls launch().
class StartUpTest : public ShellTest { };

TEST_F(StartUpTest, ColdStartChecksInAndLogsInOnceThenTheGuideClosesForGood)
{
    launch();
    ASSERT_TRUE(waitForHits("check_in", 1));
    ASSERT_TRUE(waitForHits("login", 1));
    ASSERT_TRUE(spinUntil([] { return iPhoneFrameAppDelegate::loginBack(); }));
    // The check-in carried the push token as the platform printed it (brackets dropped, blanks kept).
    const auto checkIn = service->lastRequest("check_in");
    ASSERT_TRUE(checkIn);
    const std::string token
        = iPhoneFrameAppDelegate::tokenText(dev::PushNotifications::shared().deviceToken());
    EXPECT_EQ(checkIn->args.at("token"), token);
    EXPECT_EQ(service->lastRequest("login")->args.at("token"), token);
    // The 40 s fallback was cancelled by the token, and network reports sign in no more after success.
    advance(41);
    // The condition is never true, so the loop runs for its full 0.2 seconds. That gives an
    // unwanted second request time to arrive before the hits are counted.
    fnd::RunLoop::main().spinUntil([] { return false; }, 0.2);
    EXPECT_EQ(service->hits("check_in"), 1);
    EXPECT_EQ(service->hits("login"), 1);
    EXPECT_EQ(fnd::UserDefaults::standard().stringForKey("velquin_token"), token);

    // The guide covers the screen; a drag past its last picture closes it and records the version.
    auto& page = rootPage();
    ASSERT_TRUE(page.viewFeatures());
    EXPECT_EQ(page.view()->frame(), (ui::Rect {0, 0, 320, 480}));
    EXPECT_TRUE(ui::Application::shared().isStatusBarHidden());
    auto scroll = page.myScroll();
    // There are five pictures of 320 points. Four drags lead from picture 0 to picture 4, at
    // offset 4 * 320 = 1280, and the fifth drag below goes past the end.
    for (int picture = 1; picture < 5; ++picture) {
        driver.drag({300, 240}, {40, 240});
        advance(0.5);
        EXPECT_EQ(page.pageControl()->currentPage(), picture);
    }
    EXPECT_EQ(scroll->contentOffset().x, 1280);
    EXPECT_TRUE(page.viewFeatures()) << "the guide stays until a drag passes the last picture";
    driver.drag({300, 240}, {100, 240});
    EXPECT_FALSE(page.viewFeatures());
    EXPECT_EQ(page.view()->frame(), (ui::Rect {0, 20, 320, 460}));
    EXPECT_FALSE(ui::Application::shared().isStatusBarHidden());
    EXPECT_EQ(fnd::UserDefaults::standard().stringForKey("_last_cur_version"), fnd::Bundle::main().version());

    relaunch();
    EXPECT_FALSE(rootPage().viewFeatures());
    EXPECT_TRUE(driver.findLabel("设置来电铃声"));
}

TEST_F(StartUpTest, AStartFromAPushSetsTheBadgeToItsCountThenClearsIt)
{
    launch({{std::string(ui::LaunchOptionsRemoteNotificationKey),
        fnd::Value::dictionary({{"aps", fnd::Value::dictionary({{"badge", 7}})}})}});
    // The history keeps the values in order, so the 7 from the payload is visible although the
    // icon ends at 0. The message count keeps the 7.
    EXPECT_EQ(ui::Application::shared().badgeHistory(), (std::vector<long> {1, 7, 0}));
    EXPECT_EQ(Global::msgCount(), 7);
    ASSERT_TRUE(waitForHits("get_message", 1)) << "the message refresh still runs";
}

TEST_F(StartUpTest, NoTokenSignsInAtFortySecondsAndALaterTokenChecksInOnceMore)
{
    // Registration starts during launch(), so the delay is set first. At 60 s the token comes
    // after the fallback: the clock stops at 39.9, 40.1 and 60.1 s, just before the fallback, just
    // after it, and after the token.
    ui::Application::shared().setRemoteRegistrationDelay(60);
    launch();
    advance(39.9);
    fnd::RunLoop::main().spinUntil([] { return false; }, 0.2);
    EXPECT_EQ(service->hits("check_in"), 0) << "nothing goes out before registration or the fallback";
    advance(0.2);
    ASSERT_TRUE(waitForHits("check_in", 1));
    EXPECT_EQ(service->lastRequest("check_in")->args.at("token"), "");
    ASSERT_TRUE(spinUntil([] { return iPhoneFrameAppDelegate::loginBack(); }));
    // The token comes at 60 s and differs from the empty one the check-in carried: one more check-in.
    advance(20);
    ASSERT_TRUE(waitForHits("check_in", 2));
    EXPECT_FALSE(service->lastRequest("check_in")->args.at("token").empty());
}

TEST_F(StartUpTest, TokenTextGroupsEightDigits)
{
    struct Case {
        fnd::Data bytes;
        std::string text;
    } const cases[] = {
        {{}, ""},
        {{0xab, 0x01, 0xff, 0x10, 0x7}, "ab01ff10 07"},
        {fnd::Data(32, 0xc3), "c3c3c3c3 c3c3c3c3 c3c3c3c3 c3c3c3c3 c3c3c3c3 c3c3c3c3 c3c3c3c3 c3c3c3c3"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(iPhoneFrameAppDelegate::tokenText(c.bytes), c.text);
}

TEST_F(StartUpTest, BadgeFramesFollowTheCount)
{
    launch();
    struct Case {
        std::int32_t count;
        double textWidth;
        ui::Rect badge;
        ui::Rect label;
    } const cases[] = {
        {3, 8, {292, 0, 24, 20}, {5, 0, 14, 20}},
        {0, 8, {}, {}},
        {5, 8, {292, 0, 24, 20}, {5, 0, 14, 20}},
        {10, 15, {289, 0, 29, 20}, {4, 0, 21, 20}},
        {123456, 40, {282, 0, 36, 20}, {4, 0, 28, 20}},
    };
    auto& page = rootPage();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.count);
        // Fixes the measured width of this text, so that the frames do not depend on a real font.
        // The font named here has to be the one the label measures with.
        metrics->setLineSize(std::to_string(c.count), ui::Font::boldSystem(13), {c.textWidth, 16});
        page.doSetMsgCount(c.count);
        if (c.count < 1) {
            EXPECT_TRUE(page.viewMsgCount()->isHidden());
            continue;
        }
        EXPECT_FALSE(page.viewMsgCount()->isHidden());
        EXPECT_EQ(page.viewMsgCount()->frame(), c.badge);
        EXPECT_EQ(page.lblMsgCount()->frame(), c.label);
        EXPECT_EQ(page.lblMsgCount()->text(), std::to_string(c.count));
    }
    EXPECT_EQ(page.viewMsgCount()->layer().cornerRadius(), 10);
}

TEST_F(StartUpTest, TheBadgeFollowsAMessageFetch)
{
    launch();
    ASSERT_TRUE(spinUntil([] { return Global::getMessageUnreadCount() >= 1; }));
    const std::int32_t unread = Global::getMessageUnreadCount();
    EXPECT_FALSE(rootPage().viewMsgCount()->isHidden());
    EXPECT_EQ(rootPage().lblMsgCount()->text(), std::to_string(unread));
}

} // namespace
