/*
 * Runs one fetch through stages that share a few flags under m_lock. main publishes its run loop,
 * prepares the request and starts the transfer, whose events pass admitEvent before they reach a
 * hook; the finish and failure hooks lead to continueMainProc, which lets suspendMainProc return.
 * cancel reads m_started, m_runEnded and m_connectionEnded to choose where the failure hook runs,
 * and whoever first sets m_connectionEnded decides how the fetch ended. Parsed response headers
 * stay in fields that the two check methods compare later.
 */
#include "kit/ZelURLConn.h"

#include "foundation/BindWeak.h"
#include "foundation/DateFormat.h"
#include "foundation/HttpFields.h"
#include "foundation/RunLoop.h"

#include <algorithm>

ZelURLConn::~ZelURLConn() = default;

// ---- Run ------------------------------------------------------------------------------------------------

void ZelURLConn::main()
{
    fnd::RunLoop& loop = fnd::RunLoop::current();
    {
        // The loop is published in the same locked step that sets m_started, so a cancel that sees
        // the run as started also finds a loop to post to. A cancel() that came earlier has
        // already run the failure hook, so nothing more is done here.
        fnd::LockGuard guard(m_lock);
        if (m_cancelRequested || isCancelled())
            return;
        m_started = true;
        m_loop = &loop;
    }
    _targetURL = makeURL();
    FinalURL = _targetURL;
    // Without an address nothing is transferred and the failure hook is not called, but
    // urlConnDidFinished below still runs.
    if (_targetURL) {
        urlRequest = fnd::URLRequest(*_targetURL);
        bool run = urlConnWillRun();
        if (run) {
            // The hook may take a while, and a teardown posted meanwhile waits for a loop that is
            // not turning yet, so the flag is read again before the transfer starts.
            fnd::LockGuard guard(m_lock);
            run = !m_cancelRequested;
        }
        if (!run) {
            // A cancel that came meanwhile still ends in the failure hook.
            if (m_cancelRequested)
                tearDownForCancel();
        } else {
            // The operation owns its transfer, so the callbacks may use `this`; a cancel from another thread
            // is kept out of them by admitEvent.
            URLTransfer::Delegate delegate;
            delegate.onResponse = [this](const fnd::URLResponse& response) {
                if (admitEvent(false))
                    this->connection(transfer.connection(), response);
            };
            delegate.onRedirect = [this](const fnd::URLResponse& redirect, fnd::URLRequest& next) {
                if (admitEvent(false))
                    next = this->connection(transfer.connection(), next, redirect);
            };
            delegate.onData = [this](const fnd::Data& chunk) {
                if (admitEvent(false))
                    this->connection(transfer.connection(), chunk);
            };
            delegate.onFinish = [this] {
                if (admitEvent(true))
                    connectionDidFinishLoading(transfer.connection());
            };
            delegate.onFailure = [this](const fnd::URLError& error) {
                if (admitEvent(true))
                    this->connection(transfer.connection(), std::optional<fnd::URLError>(error));
            };
            delegate.onTimeOut = [this] { handleTimeout(); };
            transfer.start(urlRequest, std::move(delegate), kIdleTimeout);
            suspendMainProc();
        }
    }
    {
        fnd::LockGuard guard(m_lock);
        m_runEnded = true;
    }
    transfer.end();
    // The hook comes before the clearing, because its default HandleCallback needs the callback
    // and target that unsetCallbackSelector drops.
    urlConnDidFinished();
    unsetCallbackSelector();
}

void ZelURLConn::suspendMainProc()
{
    fnd::RunLoop& loop = fnd::RunLoop::current();
    // If the flag is already false on entry, the loop is not turned at all. A loop without sources
    // has nothing left to wait for, so that ends the wait too.
    while (isShouldKeepRunning) {
        const bool hasSources = loop.runUntil(loop.now() + kRunSlice);
        if (!isShouldKeepRunning || !hasSources)
            break;
    }
}

void ZelURLConn::continueMainProc()
{
    transfer.end();
    isShouldKeepRunning = false;
}

bool ZelURLConn::admitEvent(bool final)
{
    // Test and mark are one locked step. If a finish is admitted first, a later cancel takes the
    // Ended path and runs no failure hook; if the cancel is first, the finish is dropped.
    fnd::LockGuard guard(m_lock);
    if (m_cancelRequested || m_connectionEnded)
        return false;
    if (final)
        m_connectionEnded = true;
    return true;
}

// ---- Cancel ---------------------------------------------------------------------------------------------

