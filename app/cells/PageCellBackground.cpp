/*
 * Draws a cell's background as a gradient, picture or single colour with thin lines around or
 * below it. In a group each cell draws the same rounded outline, and drawRect stretches the
 * rectangle so that unwanted corners fall outside the cell. The position from positionForIndexPath
 * decides which corners those are, so it has to be set through setPosition before the drawing is
 * right. The setters and each layout only ask for a redraw; nothing drawn is kept between draws.
 */
#include "cells/PageCellBackground.h"

#include "ui/GraphicsContext.h"
#include "ui/Image.h"

#include <utility>
#include <vector>

namespace {

constexpr std::int32_t kTop = 1;
constexpr std::int32_t kBottom = 2;
constexpr std::int32_t kMiddle = 3;
constexpr std::int32_t kSingle = 4;
constexpr double kRadius = 10;

// Three stops: the top colour up to 0.35, then towards the bottom colour.
std::vector<std::pair<double, ui::Color>> gradientStops(const ui::Color& top, const ui::Color& bottom)
{
    return {{0.0, top}, {0.35, top}, {1.0, bottom}};
}

void addRoundedOutline(ui::GraphicsContext& context, ui::Rect r)
{
    const double minX = r.x(), midX = r.x() + r.width() / 2, maxX = r.maxX();
    const double minY = r.y(), midY = r.y() + r.height() / 2, maxY = r.maxY();
    context.beginPath();
    // The path starts on the left edge, one radius above the bottom, and runs through top left,
    // top right, bottom right and bottom left. Each arc call also draws the straight piece leading
    // to it.
    context.moveTo(minX, maxY - kRadius);
    context.addArcToPoint(minX, minY, midX, minY, kRadius);
    context.addArcToPoint(maxX, minY, maxX, midY, kRadius);
    context.addArcToPoint(maxX, maxY, midX, maxY, kRadius);
    context.addArcToPoint(minX, maxY, minX, midY, kRadius);
    context.closePath();
}

void strokeLine(ui::GraphicsContext& context, double x0, double y, double x1)
{
    context.beginPath();
    context.moveTo(x0, y);
    context.lineTo(x1, y);
    context.strokePath();
}

} // namespace

std::int32_t PageCellBackground::positionForIndexPath(std::int32_t row, std::int32_t lastIndex)
{
    // The last row is tested first so that a section of one row gives 4: row 0 of last index 0 is
    // single, row 0 of 2 is top, row 1 is middle and row 2 is bottom.
    if (row == lastIndex)
        return row == 0 ? kSingle : kBottom;
    return row == 0 ? kTop : kMiddle;
}

std::shared_ptr<PageCellBackground> PageCellBackground::initSelected(
    bool selected, bool grouped, std::shared_ptr<ui::Image> image, std::optional<ui::Color> color)
{
    auto view = std::make_shared<PageCellBackground>(Token {});
    view->m_selected = selected;
    view->m_groupBackground = grouped;
    view->m_defaultImage = std::move(image);
    view->m_defaultColor = std::move(color);
    view->setBackgroundColor(ui::Color::clear());
    view->setOpaque(false);
    view->setAutoresizingMask(ui::Autoresizing::FlexibleWidth);
    return view;
}

void PageCellBackground::setPosition(std::int32_t position)
{
    if (position == m_position)
        return;
    m_position = position;
    setNeedsDisplay();
}

void PageCellBackground::setStrokeColor(ui::Color color)
{
    m_strokeColor = std::move(color);
    setNeedsDisplay();
}

void PageCellBackground::setDefaultColor(std::optional<ui::Color> color)
{
    m_defaultColor = std::move(color);
    setNeedsDisplay();
}

void PageCellBackground::layoutSubviews()
{
    ui::View::layoutSubviews();
    // The outline and the gradient depend on the size, so a new layout needs a new drawing.
    setNeedsDisplay();
}

void PageCellBackground::drawRect(ui::GraphicsContext& context, ui::Rect rect)
{
    // 1. In a group, the corners that are not to be rounded are pushed outside the rectangle.
    if (m_groupBackground) {
        // A middle cell 44 high grows from 0..44 to -10..54, which puts all four arcs outside it.
        // A top cell becomes 0..54 and keeps its upper corners.
        if (m_position != kTop && m_position != kSingle) {
            rect.origin.y -= kRadius;
            rect.size.height += kRadius;
        }
        if (m_position != kBottom && m_position != kSingle)
            rect.size.height += kRadius;
    }
    // 2. Lines of one point sit on the half-point.
    const ui::Rect r = rect.insetBy(0.5, 0.5);
    const double w = r.width(), h = r.height();

    // 3. and 4. The fill, clipped to the rounded group.
    context.save();
    if (m_groupBackground) {
        addRoundedOutline(context, r);
        context.clip();
    }
    if (m_selected && m_defaultImage) {
        context.drawImage(*m_defaultImage, r);
    } else {
        std::vector<std::pair<double, ui::Color>> stops;
        // A given colour wins over the selected gradient, so such a view has the same fill whether
        // selected or not.
        if (m_defaultColor)
            stops = gradientStops(*m_defaultColor, *m_defaultColor);
        else if (m_selected)
            stops = gradientStops(ui::Color::rgba(0.7, 0.82, 0), ui::Color::rgba(0.95, 0.9, 0));
        else
            stops = gradientStops(ui::Color::whiteColor(), ui::Color::white(0.88));
        // The axis is slanted and reaches beyond the cell: for w 320 and h 44 it runs from (80,
        // -80) to (240, 124).
        context.drawLinearGradient(stops, {w / 4, -w / 4}, {w - w / 4, h + w / 4});
    }
    // Lifts the clip before the lines are drawn; otherwise the outer half of the outline would be
    // cut off.
    context.restore();

    // 5. The lines.
    context.setStrokeColor(m_strokeColor);
    context.setLineWidth(1);
    if (m_groupBackground) {
        addRoundedOutline(context, r);
        context.strokePath();
        // These positions had their top moved up by the radius, so adding it again gives the
        // cell's real upper edge: -10 + 0.5 + 10 = 0.5.
        if (m_position == kBottom || m_position == kMiddle)
            strokeLine(context, r.x(), r.y() + kRadius, r.maxX());
    } else {
        strokeLine(context, r.x(), r.maxY(), r.maxX());
    }
}
