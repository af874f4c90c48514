#pragma once

// What the smoke run's steps share: a service call waited for on the main loop, so that a step reads as
// "ask, then look at the reply", and the one line that says why a step failed.

#include "network/CMDHelper.h"
#include "network/CMDs.h"

#include "foundation/Value.h"

#include <functional>
#include <optional>
#include <string>

// Turns the main loop until done() holds or the time is up (on the loop's clock); whether it holds.
bool turnUntil(const std::function<bool()>& done, double seconds);

// After this long without an answer a step says that it is waiting.
inline constexpr double kWaitingNotice = 3;

struct SmokeAnswer {
    bool answered {false};
    fnd::Value reply; // null when the call was answered without one
    // Why the transfer failed (the reply may then come from the cache), and what arrived when it did not.
    std::optional<CMDHelper::TransferFailure> failure;
    std::string received;
};

// Starts a call with a delegate that keeps its one answer and turns the main loop until it comes; the
// request's own idle time-out ends a silent transfer. When nothing has come after kWaitingNotice seconds,
// prints "  <step>: waiting for <address> ..." once. The call is ended afterwards.
SmokeAnswer ask(const std::string& step, const std::function<CMDs::Helper(const CMDs::Delegate&)>& start);

// One line on why a call brought no usable reply: "connection refused by 127.0.0.1:9", "host not found:
// x.invalid", "no answer within 30 s", "HTTP status 500", "HTTP status 403: the service refused the request's
// signature ...", "the reply is not JSON: <html>...", "code 5, <message>". Empty when the reply is good.
std::string whyFailed(const SmokeAnswer& answer);

// Whether the service could not be reached at all (refused, not found, silent, cut off): later steps would
// fail the same way.
bool isUnreachable(const std::optional<CMDHelper::TransferFailure>& failure);

// The service address in use, scheme, host and port.
std::string serviceAddress();
