/*
 * Signs the user in through an OAuth 2.0 authorization code flow with PKCE, shown as a modal web
 * sheet. create starts the authorization page loading; shouldStartLoadWithRequest catches the
 * redirect, and getCodeToRequest, tokenReceived and profileReceived then follow one another, each
 * started by the answer before it. The state and verifier made in webStartLoad are shared by these
 * steps and cleared once used. m_exchange holds the current request, and its callbacks reach the
 * sheet through weak pointers. A profile with a name goes to the delegate and closes the sheet;
 * show puts it on screen separately.
 */
#include "pages/signin/GoogleWebView.h"

#include "social/OAuthSignature.h"

#include "foundation/Bundle.h"
#include "foundation/Digests.h"
#include "foundation/Json.h"
#include "foundation/Settings.h"
#include "foundation/Strings.h"
#include "ui/ActivityIndicator.h"
#include "ui/Animation.h"
#include "ui/Application.h"
#include "ui/Button.h"
#include "ui/GraphicsContext.h"
#include "ui/Image.h"
#include "ui/Label.h"
#include "ui/Screen.h"
#include "ui/Window.h"

#include <cctype>
#include <cmath>

namespace {

constexpr double kTokenTimeout = 60;

std::string setting(const char* key)
{
    return fnd::Settings::shared().string(key);
}

std::string trimmed(std::string address)
{
    while (address.ends_with('/'))
        address.pop_back();
    return address;
}

struct Origin {
    std::string scheme, host;
    int port {0};
    std::string path; // up to the query
    std::string query;
};

std::optional<Origin> parseAddress(std::string_view url)
{
    const auto schemeEnd = url.find("://");
    if (schemeEnd == std::string_view::npos)
        return std::nullopt;
    Origin out;
    for (char c : url.substr(0, schemeEnd))
        out.scheme += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    std::string_view rest = url.substr(schemeEnd + 3);
    rest = rest.substr(0, rest.find('#'));
    const auto pathStart = rest.find_first_of("/?");
    std::string_view authority = rest.substr(0, pathStart);
    // An @ would mean user information in front of the host; such an address is refused rather
    // than split.
    if (authority.find('@') != std::string_view::npos)
        return std::nullopt;
    const auto colon = authority.rfind(':');
    out.port = out.scheme == "https" ? 443 : 80;
    if (colon != std::string_view::npos) {
        // Five digits at most keep std::stoi in range; a colon with nothing or a non-digit after
        // it refuses the whole address.
        const std::string digits(authority.substr(colon + 1));
        if (digits.empty() || digits.size() > 5
            || digits.find_first_not_of("0123456789") != std::string::npos)
            return std::nullopt;
        out.port = std::stoi(digits);
        authority = authority.substr(0, colon);
    }
    for (char c : authority)
        out.host += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (pathStart != std::string_view::npos) {
        std::string_view tail = rest.substr(pathStart);
        const auto mark = tail.find('?');
        out.path = std::string(tail.substr(0, mark));
        if (mark != std::string_view::npos)
            out.query = std::string(tail.substr(mark + 1));
    }
    return out;
}

// Gives the value for a Host header: port 443 under https or 80 under http is left out, while 8443
// gives host:8443. An address that cannot be parsed gives an empty string.
std::string hostOf(const std::string& address)
{
    const auto origin = parseAddress(address);
    if (!origin)
        return {};
    const bool defaultPort = (origin->scheme == "http" && origin->port == 80)
        || (origin->scheme == "https" && origin->port == 443);
    return origin->host + (defaultPort ? "" : ":" + std::to_string(origin->port));
}

} // namespace

// build needs shared_from_this, which works only once a shared_ptr owns the object, so it runs
// here and not in the constructor. Loading comes last, after the web view and its delegate are
// set.
std::shared_ptr<GoogleWebView> GoogleWebView::create()
{
    auto sheet = std::make_shared<GoogleWebView>(Token {});
    sheet->build();
    sheet->webStartLoad();
    return sheet;
}

GoogleWebView::GoogleWebView(Token)
{
}

