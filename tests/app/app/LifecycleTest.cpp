/*
 * Takes a launched application through background, foreground, loss of activity, termination and
 * an outright kill, then checks what remains on disk, on the icon and in the shared objects. Each
 * test calls launch() itself, because the delegate and the root page exist only from then on.
 * Saved stores are read back through an outside program, so an error shared by the application's
 * own writer and reader cannot hide. The last fixture changes one setting to start the same
 * application as a sandboxed one.
 */
#include "app/app/ShellFixture.h"

#include "addressbook/AddressBookTesting.h"
#include "app/MainViewController.h"
#include "app/app/ShellProcess.h"
#include "pages/people/FriendManagerController.h"
#include "ui/Button.h"

#include "device/Recorders.h"
#include "foundation/DateFormat.h"
#include "foundation/Files.h"
#include "model/TrackInfo.h"

#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>

using shelltest::ShellTest;

namespace {

class LifecycleTest : public ShellTest {
protected:
    // The stores the departures write, read back by plistutil (libplist's own command-line reader).
    std::string independentlyRead(const std::string& phonePath)
    {
        // plistutil runs as an ordinary host process, so the phone path is first mapped into the
        // test's root. A missing or unreadable file gives an empty text, in which no marker is
        // found, so the checks below fail rather than pass by accident.
        return shelltest::plistAsXml(root().hostPath(phonePath));
    }
    static std::string local(const std::string& name) { return Global::localRecordsPath() + "/" + name; }
};

TEST_F(LifecycleTest, EnteringTheBackgroundSavesEveryStore)
{
    // The records are changed after the launch and not saved by hand, so the single
    // enterBackground() call has to write all four files checked below.
    launch();
    Global::setSetupCategory(2);
    Global::setMsgCount(4);
    auto track = std::make_shared<TrackInfo>();
    track->setTrkID(4242);
    track->setTrkName("后台保存");
    LocalRecordManager::doAddTrkDown(track);
    DownList::instance()->doAddDownItem(track);

    ui::Application::shared().enterBackground();

    EXPECT_NE(independentlyRead(local("Global.json")).find("<dict>"), std::string::npos);
    EXPECT_NE(independentlyRead(local("dl.plist")).find("后台保存"), std::string::npos);
    EXPECT_NE(independentlyRead(local("downlist.json")).find("4242"), std::string::npos);
    // The array tag is searched without its closing bracket, so the self-closed form of an empty
    // message list matches as well as a filled one.
    EXPECT_NE(independentlyRead(local("Message.json")).find("<array"), std::string::npos);
    EXPECT_TRUE(fnd::UserDefaults::standard().stringForKey("checkin_terminate"));
    // The message count of 4 set above does not show on the icon: the departure leaves the badge
    // at 0.
    EXPECT_EQ(ui::Application::shared().applicationIconBadgeNumber(), 0);
}

// The child made by fork() has its own copy of the memory, including track 777. SIGKILL lets no
// destructor or exit handler run, so whatever the parent then finds in dl.plist was already handed
// to the system by enterBackground().
TEST_F(LifecycleTest, AKillRightAfterTheSaveLosesNothing)
{
    launch();
    auto track = std::make_shared<TrackInfo>();
    track->setTrkID(777);
    track->setTrkName("来不及告别");
    LocalRecordManager::doAddTrkDown(track);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The departure's saves, then the system ends the process without warning.
        ui::Application::shared().enterBackground();
        kill(getpid(), SIGKILL);
        // Reached only if the kill did not end the child. It keeps the child from running on into
        // the parent's half of the test, and the normal exit it causes fails the WIFSIGNALED
        // check.
        _exit(3);
    }
    int status = 0;
    // Waiting comes before reading, since the child may still be writing until it has ended.
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    EXPECT_NE(independentlyRead(local("dl.plist")).find("来不及告别"), std::string::npos);
    // The next run reads it back.
    endRun();
    // The parent has held track 777 in memory since before the fork. endRun() drops the shared
    // instances, so this launch cannot answer from them.
    launch();
    ASSERT_TRUE(LocalRecordManager::getDownTrkWithId(777));
}

TEST_F(LifecycleTest, TwoDeparturesLeaveOneWeeklyReminderAWeekAfterTheLast)
{
    launch();
    auto& app = ui::Application::shared();
    app.enterBackground();
    app.enterForeground();
    advance(3600);
    // The wall time is set just before the second departure to give the reminder an exact base.
    // 604800 is 7 * 24 * 3600 seconds, so the date expected is 1300608400.5, half second included.
    env().setWallTime(1300003600.5);
    app.resignActive();
    const auto pending = app.scheduledLocalNotifications();
    ASSERT_EQ(pending.size(), 1u);
    EXPECT_DOUBLE_EQ(pending[0].fireDate, 1300003600.5 + 604800);
    EXPECT_EQ(pending[0].alertBody, "换个铃音，换个心情，甜蜜悲伤，尽在Velquin");
    EXPECT_EQ(pending[0].alertAction, "提醒");
    EXPECT_EQ(pending[0].applicationIconBadgeNumber, 1);
    EXPECT_EQ(pending[0].userInfo["Name"].stringValue(), "WeekNoti");
}

