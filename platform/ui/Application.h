#pragma once

// ui::Application: the one application object: its delegate and life cycle, the windows on the screen
// (back to front, listed weakly so that a released window leaves the screen), the key window, the icon
// badge (with its history), the status bar, opening addresses through the device's URL opener, push
// registration and local notifications through the device's recording stand-ins. The runner and tests
// drive the life cycle; everything runs on the main thread.

#include "device/Recorders.h"
#include "foundation/Value.h"
#include "ui/Geometry.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ui {

class Application;
class Window;

using LocalNotification = dev::LocalNotification;

enum class ApplicationState { Active, Inactive, Background };
enum class StatusBarStyle { Default, BlackTranslucent, BlackOpaque };
enum class InterfaceOrientation {
    Portrait = 1,
    PortraitUpsideDown = 2,
    LandscapeRight = 3,
    LandscapeLeft = 4
};

namespace RemoteNotificationType {
enum : unsigned { None = 0, Badge = 1, Sound = 2, Alert = 4 };
} // namespace RemoteNotificationType

// Launch option keys.
inline constexpr std::string_view LaunchOptionsRemoteNotificationKey
    = "UIApplicationLaunchOptionsRemoteNotificationKey";
inline constexpr std::string_view LaunchOptionsLocalNotificationKey
    = "UIApplicationLaunchOptionsLocalNotificationKey";
inline constexpr std::string_view LaunchOptionsURLKey = "UIApplicationLaunchOptionsURLKey";

// Every operation is optional.
class ApplicationDelegate {
public:
    virtual ~ApplicationDelegate() = default;
    virtual bool didFinishLaunching(Application&, const fnd::Dictionary& /*launchOptions*/) { return true; }
    virtual void didBecomeActive(Application&) { }
    virtual void willResignActive(Application&) { }
    virtual void didEnterBackground(Application&) { }
    virtual void willEnterForeground(Application&) { }
    virtual void willTerminate(Application&) { }
    virtual void didReceiveMemoryWarning(Application&) { }
    virtual void didRegisterForRemoteNotifications(Application&, const fnd::Data& /*deviceToken*/) { }
    virtual void didFailToRegisterForRemoteNotifications(Application&, const std::string& /*error*/) { }
    virtual void didReceiveRemoteNotification(Application&, const fnd::Value& /*userInfo*/) { }
    virtual void didReceiveLocalNotification(Application&, const LocalNotification&) { }
    virtual bool handleOpenURL(Application&, const std::string& /*url*/) { return false; }
};

class Application {
public:
    static Application& shared();

    std::shared_ptr<ApplicationDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(const std::shared_ptr<ApplicationDelegate>& delegate) { m_delegate = delegate; }

    // Life cycle, as the system drives it.
    bool launch(const fnd::Dictionary& launchOptions = {});
    void resignActive();
    void enterBackground();
    void enterForeground();
    void becomeActive();
    void terminate();
    void receiveMemoryWarning();
    ApplicationState applicationState() const { return m_state; }

    // Windows that were shown and still exist, back to front (level, then the order they were first shown).
    std::vector<std::shared_ptr<Window>> windows() const;
    std::shared_ptr<Window> keyWindow() const { return m_keyWindow.lock(); }
    // Runs pending layout in every window (before touches and drawing).
    void layoutWindows();

    // Icon badge; every set is kept in the history, in order (and in the root's "badge" journal).
    long applicationIconBadgeNumber() const { return m_badge; }
    void setApplicationIconBadgeNumber(long number);
    const std::vector<long>& badgeHistory() const { return m_badgeHistory; }

    // Status bar.
    bool isStatusBarHidden() const { return m_statusBarHidden; }
    void setStatusBarHidden(bool hidden, bool animated = false);
    StatusBarStyle statusBarStyle() const { return m_statusBarStyle; }
    void setStatusBarStyle(StatusBarStyle style, bool animated = false);
    InterfaceOrientation statusBarOrientation() const { return m_orientation; }
    void setStatusBarOrientation(InterfaceOrientation orientation, bool animated = false);
    double statusBarOrientationAnimationDuration() const { return 0.3; }
    Rect statusBarFrame() const;
    bool isNetworkActivityIndicatorVisible() const { return m_networkActivity; }
    void setNetworkActivityIndicatorVisible(bool visible) { m_networkActivity = visible; }
    bool isIdleTimerDisabled() const { return m_idleTimerDisabled; }
    void setIdleTimerDisabled(bool disabled) { m_idleTimerDisabled = disabled; }

    // Addresses, through the device's URL opener (schemes the profile registers; opened ones are recorded).
    bool canOpenURL(std::string_view url) const;
    bool openURL(std::string_view url);

    // Push: registration is recorded; the token (or the failure set for tests) reaches the delegate on a
    // later turn of the main loop. Payloads the device delivers reach didReceiveRemoteNotification.
    void registerForRemoteNotificationTypes(unsigned types);
    unsigned enabledRemoteNotificationTypes() const { return m_pushTypes; }
    void setRemoteRegistrationFailure(std::optional<std::string> error) { m_pushFailure = std::move(error); }
    // How long the answer to a registration takes (0: the next turn of the main loop).
    void setRemoteRegistrationDelay(double seconds) { m_pushDelay = seconds; }

    // Local notifications, through the device's recording stand-in.
    std::string scheduleLocalNotification(const LocalNotification& notification);
    void cancelLocalNotification(std::string_view identifier);
    void cancelAllLocalNotifications();
    std::vector<LocalNotification> scheduledLocalNotifications() const;
    // Hands a notification to the delegate as if it had fired while running.
    void presentLocalNotificationNow(const LocalNotification& notification);

    // While ignoring, touches reach nothing (nested: each begin needs an end).
    void beginIgnoringInteractionEvents() { ++m_ignoring; }
    void endIgnoringInteractionEvents()
    {
        if (m_ignoring > 0)
            --m_ignoring;
    }
    bool isIgnoringInteractionEvents() const { return m_ignoring > 0; }

    // Forgets windows, the key window, the first responder, badge history, status bar state, alerts being
    // shown and touches in flight (between tests).
    static void resetForTests();

private:
    friend class Window;
    Application();
    void windowShown(Window& window);
    void makeKey(Window& window);

    struct Entry {
        std::weak_ptr<Window> window;
        std::uint64_t order {0};
    };
    std::weak_ptr<ApplicationDelegate> m_delegate;
    ApplicationState m_state {ApplicationState::Inactive};
    std::vector<Entry> m_windows;
    std::uint64_t m_nextOrder {1};
    std::weak_ptr<Window> m_keyWindow;
    long m_badge {0};
    std::vector<long> m_badgeHistory;
    bool m_statusBarHidden {false};
    StatusBarStyle m_statusBarStyle {StatusBarStyle::Default};
    InterfaceOrientation m_orientation {InterfaceOrientation::Portrait};
    bool m_networkActivity {false};
    bool m_idleTimerDisabled {false};
    unsigned m_pushTypes {0};
    std::optional<std::string> m_pushFailure;
    double m_pushDelay {0};
    int m_ignoring {0};
};

} // namespace ui
