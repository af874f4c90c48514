/*
 * Makes the service's asynchronous calls read like plain function calls and puts their failures
 * into words. ask() starts a request with a delegate that stores the answer, and turnUntil() runs
 * the main loop until that delegate is marked as answered or time is up. The resulting SmokeAnswer
 * goes to whyFailed(), which looks at the transfer first and the content after, and may open a
 * connection of its own to learn the reason. Waiting happens on the main loop, so other work on
 * that loop goes on meanwhile.
 */
#include "SmokeCall.h"

#include "network/CMDDelegate.h"

#include "foundation/Json.h"
#include "foundation/RunLoop.h"
#include "foundation/Settings.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include <netdb.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

namespace {

class Answer : public CMDDelegate {
public:
    void CMDCallback(CMDHelper* helper, const fnd::Value& data, const std::string& /*cmd*/) override
    {
        // The reply, the failure and the raw bytes are all copied out here, so the answer can be
        // used after the helper is gone.
        answer.reply = data;
        answer.failure = helper->transferFailure();
        const auto& bytes = helper->receivedBytes();
        answer.received.assign(bytes.begin(), bytes.end());
        answer.answered = true;
    }
    SmokeAnswer answer;
};

// "host:port" of the service address.
std::string hostAndPort()
{
    std::string address = serviceAddress();
    if (const auto scheme = address.find("://"); scheme != std::string::npos)
        address.erase(0, scheme + 3);
    return address.substr(0, address.find('/'));
}

// Why a TCP connection to the service fails, by asking the system once more (the transfer's error says only
// that it could not connect): "refused", "no route", ... Empty when it connects now.
std::string connectFailure()
{
    const std::string where = hostAndPort();
    const auto colon = where.rfind(':');
    const std::string host = colon == std::string::npos ? where : where.substr(0, colon);
    // Without a port in the address the scheme decides: 443 for https, 80 otherwise.
    const std::string port = colon == std::string::npos
        ? (serviceAddress().starts_with("https") ? "443" : "80")
        : where.substr(colon + 1);
    addrinfo hints {};
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (::getaddrinfo(host.c_str(), port.c_str(), &hints, &found) != 0 || !found)
        return "host not found";
    int error = 0;
    // A name can have several addresses. They are tried in turn up to the first that connects; if
    // none does, the error of the last one tried is reported.
    for (addrinfo* at = found; at; at = at->ai_next) {
        const int fd = ::socket(at->ai_family, at->ai_socktype | SOCK_CLOEXEC, at->ai_protocol);
        if (fd < 0)
            continue;
        // On Linux the send time-out also bounds connect(), so a silent address costs 3 s, and two
        // of them 6 s.
        timeval limit {3, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
        // errno is saved before close(), which could overwrite it.
        error = ::connect(fd, at->ai_addr, at->ai_addrlen) == 0 ? 0 : errno;
        ::close(fd);
        if (error == 0)
            break;
    }
    ::freeaddrinfo(found);
    return error == 0 ? std::string() : std::strerror(error);
}

// The first bytes of a reply as one printable line.
std::string excerpt(const std::string& bytes)
{
    std::string line;
    // Line breaks and tabs become spaces to keep the message on one line. A reply of 70 bytes is
    // cut to 60 and gets "..." after it.
    for (char c : bytes.substr(0, 60))
        line += (c == '\n' || c == '\r' || c == '\t') ? ' ' : c;
    return bytes.size() > 60 ? line + "..." : line;
}

} // namespace

std::string serviceAddress()
{
    return fnd::Settings::shared().string("ServiceAddress");
}

bool turnUntil(const std::function<bool()>& done, double seconds)
{
    auto& loop = fnd::RunLoop::main();
    const double deadline = loop.now() + seconds;
    // done() is asked first, so a condition that already holds returns without turning the loop.
    // The wait also ends early when runUntil returns false; the last done() gives the result
    // either way.
    while (!done() && loop.now() < deadline)
        if (!loop.runUntil(deadline))
            break;
    return done();
}

SmokeAnswer ask(const std::string& step, const std::function<CMDs::Helper(const CMDs::Delegate&)>& start)
{
    auto delegate = std::make_shared<Answer>();
    const auto helper = start(delegate);
    const auto answered = [&] { return delegate->answer.answered; };
    // The wait has two parts: a quiet one, then, after the message, a longer one. If both pass
    // without an answer, answered stays false and whyFailed says "no answer".
    if (!turnUntil(answered, kWaitingNotice)) {
        std::printf("  %s: waiting for %s (the request gives up after %.0f s without an answer)\n",
            step.c_str(), serviceAddress().c_str(), CMDHelper::kIdleTimeOut);
        std::fflush(stdout);
        // The request's time-out answers first; this bound only keeps a runner from hanging on a fault.
        turnUntil(answered, 2 * CMDHelper::kIdleTimeOut);
    }
    helper->cancelConnect();
    return delegate->answer;
}

bool isUnreachable(const std::optional<CMDHelper::TransferFailure>& failure)
{
    // A failure with only an HTTP status does not count as unreachable: the service was there and
    // answered, so later steps may still work.
    if (!failure)
        return false;
    if (failure->timedOut)
        return true;
    if (!failure->error)
        return false;
    switch (failure->error->code) {
    case fnd::URLError::CannotFindHost:
    case fnd::URLError::CannotConnectToHost:
    case fnd::URLError::TimedOut:
    case fnd::URLError::NetworkConnectionLost:
    case fnd::URLError::BadURL:
    case fnd::URLError::UnsupportedURL:
        return true;
    default:
        return false;
    }
}

// The first check that matches gives the line, so the order matters: no answer, then a failed
// transfer, then an unreadable reply, then the service's own code.
std::string whyFailed(const SmokeAnswer& answer)
{
    if (!answer.answered)
        return "no answer";
    // Looked at before the reply, since a reply may be present even though the transfer failed.
    if (const auto& failure = answer.failure) {
        if (failure->timedOut)
            return "no answer within " + std::to_string(static_cast<int>(CMDHelper::kIdleTimeOut)) + " s";
        // Must stand before the general status line, which would otherwise take 403 as well.
        if (failure->statusCode == 403)
            return "HTTP status 403: the service refused the request's signature (ApplicationID and "
                   "RequestHashKey in Settings.plist must be the service's)";
        if (failure->statusCode)
            return "HTTP status " + std::to_string(failure->statusCode);
        if (const auto& error = failure->error) {
            switch (error->code) {
            case fnd::URLError::CannotConnectToHost: {
                // This is a new attempt, so it can succeed where the request did not; the reason
                // is then empty and the brackets are left out. Both sides of the comparison below
                // come from strerror, so they match in any language.
                const std::string why = connectFailure();
                if (why == std::strerror(ECONNREFUSED))
                    return "connection refused by " + hostAndPort();
                return "cannot connect to " + hostAndPort() + (why.empty() ? "" : " (" + why + ")");
            }
            case fnd::URLError::CannotFindHost:
                return "host not found: " + hostAndPort();
            case fnd::URLError::NetworkConnectionLost:
                return "the connection was lost: " + error->description;
            default:
                return error->description;
            }
        }
    }
    const fnd::Value& reply = answer.reply;
    // The transfer went well but left no value, so the raw bytes tell the cases apart: none at
    // all, valid JSON of another kind such as [1], or text that does not parse.
    if (reply.isNull()) {
        if (answer.received.empty())
            return "an empty reply";
        return (fnd::json::parse(answer.received) ? "the reply is JSON but not an object: "
                                                  : "the reply is not JSON: ")
            + excerpt(answer.received);
    }
    // Code 1 is the service's success; any other is shown with its message, and the empty string
    // at the end means the reply is usable.
    if (reply["code"].intValue() != 1)
        return "code " + std::to_string(reply["code"].intValue()) + ", " + reply["msg"].stringValue();
    return {};
}
