/*
 * Reads and writes OAuth 1.0 requests and supplies the encoding, hashing and random text that go
 * with them. On the way in, parseForm() and parseAuthorization() turn text into decoded pairs
 * through one shared decoder. On the way out, authorizationHeader() gathers the parameters, has
 * baseString() normalise them, passes the result to sign() and encodes everything into one header.
 * The functions share no state of their own. Parameters stay decoded between the steps, and each
 * step encodes them itself, so passing in encoded values would encode them twice.
 */
#include "OAuth1.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <chrono>

namespace oauthsvc {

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

// The result is a view into the caller's bytes, so it lives only as long as they do.
std::string_view trim(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    return s;
}

} // namespace

std::string encode(std::string_view text)
{
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    // Read as unsigned, because isalnum() must not get a negative value and c >> 4 serves as an
    // index. "/" is 0x2F, which gives hex[2] and hex[15], so "%2F".
    for (unsigned char c : text) {
        if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

namespace {

// On a broken escape out keeps what was decoded up to there, so callers must look at the result
// first.
bool decodeText(std::string_view text, std::string& out, bool plusIsSpace)
{
    out.clear();
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '+' && plusIsSpace) {
            out += ' ';
        } else if (text[i] == '%') {
            // Both digits must lie inside the text: "%2" is refused, while "%2F" just fits with i
            // + 2 at its last character.
            if (i + 2 >= text.size())
                return false;
            const int hi = hexValue(text[i + 1]);
            const int lo = hexValue(text[i + 2]);
            if (hi < 0 || lo < 0)
                return false;
            out += static_cast<char>(hi * 16 + lo);
            // Skips the two digits; the loop's own step passes the "%".
            i += 2;
        } else {
            out += text[i];
        }
    }
    return true;
}

} // namespace

bool decode(std::string_view text, std::string& out)
{
    return decodeText(text, out, true);
}

// A missing name and an empty value look the same to the caller.
std::string paramValue(const Params& params, std::string_view name)
{
    for (const auto& [key, v] : params)
        if (key == name)
            return v;
    return {};
}

bool parseForm(std::string_view text, Params& out)
{
    out.clear();
    while (!text.empty()) {
        const auto amp = text.find('&');
        const std::string_view item = text.substr(0, amp);
        text = amp == std::string_view::npos ? std::string_view() : text.substr(amp + 1);
        // Empty items are skipped, so "a=1&&b=2" gives two pairs.
        if (item.empty())
            continue;
        // Only the first "=" splits: "a=b=c" is "a" with "b=c". Without one, the whole item is the
        // name and the value is empty.
        const auto eq = item.find('=');
        std::string name, value;
        if (!decode(item.substr(0, eq), name)
            || !decode(eq == std::string_view::npos ? std::string_view() : item.substr(eq + 1), value))
            return false;
        out.emplace_back(std::move(name), std::move(value));
    }
    return true;
}

bool parseAuthorization(std::string_view header, Params& out)
{
    out.clear();
    header = trim(header);
    // The scheme is matched by case. The trim above has already removed trailing blanks, so a
    // header of "OAuth " alone is too short and fails.
    if (header.size() < 6 || header.substr(0, 6) != "OAuth ")
        return false;
    header.remove_prefix(6);
    while (!(header = trim(header)).empty()) {
        const auto eq = header.find('=');
        if (eq == std::string_view::npos || eq + 1 >= header.size() || header[eq + 1] != '"')
            return false;
        // The search starts behind the opening quote at eq + 1. In a="xy" eq is 1 and close is 5,
        // so the value has 5 - 1 - 2 = 2 characters. A quote inside a value has to arrive as %22.
        const auto close = header.find('"', eq + 2);
        if (close == std::string_view::npos)
            return false;
        std::string name, value;
        // Header values are percent-encoded without the form's "+" for a space.
        if (!decodeText(trim(header.substr(0, eq)), name, false)
            || !decodeText(header.substr(eq + 2, close - eq - 2), value, false))
            return false;
        // OAuth 1.0 keeps "realm" out of the signature, so it must not reach baseString().
        if (name != "realm")
            out.emplace_back(std::move(name), std::move(value));
        header.remove_prefix(close + 1);
        header = trim(header);
        // Items need a comma between them; one after the last item is accepted, since the loop
        // then finds nothing more.
        if (!header.empty()) {
            if (header.front() != ',')
                return false;
            header.remove_prefix(1);
        }
    }
    return true;
}

