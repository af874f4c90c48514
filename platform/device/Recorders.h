#pragma once

// Stand-ins for the phone services whose effect lies outside the application: analytics, the home-screen
// restart, push registration and payloads, scheduled local notifications. Each keeps its history as a JSON
// lines journal in the current device root (<root>/Records/<name>.jsonl), so tests and the runner can read
// what the application asked for. Entries carry "time", the main run loop's clock when recorded.

#include "foundation/Value.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace dev {

// One append-only journal of the current root.
class Journal {
public:
    explicit Journal(std::string name)
        : m_name(std::move(name))
    {
    }
    // Appends entry with "time" added. False when there is no current root or the write fails.
    bool append(fnd::Value entry) const;
    // Every entry in order (a damaged line is skipped).
    std::vector<fnd::Value> entries() const;
    // The entries whose "event" is the given name.
    std::vector<fnd::Value> entries(std::string_view event) const;
    // The text under key of each entry of that event.
    std::vector<std::string> texts(std::string_view event, std::string_view key) const;
    std::string path() const;

private:
    std::string m_name;
};

// The analytics tracker ("analytics" journal).
class Analytics {
public:
    static Analytics& shared();
    void start(std::string_view account, double dispatchPeriod);
    void setReferrer(std::string_view referrer);
    void trackPageview(std::string_view page);
    void trackEvent(
        std::string_view category, std::string_view action, std::string_view label, std::int64_t value);
    void setCustomVariable(int index, std::string_view name, std::string_view value);

    std::vector<std::string> pageViews() const;
    // Each {"category", "action", "label", "value"}.
    std::vector<fnd::Value> events() const;
    const Journal& journal() const { return m_journal; }

private:
    Journal m_journal {"analytics"};
};

// The home-screen restart ("springboard" journal); nothing outside the root is touched.
class HomeScreen {
public:
    static HomeScreen& shared();
    void restart();
    int restartCount() const;

private:
    Journal m_journal {"springboard"};
};

// Push registration and delivered payloads ("push" journal).
class PushNotifications {
public:
    enum Type : unsigned { Badge = 1, Sound = 2, Alert = 4 };

    static PushNotifications& shared();
    void registerForRemoteNotifications(unsigned types);
    // The registered type sets, in order.
    std::vector<unsigned> registrations() const;
    // The device's push token: 32 bytes, stable for a root.
    fnd::Data deviceToken() const;
    // Records a payload and hands it to on_payload (the application object sets it).
    void deliver(const fnd::Value& payload);
    std::vector<fnd::Value> payloads() const;

    std::function<void(const fnd::Value& payload)> on_payload;

private:
    Journal m_journal {"push"};
};

struct LocalNotification {
    std::string identifier; // given by schedule()
    double fireDate {0}; // seconds since 1970
    std::string timeZone;
    std::string alertBody;
    std::string alertAction;
    std::string soundName;
    std::int64_t applicationIconBadgeNumber {0};
    fnd::Value userInfo;
};

// Scheduled local notifications ("notifications" journal of schedule and cancel events).
class LocalNotifications {
public:
    static LocalNotifications& shared();
    // Schedules a copy and returns its identifier.
    std::string schedule(LocalNotification notification);
    void cancel(std::string_view identifier);
    void cancelAll();
    // Still scheduled, in scheduling order.
    std::vector<LocalNotification> scheduled() const;

private:
    Journal m_journal {"notifications"};
};

} // namespace dev
