// The runner's gallery, run as a person would: every shot is drawn, and every text it shows has ink in
// its place on the picture (drawn with the application's own fonts; no pixel-exact comparison).

#include "foundation/Json.h"
#include "foundation/Value.h"
#include "ui/Image.h"

#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

double luminance(std::uint32_t argb)
{
    const double a = double(argb >> 24) / 255.0;
    const double r = double((argb >> 16) & 0xff) / 255.0, g = double((argb >> 8) & 0xff) / 255.0,
                 b = double(argb & 0xff) / 255.0;
    // Premultiplied over the black of the screen.
    return a > 0 ? 0.299 * r + 0.587 * g + 0.114 * b : 0;
}

// Pixels in the rectangle that stand out from its most common colour.
int inkIn(const ui::Image& image, double x, double y, double w, double h)
{
    std::map<std::uint32_t, int> counts;
    const int x0 = int(x), y0 = int(y), x1 = std::min(image.pixelWidth(), int(std::ceil(x + w))),
              y1 = std::min(image.pixelHeight(), int(std::ceil(y + h)));
    for (int py = y0; py < y1; ++py)
        for (int px = x0; px < x1; ++px)
            ++counts[image.pixelAt(px, py)];
    if (counts.empty())
        return 0;
    auto common = counts.begin();
    for (auto it = counts.begin(); it != counts.end(); ++it)
        if (it->second > common->second)
            common = it;
    const double background = luminance(common->first);
    int ink = 0;
    for (int py = y0; py < y1; ++py)
        for (int px = x0; px < x1; ++px)
            ink += std::abs(luminance(image.pixelAt(px, py)) - background) > 0.1 ? 1 : 0;
    return ink;
}

bool hasHan(const std::string& text)
{
    // The CJK unified ideographs are three-byte UTF-8 sequences starting with 0xE4 to 0xE9.
    for (unsigned char c : text)
        if (c >= 0xE4 && c <= 0xE9)
            return true;
    return false;
}

TEST(GalleryTest, EveryShotShowsItsTextsLegibly)
{
    const support::TemporaryFolder folder {"gallery"};
    ASSERT_TRUE(folder.isValid());
    const fs::path dir = folder.path();
    const std::string command = std::string(RT_PHONE) + " --device " + (dir / "device").string() + " gallery "
        + (dir / "out").string() + " > " + (dir / "log").string() + " 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << std::ifstream(dir / "log").rdbuf();

    std::stringstream text;
    text << std::ifstream(dir / "out" / "index.json").rdbuf();
    const auto index = fnd::json::parse(text.str());
    ASSERT_TRUE(index && index->isArray());
    ASSERT_GE(index->size(), 10u);
    for (std::size_t i = 0; i < index->size(); ++i) {
        const fnd::Value& shot = (*index)[i];
        SCOPED_TRACE(shot["file"].stringValue());
        const auto image = ui::Image::fromFile((dir / "out" / shot["file"].stringValue()).string());
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(image->pixelWidth(), 320);
        EXPECT_EQ(image->pixelHeight(), 480);
        const fnd::Value& texts = shot["texts"];
        ASSERT_GT(texts.size(), 0u);
        bool han = false;
        for (std::size_t t = 0; t < texts.size(); ++t) {
            const fnd::Value& r = texts[t]["rect"];
            const std::string shown = texts[t]["text"].stringValue();
            han = han || hasHan(shown);
            EXPECT_GT(
                inkIn(*image, r[0].doubleValue(), r[1].doubleValue(), r[2].doubleValue(), r[3].doubleValue()),
                3)
                << shown;
        }
        EXPECT_TRUE(han) << "a Chinese text is shown";
    }
}

} // namespace
