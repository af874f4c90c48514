/*
 * Drives fnd::URLConnection over real loopback sockets while the main run loop keeps a virtual
 * clock. addRoutes gives a test server its replies, Recorder hooks itself into a connection's
 * callbacks and notes their order and thread, and runToEnd starts a connection and spins the loop
 * until it finishes or fails. The tests then compare the event list, the reply and what the server
 * saw. A recorder must be attached before start() and must outlive the callbacks that point to it.
 */
#include "foundation/URLConnection.h"

#include "support/TestEnvironment.h"
#include "support/TestServer.h"

#include "foundation/RunLoop.h"
#include "foundation/Thread.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using fnd::Data;
using fnd::RunLoop;
using fnd::URLConnection;
using fnd::URLError;
using fnd::URLRequest;
using fnd::URLResponse;

// The same limit in two forms: a duration for condition variables and plain seconds for the test
// helpers. Both bound waits on real I/O, which the virtual clock does not measure.
constexpr auto kServerWait = std::chrono::seconds(10);
constexpr double kServerSeconds = 10;
const char* const kLastModified = "Wed, 21 Oct 2015 07:28:00 GMT";
constexpr std::size_t kLargeBody = 4 << 20;

Data bytesOf(std::string_view text)
{
    return Data(text.begin(), text.end());
}

Data filePattern()
{
    Data bytes(5000);
    // The period 251 shares no factor with powers of two, so blocks of 256 bytes do not repeat:
    // byte 0 is 0 but byte 256 is 5. A slice taken at a wrong offset therefore shows up in a
    // comparison.
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<std::uint8_t>(i % 251);
    return bytes;
}

// The routes of a loopback server for these tests.
void addRoutes(support::TestServer& server)
{
    using support::TestReply;
    using support::TestRequest;
    const Data pattern = filePattern();
    // The handler holds this pointer by value, so the content lives as long as the route, after
    // addRoutes has returned.
    auto file = std::make_shared<const std::string>(pattern.begin(), pattern.end());
    server.get("/file", [file](const TestRequest& request) {
        return TestReply::file(file, request, "audio/mpeg", kLastModified);
    });
    server.get("/large", TestReply::text(std::string(kLargeBody, 'x'), 200, "application/octet-stream"));
    server.get("/missing", TestReply::text("not here", 404));
    TestReply chunked = TestReply::text("abab");
    chunked.framing = TestReply::Framing::Chunked;
    server.get("/chunked", chunked);
    // /hop/3 → absolute address of /hop/2 → /hop/1 → (307) /file
    server.get(R"(/hop/(\d))", [&server](const TestRequest& request) {
        int n = std::stoi(request.matches[1]);
        TestReply reply = TestReply::text("moved", n == 1 ? 307 : 302);
        // Hop 3 answers with an absolute address and hops 2 and 1 with bare paths, so the client
        // has to resolve both kinds. The handler keeps a reference to the server, which must
        // outlive its routes.
        reply.headers.emplace_back("Location", n == 3 ? server.url("/hop/2") : n == 2 ? "/hop/1" : "/file");
        return reply;
    });
    server.post("/echo", [](const TestRequest&) { return TestReply::text("ok", 201); });
    server.post("/seeother", [](const TestRequest&) {
        TestReply reply = TestReply::text("", 303);
        reply.headers.emplace_back("Location", "/file");
        return reply;
    });
    // Sends "first", then waits at the "drip" gate (noticing a client that goes), then 16 MB.
    TestReply drip = TestReply::text("first" + std::string(4000 * 4096, 'x'));
    drip.holds = {5};
    drip.gate = "drip";
    // The remaining 16,384,000 bytes are held back until give(), so a test can cancel while the
    // body is known to be incomplete, and the server can count the lost client without sending
    // more.
    drip.noticeClientGone = true;
    server.get("/drip", drip);
    // Answers only once two requests are inside at the same time.
    server.get("/gate", [&server](const TestRequest&) {
        // A client that runs requests one after the other gets 503 when the wait runs out, so the
        // test fails on the status instead of hanging.
        bool both = server.waitForConcurrent(2, kServerSeconds);
        return TestReply::text("gate", both ? 200 : 503);
    });
}

