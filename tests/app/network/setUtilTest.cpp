/*
 * Drives setUtil through a simulated device network and checks the flags its static getters
 * report, the no-network alerts on screen and the calls to a target's action. A test sets a status
 * on Reachability, starts a watcher with checkNetWork and then turns the main loop, because
 * reports are delivered there and not inside the call. Flags, monitor and dialog stack are shared
 * by the whole process, so the table test resets them before each case. The later tests cover what
 * a table can't: several watchers at once, a released watcher, and a watcher replaced from within
 * its own action.
 */
#include "network/setUtil.h"

#include "common/Notices.h"
#include "device/Reachability.h"
#include "dialogs/NormAlertView.h"
#include "foundation/Files.h"
#include "foundation/RunLoop.h"
#include "foundation/UserDefaults.h"
#include "support/TestRoot.h"
#include "ui/Application.h"
#include "ui/Button.h"
#include "ui/FontMetrics.h"
#include "ui/Label.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using dev::Reachability;

// Title, message and button joined as alerts() joins them, so one string comparison covers all
// three parts.
const std::string kNoNetworkAlert = "提示|无法连接到网咯，请检查您的网络设置|知道了";

class SetUtilTest : public support::DeviceTest {
protected:
    void SetUp() override
    {
        support::DeviceTest::SetUp();
        // rfind with position 0 can match only at index 0, so this is a prefix test: device paths
        // must resolve below the test's own root. A failure here keeps the test body from running.
        ASSERT_EQ(fnd::files::resolve("/var/mobile").rfind(root().path(), 0), 0u);
        ui::FontMetrics::setCurrent(std::make_shared<ui::FixedFontMetrics>());
    }

    // The network changes; the monitor's report arrives on the main loop.
    void networkBecomes(int status)
    {
        // The status has to change before the loop turns; when this returns, the report of the
        // change has been delivered.
        Reachability::setDeviceStatus(status);
        fnd::RunLoop::main().runUntilIdle();
    }
    static void forgetAlerts()
    {
        BYDialog::resetForTests();
        Notices::resetForTests();
        ui::Application::resetForTests();
    }
    // The base page's alerts on screen, as "title|message|button".
    static std::vector<std::string> alerts()
    {
        // Dialogs of other kinds are skipped by the cast. An alert without a single button yields
        // a placeholder text, so it can't match kNoNetworkAlert by accident.
        std::vector<std::string> shown;
        for (const auto& dialog : BYDialog::dialogStack())
            if (auto alert = std::dynamic_pointer_cast<NormAlertView>(dialog))
                shown.push_back(alert->lblTitle->text() + "|" + alert->lblMsg->text() + "|"
                    + (alert->btnOnly ? alert->btnOnly->currentTitle() : "(no single button)"));
        return shown;
    }

    // A target whose action counts the reports it hears.
    struct Target {
        int calls {0};
    };
    static void aim(setUtil& watcher, const std::shared_ptr<Target>& target)
    {
        // The action captures a raw pointer on purpose: a shared_ptr here would keep the target
        // alive, and the "target gone" case could never arise.
        watcher.setTarget(target, [raw = target.get()] { ++raw->calls; });
    }
};

