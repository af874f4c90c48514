/*
 * Turns touches into control events and tells bound actions about them. A touch sets the tracking
 * and highlight flags first and sends its events afterwards, so actions see the updated control.
 * Flag changes go through stateDidChange, where a subclass refreshes its look.
 */
#include "ui/Control.h"

#include "ui/Touch.h"

#include <algorithm>

namespace ui {

void Control::addTarget(const void* target, Action action, unsigned events)
{
    // The target is only an identity for removal and is not dereferenced here. Adding the same
    // pair twice makes two bindings, and both fire.
    if (action && events)
        m_bindings.push_back({target, std::move(action), events});
}

void Control::removeTarget(const void* target, unsigned events)
{
    // A null target matches every binding. Only the given bits are cleared, so a binding for other
    // events lives on until its mask is empty.
    for (auto& b : m_bindings)
        if (!target || b.target == target)
            b.events &= ~events;
    std::erase_if(m_bindings, [](const Binding& b) { return b.events == 0; });
}

bool Control::hasActions(unsigned events) const
{
    return std::any_of(
        m_bindings.begin(), m_bindings.end(), [events](const Binding& b) { return b.events & events; });
}

void Control::sendActionsForControlEvents(unsigned events)
{
    // Copy: an action may remove bindings or release the control's owner.
    auto keep = sharedSelf();
    // A binding removed by an earlier action still runs in this pass, and one added waits for the
    // next send.
    auto bindings = m_bindings;
    for (auto& b : bindings)
        if (b.events & events)
            b.action(this);
}

void Control::setEnabled(bool enabled)
{
    if (m_enabled == enabled)
        return;
    m_enabled = enabled;
    // Cleared directly, not through setHighlighted, so stateDidChange runs once with both flags
    // settled.
    if (!enabled)
        m_highlighted = false;
    stateDidChange();
}

void Control::setSelected(bool selected)
{
    if (m_selected == selected)
        return;
    m_selected = selected;
    stateDidChange();
}

void Control::setHighlighted(bool highlighted)
{
    if (m_highlighted == highlighted)
        return;
    m_highlighted = highlighted;
    stateDidChange();
}

unsigned Control::state() const
{
    unsigned s = ControlState::Normal;
    if (m_highlighted)
        s |= ControlState::Highlighted;
    if (!m_enabled)
        s |= ControlState::Disabled;
    if (m_selected)
        s |= ControlState::Selected;
    return s;
}

View* Control::hitTest(Point point)
{
    // Refusing here also keeps new touches from the subviews of a disabled control.
    if (!m_enabled)
        return nullptr;
    return View::hitTest(point);
}

void Control::touchesBegan(const Touch& touch)
{
    m_tracking = true;
    m_touchInside = true;
    setHighlighted(true);
    // Sent as one mask, so a binding that listens for both events runs once on a repeated tap.
    sendActionsForControlEvents(touch.tapCount() > 1
            ? (ControlEvent::TouchDown | ControlEvent::TouchDownRepeat)
            : ControlEvent::TouchDown);
}

void Control::touchesMoved(const Touch& touch)
{
    if (!m_tracking)
        return;
    bool inside = pointInside(touch.locationInView(this));
    bool was = m_touchInside;
    m_touchInside = inside;
    setHighlighted(inside);
    // Crossing the edge sends enter or exit first, followed by the inside or outside event that
    // every tracked move sends.
    if (inside != was)
        sendActionsForControlEvents(inside ? ControlEvent::TouchDragEnter : ControlEvent::TouchDragExit);
    sendActionsForControlEvents(inside ? ControlEvent::TouchDragInside : ControlEvent::TouchDragOutside);
}

void Control::touchesEnded(const Touch& touch)
{
    if (!m_tracking)
        return;
    m_tracking = false;
    bool inside = pointInside(touch.locationInView(this));
    m_touchInside = false;
    setHighlighted(false);
    // Enabled is tested again because the control may have been disabled during the touch; lifting
    // inside then counts as outside.
    if (inside && m_enabled) {
        didTap();
        sendActionsForControlEvents(ControlEvent::TouchUpInside);
    } else {
        sendActionsForControlEvents(ControlEvent::TouchUpOutside);
    }
}

void Control::touchesCancelled(const Touch&)
{
    if (!m_tracking)
        return;
    // Later moves or an end of this touch are ignored once tracking is off.
    m_tracking = false;
    m_touchInside = false;
    setHighlighted(false);
    sendActionsForControlEvents(ControlEvent::TouchCancel);
}

} // namespace ui
