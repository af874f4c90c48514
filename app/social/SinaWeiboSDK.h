#pragma once

// SinaWeiboSDK: the one wrapper over the microblog's OAuth 1.0 client and its API, for the Weibo pages, the
// settings row and the sign-out. It binds an account (a fresh request token, the authorisation page in the
// sign-in page's web view, the PIN read from the provider's page, the access token), keeps the bound account
// (the access-token reply in the keychain as "authData", the user id as the user default "sina_username",
// the screen name as "screen_name"), looks the user up and posts statuses. Every result goes to the one
// target/action set last.
//
// What is easy to get wrong: the PIN is read only from a page of the configured provider that answered the
// user's own form there, and only a run of exactly six ASCII digits counts; the binding is reported good
// only once the access token has arrived and is stored. Main thread only.

#include "social/OAuthEngine.h"

#include "foundation/Value.h"
#include "ui/WebView.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class SinaWeiboSDK : public ui::WebViewDelegate,
                     public OAuthEngineDelegate,
                     public std::enable_shared_from_this<SinaWeiboSDK> {
    struct Token { };

public:
    using Target = std::weak_ptr<void>;
    // Authorisation: (YES/NO, none); user lookup: (user dictionary or none, none); post: (failed flag,
    // result); follow: (none, none).
    using Action = std::function<void(const fnd::Value&, const fnd::Value&)>;

    static std::shared_ptr<SinaWeiboSDK> instance();
    explicit SinaWeiboSDK(Token) { }

    void setTarget(Target target, Action action);
    const Target& delegate() const { return m_target; }

    // Starts a binding: a new request token, then the authorisation page's request (none when the provider
    // could not give a token) to then.
    void sina_weibo_authorization(std::function<void(std::optional<fnd::URLRequest>)> then);
    // Forgets the bound account: the token, "sina_username" and "screen_name" (the defaults written out).
    void sina_weibo_exit();
    void sina_weibo_getUserName();
    void sina_weibo_post_status(const std::string& text);
    void sina_weibo_user_timeline(const std::string& uid);
    void sina_weibo_follow(const std::string& uid);
    // The statuses of the last timeline, in its order.
    const std::vector<fnd::Value>& statuses() const { return m_statuses; }

    // An account is bound ("sina_username" exists).
    static bool isBound();
    // The bound account's access token and its secret (none when unbound).
    static std::optional<std::pair<std::string, std::string>> accessToken();

    // --- Reading the PIN --------------------------------------------------------------------------------
    // The first run of exactly six ASCII digits followed by a non-digit byte.
    static std::optional<std::string> locateAuthPin(std::string_view text);
    bool shouldStartLoadWithRequest(ui::WebView&, const fnd::URLRequest&, ui::WebViewNavigationType) override;
    void webViewDidFinishLoad(ui::WebView& webView) override;
    void gotPin(const std::string& pin);
    void denied();

    // --- Token store -----------------------------------------------------------------------------------
    void storeCachedOAuthData(const std::string& data, const std::string& username) override;
    std::optional<std::string> cachedOAuthData() override;
    void removeCachedOAuthData() override;

    OAuthEngine& _engine();

    // Back to a new process's state (between tests).
    static void resetForTests();

private:
    void tell(const fnd::Value& first, const fnd::Value& second = fnd::Value());
    bool isProviderPage(std::string_view url) const;

    Target m_target;
    Action m_action;
    std::unique_ptr<OAuthEngine> m_engine;
    std::vector<fnd::Value> m_statuses;
    bool m_formSent {false}; // the user's form went to the provider since the last PIN
    bool m_exchanging {false}; // an access-token request is on its way
};
