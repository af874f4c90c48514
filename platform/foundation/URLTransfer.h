#pragma once

// The inside of fnd::URLConnection, internal to the foundation library: the state of one transfer
// (URLConnection::State), shared by the connection object and the libcurl driver of the thread that started
// it (CurlMulti). URLConnection.cpp holds the connection's side (start, cancel, handing events to the
// callbacks in order); URLConnectionCurl.cpp the libcurl backend (the multi handle on the run loop, the
// easy handle's options and callbacks, errors).
//
// libcurl's callbacks only queue events; they are delivered after libcurl returns, so a callback may
// cancel, destroy or start connections freely.

#include "foundation/RunLoop.h"
#include "foundation/ThreadSafety.h"
#include "foundation/URLConnection.h"

#include <curl/curl.h>

#include <atomic>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <variant>
#include <vector>

namespace fnd {

class CurlMulti;

namespace urltransfer {

constexpr int kMaxRedirects = 16;
// RT_HTTP_DIAGNOSTICS set: a line on stderr per request, status and failure, never a query, user
// information or a body (queries carry passwords and device ids).
bool diagnosticsOn();
URLError errorFor(CURLcode code, const char* detail);

} // namespace urltransfer

// Shared by the connection object and, while it runs, its thread's CurlMulti, so that it outlives a
// connection destroyed from inside its own callback.
struct URLConnection::State : std::enable_shared_from_this<URLConnection::State> {
    struct BodySent {
        std::int64_t written;
        std::int64_t expected;
    };
    struct Done {
        std::optional<URLError> error;
    };
    using Event = std::variant<BodySent, URLResponse, Data, Done>;

    ~State();

    // The connection's side (URLConnection.cpp), on the loop thread.
    void deliver();
    void detach();
    std::shared_ptr<CurlMulti> currentMulti() RT_EXCLUDES(lock);
    template<typename Fn, typename... Args>
    void invoke(Fn URLConnection::*member, Args&&... args) RT_EXCLUDES(lock);
    void finishHop(const Done& done);
    void followRedirect();

    // The backend's side (URLConnectionCurl.cpp), on the loop thread.
    std::optional<URLError> configure();
    void transferDone(CURLcode result);
    URLResponse responseOfHop() const;
    void queueUploadProgress(std::int64_t written);
    // Where the redirect of the finished hop points, resolved against its address.
    std::optional<std::string> redirectLocation() const;
    static size_t onHeader(char* bytes, size_t size, size_t count, void* state);
    static size_t onWrite(char* bytes, size_t size, size_t count, void* state);
    static int onProgress(void* state, curl_off_t, curl_off_t, curl_off_t, curl_off_t uploaded);

    // Shared with other threads.
    Mutex lock;
    URLConnection* owner RT_GUARDED_BY(lock) {nullptr};
    std::shared_ptr<CurlMulti> multi RT_GUARDED_BY(lock); // set once by start
    std::atomic<bool> cancelled {false};

    // The starting thread's, then the loop thread's (the same thread).
    bool started {false};
    CURL* easy {nullptr};
    curl_slist* headerList {nullptr};
    URLRequest request; // of the hop in progress
    int redirects {0};
    bool attached {false}; // in the CurlMulti's active list
    bool inCurl {false}; // added to the multi handle
    std::deque<Event> events;
    // The storage of the last delivered chunk, kept for the next one: libcurl hands over up to megabytes a
    // pass, and a fresh block each time costs page faults on every pass.
    Data spare;
    // libcurl reads on while its socket has data, up to 100 reads (1.6 MB) a pass: once the first bytes of a
    // body wait, the write callback pauses the transfer so that the owner hears of them now (a player can
    // start), and the loop's next turn resumes it. Later bytes come a whole pass at a time.
    static constexpr std::size_t kFirstDelivery = 32 * 1024;
    // The most one pass brings (100 reads of libcurl's 16 KiB buffer), rounded up.
    static constexpr std::size_t kPassReserve = 2 * 1024 * 1024;
    bool writePaused {false};
    char errorBuffer[CURL_ERROR_SIZE] {};

    // The hop in progress, as the header callback sees it.
    struct Hop {
        int status {0};
        std::vector<HTTPHeaders::Field> fields;
        bool headerDone {false};
        bool isRedirect {false};
        bool responseQueued {false};
        bool firstBytesPaused {false};
        std::int64_t bodyLeft {-1}; // of the announced length, -1 when none was announced
        URLResponse redirect;
        std::int64_t uploadReported {0};
    } hop;
};

// The libcurl multi handle of one thread, driven by that thread's run loop: libcurl's sockets are the
// loop's fd sources, and its timer is a timerfd among them. The timer runs on real time whatever the
// loop's clock: libcurl's own waits (connects, name lookups) are machinery, not the caller's time-outs,
// and must not stall on a virtual clock that a test has not moved. Sources are held only while
// transfers run, so an idle loop has nothing left to wait for.
class CurlMulti : public std::enable_shared_from_this<CurlMulti> {
public:
    using State = URLConnection::State;

    static std::shared_ptr<CurlMulti> forCurrentThread();
    explicit CurlMulti(RunLoop& loop);
    ~CurlMulti();

    bool isLoopThread() const { return std::this_thread::get_id() == m_thread; }
    void add(const std::shared_ptr<State>& state);
    void remove(State& state);
    // Sends the next hop of a redirect on the same handle; a failure is queued as that hop's end.
    void readd(State& state, URLRequest next);
    // From any thread: the loop's thread tears down the transfers cancelled elsewhere.
    void requestReap() RT_EXCLUDES(m_shutDownLock);
    void deliverSoon(const std::shared_ptr<State>& state);
    void shutdown() RT_EXCLUDES(m_shutDownLock);
    // Transfers of this loop that have not ended yet (on the loop's thread).
    std::size_t activeCount() const { return m_active.size(); }

private:
    static int onSocket(CURL* easy, curl_socket_t socket, int what, void* multi, void* socketData);
    static int onTimer(CURLM* handle, long timeoutMs, void* multi);
    // Configures the state's request and hands it to libcurl; a failure is queued as the transfer's end.
    bool addHandle(State& state);
    void socketAction(curl_socket_t socket, int events);
    // What follows each call into libcurl: finished transfers, reaped cancels, delivered events, paused
    // writes resumed on the loop's next turn.
    void afterCurl();
    void resumeSoon(const std::shared_ptr<State>& state);
    void onTimerReady();
    void collectDone();
    void deliverAll();
    void reap();
    void ensureTimerSource();
    void dropTimerSource();

    // The loop thread's: valid until shutdown, which runs before the loop goes.
    RunLoop* const m_loop;
    const std::thread::id m_thread {std::this_thread::get_id()};
    CURLM* m_multi {nullptr};
    int m_timerFd {-1};
    RunLoop::ItemId m_timerSource {0};
    std::map<curl_socket_t, RunLoop::ItemId> m_sockets;
    std::vector<std::shared_ptr<State>> m_active;
    // Another thread's requestReap reaches the loop only before shutdown.
    Mutex m_shutDownLock;
    bool m_shutDown RT_GUARDED_BY(m_shutDownLock) {false};
};

} // namespace fnd
