// The runner as the application itself: run (the default: until closed or Ctrl-C, in a window with
// --window), drive SCRIPT (the steps of a script, headless or in the window), texts (what is on screen).

#include "AppSession.h"
#include "AppWindow.h"
#include "DriveScript.h"
#include "RunnerCommand.h"
#include "app/RootViewController.h"
#include "app/iPhoneFrameAppDelegate.h"

#include "audio/NullSink.h"
#include "audio/OutputSink.h"
#include "audio/SdlSink.h"
#include "audio/WavFileSink.h"
#include "foundation/Files.h"
#include "ui/TestDriver.h"
#include "ui/TouchDispatcher.h"
#include "ui/View.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <typeinfo>

namespace {

// Holds the signal that asked for an end, or 0 while there is none. It is atomic because the
// handler may interrupt the loop that reads it.
std::atomic<int> g_stop {0};

void onStopSignal(int signal)
{
    // Stores the number and nothing more, since little else is allowed in a signal handler;
    // runApplication's loop sees it and does the shutdown.
    g_stop = signal;
}

// Where the time of a step goes: the window's events and frames, or the loop alone.
class Stage {
public:
    // Neither object is owned and both must outlive the stage. A null window means headless.
    Stage(AppSession& session, AppWindow* window)
        : m_session(session)
        , m_window(window)
    {
    }

    // Runs the application for seconds of real time; false when the window was closed.
    bool pass(double seconds)
    {
        if (!m_window) {
            m_session.run(seconds);
            return true;
        }
        // The body runs before the time is tested, so even a pass of 0 seconds pumps the window
        // once. A closed window ends the pass early.
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        do
            if (!m_window->pump(m_session, 0.01))
                return false;
        while (std::chrono::steady_clock::now() < end);
        return true;
    }
    bool until(const std::function<bool()>& condition, double seconds)
    {
        // The condition is tested first, so one that already holds costs no time. After that it is
        // tried again after each pass of 0.02 seconds. At the deadline, or when the window closes,
        // it gets one last test, so a change made during the final pass still counts.
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (!condition()) {
            if (std::chrono::steady_clock::now() >= end || !pass(0.02))
                return condition();
        }
        return true;
    }

