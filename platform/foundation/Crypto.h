#pragma once

// Digest and identifier helpers. Digest texts are the 32 upper-case hex digits of MD5 over the UTF-8 bytes,
// because the service and every cache name compare them as text.

#include <string>
#include <string_view>

namespace fnd {

// MD5 of the bytes as 32 upper-case hexadecimal digits.
std::string md5Hex(std::string_view bytes);

// A new random UUID as upper-case text with hyphens ("1B4E28BA-2FA1-11D2-883F-0016D3CCA427").
std::string uuidString();

} // namespace fnd
