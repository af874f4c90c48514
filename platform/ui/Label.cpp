/*
 * Measures and draws text through the current font metrics and the graphics context. drawRect
 * resolves the font and colour afresh on each call through fittedFont and currentTextColor, so no
 * fitted result is stored that could go stale.
 */
#include "ui/Label.h"

#include "ui/FontMetrics.h"
#include "ui/GraphicsContext.h"

#include <algorithm>
#include <limits>

namespace ui {

Label::Label()
    : Label(Rect {})
{
}

Label::Label(Rect frame)
    : View(frame)
{
    setUserInteractionEnabled(false);
    setBackgroundColor(Color::whiteColor());
}

std::shared_ptr<Label> Label::create(Rect frame, std::string text)
{
    auto l = std::make_shared<Label>(frame);
    l->setText(std::move(text));
    return l;
}

void Label::setText(std::string text)
{
    m_text = std::move(text);
    setNeedsDisplay();
}

void Label::setFont(Font font)
{
    m_font = std::move(font);
    setNeedsDisplay();
}

Color Label::currentTextColor() const
{
    // Highlighting wins over the disabled look, but only when a highlighted colour is set.
    if (m_highlighted && m_highlightedTextColor)
        return *m_highlightedTextColor;
    if (!m_enabled)
        return m_textColor.withAlpha(m_textColor.alpha * 0.44);
    return m_textColor;
}

Font Label::fittedFont() const
{
    // Shrinking applies to single-line labels only.
    if (!m_adjusts || m_lines != 1)
        return m_font;
    Font f = m_font;
    auto& metrics = FontMetrics::current();
    // Sizes drop a point at a time to the first that fits, and the floor caps the last step: from
    // 12 with a minimum of 10.5 they go 12, 11, 10.5. Text still too wide then stays at the floor.
    double floor = std::max(1.0, m_minimumFontSize);
    while (f.pointSize > floor && metrics.lineSize(m_text, f).width > bounds().width())
        f.pointSize = std::max(floor, f.pointSize - 1);
    return f;
}

Size Label::sizeThatFits(Size size) const
{
    auto& metrics = FontMetrics::current();
    if (m_text.empty())
        return {0, 0};
    // One line reports its full width in the unshrunk font, whatever width was proposed.
    if (m_lines == 1)
        return metrics.lineSize(m_text, m_font);
    // A width of zero or less means unlimited, as does a line count of zero for the height.
    double maxW = size.width > 0 ? size.width : std::numeric_limits<double>::max();
    double maxH = m_lines > 0 ? metrics.lineHeight(m_font) * m_lines : std::numeric_limits<double>::max();
    return metrics.boxSize(m_text, m_font, {maxW, maxH}, LineBreakMode::WordWrap);
}

void Label::drawRect(GraphicsContext& context, Rect)
{
    if (m_text.empty())
        return;
    Font f = fittedFont();
    Rect r = bounds();
    r.origin = {0, 0};
    // The shadow goes first so that the text covers it.
    if (m_shadowColor && !m_shadowColor->isClear())
        context.drawText(m_text, f, *m_shadowColor, r.offsetBy(m_shadowOffset.width, m_shadowOffset.height),
            m_alignment, m_lineBreak, m_lines);
    context.drawText(m_text, f, currentTextColor(), r, m_alignment, m_lineBreak, m_lines);
}

} // namespace ui
