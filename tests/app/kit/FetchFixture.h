#pragma once

// The fixture of the fetch and pool tests: a device root, a loopback server with the routes they share
// ("/text" answers "hello", "/missing" a 404) and the ones a suite adds in addRoutes(), a pool five wide, and
// a watchdog. TearDown lets the pool's threads go first, closing their connections, so that the server
// stops at once.

#include "app/kit/ProbeConn.h"

#include "kit/ZelURLConnPool.h"

#include "support/TestEnvironment.h"
#include "support/TestRoot.h"
#include "support/TestServer.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace kittest {

class FetchFixture : public support::DeviceTest {
protected:
    explicit FetchFixture(double watchdogSeconds)
        : watchdog(watchdogSeconds)
    {
    }

    void SetUp() override;
    void TearDown() override;
    // Routes of the suite, added before the server starts.
    virtual void addRoutes() { }

    // A fetch of the server's path; without a path it has no address.
    std::shared_ptr<ProbeConn> probe(std::optional<std::string> path);

    support::Watchdog watchdog;
    support::TestServer server;
    std::shared_ptr<ZelURLConnPool> pool = ZelURLConnPool::initForPool();
};

} // namespace kittest
