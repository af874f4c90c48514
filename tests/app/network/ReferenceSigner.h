#pragma once

// The service's view of a signed request, built with nothing of ours: Python's JSON reader, its sort, its
// RFC 3986 escaping and its MD5. The single-quote fallback and "%d" for numbers are the protocol's rules.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace signtest {

struct Signer {
    std::string base; // the service address, without the entry path
    std::string appid;
    std::string device;
    std::string timespan; // milliseconds since 1970, as text
    std::string key;
};

struct Call {
    std::string service;
    std::string args;
    std::int64_t uid {0};
    // The extra field of a POST: the reference is then the form body, not the address.
    std::optional<std::pair<std::string, std::string>> extra;
};

// One line per call; the scripts go into the folder given.
std::vector<std::string> reference(
    const Signer& signer, const std::vector<Call>& calls, const std::string& folder);

} // namespace signtest
