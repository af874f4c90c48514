#pragma once

// URLTransfer: one URL connection wired the way every user in the application runs it (the service request,
// the picture fetcher, both downloaders, the fetch operation): the user's delegate callbacks, an idle
// time-out on the run loop of the thread that starts it, and a hold on the network activity indicator while
// it runs. Chunks and redirects give the transfer the whole time-out again, counted from when they came; a
// user whose protocol also counts a response calls pushTimeOut() there.
//
// The lifetime rule: the user owns its transfer as a member, and the transfer owns the connection, the
// time-out and the hold. Ending it (end(), the next start(), its destruction, or the finish or failure it
// reports) stops all three at once, and no callback comes after that, also when it is ended inside one of its
// own callbacks. So the callbacks may use the owner's `this`; an owner that may let go of itself inside a
// callback binds them with fnd::bindWeak, which keeps it alive until the callback returns.

#include "network/NetworkActivity.h"

#include "foundation/URLConnection.h"
#include "foundation/URLRequest.h"
#include "foundation/URLResponse.h"
#include "foundation/Value.h"

#include <cstdint>
#include <functional>
#include <memory>

namespace fnd {
class RunLoop;
class Timer;
} // namespace fnd

class URLTransfer {
public:
    // Each optional. The transfer has ended before onFinish and onFailure are called.
    struct Delegate {
        std::function<void(const fnd::URLResponse&)> onResponse;
        std::function<void(const fnd::URLResponse& redirect, fnd::URLRequest& next)> onRedirect;
        std::function<void(const fnd::Data& chunk)> onData;
        std::function<void(std::int64_t totalWritten, std::int64_t totalExpected)> onBodySent;
        std::function<void()> onFinish;
        std::function<void(const fnd::URLError&)> onFailure;
        // Nothing came for the whole time-out; the transfer still runs until the user ends it.
        std::function<void()> onTimeOut;
    };
    // When the network activity indicator starts to show: at the start, with the first chunk, or not at all.
    enum class Activity { FromStart, FromFirstData, None };

    URLTransfer() = default;
    ~URLTransfer() { end(); }
    URLTransfer(const URLTransfer&) = delete;
    URLTransfer& operator=(const URLTransfer&) = delete;

    // Ends a running transfer first.
    void start(fnd::URLRequest request, Delegate delegate, double idleTimeOut,
        Activity activity = Activity::FromStart);
    void end();
    // The whole time-out again, counted from the last event that came (or the start).
    void pushTimeOut();
    bool isRunning() const { return m_running; }
    // The connection of the last start, kept (cancelled) until the next start so that the pointer handed
    // to callbacks stays valid while they run.
    fnd::URLConnection* connection() const { return m_connection.get(); }

private:
    // True when an event of the start numbered `generation` may still reach the delegate; notes its time.
    bool admit(std::uint64_t generation);
    // Before a final event: the time-out and the hold go, the connection stays until the next start.
    void stop();
    void armTimer(double delay);

    std::unique_ptr<fnd::URLConnection> m_connection;
    std::shared_ptr<const Delegate> m_delegate;
    std::shared_ptr<fnd::Timer> m_timer;
    fnd::RunLoop* m_loop {nullptr};
    double m_idleTimeOut {0};
    double m_lastEvent {0};
    double m_deadline {0};
    Activity m_activityFrom {Activity::FromStart};
    NetworkActivity::Hold m_activity;
    std::uint64_t m_generation {0};
    bool m_running {false};
};
