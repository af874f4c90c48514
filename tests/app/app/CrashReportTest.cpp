// Crashes happen in child processes (death tests forked from this one), which share the parent's device
// root: the parent reads the analytics journal the child wrote before it died.

#include "app/UncaughtExceptionHandler.h"

#include "support/TestRoot.h"

#include "device/Recorders.h"
#include "foundation/Bundle.h"

#include <gtest/gtest.h>

#include <csignal>
#include <stdexcept>
#include <thread>

namespace {

class CrashReportTest : public support::DeviceTest {
protected:
    void SetUp() override
    {
        // The fast style forks and runs the statement at once; the threadsafe style would start
        // the binary again and pass through SetUp a second time.
        GTEST_FLAG_SET(death_test_style, "fast");
        support::DeviceTest::SetUp();
    }
    void TearDown() override
    {
        // Signal handlers belong to the whole process, so they are put back before later tests
        // run.
        UncaughtExceptionHandler::restoreDefaultHandlers();
        support::DeviceTest::TearDown();
    }
    static std::vector<fnd::Value> crashEvents() { return dev::Analytics::shared().events(); }
};

TEST_F(CrashReportTest, ASignalOnAWorkerIsReportedOnceAndEndsTheProcessByThatSignal)
{
    // raise() signals the calling thread, so the handler runs on the worker. The sleep keeps the
    // child alive meanwhile; reaching _Exit(0) would fail the test.
    EXPECT_EXIT(
        {
            InstallUncaughtExceptionHandler();
            std::thread([] { raise(SIGSEGV); }).join();
            std::this_thread::sleep_for(std::chrono::seconds(5));
            std::_Exit(0);
        },
        ::testing::KilledBySignal(SIGSEGV), "");
    const auto events = crashEvents();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0]["category"].stringValue(), "ErrorMessage_" + fnd::Bundle::main().version());
    // SIGSEGV has the number 11.
    EXPECT_EQ(events[0]["action"].stringValue(), "Signal 11 was raised.");
    EXPECT_EQ(events[0]["value"].intValue(), 1);
}

TEST_F(CrashReportTest, AnUncaughtExceptionIsReportedThenEndsTheProcess)
{
    EXPECT_EXIT(
        {
            InstallUncaughtExceptionHandler();
            std::thread([] { throw std::runtime_error("磁盘已满"); }).join();
        },
        ::testing::KilledBySignal(SIGABRT), "磁盘已满");
    const auto events = crashEvents();
    // One event only: the SIGABRT that follows the exception must not add a second.
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0]["action"].stringValue(), "磁盘已满");
}

TEST_F(CrashReportTest, AReportThatCannotFinishStillEndsTheProcessWithinItsWait)
{
    // The hook holds the report for an hour, so dying by SIGBUS shows that the handler stopped
    // waiting.
    EXPECT_EXIT(
        {
            InstallUncaughtExceptionHandler();
            UncaughtExceptionHandler::setReportHookForTests(
                [] { std::this_thread::sleep_for(std::chrono::hours(1)); });
            raise(SIGBUS);
        },
        ::testing::KilledBySignal(SIGBUS), "");
    EXPECT_TRUE(crashEvents().empty());
}

TEST_F(CrashReportTest, AboveTheCapTheSignalGoesStraightToItsDefault)
{
    // With the count already at kReportCap, a handler that merely returned would reach _Exit(0)
    // and fail the test.
    EXPECT_EXIT(
        {
            InstallUncaughtExceptionHandler();
            UncaughtExceptionCount = UncaughtExceptionHandler::kReportCap;
            SignalHandler(SIGFPE);
            std::_Exit(0);
        },
        ::testing::KilledBySignal(SIGFPE), "");
    EXPECT_TRUE(crashEvents().empty());
}

TEST_F(CrashReportTest, SigpipeIsIgnoredAndNotReported)
{
    // Exit code 7 comes only from the line after raise(), so it proves that the child outlived the
    // signal.
    EXPECT_EXIT(
        {
            InstallUncaughtExceptionHandler();
            raise(SIGPIPE);
            std::_Exit(7);
        },
        ::testing::ExitedWithCode(7), "");
    EXPECT_TRUE(crashEvents().empty());
}

} // namespace
