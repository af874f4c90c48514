/*
 * Turns bytes into Base64 text three at a time and back four characters at a time, both through a
 * 24-bit group held in a 32-bit integer. The string_view form of decode puts an ASCII check in
 * front of the pointer form, which tests length and padding itself.
 */
#include "crypto/ZelBase64.h"

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

} // namespace

void ZelBase64::initialize()
{
    decodingTable();
}

const std::array<std::uint8_t, 256>& ZelBase64::decodingTable()
{
    // Built once, on first use, even if several threads arrive together. Slots outside the
    // alphabet, the one for "=" among them, stay 0.
    static const std::array<std::uint8_t, 256> table = [] {
        std::array<std::uint8_t, 256> t {};
        for (std::uint8_t i = 0; i < 64; ++i)
            t[static_cast<unsigned char>(kAlphabet[i])] = i;
        return t;
    }();
    return table;
}

std::string ZelBase64::encode(const fnd::Data& data)
{
    return encode(data.data(), data.size());
}

std::string ZelBase64::encode(const std::uint8_t* bytes, std::size_t length)
{
    std::string text;
    text.reserve((length + 2) / 3 * 4);
    for (std::size_t i = 0; i < length; i += 3) {
        const std::size_t n = length - i < 3 ? length - i : 3;
        std::uint32_t group = std::uint32_t {bytes[i]} << 16;
        if (n > 1)
            group |= std::uint32_t {bytes[i + 1]} << 8;
        if (n > 2)
            group |= bytes[i + 2];
        // The single byte 0x4D makes the group 0x4D0000, whose upper two six-bit parts are 19 and
        // 16, so the text is "TQ==".
        text.push_back(kAlphabet[(group >> 18) & 0x3F]);
        text.push_back(kAlphabet[(group >> 12) & 0x3F]);
        text.push_back(n > 1 ? kAlphabet[(group >> 6) & 0x3F] : '=');
        text.push_back(n > 2 ? kAlphabet[group & 0x3F] : '=');
    }
    return text;
}

std::optional<fnd::Data> ZelBase64::decode(std::string_view text)
{
    for (const char c : text) {
        if (static_cast<unsigned char>(c) > 0x7F)
            return std::nullopt;
    }
    return decode(text.data(), text.size());
}

std::optional<fnd::Data> ZelBase64::decode(const char* bytes, std::size_t length)
{
    if (length % 4 != 0)
        return std::nullopt;
    std::size_t padding = 0;
    // The bound on length stops the scan in a text made of "=" alone.
    while (padding < length && bytes[length - 1 - padding] == '=')
        ++padding;
    if (padding > 2)
        return std::nullopt;

    const auto& table = decodingTable();
    fnd::Data data;
    data.reserve(length / 4 * 3);
    for (std::size_t i = 0; i < length; i += 4) {
        std::uint32_t group = 0;
        for (std::size_t k = 0; k < 4; ++k)
            group = (group << 6) | table[static_cast<unsigned char>(bytes[i + k])];
        data.push_back(static_cast<std::uint8_t>(group >> 16));
        data.push_back(static_cast<std::uint8_t>(group >> 8));
        data.push_back(static_cast<std::uint8_t>(group));
    }
    // Each "=" was decoded as six zero bits and accounts for one surplus byte: "TQ==" yields 4D 00
    // 00 and is cut by two to 4D.
    data.resize(data.size() - padding);
    return data;
}
