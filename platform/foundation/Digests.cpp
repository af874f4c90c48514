/*
 * Thin calls into OpenSSL for HMAC-SHA1, SHA-256 and random bytes, followed by a hand-written
 * base64 encoder. The functions share no state and may be called in any order. Results are raw
 * bytes and may hold NULs, so their length counts, not a terminator. A failing OpenSSL call gives
 * an empty string.
 */
#include "foundation/Digests.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

#include <array>

namespace fnd {

std::string hmacSha1(std::string_view key, std::string_view data)
{
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest {};
    unsigned int length = 0;
    if (!HMAC(EVP_sha1(), key.data(), static_cast<int>(key.size()),
            reinterpret_cast<const unsigned char*>(data.data()), data.size(), digest.data(), &length))
        return {};
    return std::string(reinterpret_cast<const char*>(digest.data()), length);
}

std::string sha256(std::string_view data)
{
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest {};
    unsigned int length = 0;
    if (EVP_Digest(data.data(), data.size(), digest.data(), &length, EVP_sha256(), nullptr) != 1)
        return {};
    return std::string(reinterpret_cast<const char*>(digest.data()), length);
}

std::string randomBytes(std::size_t count)
{
    std::string bytes(count, '\0');
    if (count && RAND_bytes(reinterpret_cast<unsigned char*>(bytes.data()), static_cast<int>(count)) != 1)
        return {};
    return bytes;
}

std::string base64(std::string_view bytes, Base64Alphabet alphabet, bool pad)
{
    const char* table = alphabet == Base64Alphabet::URLSafe
        ? "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"
        : "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 2 < bytes.size(); i += 3) {
        // Each byte passes through unsigned char because plain char may be signed, and a negative
        // value would spread ones over the higher bits.
        const unsigned v = static_cast<unsigned char>(bytes[i]) << 16
            | static_cast<unsigned char>(bytes[i + 1]) << 8 | static_cast<unsigned char>(bytes[i + 2]);
        out += table[v >> 18];
        out += table[(v >> 12) & 63];
        out += table[(v >> 6) & 63];
        out += table[v & 63];
    }
    const std::size_t rest = bytes.size() - i;
    // One leftover byte gives two characters, two give three, with zero bits filling the last. "M"
    // (0x4D) splits into 19 and 16, so "TQ", then "==" when padded.
    if (rest) {
        unsigned v = static_cast<unsigned char>(bytes[i]) << 16;
        if (rest == 2)
            v |= static_cast<unsigned char>(bytes[i + 1]) << 8;
        out += table[v >> 18];
        out += table[(v >> 12) & 63];
        if (rest == 2)
            out += table[(v >> 6) & 63];
        if (pad)
            out.append(rest == 1 ? "==" : "=");
    }
    return out;
}

} // namespace fnd
