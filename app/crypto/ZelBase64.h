#pragma once

// ZelBase64: the standard Base64 alphabet with "=" padding and no line breaks, the form the stored password
// and the uploads carry. Decoding is lenient on purpose (a character outside the alphabet reads as 0), but
// its padding is bounded: more than two trailing "=" is not Base64 and gives none.

#include "foundation/Value.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

class ZelBase64 {
public:
    // Builds the decoding table; decode runs it itself, so calling it is optional.
    static void initialize();

    static std::string encode(const fnd::Data& data);
    static std::string encode(const std::uint8_t* bytes, std::size_t length);

    // None when the text has characters outside ASCII, its length is not a multiple of 4 or it ends in more
    // than two "="; an empty text gives empty data.
    static std::optional<fnd::Data> decode(std::string_view text);
    static std::optional<fnd::Data> decode(const char* bytes, std::size_t length);

private:
    static const std::array<std::uint8_t, 256>& decodingTable();
};
