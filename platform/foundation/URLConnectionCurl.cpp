// The libcurl backend of fnd::URLConnection: the multi handle of each thread on its run loop, and each
// transfer's easy handle, its options and callbacks.

#include "foundation/URLTransfer.h"

#include "foundation/HttpFields.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string_view>

#include <sys/timerfd.h>
#include <unistd.h>

namespace fnd {

namespace {

constexpr const char* kFormContentType = "application/x-www-form-urlencoded";

void initCurlOnce()
{
    // Every CurlMulti constructor comes through here, and several threads may make theirs at once;
    // the flag lets one run curl_global_init while the others wait for it to finish.
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Puts the address together again from scheme, host, port and path alone, so a query, fragment or
// user information never reaches the output. A part that is absent stays null and adds nothing,
// the colon before the port included.
std::string addressForDiagnostics(const std::string& url)
{
    std::string shown = "(unparsable address)";
    CURLU* parsed = curl_url();
    if (parsed && curl_url_set(parsed, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK) {
        char* scheme = nullptr;
        char* host = nullptr;
        char* port = nullptr;
        char* path = nullptr;
        curl_url_get(parsed, CURLUPART_SCHEME, &scheme, 0);
        curl_url_get(parsed, CURLUPART_HOST, &host, 0);
        curl_url_get(parsed, CURLUPART_PORT, &port, 0);
        curl_url_get(parsed, CURLUPART_PATH, &path, 0);
        shown = std::string(scheme ? scheme : "") + "://" + (host ? host : "") + (port ? ":" : "")
            + (port ? port : "") + (path ? path : "");
        curl_free(scheme);
        curl_free(host);
        curl_free(port);
        curl_free(path);
    }
    curl_url_cleanup(parsed);
    return shown;
}

// The back also loses CR and LF, so the blank line that ends a header becomes an empty view, which
// is what onHeader tests for.
std::string_view trimmed(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty()
        && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' || text.back() == '\n'))
        text.remove_suffix(1);
    return text;
}

std::int64_t expectedLength(const HTTPHeaders& headers)
{
    // A transfer coding outranks Content-Length, so the length then counts as unknown (-1), as
    // does a value that http::contentLength does not accept.
    if (headers.contains("Transfer-Encoding"))
        return -1;
    const auto value = headers.value("Content-Length");
    return value ? http::contentLength(*value).value_or(-1) : -1;
}

bool isFollowedRedirect(int status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// A field that would split the request (CR, LF, NUL) or is not a field at all is refused, not sent.
bool isSendableField(const HTTPHeaders::Field& field)
{
    auto bad = [](char c) { return c == '\r' || c == '\n' || c == '\0'; };
    if (field.first.empty() || field.first.find_first_of(": \t") != std::string::npos)
        return false;
    for (char c : field.first)
        if (bad(c))
            return false;
    for (char c : field.second)
        if (bad(c))
            return false;
    return true;
}

} // namespace

// The variable is read once per process, so changing it later has no effect. Unset, empty and "0"
// all mean off.
bool urltransfer::diagnosticsOn()
{
    static const bool on = [] {
        const char* value = std::getenv("RT_HTTP_DIAGNOSTICS");
        return value && *value && std::strcmp(value, "0") != 0;
    }();
    return on;
}

// Also serves failures that libcurl did not report itself: CURLE_FAILED_INIT from addHandle falls
// to Unknown, and transferDone passes CURLE_WEIRD_SERVER_REPLY. The detail is appended only when
// it has text, so an empty errorBuffer leaves libcurl's general wording.
URLError urltransfer::errorFor(CURLcode code, const char* detail)
{
    URLError error;
    switch (code) {
    case CURLE_URL_MALFORMAT:
        error.code = URLError::BadURL;
        break;
    case CURLE_UNSUPPORTED_PROTOCOL:
        error.code = URLError::UnsupportedURL;
        break;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
        error.code = URLError::CannotFindHost;
        break;
    case CURLE_COULDNT_CONNECT:
        error.code = URLError::CannotConnectToHost;
        break;
    case CURLE_OPERATION_TIMEDOUT:
        error.code = URLError::TimedOut;
        break;
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_PARTIAL_FILE:
    case CURLE_GOT_NOTHING:
        error.code = URLError::NetworkConnectionLost;
        break;
    case CURLE_TOO_MANY_REDIRECTS:
        error.code = URLError::TooManyRedirects;
        break;
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_HTTP2:
    case CURLE_HTTP2_STREAM:
    case CURLE_BAD_CONTENT_ENCODING:
        error.code = URLError::BadServerResponse;
        break;
    case CURLE_PEER_FAILED_VERIFICATION:
        error.code = URLError::ServerCertificateUntrusted;
        break;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
        error.code = URLError::SecureConnectionFailed;
        break;
    default:
        error.code = URLError::Unknown;
        break;
    }
    error.description = curl_easy_strerror(code);
    if (detail && *detail)
        error.description.append(": ").append(detail);
    return error;
}

// ---- The thread's multi handle ----

using urltransfer::diagnosticsOn;
using urltransfer::errorFor;

namespace {

// Shuts the thread's CurlMulti down when the thread ends, before its run loop goes (the loop is made
// before the anchor is first touched, so it is destroyed after it).
struct Anchor {
    // A transfer's State can hold this object too, so the thread's end may not destroy it; hence
    // the explicit shutdown below instead of relying on the destructor.
    std::shared_ptr<CurlMulti> multi;
    ~Anchor()
    {
        if (multi)
            multi->shutdown();
    }
};

thread_local Anchor t_anchor;

} // namespace

std::size_t URLConnection::runningOnThisThread()
{
    return t_anchor.multi ? t_anchor.multi->activeCount() : 0;
}

std::shared_ptr<CurlMulti> CurlMulti::forCurrentThread()
{
    RunLoop& loop = RunLoop::current();
    if (!t_anchor.multi)
        t_anchor.multi = std::make_shared<CurlMulti>(loop);
    return t_anchor.multi;
}

// libcurl gets a plain pointer to this object for its socket and timer callbacks, so the multi
// handle must be cleaned up before the object goes; the destructor's shutdown sees to that.
CurlMulti::CurlMulti(RunLoop& loop)
    : m_loop(&loop)
{
    initCurlOnce();
    m_multi = curl_multi_init();
    m_timerFd = ::timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
    curl_multi_setopt(m_multi, CURLMOPT_SOCKETFUNCTION, &CurlMulti::onSocket);
    curl_multi_setopt(m_multi, CURLMOPT_SOCKETDATA, this);
    curl_multi_setopt(m_multi, CURLMOPT_TIMERFUNCTION, &CurlMulti::onTimer);
    curl_multi_setopt(m_multi, CURLMOPT_TIMERDATA, this);
}

CurlMulti::~CurlMulti()
{
    shutdown();
}

// Runs from the thread's Anchor and again from the destructor; the null multi handle makes the
// second call do nothing.
void CurlMulti::shutdown()
{
    if (!m_multi)
        return;
    auto active = std::move(m_active);
    m_active.clear();
    for (auto& state : active) {
        state->cancelled = true;
        // Easy handles have to leave the multi handle before curl_multi_cleanup. They are not
        // freed here: each belongs to its State, whose destructor does it.
        if (state->inCurl)
            curl_multi_remove_handle(m_multi, state->easy);
        state->inCurl = false;
        state->attached = false;
        state->events.clear();
    }
    // With the map emptied first, a socket removal that libcurl announces during
    // curl_multi_cleanup finds no entry in onSocket and is ignored. The timer descriptor is closed
    // after the cleanup, since onTimer may use it until then.
    for (auto& [socket, source] : m_sockets)
        m_loop->removeFdSource(source);
    m_sockets.clear();
    dropTimerSource();
    curl_multi_cleanup(m_multi);
    m_multi = nullptr;
    if (m_timerFd >= 0)
        ::close(m_timerFd);
    m_timerFd = -1;
    // requestReap posts while it holds this lock, so shutdown waits for a post in progress, and
    // after the flag is set no other thread touches the loop through this object.
    LockGuard guard(m_shutDownLock);
    m_shutDown = true;
}

void CurlMulti::add(const std::shared_ptr<State>& state)
{
    m_active.push_back(state);
    state->attached = true;
    // Registered afresh: a test's RunLoop::reset() may have forgotten the source of a transfer it left
    // behind.
    dropTimerSource();
    ensureTimerSource();
    // A transfer that cannot be set up already has its Done queued. Posting the delivery, instead
    // of making it here, keeps the callback on a later turn than start().
    if (!addHandle(*state))
        deliverSoon(state);
}

void CurlMulti::readd(State& state, URLRequest next)
{
    // configure() resets the easy handle and frees its header list, so the handle must be out of
    // the multi handle before the next hop is prepared.
    if (state.inCurl)
        curl_multi_remove_handle(m_multi, state.easy);
    state.inCurl = false;
    state.request = std::move(next); // only now: libcurl reads the body in place
    addHandle(state);
}

bool CurlMulti::addHandle(State& state)
{
    if (auto error = state.configure()) {
        state.events.push_back(State::Done {std::move(error)});
        return false;
    }
    if (curl_multi_add_handle(m_multi, state.easy) != CURLM_OK) {
        state.events.push_back(State::Done {errorFor(CURLE_FAILED_INIT, nullptr)});
        return false;
    }
    // Set only once libcurl has the handle; each curl_multi_remove_handle call is guarded by this
    // flag, so it must match the real state.
    state.inCurl = true;
    return true;
}

void CurlMulti::remove(State& state)
{
    if (state.inCurl)
        curl_multi_remove_handle(m_multi, state.easy);
    state.inCurl = false;
    state.attached = false;
    // This drops the list's reference, perhaps the last one, so the state is not touched
    // afterwards and a caller that goes on using it needs its own.
    std::erase_if(m_active, [&](const std::shared_ptr<State>& s) { return s.get() == &state; });
    if (m_active.empty())
        dropTimerSource();
}

void CurlMulti::deliverSoon(const std::shared_ptr<State>& state)
{
    // The weak pointer keeps a posted turn from prolonging the transfer's life: if the state is
    // gone by then, the turn does nothing.
    std::weak_ptr<State> weak = state;
    m_loop->post([weak] {
        if (auto alive = weak.lock())
            alive->deliver();
    });
}

void CurlMulti::requestReap()
{
    LockGuard guard(m_shutDownLock);
    if (m_shutDown)
        return;
    std::weak_ptr<CurlMulti> weak = weak_from_this();
    m_loop->post([weak] {
        if (auto alive = weak.lock())
            alive->reap();
    });
}

void CurlMulti::reap()
{
    // Works on a copy, because detaching may change m_active during the walk; the copy also keeps
    // each state alive until its detach returns.
    auto active = m_active;
    for (auto& state : active)
        if (state->cancelled && state->attached)
            state->detach();
}

void CurlMulti::ensureTimerSource()
{
    if (m_timerSource || m_timerFd < 0)
        return;
    m_timerSource = m_loop->addFdSource(m_timerFd, FdEvents::Read, [this](FdEvents) { onTimerReady(); });
}

void CurlMulti::dropTimerSource()
{
    if (!m_timerSource)
        return;
    m_loop->removeFdSource(m_timerSource);
    m_timerSource = 0;
}

// Sets a one-shot timer: 1500 ms becomes 1 s and 500,000,000 ns. A negative time-out leaves the
// value all zero, which disarms it, as libcurl asks with -1.
int CurlMulti::onTimer(CURLM*, long timeoutMs, void* data)
{
    auto* self = static_cast<CurlMulti*>(data);
    itimerspec due {};
    if (timeoutMs >= 0) {
        // Zero would disarm the timer: "now" is the smallest delay instead.
        due.it_value.tv_sec = timeoutMs / 1000;
        due.it_value.tv_nsec = (timeoutMs % 1000) * 1000000L;
        if (timeoutMs == 0)
            due.it_value.tv_nsec = 1;
    }
    ::timerfd_settime(self->m_timerFd, 0, &due, nullptr);
    return 0;
}

void CurlMulti::onTimerReady()
{
    std::uint64_t expirations = 0;
    // Reading clears the expiration count; without it the descriptor would stay readable and wake
    // the loop again. The count itself is not needed.
    [[maybe_unused]] auto got = ::read(m_timerFd, &expirations, sizeof expirations);
    socketAction(CURL_SOCKET_TIMEOUT, 0);
}

// libcurl calls this when its interest in a socket changes. A known socket has its source updated
// in place, a new one gets a source, and CURL_POLL_INOUT sets both bits tested below.
int CurlMulti::onSocket(CURL*, curl_socket_t socket, int what, void* data, void*)
{
    auto* self = static_cast<CurlMulti*>(data);
    auto found = self->m_sockets.find(socket);
    if (what == CURL_POLL_REMOVE) {
        if (found != self->m_sockets.end()) {
            self->m_loop->removeFdSource(found->second);
            self->m_sockets.erase(found);
        }
        return 0;
    }
    FdEvents events = FdEvents::None;
    if (what & CURL_POLL_IN)
        events = events | FdEvents::Read;
    if (what & CURL_POLL_OUT)
        events = events | FdEvents::Write;
    if (found != self->m_sockets.end()) {
        self->m_loop->updateFdSource(found->second, events);
        return 0;
    }
    self->m_sockets[socket] = self->m_loop->addFdSource(socket, events, [self, socket](FdEvents ready) {
        // Readiness that is neither read nor write leaves this at 0, and libcurl then tests the
        // socket itself.
        int flags = 0;
        if (hasEvents(ready, FdEvents::Read))
            flags |= CURL_CSELECT_IN;
        if (hasEvents(ready, FdEvents::Write))
            flags |= CURL_CSELECT_OUT;
        self->socketAction(socket, flags);
    });
    return 0;
}

void CurlMulti::socketAction(curl_socket_t socket, int events)
{
    if (!m_multi)
        return;
    // Callbacks delivered under afterCurl may drop other references to this object, so one is held
    // until the call is over.
    auto keepAlive = shared_from_this();
    int running = 0;
    curl_multi_socket_action(m_multi, socket, events, &running);
    afterCurl();
}

void CurlMulti::afterCurl()
{
    // The order matters: finished transfers queue their Done first, cancelled ones are detached
    // before delivery, and only then do owners hear of events. Paused transfers come last, so the
    // waiting first bytes are out before more arrive.
    collectDone();
    reap();
    deliverAll();
    for (auto& state : m_active)
        if (state->writePaused)
            resumeSoon(state);
}

void CurlMulti::resumeSoon(const std::shared_ptr<State>& state)
{
    std::weak_ptr<State> weakState = state;
    std::weak_ptr<CurlMulti> weakMulti = weak_from_this();
    m_loop->post([weakState, weakMulti] {
        auto alive = weakState.lock();
        auto multi = weakMulti.lock();
        // Everything may have changed since the post. Several resumes can also be waiting for one
        // transfer, as each afterCurl posts another while it is paused; the first clears
        // writePaused and the rest stop here.
        if (!alive || !multi || !multi->m_multi || !alive->writePaused || !alive->inCurl || alive->cancelled)
            return;
        // Cleared before the unpause, because curl_easy_pause may call onWrite at once with the
        // bytes it kept. What that queues is delivered by the afterCurl below.
        alive->writePaused = false;
        curl_easy_pause(alive->easy, CURLPAUSE_CONT);
        multi->afterCurl();
    });
}

void CurlMulti::collectDone()
{
    int left = 0;
    while (CURLMsg* message = curl_multi_info_read(m_multi, &left)) {
        if (message->msg != CURLMSG_DONE)
            continue;
        // configure() stored the State in the handle, which is the way back from libcurl's
        // message. transferDone only queues events, so no handle is removed while messages are
        // being read.
        State* state = nullptr;
        curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, &state);
        if (state)
            state->transferDone(message->data.result);
    }
}

void CurlMulti::deliverAll()
{
    // Gathered first, since a callback may start or cancel connections and so change m_active; the
    // copies also hold the states during delivery.
    std::vector<std::shared_ptr<State>> ready;
    for (auto& state : m_active)
        if (!state->events.empty())
            ready.push_back(state);
    for (auto& state : ready)
        state->deliver();
}

// ---- The transfer's easy handle ----

URLConnection::State::~State()
{
    // The handle is out of the multi handle by now: m_active holds a reference for as long as
    // inCurl is set.
    if (headerList)
        curl_slist_free_all(headerList);
    if (easy)
        curl_easy_cleanup(easy);
}

std::optional<URLError> URLConnection::State::configure()
{
    if (!easy)
        easy = curl_easy_init();
    if (!easy)
        return errorFor(CURLE_FAILED_INIT, nullptr);
    // Runs for every hop on the same handle. The reset drops the handle's pointer to the old
    // header list before that list is freed, and the fresh Hop and emptied error buffer keep the
    // previous hop's status, fields and error text out of this one.
    curl_easy_reset(easy);
    if (headerList)
        curl_slist_free_all(headerList);
    headerList = nullptr;
    hop = Hop {};
    errorBuffer[0] = '\0';

    // CURLOPT_FOLLOWLOCATION is left off, its default, so a redirect ends the transfer like any
    // response and the next hop goes through readd, where its request can be changed.
    curl_easy_setopt(easy, CURLOPT_PRIVATE, this);
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, errorBuffer);
    // Without this libcurl may use signals to time out name lookups, which does not go with
    // several threads.
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    // Keeps a proxy's answer to CONNECT away from onHeader, which would take it for the server's
    // response.
    curl_easy_setopt(easy, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &State::onHeader);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &State::onWrite);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, &State::onProgress);
    curl_easy_setopt(easy, CURLOPT_XFERINFODATA, this);
    // Progress is off by default, and onProgress would not be called.
    curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);

    const std::string& method = request.httpMethod;
    bool sendsBody = method == "POST" || !request.httpBody.empty();
    if (method == "GET" && request.httpBody.empty()) {
        curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
    } else if (method == "HEAD" && request.httpBody.empty()) {
        curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
    } else {
        // This changes only the method word. A PUT with a body is therefore set up as a POST under
        // another name, while a DELETE without one stays a plain request with no body.
        if (method != "POST")
            curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, method.c_str());
        if (sendsBody) {
            // A null CURLOPT_POSTFIELDS would make libcurl ask a read callback for the body, so an
            // empty body points at this byte with size 0.
            static const char empty = 0;
            curl_easy_setopt(easy, CURLOPT_POST, 1L);
            curl_easy_setopt(
                easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.httpBody.size()));
            curl_easy_setopt(easy, CURLOPT_POSTFIELDS,
                request.httpBody.empty() ? &empty : reinterpret_cast<const char*>(request.httpBody.data()));
        }
    }

    // Only the caller's fields go out: libcurl's own "Accept" and "Expect" are switched off.
    const HTTPHeaders& headers = request.headers;
    for (const auto& field : headers.fields()) {
        if (!isSendableField(field)) {
            URLError error;
            error.code = URLError::BadURL;
            error.description = "header field \"" + field.first + "\" cannot be sent";
            return error;
        }
        // To libcurl "Name:" means leave the field out; "Name;" is its form for sending a field
        // with an empty value.
        std::string line = field.second.empty() ? field.first + ";" : field.first + ": " + field.second;
        headerList = curl_slist_append(headerList, line.c_str());
    }
    if (!headers.contains("Accept"))
        headerList = curl_slist_append(headerList, "Accept:");
    if (!headers.contains("Expect"))
        headerList = curl_slist_append(headerList, "Expect:");
    if (sendsBody && !headers.contains("Content-Type"))
        headerList
            = curl_slist_append(headerList, (std::string("Content-Type: ") + kFormContentType).c_str());
    // libcurl does not copy the list, so headerList must live until the transfer is over or the
    // handle is reset.
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headerList);

    if (diagnosticsOn())
        std::fprintf(
            stderr, "URLConnection: %s %s\n", method.c_str(), addressForDiagnostics(request.url).c_str());
    return std::nullopt;
}

