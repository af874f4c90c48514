#pragma once

// GoogleWebView: the modal sheet of the Google sign-in, the OAuth 2.0 authorisation-code grant with a
// loopback redirect and PKCE. It shows the provider's authorisation page in its web view, catches the
// redirect to the loopback address before it is loaded (its "state" must be this sheet's own), exchanges
// the code for an access token (with the PKCE verifier), fetches the profile with the token in an
// "Authorization: Bearer" header, tells its delegate the display name and picture address and closes. The
// token is dropped after the profile fetch; nothing is stored. The sheet draws itself as a translucent grey
// frame with a close button and comes up with a bounce.

#include "social/HTTPExchange.h"

#include "ui/View.h"
#include "ui/WebView.h"

#include <memory>
#include <optional>
#include <string>

namespace ui {
class ActivityIndicator;
class Button;
class Control;
} // namespace ui

class GoogleAccountDelegate {
public:
    virtual ~GoogleAccountDelegate() = default;
    // The display name and the picture address (none when the profile has none).
    virtual void loginSucess(const std::string& name, const std::optional<std::string>& picture) = 0;
    // The user closed the sheet (optional).
    virtual void cancelLogin() { }
};

class GoogleWebView : public ui::View, public ui::WebViewDelegate {
    struct Token { };

public:
    // Builds the sheet and starts loading the authorisation page.
    static std::shared_ptr<GoogleWebView> create();
    explicit GoogleWebView(Token);

    void setGoogleDelegate(const std::shared_ptr<GoogleAccountDelegate>& delegate) { delegate_ = delegate; }
    void show();
    void cancel(ui::Control* sender);
    void dismiss(bool animated);
    bool isShown() const
    {
        auto background = _modalBackgroundView.lock();
        return background && background->superview();
    }

    void webStartLoad();
    void getCodeToRequest(const std::string& code);

    bool shouldStartLoadWithRequest(ui::WebView&, const fnd::URLRequest&, ui::WebViewNavigationType) override;
    void webViewDidFinishLoad(ui::WebView&) override;

    void drawRect(ui::GraphicsContext& context, ui::Rect rect) override;

    const std::shared_ptr<ui::WebView>& webView() const { return myWeb; }
    const std::shared_ptr<ui::Button>& closeButton() const { return _closeButton; }

private:
    void build();
    void sizeToFitOrientation(bool transform);
    void showWebView();
    void postDismissCleanup();
    void showSpinner();
    void hideSpinner();
    void tokenReceived(const HTTPExchange::Result& result);
    void profileReceived(const HTTPExchange::Result& result);
    // The loopback redirect, told apart from every other address by scheme, host and port.
    bool isRedirect(std::string_view url) const;

    std::shared_ptr<ui::WebView> myWeb;
    std::shared_ptr<ui::ActivityIndicator> _spinner;
    std::shared_ptr<ui::Button> _closeButton;
    // The full-window layer the sheet is shown in, made for each showing: the window owns it and it owns
    // the sheet, so the sheet only refers to it.
    std::weak_ptr<ui::View> _modalBackgroundView;
    std::weak_ptr<GoogleAccountDelegate> delegate_;
    std::shared_ptr<HTTPExchange> m_exchange;
    std::string m_state; // the "state" of this sheet's authorisation request
    std::string m_verifier; // the PKCE code verifier
};
