#pragma once

// Digest and identifier helpers. Digest texts are the 32 upper-case hex digits of MD5 over the UTF-8 bytes,
// because the service and every cache name compare them as text.

#include <cstddef>
#include <string>
#include <string_view>

namespace fnd {

// MD5 of the bytes as 32 upper-case hexadecimal digits.
std::string md5Hex(std::string_view bytes);

// Standard Base64 with "=" padding, broken into lines of lineLength characters, each full line followed by
// a line feed (so a text whose length is a multiple of lineLength ends in one); no breaks for lineLength 0.
std::string base64Lines(std::string_view bytes, std::size_t lineLength);

// A new random UUID as upper-case text with hyphens ("1B4E28BA-2FA1-11D2-883F-0016D3CCA427").
std::string uuidString();

} // namespace fnd
