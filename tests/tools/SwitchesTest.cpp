// Test switches spoil exactly the responses they name, and the counters see every accepted request.

#include "ServiceTestSupport.h"

using nlohmann::json;

namespace cattest {
namespace {

class SwitchesTest : public ServiceTest {
protected:
    const std::map<std::string, std::string> topArgs
        = {{"toptype", "1"}, {"objtype", "1"}, {"superiorid", "101"}, {"start", "0"}, {"records", "20"}};
};

struct FaultCase {
    const char* name;
    catsvc::Fault fault;
    int status;
    const char* contentType;
    bool json; // the body parses as JSON
    int code; // its "code" when it is an object; -2 for an array
    bool complete;
};

// Each case clears the previous fault and sends the same request, so differences between the
// replies come from the fault alone. A status fault also turns the code into 0, while a content
// type fault leaves it at 1.
TEST_F(SwitchesTest, EachFaultSpoilsTheReplyInItsOwnWay)
{
    const FaultCase cases[] = {
        {"none", {}, 200, "application/json; charset=utf-8", true, 1, true},
        {"reply code", fault([](auto& f) { f.replyCode = 0; }), 200, "application/json; charset=utf-8", true,
            0, true},
        {"status", fault([](auto& f) { f.httpStatus = 500; }), 500, "application/json; charset=utf-8", true,
            0, true},
        {"not JSON", fault([](auto& f) { f.body = catsvc::FaultBody::NotJson; }), 200,
            "text/html; charset=utf-8", false, 0, true},
        {"array", fault([](auto& f) { f.body = catsvc::FaultBody::JsonArray; }), 200,
            "application/json; charset=utf-8", true, -2, true},
        {"content type", fault([](auto& f) { f.contentType = "text/plain"; }), 200, "text/plain", true, 1,
            true},
        {"truncated", fault([](auto& f) { f.truncateAt = 10; }), 200, "application/json; charset=utf-8",
            false, 0, false},
    };
    for (const auto& c : cases) {
        service->clearFaults();
        // Wrapping the literal in std::string compares text; two const char pointers would compare
        // addresses.
        if (c.name != std::string("none"))
            service->setFault("get_toplist", c.fault);
        HttpResponse response = command("get_toplist", topArgs);
        EXPECT_EQ(response.status, c.status) << c.name;
        EXPECT_EQ(response.header("Content-Type"), c.contentType) << c.name;
        EXPECT_EQ(response.complete, c.complete) << c.name;
        json body = response.json();
        EXPECT_EQ(!body.is_discarded(), c.json) << c.name;
        // value() throws on anything that is not an object, so a body that did not parse is
        // skipped and an array is mapped to -2. An object without a code gives -1, which no case
        // expects.
        if (c.json) {
            EXPECT_EQ(body.is_array() ? -2 : body.value("code", -1), c.code) << c.name;
        }
        if (!c.complete) {
            EXPECT_EQ(response.body.size(), 10u) << c.name;
        }
    }
    // One hit per case: a request counts once it is accepted, even when its reply is cut short or
    // carries status 500.
    EXPECT_EQ(service->hits("get_toplist"), 7);
}

TEST_F(SwitchesTest, FaultsLastTheirCountAndTheWildcardYieldsToANamedOne)
{
    catsvc::Fault once;
    once.httpStatus = 503;
    once.times = 1;
    service->setFault("get_toplist", once);
    EXPECT_EQ(command("get_toplist", topArgs).status, 503);
    EXPECT_EQ(command("get_toplist", topArgs).status, 200);

    catsvc::Fault all;
    all.replyCode = 7;
    service->setFault("*", all);
    catsvc::Fault named;
    named.httpStatus = 404;
    service->setFault("feedback", named);
    // check_in has no fault of its own and takes the wildcard's code 7; feedback has one, so it
    // gets 404 instead.
    EXPECT_EQ(reply("check_in", {})["code"], 7);
    EXPECT_EQ(command("feedback", {{"content", "x"}}).status, 404);
    service->clearFaults();
    EXPECT_EQ(reply("check_in", {})["code"], 1);
}

TEST_F(SwitchesTest, StalledBodyHoldsAfterItsFirstBytesUntilReleased)
{
    // Fetched before the fault is set, as the reference for both the partial and the final body.
    std::string whole = command("get_toplist", topArgs).body;
    catsvc::Fault stall;
    stall.stallAt = 100;
    service->setFault("get_toplist", stall);
    RawConnection connection(port);
    ASSERT_TRUE(connection.send(getRequest(port, entryPath() + "?" + signedQuery("get_toplist", topArgs))));
    ASSERT_TRUE(connection.readBody(100));
    // The client can have its 100 bytes before the service's thread registers the stall. Waiting
    // for the count first gives the silence check below its meaning, because the thread is then
    // known to be holding.
    ASSERT_TRUE(waitUntil([&] { return service->heldStalls() == 1; }));
    EXPECT_TRUE(connection.nothingPending());
    HttpResponse partial = connection.response();
    EXPECT_EQ(partial.body, whole.substr(0, 100));
    EXPECT_EQ(partial.header("Content-Length"), std::to_string(whole.size()));

    service->releaseStalls();
    // readBody counts from the start of the body, so the full size is asked for and not the
    // remainder.
    ASSERT_TRUE(connection.readBody(whole.size()));
    EXPECT_EQ(connection.response().body, whole);
    EXPECT_EQ(service->heldStalls(), 0);
}

TEST_F(SwitchesTest, DrippedBodyComesPieceByPiece)
{
    std::string whole = command("get_toplist", topArgs).body;
    catsvc::Fault drip;
    drip.dripBytes = 16;
    service->setFault("get_toplist", drip);
    RawConnection connection(port);
    ASSERT_TRUE(connection.send(getRequest(port, entryPath() + "?" + signedQuery("get_toplist", topArgs))));
    for (size_t received = 16; received <= 48; received += 16) {
        ASSERT_TRUE(connection.readBody(received));
        // A piece must be on hold before the next release. With 16 bytes received, releaseDrips(1)
        // lets out bytes 17 to 32, and the next release 33 to 48.
        ASSERT_TRUE(waitUntil([&] { return service->heldDrips() == 1; }));
        EXPECT_TRUE(connection.nothingPending());
        EXPECT_EQ(connection.response().body, whole.substr(0, received));
        service->releaseDrips(1);
    }
    // A piece holds at least one byte, so as many releases as the body has bytes are enough for
    // the rest.
    service->releaseDrips(static_cast<int>(whole.size()));
    ASSERT_TRUE(connection.readBody(whole.size()));
    EXPECT_EQ(connection.response().body, whole);

    // With an interval the pieces come by themselves.
    drip.dripBytes = 400;
    drip.dripIntervalMs = 5;
    // Setting the fault again under the same name replaces the held form with the timed one, which
    // needs no releaseDrips.
    service->setFault("get_toplist", drip);
    HttpResponse timed = command("get_toplist", topArgs);
    EXPECT_TRUE(timed.complete);
    EXPECT_EQ(timed.body, whole);
}

TEST_F(SwitchesTest, StoppingReleasesHeldResponses)
{
    catsvc::Fault stall;
    // Zero is a real position here: the response is held before its first body byte.
    stall.stallAt = 0;
    service->setFault("check_in", stall);
    RawConnection connection(port);
    ASSERT_TRUE(connection.send(getRequest(port, entryPath() + "?" + signedQuery("check_in", {}))));
    ASSERT_TRUE(waitUntil([&] { return service->heldStalls() == 1; }));
    service->stop();
    EXPECT_FALSE(service->running());
    // The result is ignored because the peer may close without sending a body byte; the read is
    // there to take in whatever stop() let go.
    connection.readBody(1);
    EXPECT_FALSE(connection.response().complete);
}

TEST_F(SwitchesTest, CountersCountAcceptedRequestsPerNameAndReset)
{
    reply("check_in", {});
    reply("check_in", {});
    reply("login", {{"type", "1"}, {"autoregister", "1"}});
    // Signed with another key, so it adds one refusal and leaves check_in at 2 hits.
    httpGet(port, entryPath() + "?" + signedQuery("check_in", {}, "badkey"));
    EXPECT_EQ(service->hits("check_in"), 2);
    EXPECT_EQ(service->hits("login"), 1);
    EXPECT_EQ(service->hits("get_toplist"), 0);
    EXPECT_EQ(service->refusals(), 1);
    // The reset takes the refusals back to 0 together with the hits.
    service->resetHits();
    EXPECT_EQ(service->hits("check_in"), 0);
    EXPECT_EQ(service->refusals(), 0);
    reply("check_in", {});
    EXPECT_EQ(service->hits("check_in"), 1);
}

// Parsing needs no running service, hence a plain TEST. Rules are joined by commas, and a content
// type may hold a semicolon, a space and an equals sign. Zero is valid as a stall position but not
// as a drip size.
TEST(FaultRulesTest, ReadsTheCommandLineForm)
{
    struct {
        const char* rules;
        bool ok;
        std::function<bool(const catsvc::Fault&)> check;
    } const cases[] = {
        {"code:0", true, [](const auto& f) { return f.replyCode == 0; }},
        {"status:500,times:2", true, [](const auto& f) { return f.httpStatus == 500 && f.times == 2; }},
        {"notjson", true, [](const auto& f) { return f.body == catsvc::FaultBody::NotJson; }},
        {"array", true, [](const auto& f) { return f.body == catsvc::FaultBody::JsonArray; }},
        {"type:audio/mp4; charset=x", true,
            [](const auto& f) { return f.contentType == "audio/mp4; charset=x"; }},
        {"truncate:100", true, [](const auto& f) { return f.truncateAt == 100; }},
        {"stall:0", true, [](const auto& f) { return f.stallAt == 0; }},
        {"drip:64:200", true, [](const auto& f) { return f.dripBytes == 64 && f.dripIntervalMs == 200; }},
        {"status:99", false, nullptr},
        {"drip:0:10", false, nullptr},
        {"code:x", false, nullptr},
        {"slow", false, nullptr},
        {"", false, nullptr},
    };
    for (const auto& c : cases) {
        auto parsed = catsvc::parseFault(c.rules);
        EXPECT_EQ(parsed.has_value(), c.ok) << c.rules;
        // Rejected rules carry a null check, and calling an empty std::function throws
        // std::bad_function_call.
        if (parsed && c.check) {
            EXPECT_TRUE(c.check(*parsed)) << c.rules;
        }
    }
}

} // namespace
} // namespace cattest
