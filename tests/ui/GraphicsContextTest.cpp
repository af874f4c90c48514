/*
 * Draws small scenes into an image context, takes the result with makeImage and checks single
 * pixels of it. A pixel is a 32-bit value with alpha in the top byte, then red, green and blue.
 * Fill colour, blend mode and the current path are state of the context, so they must be set
 * before the call that paints. Each test makes its own contexts, so none of this state passes from
 * one test to another.
 */
#include "UiTest.h"

#include "ui/GraphicsContext.h"
#include "ui/Image.h"

#include <cmath>

using namespace ui;

namespace {

class GraphicsContextTest : public uitest::UiTest { };

unsigned alphaOf(std::uint32_t p)
{
    return p >> 24;
}
unsigned redOf(std::uint32_t p)
{
    return (p >> 16) & 0xff;
}

TEST_F(GraphicsContextTest, GradientPaintsNothingBeyondItsEndsUnlessExtended)
{
    struct Case {
        bool before, after;
        bool inkLeft, inkRight;
    };
    // The gradient runs from x = 30 to x = 70, so x = 10 lies before its start and x = 90 past its
    // end. The third case extends one side only, which shows up two swapped flags.
    const Case cases[] = {{false, false, false, false}, {true, true, true, true}, {true, false, true, false}};
    for (const auto& c : cases) {
        auto ctx = GraphicsContext::forImage({100, 10});
        ctx->drawLinearGradient(
            {{0, Color::rgba(1, 0, 0)}, {0.35, Color::rgba(0, 1, 0)}, {1, Color::rgba(0, 0, 1)}}, {30, 0},
            {70, 0}, c.before, c.after);
        auto img = ctx->makeImage();
        EXPECT_EQ(alphaOf(img->pixelAt(10, 5)) > 0, c.inkLeft) << c.before << c.after;
        EXPECT_EQ(alphaOf(img->pixelAt(90, 5)) > 0, c.inkRight) << c.before << c.after;
        EXPECT_EQ(alphaOf(img->pixelAt(50, 5)), 255u);
        // Pixel 31 is about 0.04 of the way along, far short of the green stop at 0.35, so red is
        // still near 0.9 of full.
        EXPECT_GT(redOf(img->pixelAt(31, 5)), 200u);
    }
}

TEST_F(GraphicsContextTest, CopyBlendWithClearWhitePunchesAHole)
{
    auto ctx = GraphicsContext::forImage({40, 40});
    ctx->setFillColor(Color::black());
    ctx->fillRect({0, 0, 40, 40});
    // Copy replaces what is there, alpha included. With ordinary blending a fill of alpha 0 would
    // leave the black as it was.
    ctx->setBlendMode(BlendMode::Copy);
    ctx->beginPath();
    ctx->addArc({20, 20}, 10, 0, 2 * M_PI, false);
    ctx->closePath();
    ctx->setFillColor(Color::rgba(1, 1, 1, 0));
    ctx->fillPath();
    auto img = ctx->makeImage();
    EXPECT_EQ(alphaOf(img->pixelAt(20, 20)), 0u);
    EXPECT_EQ(alphaOf(img->pixelAt(2, 2)), 255u);
}

TEST_F(GraphicsContextTest, ArcToPointRoundsACorner)
{
    auto ctx = GraphicsContext::forImage({40, 40});
    ctx->beginPath();
    ctx->moveTo(0, 40);
    // The arc of radius 20 touches the left edge at (0, 20) and the top edge at (20, 0), so its
    // centre is (20, 20). Pixel (1, 1) is about 26 from there and stays outside the path.
    ctx->addArcToPoint(0, 0, 40, 0, 20);
    ctx->lineTo(40, 0);
    ctx->lineTo(40, 40);
    ctx->closePath();
    ctx->setFillColor(Color::black());
    ctx->fillPath();
    auto img = ctx->makeImage();
    EXPECT_EQ(alphaOf(img->pixelAt(1, 1)), 0u) << "the corner is rounded off";
    EXPECT_EQ(alphaOf(img->pixelAt(20, 20)), 255u);
    EXPECT_EQ(alphaOf(img->pixelAt(38, 1)), 255u);
}

TEST_F(GraphicsContextTest, StretchableImageKeepsItsCaps)
{
    // 3 points wide: red cap, green middle, blue cap.
    auto src = GraphicsContext::forImage({3, 1});
    src->setFillColor(Color::rgba(1, 0, 0));
    src->fillRect({0, 0, 1, 1});
    src->setFillColor(Color::rgba(0, 1, 0));
    src->fillRect({1, 0, 1, 1});
    src->setFillColor(Color::rgba(0, 0, 1));
    src->fillRect({2, 0, 1, 1});
    auto stretchy = src->makeImage()->stretchable(1, 0);
    auto ctx = GraphicsContext::forImage({30, 1});
    // The left cap takes one pixel and so does the right one, which leaves 28 pixels for the green
    // middle.
    ctx->drawImage(*stretchy, {0, 0, 30, 1});
    auto img = ctx->makeImage();
    EXPECT_EQ(img->pixelAt(0, 0), 0xffff0000u);
    EXPECT_EQ(img->pixelAt(15, 0), 0xff00ff00u);
    EXPECT_EQ(img->pixelAt(29, 0), 0xff0000ffu);
}

} // namespace
