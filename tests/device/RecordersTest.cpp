#include "device/Recorders.h"
#include "device/URLOpener.h"
#include "foundation/Settings.h"
#include "support/TestRoot.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>

namespace {

class RecordersTest : public support::DeviceTest {
protected:
    // The journal's lines as an independent JSON reader sees them.
    std::vector<nlohmann::json> lines(std::string_view name)
    {
        // The file is read afresh on each call, so lines written since the last call are seen. A
        // missing file gives an empty list, and a line that is not valid JSON throws and fails the
        // test.
        std::vector<nlohmann::json> list;
        std::ifstream in(root().device().recordFile(name));
        std::string line;
        while (std::getline(in, line))
            list.push_back(nlohmann::json::parse(line));
        return list;
    }
};

TEST_F(RecordersTest, UrlsOpenOnlyWithRegisteredSchemes)
{
    auto& opener = dev::URLOpener::shared();
    // The scheme is compared without regard to case, as "HTTPS" shows. Text without a colon, or
    // with nothing before it, has no scheme and is refused.
    const std::pair<const char*, bool> cases[] = {
        {"http://127.0.0.1/x", true},
        {"HTTPS://example.invalid/", true},
        {"cydia://package/com.example", true},
        {"ftp://host/file", false},
        {"itms-services://?action=download", false},
        {"javascript:alert(1)", false},
        {"no scheme at all", false},
        {":nothing", false},
        {"", false},
    };
    for (const auto& [url, expected] : cases) {
        EXPECT_EQ(opener.canOpenURL(url), expected) << url;
        EXPECT_EQ(opener.openURL(url), expected) << url;
    }
    // Three of the nine cases open, kept in order and spelled as given. Each was also passed to
    // canOpenURL, so three entries rather than six show that asking leaves no record.
    const std::vector<std::string> opened {
        "http://127.0.0.1/x", "HTTPS://example.invalid/", "cydia://package/com.example"};
    EXPECT_EQ(opener.openedURLs(), opened);
    ASSERT_EQ(lines("urls").size(), 3u);
    EXPECT_EQ(lines("urls")[2]["url"], "cydia://package/com.example");

    // The new list replaces the old one at once: ftp now opens and http no longer does.
    fnd::Settings::shared().set("URLSchemes", fnd::Value::array({"ftp"}));
    EXPECT_TRUE(opener.canOpenURL("ftp://host/file"));
    EXPECT_FALSE(opener.canOpenURL("http://127.0.0.1/x"));
}

TEST_F(RecordersTest, AnalyticsKeepsPageViewsAndEventsWithTheirTime)
{
    auto& analytics = dev::Analytics::shared();
    analytics.start("UA-0000", 10);
    analytics.trackPageview("/首页");
    advance(2.5);
    analytics.trackEvent("DIY", "成功", "完成", 0);
    analytics.trackPageview("/设置铃声/来电铃声");
    analytics.setCustomVariable(1, "machine", "iPhone_4.3.3");

    EXPECT_EQ(analytics.pageViews(), (std::vector<std::string> {"/首页", "/设置铃声/来电铃声"}));
    ASSERT_EQ(analytics.events().size(), 1u);
    EXPECT_EQ(analytics.events()[0],
        fnd::Value::dictionary({{"category", "DIY"}, {"action", "成功"}, {"label", "完成"}, {"value", 0}}));
    const auto journal = lines("analytics");
    ASSERT_EQ(journal.size(), 5u);
    EXPECT_EQ(journal[0]["account"], "UA-0000");
    EXPECT_DOUBLE_EQ(journal[2]["time"].get<double>() - journal[1]["time"].get<double>(), 2.5);
    EXPECT_EQ(journal[4]["name"], "machine");
}

TEST_F(RecordersTest, HomeScreenRestartsAreCountedNotPerformed)
{
    EXPECT_EQ(dev::HomeScreen::shared().restartCount(), 0);
    dev::HomeScreen::shared().restart();
    dev::HomeScreen::shared().restart();
    EXPECT_EQ(dev::HomeScreen::shared().restartCount(), 2);
    root().reopen();
    EXPECT_EQ(dev::HomeScreen::shared().restartCount(), 2);
}

TEST_F(RecordersTest, PushRegistrationTokenAndPayloads)
{
    auto& push = dev::PushNotifications::shared();
    // The three flags are separate bits that combine to 7, and one call adds one entry to
    // registrations().
    push.registerForRemoteNotifications(
        dev::PushNotifications::Badge | dev::PushNotifications::Sound | dev::PushNotifications::Alert);
    EXPECT_EQ(push.registrations(), (std::vector<unsigned> {7}));

    const fnd::Data token = push.deviceToken();
    EXPECT_EQ(token.size(), 32u);
    root().reopen();
    EXPECT_EQ(push.deviceToken(), token);

    std::vector<fnd::Value> seen;
    push.on_payload = [&](const fnd::Value& payload) { seen.push_back(payload); };
    const fnd::Value payload = fnd::Value::dictionary({{"aps", fnd::Value::dictionary({{"badge", 3}})}});
    push.deliver(payload);
    // The handler refers to the local vector `seen`, and the shared object outlives this test, so
    // it must be cleared before the function returns.
    push.on_payload = nullptr;
    EXPECT_EQ(seen, std::vector<fnd::Value> {payload});
    EXPECT_EQ(push.payloads(), std::vector<fnd::Value> {payload});

    // Last: another root takes the place of this one.
    support::TestRoot other;
    // The same shared object now answers for the other root, so the token belongs to the root and
    // not to the process.
    EXPECT_NE(push.deviceToken(), token);
}

TEST_F(RecordersTest, LocalNotificationsCanBeScheduledAndCancelled)
{
    auto& notifications = dev::LocalNotifications::shared();
    dev::LocalNotification weekly;
    // 604800 is 7 times 86400, the seconds in a week.
    weekly.fireDate = 1300000000 + 604800;
    weekly.alertBody = "换个铃音，换个心情";
    weekly.alertAction = "提醒";
    weekly.applicationIconBadgeNumber = 1;
    weekly.userInfo = fnd::Value::dictionary({{"Name", "WeekNoti"}});
    const std::string first = notifications.schedule(weekly);
    // Scheduling equal content twice makes two entries with their own identifiers, so cancelling
    // the first must leave the second.
    const std::string second = notifications.schedule(weekly);
    EXPECT_NE(first, second);

    notifications.cancel(first);
    auto pending = notifications.scheduled();
    ASSERT_EQ(pending.size(), 1u);
    EXPECT_EQ(pending[0].identifier, second);
    EXPECT_EQ(pending[0].alertBody, weekly.alertBody);
    EXPECT_DOUBLE_EQ(pending[0].fireDate, weekly.fireDate);
    EXPECT_EQ(pending[0].applicationIconBadgeNumber, 1);
    EXPECT_EQ(pending[0].userInfo["Name"], fnd::Value("WeekNoti"));

    notifications.cancelAll();
    EXPECT_TRUE(notifications.scheduled().empty());
    // cancelAll empties the list but does not stop later scheduling.
    notifications.schedule(weekly);
    EXPECT_EQ(notifications.scheduled().size(), 1u);
}

TEST(Recorders, NothingIsRecordedWithoutARoot)
{
    // A root left open by an earlier test would make the checks below meaningless, so the test
    // stops here if there is one.
    ASSERT_FALSE(dev::DeviceRoot::hasCurrent());
    EXPECT_FALSE(dev::URLOpener::shared().openURL("http://127.0.0.1/"));
    EXPECT_TRUE(dev::Analytics::shared().pageViews().empty());
}

} // namespace
