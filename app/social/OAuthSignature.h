#pragma once

// OAuthSignature: request signing of OAuth 1.0 (RFC 5849) with HMAC-SHA1, as the microblog's provider
// checks it: the parameters of the query, of a form-encoded body and the protocol's own go into the base
// string, sorted after strict percent-encoding; the key is the encoded consumer secret and token secret.
// A multipart body is not part of the signature. Nothing here is kept or logged.

#include "foundation/URLRequest.h"

#include <string>
#include <string_view>
#include <utility>
#include <vector>

class OAuthSignature {
public:
    using Params = std::vector<std::pair<std::string, std::string>>;

    struct Credentials {
        std::string consumerKey;
        std::string consumerSecret;
        std::string token; // empty before a request token exists
        std::string tokenSecret;
    };

    // "http://host:port/path" of an address: lower-case scheme and host, default port left out, no query.
    static std::string baseURI(std::string_view url);
    // Decoded parameters of a query or form body ("+" is a space).
    static Params formParameters(std::string_view text);
    static std::string baseString(std::string_view method, std::string_view baseURI, const Params& params);
    static std::string signature(
        std::string_view baseString, std::string_view consumerSecret, std::string_view tokenSecret);

    // Signs the request: adds "Authorization: OAuth ..." with the protocol parameters (oauth_version, which
    // is optional, left out) plus extra ones (such as
    // oauth_callback or oauth_verifier). nonce and timestamp are given by the caller (fresh ones by default).
    static void sign(fnd::URLRequest& request, const Credentials& credentials, const Params& extra = {},
        std::string nonce = {}, std::string timestamp = {});
};
