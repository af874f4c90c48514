#pragma once

// Keyed digests, hashes and random bytes for the sign-in protocols (OpenSSL underneath). Every result is
// raw bytes in a std::string; base64 gives the text forms the protocols put on the wire.

#include <cstddef>
#include <string>
#include <string_view>

namespace fnd {

// HMAC-SHA1 of data under key (20 bytes).
std::string hmacSha1(std::string_view key, std::string_view data);
// SHA-256 of data (32 bytes).
std::string sha256(std::string_view data);
// count bytes from the system's cryptographic random source (empty when it fails).
std::string randomBytes(std::size_t count);

enum class Base64Alphabet { Standard, URLSafe };
// Base64 on one line; URLSafe uses "-" and "_", and padding may be left off (as PKCE asks).
std::string base64(
    std::string_view bytes, Base64Alphabet alphabet = Base64Alphabet::Standard, bool pad = true);

} // namespace fnd
