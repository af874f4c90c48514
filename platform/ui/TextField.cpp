/*
 * Holds one line of text and edits it at its end only, as there is no caret position. Taking or
 * giving up focus first asks the delegate; the did hooks then switch m_editing, the keyboard and
 * the announcements. Key presses are refused unless m_editing is set. An accepted edit changes the
 * text first and then sends the control event and the notification, so listeners read the new
 * value.
 */
#include "ui/TextField.h"

#include "foundation/Strings.h"
#include "ui/GraphicsContext.h"
#include "ui/Keyboard.h"
#include "ui/Notifications.h"

namespace ui {

namespace detail {

std::pair<Range, std::size_t> lastCharacter(std::string_view text)
{
    // Must come first, since size() - 1 would wrap around for an empty text.
    if (text.empty())
        return {{}, 0};
    std::size_t i = text.size() - 1;
    // Steps back over UTF-8 continuation bytes (10xxxxxx) to the lead byte of the last code point.
    while (i > 0 && (static_cast<unsigned char>(text[i]) & 0xc0) == 0x80)
        --i;
    std::size_t bytes = text.size() - i;
    // A code point of four bytes is a surrogate pair in UTF-16, a shorter one a single unit. For
    // "a" followed by an emoji of four bytes the total is 3 units, so the range is {1, 2} and the
    // byte count 4.
    long units = bytes == 4 ? 2 : 1;
    return {{static_cast<long>(fnd::utf16Length(text)) - units, units}, bytes};
}

} // namespace detail

TextField::TextField()
    : TextField(Rect {})
{
}

TextField::TextField(Rect frame)
    : Control(frame)
{
    setContentVerticalAlignment(ContentVerticalAlignment::Center);
}

TextField::~TextField()
{
    // Gone while typing (its window was released with it): the keyboard goes too.
    if (isFirstResponder()) {
        // The normal way out would consult the delegate and take a shared pointer to this field,
        // which can no longer be had in a destructor.
        Responder::forgetFirstResponder();
        Keyboard::shared().hide();
    }
}

void TextField::setText(std::string text)
{
    m_text = std::move(text);
    setNeedsDisplay();
}

bool TextField::canBecomeFirstResponder() const
{
    return isEnabled() && window() != nullptr;
}

bool TextField::becomeFirstResponder()
{
    // Already focused counts as success, without asking the delegate a second time.
    if (isFirstResponder())
        return true;
    if (!canBecomeFirstResponder())
        return false;
    if (auto d = delegate(); d && !d->textFieldShouldBeginEditing(*this))
        return false;
    // A named local, so it lives until the base call below has returned; an unnamed temporary
    // would be gone before the focus changes.
    Keyboard::Handover handover;
    return Control::becomeFirstResponder();
}

bool TextField::resignFirstResponder()
{
    if (!isFirstResponder())
        return true;
    // The flag is set only while didMoveToWindow resigns, so a delegate cannot hold on to the
    // focus of a field that has left its window.
    if (!m_forceResign)
        if (auto d = delegate(); d && !d->textFieldShouldEndEditing(*this))
            return false;
    return Control::resignFirstResponder();
}

void TextField::didBecomeFirstResponder()
{
    // An action or a delegate call below may drop the last outside owner; this keeps the field
    // alive to the end of the method.
    auto keep = sharedSelf();
    // Set, and the text cleared if so configured, before anyone is told, so handlers can already
    // type and see the emptied text.
    m_editing = true;
    if (m_clearsOnBegin)
        m_text.clear();
    Keyboard::shared().show();
    sendActionsForControlEvents(ControlEvent::EditingDidBegin);
    if (auto d = delegate())
        d->textFieldDidBeginEditing(*this);
    detail::postNotification(TextFieldTextDidBeginEditingNotification, this);
}

void TextField::didResignFirstResponder()
{
    auto keep = sharedSelf();
    // Dropped before the announcements, so a handler can no longer type into the field.
    m_editing = false;
    Keyboard::shared().hide();
    sendActionsForControlEvents(ControlEvent::EditingDidEnd);
    if (auto d = delegate())
        d->textFieldDidEndEditing(*this);
    detail::postNotification(TextFieldTextDidEndEditingNotification, this);
}

void TextField::didTap()
{
    becomeFirstResponder();
}

void TextField::didMoveToWindow()
{
    // Leaving the screen takes the keyboard away without asking.
    if (!window() && isFirstResponder()) {
        m_forceResign = true;
        resignFirstResponder();
        m_forceResign = false;
    }
}

bool TextField::insertText(std::string_view text)
{
    if (!m_editing)
        return false;
    // An insertion is an empty range at the end, counted in UTF-16 units: for "né" it is {2, 0},
    // although the text is 3 bytes long.
    Range at {static_cast<long>(fnd::utf16Length(m_text)), 0};
    if (auto d = delegate(); d && !d->shouldChangeCharactersInRange(*this, at, text))
        return false;
    m_text += text;
    setNeedsDisplay();
    sendActionsForControlEvents(ControlEvent::EditingChanged);
    detail::postNotification(TextFieldTextDidChangeNotification, this);
    return true;
}

bool TextField::deleteBackward()
{
    if (!m_editing || m_text.empty())
        return false;
    auto [at, bytes] = detail::lastCharacter(m_text);
    // A copy, because a reference would follow the delegate's change and the comparison below
    // could never differ.
    const std::string before = m_text;
    if (auto d = delegate(); d && !d->shouldChangeCharactersInRange(*this, at, ""))
        return false;
    // A delegate that changed the text itself answered for the key press: the range it was asked about
    // no longer names what it did.
    if (m_text != before)
        return true;
    m_text.erase(m_text.size() - bytes);
    setNeedsDisplay();
    sendActionsForControlEvents(ControlEvent::EditingChanged);
    detail::postNotification(TextFieldTextDidChangeNotification, this);
    return true;
}

void TextField::returnKey()
{
    if (!m_editing)
        return;
    auto keep = sharedSelf();
    if (auto d = delegate(); d && !d->textFieldShouldReturn(*this))
        return;
    // Read before sending, as a handler may add or remove actions. Focus is given up only if
    // something listens for this event, and the delegate can still refuse that.
    bool ends = hasActions(ControlEvent::EditingDidEndOnExit);
    sendActionsForControlEvents(ControlEvent::EditingDidEndOnExit);
    if (ends)
        resignFirstResponder();
}

bool TextField::clear()
{
    if (auto d = delegate(); d && !d->textFieldShouldClear(*this))
        return false;
    m_text.clear();
    sendActionsForControlEvents(ControlEvent::EditingChanged);
    return true;
}

void TextField::drawRect(GraphicsContext& ctx, Rect)
{
    Rect b {0, 0, bounds().width(), bounds().height()};
    if (m_border == TextBorderStyle::RoundedRect) {
        ctx.beginPath();
        // An inset of half a point centres the 1-wide stroke so that it covers exactly the
        // outermost point of the bounds.
        ctx.addRoundedRect(b.insetBy(0.5, 0.5), 6);
        ctx.setFillColor(Color::whiteColor());
        ctx.fillPath();
        ctx.beginPath();
        ctx.addRoundedRect(b.insetBy(0.5, 0.5), 6);
        ctx.setStrokeColor(Color::white(0.6));
        ctx.setLineWidth(1);
        ctx.strokePath();
    } else if (m_border == TextBorderStyle::Line || m_border == TextBorderStyle::Bezel) {
        ctx.setStrokeColor(Color::white(0.4));
        ctx.setLineWidth(1);
        ctx.strokeRect(b.insetBy(0.5, 0.5));
    }
    // A bordered field keeps 7 free on both sides, so one 200 wide draws its text from 7 to 193.
    Rect textRect = b.insetBy(m_border == TextBorderStyle::None ? 0 : 7, 0);
    if (m_text.empty()) {
        ctx.drawText(m_placeholder, m_font, Color::white(0.7), textRect, m_alignment,
            LineBreakMode::TailTruncation, 1);
        return;
    }
    std::string shown = m_text;
    if (m_secure) {
        shown.clear();
        // One bullet for each UTF-16 unit, so a character outside the basic plane shows as two.
        // Only the drawn copy is masked; m_text stays as typed.
        for (std::size_t i = 0, n = fnd::utf16Length(m_text); i < n; ++i)
            shown += "\u2022";
    }
    ctx.drawText(shown, m_font, m_textColor, textRect, m_alignment, LineBreakMode::TailTruncation, 1);
}

} // namespace ui