TEST_F(SetUtilTest, ReachabilityTable)
{
    // None sets no target, Answers sets a target with an action, NoAction sets a target with a
    // null action, and Gone releases the target after it was set.
    enum class Aim { None, Answers, NoAction, Gone };
    struct Case {
        const char* name;
        bool onlyWifi;
        std::vector<int> statuses; // the device's network at the start, then each change
        Aim aim;
        bool canConnect, haveNetwork, cellular, wifi;
        int alerts, actions;
    };
    // Status 0 is no network, 1 Wi-Fi, 2 cellular; 7 is unknown and leaves the flags of the report
    // before it. Before a first report all four flags are true. In "network lost then back", {1,
    // 0, 2}, the 0 brings the one alert and the 2 decides the final flags. In "target answers",
    // {0, 1, 0}, the start and both changes call the action, 3 in all, and the action takes the
    // place of the alert.
    const std::vector<Case> cases {
        {"no status yet", false, {}, Aim::None, true, true, true, true, 0, 0},
        {"no status yet, Wi-Fi only", true, {}, Aim::None, true, true, true, true, 0, 0},
        {"Wi-Fi only on cellular", true, {2}, Aim::None, false, true, true, false, 1, 0},
        {"cellular", false, {2}, Aim::None, true, true, true, false, 0, 0},
        {"Wi-Fi only on Wi-Fi", true, {1}, Aim::None, true, true, false, true, 0, 0},
        {"no network", false, {0}, Aim::None, false, false, false, false, 1, 0},
        {"unknown status keeps the flags", false, {1, 7}, Aim::None, true, true, false, true, 0, 0},
        {"unknown status after cellular", false, {2, 7}, Aim::None, true, true, true, false, 0, 0},
        {"network lost then back", false, {1, 0, 2}, Aim::None, true, true, true, false, 1, 0},
        {"target answers", false, {0, 1, 0}, Aim::Answers, false, false, false, false, 0, 3},
        {"target without action", false, {0}, Aim::NoAction, false, false, false, false, 1, 0},
        {"target gone", false, {0}, Aim::Gone, false, false, false, false, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Without this the flags of the previous case would carry over, and a case that begins
        // with no report would not see the initial values.
        setUtil::resetForTests();
        forgetAlerts();
        setUtil::setOnlyUserOnWifi(c.onlyWifi);

        auto target = std::make_shared<Target>();
        auto watcher = std::make_unique<setUtil>();
        if (c.aim == Aim::Answers || c.aim == Aim::Gone)
            aim(*watcher, target);
        if (c.aim == Aim::NoAction)
            watcher->setTarget(target, nullptr);
        // The target goes after it was set but before the first report, so the watcher finds it
        // missing at delivery and shows the alert instead.
        if (c.aim == Aim::Gone)
            target.reset();
        // With no statuses the watcher is never started, and the getters show their initial
        // values.
        if (!c.statuses.empty()) {
            // Set before the start, so the first report already carries this status. Each later
            // one gets its own turn of the loop, as changes made within one turn would merge into
            // one report.
            Reachability::setDeviceStatus(c.statuses.front());
            watcher->checkNetWork();
            fnd::RunLoop::main().runUntilIdle();
            for (std::size_t i = 1; i < c.statuses.size(); ++i)
                networkBecomes(c.statuses[i]);
        }

        EXPECT_EQ(setUtil::canConnectNet(), c.canConnect);
        EXPECT_EQ(setUtil::haveNetWork(), c.haveNetwork);
        EXPECT_EQ(setUtil::onLine_3gState(), c.cellular);
        EXPECT_EQ(setUtil::online_wifiState(), c.wifi);
        // The parentheses pick the constructor that makes c.alerts copies of the text; with 0 the
        // screen must show no alert.
        EXPECT_EQ(alerts(), std::vector<std::string>(static_cast<std::size_t>(c.alerts), kNoNetworkAlert));
        if (target) {
            EXPECT_EQ(target->calls, c.actions);
        }
    }
}

TEST_F(SetUtilTest, ReportsArriveOnALaterTurnOfTheMainLoop)
{
    setUtil watcher;
    watcher.checkNetWork();
    Reachability::setDeviceStatus(0);
    // The report is still waiting for the loop, so the getter shows the value from before the
    // change.
    EXPECT_TRUE(setUtil::canConnectNet());
    fnd::RunLoop::main().runUntilIdle();
    EXPECT_FALSE(setUtil::canConnectNet());
    // Both the start and the change were asked for before the loop turned: one report, one alert.
    EXPECT_EQ(alerts(), std::vector<std::string> {kNoNetworkAlert});
}

TEST_F(SetUtilTest, OneMonitorAndOneObserverPerProcess)
{
    auto first = std::make_shared<Target>();
    auto second = std::make_shared<Target>();
    // Held by pointer so that it can be released further down while the newer watcher is still in
    // use.
    auto older = std::make_unique<setUtil>();
    aim(*older, first);
    older->checkNetWork();
    fnd::RunLoop::main().runUntilIdle();
    const auto monitor = setUtil::monitor();
    ASSERT_TRUE(monitor);
    EXPECT_EQ(first->calls, 1);

    // Back in the foreground: a new watcher, the old one not (yet) released.
    setUtil newer;
    aim(newer, second);
    newer.checkNetWork();
    fnd::RunLoop::main().runUntilIdle();
    EXPECT_EQ(setUtil::monitor(), monitor);
    EXPECT_EQ(second->calls, 1);

    networkBecomes(0);
    // The older watcher is still alive, yet the newer one's checkNetWork took over the reports:
    // first stays at 1 while second goes from 1 to 2.
    EXPECT_EQ(first->calls, 1);
    EXPECT_EQ(second->calls, 2);
    // Releasing the replaced watcher must not take the newer one's observation with it.
    older.reset();
    networkBecomes(2);
    EXPECT_EQ(second->calls, 3);
    EXPECT_TRUE(alerts().empty());
}

TEST_F(SetUtilTest, ReleasedWatcherHearsNothingAndNoAlertFollows)
{
    auto watcher = std::make_unique<setUtil>();
    watcher->checkNetWork();
    fnd::RunLoop::main().runUntilIdle();
    watcher.reset();
    networkBecomes(0);
    // With no watcher left, the change to status 0 does not reach the flags, so they keep their
    // last value.
    EXPECT_TRUE(setUtil::canConnectNet());
    EXPECT_TRUE(alerts().empty());
}

TEST_F(SetUtilTest, ActionMayReplaceItsOwnWatcher)
{
    // As on a return to the foreground: the target releases its watcher and makes a new one.
    struct Delegate {
        std::unique_ptr<setUtil> watcher;
        int calls {0};
    };
    auto delegate = std::make_shared<Delegate>();
    // A named std::function, because the action inside has to call it again; it is captured by
    // reference and must outlive the watchers.
    std::function<void()> rearm = [&] {
        // On the second run this assignment destroys the watcher whose action is still executing,
        // which is the situation under test.
        delegate->watcher = std::make_unique<setUtil>();
        delegate->watcher->setTarget(delegate, [&] {
            ++delegate->calls;
            // Only the first report rearms; otherwise each new watcher's start report would create
            // another and the loop would never become idle.
            if (delegate->calls == 1)
                rearm();
        });
        delegate->watcher->checkNetWork();
    };
    rearm();
    fnd::RunLoop::main().runUntilIdle();
    EXPECT_EQ(delegate->calls, 2); // the first report, then the new watcher's start report
    networkBecomes(0);
    EXPECT_EQ(delegate->calls, 3);
}

TEST_F(SetUtilTest, WifiOnlySettingLivesInTheUserDefaults)
{
    setUtil::setOnlyUserOnWifi(true);
    root().reopen();
    EXPECT_EQ(fnd::UserDefaults::standard().objectForKey("_onlyUserOnWifi"), fnd::Value(true));
    EXPECT_TRUE(setUtil::getOnlyUserOnWifi());

    setUtil watcher;
    // Cellular is present but the setting admits Wi-Fi only, so canConnectNet is false below.
    Reachability::setDeviceStatus(2);
    watcher.checkNetWork();
    fnd::RunLoop::main().runUntilIdle();
    EXPECT_FALSE(setUtil::canConnectNet());
    // No stored key turns the class value off as well.
    fnd::UserDefaults::standard().removeObjectForKey("_onlyUserOnWifi");
    EXPECT_FALSE(setUtil::getOnlyUserOnWifi());
    // The loop has not turned since the key was removed: the answer changes without a new network
    // report.
    EXPECT_TRUE(setUtil::canConnectNet());
}

TEST_F(SetUtilTest, MayUseFlags)
{
    EXPECT_TRUE(setUtil::isFirst_netError());
    setUtil::setError_counts(false);
    EXPECT_FALSE(setUtil::isFirst_netError());
    struct Case {
        bool cellular, wifi, offline;
    };
    const std::vector<Case> cases {
        {true, true, false}, {true, false, false}, {false, true, false}, {false, false, true}};
    for (const Case& c : cases) {
        // No watcher runs in this test; isOffline is true only when both switches are off,
        // whatever the device's network is.
        setUtil::open_3G(c.cellular);
        setUtil::open_WIFI(c.wifi);
        EXPECT_EQ(setUtil::local_3gState(), c.cellular);
        EXPECT_EQ(setUtil::local_wifiState(), c.wifi);
        EXPECT_EQ(setUtil::isOffline(), c.offline) << c.cellular << c.wifi;
    }
}

} // namespace
