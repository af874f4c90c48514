/*
 * Adds an OAuth signature to a request. sign() gathers the protocol, query and form parameters,
 * baseURI() and baseString() bring address, method and parameters into one canonical text, and
 * signature() computes its HMAC-SHA1 under the two secrets. The provider rebuilds the same text
 * from what it receives, so a difference in case, order or escaping is enough to make the
 * signatures disagree. No state is kept between calls.
 */
#include "social/OAuthSignature.h"

#include "foundation/DateFormat.h"
#include "foundation/Digests.h"
#include "foundation/Strings.h"

#include <algorithm>
#include <cctype>
#include <cmath>

namespace {

std::string lower(std::string_view text)
{
    std::string out(text);
    for (auto& c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// A body without a content type counts as a form. Lower-casing and the prefix test also accept
// "Application/X-WWW-Form-Urlencoded; charset=utf-8".
bool isForm(const fnd::URLRequest& request)
{
    const auto type = request.headers.value("Content-Type");
    return !request.httpBody.empty()
        && (!type || lower(*type).starts_with("application/x-www-form-urlencoded"));
}

} // namespace

std::string OAuthSignature::baseURI(std::string_view url)
{
    const auto schemeEnd = url.find("://");
    if (schemeEnd == std::string_view::npos)
        return std::string(url);
    const std::string scheme = lower(url.substr(0, schemeEnd));
    std::string_view rest = url.substr(schemeEnd + 3);
    rest = rest.substr(0, rest.find_first_of("?#"));
    const auto slash = rest.find('/');
    std::string authority = lower(rest.substr(0, slash));
    const std::string path = slash == std::string_view::npos ? "/" : std::string(rest.substr(slash));
    if ((scheme == "http" && authority.ends_with(":80"))
        || (scheme == "https" && authority.ends_with(":443")))
        authority.resize(authority.rfind(':'));
    return scheme + "://" + authority + path;
}

// "a=1&&b=x%20y+z&c" gives a = "1", b = "x y z" and c = "": empty items are skipped, and a name
// without "=" gets an empty value. Order and duplicates are kept.
OAuthSignature::Params OAuthSignature::formParameters(std::string_view text)
{
    Params out;
    while (!text.empty()) {
        const auto amp = text.find('&');
        std::string item(text.substr(0, amp));
        text = amp == std::string_view::npos ? std::string_view() : text.substr(amp + 1);
        if (item.empty())
            continue;
        // Done before decoding, so that an escaped plus, "%2B", still comes out as "+".
        std::replace(item.begin(), item.end(), '+', ' ');
        const auto eq = item.find('=');
        // Split at the first "=" before decoding: "a=b=c" has the value "b=c", and an escaped
        // "%3D" doesn't split.
        auto name = fnd::percentDecode(item.substr(0, eq));
        auto value = fnd::percentDecode(eq == std::string::npos ? std::string() : item.substr(eq + 1));
        out.emplace_back(name.value_or(""), value.value_or(""));
    }
    return out;
}

std::string OAuthSignature::baseString(
    std::string_view method, std::string_view baseURI, const Params& params)
{
    std::vector<std::pair<std::string, std::string>> encoded;
    encoded.reserve(params.size());
    for (const auto& [name, value] : params)
        if (name != "oauth_signature")
            encoded.emplace_back(fnd::percentEscapeStrict(name), fnd::percentEscapeStrict(value));
    // Pairs compare by encoded name, then encoded value, so repeated names get a fixed order too:
    // a=2, a=1 becomes "a=1&a=2".
    std::sort(encoded.begin(), encoded.end());
    std::string normalized;
    for (const auto& [name, value] : encoded) {
        if (!normalized.empty())
            normalized += '&';
        normalized += name + "=" + value;
    }
    std::string upper(method);
    for (auto& c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // The parameters are escaped a second time as a whole: the value "x y" is "x%20y" in
    // normalized and "x%2520y" here. That leaves just two bare "&", the ones between the three
    // parts.
    return upper + "&" + fnd::percentEscapeStrict(baseURI) + "&" + fnd::percentEscapeStrict(normalized);
}

std::string OAuthSignature::signature(
    std::string_view baseString, std::string_view consumerSecret, std::string_view tokenSecret)
{
    // The "&" stays even without a token secret: the consumer secret "s" alone gives the key "s&".
    const std::string key
        = fnd::percentEscapeStrict(consumerSecret) + "&" + fnd::percentEscapeStrict(tokenSecret);
    return fnd::base64(fnd::hmacSha1(key, baseString));
}

void OAuthSignature::sign(fnd::URLRequest& request, const Credentials& credentials, const Params& extra,
    std::string nonce, std::string timestamp)
{
    // 18 bytes make exactly 24 Base64 characters. Signing again needs a new nonce, as a provider
    // may refuse one it has already seen with the same timestamp.
    if (nonce.empty())
        nonce = fnd::base64(fnd::randomBytes(18), fnd::Base64Alphabet::URLSafe, false);
    if (timestamp.empty())
        timestamp = std::to_string(static_cast<long long>(std::floor(fnd::nowSince1970())));
    Params oauth {{"oauth_consumer_key", credentials.consumerKey}, {"oauth_nonce", nonce},
        {"oauth_signature_method", "HMAC-SHA1"}, {"oauth_timestamp", timestamp}};
    if (!credentials.token.empty())
        oauth.emplace_back("oauth_token", credentials.token);
    oauth.insert(oauth.end(), extra.begin(), extra.end());

    // From here the lists part: all is what gets signed, oauth is what goes into the header. Query
    // and body parameters are signed but not repeated in the header.
    Params all = oauth;
    const auto mark = request.url.find('?');
    if (mark != std::string::npos) {
        const auto query = formParameters(std::string_view(request.url).substr(mark + 1));
        all.insert(all.end(), query.begin(), query.end());
    }
    if (isForm(request)) {
        const auto body = formParameters(std::string_view(
            reinterpret_cast<const char*>(request.httpBody.data()), request.httpBody.size()));
        all.insert(all.end(), body.begin(), body.end());
    }
    // Appended after all was copied, as the signature cannot cover itself.
    oauth.emplace_back("oauth_signature",
        signature(baseString(request.httpMethod, baseURI(request.url), all), credentials.consumerSecret,
            credentials.tokenSecret));
    std::string header = "OAuth ";
    for (std::size_t i = 0; i < oauth.size(); ++i)
        header += (i ? ", " : "") + fnd::percentEscapeStrict(oauth[i].first) + "=\""
            + fnd::percentEscapeStrict(oauth[i].second) + "\"";
    request.setValue(header, "Authorization");
}
