#include "app/kit/FetchFixture.h"

#include "foundation/RunLoop.h"

#include <httplib.h>

namespace kittest {

void FetchFixture::SetUp()
{
    support::DeviceTest::SetUp();
    server.get("/text",
        [](const httplib::Request&, httplib::Response& res) { res.set_content("hello", "text/plain"); });
    server.get("/missing", [](const httplib::Request&, httplib::Response& res) {
        res.status = 404;
        res.set_content("gone", "text/plain");
    });
    addRoutes();
    ASSERT_TRUE(server.start());
}

void FetchFixture::TearDown()
{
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

bool FetchFixture::spinUntil(const std::function<bool()>& condition)
{
    return fnd::RunLoop::main().spinUntil(condition, 20);
}

} // namespace kittest