void GoogleWebView::build()
{
    setBackgroundColor(ui::Color::clear());
    setAutoresizesSubviews(true);
    setAutoresizingMask(ui::Autoresizing::FlexibleWidth | ui::Autoresizing::FlexibleHeight);
    myWeb = ui::WebView::create({0, 0, 480, 480});
    myWeb->setAutoresizingMask(ui::Autoresizing::FlexibleWidth | ui::Autoresizing::FlexibleHeight);
    myWeb->setDelegate(std::static_pointer_cast<GoogleWebView>(shared_from_this()));
    addSubview(myWeb);

    _closeButton = ui::Button::create();
    _closeButton->setImage(ui::Image::named("close.png"));
    _closeButton->setTitleColor(ui::Color::rgba(167 / 255.0, 184 / 255.0, 216 / 255.0));
    _closeButton->setTitleColor(ui::Color::whiteColor(), ui::ControlState::Highlighted);
    _closeButton->titleLabel()->setFont(ui::Font::boldSystem(12));
    _closeButton->setShowsTouchWhenHighlighted(true);
    _closeButton->setAutoresizingMask(
        ui::Autoresizing::FlexibleLeftMargin | ui::Autoresizing::FlexibleBottomMargin);
    // The sheet owns the button, so a strong pointer in the handler would keep the sheet alive in
    // a cycle.
    std::weak_ptr<GoogleWebView> weak = std::static_pointer_cast<GoogleWebView>(shared_from_this());
    _closeButton->addTarget(
        this,
        [weak](ui::Control* sender) {
            if (auto self = weak.lock())
                self->cancel(sender);
        },
        ui::ControlEvent::TouchUpInside);
    addSubview(_closeButton);

    _spinner = ui::ActivityIndicator::create(ui::ActivityIndicatorStyle::Gray);
    _spinner->setAutoresizingMask(ui::Autoresizing::FlexibleLeftMargin | ui::Autoresizing::FlexibleRightMargin
        | ui::Autoresizing::FlexibleTopMargin | ui::Autoresizing::FlexibleBottomMargin);
    addSubview(_spinner);
}

// Compares parsed parts instead of text, so letter case or a written-out default port makes no
// difference. The path must be empty or a single slash, the query may hold anything, and an
// address that cannot be parsed never matches.
bool GoogleWebView::isRedirect(std::string_view url) const
{
    const auto redirect = parseAddress(setting("GoogleRedirectAddress"));
    const auto target = parseAddress(url);
    return redirect && target && target->scheme == redirect->scheme && target->host == redirect->host
        && target->port == redirect->port && (target->path.empty() || target->path == "/");
}

void GoogleWebView::webStartLoad()
{
    // The state ties the redirect to this request. The verifier stays in the sheet until the token
    // request; the page address carries just its SHA-256 hash, which lets the service check that
    // both requests come from the same client.
    m_state = fnd::base64(fnd::randomBytes(16), fnd::Base64Alphabet::URLSafe, false);
    m_verifier = fnd::base64(fnd::randomBytes(32), fnd::Base64Alphabet::URLSafe, false);
    // The hash is taken over the verifier's text, not the 32 random bytes, because the text is
    // what gets sent later.
    const std::string challenge = fnd::base64(fnd::sha256(m_verifier), fnd::Base64Alphabet::URLSafe, false);
    fnd::URLRequest request(trimmed(setting("GoogleAccountsAddress"))
        + "/o/oauth2/auth?scope=" + fnd::percentEscapeStrict(setting("GoogleScope"))
        + "&redirect_uri=" + fnd::percentEscapeStrict(setting("GoogleRedirectAddress"))
        + "&response_type=code&client_id=" + fnd::percentEscapeStrict(setting("GoogleClientID"))
        + "&state=" + m_state + "&code_challenge=" + challenge + "&code_challenge_method=S256");
    // Loaded as it is now, never from a cache (the web view keeps none).
    myWeb->loadRequest(std::move(request));
}