// Skips "oauth_signature", so a verifier can pass all the parameters it received.
std::string baseString(std::string_view method, std::string_view baseURI, Params params)
{
    std::vector<std::pair<std::string, std::string>> encoded;
    for (auto& [name, value] : params)
        if (name != "oauth_signature")
            encoded.emplace_back(encode(name), encode(value));
    // The order is that of the encoded names, then the encoded values, as OAuth 1.0 demands;
    // sorting before encoding could give another order and so another signature.
    std::sort(encoded.begin(), encoded.end());
    std::string normalized;
    for (const auto& [name, value] : encoded)
        normalized += (normalized.empty() ? "" : "&") + name + "=" + value;
    std::string upper(method);
    for (auto& c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // Values are encoded a second time here: "a b" is "a%20b" in the normalised text and "a%2520b"
    // in the result.
    return upper + "&" + encode(baseURI) + "&" + encode(normalized);
}

std::string base64(std::string_view bytes, bool urlSafe, bool pad)
{
    const char* table = urlSafe ? "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"
                                : "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    unsigned bits = 0;
    int count = 0;
    for (unsigned char c : bytes) {
        bits = bits << 8 | c;
        count += 8;
        // Emits the top six bits as soon as they are there; 0, 2 or 4 bits remain for the next
        // byte. Older bits shift out of the unsigned value harmlessly, as the mask reads only six.
        while (count >= 6) {
            count -= 6;
            out += table[(bits >> count) & 63];
        }
    }
    // Fills the leftover bits with zeros on the right. One byte gives two characters, and padding
    // adds "==".
    if (count > 0)
        out += table[(bits << (6 - count)) & 63];
    while (pad && out.size() % 4)
        out += '=';
    return out;
}

std::string sign(std::string_view base, std::string_view consumerSecret, std::string_view tokenSecret)
{
    // The "&" stays even when the token secret is empty, as before a token has been issued.
    const std::string key = encode(consumerSecret) + "&" + encode(tokenSecret);
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest {};
    unsigned int length = 0;
    HMAC(EVP_sha1(), key.data(), static_cast<int>(key.size()),
        reinterpret_cast<const unsigned char*>(base.data()), base.size(), digest.data(), &length);
    return base64(std::string_view(reinterpret_cast<const char*>(digest.data()), length));
}

std::string sha256(std::string_view bytes)
{
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest {};
    unsigned int length = 0;
    EVP_Digest(bytes.data(), bytes.size(), digest.data(), &length, EVP_sha256(), nullptr);
    // Raw bytes, not hex. They may include zeros, so the length is passed along.
    return std::string(reinterpret_cast<const char*>(digest.data()), length);
}

std::string randomText(std::size_t count)
{
    static constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::string bytes(count, '\0');
    RAND_bytes(reinterpret_cast<unsigned char*>(bytes.data()), static_cast<int>(count));
    for (auto& c : bytes)
        c = alphabet[static_cast<unsigned char>(c) % 62];
    return bytes;
}

std::string randomDigits(std::size_t count)
{
    std::string bytes(count, '\0');
    RAND_bytes(reinterpret_cast<unsigned char*>(bytes.data()), static_cast<int>(count));
    for (auto& c : bytes)
        c = static_cast<char>('0' + static_cast<unsigned char>(c) % 10);
    return bytes;
}

std::string authorizationHeader(std::string_view method, std::string_view baseURI,
    const Params& requestParams, std::string_view consumerKey, std::string_view consumerSecret,
    std::string_view token, std::string_view tokenSecret)
{
    const auto now = std::chrono::duration_cast<std::chrono::seconds>(
        std::chrono::system_clock::now().time_since_epoch())
                         .count();
    Params oauth {{"oauth_consumer_key", std::string(consumerKey)}, {"oauth_nonce", randomText(24)},
        {"oauth_signature_method", "HMAC-SHA1"}, {"oauth_timestamp", std::to_string(now)},
        {"oauth_version", "1.0"}};
    if (!token.empty())
        oauth.emplace_back("oauth_token", std::string(token));
    // The signature covers the request's own parameters too, but the header carries only the oauth
    // ones; the caller has to send requestParams itself, unchanged.
    Params all = requestParams;
    all.insert(all.end(), oauth.begin(), oauth.end());
    oauth.emplace_back(
        "oauth_signature", sign(baseString(method, baseURI, all), consumerSecret, tokenSecret));
    std::string header = "OAuth ";
    // The base64 signature can hold "+", "/" and "=", which travel as %2B, %2F and %3D and are
    // restored by parseAuthorization().
    for (std::size_t i = 0; i < oauth.size(); ++i)
        header += (i ? ", " : "") + encode(oauth[i].first) + "=\"" + encode(oauth[i].second) + "\"";
    return header;
}

} // namespace oauthsvc
