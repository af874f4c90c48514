/*
 * Checks that a transfer falls silent once it is ended and that the network indicator is counted
 * up and down with it. The server sends a reply in two chunks and holds the second at a gate named
 * in the request, so a test decides when the rest arrives. Silence is shown by opening the gate,
 * running another transfer on the same loop and moving the clock past the time-out.
 */
#include "network/URLTransfer.h"
#include "network/NetworkActivity.h"

#include "foundation/RunLoop.h"
#include "support/TestRoot.h"
#include "support/TestServer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class URLTransferTest : public support::DeviceTest {
protected:
    void SetUp() override
    {
        support::DeviceTest::SetUp();
        // A first chunk, then the rest once the test lets it go at the gate the request names.
        server.get("/chunks", [](const support::TestRequest& request) {
            auto reply = support::TestReply::text("firstsecond");
            reply.framing = support::TestReply::Framing::Chunked;
            // "first" is five bytes, so the reply pauses there with "second" still to come.
            reply.holds = {5};
            // The gate name is what follows the five characters of "gate=", so the target must
            // contain them: /chunks?gate=more-data gives more-data.
            reply.gate = request.target.substr(request.target.find("gate=") + 5);
            return reply;
        });
        server.get("/text", support::TestReply::text("x"));
        ASSERT_TRUE(server.isRunning());
    }
    void TearDown() override
    {
        server.stop();
        support::DeviceTest::TearDown();
    }
    static bool spinUntil(const std::function<bool()>& condition)
    {
        return fnd::RunLoop::main().spinUntil(condition, 20);
    }
    // Another transfer on the same loop, run to its end: whatever the first could still deliver has come.
    void drainTheLoop()
    {
        URLTransfer other;
        bool done = false;
        URLTransfer::Delegate delegate;
        delegate.onFinish = [&] { done = true; };
        delegate.onFailure = [&](const fnd::URLError&) { done = true; };
        other.start(fnd::URLRequest(server.url("/text")), std::move(delegate), 30);
        ASSERT_TRUE(spinUntil([&] { return done; }));
    }

    support::TestServer server;
};

TEST_F(URLTransferTest, EndedInsideOneOfItsCallbacksItCallsNothingMoreAndLetsGoOfTheIndicator)
{
    struct Case {
        const char* endIn;
        std::vector<std::string> heard;
    };
    const Case cases[] = {
        {"response", {"response"}},
        {"data", {"response", "data first"}},
        {"finish", {"response", "data first", "data second", "finish"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.endIn);
        // A gate for each case, so one opened earlier does not release the next case's chunk.
        const std::string gate = std::string("more-") + c.endIn;
        URLTransfer transfer;
        std::vector<std::string> heard;
        auto hear = [&](std::string what) {
            heard.push_back(what);
            // A prefix match: "data" fits "data first", so that case ends at the first chunk and
            // "data second" must not be heard.
            if (what.rfind(c.endIn, 0) == 0)
                transfer.end();
            if (what == "data first")
                server.gate(gate).give();
        };
        URLTransfer::Delegate delegate;
        delegate.onResponse = [&](const fnd::URLResponse&) { hear("response"); };
        delegate.onData
            = [&](const fnd::Data& chunk) { hear("data " + std::string(chunk.begin(), chunk.end())); };
        delegate.onFinish = [&] { hear("finish"); };
        delegate.onFailure = [&](const fnd::URLError&) { hear("failure"); };
        delegate.onTimeOut = [&] { hear("time-out"); };
        transfer.start(fnd::URLRequest(server.url("/chunks?gate=" + gate)), std::move(delegate), 30);
        EXPECT_TRUE(transfer.isRunning());
        EXPECT_EQ(NetworkActivity::count(), 1) << "the indicator shows from the start";

        ASSERT_TRUE(spinUntil([&] { return !transfer.isRunning(); }));
        EXPECT_EQ(NetworkActivity::count(), 0);
        // In the response case nothing has opened the gate yet. Doing it here lets the held chunk
        // go, so a transfer that still listened would be caught.
        server.gate(gate).give();
        drainTheLoop();
        advance(60); // a time-out that was not stopped would fire now
        EXPECT_EQ(heard, c.heard);
    }
}

TEST_F(URLTransferTest, TheIndicatorCanWaitForTheFirstChunk)
{
    URLTransfer transfer;
    std::vector<int> shown;
    URLTransfer::Delegate delegate;
    delegate.onResponse = [&](const fnd::URLResponse&) { shown.push_back(NetworkActivity::count()); };
    delegate.onData = [&](const fnd::Data&) {
        shown.push_back(NetworkActivity::count());
        // Runs for both chunks; the first call is what lets the second chunk go.
        server.gate("more-indicator").give();
    };
    delegate.onFinish = [&] { shown.push_back(NetworkActivity::count()); };
    transfer.start(fnd::URLRequest(server.url("/chunks?gate=more-indicator")), std::move(delegate), 30,
        URLTransfer::Activity::FromFirstData);
    EXPECT_EQ(NetworkActivity::count(), 0);
    ASSERT_TRUE(spinUntil([&] { return !transfer.isRunning(); }));
    // No count at the response, one from the first chunk through the second, and back to none by
    // the time finish is called.
    EXPECT_EQ(shown, (std::vector<int> {0, 1, 1, 0}));
}

} // namespace