bool GoogleWebView::shouldStartLoadWithRequest(
    ui::WebView&, const fnd::URLRequest& request, ui::WebViewNavigationType)
{
    if (!isRedirect(request.url))
        return true;
    // The redirect is never loaded. Only the answer to this sheet's own request is taken.
    std::string state, code;
    for (const auto& [name, value] : OAuthSignature::formParameters(parseAddress(request.url)->query)) {
        if (name == "state")
            state = value;
        else if (name == "code")
            code = value;
    }
    // The empty check matters after the first success: m_state is then cleared, and a redirect
    // without a state would otherwise equal it. Clearing it lets one redirect start one exchange.
    // A redirect without a code leaves the state in place, so a later answer still counts.
    if (!m_state.empty() && state == m_state && !code.empty()) {
        m_state.clear();
        getCodeToRequest(code);
    }
    return false;
}

void GoogleWebView::getCodeToRequest(const std::string& code)
{
    const std::string accounts = trimmed(setting("GoogleAccountsAddress"));
    fnd::URLRequest request(accounts + "/o/oauth2/token");
    request.httpMethod = "POST";
    request.setValue(hostOf(accounts), "Host");
    request.setValue("application/x-www-form-urlencoded", "Content-Type");
    // OAuth wants the same redirect_uri here as in the authorization request. The verifier goes in
    // unescaped, as its URL-safe alphabet needs no escaping.
    request.setBody("code=" + fnd::percentEscapeStrict(code)
        + "&client_id=" + fnd::percentEscapeStrict(setting("GoogleClientID"))
        + "&client_secret=" + fnd::percentEscapeStrict(setting("GoogleClientSecret"))
        + "&redirect_uri=" + fnd::percentEscapeStrict(setting("GoogleRedirectAddress"))
        + "&grant_type=authorization_code&code_verifier=" + m_verifier);
    // A weak pointer, so that the sheet can be freed while the request runs and its answer is then
    // ignored.
    std::weak_ptr<GoogleWebView> weak = std::static_pointer_cast<GoogleWebView>(shared_from_this());
    m_exchange
        = HTTPExchange::start(std::move(request), kTokenTimeout, [weak](const HTTPExchange::Result& result) {
              if (auto self = weak.lock())
                  self->tokenReceived(result);
          });
}

void GoogleWebView::tokenReceived(const HTTPExchange::Result& result)
{
    // Cleared on failure too: the verifier belongs to the one code just sent.
    m_verifier.clear();
    // A failed request and a body that is not JSON both end up as an empty reply, which the next
    // check turns away before any field is read.
    const auto reply = result.ok() ? fnd::json::parse(result.body) : std::nullopt;
    if (!reply || !reply->isDictionary() || !(*reply)["access_token"].isString()
        || !(*reply)["token_type"].isString())
        return;
    fnd::URLRequest request(trimmed(setting("GoogleAPIAddress")) + "/oauth2/v1/userinfo");
    request.setValue("Bearer " + (*reply)["access_token"].stringValue(), "Authorization");
    std::weak_ptr<GoogleWebView> weak = std::static_pointer_cast<GoogleWebView>(shared_from_this());
    m_exchange
        = HTTPExchange::start(std::move(request), kTokenTimeout, [weak](const HTTPExchange::Result& result) {
              if (auto self = weak.lock())
                  self->profileReceived(result);
          });
}

void GoogleWebView::profileReceived(const HTTPExchange::Result& result)
{
    const auto reply = result.ok() ? fnd::json::parse(result.body) : std::nullopt;
    if (!reply || !reply->isDictionary() || !(*reply)["name"].isString())
        return;
    const std::string name = (*reply)["name"].stringValue();
    std::optional<std::string> picture;
    if ((*reply)["picture"].isString())
        picture = (*reply)["picture"].stringValue();
    // The delegate is told first, while the sheet is still up; if it is gone the sheet closes all
    // the same.
    if (auto delegate = delegate_.lock())
        delegate->loginSucess(name, picture);
    dismiss(true);
}

void GoogleWebView::webViewDidFinishLoad(ui::WebView&)
{
    hideSpinner();
}

// --- Presentation --------------------------------------------------------------------------------------

void GoogleWebView::show()
{
    setOpaque(true);
    // Order matters: the web view's frame comes from the sheet's, and the spinner is centred on
    // the web view. A 320 by 460 sheet gives a web view of 298 by 439 at (11, 11).
    sizeToFitOrientation(false);
    _closeButton->sizeToFit();
    _closeButton->setFrame({2, 2, 29, 29});
    const ui::Rect frame = this->frame();
    myWeb->setFrame({11, 11, frame.width() - 22, frame.height() - 21});
    showSpinner();
    showWebView();
}

