#pragma once

// Animations as the toolkit's callers see them: model values change at once (getters and hit-testing see
// the final values at commit); the start callback runs at commit; the stop callback runs after the
// duration on the main run loop's clock, with finished = false when the animation was removed early
// (replaced under its key, removed from the layer, or the layer was destroyed). Presentation values in
// between are not modelled: tests read model values at given virtual times.
//
// ui::animate stands for both the begin/commit style and block animations. Inside its changes, view
// setters record which properties they set; each becomes a keyed animation on the view's layer ("position",
// "bounds", "transform", "opacity", "backgroundColor"), so a later animation of the same property replaces
// the earlier one and the earlier block's stop callback gets finished = false, as on the phone. A block that
// changes nothing still gets its stop callback after the duration.

#include "foundation/Value.h"

#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <string>

namespace ui {

class View;

enum class AnimationCurve { EaseInOut, EaseIn, EaseOut, Linear };

enum class FillMode { Removed, Forwards, Backwards, Both };

// A layer animation (attached to a layer under a key). The same object may be attached to several layers;
// the state of each attachment lives with the layer.
class LayerAnimation {
public:
    virtual ~LayerAnimation() = default;

    double duration {0.25};
    AnimationCurve timing {AnimationCurve::Linear};
    // Seconds after attaching before it starts (the stop is due after beginOffset + active duration).
    double beginOffset {0};
    // 0 and 1 both mean once; infinity repeats until removed.
    double repeatCount {0};
    bool autoreverses {false};
    bool removedOnCompletion {true};
    FillMode fillMode {FillMode::Removed};

    // The delegate's start and stop; either may be empty.
    std::function<void(LayerAnimation&)> onStart;
    std::function<void(LayerAnimation&, bool finished)> onStop;

    // How long it runs once started; infinity for an endless one.
    double activeDuration() const;
    virtual std::string kind() const { return "animation"; }

    static constexpr double forever = std::numeric_limits<double>::infinity();
};

// Flip turns the view over about its vertical axis (the view transitions of the begin/commit form).
enum class TransitionType { Fade, MoveIn, Push, Reveal, Flip };
enum class TransitionSubtype { None, FromLeft, FromRight, FromTop, FromBottom };

// A layer transition (push or fade of the layer's content); recorded, not drawn in between.
class Transition : public LayerAnimation {
public:
    TransitionType type {TransitionType::Fade};
    TransitionSubtype subtype {TransitionSubtype::None};
    std::string kind() const override { return "transition"; }
};

// An animation of one property of a layer, from one value to another.
class BasicAnimation : public LayerAnimation {
public:
    std::string keyPath;
    fnd::Value fromValue;
    fnd::Value toValue;
    std::string kind() const override { return "basic"; }
};

// The animation a view property change inside ui::animate becomes.
class ViewPropertyAnimation : public BasicAnimation {
public:
    std::string kind() const override { return "view"; }
};

struct AnimationOptions {
    double duration {0.2};
    AnimationCurve curve {AnimationCurve::EaseInOut};
    double delay {0};
    bool beginFromCurrentState {false};
    // When false, the views whose properties change ignore touches until the animation stops.
    bool allowUserInteraction {true};
};

// Runs changes with the model values applied at once; onStart runs before animate returns; onStop runs
// delay + duration later on the main run loop (finished = false when one of its property animations was
// replaced or removed first, and then as soon as the last of them stopped). Calls nest: a change made in a
// nested call belongs to the nested animation.
void animate(const AnimationOptions& options, const std::function<void()>& changes,
    std::function<void()> onStart = {}, std::function<void(bool finished)> onStop = {});
inline void animate(
    double duration, const std::function<void()>& changes, std::function<void(bool finished)> onStop = {})
{
    AnimationOptions o;
    o.duration = duration;
    animate(o, changes, {}, std::move(onStop));
}

// The begin/commit form: beginAnimations opens a block, the setters configure the innermost open block,
// commitAnimations runs it as ui::animate would.
void beginAnimations(std::string name = {});
void setAnimationDuration(double seconds);
void setAnimationDelay(double seconds);
void setAnimationCurve(AnimationCurve curve);
void setAnimationBeginsFromCurrentState(bool value);
void setAnimationWillStart(std::function<void()> fn);
void setAnimationDidStop(std::function<void(bool finished)> fn);
void commitAnimations();

// True while changes of an animate call (or an open begin/commit block) are being recorded.
bool isRecordingAnimation();

// Implicit animations of standalone layers: inside an open transaction its duration applies; with
// actions disabled property changes are not animated. Outside any transaction the default duration is
// 0.25 s and actions are enabled.
class Transaction {
public:
    static void begin();
    static void commit();
    static void setAnimationDuration(double seconds);
    static double animationDuration();
    static void setDisableActions(bool disable);
    static bool disableActions();
};

namespace detail {
// Called by view setters before a property changes.
void recordViewChange(View& view, const char* key);
} // namespace detail

} // namespace ui
