#pragma once

// The providers' own reading of OAuth 1.0 (RFC 5849, HMAC-SHA1): parameters as received, the signature
// base string, the signature, and a signer for the service's calls to the Weibo provider. Written apart
// from the application's signer on purpose, so that each checks the other.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace oauthsvc {

using Params = std::vector<std::pair<std::string, std::string>>;

// RFC 3986 unreserved characters stay, every other byte becomes %XX (upper-case hex).
std::string encode(std::string_view text);
// Percent-decoding of a form or query ("+" is a space). False on a broken escape.
bool decode(std::string_view text, std::string& out);
// "a=1&b=2" into its decoded pairs, in order. False on a broken escape.
bool parseForm(std::string_view text, Params& out);
// The first value of that name, or "".
std::string paramValue(const Params& params, std::string_view name);
// The parameters of an "Authorization: OAuth k="v", ..." header (decoded; "realm" left out). False when the
// header is not an OAuth one or is broken.
bool parseAuthorization(std::string_view header, Params& out);

std::string baseString(std::string_view method, std::string_view baseURI, Params params);
// Base64 of HMAC-SHA1 under encode(consumer secret) & encode(token secret).
std::string sign(std::string_view base, std::string_view consumerSecret, std::string_view tokenSecret);

// The Authorization header of a signed request (with a fresh nonce and the current time).
std::string authorizationHeader(std::string_view method, std::string_view baseURI,
    const Params& requestParams, std::string_view consumerKey, std::string_view consumerSecret,
    std::string_view token, std::string_view tokenSecret);

std::string base64(std::string_view bytes, bool urlSafe = false, bool pad = true);
std::string sha256(std::string_view bytes);
// count random characters of [A-Za-z0-9].
std::string randomText(std::size_t count);
std::string randomDigits(std::size_t count);

} // namespace oauthsvc
