#pragma once

// ZelURLConn: one HTTP fetch run as an operation. On its queue thread it names the address (makeURL), lets
// the subclass prepare the request (urlConnWillRun), then turns that thread's run loop in 0.1 s slices until
// the fetch has finished, failed, been cancelled or been idle for 30 s; response headers are parsed into
// fields the subclass reads. Redirects carry the request's own header fields (a byte range) along.
//
// What is easy to get wrong: a cancel may come from any thread, also while the fetch's thread is inside one
// of the subclass's hooks. It never waits: from another thread it sets the flag and wakes the fetch's own
// loop, where the timer and the connection are torn down and the failure hook runs, so hooks never overlap.
// After a cancel no response, data or finish reaches the subclass. A fetch cancelled before it started runs
// its failure hook on the cancelling thread (nothing else of it ever runs).

#include "kit/ZelOperation.h"
#include "network/URLTransfer.h"

#include "foundation/URLConnection.h"
#include "foundation/URLRequest.h"
#include "foundation/URLResponse.h"
#include "foundation/Value.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace fnd {
class RunLoop;
} // namespace fnd

class ZelURLConn : public ZelOperation {
public:
    static constexpr double kIdleTimeout = 30.0; // seconds without a response, a chunk or a redirect
    static constexpr double kRunSlice = 0.1;

    ZelURLConn() = default;
    ~ZelURLConn() override;

    void main() override;
    void cancel() override;

    bool isStatusCodeRedirect() const { return StatusCode >= 300 && StatusCode <= 399; }
    bool isStatusCodeSuccess() const { return true; }
    virtual bool isSupportRangeHeader() const { return AcceptRanges == 1; }
    bool checkLastModifiedWithExpectedDate(const std::optional<fnd::Date>& date) const;
    // A length of -1 means the full length less the offset.
    bool checkContentRangeWithExpectedOffset(
        std::int64_t offset, std::int64_t length, std::int64_t fullLength) const;

    bool isTerminateConnPoolWhenError() const { return _isTerminateConnPoolWhenError.load(); }
    void setIsTerminateConnPoolWhenError(bool value) { _isTerminateConnPoolWhenError = value; }
    bool isError() const { return _isError.load(); }
    // What makeURL returned; read it once the fetch has ended (or on its own thread).
    const std::optional<std::string>& targetURL() const { return _targetURL; }
    std::int32_t cachePolicyType() const { return _cachePolicyType; }
    void setCachePolicyType(std::int32_t type) { _cachePolicyType = type; }

    // Hooks.
    virtual bool urlConnWillRun() { return true; }
    virtual void urlConnDidFinished() { HandleCallback(); }
    virtual std::optional<std::string> makeURL() { return std::nullopt; }

    // Connection callbacks (the fetch's own thread; the failure hook also on the cancelling thread of a
    // fetch that never started). Overrides call the base.
    virtual void connection(fnd::URLConnection* connection, const fnd::URLResponse& response);
    virtual fnd::URLRequest connection(fnd::URLConnection* connection, const fnd::URLRequest& request,
        const fnd::URLResponse& redirectResponse);
    virtual void connection(fnd::URLConnection* connection, const fnd::Data& data);
    virtual void connectionDidFinishLoading(fnd::URLConnection* connection);
    // A cancel and the idle time-out come here with no error.
    virtual void connection(fnd::URLConnection* connection, const std::optional<fnd::URLError>& error);

    void handleTimeout();
    void proccessHTTPResponseHeaders(const fnd::HTTPHeaders& headers);
    void suspendMainProc();
    void continueMainProc();

    // "bytes first-last/full", "bytes first-/full" as fnd::http::contentRange reads them: the three
    // positions, all -1 when the text is not such a range.
    struct ContentRangeValue {
        std::int64_t first {-1};
        std::int64_t last {-1};
        std::int64_t full {-1};
    };
    static ContentRangeValue parseContentRange(std::string_view text);

protected:
    // Every field is the fetch thread's, readable by subclasses there.
    bool isShouldKeepRunning {true};
    fnd::URLRequest urlRequest;
    // The running connection with its 30 s idle time-out and its hold on the activity indicator.
    URLTransfer transfer;
    std::optional<std::string> FinalURL;
    std::int32_t StatusCode {0};
    std::optional<std::string> ContentType;
    std::int64_t ContentLength {0};
    std::optional<fnd::Date> LastModified;
    std::int32_t AcceptRanges {0};
    std::optional<std::string> ContentRange;
    std::int64_t ContentRangeFirstBytePos {-1};
    std::int64_t ContentRangeLastBytePos {-1};
    std::int64_t ContentRangeInstanceLength {-1};
    std::optional<std::string> ETag;

    // Set once a cancel has begun (from any thread); events after it are not delivered.
    bool isCancelRequested() const { return m_cancelRequested.load(); }

private:
    // The cancel on the fetch's own thread: timer, connection and the failure hook, once.
    void tearDownForCancel();
    // True when an event of the connection may reach the subclass; a final one ends the connection.
    bool admitEvent(bool final);

    std::atomic<bool> _isTerminateConnPoolWhenError {false};
    std::atomic<bool> _isError {false};
    std::optional<std::string> _targetURL;
    std::int32_t _cachePolicyType {0};

    std::atomic<bool> m_cancelRequested {false}; // set under m_lock, read anywhere
    bool m_started RT_GUARDED_BY(m_lock) {false};
    bool m_runEnded RT_GUARDED_BY(m_lock) {false};
    bool m_connectionEnded RT_GUARDED_BY(m_lock) {false}; // finished, failed or torn down: no hook follows
    fnd::RunLoop* m_loop RT_GUARDED_BY(m_lock) {nullptr};
};
