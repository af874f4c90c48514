/*
 * Keeps a list of registrations and calls those that match a posted name and sender. The lock
 * covers only the list: post() copies the matching entries under it and calls them after letting
 * go, so a callback may use the center again. Removal takes entries off the list and also flags
 * them, which is how a post already under way learns to skip them.
 */
#include "foundation/NotificationCenter.h"

#include "foundation/ResetRegistry.h"

#include <algorithm>
#include <atomic>

namespace fnd {

// Held by shared_ptr, so a post's snapshot keeps the callback alive after removal from the list.
// The flag is atomic because post() reads it without the lock.
struct NotificationCenter::Registration {
    const void* observer {nullptr};
    std::string name;
    const void* sender {nullptr};
    Callback fn;
    std::atomic<bool> removed {false};
};

namespace {

const RegisteredReset kReset {
    ResetStage::Foundation, [] { NotificationCenter::defaultCenter().removeAllObservers(); }};

} // namespace

NotificationCenter& NotificationCenter::defaultCenter()
{
    // Never destroyed: observers may unregister from static destructors.
    static auto* center = new NotificationCenter();
    return *center;
}

void NotificationCenter::addObserver(const void* observer, std::string name, const void* sender, Callback fn)
{
    auto registration = std::make_shared<Registration>();
    registration->observer = observer;
    registration->name = std::move(name);
    registration->sender = sender;
    registration->fn = std::move(fn);
    LockGuard guard(m_lock);
    m_registrations.push_back(std::move(registration));
}

// All removals go through here. The predicate runs under the lock, so it must not call the center.
template<typename Pred> void NotificationCenter::removeWhere(Pred pred)
{
    // Declared before the guard and so destroyed after it. Destroying a callback may run
    // destructors of what it captured, and those may call the center, which would otherwise find
    // the lock held.
    std::vector<std::shared_ptr<Registration>> removed; // released after the lock
    LockGuard guard(m_lock);
    // Stable, because delivery follows the order of registration.
    auto kept = std::stable_partition(
        m_registrations.begin(), m_registrations.end(), [&](const auto& r) { return !pred(*r); });
    for (auto it = kept; it != m_registrations.end(); ++it) {
        (*it)->removed = true;
        removed.push_back(std::move(*it));
    }
    m_registrations.erase(kept, m_registrations.end());
}

void NotificationCenter::removeObserver(const void* observer)
{
    removeWhere([&](const Registration& r) { return r.observer == observer; });
}

void NotificationCenter::removeObserver(const void* observer, std::string_view name)
{
    removeWhere([&](const Registration& r) { return r.observer == observer && r.name == name; });
}

void NotificationCenter::removeAllObservers()
{
    removeWhere([](const Registration&) { return true; });
}

void NotificationCenter::post(std::string name, const void* sender, Value userInfo)
{
    post(Notification {std::move(name), sender, std::move(userInfo)});
}

void NotificationCenter::post(const Notification& notification)
{
    std::vector<std::shared_ptr<Registration>> matching;
    {
        LockGuard guard(m_lock);
        // A registration without a sender matches every post of its name; one with a sender
        // matches only that same pointer.
        for (const auto& r : m_registrations)
            if (r->name == notification.name && (!r->sender || r->sender == notification.object))
                matching.push_back(r);
    }
    for (const auto& r : matching) {
        // Checked just before each call, since an earlier callback in this loop may have removed
        // this one.
        if (r->removed)
            continue;
        r->fn(notification);
    }
}

// Looks at the name alone, so true does not promise that a post from a given sender reaches
// anyone.
bool NotificationCenter::hasObservers(std::string_view name) const
{
    LockGuard guard(m_lock);
    return std::any_of(
        m_registrations.begin(), m_registrations.end(), [&](const auto& r) { return r->name == name; });
}

} // namespace fnd
