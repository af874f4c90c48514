#pragma once

// What the smoke run's steps share: a service call waited for on the main loop, so that a step reads as
// "ask, then look at the reply".

#include "network/CMDs.h"

#include "foundation/Value.h"

#include <functional>

// Turns the main loop until done() holds or the time is up (on the loop's clock); whether it holds.
bool turnUntil(const std::function<bool()>& done, double seconds);

struct SmokeAnswer {
    bool answered {false};
    fnd::Value reply; // null when the call was answered without one
};

// Starts a call with a delegate that keeps its one answer and turns the main loop until it comes or a
// minute has passed (the request's own idle time-out ends a silent transfer first); the call is cancelled
// afterwards.
SmokeAnswer ask(const std::function<CMDs::Helper(const CMDs::Delegate&)>& start);
