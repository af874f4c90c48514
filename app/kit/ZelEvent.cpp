/*
 * Keeps a participant's bound operations and its registrations with the notification centre. The
 * public watch calls go to ZelEventKit, which reads the participant's tables and comes back
 * through watch() and unwatch(). Operations must be bound before the watches that name them are
 * made.
 */
#include "kit/ZelEvent.h"

#include "kit/ZelEventKit.h"

ZelEvent::~ZelEvent()
{
    fnd::LockGuard guard(m_mutex);
    auto& center = fnd::NotificationCenter::defaultCenter();
    // The centre knows each watch by its address, so all are removed there before the member
    // vector frees them.
    for (const auto& w : m_watches)
        center.removeObserver(w.get());
}

void ZelEvent::zelWatchEvent()
{
    ZelEventKit::zelWatchEventWithCaller(*this);
}

void ZelEvent::zelNoWatchEvent()
{
    ZelEventKit::zelNoWatchEventWithCaller(*this);
}

void ZelEvent::zelWatchEventObj(const ZelEvent& sender)
{
    ZelEventKit::zelWatchEventObj(sender, *this);
}

void ZelEvent::zelNoWatchEventObj(const ZelEvent& sender)
{
    ZelEventKit::zelNoWatchEventObj(sender, *this);
}

void ZelEvent::zelWatchEventName(std::string_view name, const void* sender, std::string_view sel)
{
    ZelEventKit::zelWatchEventName(name, sender, sel, *this);
}

void ZelEvent::zelNoWatchEventName(std::string_view name, const void* sender)
{
    ZelEventKit::zelNoWatchEventName(name, sender, *this);
}

void ZelEvent::zelTriggerEvent(std::string_view name) const
{
    ZelEventKit::zelTriggerEvent(name, *this);
}

void ZelEvent::zelTriggerEvent(std::string_view name, fnd::Value userInfo) const
{
    ZelEventKit::zelTriggerEvent(name, std::move(userInfo), *this);
}

void ZelEvent::setOperation(std::string sel, Operation fn)
{
    fnd::LockGuard guard(m_mutex);
    m_operations.insert_or_assign(std::move(sel), std::move(fn));
}

void ZelEvent::watch(std::string_view name, const void* sender, std::string_view sel)
{
    fnd::LockGuard guard(m_mutex);
    const auto operation = m_operations.find(sel);
    if (operation == m_operations.end())
        return;
    // Allocated singly so that the address used as observer key stays the same when the vector
    // grows. Watching the same name twice adds two entries; one unwatch ends both.
    auto w = std::make_unique<Watch>(Watch {std::string(name), sender});
    fnd::NotificationCenter::defaultCenter().addObserver(
        w.get(), std::string(name), sender, operation->second);
    m_watches.push_back(std::move(w));
}

void ZelEvent::unwatch(std::string_view name, const void* sender)
{
    fnd::LockGuard guard(m_mutex);
    auto& center = fnd::NotificationCenter::defaultCenter();
    std::erase_if(m_watches, [&](const std::unique_ptr<Watch>& w) {
        // A null sender matches every watch of the name. A given sender leaves watches made for
        // any sender in place, as their stored sender is null.
        if (w->name != name || (sender && w->sender != sender))
            return false;
        center.removeObserver(w.get());
        return true;
    });
}
