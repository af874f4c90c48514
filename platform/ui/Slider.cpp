/*
 * Keeps a value within a range and maps it to a thumb position and back. Touches go through
 * follow(), which turns the finger's place into a value and sends value-changed, while setters go
 * through setValue(), which clamps and redraws without sending. Drawing and hit mapping share
 * thumbWidth(), so the thumb lies under the finger.
 */
#include "ui/Slider.h"

#include "ui/GraphicsContext.h"
#include "ui/Touch.h"

#include <algorithm>

namespace ui {

Slider::Slider(Rect frame)
    : Control(frame)
{
}

void Slider::setValue(float value, bool)
{
    // The inner max keeps the upper limit from falling below the lower one, as std::clamp
    // requires. With a minimum of 5 and a maximum of 1 the value becomes 5.
    m_value = std::clamp(value, m_minimum, std::max(m_minimum, m_maximum));
    setNeedsDisplay();
}

void Slider::setMinimumValue(float value)
{
    m_minimum = value;
    // Clamps the present value to the new range; a value pulled in this way does not return when
    // the range widens again.
    setValue(m_value);
}

void Slider::setMaximumValue(float value)
{
    m_maximum = value;
    setValue(m_value);
}

void Slider::setMinimumTrackImage(std::shared_ptr<Image> image, unsigned state)
{
    m_minimumTrack[state] = std::move(image);
    setNeedsDisplay();
}

void Slider::setMaximumTrackImage(std::shared_ptr<Image> image, unsigned state)
{
    m_maximumTrack[state] = std::move(image);
    setNeedsDisplay();
}

void Slider::setThumbImage(std::shared_ptr<Image> image, unsigned state)
{
    m_thumb[state] = std::move(image);
    setNeedsDisplay();
}

std::shared_ptr<Image> Slider::forState(const Images& images, unsigned state)
{
    // An image set to null counts as none, so the normal image is used.
    if (const auto found = images.find(state); found != images.end() && found->second)
        return found->second;
    const auto normal = images.find(ControlState::Normal);
    return normal == images.end() ? nullptr : normal->second;
}

std::shared_ptr<Image> Slider::minimumTrackImageForState(unsigned state) const
{
    return forState(m_minimumTrack, state);
}

std::shared_ptr<Image> Slider::maximumTrackImageForState(unsigned state) const
{
    return forState(m_maximumTrack, state);
}

std::shared_ptr<Image> Slider::thumbImageForState(unsigned state) const
{
    return forState(m_thumb, state);
}

double Slider::thumbWidth() const
{
    const auto thumb = thumbImageForState(state());
    return thumb ? thumb->size().width : 23;
}

double Slider::thumbCenterX() const
{
    const double span = m_maximum - m_minimum;
    const double share = span > 0 ? (m_value - m_minimum) / span : 0;
    const double half = thumbWidth() / 2;
    // The centre stays half a thumb away from either end. At width 223 with a 23 point thumb, a
    // share of 0.25 gives 11.5 + 0.25 * 200 = 61.5.
    return half + share * std::max(0.0, bounds().width() - 2 * half);
}

void Slider::follow(const Touch& touch)
{
    const double half = thumbWidth() / 2;
    // The inverse of thumbCenterX(). At least 1, so that a slider no wider than its thumb does not
    // divide by zero.
    const double usable = std::max(1.0, bounds().width() - 2 * half);
    const double share = std::clamp((touch.locationInView(this).x - half) / usable, 0.0, 1.0);
    const float value = m_minimum + static_cast<float>(share) * (m_maximum - m_minimum);
    if (value != m_value) {
        setValue(value);
        sendActionsForControlEvents(ControlEvent::ValueChanged);
    }
}

void Slider::touchesBegan(const Touch& touch)
{
    Control::touchesBegan(touch);
    follow(touch);
}

void Slider::touchesMoved(const Touch& touch)
{
    Control::touchesMoved(touch);
    if (isTracking())
        follow(touch);
}

void Slider::drawRect(GraphicsContext& ctx, Rect)
{
    const unsigned s = state();
    const double x = thumbCenterX();
    const double h = bounds().height();
    const auto track = [&](const std::shared_ptr<Image>& image, double from, double to) {
        if (!image || to <= from)
            return;
        // A track image taller than the slider is squeezed to its height; a lower one is centred.
        const double th = std::min(h, image->size().height);
        ctx.drawImage(*image, {from, (h - th) / 2, to - from, th});
    };
    track(minimumTrackImageForState(s), 0, x);
    track(maximumTrackImageForState(s), x, bounds().width());
    // Drawn last, over the point where the two tracks meet.
    if (const auto thumb = thumbImageForState(s)) {
        const Size size = thumb->size();
        ctx.drawImage(*thumb, {x - size.width / 2, (h - size.height) / 2, size.width, size.height});
    } else {
        ctx.beginPath();
        ctx.addArc({x, h / 2}, std::min(11.0, h / 2), 0, 6.283185307179586, false);
        ctx.setFillColor(Color::white(0.97));
        ctx.fillPath();
    }
}

} // namespace ui
