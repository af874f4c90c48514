/*
 * Obtains an access token in steps and signs API calls with it. requestRequestToken() must succeed
 * before authorizeURLRequest() or requestAccessToken() has a token to work with. The access-token
 * reply goes to the delegate, and accessCredentials() reads it back for every API call, so the
 * engine holds no copy of its own. Network calls go through send(), which owns their exchanges
 * until they are answered.
 */
#include "social/OAuthEngine.h"

#include "foundation/RunLoop.h"
#include "foundation/Strings.h"

#include <algorithm>

namespace {

// The first match wins. A missing name and an empty value both give an empty string, which the
// callers treat as no token.
std::string find(const OAuthSignature::Params& params, std::string_view name)
{
    for (const auto& [key, value] : params)
        if (key == name)
            return value;
    return {};
}

std::string encoded(const OAuthSignature::Params& params)
{
    std::string out;
    for (const auto& [name, value] : params)
        out += (out.empty() ? "" : "&") + fnd::percentEscapeStrict(name) + "="
            + fnd::percentEscapeStrict(value);
    return out;
}

} // namespace

OAuthEngine::OAuthEngine(std::weak_ptr<OAuthEngineDelegate> delegate, std::string address,
    std::string consumerKey, std::string consumerSecret)
    : m_delegate(std::move(delegate))
    , m_address(std::move(address))
    , m_consumerKey(std::move(consumerKey))
    , m_consumerSecret(std::move(consumerSecret))
{
    while (m_address.ends_with('/'))
        m_address.pop_back();
}

OAuthSignature::Credentials OAuthEngine::accessCredentials()
{
    // Without a delegate or stored data the token stays empty, which isAuthorized() and request()
    // take as not signed in.
    OAuthSignature::Credentials credentials {m_consumerKey, m_consumerSecret, {}, {}};
    if (auto delegate = m_delegate.lock())
        if (auto data = delegate->cachedOAuthData()) {
            const auto params = OAuthSignature::formParameters(*data);
            credentials.token = find(params, "oauth_token");
            credentials.tokenSecret = find(params, "oauth_token_secret");
        }
    return credentials;
}

bool OAuthEngine::isAuthorized()
{
    return !accessCredentials().token.empty();
}

void OAuthEngine::send(fnd::URLRequest request, HTTPExchange::Completion done)
{
    // The engine keeps its calls; each lets go of itself once answered.
    auto slot = std::make_shared<std::weak_ptr<HTTPExchange>>();
    // Expires when the engine is destroyed or clearAccessToken() replaces m_alive; the callback
    // checks it before it touches the captured this.
    std::weak_ptr<int> alive = m_alive;
    auto exchange = HTTPExchange::start(std::move(request), kTimeout,
        [this, alive, slot, done = std::move(done)](const HTTPExchange::Result& result) {
            if (alive.expired())
                return;
            // The callback is made before start() returns the exchange, so it finds it through
            // slot, filled just afterwards. A strong pointer in slot would make the exchange own
            // itself through its completion.
            auto keep = slot->lock();
            std::erase_if(m_exchanges, [&](const auto& e) { return e == keep; });
            // Let go of the exchange on a later turn, outside its own callback.
            fnd::RunLoop::main().post([keep] {});
            done(result);
        });
    *slot = exchange;
    m_exchanges.push_back(std::move(exchange));
}

void OAuthEngine::requestRequestToken(std::function<void(bool)> done)
{
    // Cleared before sending, so that after a failed fetch authorizeURLRequest() gives nothing
    // instead of a page for an earlier token.
    m_requestToken.clear();
    m_requestSecret.clear();
    fnd::URLRequest request(m_address + "/oauth/request_token");
    request.httpMethod = "POST";
    // No token exists yet, so the call is signed with the consumer secret alone. "oob" tells the
    // provider that there is no address to redirect to and the user will carry a PIN over.
    OAuthSignature::sign(request, {m_consumerKey, m_consumerSecret, {}, {}}, {{"oauth_callback", "oob"}});
    send(std::move(request), [this, done = std::move(done)](const HTTPExchange::Result& result) {
        const auto params = OAuthSignature::formParameters(result.body);
        // The status alone is not enough: a 200 whose body is some other page has no oauth_token
        // and counts as a failure.
        if (result.ok() && !find(params, "oauth_token").empty()) {
            m_requestToken = find(params, "oauth_token");
            m_requestSecret = find(params, "oauth_token_secret");
        }
        done(!m_requestToken.empty());
    });
}

std::optional<fnd::URLRequest> OAuthEngine::authorizeURLRequest() const
{
    if (m_requestToken.empty())
        return std::nullopt;
    return fnd::URLRequest(
        m_address + "/oauth/authorize?oauth_token=" + fnd::percentEscapeStrict(m_requestToken));
}

void OAuthEngine::requestAccessToken(const std::string& pin, std::function<void(bool)> done)
{
    if (m_requestToken.empty()) {
        done(false);
        return;
    }
    fnd::URLRequest request(m_address + "/oauth/access_token");
    request.httpMethod = "POST";
    // The request token's own secret is part of the signing key here, so both values must be kept
    // from requestRequestToken() until this point.
    OAuthSignature::sign(request, {m_consumerKey, m_consumerSecret, m_requestToken, m_requestSecret},
        {{"oauth_verifier", pin}});
    send(std::move(request), [this, done = std::move(done)](const HTTPExchange::Result& result) {
        // A request token serves one exchange, whatever its outcome.
        m_requestToken.clear();
        m_requestSecret.clear();
        const auto params = OAuthSignature::formParameters(result.body);
        const std::string user = find(params, "user_id");
        // The reply is stored as received, so what later calls rely on is checked first: both
        // halves of the token, and a user id made of digits alone ("12a" is refused).
        const bool good = result.ok() && !find(params, "oauth_token").empty()
            && !find(params, "oauth_token_secret").empty() && !user.empty()
            && user.find_first_not_of("0123456789") == std::string::npos;
        auto delegate = m_delegate.lock();
        if (good && delegate)
            delegate->storeCachedOAuthData(result.body, user);
        done(good && delegate);
    });
}

void OAuthEngine::clearAccessToken()
{
    m_requestToken.clear();
    m_requestSecret.clear();
    // Destroying an exchange cancels it and drops its completion, so callers of pending calls get
    // no answer at all.
    m_exchanges.clear();
    m_alive = std::make_shared<int>(0);
    if (auto delegate = m_delegate.lock())
        delegate->removeCachedOAuthData();
}

void OAuthEngine::request(const std::string& method, const std::string& path,
    const OAuthSignature::Params& params, HTTPExchange::Completion done)
{
    const auto credentials = accessCredentials();
    if (credentials.token.empty()) {
        // Posted instead of called directly, so the caller gets its answer on a later turn here
        // too.
        fnd::RunLoop::main().post([done = std::move(done)] { done({}); });
        return;
    }
    fnd::URLRequest request(m_address + path);
    request.httpMethod = method;
    if (method == "GET") {
        if (!params.empty())
            request.url += "?" + encoded(params);
    } else {
        request.setBody(encoded(params));
        request.setValue("application/x-www-form-urlencoded", "Content-Type");
    }
    // Signing comes last because it reads the method, address, body and content type set above;
    // changing one of them afterwards would make the signature wrong.
    OAuthSignature::sign(request, credentials);
    send(std::move(request), std::move(done));
}
