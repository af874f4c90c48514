/*
 * Turns a fatal signal or an uncaught exception into one report made on a separate thread, then
 * lets the process die. The crashing thread claims g_slot, fills it, writes a byte to a pipe and
 * polls the done flag. The reporter thread reads the byte, builds or copies a CrashReport, passes
 * it to handleException and sets the flag. The default handlers are back before the flag is set,
 * so the raise or abort that follows meets the default action.
 */
#include "app/UncaughtExceptionHandler.h"

#include "device/Recorders.h"
#include "foundation/Bundle.h"

#include <cxxabi.h>
#include <execinfo.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <typeinfo>

std::atomic<std::int32_t> UncaughtExceptionCount {0};

namespace {

constexpr int kSignals[] = {SIGABRT, SIGILL, SIGSEGV, SIGFPE, SIGBUS};
constexpr int kMaxFrames = 128;

// The hand-off between a crashing thread and the reporter thread. The signal handler writes only plain
// fields and atomics here; the reporter reads them after the pipe has woken it.
struct Slot {
    // Claimed by exchange, so a second crashing thread cannot overwrite the frames while the
    // reporter reads them.
    std::atomic<bool> busy {false};
    std::atomic<bool> done {false};
    int signal {0};
    void* frames[kMaxFrames] {};
    int frameCount {0};
    const CrashReport* exception {nullptr}; // an exception's report, made by its (non-signal) thread
};

Slot g_slot;
std::atomic<bool> g_installed {false};
int g_wakeWrite = -1;
std::terminate_handler g_previousTerminate = nullptr;
std::function<void()> g_reportHook;

// The default action for the signal, at once.
void dieBy(int signal)
{
    struct sigaction dfl { };
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    sigaction(signal, &dfl, nullptr);
    // The signal is blocked while its own handler runs, so this raise takes effect when
    // SignalHandler returns.
    raise(signal);
}

// Polls (async-signal-safely) until the reporter is done or the wait is over.
void waitForReport()
{
    // 2.0 s in steps of 10 ms makes at most 200 polls.
    const long stepNs = 10'000'000;
    const long steps = static_cast<long>(UncaughtExceptionHandler::kReportWaitSeconds * 1e9 / stepNs);
    for (long i = 0; i < steps && !g_slot.done.load(); ++i) {
        timespec step {0, stepNs};
        nanosleep(&step, nullptr);
    }
}

// Wakes the reporter; false when there is none.
bool wakeReporter()
{
    // Stays -1 when the pipe could not be made; the callers then die without waiting.
    if (g_wakeWrite < 0)
        return false;
    const char byte = 1;
    ssize_t n;
    do
        n = write(g_wakeWrite, &byte, 1);
    while (n < 0 && errno == EINTR);
    return n == 1;
}

std::vector<std::string> describe(void* const* frames, int count)
{
    std::vector<std::string> texts;
    // With 20 frames captured, 4 to 8 are described; with 6, only 4 and 5; with 4 or fewer, none.
    const int first = 4, last = std::min(count, 9);
    if (last <= first)
        return texts;
    // backtrace_symbols returns one allocated block that holds all the texts, so a single free
    // releases it. A null result leaves the list empty.
    std::unique_ptr<char*, decltype(&std::free)> symbols(
        backtrace_symbols(frames + first, last - first), &std::free);
    for (int i = 0; symbols && i < last - first; ++i)
        texts.emplace_back(symbols.get()[i]);
    return texts;
}

std::string signalReason(int signal)
{
    // The number is put in by hand, so a translated text without "%d" passes through unchanged.
    std::string text = fnd::L("Signal %d was raised.");
    if (const auto at = text.find("%d"); at != std::string::npos)
        text.replace(at, 2, std::to_string(signal));
    return text;
}

void reporterLoop(int wakeRead)
{
    for (;;) {
        char byte;
        const ssize_t n = read(wakeRead, &byte, 1);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        CrashReport report;
        // A set pointer means HandleException filled the slot. Its report lives on that thread's
        // stack, hence the copy.
        if (g_slot.exception) {
            report = *g_slot.exception;
        } else {
            report.name = "UncaughtExceptionHandlerSignalExceptionName";
            report.signal = g_slot.signal;
            report.reason = signalReason(g_slot.signal);
            report.addresses = describe(g_slot.frames, g_slot.frameCount);
        }
        UncaughtExceptionHandler().handleException(report);
        // Set last, since the waiting thread goes on to end the process as soon as it sees this.
        g_slot.done.store(true);
    }
}

// The reporter thread lives for the whole process; the pipe is made once.
void startReporter()
{
    // Outlives a restore, so installing again reuses the same thread and pipe.
    static std::once_flag once;
    std::call_once(once, [] {
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0)
            return;
        g_wakeWrite = fds[1];
        std::thread(reporterLoop, fds[0]).detach();
    });
}

