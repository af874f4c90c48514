/*
 * Turns the participants' tables into single watches and posts their events. Range-1 entries are
 * watched from any sender using the caller's table alone; range-0 entries need a sender object and
 * take only the names found in both its event list and the caller's table.
 */
#include "kit/ZelEventKit.h"

namespace {

constexpr std::int32_t kAnySender = 1;
constexpr std::int32_t kOneSender = 0;

} // namespace

void ZelEventKit::zelWatchEventWithCaller(ZelEvent& caller)
{
    for (const auto& [name, param] : caller.zelGetEventCallbacks()) {
        if (param.range == kAnySender)
            caller.watch(name, nullptr, param.sel);
    }
}

void ZelEventKit::zelNoWatchEventWithCaller(ZelEvent& caller)
{
    // Passing null also ends watches of these names that were bound to one sender by name.
    for (const auto& [name, param] : caller.zelGetEventCallbacks()) {
        if (param.range == kAnySender)
            caller.unwatch(name, nullptr);
    }
}

void ZelEventKit::zelWatchEventObj(const ZelEvent& sender, ZelEvent& caller)
{
    const auto& table = caller.zelGetEventCallbacks();
    for (const auto& name : sender.zelGetEvents()) {
        const auto entry = table.find(name);
        // Names the caller doesn't list, or lists with range 1, are skipped, so the latter are not
        // registered a second time here.
        if (entry != table.end() && entry->second.range == kOneSender)
            caller.watch(name, &sender, entry->second.sel);
    }
}

void ZelEventKit::zelNoWatchEventObj(const ZelEvent& sender, ZelEvent& caller)
{
    const auto& table = caller.zelGetEventCallbacks();
    for (const auto& name : sender.zelGetEvents()) {
        const auto entry = table.find(name);
        if (entry != table.end() && entry->second.range == kOneSender)
            caller.unwatch(name, &sender);
    }
}

void ZelEventKit::zelWatchEventName(
    std::string_view name, const void* sender, std::string_view sel, ZelEvent& caller)
{
    caller.watch(name, sender, sel);
}

void ZelEventKit::zelNoWatchEventName(std::string_view name, const void* sender, ZelEvent& caller)
{
    caller.unwatch(name, sender);
}

void ZelEventKit::zelTriggerEvent(std::string_view name, const ZelEvent& caller)
{
    zelTriggerEvent(name, fnd::Value(), caller);
}

void ZelEventKit::zelTriggerEvent(std::string_view name, fnd::Value userInfo, const ZelEvent& caller)
{
    // The object posted is the ZelEvent address, the same pointer zelWatchEventObj registers as
    // sender; a differently cast address could fail to match.
    fnd::NotificationCenter::defaultCenter().post(std::string(name), &caller, std::move(userInfo));
}
