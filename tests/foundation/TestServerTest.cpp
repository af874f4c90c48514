// The loopback test server the HTTP tests stand on, checked with a plain client of the HTTP library: what
// each scripted fault puts on the wire, and that gates let held requests by in the order they came.

#include "support/TestServer.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <memory>
#include <optional>
#include <string>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using support::RangeLie;
using support::TestReply;
using support::TestRequest;
using support::TestServer;

// What one request brought back. The status and headers are filled in only when the transfer
// succeeds, so after a broken one status stays 0 while body still holds the bytes that arrived.
struct Got {
    bool complete {false}; // the whole announced body arrived
    int status {0};
    std::string contentRange;
    std::optional<std::string> contentLength;
    std::string body;
};

Got get(const TestServer& server, const std::string& path, const httplib::Headers& headers = {})
{
    httplib::Client client("127.0.0.1", server.port());
    Got got;
    // The body is gathered by a receiver instead of being read from the result, since a failed
    // transfer gives no response to read it from. Returning true asks for more; false would cancel
    // the transfer.
    auto result = client.Get(path.c_str(), headers, [&](const char* data, std::size_t length) {
        got.body.append(data, length);
        return true;
    });
    got.complete = static_cast<bool>(result);
    if (result) {
        got.status = result->status;
        got.contentRange = result->get_header_value("Content-Range");
        if (result->has_header("Content-Length"))
            got.contentLength = result->get_header_value("Content-Length");
    }
    return got;
}

