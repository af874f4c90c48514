/*
 * Renders windows, views and images to pixels and checks colours, ink counts and sizes. For the
 * view tests the views go into a window first, and Renderer then draws the screen to an image or a
 * PNG file. The image tests start from a drawn context or from a JPEG made here, encode it and
 * read it back through Image. The two text measurers are called directly: Pango is held to ranges,
 * since its results depend on the fonts, and the fixed one to exact sizes. The image resource
 * directory is set through a static call and so reaches beyond the test that sets it.
 */
#include "UiTest.h"

#include "ui/Button.h"
#include "ui/GraphicsContext.h"
#include "ui/Image.h"
#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/Renderer.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <jpeglib.h>
#include <vector>

using namespace ui;

namespace {

class RendererTest : public uitest::UiTest { };

// Pixels in r that differ from the colour of the background.
int inkIn(const Image& img, Rect r, std::uint32_t background)
{
    // The right and bottom edges are left out: {20, 100, 280, 30} counts columns 20 to 299 and
    // rows 100 to 129. Coordinates go to pixelAt unclipped, so the rectangle has to lie inside the
    // image.
    int ink = 0;
    for (int y = int(r.minY()); y < int(r.maxY()); ++y)
        for (int x = int(r.minX()); x < int(r.maxX()); ++x)
            if (img.pixelAt(x, y) != background)
                ++ink;
    return ink;
}

TEST_F(RendererTest, ChineseLabelRendersToPngWithInkOnlyInItsArea)
{
    auto window = showWindow();
    window->setBackgroundColor(Color::whiteColor());
    auto label = Label::create({20, 100, 280, 30}, "无法连接到网咯，请检查您的网络设置");
    label->setFont(Font::system(16));
    window->addSubview(label);

    std::string path = root().path() + "/screen.png";
    // The picture goes through a file, so this covers the PNG writer and reader as well as the
    // drawing. A failed write ends the test here, before the file is read.
    ASSERT_TRUE(Renderer::writeScreenPNG(path));
    auto img = Image::fromFile(path);
    ASSERT_NE(img, nullptr);
    EXPECT_EQ(img->size(), (Size {320, 480}));
    const std::uint32_t white = 0xffffffff;
    // The exact count depends on the font, so the test asks only for clearly more than a few stray
    // pixels. The second area starts at row 200, well below the label's end at 130, and reaches
    // the bottom of the screen.
    EXPECT_GT(inkIn(*img, {20, 100, 280, 30}, white), 200);
    EXPECT_EQ(inkIn(*img, {0, 200, 320, 280}, white), 0);
}

TEST_F(RendererTest, RoundedCornersBordersAndPatternsAreDrawn)
{
    auto window = showWindow();
    window->setBackgroundColor(Color::black());
    auto box = View::create({50, 50, 100, 100});
    box->setBackgroundColor(Color::whiteColor());
    box->layer().setCornerRadius(20);
    box->layer().setBorderWidth(2);
    box->layer().setBorderColor(Color::rgba(1, 0, 0));
    window->addSubview(box);

    auto tileCtx = GraphicsContext::forImage({2, 2});
    tileCtx->setFillColor(Color::rgba(0, 0, 1));
    // Only the top left pixel of the 2 by 2 tile is painted. The other three stay clear, so the
    // black window shows through them.
    tileCtx->fillRect({0, 0, 1, 1});
    auto patterned = View::create({200, 50, 20, 20});
    patterned->setBackgroundColor(Color::patternImage(tileCtx->makeImage()));
    window->addSubview(patterned);

    auto img = Renderer::renderScreen();
    // The corner's arc has its centre at (70, 70) and radius 20. Pixel (52, 52) is about 25 away,
    // so it shows the window and neither the border nor the white fill.
    EXPECT_EQ(img->pixelAt(52, 52), 0xff000000u) << "the corner is cut";
    EXPECT_EQ(img->pixelAt(100, 100), 0xffffffffu);
    EXPECT_EQ(img->pixelAt(100, 50), 0xffff0000u) << "the border is on top";
    EXPECT_EQ(img->pixelAt(200, 50), 0xff0000ffu);
    EXPECT_EQ(img->pixelAt(201, 50), 0xff000000u) << "the pattern repeats from the view's origin";
    EXPECT_EQ(img->pixelAt(202, 52), 0xff0000ffu);
}

TEST_F(RendererTest, HiddenAndTransparentViewsAreNotDrawnAndWindowsStackByLevel)
{
    auto low = showWindow();
    low->setBackgroundColor(Color::rgba(0, 1, 0));
    auto high = Window::create({0, 0, 100, 100});
    // The two windows overlap at (50, 50), where the higher level must win although the lower
    // window covers the whole screen.
    high->setWindowLevel(WindowLevelStatusBar + 1);
    high->setBackgroundColor(Color::rgba(1, 0, 0));
    high->setHidden(false);
    auto hidden = View::create({150, 150, 50, 50});
    hidden->setBackgroundColor(Color::black());
    hidden->setHidden(true);
    low->addSubview(hidden);
    auto clear = View::create({250, 250, 50, 50});
    clear->setBackgroundColor(Color::black());
    clear->setAlpha(0);
    low->addSubview(clear);

    auto img = Renderer::renderScreen();
    EXPECT_EQ(img->pixelAt(50, 50), 0xffff0000u);
    // Both views are black and would show as 0xff000000 here. Green means that neither the hidden
    // one nor the one with alpha 0 left a trace.
    EXPECT_EQ(img->pixelAt(160, 160), 0xff00ff00u);
    EXPECT_EQ(img->pixelAt(260, 260), 0xff00ff00u);
}

TEST_F(RendererTest, PangoMetricsMeasureAndWrapChineseText)
{
    PangoFontMetrics pango;
    Font f = Font::system(14);
    Size one = pango.lineSize("中", f);
    // A Chinese character is about as wide as the font size, 14 here. The range leaves room for
    // different fonts.
    EXPECT_GE(one.width, 12);
    EXPECT_LE(one.width, 16);
    Size line = pango.lineSize("中文中文中文中文中文", f);
    EXPECT_NEAR(line.width, one.width * 10, 2);
    // Three or four characters of 12 to 16 points fit into 50, so ten of them need at least three
    // lines. The 1 taken off allows for rounding.
    Size box = pango.boxSize("中文中文中文中文中文", f, {50, 999}, LineBreakMode::WordWrap);
    EXPECT_LE(box.width, 50);
    EXPECT_GE(box.height, 3 * one.height - 1);
    // The height allowed is that of one line, so the text that wrapped above must now measure as a
    // single line.
    Size clipped = pango.boxSize("中文中文中文中文中文", f, {50, one.height}, LineBreakMode::WordWrap);
    EXPECT_EQ(clipped.height, pango.boxSize("中", f, {50, 999}, LineBreakMode::WordWrap).height)
        << "only whole lines that fit";
}

TEST_F(RendererTest, FixedMetricsFollowTheirRuleAndOverrides)
{
    FixedFontMetrics fixed;
    Font f = Font::system(13);
    // Nine characters at the font size of 13 make 117, and the line is 16 high.
    EXPECT_EQ(fixed.lineSize("您当前处于离线状态", f), (Size {9 * 13, 16}));
    fixed.setLineSize("长", {400, 16});
    // The text is overridden to be 400 wide, so wrapping at 300 takes two lines, 2 * 16 = 32.
    // Truncation keeps it on one line of 16. Both results are cut to the width of 300.
    EXPECT_EQ(fixed.boxSize("长", f, {300, 999}, LineBreakMode::WordWrap), (Size {300, 32}));
    EXPECT_EQ(fixed.boxSize("长", f, {300, 999}, LineBreakMode::TailTruncation), (Size {300, 16}));
    // Two characters of 13 fill a line of 26, so five need three lines, 48 high. A limit of 40
    // leaves room for two whole lines, which gives 32.
    EXPECT_EQ(fixed.boxSize("一二三四五", f, {26, 999}, LineBreakMode::CharacterWrap), (Size {26, 48}));
    EXPECT_EQ(fixed.boxSize("一二三四五", f, {26, 40}, LineBreakMode::CharacterWrap), (Size {26, 32}));
}

// A grey-scale JPEG of one shade (the encoder writes colour only).
fnd::Data greyJpeg(int width, int height, unsigned char shade)
{
    jpeg_compress_struct info {};
    jpeg_error_mgr err {};
    // The error manager has to be in place before jpeg_create_compress, which already reports its
    // errors through it. It must also live as long as info, which keeps a pointer to it.
    info.err = jpeg_std_error(&err);
    jpeg_create_compress(&info);
    unsigned char* buffer = nullptr;
    unsigned long length = 0;
    // Given a null buffer, the library allocates one itself and enlarges it as needed. The caller
    // owns it afterwards, hence the std::free below.
    jpeg_mem_dest(&info, &buffer, &length);
    info.image_width = static_cast<JDIMENSION>(width);
    info.image_height = static_cast<JDIMENSION>(height);
    info.input_components = 1;
    info.in_color_space = JCS_GRAYSCALE;
    // The defaults are chosen from in_color_space, so that field must be set first.
    jpeg_set_defaults(&info);
    jpeg_start_compress(&info, TRUE);
    std::vector<unsigned char> row(static_cast<std::size_t>(width), shade);
    // jpeg_write_scanlines moves next_scanline on, which is what ends the loop. The same row
    // serves for the whole height.
    while (info.next_scanline < info.image_height) {
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    // Buffer and length are final only after jpeg_finish_compress. The bytes are copied out before
    // the buffer is freed.
    fnd::Data bytes(buffer, buffer + length);
    std::free(buffer);
    return bytes;
}

TEST_F(RendererTest, JpegPixelsComeOutOpaqueWithEachChannelInPlace)
{
    struct Case {
        Color colour;
        std::uint32_t expected;
    };
    // The last colour has a different value in each channel, 0.25, 0.5 and 0.75 giving 0x40, 0x80
    // and 0xbf, so swapping two channels would be noticed.
    const Case cases[] = {
        {Color::rgba(1, 0, 0), 0xffff0000u},
        {Color::rgba(0, 1, 0), 0xff00ff00u},
        {Color::rgba(0, 0, 1), 0xff0000ffu},
        {Color::rgba(0.25, 0.5, 0.75), 0xff4080bfu},
    };
    // JPEG loses a little, so each colour channel may be off by up to 8. Alpha is not stored in
    // the file and must come out as exactly 0xff.
    const auto near = [](std::uint32_t pixel, std::uint32_t expected) {
        for (int shift : {16, 8, 0})
            if (std::abs(int((pixel >> shift) & 0xff) - int((expected >> shift) & 0xff)) > 8)
                return false;
        return pixel >> 24 == 0xff;
    };
    for (const auto& c : cases) {
        auto ctx = GraphicsContext::forImage({24, 16});
        ctx->setFillColor(c.colour);
        ctx->fillRect({0, 0, 24, 16});
        const auto jpeg = Image::fromData(*ctx->makeImage()->jpegData(0.95));
        ASSERT_NE(jpeg, nullptr);
        char shown[16];
        std::snprintf(shown, sizeof shown, "%08x", jpeg->pixelAt(12, 8));
        EXPECT_TRUE(near(jpeg->pixelAt(12, 8), c.expected)) << shown;
    }

    const auto grey = Image::fromData(greyJpeg(16, 8, 0x60));
    ASSERT_NE(grey, nullptr);
    EXPECT_EQ(grey->size(), (Size {16, 8}));
    // This is the last pixel of the last row, so a row length worked out for three channels
    // instead of one would show here.
    EXPECT_TRUE(near(grey->pixelAt(15, 7), 0xff606060u));
}

TEST_F(RendererTest, ImagesDecodeFromPngAndJpegAndRememberTheirName)
{
    auto ctx = GraphicsContext::forImage({8, 6});
    ctx->setFillColor(Color::rgba(1, 0, 0));
    ctx->fillRect({0, 0, 8, 6});
    auto drawn = ctx->makeImage();

    auto png = Image::fromData(*drawn->pngData());
    ASSERT_NE(png, nullptr);
    EXPECT_EQ(png->size(), (Size {8, 6}));
    EXPECT_EQ(png->pixelAt(3, 3), 0xffff0000u);
    auto jpeg = Image::fromData(*drawn->jpegData(0.9));
    ASSERT_NE(jpeg, nullptr);
    EXPECT_EQ(jpeg->size(), (Size {8, 6}));
    EXPECT_GT((jpeg->pixelAt(3, 3) >> 16) & 0xff, 0xf0u);
    // Four bytes that begin neither a PNG nor a JPEG give null.
    EXPECT_EQ(Image::fromData(fnd::Data {'G', 'I', 'F', '8'}), nullptr);
    auto broken = *drawn->jpegData(0.9);
    broken.resize(broken.size() / 3);
    auto partial = Image::fromData(broken); // must not crash; may decode what is there or refuse
    (void)partial;

    std::string dir = root().path() + "/images";
    std::filesystem::create_directories(dir);
    ASSERT_TRUE(drawn->writePNG(dir + "/default_pic_3.png"));
    Image::setResourceDirectory(dir);
    auto named = Image::named("default_pic_3.png");
    ASSERT_NE(named, nullptr);
    EXPECT_EQ(named->name(), "default_pic_3.png");
    // This compares pointers: the second call has to return the same object, not an equal copy.
    EXPECT_EQ(Image::named("default_pic_3.png"), named) << "loaded once";
    EXPECT_EQ(Image::named("missing.png"), nullptr);
    // This path leads back to the file just loaded, so the null comes from refusing the name and
    // not from a missing file.
    EXPECT_EQ(Image::named("../images/default_pic_3.png"), nullptr);
    auto view = ImageView::create(named);
    EXPECT_EQ(view->frame(), Rect(0, 0, 8, 6));
    // The directory would otherwise stay set after this test, since it belongs to no single image.
    Image::setResourceDirectory({});
}

} // namespace
