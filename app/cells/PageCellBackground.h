#pragma once

// PageCellBackground: the background a table cell draws behind itself. In a grouped table the cell is one
// piece of a rounded group (only the group's first and last cells round their corners) with a gradient
// fill and one-point lines; in a plain table it is the fill with one line along the bottom. With a colour
// the fill is that colour; a selected background with a picture shows the picture instead of the fill.
//
// Each view builds its fill from its own colour and state on every draw, so two views with different
// colours never share one fill.

#include "ui/Color.h"
#include "ui/View.h"

#include <cstdint>
#include <memory>
#include <optional>

namespace ui {
class Image;
}

class PageCellBackground : public ui::View {
    struct Token { };

public:
    // The place of a row in its section (lastIndex: the index of the section's last row): 1 top, 2 bottom,
    // 3 middle, 4 single.
    static std::int32_t positionForIndexPath(std::int32_t row, std::int32_t lastIndex);

    // Stretches with its parent's width; clear background; light grey lines.
    static std::shared_ptr<PageCellBackground> initSelected(
        bool selected, bool grouped, std::shared_ptr<ui::Image> image, std::optional<ui::Color> color);
    explicit PageCellBackground(Token) { }

    std::int32_t position() const { return m_position; }
    // Redraws when the position changes.
    void setPosition(std::int32_t position);
    const ui::Color& strokeColor() const { return m_strokeColor; }
    void setStrokeColor(ui::Color color);
    const std::optional<ui::Color>& defaultColor() const { return m_defaultColor; }
    void setDefaultColor(std::optional<ui::Color> color);
    bool selected() const { return m_selected; }
    bool groupBackground() const { return m_groupBackground; }

    void layoutSubviews() override;
    void drawRect(ui::GraphicsContext& context, ui::Rect rect) override;

private:
    std::int32_t m_position {0};
    bool m_selected {false};
    bool m_groupBackground {false};
    ui::Color m_strokeColor {ui::Color::lightGray()};
    std::shared_ptr<ui::Image> m_defaultImage;
    std::optional<ui::Color> m_defaultColor;
};
