/*
 * Sends synthetic touches at screen points and checks which window, view, control or gesture
 * recognizer receives them. A touch goes first to a window, then down the subviews to a hit view,
 * where control events and recognizers compete for it. The tests build a small view tree, attach
 * counting actions and compare the counts after each touch. Long presses depend on the driver's
 * virtual clock, so they are timed without real waiting.
 */
#include "UiTest.h"

#include "ui/Button.h"
#include "ui/GestureRecognizer.h"
#include "ui/ImageView.h"
#include "ui/Label.h"

#include <string>
#include <vector>

using namespace ui;

namespace {

class TouchTest : public uitest::UiTest { };

// A button under a cover view; each case spoils the cover in one way (or the button).
struct CoverCase {
    const char* name;
    std::function<void(View& cover, Button& button)> change;
    // Expected outcome after the change: true means exactly one TouchUpInside, false means none.
    bool buttonGetsTap;
};

TEST_F(TouchTest, CoverLetsTheTapThroughOnlyWhenItTakesNoTouches)
{
    // The alpha cases pin the limit: 0.009 lets the touch through, while 0.01 itself still catches
    // it.
    const CoverCase cases[] = {
        {"cover takes touches", [](View&, Button&) {}, false},
        {"cover hidden", [](View& c, Button&) { c.setHidden(true); }, true},
        {"cover alpha 0", [](View& c, Button&) { c.setAlpha(0); }, true},
        {"cover alpha just below 0.01", [](View& c, Button&) { c.setAlpha(0.009); }, true},
        {"cover alpha 0.01 still catches", [](View& c, Button&) { c.setAlpha(0.01); }, false},
        {"cover without interaction", [](View& c, Button&) { c.setUserInteractionEnabled(false); }, true},
        {"cover moved away",
            [](View& c, Button&) {
                // Now spans x 200 to 240 and y 300 to 340, well away from the tap at (70, 42).
                c.setFrame({200, 300, 40, 40});
            },
            true},
        {"button disabled",
            [](View& c, Button& b) {
                // The cover goes first; otherwise it would swallow the tap and the case would
                // prove nothing about the button.
                c.setHidden(true);
                b.setEnabled(false);
            },
            false},
        {"button's window hidden",
            [](View& c, Button& b) {
                c.setHidden(true);
                b.window()->setHidden(true);
            },
            false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Made anew for each case and released at the end of the turn, so no earlier window can
        // catch the tap.
        auto window = showWindow();
        auto button = Button::create({20, 20, 100, 44});
        int taps = 0;
        button->addTarget(
            nullptr, [&](Control*) { ++taps; }, ControlEvent::TouchUpInside);
        auto cover = View::create({0, 0, 200, 200});
        window->addSubview(button);
        // Added after the button, hence above it in hit testing.
        window->addSubview(cover);
        c.change(*cover, *button);
        // The button's centre, 20 + 100/2 and 20 + 44/2, which also lies inside the untouched
        // cover.
        driver.tap({70, 42});
        EXPECT_EQ(taps, c.buttonGetsTap ? 1 : 0);
    }
}

TEST_F(TouchTest, HitTestingFollowsSubviewOrderNotZPosition)
{
    auto window = showWindow();
    auto below = View::create({0, 0, 100, 100});
    auto above = View::create({0, 0, 100, 100});
    // If hit testing went by layer depth, this would make the earlier view win.
    below->layer().setZPosition(99);
    window->addSubview(below);
    window->addSubview(above);
    EXPECT_EQ(driver.viewAt({50, 50}), above.get());
    // Changing the subview order, with the z position left alone, is enough to change the answer.
    window->bringSubviewToFront(below.get());
    EXPECT_EQ(driver.viewAt({50, 50}), below.get());
}

TEST_F(TouchTest, NonInteractiveParentHidesItsWholeSubtree)
{
    auto window = showWindow();
    auto parent = View::create({0, 0, 200, 200});
    auto button = Button::create({10, 10, 50, 50});
    int taps = 0;
    button->addTarget(
        nullptr, [&](Control*) { ++taps; }, ControlEvent::TouchUpInside);
    parent->addSubview(button);
    window->addSubview(parent);
    // Hit testing stops at the parent, so the button is out of reach although its own interaction
    // flag is untouched.
    parent->setUserInteractionEnabled(false);
    driver.tap(*button);
    EXPECT_EQ(taps, 0);
    parent->setUserInteractionEnabled(true);
    driver.tap(*button);
    EXPECT_EQ(taps, 1);
}

TEST_F(TouchTest, ButtonIsHighlightedOnlyWhileTheFingerIsDownInside)
{
    auto window = showWindow();
    auto button = Button::create({20, 20, 100, 44});
    button->setTitle("正常");
    button->setTitle("按下", ControlState::Highlighted);
    std::vector<std::string> events;
    button->addTarget(
        nullptr, [&](Control*) { events.push_back("down"); }, ControlEvent::TouchDown);
    button->addTarget(
        nullptr, [&](Control*) { events.push_back("up-inside"); }, ControlEvent::TouchUpInside);
    button->addTarget(
        nullptr, [&](Control*) { events.push_back("up-outside"); }, ControlEvent::TouchUpOutside);
    window->addSubview(button);

    driver.touchDown({30, 30});
    EXPECT_TRUE(button->isHighlighted());
    EXPECT_EQ(button->titleLabel()->text(), "按下");
    // Leaving the button drops the highlight, and with it the highlighted title, while the finger
    // is still down.
    driver.touchMove({300, 300});
    EXPECT_FALSE(button->isHighlighted());
    EXPECT_EQ(button->titleLabel()->text(), "正常");
    // The button keeps the touch that began in it, so a release far outside still reaches it, as
    // up-outside.
    driver.touchUp({300, 300});
    driver.tap(*button);
    EXPECT_EQ(events, (std::vector<std::string> {"down", "up-outside", "down", "up-inside"}));
    EXPECT_FALSE(button->isHighlighted());
}

TEST_F(TouchTest, TouchesGoToTheTopmostShownWindowFirst)
{
    auto app = showWindow();
    auto appButton = Button::create({0, 0, 320, 480});
    int appTaps = 0;
    appButton->addTarget(
        nullptr, [&](Control*) { ++appTaps; }, ControlEvent::TouchUpInside);
    app->addSubview(appButton);

    auto mask = Window::create();
    // One above the status bar level puts the mask over the normal-level application window.
    mask->setWindowLevel(WindowLevelStatusBar + 1);
    mask->makeKeyAndVisible();
    driver.tap({100, 100});
    EXPECT_EQ(appTaps, 0) << "the mask window covers the application";

    mask->setUserInteractionEnabled(false);
    driver.tap({100, 100});
    EXPECT_EQ(appTaps, 1) << "a window that takes no touches lets them through";

    // Takes touches again before the release, so that only the window's disappearance can explain
    // the next tap getting through.
    mask->setUserInteractionEnabled(true);
    mask.reset();
    driver.tap({100, 100});
    EXPECT_EQ(appTaps, 2) << "releasing the last reference takes the window off the screen";
}

TEST_F(TouchTest, TapRecognizerOfAnAncestorLeavesAControlItsTap)
{
    auto window = showWindow();
    auto panel = View::create({0, 0, 320, 200});
    int panelTaps = 0, buttonTaps = 0;
    panel->addGestureRecognizer(
        std::make_shared<TapGestureRecognizer>([&](GestureRecognizer&) { ++panelTaps; }));
    auto button = Button::create({10, 10, 60, 40});
    button->addTarget(
        nullptr, [&](Control*) { ++buttonTaps; }, ControlEvent::TouchUpInside);
    panel->addSubview(button);
    window->addSubview(panel);

    // The button lies inside the panel, so the panel's recognizer could claim this tap too; the
    // control must win.
    driver.tap(*button);
    // Inside the 320x200 panel but outside the button, which ends at (70, 50): here the recognizer
    // fires.
    driver.tap({200, 150});
    EXPECT_EQ(buttonTaps, 1);
    EXPECT_EQ(panelTaps, 1);
}

TEST_F(TouchTest, LongPressBeginsAfterItsDurationOnTheVirtualClock)
{
    auto window = showWindow();
    auto view = View::create({0, 0, 100, 100});
    std::vector<GestureState> states;
    auto press = std::make_shared<LongPressGestureRecognizer>(
        [&](GestureRecognizer& r) { states.push_back(r.state()); });
    // The two advances below straddle this value: 0.04 is too short, and 0.04 + 0.02 = 0.06 is
    // past it.
    press->setMinimumPressDuration(0.05);
    int taps = 0;
    view->addGestureRecognizer(press);
    view->addGestureRecognizer(std::make_shared<TapGestureRecognizer>([&](GestureRecognizer&) { ++taps; }));
    window->addSubview(view);

    driver.touchDown({50, 50});
    driver.advance(0.04);
    EXPECT_TRUE(states.empty());
    driver.advance(0.02);
    EXPECT_EQ(states, std::vector<GestureState> {GestureState::Began});
    // The press has already begun, so lifting the finger ends it and the tap recognizer gets
    // nothing.
    driver.touchUp();
    EXPECT_EQ(states, (std::vector<GestureState> {GestureState::Began, GestureState::Ended}));
    EXPECT_EQ(taps, 0) << "recognizers of one touch are exclusive";

    // Too brief for the long press, so this time the tap recognizer wins and no state is added.
    driver.tap({50, 50});
    EXPECT_EQ(taps, 1);
    EXPECT_EQ(states.size(), 2u);
}

TEST_F(TouchTest, RecognizerCancelsTheViewsTouches)
{
    auto window = showWindow();
    auto button = Button::create({0, 0, 100, 100});
    int taps = 0, cancels = 0, presses = 0;
    button->addTarget(
        nullptr, [&](Control*) { ++taps; }, ControlEvent::TouchUpInside);
    button->addTarget(
        nullptr, [&](Control*) { ++cancels; }, ControlEvent::TouchCancel);
    auto press = std::make_shared<LongPressGestureRecognizer>([&](GestureRecognizer& r) {
        // The action also runs for later states such as Ended, so counting each call would give
        // more than one per press.
        if (r.state() == GestureState::Began)
            ++presses;
    });
    button->addGestureRecognizer(press);
    window->addSubview(button);

    // Once the press begins, the button's own touch is cancelled: it gets TouchCancel in place of
    // TouchUpInside and loses its highlight.
    driver.longPress(*button, 1.0);
    EXPECT_EQ(presses, 1);
    EXPECT_EQ(cancels, 1);
    EXPECT_EQ(taps, 0);
    EXPECT_FALSE(button->isHighlighted());
}

TEST_F(TouchTest, IgnoringInteractionEventsBlocksEveryTouch)
{
    auto window = showWindow();
    auto button = Button::create({0, 0, 100, 100});
    int taps = 0;
    button->addTarget(
        nullptr, [&](Control*) { ++taps; }, ControlEvent::TouchUpInside);
    window->addSubview(button);
    Application::shared().beginIgnoringInteractionEvents();
    // tap() returns the view that was hit, so null shows that the touch was stopped before it
    // reached any view.
    EXPECT_EQ(driver.tap(*button), nullptr);
    Application::shared().endIgnoringInteractionEvents();
    EXPECT_EQ(driver.tap(*button), button.get());
    EXPECT_EQ(taps, 1);
}

TEST_F(TouchTest, MemberActionIsDroppedOnceItsTargetIsGone)
{
    struct Page {
        // Points at a counter outside the page, so the count can still be read after the page is
        // gone.
        int* taps;
        void onTap(Control*) { ++*taps; }
    };
    auto window = showWindow();
    auto button = Button::create({0, 0, 100, 100});
    window->addSubview(button);
    int taps = 0;
    auto page = std::make_shared<Page>(Page {&taps});
    button->addTarget(page, &Page::onTap, ControlEvent::TouchUpInside);
    driver.tap(*button);
    EXPECT_EQ(taps, 1);
    // This was the only owner, so the page is destroyed here while its action is still registered
    // on the button.
    page.reset();
    driver.tap(*button); // would touch freed memory if the target were not weak
    EXPECT_EQ(taps, 1);
}

} // namespace
