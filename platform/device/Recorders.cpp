/*
 * Records requests to phone services as JSON lines and answers queries by reading those lines
 * back. Each service is a singleton that holds little more than a Journal, and its methods append
 * a dictionary whose "event" names the request. Queries keep no cache: they parse the file again
 * and filter or replay it, so results survive a restart of the process. The journal's path is
 * looked up on every call, so the singletons follow a change of the current root, and without one
 * appends fail and queries come back empty.
 */
#include "device/Recorders.h"

#include "device/DeviceRoot.h"
#include "foundation/Crypto.h"
#include "foundation/Json.h"
#include "foundation/RunLoop.h"

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <system_error>

namespace dev {

std::string Journal::path() const
{
    return DeviceRoot::hasCurrent() ? DeviceRoot::current().recordFile(m_name) : std::string();
}

bool Journal::append(fnd::Value entry) const
{
    const std::string file = path();
    if (file.empty())
        return false;
    // entry is a copy, so the caller's value does not gain the "time" key.
    entry.set("time", fnd::RunLoop::main().now());
    const std::string line = fnd::json::write(entry) + "\n";
    std::error_code ec;
    // The error is ignored here because open() below fails if the folder is still missing.
    std::filesystem::create_directories(std::filesystem::path(file).parent_path(), ec);
    // One write of the whole line with O_APPEND, so that lines of several writers never interleave.
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    // A short write counts as failure; the rest is not retried, since a second write could land
    // after another writer's line.
    const bool ok = ::write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size());
    // close() stands first so that the descriptor is released even when the write failed.
    return ::close(fd) == 0 && ok;
}

std::vector<fnd::Value> Journal::entries() const
{
    std::vector<fnd::Value> list;
    const std::string file = path();
    if (file.empty())
        return list;
    // A journal that was never written does not open, and the loop then yields an empty list.
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line))
        if (auto entry = fnd::json::parse(line); entry && entry->isDictionary())
            list.push_back(std::move(*entry));
    return list;
}

std::vector<fnd::Value> Journal::entries(std::string_view event) const
{
    std::vector<fnd::Value> list;
    for (auto& entry : entries())
        if (entry["event"].stringValue() == event)
            list.push_back(std::move(entry));
    return list;
}

std::vector<std::string> Journal::texts(std::string_view event, std::string_view key) const
{
    std::vector<std::string> texts;
    for (const auto& entry : entries(event))
        texts.push_back(entry[key].stringValue());
    return texts;
}

Analytics& Analytics::shared()
{
    static Analytics analytics;
    return analytics;
}

void Analytics::start(std::string_view account, double dispatchPeriod)
{
    // The result of append() is dropped here and in the other recording methods, so without a
    // current root a call has no effect and the caller is not told.
    m_journal.append(fnd::Value::dictionary(
        {{"event", "start"}, {"account", account}, {"dispatchPeriod", dispatchPeriod}}));
}

void Analytics::setReferrer(std::string_view referrer)
{
    m_journal.append(fnd::Value::dictionary({{"event", "referrer"}, {"referrer", referrer}}));
}

void Analytics::trackPageview(std::string_view page)
{
    m_journal.append(fnd::Value::dictionary({{"event", "pageview"}, {"page", page}}));
}

void Analytics::trackEvent(
    std::string_view category, std::string_view action, std::string_view label, std::int64_t value)
{
    m_journal.append(fnd::Value::dictionary({{"event", "event"}, {"category", category}, {"action", action},
        {"label", label}, {"value", value}}));
}

void Analytics::setCustomVariable(int index, std::string_view name, std::string_view value)
{
    m_journal.append(fnd::Value::dictionary(
        {{"event", "customVariable"}, {"index", index}, {"name", name}, {"value", value}}));
}

std::vector<std::string> Analytics::pageViews() const
{
    return m_journal.texts("pageview", "page");
}

std::vector<fnd::Value> Analytics::events() const
{
    // Copies the four event fields into new dictionaries, which leaves out "event" and "time" so
    // that callers can compare results without the clock.
    std::vector<fnd::Value> list;
    for (const auto& entry : m_journal.entries("event"))
        list.push_back(fnd::Value::dictionary({{"category", entry["category"]}, {"action", entry["action"]},
            {"label", entry["label"]}, {"value", entry["value"]}}));
    return list;
}

HomeScreen& HomeScreen::shared()
{
    static HomeScreen home;
    return home;
}

