#pragma once

// Gesture recognizers: they see a touch before the view it began on (the recognizers of that view and of
// its ancestors take part). When one recognizes, the others of the same touch fail unless a delegate lets
// them recognize together, and the view's touches are cancelled (cancelsTouchesInView). A tap recognizer
// of an ancestor does not take a tap away from a control under the finger.

#include "ui/Geometry.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace ui {

class GestureRecognizer;
class Touch;
class View;

enum class GestureState { Possible, Began, Changed, Ended, Cancelled, Failed };

// Every operation is optional.
class GestureRecognizerDelegate {
public:
    virtual ~GestureRecognizerDelegate() = default;
    virtual bool gestureRecognizerShouldBegin(GestureRecognizer&) { return true; }
    virtual bool shouldReceiveTouch(GestureRecognizer&, const Touch&) { return true; }
    virtual bool shouldRecognizeSimultaneously(GestureRecognizer&, GestureRecognizer& /*other*/)
    {
        return false;
    }
};

class GestureRecognizer : public std::enable_shared_from_this<GestureRecognizer> {
public:
    using Action = std::function<void(GestureRecognizer&)>;

    explicit GestureRecognizer(Action action = {});
    virtual ~GestureRecognizer();

    void addTarget(const void* target, Action action);
    void removeTarget(const void* target);

    GestureState state() const { return m_state; }
    // The view it is attached to (not owned), or null.
    View* view() const { return m_view; }
    bool isEnabled() const { return m_enabled; }
    void setEnabled(bool enabled) { m_enabled = enabled; }
    bool cancelsTouchesInView() const { return m_cancelsTouchesInView; }
    void setCancelsTouchesInView(bool on) { m_cancelsTouchesInView = on; }
    bool delaysTouchesBegan() const { return m_delaysTouchesBegan; }
    void setDelaysTouchesBegan(bool on) { m_delaysTouchesBegan = on; }
    std::shared_ptr<GestureRecognizerDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(const std::shared_ptr<GestureRecognizerDelegate>& d) { m_delegate = d; }

    // Where the touch is (or was last), in a view's coordinates (null: the window's).
    Point locationInView(const View* view) const;

    // Fed by the touch dispatcher.
    virtual void touchesBegan(const Touch& touch);
    virtual void touchesMoved(const Touch& touch);
    virtual void touchesEnded(const Touch& touch);
    virtual void touchesCancelled(const Touch& touch);
    // Back to Possible after a touch sequence.
    virtual void reset();

    // True for recognizers that recognize once (a tap) rather than over time (a pan).
    virtual bool isDiscrete() const { return false; }

protected:
    // Moves the state; Began, Changed, Ended and Cancelled send the actions. Leaving Possible asks the
    // delegate first and tells the dispatcher, which settles the other recognizers of the touch.
    void setState(GestureState state);
    Point startScreen() const { return m_startScreen; }
    Point currentScreen() const { return m_currentScreen; }
    double movedDistance() const;

private:
    friend class View;
    friend class TouchDispatcher;
    struct Target {
        const void* target;
        Action action;
    };
    View* m_view {nullptr};
    std::vector<Target> m_targets;
    GestureState m_state {GestureState::Possible};
    bool m_enabled {true};
    bool m_cancelsTouchesInView {true};
    bool m_delaysTouchesBegan {false};
    std::weak_ptr<GestureRecognizerDelegate> m_delegate;
    Point m_startScreen;
    Point m_currentScreen;
};

class TapGestureRecognizer : public GestureRecognizer {
public:
    using GestureRecognizer::GestureRecognizer;
    int numberOfTapsRequired() const { return m_taps; }
    void setNumberOfTapsRequired(int n) { m_taps = n; }
    bool isDiscrete() const override { return true; }

    void touchesMoved(const Touch& touch) override;
    void touchesEnded(const Touch& touch) override;

private:
    int m_taps {1};
};

// Begins once the finger has stayed down (within allowableMovement) for minimumPressDuration, timed on
// the main run loop's clock.
class LongPressGestureRecognizer : public GestureRecognizer {
public:
    using GestureRecognizer::GestureRecognizer;
    ~LongPressGestureRecognizer() override;
    double minimumPressDuration() const { return m_duration; }
    void setMinimumPressDuration(double seconds) { m_duration = seconds; }
    double allowableMovement() const { return m_allowable; }
    void setAllowableMovement(double points) { m_allowable = points; }

    void touchesBegan(const Touch& touch) override;
    void touchesMoved(const Touch& touch) override;
    void touchesEnded(const Touch& touch) override;
    void touchesCancelled(const Touch& touch) override;
    void reset() override;

private:
    void cancelTimer();
    double m_duration {0.5};
    double m_allowable {10};
    std::uint64_t m_timer {0};
};

// Begins once the finger has moved 10 points (in a direction the subclass accepts).
class PanGestureRecognizer : public GestureRecognizer {
public:
    using GestureRecognizer::GestureRecognizer;
    // Movement since the pan began, in a view's coordinates (null: the window's).
    Point translationInView(const View* view) const;
    void setTranslation(Point translation);
    // Points per second over the last movement; zero when the finger rested 0.05 s or more before lifting.
    Point velocityInView(const View* view) const;

    void touchesBegan(const Touch& touch) override;
    void touchesMoved(const Touch& touch) override;
    void touchesEnded(const Touch& touch) override;

protected:
    // Whether a pan in this direction may begin (dx, dy since the touch began).
    virtual bool acceptsMovement(double dx, double dy) const;

private:
    Point m_offset;
    Point m_velocity;
    Point m_lastPoint;
    double m_lastTime {0};
};

namespace SwipeDirection {
enum : unsigned { Right = 1, Left = 2, Up = 4, Down = 8 };
} // namespace SwipeDirection

// Recognizes a quick stroke of 30 points or more in one of its directions, mostly along one axis.
class SwipeGestureRecognizer : public GestureRecognizer {
public:
    using GestureRecognizer::GestureRecognizer;
    unsigned direction() const { return m_direction; }
    void setDirection(unsigned d) { m_direction = d; }
    // The direction of the stroke that was recognized.
    unsigned recognizedDirection() const { return m_recognized; }
    bool isDiscrete() const override { return true; }

    void touchesMoved(const Touch& touch) override;
    void touchesEnded(const Touch& touch) override;

private:
    unsigned m_direction {SwipeDirection::Right};
    unsigned m_recognized {0};
};

} // namespace ui
