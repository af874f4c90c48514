#pragma once

// ZelEventKit: watching, unwatching and posting named events for ZelEvent participants, on the default
// notification centre, so platform notifications (the keyboard's) are watched the same way as our own.
// Unwatching "from any sender" (sender null) ends the caller's watches of that name from every sender,
// bound ones included.

#include "kit/ZelEvent.h"

class ZelEventKit {
public:
    // The caller's range-1 entries: watched from any sender.
    static void zelWatchEventWithCaller(ZelEvent& caller);
    static void zelNoWatchEventWithCaller(ZelEvent& caller);
    // The sender's events that the caller lists with range 0: watched from this sender only.
    static void zelWatchEventObj(const ZelEvent& sender, ZelEvent& caller);
    static void zelNoWatchEventObj(const ZelEvent& sender, ZelEvent& caller);
    // One event without the tables; sender null means any sender.
    static void zelWatchEventName(
        std::string_view name, const void* sender, std::string_view sel, ZelEvent& caller);
    static void zelNoWatchEventName(std::string_view name, const void* sender, ZelEvent& caller);

    static void zelTriggerEvent(std::string_view name, const ZelEvent& caller);
    static void zelTriggerEvent(std::string_view name, fnd::Value userInfo, const ZelEvent& caller);
};
