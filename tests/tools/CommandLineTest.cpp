// The command-line server prints where it listens, serves there and applies its flags.

#include "ServiceTestSupport.h"

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <regex>

extern char** environ;

namespace cattest {
namespace {

// The server binary of the same build.
std::string serverBinary()
{
    return RT_BUILD_DIR "/tools/catalogue-service/catalogue-service";
}

class ServerProcess {
public:
    explicit ServerProcess(std::vector<std::string> args)
    {
        args.insert(args.begin(), serverBinary());
        std::vector<char*> argv;
        for (auto& arg : args)
            argv.push_back(arg.data());
        argv.push_back(nullptr);
        int out[2];
        if (pipe(out) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        if (posix_spawn(&_pid, argv[0], &actions, nullptr, argv.data(), environ) != 0)
            _pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        close(out[1]);
        _out = out[0];
    }

    ~ServerProcess()
    {
        if (_pid > 0) {
            kill(_pid, SIGTERM);
            waitpid(_pid, nullptr, 0);
        }
        if (_out >= 0)
            close(_out);
    }

    // The first line the server prints (bounded wait).
    std::string firstLine()
    {
        std::string line;
        while (_out >= 0 && line.find('\n') == std::string::npos) {
            pollfd entry {_out, POLLIN, 0};
            if (poll(&entry, 1, 20000) <= 0)
                break;
            char buffer[256];
            ssize_t n = read(_out, buffer, sizeof buffer);
            if (n <= 0)
                break;
            line.append(buffer, static_cast<size_t>(n));
        }
        return line.substr(0, line.find('\n'));
    }

    int stopAndWait()
    {
        int status = -1;
        if (_pid > 0 && kill(_pid, SIGTERM) == 0 && waitpid(_pid, &status, 0) == _pid)
            _pid = -1;
        return status;
    }

private:
    pid_t _pid {-1};
    int _out {-1};
};

TEST(CommandLineTest, PrintsItsAddressServesAndStopsCleanlyOnTermination)
{
    ASSERT_TRUE(std::filesystem::exists(serverBinary())) << serverBinary();
    ServerProcess server({"--port", "0", "--no-prepare", "--update", "1", "--fault", "get_toplist=code:5"});
    std::smatch match;
    std::string line = server.firstLine();
    ASSERT_TRUE(std::regex_match(line, match, std::regex(R"(listening on http://127\.0\.0\.1:(\d+))")))
        << line;
    int port = std::stoi(match[1]);

    HttpResponse checkIn = httpGet(port, "/velquin/phone.htm?" + signedQuery("check_in", {}));
    EXPECT_EQ(checkIn.status, 200);
    EXPECT_EQ(checkIn.json()["data"]["isupdate"], 1);
    HttpResponse top
        = httpGet(port, "/velquin/phone.htm?" + signedQuery("get_toplist", {{"superiorid", "101"}}));
    EXPECT_EQ(top.json()["code"], 5);
    EXPECT_EQ(httpGet(port, "/velquin/phone.htm?" + signedQuery("check_in", {}, "otherkey")).status, 403);

    int status = server.stopAndWait();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

TEST(CommandLineTest, RefusesUnknownFlagsAndFaults)
{
    ASSERT_TRUE(std::filesystem::exists(serverBinary())) << serverBinary();
    for (std::vector<std::string> args :
        {std::vector<std::string> {"--bogus"}, {"--fault", "get_toplist=slow"}, {"--port", "99999"}}) {
        ServerProcess server(args);
        EXPECT_EQ(server.firstLine(), "") << args[0];
        int status = server.stopAndWait();
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2) << args[0];
    }
}

} // namespace
} // namespace cattest
