#pragma once

// GoogleProvider: the stand-in for the OAuth 2.0 provider of the Google sign-in (authorisation-code grant
// for an installed application, with a loopback redirect):
//   GET  /o/oauth2/auth?scope&redirect_uri&response_type=code&client_id&state&code_challenge
//        &code_challenge_method=S256                -> an HTML consent form ("允许", "拒绝")
//   POST /o/oauth2/auth                              -> 302 to redirect_uri + "/?code=C&state=S" (C holds
//   "/",
//                                                       sent percent-encoded) or
//                                                       "/?error=access_denied&state=S"
//   POST /o/oauth2/token  (code, client_id, client_secret, redirect_uri, grant_type, code_verifier)
//                                                   -> {"access_token" : ..., "token_type" : "Bearer", ...}
//   GET  /oauth2/v1/userinfo  (Authorization: Bearer T) -> {"id": ..., "name": ..., "picture": ...}
// A code is good once, for its client, redirect address and PKCE verifier (S256); the token endpoint answers
// 400 otherwise. The replies keep the provider's pretty-printed layouts, or are compact when asked to.

#include "ProviderServer.h"

#include <map>
#include <string>

namespace oauthsvc {

struct GoogleOptions {
    std::string host {"127.0.0.1"};
    int port {0};
    std::string clientId;
    std::string clientSecret;
    std::string name {"张小明"};
    std::string picture; // empty: the user info has no "picture"
};

class GoogleProvider final : public ProviderServer {
public:
    explicit GoogleProvider(GoogleOptions options);

    // What the user info tells from now on (an empty name: no "name" member).
    void setProfile(std::string name, std::string picture);
    // The last code issued, as issued (not encoded).
    std::string lastCode() const;
    // Replies in one line without blanks ({"name":"..."}), as other providers write them.
    void setCompactReplies(bool on);

protected:
    void route(httplib::Server& server) override;

private:
    struct Grant {
        std::string clientId, redirect, challenge;
    };
    GoogleOptions m_options;
    std::map<std::string, Grant> m_codes;
    std::map<std::string, std::string> m_tokens; // access token -> client id
    std::string m_lastCode;
    bool m_compact {false};
};

} // namespace oauthsvc
