/*
 * Carries one finger from touch-down to its end or cancellation, sharing it between gesture
 * recognizers and the view it landed on. touchDown picks the view, collects the recognizers along
 * its superview chain and stores both in m_active; the later phases work from that record, so they
 * stay with the same view wherever the finger goes. Recognizers see a phase before the view does,
 * and may hold back its touchesBegan or, through didRecognize, take the touch away from it.
 * Callbacks can end the touch midway, which is why m_active is tested again after them and lists
 * are copied before looping.
 */
#include "ui/TouchDispatcher.h"

#include "foundation/RunLoop.h"
#include "ui/Application.h"
#include "ui/Control.h"
#include "ui/GestureRecognizer.h"
#include "ui/View.h"
#include "ui/Window.h"

#include <algorithm>
#include <cmath>

namespace ui {

namespace {

bool hasRecognized(GestureState s)
{
    // Ended counts as recognized, since a recognizer that has finished still blocks the others for
    // the rest of the touch.
    return s == GestureState::Began || s == GestureState::Changed || s == GestureState::Ended;
}

// Still deciding, or recognized and following the finger.
bool isFollowing(GestureState s)
{
    return s == GestureState::Possible || s == GestureState::Began || s == GestureState::Changed;
}

} // namespace

View* Touch::view() const
{
    return m_view.lock().get();
}

Window* Touch::window() const
{
    return static_cast<Window*>(m_window.lock().get());
}

Point Touch::locationInView(const View* view) const
{
    // A null view falls back to the touch's window; once that is gone too, the raw screen point is
    // returned.
    if (!view)
        view = window();
    return view ? view->convertFromScreen(m_screen) : m_screen;
}

Point Touch::previousLocationInView(const View* view) const
{
    if (!view)
        view = window();
    return view ? view->convertFromScreen(m_previous) : m_previous;
}

TouchDispatcher& TouchDispatcher::shared()
{
    static TouchDispatcher dispatcher;
    return dispatcher;
}

View* TouchDispatcher::hitTest(Point screen) const
{
    auto windows = Application::shared().windows();
    // The last window in the list is the topmost, so the walk runs backwards and the first hit
    // wins.
    for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
        Window& w = **it;
        if (w.isHidden())
            continue;
        if (View* hit = w.hitTest(w.convertFromScreen(screen)))
            return hit;
    }
    return nullptr;
}

View* TouchDispatcher::touchDown(Point screen)
{
    // A touch still in progress is cancelled first, so its recognizers and view get a proper end
    // before the new one replaces it.
    if (m_active)
        touchCancel();
    auto& app = Application::shared();
    if (app.isIgnoringInteractionEvents())
        return nullptr;
    // Pending layout has to happen before the hit test, or the finger would be matched against
    // outdated frames.
    app.layoutWindows();
    View* hit = hitTest(screen);
    if (!hit)
        return nullptr;
    double now = fnd::RunLoop::main().now();
    auto touch = std::make_shared<Touch>();
    touch->m_phase = TouchPhase::Began;
    touch->m_timestamp = now;
    touch->m_screen = screen;
    touch->m_previous = screen;
    // A touch continues a tap series when it starts less than 0.35 after the last one was lifted
    // and less than 20 away from that point. Lifted at 10.0 and down again at 10.2, 6 across and 8
    // down (distance 10), a single tap becomes tap count 2.
    bool repeat = now - m_lastTapTime < 0.35
        && std::hypot(screen.x - m_lastTapPoint.x, screen.y - m_lastTapPoint.y) < 20;
    touch->m_tapCount = repeat ? m_lastTapCount + 1 : 1;
    touch->m_view = hit->weak_from_this();
    if (Window* w = hit->window())
        touch->m_window = w->weak_from_this();

    // Filled in locally and installed only when complete, so the delegates asked below run while
    // no touch is active.
    Active active;
    active.touch = touch;
    active.view = hit->sharedSelf();
    bool controlBelow = false;
    // Walks from the hit view outwards, so recognizers of the innermost view come first in the
    // list and are served first.
    for (View* v = hit; v; v = v->superview()) {
        for (auto& r : v->gestureRecognizers()) {
            if (!r->isEnabled())
                continue;
            // A control keeps its taps from the tap recognizers of the views around it.
            if (controlBelow && dynamic_cast<TapGestureRecognizer*>(r.get()))
                continue;
            auto d = r->delegate();
            if (d && !d->shouldReceiveTouch(*r, *touch))
                continue;
            r->reset();
            active.recognizers.push_back(r);
        }
        // Set only after this view's own recognizers were collected: a control's own tap
        // recognizer still gets the touch, those of its ancestors do not.
        if (dynamic_cast<Control*>(v))
            controlBelow = true;
    }
    m_active = std::move(active);
    // The copy keeps the list and its recognizers alive if a callback ends the touch and clears
    // m_active.
    auto recognizers = m_active->recognizers;
    for (auto& r : recognizers)
        if (m_active && r->state() == GestureState::Possible)
            r->touchesBegan(*touch);
    if (!m_active)
        return hit;
    if (!beganHeldBack() && !m_active->viewCancelled && m_active->view) {
        // Marked before the call, so that a cancellation from inside touchesBegan still reaches
        // the view. The local pointer keeps the view alive meanwhile.
        m_active->viewBegan = true;
        auto view = m_active->view;
        view->touchesBegan(*touch);
    }
    return hit;
}