// Records what a connection reports, in order, and on which thread.
struct Recorder {
    // The callbacks capture this, so a recorder must stay where it is while the connection can
    // still call them. Attaching replaces whatever callbacks were set before.
    void attach(URLConnection& connection)
    {
        connection.onResponse = [this](const URLResponse& r) {
            note("response");
            response = r;
        };
        connection.onData = [this](const Data& chunk) {
            // A run of chunks is noted as one "data", because how the network splits a body is not
            // fixed. The expected lists can then be exact. Upload progress is folded in the same
            // way.
            if (events.empty() || events.back() != "data")
                note("data");
            body.insert(body.end(), chunk.begin(), chunk.end());
        };
        connection.onBodySent = [this](std::int64_t written, std::int64_t expected) {
            if (events.empty() || events.back() != "sent")
                note("sent");
            sent.emplace_back(written, expected);
        };
        connection.onFinish = [this] { note("finish"); };
        connection.onFailure = [this](const URLError& e) {
            note("failure");
            error = e;
        };
        connection.onRedirect = [this](const URLResponse& redirect, URLRequest& next) {
            note("redirect");
            redirects.push_back(redirect);
            nextURLs.push_back(next.url);
            // The test's own hook runs after the address is noted and gets the request by
            // reference, so it can change the headers that go out next.
            if (onRedirect)
                onRedirect(next);
        };
    }
    void note(const std::string& event)
    {
        // Callbacks may run on a worker while the main thread polls ended() and eventList(), so
        // the event list and the thread set are touched here under the lock.
        std::lock_guard guard(lock);
        events.push_back(event);
        threads.insert(std::this_thread::get_id());
    }
    bool ended()
    {
        std::lock_guard guard(lock);
        // Only the last event counts. Anything reported after the end would make this false again
        // and would also spoil the exact event list.
        return !events.empty() && (events.back() == "finish" || events.back() == "failure");
    }
    std::vector<std::string> eventList()
    {
        // Returns a copy, so the caller can compare it after the lock is released.
        std::lock_guard guard(lock);
        return events;
    }

    // Guards events and threads. The fields below them are written by callbacks without it, so
    // read those only once the connection has ended or its thread is joined.
    std::mutex lock;
    std::vector<std::string> events;
    std::set<std::thread::id> threads;
    std::optional<URLResponse> response;
    std::vector<URLResponse> redirects;
    std::vector<std::string> nextURLs;
    std::function<void(URLRequest&)> onRedirect;
    Data body;
    std::vector<std::pair<std::int64_t, std::int64_t>> sent;
    std::optional<URLError> error;
};

using Events = std::vector<std::string>;

// The main loop runs on a virtual clock that no test moves: loopback I/O must not depend on it.
class URLConnectionTest : public support::EnvironmentTest {
protected:
    // The server member is already constructed when this body runs, so the routes are in place
    // before a test starts a connection.
    URLConnectionTest() { addRoutes(server); }
    void SetUp() override
    {
        EnvironmentTest::SetUp();
        startTime = clock().now();
    }
    void TearDown() override
    {
        // A test that moved the virtual clock to make its I/O progress would fail here.
        EXPECT_EQ(clock().now(), startTime);
        EnvironmentTest::TearDown();
    }

    // Starts a connection and spins the main loop until it has ended.
    void runToEnd(URLConnection& connection, Recorder& recorder)
    {
        // Attaching comes first so that no event is missed. The empty list right after start()
        // shows that callbacks wait for the loop to turn, which lets a caller finish its own setup
        // after starting.
        recorder.attach(connection);
        connection.start();
        EXPECT_TRUE(recorder.eventList().empty()) << "a callback ran inside start()";
        EXPECT_TRUE(loop.spinUntil([&] { return recorder.ended(); }));
    }

    double startTime {0};
    support::TestServer server;
};

