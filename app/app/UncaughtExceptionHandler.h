#pragma once

// Crash reporting: once installed, an uncaught exception or one of the fatal signals (SIGABRT, SIGILL,
// SIGSEGV, SIGFPE, SIGBUS) is reported as one analytics event ("ErrorMessage_<version>", the reason, a few
// frames of the stack) and then allowed to end the process as it would have: the default handling is put
// back and the signal is raised again, the exception handed to the previous terminate handler.
//
// What is easy to get wrong: a signal handler may do only async-signal-safe work, and the thread it
// interrupts may hold any lock (the allocator's too). So the handler only records the signal and a few
// return addresses in a fixed slot, wakes the reporter thread (a pipe write) and polls for its answer with
// nanosleep for at most two seconds; everything that allocates runs on the reporter thread. Above ten
// crashes, or when the report does not finish in time, the signal goes straight to its default action, so a
// process never spins or hangs in its own handler. SIGPIPE is ignored, not reported: a peer closing a socket
// is no crash.

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// The number of crashes seen in this process.
extern std::atomic<std::int32_t> UncaughtExceptionCount;

// Installs the handlers (once per process; later calls do nothing).
void InstallUncaughtExceptionHandler();
// The signal handler.
void SignalHandler(int signal);
// The terminate handler: the uncaught exception in flight.
void HandleException();

// One crash as the report sees it.
struct CrashReport {
    std::string name; // "UncaughtExceptionHandlerSignalExceptionName" for a signal, else the exception's type
    std::string reason; // "Signal 11 was raised." or the exception's text
    int signal {0}; // 0 for an exception
    std::vector<std::string> addresses; // frame descriptions, the handler's own frames left out
};

class UncaughtExceptionHandler {
public:
    static constexpr int kReportCap = 10;
    static constexpr double kReportWaitSeconds = 2.0;

    // Descriptions of frames 4 to 8 of the calling thread's stack.
    static std::vector<std::string> backtrace();

    // The report: one analytics event, then the default handlers back.
    void handleException(const CrashReport& report);
    // Nothing to save: the application saves at every departure.
    void validateAndSaveCriticalApplicationData() { }
    bool dismissed() const { return m_dismissed; }

    // Puts the default handlers back (the report's last step, and between tests).
    static void restoreDefaultHandlers();
    // Whether InstallUncaughtExceptionHandler has run (and no restore since).
    static bool isInstalled();
    // Runs inside the report, before the event is sent (tests make the report slow or observe it).
    static void setReportHookForTests(std::function<void()> hook);

private:
    bool m_dismissed {false};
};
