#pragma once

#include "SignedRequest.h"

#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace catsvc {

enum class FaultBody { Reply, NotJson, JsonArray };

// One way of spoiling the responses of a command (or of a file route); fields combine.
struct Fault {
    std::optional<int> replyCode; // a JSON reply with this "code" and no data (in place of a file, too)
    int httpStatus {0}; // answer with this status and a small error body
    FaultBody body {FaultBody::Reply};
    std::string contentType; // sent in place of the right one
    long long truncateAt {-1}; // announce the whole length, send this many bytes, close the connection
    long long stallAt {-1}; // send this many bytes, then nothing until releaseStalls()
    int dripBytes {0}; // send the body in pieces of this size,
    int dripIntervalMs {0}; // this far apart; 0: each further piece waits for releaseDrips()
    int times {-1}; // how many responses it spoils; -1: every one
};

// A fault written as comma-separated items: "code:N", "status:N", "notjson", "array", "type:TEXT",
// "truncate:BYTES", "stall:BYTES", "drip:BYTES:MS", "times:N". None when an item is not understood (it is
// then left in badItem, when given).
std::optional<Fault> parseFault(const std::string& rules, std::string* badItem = nullptr);

struct RecordedRequest {
    std::string method;
    std::string raw; // the query or the form body as received
    Args args; // decoded, without "hash"
    std::string extraName;
    std::string extraValue;
    std::map<std::string, std::string> headers; // names in lower case
};

// The service's test switches and records, shared by its server threads: faults by name, hit counters,
// the last request of each command, and the gates that hold stalled and dripping bodies. Gates open for
// good at shutdown so that no server thread stays blocked.
class Switchboard {
public:
    void setFault(const std::string& name, Fault);
    void clearFaults();
    // The fault for a name (or the one set for "*"), counting one use.
    std::optional<Fault> takeFault(const std::string& name);

    void countHit(const std::string& name);
    int hits(const std::string& name) const;
    void countRefusal();
    int refusals() const;
    void resetHits();

    void record(const std::string& service, RecordedRequest);
    std::optional<RecordedRequest> lastRequest(const std::string& service) const;
    // Every accepted request of the service, in the order they came.
    std::vector<RecordedRequest> requests(const std::string& service) const;

    // Block a response until released; false when the service is stopping (the response is dropped).
    bool holdStall();
    bool holdDrip(int intervalMs);
    void releaseStalls();
    void releaseDrips(int pieces);
    int heldStalls() const;
    int heldDrips() const;
    void open();
    void shutdown();

private:
    mutable std::mutex _mutex;
    std::condition_variable _changed;
    std::map<std::string, Fault> _faults;
    std::map<std::string, int> _hits;
    std::map<std::string, std::vector<RecordedRequest>> _requests;
    int _refusals {0};
    unsigned _stallGeneration {0};
    int _heldStalls {0};
    int _dripTokens {0};
    int _heldDrips {0};
    bool _stopping {false};
};

} // namespace catsvc
