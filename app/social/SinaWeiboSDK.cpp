/*
 * Binds a microblog account through a web view and makes API calls for it.
 * sina_weibo_authorization() supplies the page to load; the web view callbacks then notice the
 * submitted form, look for a PIN on the page that follows and have the engine exchange it. The
 * engine stores and reads its token through this object's token-store methods. Binding results and
 * the user, post and follow calls are reported through tell() to one shared target, while the
 * timeline call fills m_statuses instead.
 */
#include "social/SinaWeiboSDK.h"

#include "model/WeiboAccount.h"

#include "foundation/Json.h"
#include "foundation/Keychain.h"
#include "foundation/Settings.h"
#include "foundation/UserDefaults.h"

#include <cctype>

namespace {

constexpr const char* kAuthData = "authData";
constexpr const char* kUserName = "sina_username";

std::shared_ptr<SinaWeiboSDK>& shared()
{
    static std::shared_ptr<SinaWeiboSDK> sdk;
    return sdk;
}

// "scheme://host:port" of an address, lower case.
std::string origin(std::string_view url)
{
    const auto schemeEnd = url.find("://");
    if (schemeEnd == std::string_view::npos)
        return {};
    // The search starts behind "://", whose own slashes would otherwise end the origin.
    const auto end = url.find_first_of("/?#", schemeEnd + 3);
    std::string out(url.substr(0, end));
    for (auto& c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

fnd::Value parsed(const HTTPExchange::Result& result)
{
    // A body that is not JSON becomes an empty Value, so callers need to test only the type of
    // what they get.
    auto value = fnd::json::parse(result.body);
    return value ? *value : fnd::Value();
}

} // namespace

std::shared_ptr<SinaWeiboSDK> SinaWeiboSDK::instance()
{
    if (!shared())
        shared() = std::make_shared<SinaWeiboSDK>(Token {});
    return shared();
}

void SinaWeiboSDK::resetForTests()
{
    shared().reset();
}

void SinaWeiboSDK::setTarget(Target target, Action action)
{
    m_target = std::move(target);
    m_action = std::move(action);
}

void SinaWeiboSDK::tell(const fnd::Value& first, const fnd::Value& second)
{
    if (m_target.expired() || !m_action)
        return;
    // Copied first, so an action that calls setTarget() doesn't destroy the function it is running
    // in.
    auto action = m_action;
    action(first, second);
}

OAuthEngine& SinaWeiboSDK::_engine()
{
    // Built on first use, because weak_from_this() gives nothing inside a constructor. The
    // settings are read at that moment and stay with the engine for its lifetime.
    if (!m_engine) {
        const auto& settings = fnd::Settings::shared();
        m_engine = std::make_unique<OAuthEngine>(weak_from_this(), settings.string("WeiboAddress"),
            settings.string("WeiboConsumerKey"), settings.string("WeiboConsumerSecret"));
    }
    return *m_engine;
}

bool SinaWeiboSDK::isBound()
{
    return WeiboAccount::isBound();
}

std::optional<std::pair<std::string, std::string>> SinaWeiboSDK::accessToken()
{
    // A keychain entry alone is not enough here: the account must also count as bound.
    if (!isBound())
        return std::nullopt;
    const auto data = fnd::Keychain::shared().text(kAuthData, kAuthData);
    if (!data)
        return std::nullopt;
    std::string token, secret;
    for (const auto& [name, value] : OAuthSignature::formParameters(*data)) {
        if (name == "oauth_token")
            token = value;
        else if (name == "oauth_token_secret")
            secret = value;
    }
    // Only the token is required; a reply without a secret gives a pair with an empty second half.
    if (token.empty())
        return std::nullopt;
    return std::pair(token, secret);
}

// --- Binding -------------------------------------------------------------------------------------------

void SinaWeiboSDK::sina_weibo_authorization(std::function<void(std::optional<fnd::URLRequest>)> then)
{
    // A new binding starts with no form sent, so digits on the sign-in page itself are not taken
    // for a PIN.
    m_formSent = false;
    m_exchanging = false;
    std::weak_ptr<SinaWeiboSDK> weak = weak_from_this();
    _engine().requestRequestToken([weak, then = std::move(then)](bool good) {
        auto self = weak.lock();
        if (!self)
            return;
        then(good ? self->_engine().authorizeURLRequest() : std::nullopt);
    });
}

void SinaWeiboSDK::sina_weibo_exit()
{
    m_formSent = false;
    // Reset by hand because clearAccessToken() drops a pending exchange together with the callback
    // that would have done it.
    m_exchanging = false;
    _engine().clearAccessToken();
}

bool SinaWeiboSDK::isProviderPage(std::string_view url) const
{
    const std::string provider = origin(fnd::Settings::shared().string("WeiboAddress"));
    // The empty test matters: origin() gives an empty string for text without "://", and two such
    // addresses would otherwise compare as equal.
    return !provider.empty() && origin(url) == provider;
}

bool SinaWeiboSDK::shouldStartLoadWithRequest(
    ui::WebView&, const fnd::URLRequest& request, ui::WebViewNavigationType)
{
    const std::string_view body(
        reinterpret_cast<const char*>(request.httpBody.data()), request.httpBody.size());
    // Tested before m_formSent is set, so a form that carries the cancel field ends the binding
    // and its page is not loaded.
    if (!body.empty() && body.find("cancel=") != std::string_view::npos) {
        denied();
        return false;
    }
    // Only a POST with a body to the provider's own origin starts the search for a PIN; other
    // loads go ahead without changing the state.
    if (request.httpMethod == "POST" && !body.empty() && isProviderPage(request.url))
        m_formSent = true;
    return true;
}

// Finds the first run of exactly six digits that another character follows. In "No 12345678, PIN
// 654321." the run of eight is passed over at the comma, and the full stop closes a run of six,
// giving "654321".
std::optional<std::string> SinaWeiboSDK::locateAuthPin(std::string_view text)
{
    std::size_t run = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] >= '0' && text[i] <= '9') {
            ++run;
            continue;
        }
        // The run is judged at the character after it, so the digits start at i - 6. Testing for
        // equality keeps a longer number from being cut to six digits.
        if (run == 6)
            return std::string(text.substr(i - 6, 6));
        run = 0;
    }
    return std::nullopt;
}

