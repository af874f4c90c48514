/*
 * Scales and cuts small pictures whose colours are known by column, then reads pixels to see which
 * part of the source arrived where. Scaling alone stretches the whole picture, while a thumbnail
 * is first cut to a centred square. Colour limits are loose because scaling may blend neighbouring
 * pixels.
 */
#include "common/ImageScale.h"

#include "app/common/PixelTesting.h"

#include "network/ImageUtil.h"

#include "ui/Image.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

using pixeltesting::Pixel;
using pixeltesting::pixel;
using pixeltesting::solidImage;

TEST(ImageScaleTest, ScalingStretchesThePictureOverTheWholeSize)
{
    // One red and one blue pixel become 4 by 4, so the proportions are not kept. Only the outer
    // columns are checked, since the inner two may be a blend.
    const auto scaled = scaleToSize(*solidImage(2, 1, {0xffff0000, 0xff0000ff}), {4, 4});
    ASSERT_TRUE(scaled);
    EXPECT_EQ(scaled->pixelWidth(), 4);
    EXPECT_EQ(scaled->pixelHeight(), 4);
    for (int y = 0; y < 4; ++y) {
        EXPECT_GT(pixel(*scaled, 0, y).r, 200u);
        EXPECT_LT(pixel(*scaled, 0, y).b, 60u);
        EXPECT_GT(pixel(*scaled, 3, y).b, 200u);
        EXPECT_LT(pixel(*scaled, 3, y).r, 60u);
    }
}

TEST(ImageScaleTest, AThumbnailIsTheCentredSquareScaledDown)
{
    // 640 x 480: red, then green from x 80 to 559, then blue: the centred 480 x 480 square is all green.
    std::vector<std::uint32_t> pixels;
    // Pixels are listed row by row. The square starts at (640 - 480) / 2 = 80 and ends before 560,
    // exactly the green columns.
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x)
            pixels.push_back(x < 80 ? 0xffff0000 : x < 560 ? 0xff00ff00 : 0xff0000ff);
    const auto wide = ui::Image::fromPixels(640, 480, std::move(pixels));
    const auto thumbnail = ImageUtil::captureImage(*wide, {120, 120});
    ASSERT_TRUE(thumbnail);
    EXPECT_EQ(thumbnail->pixelWidth(), 120);
    EXPECT_EQ(thumbnail->pixelHeight(), 120);
    // The corners are the telling points: squeezing the whole width into 120 would leave 15 red
    // columns on the left and 15 blue ones on the right.
    for (const auto& [x, y] : {std::pair {0, 0}, {119, 0}, {60, 60}, {0, 119}, {119, 119}}) {
        const Pixel p = pixel(*thumbnail, x, y);
        EXPECT_EQ(p.a, 255u);
        EXPECT_GT(p.g, 240u) << x << "," << y;
        EXPECT_LT(p.r + p.b, 20u) << x << "," << y;
    }
    // A tall picture is cut in height.
    const auto tall = solidImage(10, 40, {0xff00ff00});
    EXPECT_EQ(ImageUtil::captureImage(*tall, {20, 20})->pixelHeight(), 20);
    EXPECT_EQ(cropImage(*tall, {2, 15, 6, 10})->pixelWidth(), 6);
    // The rectangle starts at x 20 in a picture 10 wide, so nothing overlaps and no picture comes
    // back.
    EXPECT_FALSE(cropImage(*tall, {20, 0, 5, 5}));
}

} // namespace