void HomeScreen::restart()
{
    m_journal.append(fnd::Value::dictionary({{"event", "restart"}}));
}

int HomeScreen::restartCount() const
{
    // Counts over the journal's whole history in this root, including restarts recorded by earlier
    // runs.
    return static_cast<int>(m_journal.entries("restart").size());
}

PushNotifications& PushNotifications::shared()
{
    static PushNotifications push;
    return push;
}

void PushNotifications::registerForRemoteNotifications(unsigned types)
{
    m_journal.append(fnd::Value::dictionary({{"event", "register"}, {"types", types}}));
}

std::vector<unsigned> PushNotifications::registrations() const
{
    std::vector<unsigned> list;
    // The types are a bit set stored as one number: Badge with Alert is 1 | 4 and reads back as 5.
    for (const auto& entry : m_journal.entries("register"))
        list.push_back(static_cast<unsigned>(entry["types"].longLongValue()));
    return list;
}

fnd::Data PushNotifications::deviceToken() const
{
    const std::string id
        = DeviceRoot::hasCurrent() ? DeviceRoot::current().deviceIdentifier() : std::string();
    // Two MD5 digests of 32 hex digits each give 64 digits, hence 32 bytes. The prefixes make the
    // halves differ, and the token changes only with the device identifier.
    const std::string hex = fnd::md5Hex("push:" + id) + fnd::md5Hex("token:" + id);
    fnd::Data token;
    // Takes two digits per byte: "a0" becomes 160.
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        token.push_back(static_cast<std::uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return token;
}

void PushNotifications::deliver(const fnd::Value& payload)
{
    // Recorded before the handler runs, so a handler that asks payloads() finds this one, and a
    // payload without a handler is still kept.
    m_journal.append(fnd::Value::dictionary({{"event", "payload"}, {"payload", payload}}));
    if (on_payload)
        on_payload(payload);
}

std::vector<fnd::Value> PushNotifications::payloads() const
{
    std::vector<fnd::Value> list;
    for (const auto& entry : m_journal.entries("payload"))
        list.push_back(entry["payload"]);
    return list;
}

LocalNotifications& LocalNotifications::shared()
{
    static LocalNotifications notifications;
    return notifications;
}

std::string LocalNotifications::schedule(LocalNotification n)
{
    // Replaces any identifier the caller filled in; cancel() needs this one.
    n.identifier = fnd::uuidString();
    m_journal.append(fnd::Value::dictionary({{"event", "schedule"}, {"identifier", n.identifier},
        {"fireDate", n.fireDate}, {"timeZone", n.timeZone}, {"alertBody", n.alertBody},
        {"alertAction", n.alertAction}, {"soundName", n.soundName},
        {"applicationIconBadgeNumber", n.applicationIconBadgeNumber}, {"userInfo", n.userInfo}}));
    return n.identifier;
}

void LocalNotifications::cancel(std::string_view identifier)
{
    // The schedule entry stays in the journal; the cancellation takes effect when scheduled()
    // replays it. An unknown identifier removes nothing.
    m_journal.append(fnd::Value::dictionary({{"event", "cancel"}, {"identifier", identifier}}));
}

void LocalNotifications::cancelAll()
{
    m_journal.append(fnd::Value::dictionary({{"event", "cancelAll"}}));
}

std::vector<LocalNotification> LocalNotifications::scheduled() const
{
    std::vector<LocalNotification> list;
    // Replays the events in file order. Schedule A, schedule B, cancel A leaves B; cancelAll
    // clears what came before it, and later schedules count again. fireDate is not compared with
    // the clock, so a notification stays listed after its time has passed.
    for (const auto& entry : m_journal.entries()) {
        const std::string event = entry["event"].stringValue();
        if (event == "schedule") {
            // The values are matched to LocalNotification by position, so they must follow the
            // order of its fields.
            list.push_back({entry["identifier"].stringValue(), entry["fireDate"].doubleValue(),
                entry["timeZone"].stringValue(), entry["alertBody"].stringValue(),
                entry["alertAction"].stringValue(), entry["soundName"].stringValue(),
                entry["applicationIconBadgeNumber"].longLongValue(), entry["userInfo"]});
        } else if (event == "cancel") {
            const std::string id = entry["identifier"].stringValue();
            std::erase_if(list, [&](const LocalNotification& n) { return n.identifier == id; });
        } else if (event == "cancelAll") {
            list.clear();
        }
    }
    return list;
}

} // namespace dev
