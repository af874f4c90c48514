/*
 * Draws cell backgrounds into an image and judges them by single pixels: alpha tells whether a
 * corner is cut away, and the red channel tells a dark line from the light fill. The position
 * computed for a row in its section is the same number that a grouped background takes before it
 * is drawn. Plain and selected backgrounds go through the same drawing helper.
 */
#include "cells/PageCellBackground.h"

#include "app/common/PixelTesting.h"

#include "ui/Image.h"
#include "ui/Renderer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

using pixeltesting::Pixel;
using pixeltesting::pixel;
using pixeltesting::solidImage;

// The fixed frame of 100 by 44 is what the coordinates in the tests rest on: the last column is 99
// and the last row is 43. A view can be rendered more than once.
std::shared_ptr<ui::Image> render(const std::shared_ptr<PageCellBackground>& view)
{
    view->setFrame({0, 0, 100, 44});
    return ui::Renderer::renderView(*view);
}

TEST(PageCellBackgroundTest, PositionOfARowInItsSection)
{
    struct Case {
        int row, lastIndex, position;
    };
    // A single row gives 4, the first of several 1, the last 2 and one in between 3. Row 1 with
    // last index 1 gives 2: being last decides, even in a section of two.
    const Case cases[] = {{0, 0, 4}, {0, 2, 1}, {1, 2, 3}, {2, 2, 2}, {1, 1, 2}};
    for (const Case& c : cases)
        EXPECT_EQ(PageCellBackground::positionForIndexPath(c.row, c.lastIndex), c.position)
            << c.row << " of " << c.lastIndex;
}

// Which corners of a grouped cell are cut round. Every cell has a line along its top (the group's outline or
// the separator from the cell above); only the last cell of a group closes it along its bottom.
TEST(PageCellBackgroundTest, AGroupedCellRoundsOnlyTheCornersOfItsGroup)
{
    struct Case {
        int position;
        bool roundTop, roundBottom, bottomLine;
    };
    const Case cases[]
        = {{4, true, true, true}, {1, true, false, false}, {3, false, false, false}, {2, false, true, true}};
    for (const Case& c : cases) {
        // The first flag asks for the selected look and the second for the grouped one; here there
        // is neither picture nor colour.
        auto view = PageCellBackground::initSelected(false, true, nullptr, std::nullopt);
        view->setPosition(c.position);
        const auto image = render(view);
        // Alpha 0 in a corner means that the rounding cut it away. Comparing with the flag also
        // catches a corner that is rounded when it should be square.
        const Pixel topLeft = pixel(*image, 0, 0), topRight = pixel(*image, 99, 0);
        const Pixel bottomLeft = pixel(*image, 0, 43), bottomRight = pixel(*image, 99, 43);
        EXPECT_EQ(topLeft.a == 0, c.roundTop) << c.position;
        EXPECT_EQ(topRight.a == 0, c.roundTop) << c.position;
        EXPECT_EQ(bottomLeft.a == 0, c.roundBottom) << c.position;
        EXPECT_EQ(bottomRight.a == 0, c.roundBottom) << c.position;
        // The fill: white at the top going grey, opaque inside.
        const Pixel middle = pixel(*image, 50, 22);
        EXPECT_EQ(middle.a, 255u) << c.position;
        EXPECT_GT(middle.r, 200u) << c.position;
        // Taken at x 50, well away from the corners, so rounding cannot be mistaken for a missing
        // line.
        const Pixel top = pixel(*image, 50, 0), bottom = pixel(*image, 50, 43);
        EXPECT_LT(top.r, 200u) << c.position;
        EXPECT_EQ(bottom.r < 200, c.bottomLine) << c.position << " bottom " << bottom.r;
    }
}

TEST(PageCellBackgroundTest, APlainCellDrawsOneLineAlongItsBottom)
{
    const auto image = render(PageCellBackground::initSelected(false, false, nullptr, std::nullopt));
    EXPECT_EQ(pixel(*image, 0, 0).a, 255u); // no rounding
    // Row 43 is the line and row 40 is fill again, so the line is at most three pixels thick.
    const Pixel line = pixel(*image, 50, 43), above = pixel(*image, 50, 40);
    EXPECT_LT(line.r, 200u);
    EXPECT_GT(above.r, 200u);
    // Unlike a grouped cell, a plain one has no line along its top.
    EXPECT_GT(pixel(*image, 50, 0).r, 240u);
}

TEST(PageCellBackgroundTest, ASelectedBackgroundFillsWithItsColourOrItsPicture)
{
    // 230/255 comes back as exactly 230 in each channel, so the fill can be compared without a
    // tolerance.
    const ui::Color grey = ui::Color::rgba(230 / 255.0, 230 / 255.0, 230 / 255.0);
    auto coloured = PageCellBackground::initSelected(true, false, nullptr, grey);
    auto image = render(coloured);
    for (const auto& [x, y] : {std::pair {1, 1}, {50, 20}, {98, 40}}) {
        const Pixel p = pixel(*image, x, y);
        EXPECT_EQ(p.r, 230u);
        EXPECT_EQ(p.g, 230u);
        EXPECT_EQ(p.b, 230u);
    }
    // Two views of different colours each keep their own.
    auto other = PageCellBackground::initSelected(true, false, nullptr, ui::Color::rgba(0, 0, 1));
    EXPECT_EQ(pixel(*render(other), 50, 20).b, 255u);
    // The first view is drawn again after the second one exists; a colour shared between views
    // would turn it blue here.
    EXPECT_EQ(pixel(*render(coloured), 50, 20).r, 230u);

    // A picture of 4 by 4 pixels has to reach the centre of the much larger view.
    auto pictured
        = PageCellBackground::initSelected(true, true, solidImage(4, 4, {0xffff0000}), std::nullopt);
    pictured->setPosition(4);
    const Pixel red = pixel(*render(pictured), 50, 22);
    EXPECT_EQ(red.r, 255u);
    EXPECT_EQ(red.g, 0u);
}

} // namespace
