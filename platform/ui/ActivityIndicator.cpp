/*
 * Draws a still wheel of twelve spokes and ties the view's visibility to whether it is animating.
 * Starting and stopping only change a flag and the visibility; drawRect paints the same in both
 * states.
 */
#include "ui/ActivityIndicator.h"

#include "ui/GraphicsContext.h"

#include <cmath>

namespace ui {

ActivityIndicator::ActivityIndicator(ActivityIndicatorStyle style)
    : m_style(style)
{
    Size s = sizeThatFits({});
    setFrame({0, 0, s.width, s.height});
    setUserInteractionEnabled(false);
    setHidden(true);
}

void ActivityIndicator::setStyle(ActivityIndicatorStyle style)
{
    m_style = style;
    setNeedsDisplay();
}

void ActivityIndicator::startAnimating()
{
    m_animating = true;
    setHidden(false);
}

void ActivityIndicator::stopAnimating()
{
    m_animating = false;
    if (m_hidesWhenStopped)
        setHidden(true);
}

// While the wheel is animating the choice is only stored, and stopAnimating applies it; while
// stopped it shows or hides the view at once.
void ActivityIndicator::setHidesWhenStopped(bool on)
{
    m_hidesWhenStopped = on;
    if (!m_animating)
        setHidden(on);
}

Size ActivityIndicator::sizeThatFits(Size) const
{
    return m_style == ActivityIndicatorStyle::WhiteLarge ? Size {37, 37} : Size {20, 20};
}

void ActivityIndicator::drawRect(GraphicsContext& ctx, Rect)
{
    Rect b = bounds();
    double r = std::min(b.width(), b.height()) / 2;
    Color base = m_style == ActivityIndicatorStyle::Gray ? Color::white(0.4) : Color::whiteColor();
    ctx.setLineWidth(std::max(2.0, r / 4));
    for (int i = 0; i < 12; ++i) {
        double a = i * M_PI / 6;
        // Opacity climbs with the spoke number, from 0.25 at i = 0 to 1.0 at i = 11.
        ctx.setStrokeColor(base.withAlpha(0.25 + 0.75 * i / 11.0));
        ctx.beginPath();
        ctx.moveTo(b.midX() + std::cos(a) * r * 0.45, b.midY() + std::sin(a) * r * 0.45);
        ctx.lineTo(b.midX() + std::cos(a) * r * 0.95, b.midY() + std::sin(a) * r * 0.95);
        ctx.strokePath();
    }
}

} // namespace ui
