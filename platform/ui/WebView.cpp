/*
 * Loads a page over a connection or from a string, reduces its HTML to plain text, draws that text
 * and puts native fields and buttons for its forms under it. Both kinds of load gather bytes in
 * m_loadingBody and end in finished(), which turns them into m_html, m_text and the form views, in
 * that order, before telling the delegate. A tap on a form button goes through submit() and
 * formRequest() back into start(), so the delegate can refuse it like any other request. Starting
 * a load first stops the one before it, and callbacks hold the view weakly.
 */
#include "ui/WebView.h"

#include "foundation/RunLoop.h"
#include "foundation/URLConnection.h"
#include "ui/Button.h"
#include "ui/FontMetrics.h"
#include "ui/GraphicsContext.h"
#include "ui/TextField.h"

#include <algorithm>
#include <cctype>

namespace ui {

namespace {

// Works byte by byte and keeps the length, so an offset found in the lowered copy also fits the
// original text. The cast to unsigned char is needed because std::tolower is undefined for
// negative values.
std::string lower(std::string_view s)
{
    std::string out(s);
    for (auto& c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// Writes one code point as one to four bytes: 0xE9 takes the second branch and gives 0xC3 0xA9. A
// value of 0x110000 or more appends nothing.
void appendUtf8(std::string& out, unsigned long cp)
{
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xc0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3f));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xe0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3f));
        out += static_cast<char>(0x80 | (cp & 0x3f));
    } else if (cp < 0x110000) {
        out += static_cast<char>(0xf0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3f));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3f));
        out += static_cast<char>(0x80 | (cp & 0x3f));
    }
}

// Decodes in a single pass, so "&amp;lt;" becomes "&lt;" and is not decoded again. An unknown or
// malformed entity stays in the text as written.
std::string decodeEntities(std::string_view s)
{
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '&') {
            out += s[i];
            continue;
        }
        auto end = s.find(';', i);
        // An ampersand with no semicolon within ten characters is plain text. The limit also
        // leaves at most eight decimal or seven hex digits for a numeric entity, which std::stoul
        // can hold without overflow.
        if (end == std::string_view::npos || end - i > 10) {
            out += s[i];
            continue;
        }
        std::string_view name = s.substr(i + 1, end - i - 1);
        if (name == "amp")
            out += '&';
        else if (name == "lt")
            out += '<';
        else if (name == "gt")
            out += '>';
        else if (name == "quot")
            out += '"';
        else if (name == "apos")
            out += '\'';
        else if (name == "nbsp")
            out += ' ';
        else if (!name.empty() && name[0] == '#') {
            bool hex = name.size() > 1 && (name[1] == 'x' || name[1] == 'X');
            std::string digits(name.substr(hex ? 2 : 1));
            // std::stoul throws when it finds no digits and accepts leading blanks and signs, so
            // the digits are checked first. For example, "#xE9" leaves "E9", read in base 16 as
            // 233.
            if (digits.empty()
                || digits.find_first_not_of(hex ? "0123456789abcdefABCDEF" : "0123456789")
                    != std::string::npos) {
                out += s[i];
                continue;
            }
            appendUtf8(out, std::stoul(digits, nullptr, hex ? 16 : 10));
        } else {
            out += s[i];
            continue;
        }
        // Moves to the semicolon; the loop's own step then passes it.
        i = end;
    }
    return out;
}

// Names the tags that start a new line in the page text. The match is exact, so the tag must
// already be in lower case.
bool isBlock(std::string_view tag)
{
    static const char* blocks[] = {"br", "p", "div", "li", "tr", "h1", "h2", "h3", "h4", "h5", "h6", "table",
        "ul", "ol", "form", "title", "section", "article", "header", "footer"};
    return std::any_of(std::begin(blocks), std::end(blocks), [tag](const char* b) { return tag == b; });
}