// Sends the held-back touchesBegan once no delaying recognizer is undecided. If one has recognized
// instead, the view gets nothing now. The copy has its phase set back to Began but carries the
// finger's current position.
void TouchDispatcher::deliverBeganIfReleased()
{
    if (!m_active || m_active->viewBegan || m_active->viewCancelled || !m_active->view)
        return;
    bool recognized = std::any_of(m_active->recognizers.begin(), m_active->recognizers.end(),
        [](const auto& r) { return hasRecognized(r->state()); });
    if (beganHeldBack() || recognized)
        return;
    m_active->viewBegan = true;
    auto touch = *m_active->touch;
    touch.m_phase = TouchPhase::Began;
    auto view = m_active->view;
    view->touchesBegan(touch);
}

// Needs m_active to be set; both callers test it first.
bool TouchDispatcher::beganHeldBack() const
{
    return std::any_of(m_active->recognizers.begin(), m_active->recognizers.end(),
        [](const auto& r) { return r->delaysTouchesBegan() && r->state() == GestureState::Possible; });
}

bool TouchDispatcher::feedRecognizers(
    Point screen, TouchPhase phase, void (GestureRecognizer::*deliver)(const Touch&))
{
    auto touch = m_active->touch;
    // The old position must be saved before it is overwritten: moving from (10, 10) to (14, 10)
    // leaves m_previous at (10, 10).
    touch->m_previous = touch->m_screen;
    touch->m_screen = screen;
    touch->m_phase = phase;
    touch->m_timestamp = fnd::RunLoop::main().now();
    auto recognizers = m_active->recognizers;
    for (auto& r : recognizers) {
        // Recognizers that have ended, failed or been cancelled, perhaps by one earlier in this
        // same loop, are passed over.
        if (isFollowing(r->state()))
            ((*r).*deliver)(*touch);
        if (!m_active)
            return false;
    }
    return true;
}

void TouchDispatcher::touchMove(Point screen)
{
    if (!m_active)
        return;
    auto touch = m_active->touch;
    if (!feedRecognizers(screen, TouchPhase::Moved, &GestureRecognizer::touchesMoved))
        return;
    deliverBeganIfReleased();
    if (m_active && m_active->viewBegan && !m_active->viewCancelled && m_active->view) {
        auto view = m_active->view;
        view->touchesMoved(*touch);
    }
}

