#include "cells/RoundProgressView.h"

#include "ui/GraphicsContext.h"
#include "ui/Image.h"
#include "ui/ImageView.h"

#include <cmath>
#include <numbers>

namespace {

constexpr double kPi = std::numbers::pi;
// Progress shares this close to a whole turn count as one.
constexpr double kWholeTurn = 1e-6;

} // namespace

double AngleView::visibleShare() const
{
    // The arc runs from -π/2 to the end angle; only its sweep counts, whole turns fall away.
    const double turns = (double(m_endAngle) + kPi / 2) / (2 * kPi);
    double share = turns - std::floor(turns);
    if (!std::isfinite(share) || share < kWholeTurn || share > 1 - kWholeTurn)
        return 1;
    return share;
}

void AngleView::drawRect(ui::GraphicsContext& context, ui::Rect /*rect*/)
{
    if (!_bgImage)
        return;
    const ui::Rect b = bounds();
    const double share = visibleShare();
    if (share >= 1) {
        context.drawImage(*_bgImage, b);
        return;
    }
    // The view's own layer: the erase below takes away only the picture, not what lies under the view.
    context.beginTransparencyLayer();
    context.drawImage(*_bgImage, b);
    // Erase what lies after the visible share, clockwise on the screen up to 12 o'clock again.
    const double r = b.height() / 2;
    const ui::Point centre {r, r};
    context.save();
    context.setBlendMode(ui::BlendMode::Copy);
    context.setFillColor(ui::Color::rgba(1, 1, 1, 0));
    context.beginPath();
    context.moveTo(centre.x, centre.y);
    context.addArc(centre, r, -kPi / 2 + share * 2 * kPi, 3 * kPi / 2, false);
    context.closePath();
    context.fillPath();
    context.restore();
    context.endTransparencyLayer();
}

std::shared_ptr<RoundProgressView> RoundProgressView::initWithImages(
    ui::Rect frame, std::shared_ptr<ui::Image> image, std::shared_ptr<ui::Image> forImage)
{
    auto view = std::make_shared<RoundProgressView>(frame);
    view->setBackgroundColor(ui::Color::clear());
    const ui::Rect inside {0, 0, frame.width(), frame.height()};
    view->m_baseView = ui::ImageView::create(inside);
    view->m_baseView->setImage(image);
    view->m_baseView->setHighlightedImage(image);
    view->addSubview(view->m_baseView);
    view->m_angleView = std::make_shared<AngleView>(inside);
    view->m_angleView->setBgImage(std::move(forImage));
    view->m_angleView->setBackgroundColor(ui::Color::clear());
    view->m_angleView->setEndAngle(4.712389f);
    view->addSubview(view->m_angleView);
    return view;
}

void RoundProgressView::disPlayProgress(float p)
{
    if (!(p >= 0))
        p = 0; // below 0, and not a number
    if (p >= 1)
        m_angleView->setEndAngle(float(-kPi / 2));
    else
        m_angleView->setEndAngle(float((p * 360.0 - 90.0) * kPi / 180.0));
    m_angleView->setNeedsDisplay();
}