URLResponse URLConnection::State::responseOfHop() const
{
    URLResponse response;
    response.statusCode = hop.status;
    for (const auto& [name, value] : hop.fields)
        response.headers.add(name, value);
    response.expectedContentLength = expectedLength(response.headers);
    char* effective = nullptr;
    curl_easy_getinfo(easy, CURLINFO_EFFECTIVE_URL, &effective);
    response.url = effective ? effective : request.url;
    return response;
}

// Queues a total only when it has grown: totals of 0, 500, 500 and 900 give two events, 500 and
// 900. A request without a body therefore reports nothing.
void URLConnection::State::queueUploadProgress(std::int64_t written)
{
    if (written <= hop.uploadReported)
        return;
    hop.uploadReported = written;
    events.push_back(BodySent {written, static_cast<std::int64_t>(request.httpBody.size())});
}

size_t URLConnection::State::onHeader(char* bytes, size_t size, size_t count, void* data)
{
    auto* self = static_cast<State*>(data);
    size_t length = size * count;
    Hop& hop = self->hop;
    if (hop.headerDone)
        return length; // trailers
    std::string_view line = trimmed(std::string_view(bytes, length));
    if (line.starts_with("HTTP/")) {
        auto space = line.find(' ');
        // The code is built digit by digit, 4, 40, 404, and any other character sets it back to 0.
        // Clearing the fields drops those of an interim response that came before.
        hop.status = 0;
        if (space != std::string_view::npos)
            for (char c : line.substr(space + 1, 3))
                hop.status = c >= '0' && c <= '9' ? hop.status * 10 + (c - '0') : 0;
        hop.fields.clear();
        return length;
    }
    if (line.empty()) {
        if (hop.status >= 100 && hop.status < 200)
            return length; // an interim response; the real one follows
        hop.headerDone = true;
        bool hasLocation = std::any_of(hop.fields.begin(), hop.fields.end(),
            [](const HTTPHeaders::Field& f) { return HTTPHeaders::namesEqual(f.first, "Location"); });
        // A redirect status without a Location cannot be followed and is reported as the final
        // response. A real redirect is only stored, with no event queued.
        if (isFollowedRedirect(hop.status) && hasLocation) {
            hop.isRedirect = true;
            hop.redirect = self->responseOfHop();
            return length;
        }
        // Queued ahead of the response, so the owner hears how much was sent before the answer;
        // onProgress falls silent once headerDone is set.
        curl_off_t uploaded = 0;
        if (curl_easy_getinfo(self->easy, CURLINFO_SIZE_UPLOAD_T, &uploaded) == CURLE_OK)
            self->queueUploadProgress(uploaded);
        URLResponse response = self->responseOfHop();
        hop.bodyLeft = response.expectedContentLength;
        self->events.push_back(std::move(response));
        hop.responseQueued = true;
        return length;
    }
    // Looks at the raw bytes, because line has already lost its leading blank.
    if ((bytes[0] == ' ' || bytes[0] == '\t') && !hop.fields.empty()) {
        hop.fields.back().second.append(" ").append(line); // a folded continuation
        return length;
    }
    auto colon = line.find(':');
    // Splits at the first colon, so "X-A: b:c" gives the value "b:c". A line with no name before
    // the colon is skipped.
    if (colon != std::string_view::npos && colon > 0)
        hop.fields.emplace_back(line.substr(0, colon), trimmed(line.substr(colon + 1)));
    return length;
}

