/*
 * Runs single fetches against the test server and checks the order, thread and number of their
 * hooks, then tests header parsing with no server at all. Fetches go through the fixture's pool
 * and record their hooks as a story that the tests compare word for word. In the idle-timer test
 * the clock is moved by hand with advance and the body is released by passes, so the outcome does
 * not hang on real delays. HeaderProbe feeds headers straight to the parser.
 */
#include "app/kit/FetchFixture.h"

#include "kit/ZelURLConn.h"

#include "foundation/RunLoop.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

using kittest::ProbeConn;

// The completion target: notes where and when it was called.
struct Completion {
    void done(ZelOperation& operation)
    {
        thread = std::this_thread::get_id();
        // The worker waits for this call before it finishes, so the operation must still be
        // unfinished here.
        operationFinishedMeanwhile = operation.isFinished();
        ++calls;
    }
    std::thread::id thread;
    // Starts true so that a completion that never ran fails the check for false.
    bool operationFinishedMeanwhile {true};
    int calls {0};
};

class ZelURLConnTest : public kittest::FetchFixture {
protected:
    ZelURLConnTest()
        : FetchFixture(90)
    {
    }
    void addRoutes() override
    {
        using support::TestReply;
        // Sends the Range header back as the body, so a test can read there what reached the
        // server.
        server.get("/echo", [](const support::TestRequest& request) {
            return TestReply::text(request.header("Range").value_or("none"));
        });
        TestReply redirect = TestReply::text("", 302);
        redirect.headers.emplace_back("Location", server.url("/echo"));
        server.get("/redirect", redirect);
        // Three chunks of 100 bytes; each after the first waits for a pass.
        TestReply drip
            = TestReply::text(std::string(100, 'a') + std::string(100, 'b') + std::string(100, 'c'), 200,
                "application/octet-stream");
        drip.holds = {100, 200};
        drip.gate = "drip";
        server.get("/drip", drip);
    }
};

// A missing address is not a failure: neither willRun nor the failure hook appears in the story,
// and the completion still runs once.
TEST_F(ZelURLConnTest, NoAddressEndsWithoutConnectionAndCompletesOnMainWhileTheWorkerWaits)
{
    auto conn = probe(std::nullopt);
    auto target = std::make_shared<Completion>();
    conn->setCallbackSelector(&Completion::done, target);
    ASSERT_TRUE(pool->addOperation(conn));
    ASSERT_TRUE(spinUntil([&] { return conn->isFinished(); }));

    EXPECT_EQ(conn->story(), "makeURL didFinished");
    EXPECT_FALSE(conn->isError());
    EXPECT_EQ(target->calls, 1);
    EXPECT_EQ(target->thread, std::this_thread::get_id());
    EXPECT_FALSE(target->operationFinishedMeanwhile);
    EXPECT_NE(conn->events().front().thread, std::this_thread::get_id());
}

TEST_F(ZelURLConnTest, CancelledBeforeItStartsRunsNothingButItsFailureHook)
{
    auto conn = probe("/text");
    auto target = std::make_shared<Completion>();
    conn->setCallbackSelector(&Completion::done, target);
    conn->cancel();
    // The add succeeds though the fetch is already cancelled, and by its return the failure hook
    // has run on this thread.
    ASSERT_TRUE(pool->addOperation(conn));

    EXPECT_TRUE(conn->isFinished());
    EXPECT_TRUE(conn->isCancelled());
    EXPECT_TRUE(conn->isError());
    EXPECT_EQ(conn->story(), "fail none");
    EXPECT_EQ(conn->events().front().thread, std::this_thread::get_id());
    // The main loop is drained first; otherwise a completion posted but not yet run would also
    // show zero calls.
    fnd::RunLoop::main().runUntilIdle();
    EXPECT_EQ(target->calls, 0);
    EXPECT_EQ(server.requests(), 0);
}

TEST_F(ZelURLConnTest, ErrorStatusEndsAsAFailureWithoutError)
{
    auto conn = probe("/missing");
    pool->addOperation(conn);
    ASSERT_TRUE(spinUntil([&] { return conn->isFinished(); }));

    // The status alone makes it an error: the failure hook runs with no error to pass on, shown as
    // "none", and finish does not run.
    EXPECT_TRUE(conn->isError());
    EXPECT_EQ(conn->status(), 404);
    EXPECT_EQ(conn->story(), "makeURL willRun response 404 fail none didFinished");
}

