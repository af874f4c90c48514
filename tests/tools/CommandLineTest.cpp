// The command-line server prints where it listens, serves there and applies its flags.

#include "ServiceTestSupport.h"

#include <sys/wait.h>

#include <regex>

namespace cattest {
namespace {

const char* const kServer = "tools/catalogue-service/catalogue-service";

TEST(CommandLineTest, PrintsItsAddressServesAndStopsCleanlyOnTermination)
{
    // Port 0 lets the system pick a free port, so the test can't collide with another server, but
    // the real number has to be read from the line the server prints.
    ChildProcess server(
        kServer, {"--port", "0", "--no-prepare", "--update", "1", "--fault", "get_toplist=code:5"});
    ASSERT_TRUE(server.started());
    std::smatch match;
    std::string line = server.firstLine();
    // The whole line must match, so extra text around the address fails the test. match keeps
    // iterators into line, so line has to stay alive and unchanged while match[1] is used.
    ASSERT_TRUE(std::regex_match(line, match, std::regex(R"(listening on http://127\.0\.0\.1:(\d+))")))
        << line;
    int port = std::stoi(match[1]);

    HttpResponse checkIn = httpGet(port, "/velquin/phone.htm?" + signedQuery("check_in", {}));
    EXPECT_EQ(checkIn.status, 200);
    EXPECT_EQ(checkIn.json()["data"]["isupdate"], 1);
    HttpResponse top
        = httpGet(port, "/velquin/phone.htm?" + signedQuery("get_toplist", {{"superiorid", "101"}}));
    // The --fault rule comes back as the reply's own code, while check_in, which the rule doesn't
    // name, still answered normally above.
    EXPECT_EQ(top.json()["code"], 5);
    EXPECT_EQ(httpGet(port, "/velquin/phone.htm?" + signedQuery("check_in", {}, "otherkey")).status, 403);

    int status = server.terminate();
    // WEXITSTATUS has a meaning only after WIFEXITED holds, so the order matters. A server killed
    // by the signal itself fails the first half.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

TEST(CommandLineTest, MistakesAreNamedAndHelpGoesToStandardOutput)
{
    struct Case {
        std::vector<std::string> args;
        int status;
        const char* said; // on stderr, or on stdout for --help
    };
    const Case cases[] = {
        {{"--bogus"}, 2, "unknown option --bogus"},
        {{"--fault", "get_toplist=code:5,slow"}, 2,
            "unknown fault rule \"slow\" in --fault get_toplist=code:5,slow"},
        {{"--fault", "get_toplist"}, 2, "--fault needs NAME=RULES"},
        {{"--port", "99999"}, 2, "--port needs a number from 0 to 65535 (got 99999)"},
        {{"--port"}, 2, "--port needs a value"},
        {{"--help"}, 0, "usage: catalogue-service"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args[0]);
        ChildProcess server(kServer, c.args);
        ASSERT_TRUE(server.started());
        EXPECT_EQ(server.exitStatus(), c.status);
        // The expected status also picks the stream: 0 reads standard output, 2 reads standard
        // error.
        const std::string& text = c.status == 0 ? server.out() : server.err();
        EXPECT_NE(text.find(c.said), std::string::npos) << text;
        // Mistakes leave standard output unchecked, but help must leave standard error empty.
        if (c.status == 0) {
            EXPECT_EQ(server.err(), "");
        }
    }
}

TEST(CommandLineTest, ASecondCopyOnTheSamePortIsRefused)
{
    ChildProcess first(kServer, {"--port", "0", "--no-prepare"});
    std::smatch match;
    const std::string line = first.firstLine();
    ASSERT_TRUE(std::regex_match(line, match, std::regex(R"(listening on http://127\.0\.0\.1:(\d+))")))
        << line;

    // match[1] is the port the first server reported, so first must still be running here. The
    // refusal exits with 1, apart from the 2 used for mistakes in the arguments.
    ChildProcess second(kServer, {"--port", match[1], "--no-prepare"});
    EXPECT_EQ(second.exitStatus(), 1);
    EXPECT_NE(second.err().find("port " + match[1].str() + " is in use"), std::string::npos) << second.err();
    EXPECT_EQ(second.out(), "");
    // The first one still answers.
    EXPECT_EQ(httpGet(std::stoi(match[1]), "/velquin/phone.htm?" + signedQuery("check_in", {})).status, 200);
}

} // namespace
} // namespace cattest
