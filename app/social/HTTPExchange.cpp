/*
 * Runs one URL request and gathers its status and body until the connection finishes, fails or
 * stays silent for the time-out. These three endings all go through finish(), which takes the
 * completion out before calling it, so it runs at most once. The connection and timer callbacks
 * hold the exchange weakly, so the owner of the pointer from start() decides how long it lives.
 */
#include "social/HTTPExchange.h"

#include "foundation/RunLoop.h"
#include "foundation/URLConnection.h"

std::shared_ptr<HTTPExchange> HTTPExchange::start(fnd::URLRequest request, double timeout, Completion done)
{
    auto exchange = std::make_shared<HTTPExchange>(Token {});
    exchange->m_done = std::move(done);
    exchange->m_timeout = timeout;
    exchange->m_connection = std::make_unique<fnd::URLConnection>(std::move(request));
    std::weak_ptr<HTTPExchange> weak = exchange;
    exchange->m_connection->onResponse = [weak](const fnd::URLResponse& response) {
        if (auto self = weak.lock()) {
            self->m_result.status = response.statusCode;
            // The response and each chunk restart the clock, so a long download passes as long as
            // no single gap reaches m_timeout.
            self->armTimeOut();
        }
    };
    exchange->m_connection->onData = [weak](const fnd::Data& chunk) {
        if (auto self = weak.lock()) {
            self->m_result.body.append(chunk.begin(), chunk.end());
            self->armTimeOut();
        }
    };
    exchange->m_connection->onFinish = [weak] {
        if (auto self = weak.lock())
            self->finish(self->m_result);
    };
    exchange->m_connection->onFailure = [weak](const fnd::URLError&) {
        // The empty Result drops a status and partial body already received: a 200 that breaks off
        // midway is reported as status 0.
        if (auto self = weak.lock())
            self->finish({});
    };
    exchange->armTimeOut();
    exchange->m_connection->start();
    return exchange;
}

HTTPExchange::HTTPExchange(Token)
{
}

HTTPExchange::~HTTPExchange()
{
    cancel();
}

void HTTPExchange::cancel()
{
    if (m_timer)
        fnd::RunLoop::main().cancel(m_timer);
    m_timer = 0;
    if (m_connection)
        m_connection->cancel();
    m_done = nullptr;
}

void HTTPExchange::armTimeOut()
{
    if (m_timer)
        fnd::RunLoop::main().cancel(m_timer);
    std::weak_ptr<HTTPExchange> weak = weak_from_this();
    m_timer = fnd::RunLoop::main().post(
        [weak] {
            if (auto self = weak.lock()) {
                // This timer has already fired, so its id is cleared before finish() could cancel
                // it.
                self->m_timer = 0;
                if (self->m_connection)
                    self->m_connection->cancel();
                self->finish({});
            }
        },
        m_timeout);
}

void HTTPExchange::finish(Result result)
{
    if (m_timer)
        fnd::RunLoop::main().cancel(m_timer);
    m_timer = 0;
    // Held in a local, so a completion that calls cancel() doesn't destroy the function it is
    // running in.
    auto done = std::move(m_done);
    m_done = nullptr;
    if (done)
        done(result);
}
