#pragma once

// fnd::URLConnection: one HTTP exchange, run by the run loop of the thread that starts it (its sockets
// are that loop's file-descriptor sources), so every callback comes on that thread, on a later turn
// than start(). Redirects are followed (the hook may change the next request's headers); only the
// final response is reported, whatever its status. There is no time-out of its own: callers time out
// idleness with delayed performs on the loop's clock.
//
// What is easy to get wrong: after cancel() returns, no callback follows, also when cancel() (or the
// destructor) runs inside one of this connection's own callbacks. Cancel and destruction may come from
// another thread too: callbacks stop at once, and the transfer is torn down on the loop's thread.

#include "foundation/URLRequest.h"
#include "foundation/URLResponse.h"
#include "foundation/Value.h"

#include <cstdint>
#include <functional>
#include <memory>

namespace fnd {

class URLConnection {
public:
    explicit URLConnection(URLRequest request);
    ~URLConnection(); // cancels
    URLConnection(const URLConnection&) = delete;
    URLConnection& operator=(const URLConnection&) = delete;

    // Callbacks; set them before start(). Each is optional.
    std::function<void(const URLResponse&)> onResponse;
    std::function<void(const Data& chunk)> onData;
    std::function<void(std::int64_t totalWritten, std::int64_t totalExpected)> onBodySent;
    std::function<void()> onFinish;
    std::function<void(const URLError&)> onFailure;
    // Before each redirect is followed: the redirect response and the request about to go out (the
    // previous request's headers, at the new address; a POST answered by 301/302/303 becomes a GET).
    std::function<void(const URLResponse& redirect, URLRequest& next)> onRedirect;

    // Schedules the connection on the calling thread's run loop; once.
    void start();
    void cancel();

    // Transfers started on the calling thread that have not ended yet.
    static std::size_t runningOnThisThread();

    struct State; // the transfer, shared with the thread's libcurl driver (the implementation's own)

private:
    URLRequest m_request;
    std::shared_ptr<State> m_state;
};

} // namespace fnd