TEST_F(ZelURLConnTest, SuccessDeliversTheBodyAndFinishes)
{
    auto conn = probe("/text");
    pool->addOperation(conn);
    ASSERT_TRUE(spinUntil([&] { return conn->isFinished(); }));

    EXPECT_FALSE(conn->isError());
    EXPECT_EQ(conn->status(), 200);
    EXPECT_EQ(conn->body(), "hello");
    EXPECT_EQ(conn->contentLength(), 5);
    EXPECT_EQ(conn->count("finish"), 1);
    EXPECT_EQ(conn->count("fail none"), 0);
}

// The 302 points to /echo, whose body is the Range header it received, so the range must have been
// carried to the second request.
TEST_F(ZelURLConnTest, RedirectCarriesTheRangeHeaderTheHookSet)
{
    auto conn = probe("/redirect");
    conn->range = "bytes=5-9";
    pool->addOperation(conn);
    ASSERT_TRUE(spinUntil([&] { return conn->isFinished(); }));

    EXPECT_FALSE(conn->isError());
    EXPECT_EQ(conn->body(), "bytes=5-9");
    EXPECT_EQ(conn->finalURL(), server.url("/echo"));
}

TEST_F(ZelURLConnTest, IdleTimerCountsOnlySilence)
{
    EXPECT_EQ(ZelURLConn::kIdleTimeout, 30.0);
    auto conn = probe("/drip");
    pool->addOperation(conn);
    auto received = [&](std::size_t n) { return spinUntil([&] { return conn->body().size() >= n; }); };
    ASSERT_TRUE(received(100));

    // A chunk every 20 s keeps it alive, though more than 30 s pass in all.
    advance(20);
    server.gate("drip").give();
    // The chunk has to arrive before the clock moves again, or the two advances would add up to 40
    // s of silence, past the 30 s limit.
    ASSERT_TRUE(received(200));
    advance(20);
    server.gate("drip").give();
    ASSERT_TRUE(received(300));
    ASSERT_TRUE(spinUntil([&] { return conn->isFinished(); }));
    EXPECT_FALSE(conn->isError());
    EXPECT_EQ(conn->count("finish"), 1);

    // 30 s of silence ends the next one.
    auto silent = probe("/drip");
    pool->addOperation(silent);
    ASSERT_TRUE(spinUntil([&] { return silent->body().size() >= 100; }));
    // Exactly the timeout, so reaching it is enough to end the fetch. The 100 bytes already
    // received stay in the body.
    advance(30);
    ASSERT_TRUE(spinUntil([&] { return silent->isFinished(); }));
    EXPECT_TRUE(silent->isError());
    EXPECT_EQ(silent->count("fail none"), 1);
    EXPECT_EQ(silent->count("finish"), 0);
    EXPECT_EQ(silent->body().size(), 100u);
}

TEST_F(ZelURLConnTest, CancelFromAnotherThreadReturnsAtOnceAndEndsOnTheFetchThread)
{
    auto conn = probe("/drip");
    pool->addOperation(conn);
    ASSERT_TRUE(spinUntil([&] { return conn->body().size() >= 100; }));
    const auto fetchThread = conn->events().front().thread;

    std::thread canceller([&] { conn->cancel(); });
    // The server still holds the second chunk, so this join shows that cancel does not wait for
    // more data to come.
    canceller.join();
    EXPECT_TRUE(conn->isCancelled());
    // Frees the server from its two remaining holds. The story below still has one data event, so
    // nothing that arrives after the cancel is delivered.
    server.gate("drip").give(2);
    ASSERT_TRUE(spinUntil([&] { return conn->isFinished(); }));

    EXPECT_TRUE(conn->isError());
    EXPECT_EQ(conn->story(), "makeURL willRun response 200 data 100 fail none didFinished");
    for (const auto& event : conn->events())
        EXPECT_EQ(event.thread, fetchThread) << event.what;
}

// Here cancel is called on the fetch's own thread in the middle of its work. No data follows, and
// the failure hook runs once, not once for the cancel and again at the end.
TEST_F(ZelURLConnTest, CancelInsideItsOwnHookRunsTheFailureHookThereOnce)
{
    auto conn = probe("/text");
    conn->afterResponse = [](ProbeConn& self) { self.cancel(); };
    pool->addOperation(conn);
    ASSERT_TRUE(spinUntil([&] { return conn->isFinished(); }));

    EXPECT_EQ(conn->story(), "makeURL willRun response 200 fail none didFinished");
    EXPECT_TRUE(conn->isError());
}

