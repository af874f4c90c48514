/*
 * Starts the application on the main run loop, steps that loop in real time and reads the view
 * tree for text. start() fills m_delegate, and terminate() does nothing until it has; the
 * destructor ends the application too, so a session that simply goes out of scope is still
 * terminated. Listing the texts and finding a view by its text share one walk, textViews(), so the
 * two agree on what is visible.
 */
#include "AppSession.h"

#include "app/AddressBookLink.h"
#include "app/MainInterface.h"
#include "app/iPhoneFrameAppDelegate.h"
#include "network/MsgList.h"

#include "device/Recorders.h"
#include "foundation/RunLoop.h"
#include "ui/Application.h"
#include "ui/Button.h"
#include "ui/Label.h"
#include "ui/Renderer.h"
#include "ui/TestDriver.h"
#include "ui/Window.h"

#include <chrono>
#include <functional>

namespace {

// The text a view shows as its own: a label's text, or a button's current title.
std::optional<std::string> ownText(const ui::View& view)
{
    if (auto* button = dynamic_cast<const ui::Button*>(&view)) {
        const std::string title = button->currentTitle();
        return title.empty() ? std::nullopt : std::optional(title);
    }
    if (auto* label = dynamic_cast<const ui::Label*>(&view)) {
        // A button's title label is the button's text, found as the button.
        if (auto* owner = dynamic_cast<const ui::Button*>(view.superview());
            owner && owner->titleLabel() == label)
            return std::nullopt;
        return label->text().empty() ? std::nullopt : std::optional(label->text());
    }
    return std::nullopt;
}

// Appends in tree order, a view before its subviews. A hidden or nearly transparent view ends the
// walk for its whole subtree, while a view without text or off the screen is skipped alone and its
// subviews are still visited.
void collect(ui::View& view, std::vector<ui::View*>& out)
{
    if (view.isHidden() || view.alpha() < 0.01)
        return;
    if (ownText(view) && ui::TestDriver::isOnScreen(view))
        out.push_back(&view);
    for (const auto& sub : view.subviews())
        collect(*sub, out);
}

// On-screen views with text, per window, front window first.
std::vector<std::vector<ui::View*>> textViews()
{
    auto& app = ui::Application::shared();
    app.layoutWindows();
    std::vector<std::vector<ui::View*>> perWindow;
    auto windows = app.windows();
    // Walks the list of windows from its end. A window without any text still gets its own empty
    // entry.
    for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
        perWindow.emplace_back();
        collect(**it, perWindow.back());
    }
    return perWindow;
}

// Converts two opposite corners rather than the origin alone, so scaling between the view and the
// screen shows in the size: corners that land at x 20 and x 70 give a width of 50, whatever the
// bounds say.
ui::Rect screenFrame(const ui::View& view)
{
    const ui::Rect b = view.bounds();
    const ui::Point origin = view.convertToScreen(b.origin);
    const ui::Point corner = view.convertToScreen({b.maxX(), b.maxY()});
    return {origin.x, origin.y, corner.x - origin.x, corner.y - origin.y};
}

} // namespace

AppSession::AppSession() = default;

AppSession::~AppSession()
{
    terminate();
}

void AppSession::start(const fnd::Dictionary& launchOptions)
{
    m_delegate = UIApplicationMain(launchOptions);
    fnd::RunLoop::main().runOnce(0);
}

void AppSession::run(double seconds)
{
    runUntil([] { return false; }, seconds);
}

// The condition is tested before the clock, so one that already holds gives true even with 0
// seconds.
bool AppSession::runUntil(const std::function<bool()>& condition, double seconds)
{
    auto& loop = fnd::RunLoop::main();
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!condition()) {
        const double left = std::chrono::duration<double>(end - std::chrono::steady_clock::now()).count();
        if (left <= 0)
            return false;
        // Short slices let the condition be tested again about every 0.05 s; with 0.12 s left the
        // loop is asked for roughly 0.05, 0.05 and 0.02.
        loop.runUntil(loop.now() + std::min(left, 0.05));
    }
    return true;
}

void AppSession::background()
{
    auto& app = ui::Application::shared();
    if (app.applicationState() != ui::ApplicationState::Background)
        app.enterBackground();
}

void AppSession::foreground()
{
    auto& app = ui::Application::shared();
    if (app.applicationState() == ui::ApplicationState::Background)
        app.enterForeground();
}

bool AppSession::isInBackground() const
{
    return ui::Application::shared().applicationState() == ui::ApplicationState::Background;
}

void AppSession::terminate()
{
    if (m_terminated || !m_delegate)
        return;
    // Set before the work, so that a later call, such as the destructor's after an explicit
    // terminate(), stops at the test above.
    m_terminated = true;
    background();
    ui::Application::shared().terminate();
    // The process ends next: the message list lets go of the application it would call, so that the
    // application goes with this session and not among the singletons at exit, whose order is unknown.
    MsgList::instance()->cancelGetMsgCallBack();
}

void AppSession::deliverPush(const fnd::Value& payload)
{
    dev::PushNotifications::shared().deliver(payload);
}

void AppSession::addressBookChanged()
{
    AddressBookLink::signalExternalChange();
}

std::vector<AppSession::Text> AppSession::visibleTexts() const
{
    std::vector<Text> texts;
    // Dereferencing ownText() relies on collect() having kept only views that have a text.
    for (const auto& window : textViews())
        for (ui::View* view : window)
            texts.push_back({*ownText(*view), screenFrame(*view)});
    return texts;
}

// The result is a plain pointer into the view tree and does not keep the view alive. A match in a
// nearer window wins over any match behind it.
ui::View* AppSession::frontmostViewShowing(std::string_view text) const
{
    for (const auto& window : textViews()) {
        ui::View* found = nullptr;
        for (ui::View* view : window)
            if (ownText(*view) == text)
                found = view; // later in tree order lies in front
        if (found)
            return found;
    }
    return nullptr;
}

bool AppSession::writeScreenshot(const std::string& path) const
{
    return ui::Renderer::writeScreenPNG(path);
}