std::string demangled(const char* name)
{
    int status = 0;
    std::unique_ptr<char, decltype(&std::free)> text(
        abi::__cxa_demangle(name, nullptr, nullptr, &status), &std::free);
    return status == 0 && text ? std::string(text.get()) : std::string(name);
}

[[noreturn]] void terminateAsBefore()
{
    // Calling HandleException from here would recurse. A previous handler that returns still ends
    // in abort.
    if (g_previousTerminate && g_previousTerminate != HandleException)
        g_previousTerminate();
    std::abort();
}

} // namespace

void InstallUncaughtExceptionHandler()
{
    // restoreDefaultHandlers clears this flag, so a call after it installs again.
    if (g_installed.exchange(true))
        return;
    // The first backtrace loads the unwinder, which allocates: never let that happen inside a handler.
    void* frames[4];
    ::backtrace(frames, 4);
    // Started before any handler is set, so that the first crash finds a pipe to write to.
    startReporter();
    g_previousTerminate = std::set_terminate(HandleException);
    struct sigaction action { };
    action.sa_handler = SignalHandler;
    sigemptyset(&action.sa_mask);
    for (int signal : kSignals)
        sigaction(signal, &action, nullptr);
    struct sigaction ignore { };
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    // SIGPIPE is not in kSignals, so it stays ignored after restoreDefaultHandlers; writing to a
    // closed peer then fails with EPIPE.
    sigaction(SIGPIPE, &ignore, nullptr);
}

void SignalHandler(int signal)
{
    const std::int32_t count = ++UncaughtExceptionCount;
    // Crashes 1 to 10 may report. The exchange is tested last, so a crash refused for the count or
    // for missing handlers never claims the slot.
    if (count > UncaughtExceptionHandler::kReportCap || !g_installed.load() || g_slot.busy.exchange(true)) {
        dieBy(signal);
        return;
    }
    g_slot.signal = signal;
    g_slot.exception = nullptr;
    g_slot.frameCount = ::backtrace(g_slot.frames, kMaxFrames);
    // Cleared before the wake: done afterwards, it could erase the reporter's answer and cost the
    // full wait.
    g_slot.done.store(false);
    if (wakeReporter())
        waitForReport();
    dieBy(signal);
}

void HandleException()
{
    const std::int32_t count = ++UncaughtExceptionCount;
    if (count > UncaughtExceptionHandler::kReportCap || !g_installed.load() || g_slot.busy.exchange(true))
        terminateAsBefore();
    CrashReport report;
    report.name = "UncaughtException";
    report.reason = "uncaught exception";
    if (auto current = std::current_exception()) {
        try {
            // Rethrowing gives access to the type and text: std::runtime_error("x") yields
            // "std::runtime_error" and "x". Anything not derived from std::exception keeps the
            // defaults above.
            std::rethrow_exception(current);
        } catch (const std::exception& e) {
            report.name = demangled(typeid(e).name());
            report.reason = e.what();
        } catch (...) {
        }
    }
    report.addresses = UncaughtExceptionHandler::backtrace();
    // The pointer to this local stays valid because terminateAsBefore never returns.
    g_slot.exception = &report;
    g_slot.done.store(false);
    if (wakeReporter())
        waitForReport();
    // If the report timed out, the signal handlers are still in place; the SIGABRT from abort then
    // finds the slot busy and goes to dieBy.
    terminateAsBefore();
}

std::vector<std::string> UncaughtExceptionHandler::backtrace()
{
    void* frames[kMaxFrames];
    return describe(frames, ::backtrace(frames, kMaxFrames));
}

void UncaughtExceptionHandler::handleException(const CrashReport& report)
{
    validateAndSaveCriticalApplicationData();
    if (g_reportHook)
        g_reportHook();
    std::string label;
    for (const auto& frame : report.addresses)
        label += (label.empty() ? "" : "\n") + frame;
    dev::Analytics::shared().trackEvent(
        "ErrorMessage_" + fnd::Bundle::main().version(), report.reason, label, 1);
    m_dismissed = true;
    restoreDefaultHandlers();
}

void UncaughtExceptionHandler::restoreDefaultHandlers()
{
    if (!g_installed.exchange(false))
        return;
    std::set_terminate(g_previousTerminate);
    struct sigaction dfl { };
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    for (int signal : kSignals)
        sigaction(signal, &dfl, nullptr);
    // Freed last: g_installed is already false, so a crash in between is refused either way.
    g_slot.busy.store(false);
}

bool UncaughtExceptionHandler::isInstalled()
{
    return g_installed.load();
}

void UncaughtExceptionHandler::setReportHookForTests(std::function<void()> hook)
{
    g_reportHook = std::move(hook);
}