size_t URLConnection::State::onWrite(char* bytes, size_t size, size_t count, void* data)
{
    auto* self = static_cast<State*>(data);
    size_t length = size * count;
    // A redirect's body is dropped, yet its length is returned: any other count would make libcurl
    // fail the transfer.
    if (self->hop.isRedirect || !self->hop.responseQueued || length == 0)
        return length;
    // Happens once per hop. With writes of 16 KiB, the first two build a chunk of 32 KiB and the
    // third pauses.
    if (!self->hop.firstBytesPaused && !self->events.empty()
        && std::holds_alternative<Data>(self->events.back())
        && std::get<Data>(self->events.back()).size() >= kFirstDelivery) {
        self->hop.firstBytesPaused = true;
        self->writePaused = true;
        return CURL_WRITEFUNC_PAUSE; // libcurl keeps these bytes and hands them over again on resume
    }
    if (self->events.empty() || !std::holds_alternative<Data>(self->events.back())) {
        self->events.push_back(std::move(self->spare));
        // Room for what this pass can bring, when the length is known: grown a write at a time, the chunk
        // would be copied over and over as it doubles, each time into fresh pages.
        Data& fresh = std::get<Data>(self->events.back());
        // With 300,000 bytes left that much is reserved, with 10 MB left the 2 MiB limit; an
        // unknown length (-1) or nothing left reserves nothing.
        if (self->hop.bodyLeft > 0)
            fresh.reserve(static_cast<std::size_t>(
                std::min<std::int64_t>(self->hop.bodyLeft, static_cast<std::int64_t>(kPassReserve))));
    }
    Data& chunk = std::get<Data>(self->events.back());
    // The min stops the count at 0 when more arrives than was announced, so it cannot slip to -1,
    // which means unknown.
    if (self->hop.bodyLeft > 0)
        self->hop.bodyLeft -= std::min<std::int64_t>(self->hop.bodyLeft, static_cast<std::int64_t>(length));
    // Same element type on both sides, so the insert is one block copy rather than a byte loop.
    const auto* first = reinterpret_cast<const std::uint8_t*>(bytes);
    chunk.insert(chunk.end(), first, first + length);
    return length;
}

