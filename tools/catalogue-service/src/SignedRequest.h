#pragma once

#include <map>
#include <string>
#include <string_view>

namespace catsvc {

// The service's own reading of a signed request: the query (or form body) is split and percent-decoded
// here rather than by the HTTP library, because a form decoder turns "+" into a space and the hash is
// taken over the values exactly as the client had them.
enum class SignCheck { Good, Malformed, MissingHash, BadHash };

using Args = std::map<std::string, std::string>;

// The value of an argument; empty when it is absent.
std::string textArg(const Args&, const std::string& key);

struct SignedRequest {
    SignCheck check {SignCheck::Malformed};
    Args args; // decoded, without "hash"
    std::string extraName; // "headpic" or "ringvalue" for a form body that carries one, else empty
    std::string extraValue; // decoded
};

// RFC 3986 percent-decoding; "+" stays "+". False on a "%" not followed by two hex digits.
bool percentDecode(std::string_view in, std::string& out);

// 32 upper-case hex digits of the MD5 of the bytes.
std::string md5UpperHex(std::string_view bytes);

// Checks "k=v&k=v...&hash=H": hash = MD5(values in byte order of their keys, then key).
SignedRequest readSignedQuery(std::string_view query, const std::string& hashKey);

// A form body: the signed part, then optionally "&headpic=" or "&ringvalue=" and a field outside the hash.
SignedRequest readSignedForm(std::string_view body, const std::string& hashKey);

} // namespace catsvc