void ZelURLConn::cancel()
{
    enum class Mode { NotStarted, Ended, Here, Elsewhere };
    Mode mode = Mode::NotStarted;
    {
        fnd::LockGuard guard(m_lock);
        if (m_cancelRequested || isFinishedLocked())
            return;
        m_cancelRequested = true;
        if (!m_started) {
            mode = Mode::NotStarted;
            m_connectionEnded = true;
        } else if (m_runEnded || m_connectionEnded) {
            mode = Mode::Ended;
        } else {
            mode = m_loop->isCurrent() ? Mode::Here : Mode::Elsewhere;
        }
    }
    switch (mode) {
    case Mode::NotStarted:
        // main will see the flag and return, so the failure hook has to run here. It gets a null
        // connection and is called outside the lock, since it may call back into the operation.
        connection(nullptr, std::optional<fnd::URLError>());
        break;
    case Mode::Here:
        tearDownForCancel();
        break;
    case Mode::Ended:
        break;
    case Mode::Elsewhere: {
        // Marked first: the fetch may end on its thread the moment the teardown is queued.
        operationCancel();
        fnd::LockGuard guard(m_lock);
        // Queued under the lock: while the run has not ended, its thread (and loop) cannot go.
        if (!m_runEnded) {
            m_loop->post(
                fnd::bindWeak(fnd::weakAs<ZelURLConn>(weak_from_this()), &ZelURLConn::tearDownForCancel));
        }
        return;
    }
    }
    operationCancel();
}

void ZelURLConn::tearDownForCancel()
{
    {
        // A teardown still queued after main has handled the cancel itself stops here, so the
        // failure hook does not run twice.
        fnd::LockGuard guard(m_lock);
        if (m_connectionEnded || m_runEnded)
            return;
        m_connectionEnded = true;
    }
    transfer.end();
    connection(transfer.connection(), std::optional<fnd::URLError>());
}

// ---- Idle time-out -------------------------------------------------------------------------------------

void ZelURLConn::handleTimeout()
{
    cancel();
}

// ---- Connection callbacks -------------------------------------------------------------------------------

void ZelURLConn::connection(fnd::URLConnection*, const fnd::URLResponse& response)
{
    StatusCode = response.statusCode;
    // A status such as 404 ends the fetch through the failure hook: the headers stay unparsed, but
    // StatusCode keeps the number for the subclass.
    if (StatusCode >= 400) {
        cancel();
        return;
    }
    proccessHTTPResponseHeaders(response.headers);
    transfer.pushTimeOut();
}

fnd::URLRequest ZelURLConn::connection(
    fnd::URLConnection*, const fnd::URLRequest& request, const fnd::URLResponse&)
{
    transfer.pushTimeOut();
    FinalURL = request.url;
    // Only the presence of each field is compared, not its text. If the redirect lacks one, such
    // as Range, all the request's own fields are set on a copy, replacing the redirect's values
    // for the same names.
    const auto& own = urlRequest.headers.fields();
    if (std::all_of(
            own.begin(), own.end(), [&](const auto& field) { return request.headers.contains(field.first); }))
        return request;
    fnd::URLRequest carried = request;
    for (const auto& [field, text] : own)
        carried.headers.set(field, text);
    return carried;
}

void ZelURLConn::connection(fnd::URLConnection*, const fnd::Data&)
{
    transfer.pushTimeOut();
}

void ZelURLConn::connectionDidFinishLoading(fnd::URLConnection*)
{
    continueMainProc();
}

void ZelURLConn::connection(fnd::URLConnection*, const std::optional<fnd::URLError>&)
{
    // Set before the run is released, so the pool finds it when it looks at the finished
    // operation.
    _isError = true;
    continueMainProc();
}

// ---- Headers --------------------------------------------------------------------------------------------

void ZelURLConn::proccessHTTPResponseHeaders(const fnd::HTTPHeaders& headers)
{
    if (auto value = headers.value("Content-Type"))
        ContentType = *value;
    // A length that is not one plain number is no length at all.
    if (auto value = headers.value("Content-Length"))
        ContentLength = fnd::http::contentLength(*value).value_or(0);
    if (auto value = headers.value("Last-Modified")) {
        if (auto seconds = fnd::parseHTTPDate(*value))
            LastModified = fnd::Date {*seconds};
    }
    AcceptRanges = headers.value("Accept-Ranges") == std::optional<std::string>("bytes") ? 1 : 0;
    if (auto value = headers.value("Content-Range")) {
        ContentRange = *value;
        const auto range = parseContentRange(*value);
        ContentRangeFirstBytePos = range.first;
        ContentRangeLastBytePos = range.last;
        ContentRangeInstanceLength = range.full;
    }
    if (auto value = headers.value("ETag"))
        ETag = *value;
}

ZelURLConn::ContentRangeValue ZelURLConn::parseContentRange(std::string_view text)
{
    const auto range = fnd::http::contentRange(text);
    if (!range)
        return {};
    return {range->first, range->last, range->full};
}

bool ZelURLConn::checkLastModifiedWithExpectedDate(const std::optional<fnd::Date>& date) const
{
    if (!date || !LastModified)
        return true;
    return *LastModified == *date;
}

bool ZelURLConn::checkContentRangeWithExpectedOffset(
    std::int64_t offset, std::int64_t length, std::int64_t fullLength) const
{
    // With offset 100, length -1 and full length 1000 the length becomes 900, so the response must
    // state bytes 100 to 999 of 1000 and a Content-Length of 900.
    if (length == -1)
        length = fullLength - offset;
    return ContentRangeInstanceLength == fullLength && ContentRangeFirstBytePos == offset
        && ContentRangeLastBytePos == offset + length - 1 && ContentLength == length;
}
