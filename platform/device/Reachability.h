#pragma once

// dev::Reachability: the network monitor of the device. The device's network is the setting
// "Reachability" (0 none, 1 Wi-Fi, 2 cellular); changing it through setDeviceStatus() is how tests and the
// runner switch the network. A started monitor reports on a later turn of the main loop, never inside the
// call that caused it: once when it starts (the phone's monitor reports its first status asynchronously
// too) and after every change, each time by posting changedNotification with itself as the sender. Reports
// asked for before one is delivered are merged into one. Main thread only.

#include <memory>
#include <string>
#include <string_view>

namespace dev {

class Reachability : public std::enable_shared_from_this<Reachability> {
public:
    enum Status { NotReachable = 0, ReachableViaWiFi = 1, ReachableViaWWAN = 2 };

    static constexpr std::string_view changedNotification = "ReachabilityChangedNotification";

    static std::shared_ptr<Reachability> reachabilityWithHostName(std::string hostName);
    ~Reachability();
    Reachability(const Reachability&) = delete;
    Reachability& operator=(const Reachability&) = delete;

    const std::string& hostName() const { return m_hostName; }

    // Starts (or restarts) reporting; a report of the current status follows on a later turn.
    bool startNotifier();
    // No report is delivered after this, also none already asked for.
    void stopNotifier();
    bool isNotifying() const { return m_notifying; }

    // The device's status at the moment of asking.
    int currentReachabilityStatus() const;

    // The device's network now.
    static int deviceStatus();
    // Stores the device's network in the settings; every started monitor reports it (even an unknown value,
    // as a broken monitor might).
    static void setDeviceStatus(int status);

private:
    explicit Reachability(std::string hostName);
    void scheduleReport();
    void report();

    std::string m_hostName;
    bool m_notifying {false};
    bool m_reportPending {false};
    unsigned m_generation {0}; // a report asked for before the last stop is dropped
};

} // namespace dev