    void press(ui::Point p)
    {
        // With a window the touch enters as a window event and so takes the window's input path;
        // headless it goes straight to the dispatcher. The same choice is made for moves, releases
        // and text. Callers follow up with pass to give the application time to react.
        if (m_window)
            m_window->pushPress(p);
        else
            ui::TouchDispatcher::shared().touchDown(p);
    }
    void move(ui::Point p)
    {
        if (m_window)
            m_window->pushMove(p);
        else
            ui::TouchDispatcher::shared().touchMove(p);
    }
    void release(ui::Point p)
    {
        if (m_window)
            m_window->pushRelease(p);
        else
            ui::TouchDispatcher::shared().touchUp(p);
    }
    void type(const std::string& text)
    {
        if (m_window)
            m_window->pushText(text);
        else
            ui::TestDriver().type(text);
    }

private:
    AppSession& m_session;
    AppWindow* m_window;
};

std::string visibleList(const AppSession& session)
{
    // Joins the texts as "A | B" for the report of a failed step.
    std::string list;
    for (const auto& t : session.visibleTexts())
        list += (list.empty() ? "" : " | ") + t.text;
    return list.empty() ? "(nothing)" : list;
}

bool isWithin(const ui::View* inner, const ui::View* outer)
{
    // A view counts as being within itself. The climb ends at the view without a superview, so a
    // null inner gives false.
    for (const ui::View* v = inner; v; v = v->superview())
        if (v == outer)
            return true;
    return false;
}

// The point a step touches; an error text when its text shows nowhere or is covered.
std::optional<ui::Point> target(const AppSession& session, const DriveStep& step, std::string& error)
{
    // Plain coordinates are used as they stand, with no test of what lies there. This relies on
    // the parser having stored two numbers for a step without text.
    if (!step.text)
        return ui::Point {step.numbers[0], step.numbers[1]};
    ui::View* view = session.frontmostViewShowing(*step.text);
    if (!view) {
        error = "no visible view shows \"" + *step.text + "\"";
        return std::nullopt;
    }
    // The centre alone is tested, so a view that is partly covered can still be touched if its
    // middle is free.
    const ui::Point centre = ui::TestDriver::screenCenter(*view);
    ui::View* hit = ui::TouchDispatcher::shared().hitTest(centre);
    // The hit may be a child of the view, or an ancestor that takes touches for it, as when a
    // label inside a button shows the text and the button is hit. Only an unrelated view, or none
    // at all, counts as covered.
    if (!hit || !(isWithin(hit, view) || isWithin(view, hit))) {
        char where[64];
        std::snprintf(where, sizeof where, "(%.0f, %.0f)", centre.x, centre.y);
        error = "\"" + *step.text + "\" is covered: a touch at " + where + " lands on "
            + (hit ? std::string(typeid(*hit).name()) : std::string("nothing"));
        return std::nullopt;
    }
    return centre;
}

// True while the page stack slides a page in or out: the stack holds every touch until it ends.
bool pageSliding(const AppSession& session)
{
    const auto& delegate = session.delegate();
    // A missing delegate or root controller counts as not sliding, so touches are not held back.
    const auto* root = delegate ? delegate->viewController().get() : nullptr;
    return root && root->isSliding();
}

// One step; an error text when it fails.
std::string execute(AppSession& session, Stage& stage, const DriveStep& step)
{
    using Kind = DriveStep::Kind;
    std::string error;
    switch (step.kind) {
    case Kind::Tap:
    case Kind::LongPress: {
        // A finger waits for a slide to end, as a person would, however slowly a busy machine runs it.
        stage.until([&] { return !pageSliding(session); }, 5);
        // Looked up after the wait, because a slide moves the views and an earlier point could be
        // stale. If the page still slides after 5 seconds the step goes on regardless.
        const auto point = target(session, step, error);
        if (!point)
            return error;
        stage.press(*point);
        // The length of the hold is the only difference between the two steps: a second for a long
        // press, a hundredth for a tap.
        stage.pass(step.kind == Kind::LongPress ? 1.0 : 0.01);
        stage.release(*point);
        stage.pass(0.01);
        return {};
    }
    case Kind::Drag: {
        stage.until([&] { return !pageSliding(session); }, 5);
        const ui::Point from {step.numbers[0], step.numbers[1]}, to {step.numbers[2], step.numbers[3]};
        // The fifth number is optional; without it the drag takes 0.3 seconds.
        const double duration = step.numbers.size() > 4 ? step.numbers[4] : 0.3;
        stage.press(from);
        // Ten equal moves, each after a tenth of the duration. From (100, 400) to (100, 200) in
        // 0.3 seconds, the finger goes to y 380 after 0.03 seconds, then 360, and lands exactly on
        // 200 with the tenth move.
        for (int i = 1; i <= 10; ++i) {
            stage.pass(duration / 10);
            const double t = i / 10.0;
            stage.move({from.x + (to.x - from.x) * t, from.y + (to.y - from.y) * t});
        }
        // The finger rests at the end point for a moment before it lifts.
        stage.pass(0.1);
        stage.release(to);
        stage.pass(0.01);
        return {};
    }
    case Kind::Type:
        stage.type(*step.text);
        stage.pass(0.01);
        return {};
    case Kind::Wait:
        stage.pass(step.numbers[0]);
        return {};
    case Kind::WaitFor: {
        // Waits up to 10 seconds unless the step gives its own limit.
        const double seconds = step.numbers.empty() ? 10 : step.numbers[0];
        if (stage.until([&] { return session.frontmostViewShowing(*step.text) != nullptr; }, seconds))
            return {};
        return "\"" + *step.text + "\" did not show within " + std::to_string(int(seconds)) + " s";
    }
    case Kind::Expect:
        // Looks at the screen as it is now, without waiting; a text that needs time to appear
        // calls for wait-for first. The same holds for expect-no.
        return session.frontmostViewShowing(*step.text) ? std::string()
                                                        : "expected \"" + *step.text + "\" on screen";
    case Kind::ExpectNo:
        return session.frontmostViewShowing(*step.text) ? "expected no \"" + *step.text + "\" on screen"
                                                        : std::string();
    case Kind::Shot:
        // A file named by the script counts from the folder the runner was started in.
        return session.writeScreenshot(std::filesystem::absolute(*step.text)) ? std::string()
                                                                              : "cannot write " + *step.text;
    case Kind::Background:
        session.background();
        stage.pass(0.01);
        return {};
    case Kind::Foreground:
        session.foreground();
        stage.pass(0.01);
        return {};
    case Kind::AddressBookChanged:
        session.addressBookChanged();
        stage.pass(0.05);
        return {};
    case Kind::Push:
        session.deliverPush(step.payload);
        stage.pass(0.05);
        return {};
    }
    // Each case above returns, so this is reached only by a kind that has no case here.
    return "not understood";
}

// Where the application's sound goes (--audio): the speakers when there is a device, else nowhere.
bool useAudio(const std::string& choice)
{
    constexpr audio::PcmFormat format {44100, 2};
    std::string error;
    std::shared_ptr<audio::OutputSink> sink;
    // "null" plays into nothing, and "wav:out.wav" writes to out.wav, the part after the four
    // characters of the prefix. Other choices try the sound device, but just "default" falls back
    // to silence when that fails; for the rest a missing device is an error.
    if (choice == "null") {
        sink = audio::NullSink::create({format, std::make_shared<fnd::SteadyClock>(), 1024, false, 0});
    } else if (choice.starts_with("wav:")) {
        sink = audio::WavFileSink::create(choice.substr(4), format, &error);
    } else {
        sink = audio::SdlSink::open(format, &error);
        if (!sink && choice == "default")
            sink = audio::NullSink::create({format, std::make_shared<fnd::SteadyClock>(), 1024, false, 0});
    }
    if (!sink) {
        std::fprintf(stderr, "phone: no audio output (%s)\n", error.c_str());
        return false;
    }
    // Shared before runApplication creates its session, so the sink is in place when the
    // application starts.
    audio::OutputSink::setShared(sink);
    return true;
}

std::unique_ptr<AppWindow> openWindow(const RunnerContext& context)
{
    std::string error;
    auto window = AppWindow::open(context.options.scale, &error);
    if (!window)
        std::fprintf(stderr, "phone: cannot open a window (%s)\n", error.c_str());
    return window;
}

int runApplication(RunnerContext& context)
{
    // Exit code 2 means wrong usage, 1 a window or sound output that could not be opened.
    if (!context.args.empty()) {
        std::fprintf(stderr, "phone: run takes no arguments\n");
        return 2;
    }
    std::unique_ptr<AppWindow> window;
    // Window and sound are opened before the session exists, so a failure here leaves no running
    // application to shut down.
    if (context.options.window && !(window = openWindow(context)))
        return 1;
    if (!useAudio(context.options.audio))
        return 1;
    // Declared after the window, so it is destroyed first, while the window still exists.
    AppSession session;
    session.start();
    // From here on Ctrl-C ends the loop below instead of the process, which lets terminate run.
    std::signal(SIGINT, onStopSignal);
    std::signal(SIGTERM, onStopSignal);
    std::printf("application: running %s (%s ends it with its saves)\n",
        window ? "in its window" : "headless", window ? "closing the window" : "Ctrl-C");
    // Output to a pipe or file is buffered, so without the flush a reader would not see this line
    // while the application runs.
    std::fflush(stdout);
    while (!g_stop) {
        // Headless, the comma expression runs the session for 0.1 seconds and yields false, so
        // only a signal ends the loop. With a window, pump returning false ends it too.
        if (window ? !window->pump(session) : (session.run(0.1), false))
            break;
    }
    session.terminate();
    std::puts("application: terminated");
    return 0;
}

int runDrive(RunnerContext& context)
{
    if (context.args.size() != 1) {
        std::fprintf(stderr, "phone: drive SCRIPT\n");
        return 2;
    }
    const std::string path = context.args[0];
    std::ifstream in(path);
    if (!in) {
        std::fprintf(stderr, "phone: cannot read %s\n", path.c_str());
        return 2;
    }
    std::stringstream text;
    text << in.rdbuf();
    // The whole script is parsed before anything starts, so a mistake in its last line is reported
    // without running the first.
    const DriveParse parse = parseDriveScript(text.str());
    if (!parse.error.empty()) {
        std::fprintf(stderr, "phone: %s: %s\n", path.c_str(), parse.error.c_str());
        return 2;
    }

    std::unique_ptr<AppWindow> window;
    if (context.options.window && !(window = openWindow(context)))
        return 1;
    AppSession session;
    session.start();
    Stage stage(session, window.get());
    // Gives the application a first turn before the head line is printed and the first step runs.
    stage.pass(0.01);
    std::printf("drive %s (%zu steps, %s):\n", path.c_str(), parse.steps.size(),
        window ? "in the window" : "headless");
    std::fflush(stdout); // the head line marks the root page shown, for whoever reads along
    for (const auto& step : parse.steps) {
        std::printf("  %3d  %s\n", step.line, step.source.c_str());
        // Flushed before the step runs, so a step that hangs or crashes is still the last one
        // shown.
        std::fflush(stdout);
        const std::string error = execute(session, stage, step);
        if (error.empty())
            continue;
        const std::string shot = std::filesystem::absolute(
            std::filesystem::path(path).stem().string() + "-line" + std::to_string(step.line) + ".png");
        // The report and the screenshot come before terminate, since they need the application
        // still running on the failed screen.
        std::printf("drive: FAILED at line %d: %s\n  visible: %s\n", step.line, error.c_str(),
            visibleList(session).c_str());
        if (session.writeScreenshot(shot))
            std::printf("  screen: %s\n", shot.c_str());
        std::fflush(stdout);
        session.terminate();
        return 1;
    }
    if (window)
        std::printf("drive: %d touches reached a view through the window\n", window->touchesDelivered());
    session.terminate();
    std::printf("drive: %zu steps passed\n", parse.steps.size());
    return 0;
}

int runTexts(RunnerContext& context)
{
    double seconds = 1.0;
    // The argument is converted inside the condition. std::atof gives 0 for text that is not a
    // number, so both "abc" and "0" end in the usage line; with no argument the 1.0 above stays.
    if (context.args.size() > 1
        || (context.args.size() == 1 && !(seconds = std::atof(context.args[0].c_str())))) {
        std::fprintf(stderr, "phone: texts [SECONDS]\n");
        return 2;
    }
    AppSession session;
    session.start();
    session.run(seconds);
    std::puts("visible texts (x y width height: text):");
    // Read before terminate, while the views are still on screen.
    for (const auto& t : session.visibleTexts())
        std::printf("  %4.0f %4.0f %4.0f %4.0f: %s\n", t.frame.x(), t.frame.y(), t.frame.width(),
            t.frame.height(), t.text.c_str());
    session.terminate();
    return 0;
}

} // namespace

RT_RUNNER_COMMAND("run", "run",
    "    starts the application through its delegate and runs it until Ctrl-C (or the window is closed), "
    "then\n"
    "    terminates it with its saves; this is what the runner does without a command\n",
    runApplication);
// This list is written by hand, so a new kind of step needs a case in execute and a mention here.
RT_RUNNER_COMMAND("drive", "drive SCRIPT",
    "    runs the application and the script's steps, one a line, printing each: tap X Y | tap \"TEXT\",\n"
    "    long-press X Y | long-press \"TEXT\", drag X1 Y1 X2 Y2 [SECONDS], type \"TEXT\", wait SECONDS,\n"
    "    wait-for \"TEXT\" [SECONDS], expect \"TEXT\", expect-no \"TEXT\", shot FILE.png, background, "
    "foreground,\n"
    "    address-book-changed, push PAYLOAD-JSON, # comment; a tap, long press or drag waits for a page's\n"
    "    slide to end; a failed step prints its line, what was expected and the visible texts, writes\n"
    "    SCRIPT-lineN.png and exits 1\n",
    runDrive);
RT_RUNNER_COMMAND("texts", "texts [SECONDS]",
    "    runs the application for SECONDS (1) and prints the visible texts with their screen frames\n",
    runTexts);
