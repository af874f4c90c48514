/*
 * Gives the tests a small HTTP client on raw sockets, two ways to sign a request and a wrapper
 * around child processes. A signed query goes out through a RawConnection, which gathers the bytes
 * that come back; response() then parses them without reading any more. ChildProcess puts a
 * program's output on two pipes that are drained only inside its own reading calls, so a test has
 * to wait through those before it looks at the output. ServiceTest starts a service for each test
 * and stops it afterwards. The reading loops share one time bound.
 */
#include "ServiceTestSupport.h"

#include "foundation/Crypto.h"
#include "foundation/Files.h"
#include "foundation/Strings.h"
#include "support/CommandOutput.h"

#include "support/TemporaryFolder.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

// POSIX leaves this declaration to the program. It is handed to posix_spawn so that a child gets
// the same environment as the test.
extern char** environ;

namespace cattest {

namespace {

constexpr int kReadBoundMs = 20000;

// Only ASCII letters change, whatever the locale. Header names pass through here both when stored
// and when looked up, so "Content-Length" finds "content-length".
std::string lower(std::string text)
{
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// Python signer: argv[1] holds the arguments as JSON, argv[2] the key, argv[3] "lenient" or "strict".
const char* kPythonSigner = R"PY(
import sys, json, hashlib, urllib.parse
args = json.load(open(sys.argv[1], encoding="utf-8"))
key = sys.argv[2]
lenient = sys.argv[3] == "lenient"
keys = sorted(args.keys(), key=lambda k: k.encode("utf-8"))
def text(v):
    return str(v) if isinstance(v, int) else v
parts = []
for i, k in enumerate(keys):
    v = text(args[k])
    if isinstance(args[k], int) or (lenient and i == 0):
        e = v
    elif lenient and k != "key":
        e = urllib.parse.quote(v, safe="!$&'()*+,-./:;=?@_~")
    else:
        e = urllib.parse.quote(v, safe="-._~")
    parts.append(k + "=" + e)
digest = hashlib.md5(("".join(text(args[k]) for k in keys) + key).encode("utf-8")).hexdigest().upper()
sys.stdout.write("&".join(parts) + "&hash=" + digest)
)PY";

} // namespace

std::string HttpResponse::header(const std::string& name) const
{
    // A header that is absent and one with an empty value both give an empty string.
    auto found = headers.find(lower(name));
    return found == headers.end() ? std::string() : found->second;
}

nlohmann::json HttpResponse::json() const
{
    // With exceptions turned off, a body that is not JSON gives a discarded value, which the
    // caller can test with is_discarded().
    return nlohmann::json::parse(body, nullptr, false);
}

RawConnection::RawConnection(int port)
{
    _fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(_fd);
        // -1 marks a connection that was never made: send and readSome then return false, and the
        // destructor has nothing to close.
        _fd = -1;
    }
}

RawConnection::~RawConnection()
{
    if (_fd >= 0)
        ::close(_fd);
}

bool RawConnection::send(const std::string& bytes)
{
    size_t sent = 0;
    while (_fd >= 0 && sent < bytes.size()) {
        // The system may take only part of the bytes, hence the loop. MSG_NOSIGNAL turns a write
        // to a closed peer into an error return; otherwise SIGPIPE would end the whole test
        // program.
        ssize_t n = ::send(_fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        sent += static_cast<size_t>(n);
    }
    return _fd >= 0;
}

// False can mean no connection, nothing within the time, or the end of the stream. Only the last
// sets _closed, which is how readBody tells a pause from the end.
bool RawConnection::readSome(int timeoutMs)
{
    if (_fd < 0 || _closed)
        return false;
    pollfd entry {_fd, POLLIN, 0};
    if (::poll(&entry, 1, timeoutMs) <= 0)
        return false;
    char buffer[65536];
    ssize_t n = ::recv(_fd, buffer, sizeof buffer, 0);
    if (n <= 0) {
        _closed = true;
        return false;
    }
    _data.append(buffer, static_cast<size_t>(n));
    return true;
}

bool RawConnection::readBody(size_t bodyBytes)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kReadBoundMs);
    while (std::chrono::steady_clock::now() < deadline) {
        size_t end = _data.find("\r\n\r\n");
        // The 4 is the length of the blank-line mark. If it is found at 120 and 200 bytes are
        // held, the body has 76 bytes so far.
        if (end != std::string::npos && _data.size() - end - 4 >= bodyBytes)
            return true;
        // Short waits of 100 ms bring the loop back to its deadline check even when the peer stays
        // silent.
        if (!readSome(100) && _closed)
            return false;
    }
    return false;
}

bool RawConnection::nothingPending()
{
    // A zero timeout makes this a look without waiting. A close by the peer also counts as
    // pending, and bytes already gathered in _data do not.
    pollfd entry {_fd, POLLIN, 0};
    return ::poll(&entry, 1, 0) == 0;
}

