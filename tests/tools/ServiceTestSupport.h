#pragma once

#include "CatalogueService.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace cattest {

using Headers = std::vector<std::pair<std::string, std::string>>;

struct HttpResponse {
    bool received {false}; // a status line and headers arrived
    int status {0};
    std::map<std::string, std::string> headers; // names in lower case
    std::string body;
    bool complete {false}; // the body has the announced length
    std::string header(const std::string& name) const;
    nlohmann::json json() const; // discarded value when the body is not JSON
};

// A plain HTTP/1.1 client over one loopback socket, so that tests see exactly what the service sends
// (partial bodies, closed connections) and send exactly the bytes they mean.
class RawConnection {
public:
    explicit RawConnection(int port);
    ~RawConnection();
    bool send(const std::string& bytes);
    // Reads until the headers and at least `bodyBytes` of the body are in, the peer closes, or a bound
    // passes.
    bool readBody(size_t bodyBytes);
    // True when nothing more is waiting on the socket right now.
    bool nothingPending();
    // The peer closed the connection (seen by a read).
    bool closedByPeer() const { return _closed; }
    HttpResponse response() const;

private:
    bool readSome(int timeoutMs);
    int _fd {-1};
    bool _closed {false};
    std::string _data;
};

HttpResponse httpGet(int port, const std::string& target, const Headers& headers = {});
HttpResponse httpPost(int port, const std::string& target, const std::string& body,
    const std::string& contentType = "application/x-www-form-urlencoded");
std::string getRequest(int port, const std::string& target, const Headers& headers = {});

// The test's own signer (not the service's code): sorted keys, raw values then the key, MD5 upper-case hex;
// every value escaped strictly. The added fields ("appid", "usercode", "uid", "cid", "timespan") default.
std::string signedQuery(const std::string& service, const std::map<std::string, std::string>& args,
    const std::string& key = "vq8Lr2Tn");

// The same done by Python's standard library; `lenient` escapes as older clients do (first key raw,
// "key" strict, every other value lenient).
std::string pythonSignedQuery(const nlohmann::json& args, const std::string& key, bool lenient);

// A fault with the fields the function sets, for tables of cases.
catsvc::Fault fault(const std::function<void(catsvc::Fault&)>& fill);

std::string readFile(const std::string& path);
// Spins (bounded, 20 s) until the condition holds: for states of the service's own threads.
bool waitUntil(const std::function<bool()>& condition);
std::string runCommand(const std::string& command); // stdout of a shell command

// A program of this build run as a child process, its stdout and stderr read through pipes (each read
// bounded, 20 s). Terminated (SIGTERM) when still running at destruction.
class ChildProcess {
public:
    // program: a path relative to the build folder ("tools/phone/phone").
    ChildProcess(const std::string& program, std::vector<std::string> args);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool started() const { return _pid > 0; }
    // The running child's process id (-1 once it has been waited for).
    pid_t pid() const { return _pid; }
    // Reads stdout until it holds the text (true) or it ends or the bound passes (false).
    bool waitForOutput(const std::string& text);
    // The first line of stdout.
    std::string firstLine();
    // Sends SIGTERM (when still running) and waits; the wait status.
    int terminate();
    // Waits for the end (bounded: then terminated); the exit status, or -1 when it did not exit by itself.
    int exitStatus();
    const std::string& out() const { return _out; }
    const std::string& err() const { return _err; }

private:
    bool readSome(int timeoutMs);
    pid_t _pid {-1};
    int _outFd {-1};
    int _errFd {-1};
    std::string _out;
    std::string _err;
};

// A fresh service on an ephemeral loopback port for each test.
class ServiceTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    HttpResponse command(const std::string& service, const std::map<std::string, std::string>& args,
        const Headers& headers = {});
    nlohmann::json reply(const std::string& service, const std::map<std::string, std::string>& args);
    std::string entryPath() const { return "/velquin/phone.htm"; }
    virtual catsvc::Options options() const { return {}; }

    std::unique_ptr<catsvc::CatalogueService> service;
    int port {0};
};

} // namespace cattest