// Header parsing: each row is a set of response fields and what the fetch makes of them.
struct HeaderCase {
    const char* name;
    std::vector<std::pair<std::string, std::string>> fields;
    // All three parts are -1 when the field is absent or cannot be used.
    ZelURLConn::ContentRangeValue range;
    // 1 for exactly "bytes", otherwise 0.
    std::int32_t acceptRanges;
    std::int64_t contentLength;
    std::optional<double> lastModified;
};

// Opens the header parser to the tests, so that no pool or connection is needed.
class HeaderProbe : public ProbeConn {
public:
    void take(const fnd::HTTPHeaders& headers) { proccessHTTPResponseHeaders(headers); }
};

TEST(ZelURLConnHeaders, FieldsAreParsedFromTheResponse)
{
    const std::vector<HeaderCase> cases = {
        {"range", {{"Content-Range", "bytes 100-199/1000"}, {"Accept-Ranges", "bytes"}}, {100, 199, 1000}, 1,
            0, std::nullopt},
        {"open range", {{"content-range", "BYTES 100-/1000"}}, {100, 999, 1000}, 0, 0, std::nullopt},
        {"no range", {{"Content-Length", "5242880"}}, {-1, -1, -1}, 0, 5242880, std::nullopt},
        {"unsatisfied", {{"Content-Range", "bytes */1000"}}, {-1, -1, -1}, 0, 0, std::nullopt},
        {"garbage", {{"Content-Range", "items 1-2/3"}, {"Accept-Ranges", "none"}}, {-1, -1, -1}, 0, 0,
            std::nullopt},
        {"ranges spelled otherwise", {{"Accept-Ranges", "Bytes"}}, {-1, -1, -1}, 0, 0, std::nullopt},
        {"http date", {{"Last-Modified", "Sun, 06 Nov 1994 08:49:37 GMT"}}, {-1, -1, -1}, 0, 0, 784111777.0},
        {"bad date", {{"Last-Modified", "yesterday"}}, {-1, -1, -1}, 0, 0, std::nullopt},
    };
    for (const auto& c : cases) {
        // A new probe for each row keeps the values of one row out of the next.
        HeaderProbe probe;
        fnd::HTTPHeaders headers;
        for (const auto& [name, value] : c.fields)
            headers.add(name, value);
        probe.take(headers);
        EXPECT_EQ(probe.contentRange().first, c.range.first) << c.name;
        EXPECT_EQ(probe.contentRange().last, c.range.last) << c.name;
        EXPECT_EQ(probe.contentRange().full, c.range.full) << c.name;
        EXPECT_EQ(probe.acceptRanges(), c.acceptRanges) << c.name;
        EXPECT_EQ(probe.contentLength(), c.contentLength) << c.name;
        EXPECT_EQ(probe.lastModified().has_value(), c.lastModified.has_value()) << c.name;
        if (c.lastModified && probe.lastModified()) {
            EXPECT_EQ(probe.lastModified()->secondsSince1970, *c.lastModified) << c.name;
        }
    }
}

TEST(ZelURLConnHeaders, RangeAndDateChecks)
{
    HeaderProbe probe;
    fnd::HTTPHeaders headers;
    headers.add("Content-Range", "bytes 100-199/1000");
    headers.add("Content-Length", "100");
    headers.add("Last-Modified", "Sun, 06 Nov 1994 08:49:37 GMT");
    probe.take(headers);

    struct RangeCase {
        std::int64_t offset, length, full;
        bool expected;
    };
    // The header covers 199 - 100 + 1 = 100 bytes. The other rows each spoil one value: a length
    // of -1 is no wildcard, and offset 0 or full size 999 fail too.
    for (const auto& c : std::vector<RangeCase> {
             {100, 100, 1000, true}, {100, -1, 1000, false}, {0, 100, 1000, false}, {100, 100, 999, false}}) {
        EXPECT_EQ(probe.checkContentRangeWithExpectedOffset(c.offset, c.length, c.full), c.expected)
            << c.offset << " " << c.length << " " << c.full;
    }
    // With nothing to compare, either no expected date or no Last-Modified received, the check
    // passes. Otherwise the seconds must agree, and one second more fails.
    EXPECT_TRUE(probe.checkLastModifiedWithExpectedDate(std::nullopt));
    EXPECT_TRUE(probe.checkLastModifiedWithExpectedDate(fnd::Date {784111777}));
    EXPECT_FALSE(probe.checkLastModifiedWithExpectedDate(fnd::Date {784111778}));
    EXPECT_TRUE(HeaderProbe().checkLastModifiedWithExpectedDate(fnd::Date {1}));
}

} // namespace