TEST_F(LifecycleTest, TheWatcherIsMadeAgainOncePerActivationCycle)
{
    launch();
    EXPECT_EQ(delegate->watchersMade(), 2) << "the first activation replaces the watcher of the start-up";
    auto& app = ui::Application::shared();
    app.enterBackground();
    app.enterForeground();
    // The counter is cumulative: 3 - 2 leaves one watcher for the whole round trip. Making one in
    // both the foreground and the active step would give 4.
    EXPECT_EQ(delegate->watchersMade(), 3) << "foreground and active make one watcher between them";
}

TEST_F(LifecycleTest, PushPayloadsOfAnyShape)
{
    launch();
    auto& app = ui::Application::shared();
    // The payload is a Value and not a Dictionary, so that the last case can deliver a bare
    // string.
    struct Case {
        const char* what;
        fnd::Value payload;
        long badge;
    };
    const Case cases[] = {
        {"a badge", fnd::Value::dictionary({{"aps", fnd::Value::dictionary({{"badge", 5}})}}), 5},
        {"a badge as text", fnd::Value::dictionary({{"aps", fnd::Value::dictionary({{"badge", "12"}})}}), 12},
        {"no aps", fnd::Value::dictionary({{"other", 1}}), 0},
        {"aps a list", fnd::Value::dictionary({{"aps", fnd::Value::array({1, 2})}}), 0},
        {"badge a dictionary",
            fnd::Value::dictionary(
                {{"aps", fnd::Value::dictionary({{"badge", fnd::Value::dictionary({})}})}}),
            0},
        {"not a dictionary", fnd::Value("badge"), 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // No case expects 99, so a payload that left the badge untouched would be noticed, also
        // where 0 is expected.
        app.setApplicationIconBadgeNumber(99);
        dev::PushNotifications::shared().deliver(c.payload);
        EXPECT_EQ(app.applicationIconBadgeNumber(), c.badge);
        EXPECT_EQ(Global::msgCount(), c.badge);
    }
}

TEST_F(LifecycleTest, AnAddressBookChangeReplacesTheSharedHandleAndReachesThePages)
{
    launch();
    const auto first = AddressBookLink::shared();
    ASSERT_TRUE(first);
    // 张伟 (2) is a friend; the grid shows his name as the address book has it ("张 伟").
    LocalRecordManager::doAddContact(LocalRecordManager::getContactWithRecID(2));
    rootPage().mainHome()->footBtn_Clicked(rootPage().mainHome()->friendBtn.get());
    const auto friends = rootPage().mainHome()->friendManager();
    ASSERT_TRUE(driver.findLabel("张 伟"));

    // The row is changed directly in the database and the signal is raised separately. The loop
    // must then run until idle, so that the work queued by the signal is done before the checks.
    abtest::sqlite(abtest::addressBookFile(), "UPDATE ABPerson SET First = '伟光' WHERE ROWID = 2");
    AddressBookLink::signalExternalChange();
    fnd::RunLoop::main().runUntilIdle();
    EXPECT_EQ(AddressBookLink::handlesMade(), 2u);
    EXPECT_NE(AddressBookLink::shared(), first);
    EXPECT_TRUE(driver.findLabel("张 伟光")) << "the friends page reloaded from the new handle";

    // After termination the registration is gone and a change does nothing.
    ui::Application::shared().terminate();
    EXPECT_FALSE(AddressBookLink::shared());
    // This puts the first name back to its original value. A page that still reloaded would show
    // the old label again, so finding the changed label and an unchanged handle count proves that
    // the signal had no effect.
    abtest::sqlite(abtest::addressBookFile(), "UPDATE ABPerson SET First = '伟' WHERE ROWID = 2");
    AddressBookLink::signalExternalChange();
    fnd::RunLoop::main().runUntilIdle();
    EXPECT_TRUE(driver.findLabel("张 伟光"));
    EXPECT_EQ(AddressBookLink::handlesMade(), 2u);
}

TEST_F(LifecycleTest, TheCacheFolderIsMadeOnlyForASystemApplication)
{
    launch();
    EXPECT_TRUE(Global::hasChangePath());
    EXPECT_TRUE(fnd::files::isDirectory("/var/mobile/Library/MirdalSetupF_Caches"));
}

class SandboxedLifecycleTest : public LifecycleTest {
    fnd::Dictionary settingsOverrides() const override
    {
        auto overrides = LifecycleTest::settingsOverrides();
        // Starting from the inherited overrides keeps the other settings, and insert_or_assign
        // replaces the key even if the base already holds it, where a plain insert would leave the
        // old value.
        overrides.insert_or_assign("SystemApplication", false);
        return overrides;
    }
};

TEST_F(SandboxedLifecycleTest, TheCacheFolderIsLeftAloneOutsideTheSystemLocation)
{
    launch();
    EXPECT_FALSE(Global::hasChangePath());
    EXPECT_FALSE(fnd::files::exists("/var/mobile/Library/MirdalSetupF_Caches"));
}

} // namespace
