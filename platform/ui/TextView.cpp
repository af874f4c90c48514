/*
 * Lets the keyboard edit a scrolling block of text, with a delegate able to refuse the steps.
 * becomeFirstResponder and resignFirstResponder consult the delegate and then defer to ScrollView,
 * while the did hooks flip m_editing and show or hide the keyboard. Keys are accepted only while
 * m_editing is set, and an accepted edit ends in changed(), which requests layout and drawing
 * before telling the delegate and then the notification's observers. Layout measures the wrapped
 * text into m_textHeight, which drawing reuses.
 */
#include "ui/TextView.h"

#include "foundation/Strings.h"
#include "ui/FontMetrics.h"
#include "ui/GraphicsContext.h"
#include "ui/Keyboard.h"
#include "ui/Notifications.h"
#include "ui/TextField.h"

#include <algorithm>

namespace ui {

namespace {

constexpr double Padding = 8;

} // namespace

TextView::TextView()
    : TextView(Rect {})
{
}

TextView::TextView(Rect frame)
    : ScrollView(frame)
{
    setBackgroundColor(Color::whiteColor());
}

TextView::~TextView()
{
    // Gone while typing (its window was released with it): the keyboard goes too.
    if (isFirstResponder()) {
        Responder::forgetFirstResponder();
        Keyboard::shared().hide();
    }
}

void TextView::setText(std::string text)
{
    // Text set by the program bypasses changed(), so neither the delegate nor the notification
    // hears of it.
    m_text = std::move(text);
    setNeedsLayout();
    setNeedsDisplay();
}

void TextView::setFont(Font f)
{
    m_font = std::move(f);
    setNeedsLayout();
}

void TextView::setDelegate(const std::shared_ptr<TextViewDelegate>& d)
{
    m_textDelegate = d;
    ScrollView::setDelegate(d);
}

bool TextView::canBecomeFirstResponder() const
{
    return m_editable && window() != nullptr;
}

bool TextView::becomeFirstResponder()
{
    if (isFirstResponder())
        return true;
    if (!canBecomeFirstResponder())
        return false;
    if (auto d = textDelegate(); d && !d->textViewShouldBeginEditing(*this))
        return false;
    Keyboard::Handover handover;
    return ScrollView::becomeFirstResponder();
}

bool TextView::resignFirstResponder()
{
    if (!isFirstResponder())
        return true;
    // didMoveToWindow sets this flag around its call: a view that has left its window must resign
    // even if the delegate would object.
    if (!m_forceResign)
        if (auto d = textDelegate(); d && !d->textViewShouldEndEditing(*this))
            return false;
    return ScrollView::resignFirstResponder();
}

void TextView::didBecomeFirstResponder()
{
    // Holds a strong reference so that a delegate dropping the last owner in its callback does not
    // destroy the view while this method runs.
    auto keep = sharedSelf();
    m_editing = true;
    Keyboard::shared().show();
    if (auto d = textDelegate())
        d->textViewDidBeginEditing(*this);
}

void TextView::didResignFirstResponder()
{
    auto keep = sharedSelf();
    m_editing = false;
    Keyboard::shared().hide();
    if (auto d = textDelegate())
        d->textViewDidEndEditing(*this);
}

void TextView::didMoveToWindow()
{
    if (!window() && isFirstResponder()) {
        m_forceResign = true;
        resignFirstResponder();
        m_forceResign = false;
    }
}

void TextView::changed()
{
    setNeedsLayout();
    setNeedsDisplay();
    if (auto d = textDelegate())
        d->textViewDidChange(*this);
    detail::postNotification(TextViewTextDidChangeNotification, this);
}

bool TextView::insertText(std::string_view text)
{
    if (!m_editing)
        return false;
    // An empty range at the end, counted in UTF-16 units and not in bytes of m_text: "abc" gives
    // {3, 0}.
    Range at {static_cast<long>(fnd::utf16Length(m_text)), 0};
    if (auto d = textDelegate(); d && !d->shouldChangeTextInRange(*this, at, text))
        return false;
    m_text += text;
    changed();
    return true;
}

bool TextView::deleteBackward()
{
    if (!m_editing || m_text.empty())
        return false;
    // The delegate gets the range in UTF-16 units, while the erase below needs the same
    // character's length in bytes.
    auto [at, bytes] = detail::lastCharacter(m_text);
    if (auto d = textDelegate(); d && !d->shouldChangeTextInRange(*this, at, ""))
        return false;
    m_text.erase(m_text.size() - bytes);
    changed();
    return true;
}

void TextView::returnKey()
{
    insertText("\n");
}

void TextView::touchesEnded(const Touch& touch)
{
    if (m_editable)
        becomeFirstResponder();
    else
        ScrollView::touchesEnded(touch);
}

void TextView::layoutSubviews()
{
    double width = bounds().width() - 2 * Padding;
    // The height limit of 1e6 leaves the text practically unbounded, so only the width wraps it. A
    // view 320 wide wraps at 304; text 40 high then gives a content height of 56.
    m_textHeight = m_text.empty()
        ? 0
        : FontMetrics::current().boxSize(m_text, m_font, {width, 1e6}, LineBreakMode::WordWrap).height;
    setContentSize({bounds().width(), m_textHeight + 2 * Padding});
}

void TextView::drawRect(GraphicsContext& ctx, Rect)
{
    if (m_text.empty())
        return;
    double width = bounds().width() - 2 * Padding;
    ctx.drawText(m_text, m_font, m_textColor,
        {Padding, Padding, width, std::max(m_textHeight, m_font.pointSize)}, m_alignment,
        LineBreakMode::WordWrap, 0);
}

} // namespace ui