TEST_F(URLConnectionTest, GetReportsStatusHeadersLengthAndBodyWhateverTheStatus)
{
    struct Case {
        const char* path;
        int status;
        Data body;
        std::int64_t expectedLength;
        const char* contentType;
    };
    // A 404 is a normal reply with a body and ends in finish, not failure. A chunked reply
    // announces no length, which is reported as -1.
    const Case cases[] = {
        {"/file", 200, filePattern(), 5000, "audio/mpeg"},
        {"/missing", 404, bytesOf("not here"), 8, "text/plain"},
        {"/chunked", 200, bytesOf("abab"), -1, "text/plain"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        Recorder recorder;
        URLConnection connection(URLRequest(server.url(c.path)));
        runToEnd(connection, recorder);

        EXPECT_EQ(recorder.eventList(), (Events {"response", "data", "finish"}))
            << (recorder.error ? recorder.error->description : "");
        ASSERT_TRUE(recorder.response);
        const URLResponse& response = *recorder.response;
        EXPECT_EQ(response.statusCode, c.status);
        EXPECT_EQ(response.expectedContentLength, c.expectedLength);
        EXPECT_EQ(response.url, server.url(c.path));
        EXPECT_EQ(response.header("content-TYPE"), c.contentType);
        EXPECT_EQ(recorder.body, c.body);
        // One thread id in the set means that each callback came on the thread that turns the
        // loop, not on a transfer thread.
        EXPECT_EQ(recorder.threads, std::set {std::this_thread::get_id()});
        if (std::string(c.path) == "/file") {
            EXPECT_EQ(response.header("last-modified"), kLastModified);
            EXPECT_EQ(response.header("Content-Length"), "5000");
        }
    }

    // Nothing goes out but what HTTP needs.
    for (const auto& seen : server.seen())
        EXPECT_EQ(seen.headerNames(), std::set<std::string> {"Host"}) << seen.path;
}

// libcurl reads a fast body in passes of up to 1.6 MB; the first bytes must not wait for a whole pass (a
// player starts on them).
TEST_F(URLConnectionTest, TheFirstBytesOfALargeBodyComeWithoutWaitingForTheRest)
{
    URLConnection connection(URLRequest(server.url("/large")));
    Recorder recorder;
    std::vector<std::size_t> chunks;
    recorder.attach(connection);
    // Keeps the recorder's callback before it is replaced, so the wrapper can measure each chunk
    // and still record it.
    const auto record = connection.onData;
    connection.onData = [&](const Data& chunk) {
        chunks.push_back(chunk.size());
        record(chunk);
    };
    connection.start();
    ASSERT_TRUE(loop.spinUntil([&] { return recorder.ended(); }));
    EXPECT_EQ(recorder.eventList(), (Events {"response", "data", "finish"}));
    EXPECT_EQ(recorder.body.size(), kLargeBody);
    ASSERT_FALSE(chunks.empty());
    // Of 4,194,304 bytes the first chunk may hold at most 65,536, so the connection cannot have
    // saved up a whole read pass before reporting.
    EXPECT_LE(chunks.front(), 64u * 1024) << chunks.size() << " chunks";
}

TEST_F(URLConnectionTest, RedirectsReportOnlyTheFinalResponseAndTheHookSetsTheNextHeaders)
{
    URLRequest request(server.url("/hop/3"));
    request.setValue("bytes=10-19", "Range");
    URLConnection connection(request);
    Recorder recorder;
    int hop = 0;
    // The hook runs before each following request, so the first request carries no X-Hop and the
    // next three carry 1, 2 and 3.
    recorder.onRedirect = [&](URLRequest& next) { next.headers.set("X-Hop", std::to_string(++hop)); };
    runToEnd(connection, recorder);

    EXPECT_EQ(
        recorder.eventList(), (Events {"redirect", "redirect", "redirect", "response", "data", "finish"}));
    ASSERT_EQ(recorder.redirects.size(), 3u);
    EXPECT_EQ(recorder.redirects[0].statusCode, 302);
    EXPECT_EQ(recorder.redirects[0].url, server.url("/hop/3"));
    EXPECT_EQ(recorder.redirects[2].statusCode, 307);
    // next.url is already absolute inside the hook, even where the server sent a bare path.
    EXPECT_EQ(recorder.nextURLs,
        (std::vector<std::string> {server.url("/hop/2"), server.url("/hop/1"), server.url("/file")}));

    ASSERT_TRUE(recorder.response);
    // The 206 shows that the caller's Range survived three redirects to the last address. The
    // expected length is that of the range, 10, not the 5000 of the file.
    EXPECT_EQ(recorder.response->statusCode, 206);
    EXPECT_EQ(recorder.response->url, server.url("/file"));
    EXPECT_EQ(recorder.response->header("Content-Range"), "bytes 10-19/5000");
    EXPECT_EQ(recorder.response->expectedContentLength, 10);
    Data pattern = filePattern();
    // The range 10-19 includes both ends, while the second iterator is exclusive, hence 20.
    EXPECT_EQ(recorder.body, Data(pattern.begin() + 10, pattern.begin() + 20));

    auto seen = server.seen();
    ASSERT_EQ(seen.size(), 4u);
    for (std::size_t i = 0; i < seen.size(); ++i) {
        EXPECT_EQ(seen[i].headerValue("Range"), "bytes=10-19") << seen[i].path;
        // headerValue gives an empty text for a header that was not sent, which is what the first
        // request must show.
        EXPECT_EQ(seen[i].headerValue("X-Hop"), i == 0 ? "" : std::to_string(i)) << seen[i].path;
    }
}

TEST_F(URLConnectionTest, PostSendsTheBodyWithTheFormTypeNoExpectAndReportsUploadProgress)
{
    // The server takes form bodies up to 8 KiB; the larger body is one that would ask for "100-continue".
    auto bodyOf = [](std::size_t size) {
        // An ampersand at every seventh place, from index 0, makes the text look like form fields.
        std::string body(size, 'a');
        for (std::size_t i = 0; i < body.size(); i += 7)
            body[i] = '&';
        return body;
    };
    struct Case {
        const char* contentType; // set by the caller, or none
        const char* sentType;
        std::string body;
    };
    // 8000 bytes stay below the 8192 the server takes for a form. The larger body, 1,572,864
    // bytes, is sent under another type so that this limit does not apply to it.
    const Case cases[] = {
        {nullptr, "application/x-www-form-urlencoded", bodyOf(8000)},
        {"application/octet-stream", "application/octet-stream", bodyOf(1536 * 1024)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sentType);
        URLRequest request(server.url("/echo"));
        request.httpMethod = "POST";
        request.setBody(c.body);
        if (c.contentType)
            request.setValue(c.contentType, "Content-Type");
        URLConnection connection(request);
        Recorder recorder;
        runToEnd(connection, recorder);

        EXPECT_EQ(recorder.eventList(), (Events {"sent", "response", "data", "finish"}))
            << (recorder.error ? recorder.error->description : "");
        ASSERT_TRUE(recorder.response);
        EXPECT_EQ(recorder.response->statusCode, 201);
        ASSERT_FALSE(recorder.sent.empty());
        // Starting from 0 with a strict comparison rejects a report of no progress as well as a
        // repeated or falling count. The last report must equal the whole body.
        std::int64_t previous = 0;
        for (auto [written, expected] : recorder.sent) {
            EXPECT_GT(written, previous);
            EXPECT_EQ(expected, static_cast<std::int64_t>(c.body.size()));
            previous = written;
        }
        EXPECT_EQ(recorder.sent.back().first, static_cast<std::int64_t>(c.body.size()));
    }
    // The requests ran one after the other, so the record at index i belongs to case i.
    auto seen = server.seen("/echo");
    ASSERT_EQ(seen.size(), 2u);
    for (std::size_t i = 0; i < seen.size(); ++i) {
        EXPECT_EQ(seen[i].method, "POST");
        EXPECT_EQ(seen[i].body, cases[i].body);
        EXPECT_EQ(seen[i].headerValue("Content-Type"), cases[i].sentType);
        // The exact set of names, not a search for one of them, is what shows that no Expect
        // header and no library default such as User-Agent went out.
        EXPECT_EQ(seen[i].headerNames(), (std::set<std::string> {"Content-Length", "Content-Type", "Host"}));
    }

    // A POST answered with 303 goes on as a GET without the body or its type.
    URLRequest request(server.url("/seeother"));
    request.httpMethod = "POST";
    request.setBody("a=1");
    URLConnection connection(request);
    Recorder recorder;
    runToEnd(connection, recorder);
    ASSERT_TRUE(recorder.response) << (recorder.error ? recorder.error->description : "");
    EXPECT_EQ(recorder.response->statusCode, 200);
    auto after = server.seen("/file");
    ASSERT_EQ(after.size(), 1u);
    // The redirect to /file must change the method, and the header check below shows that both
    // Content-Type and Content-Length are gone with the body.
    EXPECT_EQ(after[0].method, "GET");
    EXPECT_EQ(after[0].body, "");
    EXPECT_EQ(after[0].headerNames(), std::set<std::string> {"Host"});
}

TEST_F(URLConnectionTest, FailuresComeLaterWithACodeAndADescription)
{
    // A port bound but not listening refuses connections, and no one else can take it meanwhile.
    int socket = ::socket(AF_INET, SOCK_STREAM, 0);
    // The port stays 0, so the system picks a free one at bind, and getsockname reads back which
    // it was. The socket stays open until the cases have run, which keeps the port taken.
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(socket, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    socklen_t length = sizeof address;
    ASSERT_EQ(::getsockname(socket, reinterpret_cast<sockaddr*>(&address), &length), 0);
    std::string refused = "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/";

    struct Case {
        std::string url;
        const char* header;
        int code;
    };
    // The cases fail at different stages: connecting, the scheme of the address, and a header
    // value with a line break in it, which would otherwise start a second header line.
    const Case cases[] = {
        {refused, nullptr, URLError::CannotConnectToHost},
        {"file:///etc/passwd", nullptr, URLError::UnsupportedURL},
        {server.url("/file"), "x\r\nInjected: 1", URLError::BadURL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        URLRequest request(c.url);
        if (c.header)
            request.setValue(c.header, "X-Value");
        URLConnection connection(request);
        Recorder recorder;
        runToEnd(connection, recorder);
        // One failure and nothing else: no response comes before it and no finish after it.
        // runToEnd has also checked that the failure did not come inside start().
        EXPECT_EQ(recorder.eventList(), Events {"failure"});
        ASSERT_TRUE(recorder.error);
        EXPECT_EQ(recorder.error->code, c.code);
        EXPECT_FALSE(recorder.error->description.empty());
    }
    ::close(socket);
    // The header case names a working address of this server, so an empty record shows that its
    // request was refused before anything was sent.
    EXPECT_TRUE(server.seen().empty());
}

TEST_F(URLConnectionTest, NothingFollowsACancelOrDestructionFromInsideACallback)
{
    enum class Action { Cancel, Destroy };
    struct Case {
        const char* name;
        const char* path;
        const char* trigger; // the event whose callback acts; "start" acts right after start()
        Action action;
        Events expected;
    };
    // Each expected list ends with the event whose callback acted, so one more entry means that a
    // callback came after the cancel or the destruction.
    const Case cases[] = {
        {"cancel after start", "/drip", "start", Action::Cancel, {}},
        {"cancel in response", "/drip", "response", Action::Cancel, {"response"}},
        {"cancel in data", "/drip", "data", Action::Cancel, {"response", "data"}},
        {"destroy in data", "/drip", "data", Action::Destroy, {"response", "data"}},
        {"destroy in redirect", "/hop/1", "redirect", Action::Destroy, {"redirect"}},
        {"destroy in finish", "/file", "finish", Action::Destroy, {"response", "data", "finish"}},
        {"destroy in failure", "ftp://127.0.0.1/", "failure", Action::Destroy, {"failure"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A server for each case keeps its disconnect count, gate and record of requests apart
        // from those of the cases before it.
        support::TestServer local;
        addRoutes(local);
        // A path is joined to this case's server; the ftp entry is already a whole address and is
        // used as it stands.
        std::string url = c.path[0] == '/' ? local.url(c.path) : c.path;
        // Held by pointer so that act() can destroy the connection while one of its own callbacks
        // is still running.
        auto connection = std::make_unique<URLConnection>(URLRequest(url));
        Recorder recorder;
        recorder.attach(*connection);
        bool acted = false;
        auto act = [&] {
            acted = true;
            if (c.action == Action::Cancel)
                connection->cancel();
            else
                connection.reset();
        };
        // Wrap the recorder's callback of the trigger event so that it acts after recording.
        auto wrap = [&](auto& slot) {
            // The capture copies the recorder's callback before the slot is overwritten. act()
            // comes last because it may destroy the connection that owns this lambda, so nothing
            // captured is touched after it.
            slot = [inner = slot, &act](auto&&... args) {
                inner(args...);
                act();
            };
        };
        // Made a string so that the comparisons below look at the text and not at pointers.
        // "start" matches no slot; that case acts right after start(), before the loop has turned.
        std::string trigger = c.trigger;
        if (trigger == "response")
            wrap(connection->onResponse);
        else if (trigger == "data")
            wrap(connection->onData);
        else if (trigger == "redirect")
            wrap(connection->onRedirect);
        else if (trigger == "finish")
            wrap(connection->onFinish);
        else if (trigger == "failure")
            wrap(connection->onFailure);
        connection->start();
        if (trigger == "start")
            act();
        ASSERT_TRUE(loop.spinUntil([&] { return acted; }));

        // Let whatever would follow arrive: the dripping server notices the client has gone, and a
        // second connection runs to its end on the same loop.
        local.gate("drip").give();
        // A connection cancelled right after start() did not reach the server, so no disconnect
        // would come and waiting for one would fail.
        if (std::string(c.path) == "/drip" && trigger != "start") {
            EXPECT_TRUE(local.waitForDisconnects(1, kServerSeconds));
        }
        // Running this one to its end turns the loop many times, so a late event of the first
        // connection would have its chance to arrive before the list is compared.
        URLConnection sentinel(URLRequest(local.url("/file")));
        Recorder after;
        runToEnd(sentinel, after);
        EXPECT_EQ(after.eventList(), (Events {"response", "data", "finish"}));

        EXPECT_EQ(recorder.eventList(), c.expected);
        if (trigger == "start") {
            EXPECT_TRUE(local.seen("/drip").empty()) << "a cancelled connection went out";
        }
    }
}

TEST_F(URLConnectionTest, TwoConnectionsRunAtOnce)
{
    URLConnection first(URLRequest(server.url("/gate")));
    URLConnection second(URLRequest(server.url("/gate")));
    Recorder a;
    Recorder b;
    a.attach(first);
    b.attach(second);
    // Both are started before the loop turns. The /gate route answers 200 only when the two
    // requests are inside it together, so neither connection may hold up the other.
    first.start();
    second.start();
    ASSERT_TRUE(loop.spinUntil([&] { return a.ended() && b.ended(); }, 20));
    ASSERT_TRUE(a.response && b.response);
    EXPECT_EQ(a.response->statusCode, 200);
    EXPECT_EQ(b.response->statusCode, 200);
}

// A queue thread turns its own loop in 0.1 s slices while the main thread may cancel its connection.
TEST_F(URLConnectionTest, AConnectionRunsOnTheLoopOfTheWorkerThreadThatStartsIt)
{
    auto waitFor = [](const std::function<bool()>& cond) { return support::waitFor(cond, kServerSeconds); };
    // Runs one connection on a worker's own loop and returns its events. The worker publishes its
    // connection and loop under the lock, turns the loop until the end or until released, and then
    // waits for the release. Meanwhile the main thread runs the given action, releases the worker
    // and joins it.
    auto runOnWorker
        = [&](const std::string& url, const std::function<void(URLConnection&, Recorder&)>& meanwhile) {
              Recorder recorder;
              std::mutex lock;
              std::condition_variable changed;
              // Points to a local of the worker's function, so the main thread may use it only
              // before it sets released; the worker holds the connection alive for that long, up
              // to kServerWait.
              URLConnection* running = nullptr;
              RunLoop* workerLoop = nullptr;
              bool released = false;
              bool done = false;
              bool leftIdle = false;
              std::thread::id workerId;
              auto isReleased = [&] {
                  std::lock_guard guard(lock);
                  return released;
              };
              fnd::Thread worker([&](fnd::Thread&) {
                  RunLoop& own = RunLoop::current();
                  URLConnection connection {URLRequest(url)};
                  recorder.attach(connection);
                  connection.start();
                  {
                      std::lock_guard guard(lock);
                      running = &connection;
                      workerLoop = &own;
                      workerId = std::this_thread::get_id();
                  }
                  changed.notify_all();
                  // Release has to end this loop too, because a cancelled connection records
                  // neither finish nor failure.
                  while (!recorder.ended() && !isReleased())
                      own.runUntil(own.now() + 0.1);
                  {
                      std::unique_lock guard(lock);
                      // The connection must not go out of scope while the main thread may still
                      // call cancel() on it, even if the transfer has already ended.
                      changed.wait_for(guard, kServerWait, [&] { return released; });
                  }
                  own.runUntilIdle(); // the main thread's wake-up
                  // runUntil returns false when the loop has nothing to wait for. The connection
                  // still exists here, so this shows that an ended or cancelled transfer leaves
                  // nothing behind on the loop.
                  bool idle = !own.runUntil(own.now() + 0.1);
                  std::lock_guard guard(lock);
                  leftIdle = idle;
                  done = true;
                  changed.notify_all();
              });
              worker.start();
              {
                  std::unique_lock guard(lock);
                  EXPECT_TRUE(changed.wait_for(guard, kServerWait, [&] { return running != nullptr; }));
              }
              if (running)
                  meanwhile(*running, recorder);
              // A worker may be blocked in its slice, and the virtual clock does not move by
              // itself, so a posted empty task wakes its loop.
              if (workerLoop)
                  workerLoop->post([] {});
              {
                  std::lock_guard guard(lock);
                  released = true;
              }
              changed.notify_all();
              bool finished = waitFor([&] {
                  std::lock_guard guard(lock);
                  return done;
              });
              // A fallback so that join() can return. The test has failed by then, and the moved
              // clock also trips the check in TearDown.
              if (!finished)
                  clock().set(clock().now() + 1); // wakes a worker waiting on the virtual clock
              worker.join();
              EXPECT_TRUE(finished);
              EXPECT_TRUE(leftIdle) << "the loop still had something to wait for";
              // The worker has been joined, so the thread set can be read here without the lock.
              EXPECT_EQ(recorder.threads, std::set {workerId});
              return recorder.eventList();
          };

    // Runs to its end there.
    auto events = runOnWorker(
        server.url("/file"), [&](URLConnection&, Recorder& r) { waitFor([&] { return r.ended(); }); });
    EXPECT_EQ(events, (Events {"response", "data", "finish"}));

    // Cancelled from the main thread in the middle of the body: nothing more arrives on the worker, and the
    // transfer is torn down there (the server sees the client go).
    events = runOnWorker(server.url("/drip"), [&](URLConnection& connection, Recorder& r) {
        // Two events mean response and data, so the body has begun and the server is holding the
        // rest at the "drip" gate.
        waitFor([&] { return r.eventList().size() >= 2; });
        connection.cancel();
        // The gate is still shut at this point, so the server can learn of the cancel only from
        // the closed connection and not from a failed write of the remaining body.
        EXPECT_TRUE(server.waitForDisconnects(1, kServerSeconds)) << "the stalled transfer was not torn down";
        server.gate("drip").give();
    });
    // The end of the list is as important as its start: no data, finish or failure may follow the
    // cancel.
    EXPECT_EQ(events, (Events {"response", "data"}));
}

} // namespace
