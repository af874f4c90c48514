/*
 * Runs one URL connection at a time and sorts its events by generation number. start() wraps the
 * user's callbacks in lambdas that carry the current generation, and stop() advances it, so a late
 * event of an ended start is dropped before it reaches the delegate. Accepted events note their
 * time, from which the idle deadline is worked out. No lock guards this state, so it belongs to
 * the thread that called start().
 */
#include "network/URLTransfer.h"

#include "foundation/RunLoop.h"

void URLTransfer::start(fnd::URLRequest request, Delegate delegate, double idleTimeOut, Activity activity)
{
    end();
    m_delegate = std::make_shared<const Delegate>(std::move(delegate));
    m_loop = &fnd::RunLoop::current();
    m_idleTimeOut = idleTimeOut;
    m_activityFrom = activity;
    m_running = true;
    const std::uint64_t generation = m_generation;
    m_connection = std::make_unique<fnd::URLConnection>(std::move(request));
    fnd::URLConnection& connection = *m_connection;
    // Each callback keeps its own reference to the delegate: the user may end the transfer inside it.
    connection.onResponse = [this, generation](const fnd::URLResponse& response) {
        // Noting the time does not move the deadline: with a time-out of 30, a response at 5
        // leaves it at 30 unless the callback calls pushTimeOut(), which makes it 35.
        if (!admit(generation))
            return;
        if (auto delegate = m_delegate; delegate->onResponse)
            delegate->onResponse(response);
    };
    connection.onRedirect = [this, generation](const fnd::URLResponse& redirect, fnd::URLRequest& next) {
        if (!admit(generation))
            return;
        pushTimeOut();
        if (auto delegate = m_delegate; delegate->onRedirect)
            delegate->onRedirect(redirect, next);
    };
    connection.onData = [this, generation](const fnd::Data& chunk) {
        if (!admit(generation))
            return;
        pushTimeOut();
        if (m_activityFrom == Activity::FromFirstData)
            m_activity.take();
        if (auto delegate = m_delegate; delegate->onData)
            delegate->onData(chunk);
    };
    connection.onBodySent = [this, generation](std::int64_t written, std::int64_t expected) {
        // Upload progress skips admit(), so it neither notes a time nor postpones the time-out.
        if (generation != m_generation || !m_running)
            return;
        if (auto delegate = m_delegate; delegate->onBodySent)
            delegate->onBodySent(written, expected);
    };
    connection.onFinish = [this, generation] {
        if (!admit(generation))
            return;
        // Copied first, because stop() drops m_delegate.
        auto delegate = m_delegate;
        stop();
        if (delegate->onFinish)
            delegate->onFinish();
    };
    connection.onFailure = [this, generation](const fnd::URLError& error) {
        if (!admit(generation))
            return;
        auto delegate = m_delegate;
        stop();
        if (delegate->onFailure)
            delegate->onFailure(error);
    };
    connection.start();
    m_lastEvent = m_loop->now();
    pushTimeOut();
    armTimer(idleTimeOut);
    if (activity == Activity::FromStart)
        m_activity.take();
}

void URLTransfer::end()
{
    // The generation moves on before the cancel, so an event raised by cancelling is already
    // refused.
    stop();
    if (m_connection)
        m_connection->cancel();
}

void URLTransfer::pushTimeOut()
{
    m_deadline = m_lastEvent + m_idleTimeOut;
}

bool URLTransfer::admit(std::uint64_t generation)
{
    if (generation != m_generation || !m_running)
        return false;
    // Idleness counts from when the event came, however long its callback takes.
    m_lastEvent = m_loop->now();
    return true;
}

void URLTransfer::stop()
{
    // Advances only for a running transfer, so a repeated stop changes nothing: a start numbered 4
    // leaves 5 behind, and its callbacks, still holding 4, fail the check.
    if (m_running)
        ++m_generation;
    m_running = false;
    if (m_timer) {
        m_timer->invalidate();
        m_timer.reset();
    }
    m_activity.release();
    m_delegate.reset();
}

void URLTransfer::armTimer(double delay)
{
    // One timer for the whole transfer: a push only moves the deadline, and the timer, when it fires
    // early, waits for what is left.
    const std::uint64_t generation = m_generation;
    m_timer = m_loop->scheduleTimer(delay, false, [this, generation](fnd::Timer&) {
        if (generation != m_generation || !m_running)
            return;
        // With a time-out of 30 and a chunk at 20 the deadline is 50; the timer fires at 30, finds
        // 20 left and is armed for that. After onTimeOut it is not armed again.
        const double left = m_deadline - m_loop->now();
        if (left > 0) {
            armTimer(left);
            return;
        }
        if (auto delegate = m_delegate; delegate->onTimeOut)
            delegate->onTimeOut();
    });
}