// The attributes of a tag's inside ("input type=\"text\" name='a' checked"), names in lower case.
std::vector<std::pair<std::string, std::string>> attributesOf(std::string_view inside)
{
    std::vector<std::pair<std::string, std::string>> out;
    // The tag name ends at the first blank or slash. With neither there are no attributes, and the
    // loop does not run.
    std::size_t i = inside.find_first_of(" \t\r\n/");
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '/'; };
    while (i != std::string_view::npos && i < inside.size()) {
        while (i < inside.size() && blank(inside[i]))
            ++i;
        std::size_t start = i;
        while (i < inside.size() && !blank(inside[i]) && inside[i] != '=')
            ++i;
        // No name could be read, either at the end of the tag or at a stray equals sign. Stopping
        // here also keeps the loop from standing still.
        if (start == i)
            break;
        std::string name = lower(inside.substr(start, i - start));
        std::string value;
        // An attribute without an equals sign, such as checked, is kept with an empty value.
        if (i < inside.size() && inside[i] == '=') {
            ++i;
            if (i < inside.size() && (inside[i] == '"' || inside[i] == '\'')) {
                const char quote = inside[i++];
                auto end = inside.find(quote, i);
                // A quoted value may hold blanks and slashes. If the closing quote is missing, the
                // value takes the rest of the tag.
                value = std::string(inside.substr(i, end == std::string_view::npos ? end : end - i));
                i = end == std::string_view::npos ? inside.size() : end + 1;
            } else {
                start = i;
                while (i < inside.size() && !blank(inside[i]))
                    ++i;
                value = std::string(inside.substr(start, i - start));
            }
        }
        out.emplace_back(std::move(name), decodeEntities(value));
    }
    return out;
}

// The first attribute of that name wins. The fallback stands in for a missing attribute, not for
// one that is present but empty.
std::string attribute(
    const std::vector<std::pair<std::string, std::string>>& attributes, std::string_view name, std::string fallback = {})
{
    for (const auto& [key, value] : attributes)
        if (key == name)
            return value;
    return fallback;
}

// application/x-www-form-urlencoded, as a browser sends a form.
std::string formEncode(std::string_view text)
{
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    // Reading bytes as unsigned keeps both hex indexes within 0 to 15. The text "a b&c" becomes
    // "a+b%26c", and a character of several UTF-8 bytes gets one escape per byte.
    for (unsigned char c : text) {
        if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '*')
            out += static_cast<char>(c);
        else if (c == ' ')
            out += '+';
        else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 0x0F];
        }
    }
    return out;
}

} // namespace

// Resolves a reference against a page's address. With a base path of /a/b?x=1, the reference c
// gives /a/c, /c gives /c, and ?y=2 gives /a/b?y=2, each after the base's origin. A base without a
// scheme cannot help, so the reference comes back unchanged.
std::string WebView::resolveURL(std::string_view base, std::string_view reference)
{
    if (reference.find("://") != std::string_view::npos)
        return std::string(reference);
    const auto schemeEnd = base.find("://");
    if (schemeEnd == std::string_view::npos)
        return std::string(reference);
    const auto pathStart = base.find('/', schemeEnd + 3);
    const std::string_view origin = base.substr(0, pathStart);
    // This test must come before the one for a single slash, which would match too. It keeps the
    // scheme and its colon from the base and takes the host from the reference.
    if (reference.starts_with("//"))
        return std::string(base.substr(0, schemeEnd + 1)) + std::string(reference);
    if (reference.starts_with("/"))
        return std::string(origin) + std::string(reference);
    std::string_view path = pathStart == std::string_view::npos ? "/" : base.substr(pathStart);
    path = path.substr(0, path.find_first_of("?#"));
    // An empty reference means the page itself, with its query but without its fragment. A form
    // without an action gets its address this way.
    if (reference.empty())
        return std::string(base.substr(0, base.find('#')));
    if (reference.starts_with("?"))
        return std::string(origin) + std::string(path) + std::string(reference);
    // The path starts with a slash, so rfind() finds one, and the last segment gives way to the
    // reference.
    return std::string(origin) + std::string(path.substr(0, path.rfind('/') + 1)) + std::string(reference);
}

