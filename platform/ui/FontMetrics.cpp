/*
 * Measures text through one replaceable object shared by the whole process, made as the Pango
 * implementation when it is first needed. The Pango side builds a layout for each measurement and
 * releases it again; the fixed side looks for a size set for the text and otherwise multiplies
 * code point counts. Without such a size, both give an empty text one line's height in lineSize
 * but no size at all in boxSize.
 */
#include "ui/FontMetrics.h"

#include "foundation/ResetRegistry.h"
#include "ui/PangoText.h"

#include <algorithm>
#include <cmath>
#include <pango/pangocairo.h>
#include <vector>

namespace ui {

namespace {

// A function-local static is built on first use, so it is ready whatever order the files' globals
// are initialised in.
std::shared_ptr<FontMetrics>& installed()
{
    static std::shared_ptr<FontMetrics> metrics;
    return metrics;
}

// Drops the installed metrics on a reset, so a test's fixed sizes do not reach the next one.
const fnd::RegisteredReset kReset {fnd::ResetStage::Platform, [] { FontMetrics::setCurrent(nullptr); }};

// Gives at least one line: an empty text is one empty line, and a closing line break adds another.
// The views point into the caller's text, which must outlive them.
std::vector<std::string_view> splitLines(std::string_view text)
{
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    while (true) {
        auto nl = text.find('\n', start);
        if (nl == std::string_view::npos) {
            lines.push_back(text.substr(start));
            return lines;
        }
        lines.push_back(text.substr(start, nl - start));
        start = nl + 1;
    }
}

// Skips UTF-8 continuation bytes (10xxxxxx): "Ag中" is five bytes but counts 3.
std::size_t codePoints(std::string_view s)
{
    std::size_t n = 0;
    for (unsigned char c : s)
        if ((c & 0xc0) != 0x80)
            ++n;
    return n;
}

bool wraps(LineBreakMode mode)
{
    return mode == LineBreakMode::WordWrap || mode == LineBreakMode::CharacterWrap;
}

} // namespace

FontMetrics& FontMetrics::current()
{
    auto& m = installed();
    if (!m)
        m = std::make_shared<PangoFontMetrics>();
    return *m;
}

// A reference obtained from current() must not be kept across this call, which may destroy the
// object behind it.
void FontMetrics::setCurrent(std::shared_ptr<FontMetrics> metrics)
{
    installed() = std::move(metrics);
}

// Pango.

Size PangoFontMetrics::lineSize(std::string_view text, const Font& font)
{
    if (text.empty())
        return {0, lineHeight(font)};
    PangoLayout* layout = pango::makeLayout(text, font);
    Size s = pango::logicalSize(layout);
    g_object_unref(layout);
    return s;
}

Size PangoFontMetrics::boxSize(std::string_view text, const Font& font, Size maxSize, LineBreakMode mode)
{
    if (text.empty())
        return {0, 0};
    PangoLayout* layout = pango::makeLayout(text, font);
    pango::applyBreakMode(layout, maxSize.width, wraps(mode) ? mode : LineBreakMode::Clip, 0);
    Size whole = pango::logicalSize(layout);
    double h = pango::heightOfLinesWithin(layout, maxSize.height);
    g_object_unref(layout);
    return {std::min(whole.width, maxSize.width), h};
}

double PangoFontMetrics::lineHeight(const Font& font)
{
    // The sample mixes Latin and CJK so the height covers both. It must not be empty, or lineSize
    // would call back here without end.
    return PangoFontMetrics::lineSize("Ag中", font).height;
}

// Fixed.

std::string FixedFontMetrics::key(const Font& f)
{
    return f.family + "/" + std::to_string(f.pointSize) + (f.bold ? "/b" : "");
}

std::optional<Size> FixedFontMetrics::override(std::string_view text, const Font& font) const
{
    if (auto it = m_byFont.find({std::string(text), key(font)}); it != m_byFont.end())
        return it->second;
    if (auto it = m_any.find(text); it != m_any.end())
        return it->second;
    return std::nullopt;
}

double FixedFontMetrics::lineHeight(const Font& font)
{
    return std::round(font.pointSize * m_lineHeight);
}

Size FixedFontMetrics::lineSize(std::string_view text, const Font& font)
{
    if (auto o = override(text, font))
        return *o;
    double width = 0;
    auto lines = splitLines(text);
    for (auto line : lines)
        width = std::max(width, double(codePoints(line)) * font.pointSize * m_advance);
    return {width, lineHeight(font) * double(lines.size())};
}

// Example with the default factors, a 10 point font and a box of 100 by 30: 25 characters wrap at
// 10 a line into 3 lines of 12, of which 2 fit, giving 100 by 24.
Size FixedFontMetrics::boxSize(std::string_view text, const Font& font, Size maxSize, LineBreakMode mode)
{
    if (text.empty())
        return {0, 0};
    double lh = lineHeight(font);
    double advance = font.pointSize * m_advance;
    double width = 0;
    long lines = 0;
    auto one = override(text, font);
    // A text with a set size is taken as one piece, even with line breaks in it; its line count
    // comes from the set height.
    for (auto line : (one ? std::vector<std::string_view> {text} : splitLines(text))) {
        double w = one ? one->width : double(codePoints(line)) * advance;
        long n = one ? std::max(1L, long(std::lround(one->height / std::max(1.0, lh)))) : 1;
        if (wraps(mode) && w > maxSize.width && maxSize.width > 0) {
            // At least one character goes on a line, however narrow the box, which also keeps the
            // division below from dividing by zero.
            long perLine = one ? 0 : std::max(1L, long(std::floor(maxSize.width / advance)));
            long wrapped = one ? long(std::ceil(w / maxSize.width))
                               : long((codePoints(line) + std::size_t(perLine) - 1) / std::size_t(perLine));
            n = std::max(n, wrapped);
            w = one ? maxSize.width : double(perLine) * advance;
        }
        width = std::max(width, std::min(w, maxSize.width));
        lines += n;
    }
    double fit = std::max(1.0, std::floor(maxSize.height / lh));
    return {width, std::min(double(lines), fit) * lh};
}

} // namespace ui
