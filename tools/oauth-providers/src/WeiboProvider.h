#pragma once

// WeiboProvider: the stand-in for the microblog's OAuth 1.0 provider and API, out-of-band (PIN) form:
//   POST /oauth/request_token   (oauth_callback "oob")        -> oauth_token, oauth_token_secret
//   GET  /oauth/authorize?oauth_token=R                       -> an HTML sign-in form (account, password,
//                                                                "登录并授权", and "取消" sending cancel=1)
//   POST /oauth/authorize                                     -> a page "授权码：NNNNNN。" (the PIN)
//   POST /oauth/access_token    (oauth_token R, oauth_verifier) -> oauth_token, oauth_token_secret, user_id
//   GET  /2/users/show.json?uid=U                             -> the user with "screen_name"
//   POST /2/statuses/update.json (status=...)                  -> the status
//   GET  /2/statuses/user_timeline.json, POST /2/friendships/create.json
//   GET  /2/account/get_uid.json                              -> {"uid": U} (the service checks a token so)
// Every signed call is checked with the provider's own HMAC-SHA1 over the parameters it received (query,
// form body and the Authorization header), its consumer key, a fresh nonce and a timestamp within ten
// minutes; a bad one gets 401. A request token is used once; its PIN is good only for it.

#include "OAuth1.h"
#include "ProviderServer.h"

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace oauthsvc {

struct WeiboAccountEntry {
    std::string login; // what the sign-in form takes
    std::string password;
    std::string uid; // decimal, 64-bit
    std::string screenName;
};

struct WeiboOptions {
    std::string host {"127.0.0.1"};
    int port {0};
    std::string consumerKey;
    std::string consumerSecret;
    std::vector<WeiboAccountEntry> accounts;
};

class WeiboProvider final : public ProviderServer {
public:
    explicit WeiboProvider(WeiboOptions options);

    const WeiboOptions& options() const { return m_options; }
    // The texts posted, oldest first.
    std::vector<std::string> statuses() const;
    // The PIN the last sign-in showed ("" before any).
    std::string lastPin() const;
    // Whether an access token is live, and whose it is.
    std::optional<std::string> uidOfAccessToken(const std::string& token) const;
    int signatureFailures() const;

protected:
    void route(httplib::Server& server) override;

private:
    struct Checked {
        bool good {false};
        Params params; // every parameter received, oauth ones included
        std::string token;
    };
    Checked check(const httplib::Request& request, bool tokenRequired);
    const std::string* tokenSecret(const std::string& token) const;
    std::string signInPage(const std::string& token, const std::string& notice) const;

    struct RequestToken {
        std::string secret;
        std::string verifier;
        std::string uid;
    };
    struct AccessToken {
        std::string secret;
        std::string uid;
    };

    WeiboOptions m_options;
    std::map<std::string, RequestToken> m_requestTokens;
    std::map<std::string, AccessToken> m_accessTokens;
    std::set<std::string> m_nonces;
    std::vector<std::string> m_statuses;
    std::string m_lastPin;
    int m_signatureFailures {0};
    std::int64_t m_nextStatus {3500000000000LL};
};

} // namespace oauthsvc