void GoogleWebView::sizeToFitOrientation(bool)
{
    const ui::Rect app = ui::Screen::main().applicationFrame();
    const double width = std::floor(app.width()), height = std::floor(app.height());
    setFrame({0, 0, width, height});
    setCenter({app.x() + app.width() / 2, app.y() + app.height() / 2});
}

void GoogleWebView::showSpinner()
{
    _spinner->sizeToFit();
    _spinner->setCenter(myWeb->center());
    _spinner->startAnimating();
}

void GoogleWebView::hideSpinner()
{
    _spinner->stopAnimating();
}

void GoogleWebView::showWebView()
{
    auto& application = ui::Application::shared();
    auto window = application.keyWindow();
    if (!window && !application.windows().empty())
        window = application.windows().front();
    if (!window)
        return;
    if (auto old = _modalBackgroundView.lock())
        old->removeFromSuperview();
    auto background = ui::View::create(window->frame());
    background->addSubview(shared_from_this());
    window->addSubview(background);
    // Held weakly, because the background has the sheet as its subview and a strong pointer back
    // would make a cycle.
    _modalBackgroundView = background;
    // Starts tiny but not at 0, where the transform would have no inverse, then goes to 1.1, 0.9
    // and 1 in 0.2 + 0.15 + 0.15 = 0.5 seconds. Each later stage looks the sheet up again, as it
    // may have gone meanwhile.
    setTransform(ui::AffineTransform::scale(0.001, 0.001));
    std::weak_ptr<ui::View> weak = weak_from_this();
    ui::animate(
        0.2, [this] { setTransform(ui::AffineTransform::scale(1.1, 1.1)); },
        [weak](bool) {
            auto self = weak.lock();
            if (!self)
                return;
            ui::animate(
                0.15, [&] { self->setTransform(ui::AffineTransform::scale(0.9, 0.9)); },
                [weak](bool) {
                    if (auto again = weak.lock())
                        ui::animate(0.15, [&] { again->setTransform(ui::AffineTransform::scale(1, 1)); });
                });
        });
}

void GoogleWebView::cancel(ui::Control*)
{
    // The fade merely begins here, so the delegate hears of the cancel before the sheet has left
    // the window.
    dismiss(true);
    if (auto delegate = delegate_.lock())
        delegate->cancelLogin();
}

void GoogleWebView::dismiss(bool animated)
{
    if (!animated) {
        postDismissCleanup();
        return;
    }
    std::weak_ptr<GoogleWebView> weak = std::static_pointer_cast<GoogleWebView>(shared_from_this());
    ui::animate(
        0.3, [this] { setAlpha(0); },
        [weak](bool) {
            if (auto self = weak.lock())
                self->postDismissCleanup();
        });
}

void GoogleWebView::postDismissCleanup()
{
    removeFromSuperview();
    if (auto background = _modalBackgroundView.lock())
        background->removeFromSuperview();
    _modalBackgroundView.reset();
    // Undoes the fade, so the same sheet is visible if it is shown again.
    setAlpha(1);
}

void GoogleWebView::drawRect(ui::GraphicsContext& context, ui::Rect)
{
    const ui::Rect bounds = this->bounds();
    context.setFillColor(ui::Color::rgba(0.3, 0.3, 0.3, 0.8));
    context.fillRect(bounds);
    context.setStrokeColor(ui::Color::rgba(0.3, 0.3, 0.3, 1));
    context.setLineWidth(1);
    const ui::Rect web = myWeb->frame();
    // The half unit centres a 1-wide line on whole pixels. For a 320 by 460 sheet the line runs
    // from 10.5 to 309.5 across and 10.5 to 450.5 down, framing the web view at 11 to 309 and 11
    // to 450.
    context.strokeRect({std::ceil(bounds.x() + 10) + 0.5, std::ceil(bounds.y() + 10) + 0.5,
        bounds.width() - 21, web.height() + 1});
}
