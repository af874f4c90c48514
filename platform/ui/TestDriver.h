#pragma once

// ui::TestDriver: a finger and a keyboard for tests. Every touch goes through hit-testing at a screen
// point through all windows from the top, as a finger would, so a covered, hidden, transparent or disabled
// view gets nothing. A tap takes no virtual time; a long press holds the finger for the given seconds and a
// drag moves in steps, both advancing the main run loop's (virtual) clock. Typing goes to the first
// responder one character at a time, as key presses do.

#include "ui/Geometry.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace ui {

class Button;
class Label;
class ScrollView;
class View;

class TestDriver {
public:
    // The view the touch landed on (null: nothing took it).
    View* tap(Point screen);
    // At the centre of the part of the view that is on screen.
    View* tap(const View& view);
    View* tap(const std::shared_ptr<View>& view) { return view ? tap(*view) : nullptr; }
    View* longPress(Point screen, double seconds = 1.0);
    View* longPress(const View& view, double seconds = 1.0);
    // Presses, moves in steps over seconds, then lifts. Without fling the finger rests 0.1 s before it
    // lifts (no momentum); with fling it lifts while moving.
    View* drag(Point from, Point to, bool fling = false, int steps = 10, double seconds = 0.2);
    // Drags a scroll view's content by delta (the finger moves the other way), from the view's centre.
    View* scroll(const ScrollView& view, Point delta, bool fling = false);
    // A quick horizontal or vertical stroke of 80 points across the view's centre.
    View* swipe(const View& view, double dx, double dy);

    // The finger, one phase at a time.
    View* touchDown(Point screen);
    void touchMove(Point screen);
    void touchUp(Point screen);
    void touchUp();
    void touchCancel();

    // Key presses to the first responder; false when there is none. "\n" presses return.
    bool type(std::string_view text);
    bool pressReturn();
    bool backspace(int times = 1);

    // Moves the virtual clock, running what falls due.
    void advance(double seconds);

    // Looking at the screen.
    static Point screenCenter(const View& view);
    // In a shown window, with no hidden or transparent ancestor, and partly on the screen.
    static bool isOnScreen(const View& view);
    View* viewAt(Point screen) const;
    // Every on-screen view that matches, front window first, in tree order.
    std::vector<View*> findAll(const std::function<bool(const View&)>& match) const;
    Button* findButton(std::string_view title) const;
    Label* findLabel(std::string_view text) const;
    // The texts of on-screen labels (button titles included), front window first.
    std::vector<std::string> visibleTexts() const;
    bool screenshot(const std::string& path) const;

private:
    Point m_last;
};

} // namespace ui