// Collects each form with its input and button tags, in page order. Tags are searched for in the
// lowered copy, but attributes are read from the original at the same offsets, so names and values
// keep their case.
std::vector<WebView::Form> WebView::formsOfHTML(std::string_view html, std::string_view pageURL)
{
    std::vector<Form> forms;
    const std::string low = lower(html);
    std::size_t at = 0;
    while ((at = low.find("<form", at)) != std::string::npos) {
        const auto close = low.find('>', at);
        if (close == std::string::npos)
            break;
        const auto attributes = attributesOf(std::string_view(html).substr(at + 1, close - at - 1));
        Form form;
        form.method = attribute(attributes, "method", "get");
        for (auto& c : form.method)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        form.action = resolveURL(pageURL, attribute(attributes, "action"));
        // A form that is never closed runs to the end of the page.
        auto end = low.find("</form", close);
        if (end == std::string::npos)
            end = low.size();
        for (std::size_t tag = low.find('<', close); tag != std::string::npos && tag < end;
             tag = low.find('<', tag + 1)) {
            const bool input = low.compare(tag, 6, "<input") == 0;
            const bool button = low.compare(tag, 7, "<button") == 0;
            if (!input && !button)
                continue;
            const auto tagEnd = low.find('>', tag);
            if (tagEnd == std::string::npos)
                break;
            const auto fieldAttributes = attributesOf(std::string_view(html).substr(tag + 1, tagEnd - tag - 1));
            FormField field;
            field.name = attribute(fieldAttributes, "name");
            field.value = attribute(fieldAttributes, "value");
            field.placeholder = attribute(fieldAttributes, "placeholder", field.name);
            // A button without a type submits, and an input without one is a text field. The type
            // is lowered because later code compares it with lower-case names.
            field.type = lower(attribute(fieldAttributes, "type", button ? "submit" : "text"));
            if (button) {
                const auto buttonEnd = low.find("</button", tagEnd);
                // The label is the text between the button's tags, with markup inside it removed.
                field.title = textOfHTML(std::string_view(html).substr(tagEnd + 1,
                    (buttonEnd == std::string::npos ? end : buttonEnd) - tagEnd - 1));
            } else {
                field.title = field.value;
            }
            form.fields.push_back(std::move(field));
        }
        forms.push_back(std::move(form));
        // The search goes on from the end tag, which does not match "<form" because of its slash.
        at = end;
    }
    return forms;
}

// Builds the request for a pressed button, given by its index in form.fields; texts runs parallel
// to the fields. With a text field q holding "a b" and a pressed button go with the value OK, the
// encoded fields are "q=a+b&go=OK".
fnd::URLRequest WebView::formRequest(const Form& form, std::size_t button, const std::vector<std::string>& texts)
{
    std::string body;
    for (std::size_t i = 0; i < form.fields.size(); ++i) {
        const FormField& field = form.fields[i];
        // Fields without a name are not sent, and of the submit buttons only the pressed one is.
        if (field.name.empty() || (field.type == "submit" && i != button))
            continue;
        const bool typed = field.type == "text" || field.type == "password" || field.type == "email";
        // What the user typed replaces the value from the page. An empty entry counts as typed;
        // the page's value is used only if texts is too short.
        const std::string& value = typed && i < texts.size() ? texts[i] : field.value;
        body += (body.empty() ? "" : "&") + formEncode(field.name) + "=" + formEncode(value);
    }
    fnd::URLRequest request(form.action);
    if (form.method == "POST") {
        request.httpMethod = "POST";
        request.setBody(body);
        request.setValue("application/x-www-form-urlencoded", "Content-Type");
    } else {
        // The fields replace any query the action had: /s?old=1#x becomes /s?q=a+b.
        request.url = form.action.substr(0, form.action.find_first_of("?#")) + (body.empty() ? "" : "?" + body);
    }
    return request;
}