HttpResponse RawConnection::response() const
{
    HttpResponse response;
    size_t end = _data.find("\r\n\r\n");
    // A header block that is not complete yet gives a response with its received flag unset by
    // this function, as does a first line that is not HTTP/1.x.
    if (end == std::string::npos)
        return response;
    std::istringstream head(_data.substr(0, end));
    std::string line;
    std::getline(head, line);
    if (line.rfind("HTTP/1.", 0) != 0)
        return response;
    response.received = true;
    // "HTTP/1.1 " is 9 characters long, so the number starts right after it: "HTTP/1.1 403
    // Forbidden" gives 403.
    response.status = std::atoi(line.c_str() + 9);
    while (std::getline(head, line)) {
        // getline cuts at the line feed only, so the carriage return before it is still there.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        size_t colon = line.find(':');
        if (colon == std::string::npos)
            continue;
        std::string value = line.substr(colon + 1);
        value.erase(0, value.find_first_not_of(' '));
        // When a header name comes twice, the last value wins.
        response.headers[lower(line.substr(0, colon))] = value;
    }
    response.body = _data.substr(end + 4);
    std::string length = response.header("Content-Length");
    // A reply without Content-Length is not counted as complete, even if the peer closed in good
    // order.
    response.complete = !length.empty() && response.body.size() == std::stoull(length);
    return response;
}

std::string getRequest(int port, const std::string& target, const Headers& headers)
{
    // The target goes in as it stands, so the caller has to escape it first.
    std::string request = "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port)
        + "\r\nConnection: close\r\n";
    for (const auto& [name, value] : headers)
        request += name + ": " + value + "\r\n";
    return request + "\r\n";
}

HttpResponse httpGet(int port, const std::string& target, const Headers& headers)
{
    RawConnection connection(port);
    connection.send(getRequest(port, target, headers));
    // Connection: close, so the body ends where the service closes.
    connection.readBody(std::string::npos / 2);
    // readBody was asked for more bytes than can arrive, so its false is the normal end here.
    // Whether the body is whole is told by the response's complete flag.
    return connection.response();
}

HttpResponse httpPost(
    int port, const std::string& target, const std::string& body, const std::string& contentType)
{
    // Content-Length counts bytes, not characters: a Chinese character in UTF-8 adds three.
    RawConnection connection(port);
    connection.send("POST " + target + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port)
        + "\r\nConnection: close\r\nContent-Type: " + contentType
        + "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body);
    connection.readBody(std::string::npos / 2);
    return connection.response();
}

std::string signedQuery(
    const std::string& service, const std::map<std::string, std::string>& args, const std::string& key)
{
    // These are defaults that args may replace; the service name is set last, so args cannot
    // change it. The map keeps the names sorted, and the hash depends on that order.
    std::map<std::string, std::string> all = {{"appid", "13"}, {"usercode", "TEST-DEVICE"}, {"uid", "0"},
        {"cid", "0"}, {"timespan", "1300000000123"}};
    for (const auto& [name, value] : args)
        all[name] = value;
    all["service"] = service;
    std::string query, hashText;
    for (const auto& [name, value] : all) {
        query += (query.empty() ? "" : "&") + name + "=" + fnd::percentEscapeStrict(value);
        // The hash covers the raw values, without names or separators, while the query carries
        // them escaped. For "check_in" with the defaults the text is
        // "130check_in13000000001230TEST-DEVICE", followed by the key.
        hashText += value;
    }
    return query + "&hash=" + fnd::md5Hex(hashText + key);
}

// Signs with Python's own hash and escaping, sharing none of the C++ code above. In lenient mode
// the first value in key order stays unescaped and most others keep more punctuation: "a/b" stays
// as it is, where strict gives "a%2Fb".
std::string pythonSignedQuery(const nlohmann::json& args, const std::string& key, bool lenient)
{
    const support::TemporaryFolder dir {"catsvc-sign"};
    const auto script = dir.write("sign.py", kPythonSigner);
    const auto input = dir.write("args.json", args.dump());
    if (!script || !input)
        return {};
    // The arguments travel in a file, so their JSON quotes never meet the shell. The key stands
    // bare in the command, so it must hold no spaces or shell characters.
    return runCommand("python3 " + *script + " " + *input + " " + key + (lenient ? " lenient" : " strict"));
}

catsvc::Fault fault(const std::function<void(catsvc::Fault&)>& fill)
{
    catsvc::Fault made;
    fill(made);
    return made;
}

std::string readFile(const std::string& path)
{
    // A file that cannot be read looks the same as an empty one.
    return fnd::files::readText(path).value_or("");
}

bool waitUntil(const std::function<bool()>& condition)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kReadBoundMs);
    // The condition is tried before the clock, so one that already holds returns at once. It may
    // be called very many times, so it should be cheap and free of side effects.
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::yield();
    }
    return true;
}

