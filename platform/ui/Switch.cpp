/*
 * Holds an on/off state that a tap flips, and draws it as a rounded track with a knob and a word.
 * didTap() changes the state through setOn() before it sends value-changed, so receivers read the
 * new state.
 */
#include "ui/Switch.h"

#include "ui/GraphicsContext.h"

namespace ui {

namespace {

constexpr Size SwitchSize {94, 27};

} // namespace

Switch::Switch()
    : Switch(Rect {})
{
}

// Only the origin of the frame is used; the size is fixed.
Switch::Switch(Rect frame)
    : Control(Rect {frame.origin, SwitchSize})
{
}

void Switch::setOn(bool on, bool)
{
    m_on = on;
    setNeedsDisplay();
}

void Switch::didTap()
{
    setOn(!m_on);
    sendActionsForControlEvents(ControlEvent::ValueChanged);
}

Size Switch::sizeThatFits(Size) const
{
    return SwitchSize;
}

void Switch::drawRect(GraphicsContext& ctx, Rect)
{
    // Inset by half a point so that the 1 point border, centred on the path, stays within the
    // bounds.
    Rect b {0.5, 0.5, bounds().width() - 1, bounds().height() - 1};
    ctx.beginPath();
    ctx.addRoundedRect(b, 5);
    ctx.setFillColor(m_on ? Color::rgba(0.0, 0.5, 0.93) : Color::white(0.93));
    ctx.fillPath();
    ctx.beginPath();
    ctx.addRoundedRect(b, 5);
    ctx.setStrokeColor(Color::white(0.6));
    ctx.setLineWidth(1);
    ctx.strokePath();
    Rect knob = m_on ? Rect {b.maxX() - 40, b.y(), 40, b.height()} : Rect {b.x(), b.y(), 40, b.height()};
    ctx.beginPath();
    ctx.addRoundedRect(knob, 5);
    ctx.setFillColor(Color::white(0.98));
    ctx.fillPath();
    // The word takes the part that the 40 point knob leaves free.
    Rect text = m_on ? Rect {b.x(), b.y(), b.width() - 40, b.height()}
                     : Rect {b.x() + 40, b.y(), b.width() - 40, b.height()};
    ctx.drawText(m_on ? "ON" : "OFF", Font::boldSystem(15), m_on ? Color::whiteColor() : Color::white(0.5),
        text, TextAlignment::Center, LineBreakMode::Clip, 1);
}

} // namespace ui
