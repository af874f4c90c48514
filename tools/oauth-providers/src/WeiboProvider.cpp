/*
 * Plays an OAuth 1.0 provider and a small API over in-memory tables. A request token is issued,
 * gains a PIN and a uid when an account signs in on the page, and is then exchanged for an access
 * token that carries that uid. Signed calls pass through check, which recomputes the signature,
 * and then record, which logs the outcome and may force a failure. Handlers run on the server's
 * threads, so the token, nonce and status tables are touched under m_mutex; it is not recursive,
 * so code that holds it must not call check, record or the public readers.
 */
#include "WeiboProvider.h"

#include "OAuth1.h"

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdlib>

namespace oauthsvc {

using nlohmann::json;

namespace {

const char* kForm = "application/x-www-form-urlencoded";

long long nowSeconds()
{
    // Unix time, the scale oauth_timestamp is compared on.
    return std::chrono::duration_cast<std::chrono::seconds>(
        std::chrono::system_clock::now().time_since_epoch())
        .count();
}

void unauthorized(httplib::Response& response, const std::string& error)
{
    response.status = 401;
    response.set_content(json {{"error", error}, {"error_code", 401}}.dump(), kJson);
}

} // namespace

// The base class is initialised first, so host and port are read before the options are moved
// away.
WeiboProvider::WeiboProvider(WeiboOptions options)
    : ProviderServer(options.host, options.port)
    , m_options(std::move(options))
{
}

std::vector<std::string> WeiboProvider::statuses() const
{
    std::lock_guard lock(m_mutex);
    return m_statuses;
}

std::string WeiboProvider::lastPin() const
{
    std::lock_guard lock(m_mutex);
    return m_lastPin;
}

std::optional<std::string> WeiboProvider::uidOfAccessToken(const std::string& token) const
{
    std::lock_guard lock(m_mutex);
    const auto it = m_accessTokens.find(token);
    if (it == m_accessTokens.end())
        return std::nullopt;
    return it->second.uid;
}

int WeiboProvider::signatureFailures() const
{
    std::lock_guard lock(m_mutex);
    return m_signatureFailures;
}

const std::string* WeiboProvider::tokenSecret(const std::string& token) const
{
    // Returns a pointer into one of the maps, so the caller must hold m_mutex and finish with the
    // secret before letting go of it. Null means the token is neither pending nor live, which
    // differs from an empty secret.
    if (const auto it = m_requestTokens.find(token); it != m_requestTokens.end())
        return &it->second.secret;
    if (const auto it = m_accessTokens.find(token); it != m_accessTokens.end())
        return &it->second.secret;
    return nullptr;
}

// The provider's own reading of a signed request. Caller holds no lock.
WeiboProvider::Checked WeiboProvider::check(const httplib::Request& request, bool tokenRequired)
{
    // good starts as false, so each early return below is a refusal. Those returns come before the
    // nonce and failure counter are touched.
    Checked out;
    // The HTTP library hands header values over percent-decoded already; decoding them once more is
    // harmless for what OAuth puts there (no "%" is left in them).
    Params oauth, query, body;
    const auto mark = request.target.find('?');
    const std::string rawQuery = mark == std::string::npos ? std::string() : request.target.substr(mark + 1);
    if (!parseAuthorization(request.get_header_value("Authorization"), oauth) || !parseForm(rawQuery, query))
        return out;
    // Matches the start of the type only, so "; charset=utf-8" may follow. A body of another type,
    // such as JSON, stays out of the signed parameters.
    if (request.get_header_value("Content-Type").rfind(kForm, 0) == 0 && !parseForm(request.body, body))
        return out;
    // The signature covers the parameters from all three places, so they are gathered into one
    // list before the base string is built.
    out.params = query;
    out.params.insert(out.params.end(), body.begin(), body.end());
    out.params.insert(out.params.end(), oauth.begin(), oauth.end());
    out.token = paramValue(oauth, "oauth_token");

    // The client signs the address it called, so the base address is rebuilt from its Host header,
    // including any port there, and from the path without the query.
    const std::string host = request.get_header_value("Host");
    const std::string base = "http://" + host + request.path;
    // A missing or unreadable timestamp becomes 0, which is far outside the accepted window.
    const long long timestamp = std::atoll(paramValue(oauth, "oauth_timestamp").c_str());
    const std::string nonce = paramValue(oauth, "oauth_nonce");

    // One lock spans the nonce lookup and its insertion, so two copies of a request arriving
    // together cannot both pass. It also keeps the secret pointer valid while the signature is
    // computed.
    std::lock_guard lock(m_mutex);
    const std::string* secret = out.token.empty() ? nullptr : tokenSecret(out.token);
    // The window reaches both ways: a clock 600 seconds ahead or behind passes, 601 does not.
    // Nonces are remembered per consumer key.
    const bool fresh = std::llabs(nowSeconds() - timestamp) <= 600 && !nonce.empty()
        && !m_nonces.count(paramValue(oauth, "oauth_consumer_key") + ":" + nonce);
    // Without a known token the signature is computed with an empty token secret, as the first
    // call for a request token needs.
    const bool signatureMatches = paramValue(oauth, "oauth_signature")
        == sign(
            baseString(request.method, base, out.params), m_options.consumerSecret, secret ? *secret : "");
    // The version may be left out, but if sent it must be "1.0". The last clause refuses an
    // unknown token where one is required, even if the signature fits an empty secret.
    out.good = paramValue(oauth, "oauth_consumer_key") == m_options.consumerKey
        && paramValue(oauth, "oauth_signature_method") == "HMAC-SHA1"
        && (paramValue(oauth, "oauth_version").empty() || paramValue(oauth, "oauth_version") == "1.0")
        && fresh && signatureMatches && (!tokenRequired || secret);
    // Only a good request uses up its nonce, so one refused for a wrong signature may be sent
    // again with the same nonce once it is signed correctly.
    if (out.good)
        m_nonces.insert(paramValue(oauth, "oauth_consumer_key") + ":" + nonce);
    else
        ++m_signatureFailures;
    return out;
}

std::string WeiboProvider::signInPage(const std::string& token, const std::string& notice) const
{
    // The token travels in a hidden field, so the posted form finds its pending request again. A
    // browser sends the name of the pressed button alone, so "cancel" arrives just when that
    // button was used. The function takes no lock and may be called while m_mutex is held.
    return "<html><head><title>微博授权</title></head><body>"
           "<h3>使用微博帐号登录，授权应用访问你的微博</h3>"
        + (notice.empty() ? std::string() : "<p>" + escapeHtml(notice) + "</p>")
        + "<form method=\"post\" action=\"/oauth/authorize\">"
          "<input type=\"hidden\" name=\"oauth_token\" value=\""
        + escapeHtml(token)
        + "\">"
          "<input type=\"text\" name=\"userId\" value=\"\" placeholder=\"微博帐号\">"
          "<input type=\"password\" name=\"passwd\" value=\"\" placeholder=\"微博密码\">"
          "<input type=\"submit\" name=\"action\" value=\"登录并授权\">"
          "<button type=\"submit\" name=\"cancel\" value=\"1\">取消</button>"
          "</form></body></html>";
}

void WeiboProvider::route(httplib::Server& server)
{
    server.Post("/oauth/request_token", [this](const httplib::Request& request, httplib::Response& response) {
        // The check comes before record because the log stores its result. A forced failure then
        // wins even over a good call, whose nonce is already spent.
        const Checked checked = check(request, false);
        if (const int failure = record(request, checked.good)) {
            response.status = failure;
            return;
        }
        if (!checked.good || paramValue(checked.params, "oauth_callback") != "oob")
            return unauthorized(response, "invalid_signature");
        const std::string token = randomText(24), secret = randomText(32);
        {
            std::lock_guard lock(m_mutex);
            // The empty verifier marks a token that nobody has signed in for yet; the exchange
            // refuses it in that state.
            m_requestTokens[token] = {secret, "", ""};
        }
        response.set_content(
            "oauth_token=" + token + "&oauth_token_secret=" + secret + "&oauth_callback_confirmed=true",
            kForm);
    });

    server.Get("/oauth/authorize", [this](const httplib::Request& request, httplib::Response& response) {
        if (const int failure = record(request)) {
            response.status = failure;
            return;
        }
        const std::string token = request.get_param_value("oauth_token");
        bool known = false;
        {
            std::lock_guard lock(m_mutex);
            known = m_requestTokens.count(token) > 0;
        }
        if (!known) {
            response.status = 400;
            response.set_content("<html><body><p>授权请求无效</p></body></html>", kHtml);
            return;
        }
        response.set_content(signInPage(token, ""), kHtml);
    });

    server.Post("/oauth/authorize", [this](const httplib::Request& request, httplib::Response& response) {
        if (const int failure = record(request)) {
            response.status = failure;
            return;
        }
        Params form;
        parseForm(request.body, form);
        const std::string token = paramValue(form, "oauth_token");
        // Cancelling changes no state: the request token stays known, and the form can still be
        // posted with it.
        if (!paramValue(form, "cancel").empty()) {
            response.set_content("<html><body><p>你已取消授权。</p></body></html>", kHtml);
            return;
        }
        // Held to the end of the handler, since pending points into the map and is written through
        // below.
        std::lock_guard lock(m_mutex);
        const auto pending = m_requestTokens.find(token);
        if (pending == m_requestTokens.end()) {
            response.status = 400;
            response.set_content("<html><body><p>授权请求无效</p></body></html>", kHtml);
            return;
        }
        const WeiboAccountEntry* account = nullptr;
        // The loop does not stop at a match, so of two entries with the same login and password
        // the later one counts. The pointer stays valid because the accounts are not changed after
        // construction.
        for (const auto& entry : m_options.accounts)
            if (entry.login == paramValue(form, "userId") && entry.password == paramValue(form, "passwd"))
                account = &entry;
        if (!account) {
            // A wrong password brings the form back with a notice and the same token, so the user
            // can try again.
            response.set_content(signInPage(token, "帐号或密码错误"), kHtml);
            return;
        }
        // Signing in again with the same token replaces the PIN, and only the newest one can then
        // be exchanged.
        pending->second.verifier = randomDigits(6);
        pending->second.uid = account->uid;
        m_lastPin = pending->second.verifier;
        response.set_content("<html><head><title>授权成功</title></head><body><p>"
                + escapeHtml(account->screenName) + "，你已授权成功。授权码：" + pending->second.verifier
                + "。请返回应用完成绑定，有效期 2012-06-30。</p></body></html>",
            kHtml);
    });

    server.Post("/oauth/access_token", [this](const httplib::Request& request, httplib::Response& response) {
        // A token is required here, but check accepts the secret of an access token as well; the
        // lookup in m_requestTokens below turns those away.
        const Checked checked = check(request, true);
        if (const int failure = record(request, checked.good)) {
            response.status = failure;
            return;
        }
        if (!checked.good)
            return unauthorized(response, "invalid_signature");
        std::lock_guard lock(m_mutex);
        const auto pending = m_requestTokens.find(checked.token);
        // The test for an empty verifier matters: without it, a token not yet signed in would
        // match a call with an empty oauth_verifier.
        if (pending == m_requestTokens.end() || pending->second.verifier.empty()
            || pending->second.verifier != paramValue(checked.params, "oauth_verifier"))
            return unauthorized(response, "invalid_verifier");
        // The uid is copied before the erase, which invalidates pending. Once erased, the token
        // has no secret, so a second exchange already fails in check.
        const std::string token = randomText(24), secret = randomText(32), uid = pending->second.uid;
        m_requestTokens.erase(pending);
        m_accessTokens[token] = {secret, uid};
        response.set_content(
            "oauth_token=" + token + "&oauth_token_secret=" + secret + "&user_id=" + uid, kForm);
    });

    // The API: every call signed with an access token.
    auto api = [this](const std::string& path,
                   std::function<void(const Checked&, const std::string& uid, httplib::Response&)> answer) {
        // Wraps an answer in the steps shared by the API calls: check, log, forced failure, owner
        // of the token. The handler keeps its own copy of answer, because route's locals are gone
        // by the time a request comes in.
        return [this, path, answer](const httplib::Request& request, httplib::Response& response) {
            const Checked checked = check(request, true);
            if (const int failure = record(request, checked.good)) {
                response.status = failure;
                return;
            }
            // A request token can sign correctly but has no entry here, so its uid stays empty and
            // the call gets 401. The lock is released before answer runs, since some answers take
            // it themselves.
            std::string uid;
            {
                std::lock_guard lock(m_mutex);
                if (const auto it = m_accessTokens.find(checked.token); it != m_accessTokens.end())
                    uid = it->second.uid;
            }
            if (!checked.good || uid.empty())
                return unauthorized(response, "invalid_access_token");
            answer(checked, uid, response);
        };
    };
    // Reads only the options, so it needs no lock and may run with or without one held. A uid with
    // no account gives null; a uid in the settings must be a decimal number for std::stoll.
    auto userJson = [this](const std::string& uid) {
        for (const auto& entry : m_options.accounts)
            if (entry.uid == uid)
                return json {{"id", std::stoll(uid)}, {"idstr", uid}, {"screen_name", entry.screenName},
                    {"name", entry.screenName}};
        return json();
    };
    server.Get("/2/users/show.json",
        api("/2/users/show.json",
            [userJson](const Checked& checked, const std::string&, httplib::Response& response) {
                // Shows the user named in the parameters, who need not be the owner of the token.
                const json user = userJson(paramValue(checked.params, "uid"));
                if (user.is_null()) {
                    response.status = 400;
                    response.set_content(
                        json {{"error", "User does not exists!"}, {"error_code", 20003}}.dump(), kJson);
                    return;
                }
                response.set_content(user.dump(), kJson);
            }));
    server.Get("/2/account/get_uid.json",
        api("/2/account/get_uid.json",
            [](const Checked&, const std::string& uid, httplib::Response& response) {
                response.set_content(json {{"uid", std::stoll(uid)}}.dump(), kJson);
            }));
    server.Post("/2/statuses/update.json",
        api("/2/statuses/update.json",
            [this, userJson](const Checked& checked, const std::string& uid, httplib::Response& response) {
                const std::string text = paramValue(checked.params, "status");
                if (text.empty()) {
                    response.status = 400;
                    response.set_content(
                        json {{"error", "content is null!"}, {"error_code", 20008}}.dump(), kJson);
                    return;
                }
                std::int64_t id = 0;
                {
                    // The text and its id are taken under one lock, so ids follow the order of
                    // posting: 3500000000000 for the first, 3500000000001 for the next.
                    std::lock_guard lock(m_mutex);
                    m_statuses.push_back(text);
                    id = m_nextStatus++;
                }
                response.set_content(
                    json {{"id", id}, {"text", text}, {"user", userJson(uid)}}.dump(), kJson);
            }));
    server.Get("/2/statuses/user_timeline.json",
        api("/2/statuses/user_timeline.json",
            [this, userJson](const Checked&, const std::string& uid, httplib::Response& response) {
                json list = json::array();
                std::lock_guard lock(m_mutex);
                // Walks backwards to list the newest first: after posting a and then b, the list
                // is b, a.
                for (auto it = m_statuses.rbegin(); it != m_statuses.rend(); ++it)
                    list.push_back(json {{"text", *it}, {"user", userJson(uid)}});
                response.set_content(json {{"statuses", list}}.dump(), kJson);
            }));
    server.Post("/2/friendships/create.json",
        api("/2/friendships/create.json",
            [userJson](const Checked& checked, const std::string&, httplib::Response& response) {
                // No friendship is stored; the answer is just the entry of the user named by uid.
                response.set_content(userJson(paramValue(checked.params, "uid")).dump(), kJson);
            }));
}

} // namespace oauthsvc
