#include "ui/WebView.h"

#include "foundation/RunLoop.h"
#include "foundation/URLConnection.h"
#include "ui/GraphicsContext.h"

#include <algorithm>
#include <cctype>

namespace ui {

namespace {

std::string lower(std::string_view s)
{
    std::string out(s);
    for (auto& c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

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

std::string decodeEntities(std::string_view s)
{
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '&') {
            out += s[i];
            continue;
        }
        auto end = s.find(';', i);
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
        i = end;
    }
    return out;
}

bool isBlock(std::string_view tag)
{
    static const char* blocks[] = {"br", "p", "div", "li", "tr", "h1", "h2", "h3", "h4", "h5", "h6", "table",
        "ul", "ol", "form", "title", "section", "article", "header", "footer"};
    return std::any_of(std::begin(blocks), std::end(blocks), [tag](const char* b) { return tag == b; });
}

} // namespace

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
            i = endTag == std::string::npos ? html.size() : i + endTag;
            continue;
        }
        if (isBlock(tag)) {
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
    auto end = low.find("</title", start == std::string::npos ? open : start);
    if (start == std::string::npos || end == std::string::npos)
        return {};
    return decodeEntities(html.substr(start + 1, end - start - 1));
}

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
    m_request = fnd::URLRequest(std::move(baseURL));
    m_loading = true;
    m_loadingBody = std::move(html);
    if (auto d = delegate())
        d->webViewDidStartLoad(*this);
    std::weak_ptr<View> weak = weak_from_this();
    m_pendingItem = fnd::RunLoop::main().post([weak] {
        if (auto self = std::static_pointer_cast<WebView>(weak.lock())) {
            self->m_pendingItem = 0;
            self->finished();
        }
    });
}

void WebView::start(fnd::URLRequest request, WebViewNavigationType type)
{
    if (auto d = delegate(); d && !d->shouldStartLoadWithRequest(*this, request, type))
        return;
    stopLoading();
    m_request = request;
    m_loading = true;
    m_loadingBody.clear();
    if (auto d = delegate())
        d->webViewDidStartLoad(*this);
    std::weak_ptr<View> weak = weak_from_this();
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
    auto keep = sharedSelf();
    m_loading = false;
    m_html = std::move(m_loadingBody);
    m_loadingBody.clear();
    m_text = textOfHTML(m_html);
    setNeedsDisplay();
    if (auto d = delegate())
        d->webViewDidFinishLoad(*this);
}

void WebView::failed(const fnd::URLError& error)
{
    auto keep = sharedSelf();
    m_loading = false;
    m_loadingBody.clear();
    if (auto d = delegate())
        d->didFailLoadWithError(*this, error);
}

void WebView::drawRect(GraphicsContext& ctx, Rect)
{
    if (m_text.empty())
        return;
    Rect r {8, 8, bounds().width() - 16, bounds().height() - 16};
    ctx.drawText(
        m_text, Font::system(14), Color::black(), r, TextAlignment::Left, LineBreakMode::WordWrap, 0);
}

} // namespace ui
