#pragma once

// OAuthEngine: the OAuth 1.0 client of the microblog in its out-of-band (PIN) form: a request token fetched
// afresh for every binding, the authorisation page's request, the access token for the PIN, and signed
// calls of the API with that token. The access-token reply is kept only by the token store (its delegate,
// the keychain), never here on disk. Everything runs on the main loop and answers on a later turn.

#include "social/HTTPExchange.h"
#include "social/OAuthSignature.h"

#include "foundation/URLRequest.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class OAuthEngineDelegate {
public:
    virtual ~OAuthEngineDelegate() = default;
    // The access-token reply as received, with the user it names.
    virtual void storeCachedOAuthData(const std::string& data, const std::string& username) = 0;
    virtual std::optional<std::string> cachedOAuthData() = 0;
    virtual void removeCachedOAuthData() = 0;
};

class OAuthEngine {
public:
    // The provider's address, consumer key and secret.
    OAuthEngine(std::weak_ptr<OAuthEngineDelegate> delegate, std::string address, std::string consumerKey,
        std::string consumerSecret);

    const std::string& address() const { return m_address; }
    // An access token is stored.
    bool isAuthorized();
    // Forgets any earlier request token and fetches a new one (false: none came).
    void requestRequestToken(std::function<void(bool)> done);
    // The authorisation page for the current request token (none before one came).
    std::optional<fnd::URLRequest> authorizeURLRequest() const;
    // Exchanges the request token and the PIN for the access token, which goes to the token store before
    // done(true); done(false) when the provider refused or could not be reached.
    void requestAccessToken(const std::string& pin, std::function<void(bool)> done);
    // Forgets the tokens here and in the token store, and ends every pending call.
    void clearAccessToken();
    // A call of the API signed with the access token: GET parameters go in the query, POST ones in a
    // form body. No call without an access token (done gets status 0).
    void request(const std::string& method, const std::string& path, const OAuthSignature::Params& params,
        HTTPExchange::Completion done);

    // The timeout of every call, in seconds.
    static constexpr double kTimeout = 30;

private:
    OAuthSignature::Credentials accessCredentials();
    void send(fnd::URLRequest request, HTTPExchange::Completion done);

    std::weak_ptr<OAuthEngineDelegate> m_delegate;
    std::string m_address;
    std::string m_consumerKey;
    std::string m_consumerSecret;
    std::string m_requestToken;
    std::string m_requestSecret;
    std::vector<std::shared_ptr<HTTPExchange>> m_exchanges;
    std::shared_ptr<int> m_alive {std::make_shared<int>(0)};
};
