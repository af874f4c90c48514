#pragma once

// fnd::NotificationCenter: named events with an optional sender, delivered synchronously on the posting
// thread to the observers in the order they registered. A post works on a snapshot of the registrations,
// so observers may add or remove observers from inside a delivery; one removed during a post is not
// called afterwards in that post (removal from another thread does not wait for a call already begun).

#include "foundation/ThreadSafety.h"
#include "foundation/Value.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace fnd {

struct Notification {
    std::string name;
    const void* object {nullptr}; // the sender
    Value userInfo;
};

class NotificationCenter {
public:
    using Callback = std::function<void(const Notification&)>;

    static NotificationCenter& defaultCenter();
    NotificationCenter() = default;
    NotificationCenter(const NotificationCenter&) = delete;
    NotificationCenter& operator=(const NotificationCenter&) = delete;

    // Observes `name` from `sender` only, or from every sender when sender is null. The observer pointer
    // is the key for removal. Thread-safe.
    void addObserver(const void* observer, std::string name, const void* sender, Callback fn);
    void addObserver(const void* observer, std::string name, Callback fn)
    {
        addObserver(observer, std::move(name), nullptr, std::move(fn));
    }
    // Every registration of the observer, or those for one name. The callbacks are released at once (or
    // when a post running on this thread is done with them).
    void removeObserver(const void* observer);
    void removeObserver(const void* observer, std::string_view name);

    void post(std::string name, const void* sender = nullptr, Value userInfo = {});
    void post(const Notification& notification);

    bool hasObservers(std::string_view name) const;
    // Forgets every registration (between tests).
    void removeAllObservers();

private:
    struct Registration;
    template<typename Pred> void removeWhere(Pred pred) RT_EXCLUDES(m_lock);

    mutable Mutex m_lock;
    std::vector<std::shared_ptr<Registration>> m_registrations RT_GUARDED_BY(m_lock);
};

} // namespace fnd
