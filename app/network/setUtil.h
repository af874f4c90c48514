#pragma once

// setUtil: whether the application may use the network now. The class keeps what the device's network
// monitor last reported and the user's Wi-Fi-only setting; a watcher instance feeds the monitor's reports
// in. Before the first report both networks count as reachable, so the answer is yes.
//
// There is one monitor and one observation per process: the watcher that last called checkNetWork() is the
// one that hears the reports (an older one, released or not, hears nothing more), so a watcher re-created
// on every return to the foreground never makes its target run twice for one change. Main thread only.

#include "foundation/NotificationCenter.h"

#include <functional>
#include <memory>
#include <string>

namespace dev {
class Reachability;
}

class setUtil {
public:
    setUtil() = default;
    // Stops observing the monitor.
    ~setUtil();
    setUtil(const setUtil&) = delete;
    setUtil& operator=(const setUtil&) = delete;

    // Observes the process's network monitor (made on the first call and kept for the whole run) and
    // starts it; the monitor then reports its status on a later turn of the main loop.
    void checkNetWork();
    // The target is not owned; the action runs (target alive) on every report instead of the alert.
    void setTarget(const std::shared_ptr<void>& target, std::function<void()> action);
    // One report of the monitor.
    void reachabilityChanged(const fnd::Notification& notification);

    static bool canConnectNet();
    static bool haveNetWork();
    static bool onLine_3gState();
    static bool online_wifiState();

    // The Wi-Fi-only setting, kept in the user defaults ("_onlyUserOnWifi").
    static void setOnlyUserOnWifi(bool onlyWifi);
    static bool getOnlyUserOnWifi();

    static void setError_counts(bool error);
    static bool isFirst_netError();
    static void open_3G(bool open);
    static bool local_3gState();
    static void open_WIFI(bool open);
    static bool local_wifiState();
    static bool isOffline();

    // The host the monitor is made for: the setting "ReachabilityHost", else a public host.
    static std::string monitorHostName();
    // The monitor, once a watcher made it.
    static std::shared_ptr<dev::Reachability> monitor();
    // Back to the starting values, without a monitor or watcher (between tests).
    static void resetForTests();

private:
    bool answersAction() const { return !_target.expired() && _action != nullptr; }

    std::weak_ptr<void> _target;
    std::function<void()> _action;

    struct Flags {
        bool cellularReachable {true};
        bool wifiReachable {true};
        bool onlyWifi {false};
        bool netError {true};
        bool mayUseCellular {true};
        bool mayUseWifi {true};
    };
    static Flags s_flags; // the starting values are those above
    static inline std::shared_ptr<dev::Reachability> s_monitor;
    static inline setUtil* s_watcher {nullptr};
};
