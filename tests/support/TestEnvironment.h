#pragma once

// The environment every test runs in: the main run loop on a fresh VirtualClock (which drives the wall
// clock too: dates, file ages, message times), and every shared instance put back to its first state before
// and after (fnd::resetSharedInstances), so that fixtures list no resets. Real time passes only for loopback
// I/O, which tests wait for with spinUntil, bounded.
//
// The easy thing to get wrong: make the environment before anything is scheduled on the main loop, and on
// the test's main thread (the first caller of RunLoop::main()).

#include "foundation/RunLoop.h"
#include "foundation/ThreadSafety.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace support {

class TestEnvironment {
public:
    // The virtual clock starts at `start` seconds; its wall time at the real time (setWallTime moves it).
    explicit TestEnvironment(double start = 1000.0);
    // Resets every shared instance again and puts back the clock the main loop had before.
    ~TestEnvironment();
    TestEnvironment(const TestEnvironment&) = delete;
    TestEnvironment& operator=(const TestEnvironment&) = delete;

    fnd::RunLoop& loop() const { return fnd::RunLoop::main(); }
    fnd::VirtualClock& clock() const { return *m_clock; }
    const std::shared_ptr<fnd::VirtualClock>& sharedClock() const { return m_clock; }

    // Moves virtual time, running what falls due (RunLoop::advance).
    void advance(double seconds) const { loop().advance(seconds); }
    void runUntilIdle() const { loop().runUntilIdle(); }
    // Turns the main loop with virtual time frozen until the condition holds; false after `seconds` of
    // real time.
    bool spinUntil(const std::function<bool()>& condition, double seconds = 20) const
    {
        return loop().spinUntil(condition, seconds);
    }

    // The wall clock reads this instant now, and moves on with the virtual clock.
    void setWallTime(double secondsSince1970) const { m_clock->setWallTime(secondsSince1970); }
    double wallTime() const { return m_clock->wallTime(); }

    // Puts the main loop on a new clock at `start` and empties it (between the cases of a table).
    void restart(double start = 1000.0);

private:
    std::shared_ptr<fnd::Clock> m_previous;
    std::shared_ptr<fnd::VirtualClock> m_clock;
};

// Fixture: a TestEnvironment per test, for tests that need no device root.
class EnvironmentTest : public ::testing::Test {
protected:
    void SetUp() override { m_env = std::make_unique<TestEnvironment>(); }
    void TearDown() override { m_env.reset(); }

    TestEnvironment& env() { return *m_env; }
    fnd::VirtualClock& clock() { return m_env->clock(); }
    void advance(double seconds) { m_env->advance(seconds); }

    fnd::RunLoop& loop = fnd::RunLoop::main();

private:
    std::unique_ptr<TestEnvironment> m_env;
};

// Sets a file's modification time (a phone or host path) to an instant of the wall clock, so that a test
// can make it as old as it needs. False when the file is missing.
bool setModificationTime(const std::string& path, double secondsSince1970);

// Aborts the process, naming the test, when it is still alive after the given real time: a deadlocked
// threaded test ends with a message instead of hanging until CTest's time-out.
class Watchdog {
public:
    explicit Watchdog(double seconds = 60);
    ~Watchdog();
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;

private:
    fnd::Mutex m_lock;
    std::condition_variable m_done;
    bool m_finished RT_GUARDED_BY(m_lock) {false};
    std::thread m_thread;
};

// Waits in real time, at most `seconds`, until the condition holds, leaving the main loop alone (nothing
// posted to it runs). Returns the condition.
bool waitFor(const std::function<bool()>& condition, double seconds = 60);

} // namespace support
