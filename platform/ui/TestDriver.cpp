/*
 * Plays gestures and key presses into the shared touch dispatcher and the current first responder,
 * and searches the view tree for what a user could see. Gestures are put together from touchDown,
 * touchMove and touchUp, with advance running the main loop's clock in between. Methods that aim
 * at a view lay out the windows first, because the screen point is worked out from current frames.
 * The finders for buttons, labels and texts all rest on findAll, which filters its matches through
 * isOnScreen.
 */
#include "ui/TestDriver.h"

#include "foundation/RunLoop.h"
#include "ui/Application.h"
#include "ui/Button.h"
#include "ui/Label.h"
#include "ui/Renderer.h"
#include "ui/Responder.h"
#include "ui/Screen.h"
#include "ui/ScrollView.h"
#include "ui/TextInput.h"
#include "ui/TouchDispatcher.h"
#include "ui/Window.h"

#include <algorithm>

namespace ui {

View* TestDriver::touchDown(Point screen)
{
    m_last = screen;
    return TouchDispatcher::shared().touchDown(screen);
}

void TestDriver::touchMove(Point screen)
{
    m_last = screen;
    TouchDispatcher::shared().touchMove(screen);
}

void TestDriver::touchUp(Point screen)
{
    m_last = screen;
    TouchDispatcher::shared().touchUp(screen);
}

void TestDriver::touchUp()
{
    // Lifts wherever the finger was last put down or moved to, which is why the other phases
    // record m_last.
    touchUp(m_last);
}

void TestDriver::touchCancel()
{
    TouchDispatcher::shared().touchCancel();
}

View* TestDriver::tap(Point screen)
{
    // The hit view is noted at touch-down, before lifting the finger can run handlers that
    // rearrange the screen.
    View* hit = touchDown(screen);
    touchUp(screen);
    return hit;
}

View* TestDriver::tap(const View& view)
{
    Application::shared().layoutWindows();
    return tap(screenCenter(view));
}

View* TestDriver::longPress(Point screen, double seconds)
{
    View* hit = touchDown(screen);
    // The finger is still down while the clock runs, so timers that fall due in this time fire
    // before the lift.
    advance(seconds);
    touchUp(screen);
    return hit;
}

View* TestDriver::longPress(const View& view, double seconds)
{
    Application::shared().layoutWindows();
    return longPress(screenCenter(view), seconds);
}

View* TestDriver::drag(Point from, Point to, bool fling, int steps, double seconds)
{
    // Zero or negative steps would break the divisions below and send no move at all.
    steps = std::max(1, steps);
    View* hit = touchDown(from);
    for (int i = 1; i <= steps; ++i) {
        // Time passes before each move, so moves are evenly spaced. By default there are 10 moves
        // 0.02 s apart; from y = 300 to 200 they go to 290, 280 and so on, and the last one, with
        // t = 1, reaches the end point.
        advance(seconds / steps);
        double t = double(i) / steps;
        touchMove({from.x + (to.x - from.x) * t, from.y + (to.y - from.y) * t});
    }
    if (!fling)
        advance(0.1);
    touchUp(to);
    return hit;
}

View* TestDriver::scroll(const ScrollView& view, Point delta, bool fling)
{
    Application::shared().layoutWindows();
    Point c = screenCenter(view);
    // From a centre of (160, 240), a delta of (0, 100) drags the finger up to (160, 140).
    return drag(c, {c.x - delta.x, c.y - delta.y}, fling);
}

View* TestDriver::swipe(const View& view, double dx, double dy)
{
    Application::shared().layoutWindows();
    Point c = screenCenter(view);
    // The stroke is centred on the view: dx = -80 about x = 160 runs from 200 to 120, in four
    // moves 0.02 s apart, and lifts without a rest.
    return drag({c.x - dx / 2, c.y - dy / 2}, {c.x + dx / 2, c.y + dy / 2}, true, 4, 0.08);
}

bool TestDriver::type(std::string_view text)
{
    // Checked before the loop, so even an empty text reports false when nothing accepts keys.
    auto* input = dynamic_cast<TextInput*>(Responder::firstResponder());
    if (!input)
        return false;
    std::size_t i = 0;
    while (i < text.size()) {
        // One code point a key press.
        std::size_t n = 1;
        // The lead byte of a UTF-8 sequence gives its length: 0xc3 starts two bytes, 0xe2 three,
        // 0xf0 four. The text must therefore be valid UTF-8 for keys to split correctly.
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (c >= 0xf0)
            n = 4;
        else if (c >= 0xe0)
            n = 3;
        else if (c >= 0xc0)
            n = 2;
        std::string_view key = text.substr(i, n);
        i += n;
        // Looked up again for each key, since the previous one may have moved or ended the focus.
        // Keys already typed stay in place when this returns false, and a key the input refuses
        // does not stop the rest.
        auto* current = dynamic_cast<TextInput*>(Responder::firstResponder());
        if (!current)
            return false;
        if (key == "\n")
            current->returnKey();
        else
            current->insertText(key);
    }
    return true;
}

bool TestDriver::pressReturn()
{
    auto* input = dynamic_cast<TextInput*>(Responder::firstResponder());
    if (!input)
        return false;
    input->returnKey();
    return true;
}

bool TestDriver::backspace(int times)
{
    // A count of zero or less returns true without looking for a responder.
    for (int i = 0; i < times; ++i) {
        auto* input = dynamic_cast<TextInput*>(Responder::firstResponder());
        if (!input)
            return false;
        input->deleteBackward();
    }
    return true;
}

void TestDriver::advance(double seconds)
{
    fnd::RunLoop::main().advance(seconds);
}

namespace {

// The box around the screen positions of the view's corners, whatever the transforms on the way.
Rect screenBox(const View& view)
{
    Rect b = view.bounds();
    Point corners[4] = {view.convertToScreen(b.origin), view.convertToScreen({b.maxX(), b.minY()}),
        view.convertToScreen({b.minX(), b.maxY()}), view.convertToScreen({b.maxX(), b.maxY()})};
    // Starts from a real corner, not from zero, which would stretch the box to the screen's
    // origin.
    double x0 = corners[0].x, x1 = x0, y0 = corners[0].y, y1 = y0;
    for (auto& p : corners) {
        x0 = std::min(x0, p.x);
        x1 = std::max(x1, p.x);
        y0 = std::min(y0, p.y);
        y1 = std::max(y1, p.y);
    }
    return {x0, y0, x1 - x0, y1 - y0};
}

} // namespace

Point TestDriver::screenCenter(const View& view)
{
    Rect b = view.bounds();
    Rect onScreen = screenBox(view).intersection(Screen::main().bounds());
    // Aims at the visible part: a view from x = 300 to 400 on a screen 320 wide gives 310. With
    // nothing visible the plain centre is returned, which may lie off the screen.
    if (onScreen.isEmpty())
        return view.convertToScreen({b.midX(), b.midY()});
    return onScreen.center();
}

bool TestDriver::isOnScreen(const View& view)
{
    const View* root = &view;
    for (const View* v = &view; v; v = v->superview()) {
        // Alpha is tested view by view and not multiplied along the way, so a view at 0.05 inside
        // another at 0.05 still passes.
        if (v->isHidden() || v->alpha() < 0.01)
            return false;
        root = v;
    }
    // After the loop root is the topmost ancestor. It must be one of the application's windows, so
    // a detached tree does not count.
    auto windows = Application::shared().windows();
    bool shown
        = std::any_of(windows.begin(), windows.end(), [root](const auto& w) { return w.get() == root; });
    if (!shown)
        return false;
    Rect r = screenBox(view);
    // The second test lets in a view with no size at all, as long as its origin is on the screen.
    return r.intersects(Screen::main().bounds())
        || (r.width() == 0 && r.height() == 0 && Screen::main().bounds().contains(r.origin));
}

View* TestDriver::viewAt(Point screen) const
{
    Application::shared().layoutWindows();
    return TouchDispatcher::shared().hitTest(screen);
}

namespace {

void collect(View& v, const std::function<bool(const View&)>& match, std::vector<View*>& out)
{
    // A hidden or transparent view ends the search for its whole subtree. One that merely lies off
    // the screen does not, because its subviews may still reach onto it.
    if (v.isHidden() || v.alpha() < 0.01)
        return;
    if (match(v) && TestDriver::isOnScreen(v))
        out.push_back(&v);
    for (auto& s : v.subviews())
        collect(*s, match, out);
}

} // namespace

std::vector<View*> TestDriver::findAll(const std::function<bool(const View&)>& match) const
{
    Application::shared().layoutWindows();
    std::vector<View*> out;
    auto windows = Application::shared().windows();
    for (auto it = windows.rbegin(); it != windows.rend(); ++it)
        collect(**it, match, out);
    return out;
}

Button* TestDriver::findButton(std::string_view title) const
{
    auto found = findAll([title](const View& v) {
        auto* b = dynamic_cast<const Button*>(&v);
        return b && b->currentTitle() == title;
    });
    // The cast is sound because the match accepts only buttons. With several equal titles the
    // first in search order wins.
    return found.empty() ? nullptr : static_cast<Button*>(found.front());
}

Label* TestDriver::findLabel(std::string_view text) const
{
    auto found = findAll([text](const View& v) {
        auto* l = dynamic_cast<const Label*>(&v);
        return l && l->text() == text;
    });
    return found.empty() ? nullptr : static_cast<Label*>(found.front());
}

std::vector<std::string> TestDriver::visibleTexts() const
{
    std::vector<std::string> texts;
    for (View* v : findAll([](const View& v) {
             auto* l = dynamic_cast<const Label*>(&v);
             return l && !l->text().empty();
         }))
        texts.push_back(static_cast<Label*>(v)->text());
    return texts;
}

bool TestDriver::screenshot(const std::string& path) const
{
    return Renderer::writeScreenPNG(path);
}

} // namespace ui
