/*
 * Turns the touches fed to a recognizer into state changes, and those into actions. The base class
 * tracks where the touch started and where it is now; the subclasses judge the distance, tap
 * count, direction or a timer and ask for a state through setState. That is where the delegate and
 * the dispatcher can still refuse a gesture. After a touch, reset has to bring the state back to
 * Possible, since a recognizer that has ended, failed or been cancelled ignores further progress.
 */
#include "ui/GestureRecognizer.h"

#include "foundation/RunLoop.h"
#include "ui/Touch.h"
#include "ui/TouchDispatcher.h"
#include "ui/View.h"
#include "ui/Window.h"

#include <cmath>

namespace ui {

// An action given here has a null target, so removeTarget(nullptr) is what removes it.
GestureRecognizer::GestureRecognizer(Action action)
{
    if (action)
        m_targets.push_back({nullptr, std::move(action)});
}

GestureRecognizer::~GestureRecognizer() = default;

void GestureRecognizer::addTarget(const void* target, Action action)
{
    m_targets.push_back({target, std::move(action)});
}

void GestureRecognizer::removeTarget(const void* target)
{
    std::erase_if(m_targets, [target](const Target& t) { return t.target == target; });
}

Point GestureRecognizer::locationInView(const View* view) const
{
    // With no view given and no window to fall back on, the result stays in screen coordinates.
    if (!view && m_view)
        view = m_view->window();
    return view ? view->convertFromScreen(m_currentScreen) : m_currentScreen;
}

double GestureRecognizer::movedDistance() const
{
    return std::hypot(m_currentScreen.x - m_startScreen.x, m_currentScreen.y - m_startScreen.y);
}

void GestureRecognizer::touchesBegan(const Touch& touch)
{
    m_startScreen = touch.screenLocation();
    m_currentScreen = m_startScreen;
}

void GestureRecognizer::touchesMoved(const Touch& touch)
{
    m_currentScreen = touch.screenLocation();
}

void GestureRecognizer::touchesEnded(const Touch& touch)
{
    m_currentScreen = touch.screenLocation();
}

void GestureRecognizer::touchesCancelled(const Touch& touch)
{
    m_currentScreen = touch.screenLocation();
    if (m_state == GestureState::Began || m_state == GestureState::Changed)
        setState(GestureState::Cancelled);
    else if (m_state == GestureState::Possible)
        setState(GestureState::Failed);
}

void GestureRecognizer::reset()
{
    // Written directly, because setState refuses to leave Failed or Cancelled.
    m_state = GestureState::Possible;
}

void GestureRecognizer::setState(GestureState state)
{
    // Failed and Cancelled are final here, and Ended can only go back to Possible, so a late touch
    // or timer cannot send actions again.
    if (m_state == GestureState::Failed || m_state == GestureState::Cancelled
        || (m_state == GestureState::Ended && state != GestureState::Possible))
        return;
    // Only the step out of Possible into Began or Ended needs consent. The delegate is asked
    // first; if it refuses, the dispatcher is not asked, and the recognizer fails without sending
    // anything.
    if (m_state == GestureState::Possible && (state == GestureState::Began || state == GestureState::Ended)) {
        auto d = delegate();
        if ((d && !d->gestureRecognizerShouldBegin(*this))
            || !TouchDispatcher::shared().mayRecognize(*this)) {
            m_state = GestureState::Failed;
            return;
        }
        // The state is set before the dispatcher is told, so it already finds this recognizer in
        // its new state while settling the others.
        m_state = state;
        TouchDispatcher::shared().didRecognize(*this);
    } else {
        m_state = state;
    }
    if (state == GestureState::Failed || state == GestureState::Possible)
        return;
    // An action may release the last reference to this recognizer or change its targets; the
    // strong reference and the copied list keep the loop valid.
    auto keep = weak_from_this().lock();
    auto targets = m_targets;
    for (auto& t : targets)
        if (t.action)
            t.action(*this);
}

// Tap.

void TapGestureRecognizer::touchesMoved(const Touch& touch)
{
    GestureRecognizer::touchesMoved(touch);
    if (state() == GestureState::Possible && movedDistance() > 10)
        setState(GestureState::Failed);
}

void TapGestureRecognizer::touchesEnded(const Touch& touch)
{
    GestureRecognizer::touchesEnded(touch);
    if (state() != GestureState::Possible)
        return;
    // More taps than required also count: a single-tap recognizer accepts the second tap of a
    // pair, while one that needs two fails on the first lift.
    if (movedDistance() <= 10 && touch.tapCount() >= m_taps)
        setState(GestureState::Ended);
    else
        setState(GestureState::Failed);
}

// Long press.

LongPressGestureRecognizer::~LongPressGestureRecognizer()
{
    cancelTimer();
}

// Zero stands for no pending timer, so calling this repeatedly does no harm.
void LongPressGestureRecognizer::cancelTimer()
{
    if (m_timer)
        fnd::RunLoop::main().cancel(m_timer);
    m_timer = 0;
}

void LongPressGestureRecognizer::touchesBegan(const Touch& touch)
{
    GestureRecognizer::touchesBegan(touch);
    cancelTimer();
    // The posted task holds only a weak reference, so it does not keep the recognizer alive. A
    // recognizer not owned by a shared_ptr would never begin, as the lock would give null.
    std::weak_ptr<GestureRecognizer> weak = weak_from_this();
    m_timer = fnd::RunLoop::main().post(
        [weak] {
            auto self = std::static_pointer_cast<LongPressGestureRecognizer>(weak.lock());
            if (!self)
                return;
            self->m_timer = 0;
            // The recognizer may have failed while the timer ran, so the state is checked again.
            if (self->state() == GestureState::Possible)
                self->setState(GestureState::Began);
        },
        m_duration);
}

void LongPressGestureRecognizer::touchesMoved(const Touch& touch)
{
    GestureRecognizer::touchesMoved(touch);
    // The movement limit applies only while waiting. Once the press has begun, each move sends
    // Changed, however far the finger goes.
    if (state() == GestureState::Possible && movedDistance() > m_allowable) {
        cancelTimer();
        setState(GestureState::Failed);
    } else if (state() == GestureState::Began || state() == GestureState::Changed) {
        setState(GestureState::Changed);
    }
}

void LongPressGestureRecognizer::touchesEnded(const Touch& touch)
{
    GestureRecognizer::touchesEnded(touch);
    cancelTimer();
    if (state() == GestureState::Began || state() == GestureState::Changed)
        setState(GestureState::Ended);
    else if (state() == GestureState::Possible)
        setState(GestureState::Failed);
}

void LongPressGestureRecognizer::touchesCancelled(const Touch& touch)
{
    // Stopped before the base method, which may send actions for Cancelled.
    cancelTimer();
    GestureRecognizer::touchesCancelled(touch);
}

void LongPressGestureRecognizer::reset()
{
    cancelTimer();
    GestureRecognizer::reset();
}

// Pan.

Point PanGestureRecognizer::translationInView(const View*) const
{
    return {
        currentScreen().x - startScreen().x + m_offset.x, currentScreen().y - startScreen().y + m_offset.y};
}

// Stores the offset that makes the translation read as asked. After a move of 30 points, setting
// zero stores -30, and 5 points further on the translation reads 5.
void PanGestureRecognizer::setTranslation(Point translation)
{
    m_offset = {translation.x - (currentScreen().x - startScreen().x),
        translation.y - (currentScreen().y - startScreen().y)};
}

bool PanGestureRecognizer::acceptsMovement(double, double) const
{
    return true;
}

Point PanGestureRecognizer::velocityInView(const View*) const
{
    return m_velocity;
}

void PanGestureRecognizer::touchesBegan(const Touch& touch)
{
    GestureRecognizer::touchesBegan(touch);
    m_offset = {};
    m_velocity = {};
    m_lastPoint = touch.screenLocation();
    m_lastTime = touch.timestamp();
}

void PanGestureRecognizer::touchesMoved(const Touch& touch)
{
    GestureRecognizer::touchesMoved(touch);
    double dt = touch.timestamp() - m_lastTime;
    Point p = touch.screenLocation();
    // Two moves with the same timestamp keep the earlier velocity instead of dividing by zero.
    // Otherwise 12 points in 0.02 s give 600 points per second.
    if (dt > 0)
        m_velocity = {(p.x - m_lastPoint.x) / dt, (p.y - m_lastPoint.y) / dt};
    m_lastPoint = p;
    m_lastTime = touch.timestamp();
    if (state() == GestureState::Possible) {
        double dx = currentScreen().x - startScreen().x;
        double dy = currentScreen().y - startScreen().y;
        if (movedDistance() >= 10) {
            // Direction is judged once, at the first move 10 points or more from the start; a
            // refusal rules the pan out for the rest of the touch.
            if (acceptsMovement(dx, dy))
                setState(GestureState::Began);
            else
                setState(GestureState::Failed);
        }
    } else if (state() == GestureState::Began || state() == GestureState::Changed) {
        setState(GestureState::Changed);
    }
}

void PanGestureRecognizer::touchesEnded(const Touch& touch)
{
    GestureRecognizer::touchesEnded(touch);
    // The last time is that of the latest move, or of the touch down if there was none, so this
    // measures how long the finger rested.
    if (touch.timestamp() - m_lastTime >= 0.05)
        m_velocity = {};
    if (state() == GestureState::Began || state() == GestureState::Changed)
        setState(GestureState::Ended);
    else if (state() == GestureState::Possible)
        setState(GestureState::Failed);
}

// Swipe.

void SwipeGestureRecognizer::touchesMoved(const Touch& touch)
{
    GestureRecognizer::touchesMoved(touch);
    if (state() != GestureState::Possible)
        return;
    double dx = currentScreen().x - startScreen().x;
    double dy = currentScreen().y - startScreen().y;
    unsigned dir = 0;
    // One axis must be over twice the other: 40 across and 15 down is a swipe right, while 40 and
    // 25 gives no direction yet and waits for more movement.
    if (std::abs(dx) >= 30 && std::abs(dy) < std::abs(dx) / 2)
        dir = dx > 0 ? SwipeDirection::Right : SwipeDirection::Left;
    else if (std::abs(dy) >= 30 && std::abs(dx) < std::abs(dy) / 2)
        dir = dy > 0 ? SwipeDirection::Down : SwipeDirection::Up;
    if (!dir)
        return;
    if (dir & m_direction) {
        // Stored before the state changes, because the actions run inside setState and may ask for
        // the direction.
        m_recognized = dir;
        setState(GestureState::Ended);
    } else {
        setState(GestureState::Failed);
    }
}

void SwipeGestureRecognizer::touchesEnded(const Touch& touch)
{
    GestureRecognizer::touchesEnded(touch);
    // The finger lifted before any stroke was clear enough to accept or refuse.
    if (state() == GestureState::Possible)
        setState(GestureState::Failed);
}

} // namespace ui
