/*
 * Brings up the device root and the routes before a test, and takes them down in an order that
 * cannot block.
 */
#include "app/kit/FetchFixture.h"

namespace kittest {

void FetchFixture::SetUp()
{
    support::DeviceTest::SetUp();
    server.get("/text", support::TestReply::text("hello"));
    server.get("/missing", support::TestReply::text("gone", 404));
    addRoutes();
    ASSERT_TRUE(server.isRunning());
}

void FetchFixture::TearDown()
{
    // Responses held at a gate must be released first, or the pool's fetches could still be
    // waiting for them.
    server.openGates();
    pool.reset();
    server.stop();
    support::DeviceTest::TearDown();
}

std::shared_ptr<ProbeConn> FetchFixture::probe(std::optional<std::string> path)
{
    auto conn = std::make_shared<ProbeConn>();
    if (path)
        conn->address = server.url(*path);
    return conn;
}

} // namespace kittest
