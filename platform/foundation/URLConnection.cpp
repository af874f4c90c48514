/*
 * Turns the queued events of a curl transfer into calls of the connection's callbacks, following
 * redirects on the way. The work lives in a shared State, which outlives the URLConnection while a
 * transfer or callback still uses it. start() hands the State to the current thread's CurlMulti,
 * deliver() drains its events in order, and finishHop() either begins the next hop or detaches and
 * reports the end. cancel() cuts the State off from its owner, after which no further callback is
 * picked up.
 */
#include "foundation/URLConnection.h"

#include "foundation/URLTransfer.h"

#include <cstdio>

namespace fnd {

using urltransfer::diagnosticsOn;
using urltransfer::errorFor;
using urltransfer::kMaxRedirects;

// ---- The transfer's events, handed to the connection's callbacks ----

template<typename Fn, typename... Args>
void URLConnection::State::invoke(Fn URLConnection::*member, Args&&... args)
{
    Fn fn;
    {
        // The lock covers only the lookup and is released before the call, since a callback that
        // calls cancel() takes the same lock and would deadlock.
        LockGuard guard(lock);
        if (cancelled || !owner)
            return;
        // A copy: the connection (and its callbacks) may be destroyed while this one runs.
        fn = owner->*member;
    }
    if (fn)
        fn(std::forward<Args>(args)...);
}

void URLConnection::State::deliver()
{
    auto self = shared_from_this();
    // Checked again for each event, because the callback just run may have cancelled the
    // connection and emptied the queue.
    while (attached && !cancelled && !events.empty()) {
        Event event = std::move(events.front());
        events.pop_front();
        if (auto* sent = std::get_if<BodySent>(&event)) {
            invoke(&URLConnection::onBodySent, sent->written, sent->expected);
        } else if (auto* response = std::get_if<URLResponse>(&event)) {
            if (diagnosticsOn())
                std::fprintf(stderr, "URLConnection: status %d\n", response->statusCode);
            invoke(&URLConnection::onResponse, *response);
        } else if (auto* chunk = std::get_if<Data>(&event)) {
            invoke(&URLConnection::onData, *chunk);
            constexpr std::size_t kKeptCapacity = 4 * 1024 * 1024;
            // Buffers of up to 4 MiB are kept in spare with their capacity; a larger one is freed
            // with its event, so one big chunk does not hold memory.
            if (chunk->capacity() <= kKeptCapacity) {
                chunk->clear();
                spare = std::move(*chunk);
            }
        } else {
            finishHop(std::get<Done>(event));
        }
    }
}

void URLConnection::State::finishHop(const Done& done)
{
    // An error wins over a redirect: a hop that failed is reported, not followed.
    if (!done.error && hop.isRedirect) {
        followRedirect();
        return;
    }
    if (diagnosticsOn() && done.error)
        std::fprintf(
            stderr, "URLConnection: failed (%d) %s\n", done.error->code, done.error->description.c_str());
    detach();
    // detach() forgot the queued events; the connection is over before its owner hears of it.
    if (done.error)
        invoke(&URLConnection::onFailure, *done.error);
    else
        invoke(&URLConnection::onFinish);
}

void URLConnection::State::followRedirect()
{
    auto fail = [this](URLError error) {
        detach();
        invoke(&URLConnection::onFailure, error);
    };
    // Counted before the test, so exactly kMaxRedirects hops are followed and the next one fails.
    if (++redirects > kMaxRedirects) {
        fail(errorFor(CURLE_TOO_MANY_REDIRECTS, nullptr));
        return;
    }
    auto location = redirectLocation();
    if (!location) {
        fail(errorFor(CURLE_WEIRD_SERVER_REPLY, "redirect without a usable location"));
        return;
    }
    URLRequest next = request;
    next.url = std::move(*location);
    int status = hop.status;
    // A POST answered with 301 or 302, or anything but HEAD answered with 303, goes on as GET. A
    // PUT answered with 302 or a POST answered with 307 keeps its method and body.
    bool becomesGet = (status == 303 && next.httpMethod != "HEAD")
        || ((status == 301 || status == 302) && next.httpMethod == "POST");
    if (becomesGet) {
        next.httpMethod = "GET";
        next.httpBody.clear();
        // These headers described the body that was just dropped.
        next.headers.remove("Content-Type");
        next.headers.remove("Content-Length");
    }
    URLResponse redirect = hop.redirect;
    invoke(&URLConnection::onRedirect, redirect, next);
    // onRedirect may have cancelled the connection, and a detached State must not be added again.
    if (cancelled || !attached)
        return;
    currentMulti()->readd(*this, std::move(next));
}

void URLConnection::State::detach()
{
    if (!attached)
        return;
    // Holds the State through remove(), in case the CurlMulti gives up the last reference to it.
    auto keepAlive = shared_from_this();
    events.clear();
    currentMulti()->remove(*this);
}

std::shared_ptr<CurlMulti> URLConnection::State::currentMulti()
{
    LockGuard guard(lock);
    return multi;
}

// ---- URLConnection ----

URLConnection::URLConnection(URLRequest request)
    : m_request(std::move(request))
    , m_state(std::make_shared<State>())
{
    LockGuard guard(m_state->lock);
    m_state->owner = this;
}

URLConnection::~URLConnection()
{
    cancel();
}

void URLConnection::start()
{
    auto state = m_state;
    // A connection starts once, and one cancelled beforehand never starts.
    if (state->started || state->cancelled)
        return;
    state->started = true;
    auto multi = CurlMulti::forCurrentThread();
    {
        // cancel() may read multi from another thread, hence the lock.
        LockGuard guard(state->lock);
        state->multi = multi;
    }
    state->request = m_request;
    multi->add(state);
}

void URLConnection::cancel()
{
    auto state = m_state;
    std::shared_ptr<CurlMulti> multi;
    {
        LockGuard guard(state->lock);
        if (state->cancelled)
            return;
        state->cancelled = true;
        // Cleared under the lock, so invoke() cannot reach a connection that is being destroyed. A
        // callback it has already copied may still run.
        state->owner = nullptr;
        multi = state->multi;
    }
    // Without a CurlMulti no transfer was handed over, so there is nothing to remove.
    if (!multi)
        return;
    // Only the loop's own thread detaches directly; other threads ask the CurlMulti to do the
    // removal.
    if (multi->isLoopThread())
        state->detach();
    else
        multi->requestReap();
}

} // namespace fnd
