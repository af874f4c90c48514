#pragma once

// RoundProgressView: the round play progress over a ring row's picture: a base ring picture and, over it,
// an AngleView that shows the highlighted ring picture only over the share of the circle from 12 o'clock
// clockwise that the progress gives.
//
// What is easy to get wrong: the end angle -π/2 (progress 0, and any progress of 1 or more) and the first
// angle 3π/2 both show the whole highlighted picture, because an arc whose two ends meet erases nothing;
// the rows therefore show an empty ring with 0.001 and a full one with 2.0. A progress that is not a number
// counts as 0.

#include "ui/View.h"

#include <memory>

namespace ui {
class Image;
class ImageView;
} // namespace ui

class AngleView : public ui::View {
public:
    using ui::View::View;

    float endAngle() const { return m_endAngle; }
    void setEndAngle(float angle) { m_endAngle = angle; }
    const std::shared_ptr<ui::Image>& bgImage() const { return _bgImage; }
    void setBgImage(std::shared_ptr<ui::Image> image) { _bgImage = std::move(image); }

    // The share of the circle, from 12 o'clock clockwise, that stays visible (1 for the whole picture).
    double visibleShare() const;

    void drawRect(ui::GraphicsContext& context, ui::Rect rect) override;

private:
    float m_endAngle {0};
    std::shared_ptr<ui::Image> _bgImage;
};

class RoundProgressView : public ui::View {
public:
    using ui::View::View;
    // The base picture over the whole bounds, then the angle view with the progress picture, at 3π/2.
    static std::shared_ptr<RoundProgressView> initWithImages(
        ui::Rect frame, std::shared_ptr<ui::Image> image, std::shared_ptr<ui::Image> forImage);

    // p below 0 (or not a number) as 0; 1 or more: -π/2; otherwise (p × 360 − 90) × π / 180. Then a redraw.
    void disPlayProgress(float p);

    const std::shared_ptr<AngleView>& angleView() const { return m_angleView; }

private:
    std::shared_ptr<ui::ImageView> m_baseView;
    std::shared_ptr<AngleView> m_angleView;
};
