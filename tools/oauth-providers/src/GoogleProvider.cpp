/*
 * Plays an OAuth 2.0 provider through four routes that hand a sign-in from one to the next. The
 * consent page puts the request's parameters into a form, and its approval stores a grant under a
 * new code and redirects with that code. The token route trades the code for an access token after
 * checking client, redirect address and PKCE verifier, and the user info route accepts that token.
 * Codes, tokens, profile and layout switch are shared by the handlers and the setters under
 * m_mutex, while client id and secret stay as constructed and are read without it.
 */
#include "GoogleProvider.h"

#include "OAuth1.h"

#include <httplib.h>

namespace oauthsvc {

namespace {

// A JSON text as the provider lays it out: one member a line, with the given separator; or all in one line
// without blanks. A member whose value starts with '#' is a number (written without the '#').
std::string pretty(const std::vector<std::pair<std::string, std::string>>& members,
    const std::string& separator, bool compact = false)
{
    std::string out = compact ? "{" : "{\n";
    for (std::size_t i = 0; i < members.size(); ++i) {
        const std::string& value = members[i].second;
        std::string written;
        if (value.starts_with('#')) {
            written = value.substr(1);
        } else {
            // Quotes and backslashes get a backslash in front, so that they do not end the string
            // early.
            written = "\"";
            for (char c : value)
                written += c == '"' || c == '\\' ? std::string("\\") + c : std::string(1, c);
            written += "\"";
        }
        // For example {"expires_in", "#3599"} with the separator " : " becomes the line
        // "expires_in" : 3599, indented by two blanks; the compact form drops the indent and puts
        // a bare colon.
        out += (compact ? "\"" : "  \"") + members[i].first + "\"" + (compact ? ":" : separator) + written;
        out += i + 1 < members.size() ? (compact ? "," : ",\n") : (compact ? "" : "\n");
    }
    return out + "}\n";
}

void badRequest(httplib::Response& response, const std::string& error)
{
    response.status = 400;
    response.set_content(pretty({{"error", error}}, " : "), kJson);
}

} // namespace

// The base class is initialised before m_options, so host and port are read from options before it
// is moved from.
GoogleProvider::GoogleProvider(GoogleOptions options)
    : ProviderServer(options.host, options.port)
    , m_options(std::move(options))
{
}

// Takes the lock because the user info handler reads both fields under it; a reply therefore never
// mixes an old name with a new picture.
void GoogleProvider::setProfile(std::string name, std::string picture)
{
    std::lock_guard lock(m_mutex);
    m_options.name = std::move(name);
    m_options.picture = std::move(picture);
}

// Applies to the token and user info replies that succeed; error bodies keep the spaced layout.
void GoogleProvider::setCompactReplies(bool on)
{
    std::lock_guard lock(m_mutex);
    m_compact = on;
}

// Empty until a first approval. The redirect carries the same code encoded, with "4/" as "4%2F".
std::string GoogleProvider::lastCode() const
{
    std::lock_guard lock(m_mutex);
    return m_lastCode;
}

void GoogleProvider::route(httplib::Server& server)
{
    server.Get("/o/oauth2/auth", [this](const httplib::Request& request, httplib::Response& response) {
        // A non-zero result from record() becomes the status and ends the request before any grant
        // or token is touched; the other routes start the same way.
        if (const int failure = record(request)) {
            response.status = failure;
            return;
        }
        Params query;
        // The query is cut from the raw target and read by parseForm(), the same reader the form
        // bodies go through. The temporary substring lives until the call returns, and parseForm()
        // stores copies.
        const auto mark = request.target.find('?');
        parseForm(mark == std::string::npos ? "" : request.target.substr(mark + 1), query);
        // Only the S256 challenge method is accepted, and the challenge may not be empty. state
        // and scope are optional here.
        if (paramValue(query, "client_id") != m_options.clientId
            || paramValue(query, "response_type") != "code" || paramValue(query, "redirect_uri").empty()
            || paramValue(query, "code_challenge").empty()
            || paramValue(query, "code_challenge_method") != "S256") {
            response.status = 400;
            response.set_content("<html><body><p>错误：请求无效 (invalid_request)</p></body></html>", kHtml);
            return;
        }
        // The server stores nothing between showing the form and its submission, so the hidden
        // fields must bring back what the POST handler needs. The values come from the query,
        // hence escapeHtml() before they enter an attribute.
        std::string hidden;
        for (const char* name : {"client_id", "redirect_uri", "state", "code_challenge", "scope"})
            hidden += std::string("<input type=\"hidden\" name=\"") + name + "\" value=\""
                + escapeHtml(paramValue(query, name)) + "\">";
        response.set_content("<html><head><title>登录</title></head><body>"
                             "<p>铃声应用想要查看你的基本资料（姓名和头像）。</p>"
                             "<form method=\"post\" action=\"/o/oauth2/auth\">"
                + hidden
                + "<button type=\"submit\" name=\"approve\" value=\"1\">允许</button>"
                  "<button type=\"submit\" name=\"deny\" value=\"1\">拒绝</button>"
                  "</form></body></html>",
            kHtml);
    });

    server.Post("/o/oauth2/auth", [this](const httplib::Request& request, httplib::Response& response) {
        if (const int failure = record(request)) {
            response.status = failure;
            return;
        }
        Params form;
        parseForm(request.body, form);
        const std::string redirect = paramValue(form, "redirect_uri");
        // parseForm() decoded the state, so it is encoded again to come back to the client
        // unchanged. Both outcomes carry it.
        const std::string state = "&state=" + encode(paramValue(form, "state"));
        // A browser submits only the button that was pressed, so a missing "approve" counts as a
        // refusal.
        if (paramValue(form, "approve").empty()) {
            response.set_redirect(redirect + "/?error=access_denied" + state);
            return;
        }
        // A code with "/" in it, as the real provider's have: the client must decode it.
        const std::string code = "4/" + randomText(20) + "/" + randomText(8);
        {
            std::lock_guard lock(m_mutex);
            // Ties the code to the three values that the token route compares later.
            m_codes[code] = {paramValue(form, "client_id"), redirect, paramValue(form, "code_challenge")};
            m_lastCode = code;
        }
        response.set_redirect(redirect + "/?code=" + encode(code) + state);
    });

    server.Post("/o/oauth2/token", [this](const httplib::Request& request, httplib::Response& response) {
        if (const int failure = record(request)) {
            response.status = failure;
            return;
        }
        Params form;
        if (!parseForm(request.body, form) || paramValue(form, "grant_type") != "authorization_code")
            return badRequest(response, "unsupported_grant_type");
        if (paramValue(form, "client_id") != m_options.clientId
            || paramValue(form, "client_secret") != m_options.clientSecret)
            return badRequest(response, "invalid_client");
        // Held from the lookup to the erase, so that of two simultaneous requests with one code
        // only one gets a token.
        std::lock_guard lock(m_mutex);
        const auto grant = m_codes.find(paramValue(form, "code"));
        // The challenge is the SHA-256 of the verifier in URL-safe base64 without padding: 32
        // bytes give 43 characters. A padded or standard-alphabet form would not match.
        if (grant == m_codes.end() || grant->second.clientId != paramValue(form, "client_id")
            || grant->second.redirect != paramValue(form, "redirect_uri")
            || base64(sha256(paramValue(form, "code_verifier")), true, false) != grant->second.challenge) {
            return badRequest(response, "invalid_grant");
        }
        m_codes.erase(grant);
        const std::string token = "ya29." + randomText(40);
        m_tokens[token] = m_options.clientId;
        response.set_content(
            pretty({{"access_token", token}, {"token_type", "Bearer"}, {"expires_in", "#3599"}}, " : ",
                m_compact),
            kJson);
    });

    server.Get("/oauth2/v1/userinfo", [this](const httplib::Request& request, httplib::Response& response) {
        if (const int failure = record(request)) {
            response.status = failure;
            return;
        }
        const std::string header = request.get_header_value("Authorization");
        std::lock_guard lock(m_mutex);
        // The prefix test comes first, so substr(7) runs only on a header that holds the seven
        // characters of "Bearer ".
        if (header.rfind("Bearer ", 0) != 0 || !m_tokens.count(header.substr(7))) {
            response.status = 401;
            response.set_content(pretty({{"error", "invalid_token"}}, ": "), kJson);
            return;
        }
        std::vector<std::pair<std::string, std::string>> members {{"id", "108234567890123456789"}};
        if (!m_options.name.empty())
            members.emplace_back("name", m_options.name);
        if (!m_options.picture.empty())
            members.emplace_back("picture", m_options.picture);
        response.set_content(pretty(members, ": ", m_compact), kJson);
    });
}

} // namespace oauthsvc
