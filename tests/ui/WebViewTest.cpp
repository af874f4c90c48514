/*
 * Checks how a web view turns HTML into text, reports a load to its delegate and answers simple
 * script queries. The recorder logs the delegate calls in order and can refuse requests by URL
 * prefix. Loads finish on a later run loop turn, so tests have to run the loop before they expect
 * the outcome.
 */
#include "UiTest.h"

#include "foundation/RunLoop.h"
#include "ui/WebView.h"

#include <string>
#include <vector>

using namespace ui;

namespace {

struct Recorder : WebViewDelegate {
    std::vector<std::string> log;
    std::string refusePrefix;
    bool shouldStartLoadWithRequest(WebView&, const fnd::URLRequest& r, WebViewNavigationType) override
    {
        // rfind with position 0 can only match at the start, which makes this a starts-with test;
        // with no prefix set, nothing is refused.
        bool ok = refusePrefix.empty() || r.url.rfind(refusePrefix, 0) != 0;
        log.push_back((ok ? "start? " : "refused ") + r.url);
        return ok;
    }
    void webViewDidStartLoad(WebView&) override { log.push_back("started"); }
    void webViewDidFinishLoad(WebView&) override { log.push_back("finished"); }
    void didFailLoadWithError(WebView&, const fnd::URLError&) override { log.push_back("failed"); }
};

class WebViewTest : public uitest::UiTest { };

TEST_F(WebViewTest, PageTextIsWhatAReaderSees)
{
    struct Case {
        const char* html;
        const char* text;
    };
    // Title and script contents are left out, blocks and br become line breaks, and runs of white
    // space shrink to one space. Decimal and hexadecimal entities are both decoded.
    const Case cases[] = {
        {"<html><head><title>授权</title><script>var a='<b>x</b>';</script></head><body><p>请输入 PIN</p>"
         "<div>123456</div></body></html>",
            "请输入 PIN\n123456"},
        {"a&amp;b &lt;c&gt; &#20013;&#x6587;", "a&b <c> 中文"},
        {"one<br>two  \n  three", "one\ntwo three"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(WebView::textOfHTML(c.html), c.text) << c.html;
    EXPECT_EQ(WebView::titleOfHTML(cases[0].html), "授权");
}

TEST_F(WebViewTest, HtmlLoadsOnALaterTurnAndAnswersTheTextScripts)
{
    auto web = WebView::create({0, 0, 320, 400});
    auto d = std::make_shared<Recorder>();
    web->setDelegate(d);
    web->loadHTMLString("<title>T</title><body>PIN 654321</body>");
    EXPECT_TRUE(web->isLoading());
    EXPECT_EQ(d->log, std::vector<std::string> {"started"});
    // Moves no time but runs the pending turn, which is where the load finishes.
    driver.advance(0);
    EXPECT_EQ(d->log, (std::vector<std::string> {"started", "finished"}));
    EXPECT_EQ(web->stringByEvaluatingJavaScriptFromString("document.body.innerText"), "PIN 654321");
    EXPECT_EQ(web->stringByEvaluatingJavaScriptFromString("document.title;"), "T");
    // A script the view has no answer for gives an empty string and no error.
    EXPECT_EQ(web->stringByEvaluatingJavaScriptFromString("alert(1)"), "");
}

TEST_F(WebViewTest, DelegateRefusalStopsTheLoadAndFailuresAreReported)
{
    auto web = WebView::create({0, 0, 320, 400});
    auto d = std::make_shared<Recorder>();
    web->setDelegate(d);
    d->refusePrefix = "http://127.0.0.1:9/callback";
    // Refusal comes before the load starts, so neither "started" nor "failed" follows.
    web->navigate(fnd::URLRequest("http://127.0.0.1:9/callback/?code=abc"));
    EXPECT_FALSE(web->isLoading());
    EXPECT_EQ(d->log, std::vector<std::string> {"refused http://127.0.0.1:9/callback/?code=abc"});

    d->log.clear();
    web->loadRequest(fnd::URLRequest("http://127.0.0.1:9/nothing-listens-here"));
    // The connection fails outside the virtual clock, so the loop is spun until loading ends, with
    // a limit in case it never does.
    EXPECT_TRUE(fnd::RunLoop::main().spinUntil([&] { return !web->isLoading(); }, 10));
    EXPECT_EQ(d->log,
        (std::vector<std::string> {"start? http://127.0.0.1:9/nothing-listens-here", "started", "failed"}));
}

} // namespace
