// Connections to the service: slow clients neither hold up a normal request nor stay connected for ever.

#include "ServiceTestSupport.h"

#include <memory>
#include <vector>

namespace cattest {
namespace {

class ConnectionsTest : public ServiceTest {
protected:
    catsvc::Options options() const override
    {
        catsvc::Options fast;
        fast.readTimeoutSeconds = 1;
        return fast;
    }
};

TEST_F(ConnectionsTest, SlowClientsNeitherHoldANormalRequestNorStay)
{
    // Clients that begin a request head and then say nothing more.
    std::vector<std::unique_ptr<RawConnection>> slow;
    for (int i = 0; i < 8; ++i) {
        slow.push_back(std::make_unique<RawConnection>(port));
        ASSERT_TRUE(slow.back()->send("GET /web/a.html HTTP/1.1\r\nHost: 127.0.0.1\r\n"));
    }
    EXPECT_EQ(command("check_in", {}).status, 200);
    for (auto& connection : slow) {
        EXPECT_FALSE(connection->readBody(0));
        EXPECT_TRUE(connection->closedByPeer());
        EXPECT_FALSE(connection->response().received);
    }
}

TEST_F(ConnectionsTest, KeptConnectionsServeRequestsOneAfterAnother)
{
    // Two requests on one connection, the first with a body, each with its own "Range".
    RawConnection connection(port);
    const std::string form = signedQuery("check_in", {});
    ASSERT_TRUE(connection.send("POST /velquin/phone.htm HTTP/1.1\r\nHost: 127.0.0.1\r\nRange: bytes=abc\r\n"
                                "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: "
        + std::to_string(form.size()) + "\r\n\r\n" + form
        + "GET /web/a.html HTTP/1.1\r\nHost: 127.0.0.1\r\nRange: bytes=0-1,x\r\nConnection: close\r\n\r\n"));
    ASSERT_TRUE(connection.readBody(0));
    while (connection.readBody(1 << 20)) { }
    ASSERT_TRUE(connection.closedByPeer());
    EXPECT_EQ(connection.response().status, 200);
    const std::string& all = connection.response().body;
    EXPECT_NE(all.find("\"code\":1"), std::string::npos) << all;
    EXPECT_NE(all.find("HTTP/1.1 200"), std::string::npos) << all;
    EXPECT_NE(all.find("铃声活动"), std::string::npos) << all;
}

} // namespace
} // namespace cattest