WebView::WebView(Rect frame)
    : View(frame)
{
    setBackgroundColor(Color::whiteColor());
}

WebView::~WebView()
{
    if (m_pendingItem)
        fnd::RunLoop::main().cancel(m_pendingItem);
}

// Strips tags and folds each run of blanks to one space. Entities are decoded last, so "&lt;" is
// not taken for a tag and spaces from "&nbsp;" are not folded. For example, "<p>Hi
// <b>there</b></p><p>&lt;x&gt;</p>" gives "Hi there", a line break and "<x>".
std::string WebView::textOfHTML(std::string_view html)
{
    std::string text;
    std::size_t i = 0;
    while (i < html.size()) {
        if (html[i] != '<') {
            auto next = html.find('<', i);
            std::string_view chunk
                = html.substr(i, next == std::string_view::npos ? std::string_view::npos : next - i);
            for (char c : chunk) {
                bool space = c == ' ' || c == '\n' || c == '\r' || c == '\t';
                if (space) {
                    // Blanks are dropped at the start of the text, after a space and after a line
                    // break.
                    if (!text.empty() && text.back() != ' ' && text.back() != '\n')
                        text += ' ';
                } else {
                    text += c;
                }
            }
            i = next == std::string_view::npos ? html.size() : next;
            continue;
        }
        auto close = html.find('>', i);
        // A tag that is never closed ends the text; what came before it is kept.
        if (close == std::string_view::npos)
            break;
        std::string_view inside = html.substr(i + 1, close - i - 1);
        bool ending = !inside.empty() && inside[0] == '/';
        std::string_view nameStart = ending ? inside.substr(1) : inside;
        auto nameEnd = nameStart.find_first_of(" \t\r\n/>");
        std::string tag = lower(nameStart.substr(0, nameEnd));
        i = close + 1;
        // What these hold is not page text: skip to their end tag.
        if (!ending && (tag == "script" || tag == "style" || tag == "title")) {
            auto endTag = lower(html.substr(i)).find("</" + tag);
            // Stops at the end tag itself, which the next round reads like any other tag. Without
            // one, the rest of the page is skipped.
            i = endTag == std::string::npos ? html.size() : i + endTag;
            continue;
        }
        if (isBlock(tag)) {
            // Spaces before the break go first, and a break is not doubled, so a closing and an
            // opening paragraph tag together give one new line.
            while (!text.empty() && text.back() == ' ')
                text.pop_back();
            if (!text.empty() && text.back() != '\n')
                text += '\n';
        }
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\n'))
        text.pop_back();
    return decodeEntities(text);
}

std::string WebView::titleOfHTML(std::string_view html)
{
    std::string low = lower(html);
    auto open = low.find("<title");
    if (open == std::string::npos)
        return {};
    auto start = low.find('>', open);
    // Looks for the end tag after the opening tag's bracket. If either is missing, the title is
    // empty.
    auto end = low.find("</title", start == std::string::npos ? open : start);
    if (start == std::string::npos || end == std::string::npos)
        return {};
    return decodeEntities(html.substr(start + 1, end - start - 1));
}

// Runs no script: it recognises a few fixed expressions, after trimming semicolons and spaces from
// the end, and answers them from the last finished page. Anything else gives an empty string.
std::string WebView::stringByEvaluatingJavaScriptFromString(std::string_view script) const
{
    std::string s(script);
    while (!s.empty() && (s.back() == ';' || s.back() == ' '))
        s.pop_back();
    if (s == "document.body.innerText")
        return m_text;
    if (s == "document.title")
        return titleOfHTML(m_html);
    if (s == "document.documentElement.outerHTML" || s == "document.body.innerHTML")
        return m_html;
    return {};
}

void WebView::loadRequest(fnd::URLRequest request)
{
    start(std::move(request), WebViewNavigationType::Other);
}

void WebView::navigate(fnd::URLRequest request, WebViewNavigationType type)
{
    start(std::move(request), type);
}

void WebView::reload()
{
    if (!m_request.url.empty())
        start(m_request, WebViewNavigationType::Reload);
}

// Ends a load of either kind without telling the delegate. The page already shown stays, since
// m_html, m_text and the form views are not touched.
void WebView::stopLoading()
{
    if (m_connection)
        m_connection->cancel();
    m_connection.reset();
    if (m_pendingItem)
        fnd::RunLoop::main().cancel(m_pendingItem);
    m_pendingItem = 0;
    m_loading = false;
}

void WebView::loadHTMLString(std::string html, std::string baseURL)
{
    stopLoading();
    // The base address becomes the current request, so layoutForms() resolves form actions against
    // it.
    m_request = fnd::URLRequest(std::move(baseURL));
    m_loading = true;
    m_loadingBody = std::move(html);
    if (auto d = delegate())
        d->webViewDidStartLoad(*this);
    std::weak_ptr<View> weak = weak_from_this();
    // The page is finished from the run loop rather than inside this call. The stored item lets
    // stopLoading() or the destructor cancel it, and 0 means that none is waiting.
    m_pendingItem = fnd::RunLoop::main().post([weak] {
        if (auto self = std::static_pointer_cast<WebView>(weak.lock())) {
            self->m_pendingItem = 0;
            self->finished();
        }
    });
}

void WebView::start(fnd::URLRequest request, WebViewNavigationType type)
{
    // The delegate is asked before anything changes, so a refused request leaves the current page
    // and any running load as they are.
    if (auto d = delegate(); d && !d->shouldStartLoadWithRequest(*this, request, type))
        return;
    stopLoading();
    m_request = request;
    m_loading = true;
    m_loadingBody.clear();
    if (auto d = delegate())
        d->webViewDidStartLoad(*this);
    std::weak_ptr<View> weak = weak_from_this();
    // This view owns the connection, so its callbacks hold the view weakly to avoid a cycle. Each
    // takes a strong reference for as long as it runs.
    auto self = [weak] { return std::static_pointer_cast<WebView>(weak.lock()); };
    m_connection = std::make_unique<fnd::URLConnection>(std::move(request));
    m_connection->onData = [self](const fnd::Data& chunk) {
        if (auto s = self())
            s->m_loadingBody.append(chunk.begin(), chunk.end());
    };
    m_connection->onRedirect = [self](const fnd::URLResponse&, fnd::URLRequest& next) {
        auto s = self();
        if (!s)
            return;
        if (auto d = s->delegate();
            d && !d->shouldStartLoadWithRequest(*s, next, WebViewNavigationType::Other)) {
            // Refused on the way: the load stops where it is, as on the phone, without a failure.
            s->m_connection->cancel();
            s->m_loading = false;
            return;
        }
        // Remembers where the redirect leads, so that reload() and relative form actions use the
        // new address.
        s->m_request = next;
    };
    m_connection->onFinish = [self] {
        if (auto s = self())
            s->finished();
    };
    m_connection->onFailure = [self](const fnd::URLError& e) {
        if (auto s = self())
            s->failed(e);
    };
    m_connection->start();
}

void WebView::finished()
{
    // The delegate may let go of the last other reference to this view; this one keeps it alive
    // until the method returns.
    auto keep = sharedSelf();
    m_loading = false;
    m_html = std::move(m_loadingBody);
    // A moved-from string has no specified content, so it is cleared before the next load appends
    // to it.
    m_loadingBody.clear();
    m_text = textOfHTML(m_html);
    // Needs m_html for the forms and m_text for their position, so both are set before this call.
    layoutForms();
    setNeedsDisplay();
    if (auto d = delegate())
        d->webViewDidFinishLoad(*this);
}

void WebView::failed(const fnd::URLError& error)
{
    auto keep = sharedSelf();
    m_loading = false;
    // Drops the part that did arrive; the previous page stays in m_html and m_text.
    m_loadingBody.clear();
    if (auto d = delegate())
        d->didFailLoadWithError(*this, error);
}

// Replaces the views of the previous page's forms. m_formViews[f][i] belongs to field i of form f,
// and submit() relies on that.
void WebView::layoutForms()
{
    for (const auto& views : m_formViews)
        for (const auto& view : views)
            if (view)
                view->removeFromSuperview();
    m_formViews.clear();
    m_forms = formsOfHTML(m_html, m_request.url);
    const double width = bounds().width() - 16;
    double y = 16;
    // Measures with the same font and width as drawRect(), so the forms start below the text. Text
    // 100 points high is drawn from 8 to 108, and the first field then sits at 116.
    if (!m_text.empty())
        y += FontMetrics::current().boxSize(m_text, Font::system(14), {width, 10000}, LineBreakMode::WordWrap).height;
    std::weak_ptr<View> weak = weak_from_this();
    for (std::size_t f = 0; f < m_forms.size(); ++f) {
        auto& views = m_formViews.emplace_back();
        for (std::size_t i = 0; i < m_forms[f].fields.size(); ++i) {
            const FormField& field = m_forms[f].fields[i];
            if (field.type == "text" || field.type == "password" || field.type == "email") {
                auto text = TextField::create({8, y, width, 30});
                text->setBorderStyle(TextBorderStyle::RoundedRect);
                text->setSecureTextEntry(field.type == "password");
                text->setKeyboardType(field.type == "email" ? KeyboardType::EmailAddress : KeyboardType::Default);
                text->setPlaceholder(field.placeholder);
                text->setText(field.value);
                addSubview(text);
                views.push_back(text);
                // The field's height of 30 and a gap of 8; a button takes 34 and the same gap.
                y += 38;
            } else if (field.type == "submit") {
                auto button = Button::create({8, y, width, 34});
                button->setTitle(field.title.empty() ? "Submit" : field.title);
                button->setTitleColor(Color::black());
                button->setBackgroundColor(Color::rgba(0.88, 0.88, 0.9));
                button->layer().setCornerRadius(6);
                button->addTarget(
                    this,
                    [weak, f, i](Control*) {
                        if (auto self = std::static_pointer_cast<WebView>(weak.lock()))
                            self->submit(f, i);
                    },
                    ControlEvent::TouchUpInside);
                addSubview(button);
                views.push_back(button);
                y += 42;
            } else {
                // A field with no view of its own still takes a slot, so that later indexes match
                // the form's fields.
                views.push_back(nullptr);
            }
        }
    }
}

void WebView::submit(std::size_t form, std::size_t button)
{
    // Guards against an index from a page that had more forms than this one.
    if (form >= m_forms.size())
        return;
    std::vector<std::string> texts(m_forms[form].fields.size());
    for (std::size_t i = 0; i < texts.size() && i < m_formViews[form].size(); ++i)
        if (auto* field = dynamic_cast<TextField*>(m_formViews[form][i].get()))
            texts[i] = field->text();
    navigate(formRequest(m_forms[form], button, texts), WebViewNavigationType::FormSubmitted);
}

void WebView::drawRect(GraphicsContext& ctx, Rect)
{
    if (m_text.empty())
        return;
    // The text from the top, the page's forms under it.
    const double width = bounds().width() - 16;
    const double height
        = FontMetrics::current().boxSize(m_text, Font::system(14), {width, 10000}, LineBreakMode::WordWrap).height;
    // The text is cut to the view's height less 8 points above and below: in a view 200 high, text
    // of 300 gets 184.
    Rect r {8, 8, width, std::min(height, bounds().height() - 16)};
    ctx.drawText(
        m_text, Font::system(14), Color::black(), r, TextAlignment::Left, LineBreakMode::WordWrap, 0);
}

} // namespace ui