TEST(TestServer, FileRepliesDescribeTheAskedRangeOrTheLieTheyAreToldToTell)
{
    TestServer server;
    auto file = std::make_shared<const std::string>("0123456789");
    // The route captures lie by reference, so one route serves the whole table. The loop sets it
    // before each request, and get() returns only after that request has ended.
    RangeLie lie;
    server.get("/file",
        [&](const TestRequest& request) { return TestReply::file(file, request, "audio/mpeg", {}, lie); });
    struct Case {
        const char* name;
        const char* range;
        RangeLie lie;
        int status;
        const char* contentRange;
        const char* body;
    };
    // For the asked bytes 2-4 of ten, shiftStart 1 serves 3-4, extendEnd 3 serves 2-7, and
    // otherSize 1 changes just the announced total from 10 to 11. A start at 10 lies one past the
    // last byte, so the whole file comes with 200.
    const Case cases[] = {
        {"whole file", nullptr, {}, 200, "", "0123456789"},
        {"a range", "bytes=2-4", {}, 206, "bytes 2-4/10", "234"},
        {"to the end", "bytes=7-", {}, 206, "bytes 7-9/10", "789"},
        {"an end past the file", "bytes=8-20", {}, 206, "bytes 8-9/10", "89"},
        {"a start past the file", "bytes=10-", {}, 200, "", "0123456789"},
        // The HTTP library refuses a Range header it cannot read before any route sees the request.
        {"unreadable range", "items=2-4", {}, 416, "", ""},
        {"ignored", "bytes=2-4", {.ignoreRange = true}, 200, "", "0123456789"},
        {"start shifted", "bytes=2-4", {.shiftStart = 1}, 206, "bytes 3-4/10", "34"},
        {"end beyond the asked", "bytes=2-4", {.extendEnd = 3}, 206, "bytes 2-7/10", "234567"},
        {"another size", "bytes=2-4", {.otherSize = 1}, 206, "bytes 2-4/11", "234"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        lie = c.lie;
        httplib::Headers headers;
        if (c.range)
            headers.emplace("Range", c.range);
        const Got got = get(server, "/file", headers);
        // Complete speaks of the transfer, not of success: the 416 reply and the lies about the
        // range also arrive whole.
        EXPECT_TRUE(got.complete);
        EXPECT_EQ(got.status, c.status);
        EXPECT_EQ(got.contentRange, c.contentRange);
        EXPECT_EQ(got.body, c.body);
    }
}

TEST(TestServer, FaultsLieAboutTheLengthCutTheBodyOrHoldItAtAGate)
{
    TestServer server;
    TestReply chunked = TestReply::text("abcdef");
    chunked.framing = TestReply::Framing::Chunked;
    server.get("/chunked", chunked);
    TestReply longer = TestReply::text("abcdef");
    // Six bytes go out under an announced ten, so the client waits for four that do not come and
    // reports a failure.
    longer.announcedLength = 10;
    server.get("/longer", longer);
    TestReply cut = TestReply::text("abcdef");
    cut.cutAt = 2;
    server.get("/cut", cut);
    TestReply held = TestReply::text("abcdef");
    // The reply stops after "ab" and again after "abcd", both times at the same gate, so the body
    // needs two gives to get through.
    held.holds = {2, 4};
    held.gate = "held";
    server.get("/held", held);

    const Got whole = get(server, "/chunked");
    EXPECT_TRUE(whole.complete);
    EXPECT_EQ(whole.body, "abcdef");
    EXPECT_EQ(whole.contentLength, std::nullopt);

    const Got shortOfTheLength = get(server, "/longer");
    EXPECT_FALSE(shortOfTheLength.complete);
    EXPECT_EQ(shortOfTheLength.body, "abcdef");

    const Got cutShort = get(server, "/cut");
    EXPECT_FALSE(cutShort.complete);
    EXPECT_EQ(cutShort.body, "ab");

    Got released;
    // get() blocks until the body is complete, so it runs on its own thread while this one works
    // the gate. The result is read only after the join.
    std::thread client([&] { released = get(server, "/held"); });
    support::Gate& gate = server.gate("held");
    ASSERT_TRUE(gate.waitForWaiting(1));
    gate.give();
    ASSERT_TRUE(support::waitFor([&] { return gate.waiting() == 1; }, 20)) << "held again at the second hold";
    gate.give();
    client.join();
    EXPECT_TRUE(released.complete);
    EXPECT_EQ(released.body, "abcdef");
    EXPECT_EQ(server.hits("/held"), 1);
}

TEST(TestServer, AGateLetsHeldRequestsByInTheOrderTheyCame)
{
    TestServer server;
    server.get("/first", [&](const TestRequest&) {
        server.gate("hold").pass();
        return TestReply::text("first");
    });
    server.get("/second", [&](const TestRequest&) {
        server.gate("hold").pass();
        return TestReply::text("second");
    });
    support::Gate& gate = server.gate("hold");
    Got first, second;
    std::thread a([&] { first = get(server, "/first"); });
    // The first request must stand at the gate before the second starts; otherwise thread
    // scheduling would decide which came first.
    ASSERT_TRUE(gate.waitForWaiting(1));
    std::thread b([&] { second = get(server, "/second"); });
    ASSERT_TRUE(gate.waitForWaiting(2));
    // Both handlers are blocked inside pass(), so the server must have been serving two requests
    // at once.
    EXPECT_EQ(server.maxConcurrent(), 2);

    gate.give();
    a.join();
    EXPECT_EQ(first.body, "first");
    EXPECT_EQ(gate.waiting(), 1) << "the later request still waits";
    gate.give();
    b.join();
    EXPECT_EQ(second.body, "second");
}

TEST(TestServer, AHeldBodyNoticesItsClientGoing)
{
    TestServer server;
    // The hold at 5 falls right after "first", with a megabyte still to send, so the reply is
    // unfinished when the client leaves.
    TestReply held = TestReply::text("first" + std::string(1 << 20, 'x'));
    held.holds = {5};
    held.gate = "held";
    held.noticeClientGone = true;
    server.get("/held", held);

    // A raw socket lets the test drop the connection in the middle of the body without reading any
    // of it.
    const int socket = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(server.port()));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::connect(socket, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    const std::string request = "GET /held HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    ASSERT_EQ(::write(socket, request.data(), request.size()), static_cast<ssize_t>(request.size()));
    ASSERT_TRUE(server.gate("held").waitForWaiting(1));
    EXPECT_EQ(server.disconnects(), 0);
    ::close(socket);
    EXPECT_TRUE(server.waitForDisconnects(1));
    // No one called give(), so the count falls to 0 only because the held reply gave up its place
    // when the client went.
    EXPECT_EQ(server.gate("held").waiting(), 0);
}

TEST(TestServer, TheRouteAddedLastAnswersAndWhatCameIsRecorded)
{
    TestServer server;
    // This pattern also matches /ab, and the exact route added after it must win. Hits are counted
    // for the route that answered: /ab gives one to "/ab", and /ax gives one to "/a.*".
    server.get("/a.*", TestReply::text("any a"));
    server.get("/ab", TestReply::text("ab"));
    server.post("/form",
        [](const TestRequest& request) { return TestReply::text(std::to_string(request.body.size())); });

    EXPECT_EQ(get(server, "/ab").body, "ab");
    EXPECT_EQ(get(server, "/ax").body, "any a");
    EXPECT_EQ(get(server, "/nothing").status, 404);
    // A form body beyond the library's own 8 KiB limit for forms is read whole.
    httplib::Client client("127.0.0.1", server.port());
    auto posted = client.Post("/form", std::string(20000, 'f'), "application/x-www-form-urlencoded");
    ASSERT_TRUE(posted);
    EXPECT_EQ(posted->body, "20000");

    // The four are /ab, /ax, /nothing and /form; a request that no route answers is counted as
    // well.
    EXPECT_EQ(server.requests(), 4);
    EXPECT_EQ(server.hits("/ab"), 1);
    EXPECT_EQ(server.hits("/a.*"), 1);
    const auto last = server.last();
    ASSERT_TRUE(last);
    EXPECT_EQ(last->method, "POST");
    EXPECT_EQ(last->headerValue("content-type"), "application/x-www-form-urlencoded");
    EXPECT_FALSE(last->header("REMOTE_ADDR")) << "the server's own fields are left out";
    EXPECT_EQ(server.seen("/ab").size(), 1u);
}

} // namespace
