#pragma once

// HTTPExchange: one request to a sign-in provider on the main loop, read whole, with an idle time-out on the
// loop's clock. Its answer comes once, on a later turn of the main loop, and not at all after cancel() or
// once the caller let go of the exchange (the exchange is not kept alive by its transfer).

#include "foundation/URLRequest.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace fnd {
class URLConnection;
}

class HTTPExchange : public std::enable_shared_from_this<HTTPExchange> {
    struct Token { };

public:
    struct Result {
        int status {0}; // 0 when the transfer failed or timed out
        std::string body;
        bool ok() const { return status >= 200 && status < 300; }
    };
    using Completion = std::function<void(const Result&)>;

    static std::shared_ptr<HTTPExchange> start(fnd::URLRequest request, double timeout, Completion done);
    explicit HTTPExchange(Token);
    ~HTTPExchange();

    void cancel();

private:
    void armTimeOut();
    void finish(Result result);

    std::unique_ptr<fnd::URLConnection> m_connection;
    Completion m_done;
    Result m_result;
    double m_timeout {30};
    std::uint64_t m_timer {0};
};