int URLConnection::State::onProgress(void* data, curl_off_t, curl_off_t, curl_off_t, curl_off_t uploaded)
{
    auto* self = static_cast<State*>(data);
    if (!self->hop.headerDone)
        self->queueUploadProgress(uploaded);
    return 0;
}

// Queues exactly one Done as the hop's last event. A redirect ends with an error-free Done as
// well; hop.isRedirect tells it from a final response.
void URLConnection::State::transferDone(CURLcode result)
{
    if (result != CURLE_OK) {
        events.push_back(Done {errorFor(result, errorBuffer)});
        return;
    }
    // Counts what was sent after the response header, when onProgress no longer reports.
    curl_off_t uploaded = 0;
    if (curl_easy_getinfo(easy, CURLINFO_SIZE_UPLOAD_T, &uploaded) == CURLE_OK && !hop.isRedirect)
        queueUploadProgress(uploaded);
    if (!hop.isRedirect && !hop.responseQueued) {
        events.push_back(Done {errorFor(CURLE_WEIRD_SERVER_REPLY, "no response")});
        return;
    }
    events.push_back(Done {});
}

std::optional<std::string> URLConnection::State::redirectLocation() const
{
    char* location = nullptr;
    if (curl_easy_getinfo(easy, CURLINFO_REDIRECT_URL, &location) != CURLE_OK || !location)
        return std::nullopt;
    // The text belongs to the easy handle and does not outlive its next use, so it is copied.
    return std::string(location);
}

} // namespace fnd
