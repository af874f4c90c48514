/*
 * Puts the main run loop on a virtual clock for one test, and offers helpers for file times and
 * for waits in real time. The constructor notes the loop's former clock, resets the shared
 * instances and lets restart() empty the loop before the new clock goes in. The destructor resets
 * the instances while the virtual clock is still installed, then gives the former one back.
 */
#include "support/TestEnvironment.h"

#include "foundation/Files.h"
#include "foundation/ResetRegistry.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include <fcntl.h>
#include <sys/stat.h>

namespace support {

TestEnvironment::TestEnvironment(double start)
    : m_previous(fnd::RunLoop::main().clock())
{
    fnd::resetSharedInstances();
    restart(start);
}

TestEnvironment::~TestEnvironment()
{
    fnd::resetSharedInstances();
    loop().setClock(m_previous);
}

void TestEnvironment::restart(double start)
{
    loop().reset();
    // This is a new object, so a reference taken from clock() before a restart no longer names the
    // loop's clock.
    m_clock = std::make_shared<fnd::VirtualClock>(start);
    loop().setClock(m_clock);
}

bool setModificationTime(const std::string& path, double secondsSince1970)
{
    // floor keeps the nanoseconds non-negative before 1970 too: -1.25 becomes -2 s and 750000000
    // ns.
    const double whole = std::floor(secondsSince1970);
    timespec times[2];
    times[0].tv_sec = static_cast<time_t>(whole);
    times[0].tv_nsec = static_cast<long>((secondsSince1970 - whole) * 1e9);
    times[1] = times[0];
    return ::utimensat(AT_FDCWD, fnd::files::resolve(path).c_str(), times, 0) == 0;
}

Watchdog::Watchdog(double seconds)
{
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = info ? std::string(info->test_suite_name()) + "." + info->name() : "(no test)";
    m_thread = std::thread([this, seconds, name] {
        fnd::UniqueLock lock(m_lock);
        if (!lock.waitFor(m_done, std::chrono::duration<double>(seconds),
                [this]() RT_REQUIRES(m_lock) { return m_finished; })) {
            std::fprintf(
                stderr, "watchdog: %s still running after %.0f s (a deadlock?)\n", name.c_str(), seconds);
            std::fflush(stderr);
            std::abort();
        }
    });
}

Watchdog::~Watchdog()
{
    {
        // The flag changes under the lock, so the thread sees it even if it has not begun to wait.
        fnd::LockGuard guard(m_lock);
        m_finished = true;
    }
    m_done.notify_all();
    m_thread.join();
}

bool waitFor(const std::function<bool()>& condition, double seconds)
{
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > giveUp)
            return false;
        std::this_thread::yield();
    }
    return true;
}

} // namespace support
