/*
 * Keeps the keyboard's visible state and turns each change of it into a pair of notifications.
 * show and hide pass only real changes to slide, which posts the first notification and leaves the
 * second to the main run loop.
 */
#include "ui/Keyboard.h"

#include "foundation/RunLoop.h"
#include "ui/Notifications.h"

namespace ui {

namespace {

fnd::Value rectValue(Rect r)
{
    return fnd::Value::dictionary({{"x", r.x()}, {"y", r.y()}, {"width", r.width()}, {"height", r.height()}});
}

} // namespace

Keyboard& Keyboard::shared()
{
    static Keyboard keyboard;
    return keyboard;
}

void Keyboard::post(bool showing, bool did)
{
    Rect shown = frame();
    // The hidden frame starts where the shown one ends, 264 + 216 = 480.
    Rect gone {shown.x(), 480, shown.width(), shown.height()};
    fnd::Dictionary info;
    info[std::string(KeyboardFrameBeginUserInfoKey)] = rectValue(showing ? gone : shown);
    info[std::string(KeyboardFrameEndUserInfoKey)] = rectValue(showing ? shown : gone);
    info[std::string(KeyboardAnimationDurationUserInfoKey)] = animationDuration();
    info[std::string(KeyboardAnimationCurveUserInfoKey)] = 0;
    auto name = showing ? (did ? KeyboardDidShowNotification : KeyboardWillShowNotification)
                        : (did ? KeyboardDidHideNotification : KeyboardWillHideNotification);
    detail::postNotification(name, nullptr, fnd::Value(std::move(info)));
}

void Keyboard::show()
{
    if (!m_visible)
        slide(true);
}

void Keyboard::hide()
{
    // A hide during a handover is dropped, not postponed.
    if (m_visible && m_handover <= 0)
        slide(false);
}

void Keyboard::slide(bool showing)
{
    m_visible = showing;
    auto& loop = fnd::RunLoop::main();
    // A change during the slide cancels the earlier did notification: a quick show and hide gives
    // will-show, will-hide, did-hide.
    if (m_pending)
        loop.cancel(m_pending);
    post(showing, false);
    m_pending = loop.post(
        [showing] {
            auto& k = Keyboard::shared();
            // Cleared before posting, so an observer that calls show or hide does not cancel the
            // item now running.
            k.m_pending = 0;
            k.post(showing, true);
        },
        animationDuration());
}

void Keyboard::reset()
{
    m_visible = false;
    m_handover = 0;
    m_pending = 0;
}

} // namespace ui