void SinaWeiboSDK::webViewDidFinishLoad(ui::WebView& webView)
{
    // A page may finish loading more than once, so a running exchange blocks a second one; pages
    // away from the provider are not read at all.
    if (!m_formSent || m_exchanging || !isProviderPage(webView.request().url))
        return;
    const std::string text = webView.stringByEvaluatingJavaScriptFromString("document.body.innerText");
    if (text.empty())
        return;
    // Without a PIN m_formSent stays set, so a later page of the same sign-in is searched as well.
    if (auto pin = locateAuthPin(text))
        gotPin(*pin);
}

void SinaWeiboSDK::gotPin(const std::string& pin)
{
    // Both flags change before the request goes out, since the request token serves one exchange
    // and another finished load must not send it again.
    m_formSent = false;
    m_exchanging = true;
    std::weak_ptr<SinaWeiboSDK> weak = weak_from_this();
    _engine().requestAccessToken(pin, [weak](bool good) {
        if (auto self = weak.lock()) {
            // Cleared before tell(), whose action may start another binding and must find the
            // state settled.
            self->m_exchanging = false;
            self->tell(fnd::Value(good));
        }
    });
}

void SinaWeiboSDK::denied()
{
    m_formSent = false;
    tell(fnd::Value(false));
}

// --- Token store ---------------------------------------------------------------------------------------

void SinaWeiboSDK::storeCachedOAuthData(const std::string& data, const std::string& username)
{
    fnd::Keychain::shared().setText(kAuthData, kAuthData, data);
    auto& defaults = fnd::UserDefaults::standard();
    // Despite the key's name this is the numeric user id: the engine passes on user_id after
    // checking that it is all digits, and sina_weibo_getUserName() reads it back as a number.
    defaults.setObject(fnd::Value(username), kUserName);
    defaults.synchronize();
}

std::optional<std::string> SinaWeiboSDK::cachedOAuthData()
{
    // Returns the raw reply without asking isBound(), unlike accessToken(), so the engine's view
    // of being authorised rests on the keychain entry alone.
    return fnd::Keychain::shared().text(kAuthData, kAuthData);
}

void SinaWeiboSDK::removeCachedOAuthData()
{
    WeiboAccount::forget();
}

// --- The API -------------------------------------------------------------------------------------------

void SinaWeiboSDK::sina_weibo_getUserName()
{
    const std::int64_t uid = fnd::UserDefaults::standard().objectForKey(kUserName).longLongValue();
    std::weak_ptr<SinaWeiboSDK> weak = weak_from_this();
    _engine().request("GET", "/2/users/show.json", {{"uid", std::to_string(uid)}},
        [weak](const HTTPExchange::Result& result) {
            auto self = weak.lock();
            if (!self)
                return;
            const fnd::Value user = result.ok() ? parsed(result) : fnd::Value();
            // A failed call, an error reply and a user without a text screen_name all reach the
            // target as the same empty Value. The dictionary test comes first because the lookup
            // needs one.
            self->tell(user.isDictionary() && user["screen_name"].isString() ? user : fnd::Value());
        });
}

void SinaWeiboSDK::sina_weibo_post_status(const std::string& text)
{
    std::weak_ptr<SinaWeiboSDK> weak = weak_from_this();
    _engine().request(
        "POST", "/2/statuses/update.json", {{"status", text}}, [weak](const HTTPExchange::Result& result) {
            if (auto self = weak.lock()) {
                const fnd::Value reply = parsed(result);
                // The first value is true on failure, the opposite of the binding result. The body
                // is parsed whatever the status, so the target also receives the provider's error
                // reply.
                self->tell(fnd::Value(!result.ok() || !reply.isDictionary()), reply);
            }
        });
}

void SinaWeiboSDK::sina_weibo_user_timeline(const std::string& uid)
{
    std::weak_ptr<SinaWeiboSDK> weak = weak_from_this();
    _engine().request("GET", "/2/statuses/user_timeline.json",
        {{"uid", uid}, {"page", "0"}, {"count", "100"}}, [weak](const HTTPExchange::Result& result) {
            auto self = weak.lock();
            if (!self)
                return;
            // Cleared before the reply is examined, so a failed call leaves an empty list and not
            // the statuses of an earlier one.
            self->m_statuses.clear();
            const fnd::Value reply = parsed(result);
            // Takes both forms of reply, a dictionary holding "statuses" or the bare array;
            // entries that are not dictionaries are skipped below.
            const fnd::Value& list = reply.isDictionary() ? reply["statuses"] : reply;
            if (list.isArray())
                for (std::size_t i = 0; i < list.size(); ++i)
                    if (list[i].isDictionary())
                        self->m_statuses.push_back(list[i]);
        });
}

void SinaWeiboSDK::sina_weibo_follow(const std::string& uid)
{
    std::weak_ptr<SinaWeiboSDK> weak = weak_from_this();
    _engine().request(
        "POST", "/2/friendships/create.json", {{"uid", uid}}, [weak](const HTTPExchange::Result&) {
            // The result is ignored: the target learns that the call has ended, not whether it
            // succeeded.
            if (auto self = weak.lock())
                self->tell(fnd::Value());
        });
}
