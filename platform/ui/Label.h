#pragma once

// ui::Label: one or more lines of read-only text. As on the phone, a label made in code has a white
// background and takes no touches (a tap on it reaches the view below); text is centred vertically.

#include "ui/Font.h"
#include "ui/View.h"

#include <optional>
#include <string>

namespace ui {

class Label : public View {
public:
    Label();
    explicit Label(Rect frame);
    static std::shared_ptr<Label> create(Rect frame = {}, std::string text = {});

    const std::string& text() const { return m_text; }
    void setText(std::string text);
    const Font& font() const { return m_font; }
    void setFont(Font font);
    const Color& textColor() const { return m_textColor; }
    void setTextColor(Color color) { m_textColor = std::move(color); }
    const std::optional<Color>& highlightedTextColor() const { return m_highlightedTextColor; }
    void setHighlightedTextColor(std::optional<Color> color) { m_highlightedTextColor = std::move(color); }
    bool isHighlighted() const { return m_highlighted; }
    void setHighlighted(bool highlighted) { m_highlighted = highlighted; }
    bool isEnabled() const { return m_enabled; }
    void setEnabled(bool enabled) { m_enabled = enabled; }
    TextAlignment textAlignment() const { return m_alignment; }
    void setTextAlignment(TextAlignment a) { m_alignment = a; }
    // 0: as many lines as the text needs.
    int numberOfLines() const { return m_lines; }
    void setNumberOfLines(int n) { m_lines = n; }
    LineBreakMode lineBreakMode() const { return m_lineBreak; }
    void setLineBreakMode(LineBreakMode m) { m_lineBreak = m; }
    const std::optional<Color>& shadowColor() const { return m_shadowColor; }
    void setShadowColor(std::optional<Color> color) { m_shadowColor = std::move(color); }
    Size shadowOffset() const { return m_shadowOffset; }
    void setShadowOffset(Size offset) { m_shadowOffset = offset; }
    bool adjustsFontSizeToFitWidth() const { return m_adjusts; }
    void setAdjustsFontSizeToFitWidth(bool on) { m_adjusts = on; }
    double minimumFontSize() const { return m_minimumFontSize; }
    void setMinimumFontSize(double s) { m_minimumFontSize = s; }

    // The colour the text is drawn in now (highlighted, disabled or normal).
    Color currentTextColor() const;
    // The font the text is drawn in, shrunk to fit the width when adjustsFontSizeToFitWidth is on.
    Font fittedFont() const;

    Size sizeThatFits(Size size) const override;
    void drawRect(GraphicsContext& context, Rect rect) override;

private:
    std::string m_text;
    Font m_font {Font::system(17)};
    Color m_textColor {Color::black()};
    std::optional<Color> m_highlightedTextColor;
    bool m_highlighted {false};
    bool m_enabled {true};
    TextAlignment m_alignment {TextAlignment::Left};
    int m_lines {1};
    LineBreakMode m_lineBreak {LineBreakMode::TailTruncation};
    std::optional<Color> m_shadowColor;
    Size m_shadowOffset {0, -1};
    bool m_adjusts {false};
    double m_minimumFontSize {0};
};

} // namespace ui
