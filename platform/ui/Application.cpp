/*
 * Turns life cycle calls into a delegate call followed by a posted notification, and keeps the
 * state that goes with them. The delegate and the windows are held weakly, so they are locked on
 * use: a missing delegate is skipped while the notification still goes out, and a released window
 * drops out of the list. Whether m_state changes before or after the callbacks differs per step,
 * and listeners can see the difference. Push, local notifications and URL opening are forwarded to
 * device singletons.
 */
#include "ui/Application.h"

#include "device/URLOpener.h"
#include "foundation/ResetRegistry.h"
#include "foundation/RunLoop.h"
#include "ui/AlertView.h"
#include "ui/Device.h"
#include "ui/ImagePickerController.h"
#include "ui/Keyboard.h"
#include "ui/Notifications.h"
#include "ui/TouchDispatcher.h"
#include "ui/Window.h"

#include <algorithm>

namespace ui {

namespace {

// Ties resetForTests to the Platform stage of the reset registry, so a registry reset covers this
// object without naming it.
const fnd::RegisteredReset kReset {fnd::ResetStage::Platform, [] { Application::resetForTests(); }};

} // namespace

Application::Application() = default;

Application& Application::shared()
{
    static Application* app = new Application(); // lives for the whole run, as the phone's does
    return *app;
}

bool Application::launch(const fnd::Dictionary& launchOptions)
{
    // The handler is set before the delegate hears of the launch, so a payload delivered from then
    // on has a route. It looks the delegate up on delivery, so one set later still receives
    // payloads.
    dev::PushNotifications::shared().on_payload = [](const fnd::Value& payload) {
        auto& app = Application::shared();
        if (auto d = app.delegate())
            d->didReceiveRemoteNotification(app, payload);
    };
    m_state = ApplicationState::Inactive;
    bool ok = true;
    if (auto d = delegate())
        ok = d->didFinishLaunching(*this, launchOptions);
    detail::postNotification(ApplicationDidFinishLaunchingNotification, this);
    // Activation follows even when the delegate returned false; that answer only becomes the
    // return value, which is true without a delegate.
    becomeActive();
    return ok;
}

// The state changes last, so the delegate and observers still read Active while being told of the
// coming change.
void Application::resignActive()
{
    if (auto d = delegate())
        d->willResignActive(*this);
    detail::postNotification(ApplicationWillResignActiveNotification, this);
    m_state = ApplicationState::Inactive;
}

void Application::enterBackground()
{
    // An active application passes through resignActive first, so listeners get the resign pair
    // before the background pair. From Inactive that step is skipped.
    if (m_state == ApplicationState::Active)
        resignActive();
    m_state = ApplicationState::Background;
    if (auto d = delegate())
        d->didEnterBackground(*this);
    detail::postNotification(ApplicationDidEnterBackgroundNotification, this);
}

void Application::enterForeground()
{
    if (auto d = delegate())
        d->willEnterForeground(*this);
    detail::postNotification(ApplicationWillEnterForegroundNotification, this);
    // Until here applicationState() still reads Background, so the willEnterForeground callbacks
    // see the old state. Inactive is only a brief step before becomeActive.
    m_state = ApplicationState::Inactive;
    becomeActive();
}

void Application::becomeActive()
{
    m_state = ApplicationState::Active;
    if (auto d = delegate())
        d->didBecomeActive(*this);
    detail::postNotification(ApplicationDidBecomeActiveNotification, this);
}

// Only announces the end: m_state keeps its value and nothing is torn down here.
void Application::terminate()
{
    if (auto d = delegate())
        d->willTerminate(*this);
    detail::postNotification(ApplicationWillTerminateNotification, this);
}

void Application::receiveMemoryWarning()
{
    if (auto d = delegate())
        d->didReceiveMemoryWarning(*this);
    detail::postNotification(ApplicationDidReceiveMemoryWarningNotification, this);
}

std::vector<std::shared_ptr<Window>> Application::windows() const
{
    // Locking first keeps each window alive through the sort and in the returned list. The Entry
    // pointers stay valid because m_windows does not change meanwhile.
    std::vector<std::pair<const Entry*, std::shared_ptr<Window>>> alive;
    for (const auto& e : m_windows)
        if (auto w = e.window.lock())
            alive.emplace_back(&e, std::move(w));
    // Lower levels come first, ties go by first showing: windows shown as level 0, level 1, level
    // 0 come out as first, third, second.
    std::stable_sort(alive.begin(), alive.end(), [](const auto& a, const auto& b) {
        if (a.second->windowLevel() != b.second->windowLevel())
            return a.second->windowLevel() < b.second->windowLevel();
        return a.first->order < b.first->order;
    });
    std::vector<std::shared_ptr<Window>> out;
    for (auto& [e, w] : alive)
        out.push_back(std::move(w));
    return out;
}

void Application::windowShown(Window& window)
{
    // Expired entries go first, so the list does not grow with dead windows. A window already
    // listed keeps its entry, so showing it again does not move it forward within its level.
    std::erase_if(m_windows, [](const Entry& e) { return e.window.expired(); });
    for (const auto& e : m_windows)
        if (e.window.lock().get() == &window)
            return;
    auto weak = std::static_pointer_cast<Window>(window.sharedSelf());
    if (!weak)
        return; // not owned by a shared_ptr: it cannot be listed safely
    m_windows.push_back({weak, m_nextOrder++});
}

// Makes the window key if it is not already so and is owned by a shared_ptr; otherwise the current
// key window stays and no callback runs.
void Application::makeKey(Window& window)
{
    auto current = m_keyWindow.lock();
    if (current.get() == &window)
        return;
    auto next = std::static_pointer_cast<Window>(window.sharedSelf());
    if (!next)
        return;
    // The old window resigns before m_keyWindow changes, so keyWindow() still returns it during
    // resignKeyWindow and returns the new one during becomeKeyWindow.
    if (current)
        current->resignKeyWindow();
    m_keyWindow = next;
    next->becomeKeyWindow();
}

void Application::layoutWindows()
{
    // The loop runs over a separate list of owning pointers, so layout code may show or release
    // windows without upsetting it.
    for (auto& w : windows())
        w->layoutIfNeeded();
}

void Application::setApplicationIconBadgeNumber(long number)
{
    // Setting the same number again still adds to the history and the journal.
    m_badge = number;
    m_badgeHistory.push_back(number);
    // Kept in the device root too, beside the other recorded stand-ins, for the runner to show.
    dev::Journal("badge").append(fnd::Value::dictionary({{"event", "badge"}, {"number", number}}));
}

void Application::setStatusBarHidden(bool hidden, bool)
{
    m_statusBarHidden = hidden;
}

void Application::setStatusBarStyle(StatusBarStyle style, bool)
{
    m_statusBarStyle = style;
}

void Application::setStatusBarOrientation(InterfaceOrientation orientation, bool)
{
    m_orientation = orientation;
}

Rect Application::statusBarFrame() const
{
    // Hidden gives an empty rect; otherwise the size is 320 by 20 in every orientation.
    if (m_statusBarHidden)
        return {};
    return {0, 0, 320, 20};
}

bool Application::canOpenURL(std::string_view url) const
{
    return dev::URLOpener::shared().canOpenURL(url);
}

bool Application::openURL(std::string_view url)
{
    return dev::URLOpener::shared().openURL(url);
}

void Application::registerForRemoteNotificationTypes(unsigned types)
{
    m_pushTypes = types;
    auto& push = dev::PushNotifications::shared();
    push.registerForRemoteNotifications(types);
    // Copied now, so changing the failure afterwards does not alter an answer already on its way.
    // The delegate and the token are instead read when the posted task runs.
    std::optional<std::string> failure = m_pushFailure;
    fnd::RunLoop::main().post(
        [failure] {
            auto& app = Application::shared();
            auto d = app.delegate();
            if (!d)
                return;
            if (failure)
                d->didFailToRegisterForRemoteNotifications(app, *failure);
            else
                d->didRegisterForRemoteNotifications(app, dev::PushNotifications::shared().deviceToken());
        },
        m_pushDelay);
}

std::string Application::scheduleLocalNotification(const LocalNotification& notification)
{
    return dev::LocalNotifications::shared().schedule(notification);
}

void Application::cancelLocalNotification(std::string_view identifier)
{
    dev::LocalNotifications::shared().cancel(identifier);
}

void Application::cancelAllLocalNotifications()
{
    dev::LocalNotifications::shared().cancelAll();
}

std::vector<LocalNotification> Application::scheduledLocalNotifications() const
{
    return dev::LocalNotifications::shared().scheduled();
}

void Application::presentLocalNotificationNow(const LocalNotification& notification)
{
    // Reaches the delegate before returning, and leaves the scheduled list alone.
    if (auto d = delegate())
        d->didReceiveLocalNotification(*this, notification);
}

void Application::resetForTests()
{
    auto& app = shared();
    TouchDispatcher::shared().reset();
    AlertView::resetForTests();
    Responder::forgetFirstResponder();
    Keyboard::shared().reset();
    Device::current().reset();
    ImagePickerController::resetDevice();
    // Assigning over the object, not replacing it, keeps references from shared() valid. It also
    // drops the delegate and push settings, clears the ignore count and restarts window order at
    // 1.
    app = Application();
}

} // namespace ui
