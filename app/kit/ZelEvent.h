#pragma once

// ZelEvent: a participant of the named-event bus. It declares two tables, built once per class and shared by
// its instances: the names of the events it posts, and for each event it watches the operation to call and
// whether it watches every sender (range 1) or one sender it is bound to (range 0). Operations are named
// ("sel"), so each participant binds its names to functions with setOperation().
//
// A participant's notifications carry its ZelEvent address as sender: compare a notification's object with
// static_cast<const ZelEvent*>(participant). Watches are this object's own registrations, so destroying a
// participant stops them all; events posted on another thread are delivered on that thread.

#include "foundation/NotificationCenter.h"
#include "foundation/ThreadSafety.h"
#include "foundation/Value.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// One entry of a callback table.
struct ZelEcbParam {
    static ZelEcbParam initWithSEL(std::string sel, std::int32_t range) { return {std::move(sel), range}; }

    std::string sel;
    std::int32_t range {0}; // 1: from any sender; 0: only from a sender the watcher is bound to
};

using ZelEventList = std::vector<std::string>;
using ZelEventCallbacks = std::map<std::string, ZelEcbParam, std::less<>>;

class ZelEvent {
public:
    using Operation = std::function<void(const fnd::Notification&)>;

    virtual ~ZelEvent();
    ZelEvent(const ZelEvent&) = delete;
    ZelEvent& operator=(const ZelEvent&) = delete;

    virtual const ZelEventList& zelGetEvents() const = 0;
    virtual const ZelEventCallbacks& zelGetEventCallbacks() const = 0;

    // The class operations of ZelEventKit with this participant as caller.
    void zelWatchEvent();
    void zelNoWatchEvent();
    void zelWatchEventObj(const ZelEvent& sender);
    void zelNoWatchEventObj(const ZelEvent& sender);
    void zelWatchEventName(std::string_view name, const void* sender, std::string_view sel);
    void zelNoWatchEventName(std::string_view name, const void* sender);
    void zelTriggerEvent(std::string_view name) const;
    void zelTriggerEvent(std::string_view name, fnd::Value userInfo) const;

    // Binds an operation name of the tables to the function it calls. A watch whose operation is not bound
    // when it is made registers nothing.
    void setOperation(std::string sel, Operation fn) RT_EXCLUDES(m_mutex);

protected:
    ZelEvent() = default;

private:
    friend class ZelEventKit;
    // One registration with the notification centre; its address is the observer key there.
    struct Watch {
        std::string name;
        const void* sender {nullptr};
    };
    void watch(std::string_view name, const void* sender, std::string_view sel) RT_EXCLUDES(m_mutex);
    void unwatch(std::string_view name, const void* sender) RT_EXCLUDES(m_mutex);

    // Held while a watch is registered with the centre or removed, never while an event is delivered.
    mutable fnd::Mutex m_mutex;
    std::map<std::string, Operation, std::less<>> m_operations RT_GUARDED_BY(m_mutex);
    std::vector<std::unique_ptr<Watch>> m_watches RT_GUARDED_BY(m_mutex);
};