void TouchDispatcher::touchUp(Point screen)
{
    if (!m_active)
        return;
    auto touch = m_active->touch;
    if (!feedRecognizers(screen, TouchPhase::Ended, &GestureRecognizer::touchesEnded))
        return;
    // Recognizers still undecided at the end have failed.
    for (auto& r : m_active->recognizers)
        if (r->state() == GestureState::Possible)
            r->m_state = GestureState::Failed;
    // With the undecided ones failed, nothing holds the view back any more: on a quick tap it gets
    // touchesBegan here and touchesEnded just below.
    deliverBeganIfReleased();
    // The record is taken out of m_active before the view is told, so isTouching() is already
    // false inside touchesEnded.
    Active done = std::move(*m_active);
    m_active.reset();
    if (done.viewBegan && !done.viewCancelled && done.view)
        done.view->touchesEnded(*touch);
    // Only a lifted finger updates the tap history; a cancelled touch leaves it as it was.
    m_lastTapTime = touch->m_timestamp;
    m_lastTapPoint = screen;
    m_lastTapCount = touch->m_tapCount;
    for (auto& r : done.recognizers)
        r->reset();
}

void TouchDispatcher::touchCancel()
{
    if (!m_active)
        return;
    Active done = std::move(*m_active);
    m_active.reset();
    done.touch->m_phase = TouchPhase::Cancelled;
    for (auto& r : done.recognizers)
        r->touchesCancelled(*done.touch);
    // A view that never saw touchesBegan, or was already told of the cancellation by didRecognize,
    // is not told again.
    if (done.viewBegan && !done.viewCancelled && done.view)
        done.view->touchesCancelled(*done.touch);
    for (auto& r : done.recognizers)
        r->reset();
}

// Drops the touch without telling recognizers or view, and forgets the last tap so that the next
// touch counts as the first.
void TouchDispatcher::reset()
{
    m_active.reset();
    m_lastTapTime = -1e9;
    m_lastTapCount = 0;
}

bool TouchDispatcher::simultaneous(GestureRecognizer& a, GestureRecognizer& b) const
{
    auto da = a.delegate();
    auto db = b.delegate();
    // One consenting delegate is enough, and each is asked with its own recognizer first. Without
    // delegates the two exclude each other.
    return (da && da->shouldRecognizeSimultaneously(a, b)) || (db && db->shouldRecognizeSimultaneously(b, a));
}

bool TouchDispatcher::mayRecognize(const GestureRecognizer& recognizer) const
{
    if (!m_active)
        return true;
    auto& self = const_cast<GestureRecognizer&>(recognizer);
    for (auto& other : m_active->recognizers) {
        if (other.get() == &recognizer)
            continue;
        // One recognizer that has already recognized blocks this one, unless a delegate lets the
        // pair run together.
        if (hasRecognized(other->state()) && !simultaneous(self, *other))
            return false;
    }
    return true;
}

void TouchDispatcher::didRecognize(GestureRecognizer& recognizer)
{
    if (!m_active)
        return;
    bool member = std::any_of(m_active->recognizers.begin(), m_active->recognizers.end(),
        [&](const auto& r) { return r.get() == &recognizer; });
    if (!member)
        return;
    auto touch = m_active->touch;
    auto recognizers = m_active->recognizers;
    // The winner ends the undecided ones it may not share the touch with. When a pan recognizes,
    // for instance, a tap still in Possible is cancelled.
    for (auto& other : recognizers)
        if (other.get() != &recognizer && other->state() == GestureState::Possible
            && !simultaneous(recognizer, *other))
            other->touchesCancelled(*touch);
    if (recognizer.cancelsTouchesInView() && m_active && !m_active->viewCancelled) {
        // Set even when the view has not begun yet, so a held-back touchesBegan is never delivered
        // later. A view that did begin gets its cancellation right here.
        m_active->viewCancelled = true;
        if (m_active->viewBegan && m_active->view) {
            auto view = m_active->view;
            Touch cancelled = *touch;
            cancelled.m_phase = TouchPhase::Cancelled;
            view->touchesCancelled(cancelled);
        }
    }
}

} // namespace ui
