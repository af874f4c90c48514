/*
 * Parses signed requests and checks their MD5 hash. readSignedQuery() splits and decodes the
 * pairs, collects all but "hash" in a sorted map, and hashes the values in key order followed by
 * the secret key. readSignedForm() first cuts off a trailing extra field, has the rest checked as
 * a query, and then attaches the decoded extra value. Input that cannot be parsed ends the work
 * early.
 */
#include "SignedRequest.h"

#include <openssl/evp.h>

#include <array>

namespace catsvc {

namespace {

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace

// An absent key and an empty value look the same to the caller.
std::string textArg(const Args& args, const std::string& key)
{
    auto found = args.find(key);
    return found == args.end() ? std::string() : found->second;
}

// "%E9" becomes the byte 14 * 16 + 9 = 233; a "+" stays a plus, not a space. On failure out holds
// what was decoded so far.
bool percentDecode(std::string_view in, std::string& out)
{
    out.clear();
    out.reserve(in.size());
    for (size_t i = 0; i < in.size(); ++i) {
        if (in[i] != '%') {
            out.push_back(in[i]);
            continue;
        }
        // Both digits must be there: "%4" at the end is refused.
        if (i + 2 >= in.size())
            return false;
        int high = hexValue(in[i + 1]);
        int low = hexValue(in[i + 2]);
        if (high < 0 || low < 0)
            return false;
        out.push_back(static_cast<char>(high * 16 + low));
        i += 2;
    }
    return true;
}

std::string md5UpperHex(std::string_view bytes)
{
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest {};
    unsigned int length = 0;
    EVP_Digest(bytes.data(), bytes.size(), digest.data(), &length, EVP_md5(), nullptr);
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string hex;
    for (unsigned int i = 0; i < length; ++i) {
        hex.push_back(digits[digest[i] >> 4]);
        hex.push_back(digits[digest[i] & 15]);
    }
    return hex;
}

// The early returns leave check at its initial value. For "b=2&a=1&hash=..." the hashed text is
// "12" followed by hashKey.
SignedRequest readSignedQuery(std::string_view query, const std::string& hashKey)
{
    SignedRequest result;
    std::string hash;
    bool hasHash = false;
    size_t start = 0;
    // With <= an empty query gets one pass with an empty pair; past the last pair, start is size +
    // 1 and the loop ends.
    while (start <= query.size()) {
        size_t end = query.find('&', start);
        if (end == std::string_view::npos)
            end = query.size();
        std::string_view pair = query.substr(start, end - start);
        start = end + 1;
        if (pair.empty())
            continue;
        size_t equals = pair.find('=');
        std::string key, value;
        if (!percentDecode(pair.substr(0, equals), key))
            return result;
        if (equals != std::string_view::npos && !percentDecode(pair.substr(equals + 1), value))
            return result;
        // Compared after decoding, so an escaped spelling of the name counts too. The hash stays
        // out of args, as it cannot cover itself.
        if (key == "hash") {
            if (hasHash)
                return result;
            hasHash = true;
            hash = std::move(value);
            continue;
        }
        if (!result.args.emplace(std::move(key), std::move(value)).second)
            return result; // a repeated key could smuggle a second value past the hash
    }
    if (!hasHash) {
        result.check = SignCheck::MissingHash;
        return result;
    }
    // std::map orders std::string keys by unsigned byte comparison.
    std::string hashText;
    for (const auto& [key, value] : result.args)
        hashText += value;
    hashText += hashKey;
    // The comparison is exact, so a hash in lower-case digits is a BadHash.
    result.check = md5UpperHex(hashText) == hash ? SignCheck::Good : SignCheck::BadHash;
    return result;
}

SignedRequest readSignedForm(std::string_view body, const std::string& hashKey)
{
    // The extra field comes last and holds no "&" (Base64 or strictly escaped), so cut at its last marker.
    static constexpr std::string_view markers[] = {"&headpic=", "&ringvalue="};
    size_t cut = std::string_view::npos;
    std::string_view name;
    for (std::string_view marker : markers) {
        size_t at = body.rfind(marker);
        // The later marker wins; an earlier one stays in the signed part as an ordinary argument.
        // Each marker needs its "&", so a body that begins with the field is read as a plain
        // query.
        if (at != std::string_view::npos && (cut == std::string_view::npos || at > cut)) {
            cut = at;
            // Drops the "&" and the "=": "&headpic=" leaves "headpic".
            name = marker.substr(1, marker.size() - 2);
        }
    }
    if (cut == std::string_view::npos)
        return readSignedQuery(body, hashKey);
    SignedRequest result = readSignedQuery(body.substr(0, cut), hashKey);
    std::string value;
    // The 2 skips the same two characters, so the value starts at cut + 9 for "headpic".
    if (!percentDecode(body.substr(cut + name.size() + 2), value)) {
        // Replaces the result of the hash check, even a good one.
        result.check = SignCheck::Malformed;
        return result;
    }
    result.extraName = std::string(name);
    result.extraValue = std::move(value);
    return result;
}

} // namespace catsvc
