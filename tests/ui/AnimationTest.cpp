/*
 * Checks when view and layer animations start and stop, and what they report, on a virtual clock.
 * A test starts an animation through animate, a begin and commit pair, a keyed layer animation or
 * a transaction, then moves time with driver.advance, which runs the callbacks that have come due.
 * Property getters give the final value at once, so progress is seen through callbacks,
 * animationForKey or taps. A stop callback receives true when the animation ran to its end and
 * false when it was replaced, removed or destroyed with its layer.
 */
#include "UiTest.h"

#include "foundation/RunLoop.h"
#include "ui/Animation.h"
#include "ui/Button.h"
#include "ui/Layer.h"

#include <string>
#include <vector>

using namespace ui;

namespace {

class AnimationTest : public uitest::UiTest { };

TEST_F(AnimationTest, ModelValuesApplyAtCommitStartAtCommitStopAfterDuration)
{
    struct Case {
        const char* name;
        // Without a value the options keep their own duration, so the first case pins that default
        // at 0.2 s.
        std::optional<double> duration;
        double delay;
        double stopsAt;
    };
    const Case cases[] = {
        {"no duration given", std::nullopt, 0, 0.2},
        {"0.3 s", 0.3, 0, 0.3},
        {"0.3 s after 0.1 s", 0.3, 0.1, 0.4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto view = View::create({0, 0, 10, 10});
        std::vector<std::string> log;
        AnimationOptions o;
        if (c.duration)
            o.duration = *c.duration;
        o.delay = c.delay;
        animate(
            o, [&] { view->setAlpha(0.5); }, [&] { log.push_back("start"); },
            [&](bool finished) { log.push_back(finished ? "stop" : "stop(NO)"); });
        EXPECT_EQ(view->alpha(), 0.5) << "the getter sees the final value at once";
        // Start is reported at commit even in the case with a delay of 0.1 s; the delay moves the
        // stop alone.
        EXPECT_EQ(log, std::vector<std::string> {"start"});
        // The stop is bracketed by a millisecond on either side, at 0.399 and 0.401 s for the
        // third case, so rounding in the sums cannot decide the result.
        driver.advance(c.stopsAt - 0.001);
        EXPECT_EQ(log.size(), 1u);
        driver.advance(0.002);
        EXPECT_EQ(log, (std::vector<std::string> {"start", "stop"}));
        driver.advance(1);
    }
}

TEST_F(AnimationTest, BlockThatChangesNothingStillStops)
{
    bool stopped = false;
    beginAnimations();
    setAnimationDuration(0.3);
    setAnimationDidStop([&](bool finished) { stopped = finished; });
    commitAnimations();
    driver.advance(0.29);
    EXPECT_FALSE(stopped);
    driver.advance(0.02);
    EXPECT_TRUE(stopped);
}

// The first two completions each start the next animation, and the getter then shows that one's
// target. With durations of 0.2, 0.15 and 0.15 s, the steps fall at 0.2, 0.35 and 0.5 s, inside
// the advance that reaches them.
TEST_F(AnimationTest, NestedChainGivesTheTransformSequenceAtVirtualTimes)
{
    auto view = View::create({100, 100, 50, 50});
    auto scaleOf = [&] { return view->transform().xScale(); };
    view->setTransform(AffineTransform::scale(0.001, 0.001));
    int presented = 0;
    animate(
        0.2, [&] { view->setTransform(AffineTransform::scale(1.1, 1.1)); },
        [&](bool) {
            animate(
                0.15, [&] { view->setTransform(AffineTransform::scale(0.9, 0.9)); },
                [&](bool) {
                    animate(
                        0.15, [&] { view->setTransform(AffineTransform::identity()); },
                        [&](bool) { ++presented; });
                });
        });
    EXPECT_DOUBLE_EQ(scaleOf(), 1.1);
    driver.advance(0.2);
    EXPECT_DOUBLE_EQ(scaleOf(), 0.9);
    driver.advance(0.15);
    EXPECT_DOUBLE_EQ(scaleOf(), 1.0);
    driver.advance(0.15);
    EXPECT_EQ(presented, 1);
    EXPECT_EQ(view->frame(), Rect(100, 100, 50, 50)) << "scaling about the centre keeps the frame's centre";
}

// The alpha animation begun at 0 s is replaced at 0.5 s, and its successor ends at 0.8 s. The
// centre is another property of the same view, so its animation runs on to 1.0 s.
TEST_F(AnimationTest, LaterAnimationOfTheSamePropertyStopsTheEarlierUnfinished)
{
    auto view = View::create({0, 0, 10, 10});
    std::vector<std::string> log;
    animate(
        1.0, [&] { view->setAlpha(0); }, [&](bool f) { log.push_back(f ? "first" : "first(NO)"); });
    animate(
        1.0,
        [&] {
            view->setCenter({5, 5});
        },
        [&](bool f) { log.push_back(f ? "other" : "other(NO)"); });
    driver.advance(0.5);
    animate(
        0.3, [&] { view->setAlpha(1); }, [&](bool f) { log.push_back(f ? "second" : "second(NO)"); });
    EXPECT_EQ(log, std::vector<std::string> {"first(NO)"}) << "the replaced one hears at once";
    driver.advance(0.3);
    EXPECT_EQ(log, (std::vector<std::string> {"first(NO)", "second"}));
    driver.advance(0.2);
    EXPECT_EQ(log, (std::vector<std::string> {"first(NO)", "second", "other"}));
}

TEST_F(AnimationTest, KeyedLayerAnimationReplacedOrRemovedSendsStopNotFinished)
{
    struct Case {
        const char* name;
        std::function<void(Layer&)> interrupt;
        std::vector<std::string> expected;
    };
    // The log is captured by reference and the name by copy, because the callbacks run after this
    // lambda has returned.
    auto transition = [](std::vector<std::string>& log, std::string name) {
        auto t = std::make_shared<Transition>();
        t->type = TransitionType::Push;
        t->subtype = TransitionSubtype::FromBottom;
        t->duration = 0.3;
        t->onStart = [&log, name](LayerAnimation&) { log.push_back(name + " start"); };
        t->onStop
            = [&log, name](LayerAnimation&, bool f) { log.push_back(name + (f ? " stop" : " stop(NO)")); };
        return t;
    };
    std::vector<std::string> log;
    const Case cases[] = {
        {"runs out", [](Layer&) {}, {"A start", "A stop"}},
        {"replaced under its key", [&](Layer& l) { l.addAnimation(transition(log, "B"), "doShowMaskView"); },
            {"A start", "A stop(NO)", "B start", "B stop"}},
        {"removeAllAnimations", [](Layer& l) { l.removeAllAnimations(); }, {"A start", "A stop(NO)"}},
        {"another key leaves it", [&](Layer& l) { l.addAnimation(transition(log, "C"), "doHiddenMaskView"); },
            {"A start", "C start", "A stop", "C stop"}},
    };
    // The interruption comes at 0.1 s. B or C then lasts until 0.4 s and A, if left alone, until
    // 0.3 s; the last advance goes to 0.6 s and covers them. A replaced animation must report its
    // stop before the new one reports its start.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        log.clear();
        auto view = View::create({0, 0, 10, 10});
        view->layer().addAnimation(transition(log, "A"), "doShowMaskView");
        ASSERT_NE(view->layer().animationForKey("doShowMaskView"), nullptr);
        driver.advance(0.1);
        c.interrupt(view->layer());
        driver.advance(0.5);
        EXPECT_EQ(log, c.expected);
        EXPECT_EQ(view->layer().animationForKey("doShowMaskView"), nullptr) << "removed on completion";
    }
}

TEST_F(AnimationTest, DestroyedLayerStopsItsAnimationsNotFinished)
{
    bool stoppedUnfinished = false;
    auto view = View::create({0, 0, 10, 10});
    auto shake = std::make_shared<BasicAnimation>();
    shake->keyPath = "transform.rotation";
    shake->duration = 0.1;
    shake->autoreverses = true;
    shake->repeatCount = LayerAnimation::forever;
    shake->onStop = [&](LayerAnimation&, bool f) { stoppedUnfinished = !f; };
    view->layer().addAnimation(shake, "shakeAnimation");
    driver.advance(10);
    EXPECT_NE(view->layer().animationForKey("shakeAnimation"), nullptr) << "an endless animation keeps going";
    // Releasing the view takes its layer along, and the stop must arrive during that release,
    // since the clock does not move again.
    view.reset();
    EXPECT_TRUE(stoppedUnfinished);
}

TEST_F(AnimationTest, AnimationThatForbidsInteractionLocksItsViewsUntilItStops)
{
    auto window = showWindow();
    auto button = Button::create({0, 0, 100, 100});
    int taps = 0;
    button->addTarget(
        nullptr, [&](Control*) { ++taps; }, ControlEvent::TouchUpInside);
    window->addSubview(button);
    AnimationOptions o;
    o.duration = 0.35;
    o.allowUserInteraction = false;
    animate(o, [&] { button->setCenter({60, 60}); });
    // The point lies in the old frame, 0 to 100, and in the new one, 10 to 110, so the missed tap
    // is due to the lock and not to the position.
    driver.tap({60, 60});
    EXPECT_EQ(taps, 0);
    driver.advance(0.35);
    driver.tap({60, 60});
    EXPECT_EQ(taps, 1) << "and the hit-test uses the final frame";
}

TEST_F(AnimationTest, TransactionAnimatesStandaloneLayersUnlessActionsAreDisabled)
{
    auto view = View::create({0, 0, 40, 40});
    auto arrow = Layer::create();
    view->layer().addSublayer(arrow);
    Transaction::begin();
    Transaction::setAnimationDuration(0.18);
    arrow->setTransform(AffineTransform::rotation(M_PI));
    Transaction::commit();
    // A layer added by hand gets an implicit animation stored under the property's name; the cast
    // gives null when there is none or it has another type.
    auto implicit = std::dynamic_pointer_cast<BasicAnimation>(arrow->animationForKey("transform"));
    ASSERT_NE(implicit, nullptr);
    EXPECT_DOUBLE_EQ(implicit->duration, 0.18);

    // Runs past 0.18 s so that the first animation has gone; otherwise the null check below could
    // find it still in place.
    driver.advance(0.2);
    Transaction::begin();
    Transaction::setDisableActions(true);
    arrow->setTransform(AffineTransform::identity());
    Transaction::commit();
    EXPECT_EQ(arrow->animationForKey("transform"), nullptr);
    EXPECT_TRUE(arrow->transform().isIdentity());
}

} // namespace
