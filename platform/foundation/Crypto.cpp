/*
 * Wraps OpenSSL and libuuid calls and returns their results as plain text. The functions do not
 * depend on each other; the only thing kept between calls is the digest object of md5Hex.
 */
#include "foundation/Crypto.h"

#include <openssl/evp.h>
#include <uuid/uuid.h>

#include <algorithm>
#include <array>

namespace fnd {

std::string md5Hex(std::string_view bytes)
{
    // Fetched once: looking the digest up by name on every call costs tens of microseconds when the
    // provider tables are cold, more than hashing a short key.
    static EVP_MD* const md5 = EVP_MD_fetch(nullptr, "MD5", nullptr);
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest {};
    unsigned int length = 0;
    // Empty text means that MD5 is unavailable or hashing failed; even empty input has a digest of
    // 32 digits.
    if (!md5 || EVP_Digest(bytes.data(), bytes.size(), digest.data(), &length, md5, nullptr) != 1)
        return {};
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(length * 2);
    for (unsigned int i = 0; i < length; ++i) {
        text.push_back(hex[digest[i] >> 4]);
        text.push_back(hex[digest[i] & 0x0F]);
    }
    return text;
}

std::string base64Lines(std::string_view bytes, std::size_t lineLength)
{
    // Each started group of 3 bytes becomes 4 characters, and EVP_EncodeBlock adds a NUL: 4 bytes
    // need 4 * 2 + 1 = 9. The resize drops that NUL.
    std::string encoded(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    const int written = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(encoded.data()),
        reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
    encoded.resize(written > 0 ? static_cast<std::size_t>(written) : 0);
    // Returning here also keeps 0 out of the division below.
    if (lineLength == 0)
        return encoded;
    std::string text;
    text.reserve(encoded.size() + encoded.size() / lineLength);
    for (std::size_t at = 0; at < encoded.size(); at += lineLength) {
        const std::size_t n = std::min(lineLength, encoded.size() - at);
        text.append(encoded, at, n);
        if (n == lineLength)
            text.push_back('\n');
    }
    return text;
}

std::string uuidString()
{
    uuid_t id;
    uuid_generate_random(id);
    char text[37] = {};
    uuid_unparse_upper(id, text);
    return text;
}

} // namespace fnd
