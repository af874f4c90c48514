#include "device/Reachability.h"

#include "foundation/NotificationCenter.h"
#include "foundation/RunLoop.h"
#include "foundation/Settings.h"

#include <algorithm>
#include <vector>

namespace dev {

namespace {

// Started monitors, told of every change of the device's network. Never destroyed: a monitor kept in a
// static of the application's goes at exit, after this list would have.
std::vector<std::weak_ptr<Reachability>>& startedMonitors()
{
    static auto* monitors = new std::vector<std::weak_ptr<Reachability>>();
    return *monitors;
}

void forget(const Reachability* monitor)
{
    auto& monitors = startedMonitors();
    std::erase_if(monitors, [monitor](const std::weak_ptr<Reachability>& weak) {
        auto strong = weak.lock();
        return !strong || strong.get() == monitor;
    });
}

} // namespace

std::shared_ptr<Reachability> Reachability::reachabilityWithHostName(std::string hostName)
{
    return std::shared_ptr<Reachability>(new Reachability(std::move(hostName)));
}

Reachability::Reachability(std::string hostName)
    : m_hostName(std::move(hostName))
{
}

Reachability::~Reachability()
{
    forget(this);
}

bool Reachability::startNotifier()
{
    if (!m_notifying) {
        m_notifying = true;
        startedMonitors().push_back(weak_from_this());
    }
    scheduleReport();
    return true;
}

void Reachability::stopNotifier()
{
    if (!m_notifying)
        return;
    m_notifying = false;
    m_reportPending = false;
    ++m_generation;
    forget(this);
}

int Reachability::currentReachabilityStatus() const
{
    return deviceStatus();
}

int Reachability::deviceStatus()
{
    return static_cast<int>(fnd::Settings::shared().integer("Reachability"));
}

void Reachability::setDeviceStatus(int status)
{
    fnd::Settings::shared().set("Reachability", fnd::Value(status));
    // Copy first: a report may start or stop monitors.
    const std::vector<std::weak_ptr<Reachability>> monitors = startedMonitors();
    for (const auto& weak : monitors)
        if (auto monitor = weak.lock())
            monitor->scheduleReport();
}

void Reachability::scheduleReport()
{
    if (m_reportPending)
        return;
    m_reportPending = true;
    fnd::RunLoop::main().post([weak = weak_from_this(), generation = m_generation] {
        auto monitor = weak.lock();
        if (monitor && monitor->m_generation == generation)
            monitor->report();
    });
}

void Reachability::report()
{
    m_reportPending = false;
    if (!m_notifying)
        return;
    // Keeps the monitor alive while observers run, even if one of them drops the last reference.
    auto self = shared_from_this();
    fnd::NotificationCenter::defaultCenter().post(std::string(changedNotification), this);
}

} // namespace dev