ChildProcess::ChildProcess(const std::string& program, std::vector<std::string> args)
{
    // The full path is needed because posix_spawn does not search PATH. The insertion also has to
    // come before argv is filled, since argv points into these strings.
    args.insert(args.begin(), std::string(RT_BUILD_DIR) + "/" + program);
    std::vector<char*> argv;
    for (auto& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    int out[2], err[2];
    if (::pipe(out) != 0)
        return;
    if (::pipe(err) != 0) {
        ::close(out[0]);
        ::close(out[1]);
        return;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child carries out these actions in the order they were added: its output and error
    // streams become the write ends, then it drops the read ends.
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    posix_spawn_file_actions_addclose(&actions, err[0]);
    if (posix_spawn(&_pid, argv[0], &actions, nullptr, argv.data(), environ) != 0)
        _pid = -1;
    // The parent's write ends are closed next. A pipe reports its end only when every write end is
    // closed, so keeping them would leave exitStatus waiting until its deadline.
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    ::close(err[1]);
    _outFd = out[0];
    _errFd = err[0];
}

ChildProcess::~ChildProcess()
{
    // A child that is still running is ended and reaped here. terminate and exitStatus both reset
    // _pid, so a finished child is not signalled again.
    if (_pid > 0)
        terminate();
    for (int fd : {_outFd, _errFd})
        if (fd >= 0)
            ::close(fd);
}

bool ChildProcess::readSome(int timeoutMs)
{
    // poll skips negative descriptors and reports no events for them, so a pipe that is already
    // closed can stay in the array.
    pollfd fds[2] = {{_outFd, POLLIN, 0}, {_errFd, POLLIN, 0}};
    if (_outFd < 0 && _errFd < 0)
        return false;
    if (::poll(fds, 2, timeoutMs) <= 0)
        return false;
    bool any = false;
    for (int i = 0; i < 2; ++i) {
        // POLLHUP has to count as well: a pipe whose writer is gone may report it alone, and only
        // the read that follows shows the end.
        if (!(fds[i].revents & (POLLIN | POLLHUP)))
            continue;
        char buffer[4096];
        const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
        // A reference, so that setting it to -1 below changes the member and later calls skip this
        // pipe.
        int& fd = i == 0 ? _outFd : _errFd;
        if (n <= 0) {
            ::close(fd);
            fd = -1;
            continue;
        }
        (i == 0 ? _out : _err).append(buffer, static_cast<size_t>(n));
        any = true;
    }
    // True means that more may come, even if this call only saw one pipe close. False means
    // nothing arrived in time or both pipes are closed.
    return any || _outFd >= 0 || _errFd >= 0;
}

bool ChildProcess::waitForOutput(const std::string& text)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kReadBoundMs);
    // The search covers all output so far, so text printed before the call counts too. The error
    // pipe is drained along the way, so a full one cannot block the child.
    while (_out.find(text) == std::string::npos) {
        // The remaining time is worked out anew each round: after 5 s of chatter 15000 ms are
        // left, so steady output cannot stretch the wait.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now())
                              .count();
        if (left <= 0 || !readSome(static_cast<int>(left)))
            return false;
    }
    return true;
}

std::string ChildProcess::firstLine()
{
    waitForOutput("\n");
    // If no newline came, find gives npos and the whole output so far is returned.
    return _out.substr(0, _out.find('\n'));
}

// Returns the raw wait status, not an exit code: on Linux an exit with 1 reads 256 and a death by
// SIGTERM 15. Without a child it is -1.
int ChildProcess::terminate()
{
    int status = -1;
    if (_pid > 0) {
        ::kill(_pid, SIGTERM);
        ::waitpid(_pid, &status, 0);
        _pid = -1;
    }
    return status;
}

int ChildProcess::exitStatus()
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kReadBoundMs);
    // Reading goes on while waiting because a child blocked on a full pipe would never finish.
    while ((_outFd >= 0 || _errFd >= 0) && std::chrono::steady_clock::now() < deadline)
        readSome(100);
    // Pipes still open mean the time ran out, so the child is ended and -1 stands for "no proper
    // exit".
    if (_outFd >= 0 || _errFd >= 0 || _pid <= 0) {
        terminate();
        return -1;
    }
    // Both pipes closed: the program is ending.
    int status = -1;
    ::waitpid(_pid, &status, 0);
    // The system may give a reaped number to another process, so it must not be signalled later.
    _pid = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string runCommand(const std::string& command)
{
    return support::commandOutput(command);
}

void ServiceTest::SetUp()
{
    service = std::make_unique<catsvc::CatalogueService>(options());
    std::string error;
    // A fatal failure here keeps the test body from running against a service that is not there.
    ASSERT_TRUE(service->start(&error)) << error;
    port = service->port();
}

void ServiceTest::TearDown()
{
    if (service) {
        // Stalled requests are let go before the stop, so that stop does not meet a request still
        // being held.
        service->releaseStalls();
        service->stop();
    }
}

HttpResponse ServiceTest::command(
    const std::string& name, const std::map<std::string, std::string>& args, const Headers& headers)
{
    return httpGet(port, entryPath() + "?" + signedQuery(name, args), headers);
}

nlohmann::json ServiceTest::reply(const std::string& name, const std::map<std::string, std::string>& args)
{
    HttpResponse response = command(name, args);
    // A wrong status is recorded but does not end the test, since a fatal assertion needs a
    // function returning void. The caller still gets whatever json() makes of the body.
    EXPECT_EQ(response.status, 200) << name;
    return response.json();
}

} // namespace cattest
