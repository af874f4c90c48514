#pragma once

// ui::Slider: a horizontal value between a minimum and a maximum, shown as a track (the part left of the
// thumb in the minimum-track image, the rest in the maximum-track image) and a thumb. A finger that goes
// down on it moves the thumb to where it is and drags it; the value changes follow the finger (value-changed
// while it moves), touch-down and touch-up are sent as for any control. Setting the value in code sends
// nothing. With user interaction off it only shows a value.

#include "ui/Control.h"
#include "ui/Image.h"

#include <map>
#include <memory>

namespace ui {

class Slider : public Control {
public:
    explicit Slider(Rect frame = {});
    static std::shared_ptr<Slider> create(Rect frame = {}) { return std::make_shared<Slider>(frame); }

    float value() const { return m_value; }
    // Clamped to the range.
    void setValue(float value, bool animated = false);
    float minimumValue() const { return m_minimum; }
    void setMinimumValue(float value);
    float maximumValue() const { return m_maximum; }
    void setMaximumValue(float value);

    void setMinimumTrackImage(std::shared_ptr<Image> image, unsigned state = ControlState::Normal);
    void setMaximumTrackImage(std::shared_ptr<Image> image, unsigned state = ControlState::Normal);
    void setThumbImage(std::shared_ptr<Image> image, unsigned state = ControlState::Normal);
    // The image for the state, else the normal one.
    std::shared_ptr<Image> minimumTrackImageForState(unsigned state) const;
    std::shared_ptr<Image> maximumTrackImageForState(unsigned state) const;
    std::shared_ptr<Image> thumbImageForState(unsigned state) const;

    // Where the thumb's centre is for the value, in the slider's own points.
    double thumbCenterX() const;

    void touchesBegan(const Touch& touch) override;
    void touchesMoved(const Touch& touch) override;
    void drawRect(GraphicsContext& context, Rect rect) override;

private:
    using Images = std::map<unsigned, std::shared_ptr<Image>>;
    static std::shared_ptr<Image> forState(const Images& images, unsigned state);
    double thumbWidth() const;
    void follow(const Touch& touch);

    float m_value {0};
    float m_minimum {0};
    float m_maximum {1};
    Images m_minimumTrack;
    Images m_maximumTrack;
    Images m_thumb;
};

} // namespace ui
