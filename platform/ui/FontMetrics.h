#pragma once

// ui::FontMetrics: how big a text is in a font, the one place labels, buttons and the application measure
// text. The application measures with Pango and a CJK face (PangoFontMetrics, the default); tests install
// a FixedFontMetrics, whose sizes follow a simple rule and can be set per text, so that "a text 400 points
// wide" is a fact a test can state.

#include "ui/Font.h"
#include "ui/Geometry.h"

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace ui {

class FontMetrics {
public:
    virtual ~FontMetrics() = default;

    // The size of the text on lines of their own (only explicit line breaks break it).
    virtual Size lineSize(std::string_view text, const Font& font) = 0;
    // The size of the text laid out in at most maxSize: word and character wrapping wrap at the width,
    // the other modes keep each line whole and clip it to the width; only whole lines that fit in the
    // height count, but never fewer than one.
    virtual Size boxSize(std::string_view text, const Font& font, Size maxSize, LineBreakMode mode) = 0;
    virtual double lineHeight(const Font& font) = 0;

    static FontMetrics& current();
    // Null goes back to the Pango metrics.
    static void setCurrent(std::shared_ptr<FontMetrics> metrics);
};

class PangoFontMetrics : public FontMetrics {
public:
    Size lineSize(std::string_view text, const Font& font) override;
    Size boxSize(std::string_view text, const Font& font, Size maxSize, LineBreakMode mode) override;
    double lineHeight(const Font& font) override;
};

// Every character (code point) advances pointSize * advance; a line is round(pointSize * lineHeight)
// high. Overrides give a text's one-line size (for any font, or for one font).
class FixedFontMetrics : public FontMetrics {
public:
    explicit FixedFontMetrics(double advance = 1.0, double lineHeight = 1.2)
        : m_advance(advance)
        , m_lineHeight(lineHeight)
    {
    }

    void setLineSize(std::string text, Size size) { m_any[std::move(text)] = size; }
    void setLineSize(std::string text, const Font& font, Size size)
    {
        m_byFont[{std::move(text), key(font)}] = size;
    }
    void clearOverrides()
    {
        m_any.clear();
        m_byFont.clear();
    }

    Size lineSize(std::string_view text, const Font& font) override;
    Size boxSize(std::string_view text, const Font& font, Size maxSize, LineBreakMode mode) override;
    double lineHeight(const Font& font) override;

private:
    static std::string key(const Font& f);
    std::optional<Size> override(std::string_view text, const Font& font) const;
    double m_advance;
    double m_lineHeight;
    std::map<std::string, Size, std::less<>> m_any;
    std::map<std::pair<std::string, std::string>, Size> m_byFont;
};

} // namespace ui
