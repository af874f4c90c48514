#pragma once

// ui::WebView: a page from an address (or from HTML text), headless: it loads over HTTP with the
// foundation's connection on the main run loop, keeps the page's HTML and shows its text. Each load, and
// each redirect on the way, is first offered to the delegate, which may refuse it (a sign-in page is
// caught that way). Scripts do not run; evaluating "document.body.innerText" or "document.title" gives
// the page's text or title, anything else gives "". navigate() is the user following a link or sending
// a form on the page.
//
// The page's forms are laid out under its text as real controls, so a finger can use them: a text field
// per text, e-mail or password input and a button per submit button. A tap on a button sends its form
// (its fields in page order, form-encoded, with the button's own name and value) through navigate(), so
// the delegate sees the request with its body first.

#include "foundation/URLRequest.h"
#include "foundation/URLResponse.h"
#include "ui/View.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace fnd {
class URLConnection;
}

namespace ui {

class Button;
class TextField;
class WebView;

enum class WebViewNavigationType { LinkClicked, FormSubmitted, BackForward, Reload, FormResubmitted, Other };

// Every operation is optional.
class WebViewDelegate {
public:
    virtual ~WebViewDelegate() = default;
    virtual bool shouldStartLoadWithRequest(WebView&, const fnd::URLRequest&, WebViewNavigationType)
    {
        return true;
    }
    virtual void webViewDidStartLoad(WebView&) { }
    virtual void webViewDidFinishLoad(WebView&) { }
    virtual void didFailLoadWithError(WebView&, const fnd::URLError&) { }
};

class WebView : public View {
public:
    explicit WebView(Rect frame = {});
    static std::shared_ptr<WebView> create(Rect frame = {}) { return std::make_shared<WebView>(frame); }
    ~WebView() override;

    std::shared_ptr<WebViewDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(const std::shared_ptr<WebViewDelegate>& d) { m_delegate = d; }

    void loadRequest(fnd::URLRequest request);
    // Shown on a later turn of the main loop, as a load would be.
    void loadHTMLString(std::string html, std::string baseURL = {});
    void navigate(fnd::URLRequest request, WebViewNavigationType type = WebViewNavigationType::LinkClicked);
    void stopLoading();
    void reload();
    bool isLoading() const { return m_loading; }
    // The request of the page shown (or being loaded).
    const fnd::URLRequest& request() const { return m_request; }
    const std::string& html() const { return m_html; }
    bool scalesPageToFit() const { return m_scalesPageToFit; }
    void setScalesPageToFit(bool on) { m_scalesPageToFit = on; }

    std::string stringByEvaluatingJavaScriptFromString(std::string_view script) const;
    // The text a reader sees: tags gone, block ends as line breaks, entities decoded.
    static std::string textOfHTML(std::string_view html);
    static std::string titleOfHTML(std::string_view html);

    // One form of the page as it was read: where it goes and its fields in page order.
    struct FormField {
        std::string type; // "text", "password", "email", "hidden", "submit"
        std::string name;
        std::string value;
        std::string title; // what a submit button shows
        std::string placeholder; // what an empty text field shows
    };
    struct Form {
        std::string method {"GET"};
        std::string action; // absolute
        std::vector<FormField> fields;
    };
    static std::vector<Form> formsOfHTML(std::string_view html, std::string_view pageURL);
    // The request a form sends when its submit field at index button is pressed (the values of its text
    // fields as given, in the fields' order).
    static fnd::URLRequest formRequest(const Form& form, std::size_t button, const std::vector<std::string>& texts);
    // An address resolved against the page's.
    static std::string resolveURL(std::string_view base, std::string_view reference);

    void drawRect(GraphicsContext& context, Rect rect) override;

private:
    void start(fnd::URLRequest request, WebViewNavigationType type);
    void finished();
    void failed(const fnd::URLError& error);
    void layoutForms();
    void submit(std::size_t form, std::size_t button);

    std::weak_ptr<WebViewDelegate> m_delegate;
    fnd::URLRequest m_request;
    std::string m_html;
    std::string m_text; // of m_html, worked out once a page is in
    std::string m_loadingBody;
    bool m_loading {false};
    bool m_scalesPageToFit {false};
    std::unique_ptr<fnd::URLConnection> m_connection;
    std::uint64_t m_pendingItem {0};
    std::vector<Form> m_forms;
    // Per form, its field's control (a text field, a button or none for a hidden field).
    std::vector<std::vector<std::shared_ptr<View>>> m_formViews;
};

} // namespace ui
