#pragma once

// ui::TextField: one line of editable text. Becoming first responder (by a tap or in code) asks the
// delegate first and brings the keyboard; each key press asks the delegate before it changes the text
// (ranges in UTF-16 units, as the delegate expects); the return key asks the delegate and then sends
// editing-did-end-on-exit. Setting the text in code asks nobody.

#include "ui/Control.h"
#include "ui/Font.h"
#include "ui/TextInput.h"

#include <memory>
#include <string>
#include <string_view>
#include <utility>

namespace ui {

class TextField;

enum class TextBorderStyle { None, Line, Bezel, RoundedRect };
enum class TextFieldViewMode { Never, WhileEditing, UnlessEditing, Always };
enum class KeyboardType {
    Default,
    ASCIICapable,
    NumbersAndPunctuation,
    URL,
    NumberPad,
    PhonePad,
    NamePhonePad,
    EmailAddress
};
enum class ReturnKeyType { Default, Go, Google, Join, Next, Route, Search, Send, Yahoo, Done, EmergencyCall };

// Every operation is optional.
class TextFieldDelegate {
public:
    virtual ~TextFieldDelegate() = default;
    virtual bool textFieldShouldBeginEditing(TextField&) { return true; }
    virtual void textFieldDidBeginEditing(TextField&) { }
    virtual bool textFieldShouldEndEditing(TextField&) { return true; }
    virtual void textFieldDidEndEditing(TextField&) { }
    virtual bool shouldChangeCharactersInRange(TextField&, Range /*utf16*/, std::string_view /*replacement*/)
    {
        return true;
    }
    virtual bool textFieldShouldClear(TextField&) { return true; }
    virtual bool textFieldShouldReturn(TextField&) { return true; }
};

class TextField : public Control, public TextInput {
public:
    TextField();
    explicit TextField(Rect frame);
    static std::shared_ptr<TextField> create(Rect frame = {}) { return std::make_shared<TextField>(frame); }
    ~TextField() override;

    const std::string& text() const { return m_text; }
    void setText(std::string text);
    const std::string& placeholder() const { return m_placeholder; }
    void setPlaceholder(std::string p) { m_placeholder = std::move(p); }
    const Font& font() const { return m_font; }
    void setFont(Font f) { m_font = std::move(f); }
    const Color& textColor() const { return m_textColor; }
    void setTextColor(Color c) { m_textColor = std::move(c); }
    TextAlignment textAlignment() const { return m_alignment; }
    void setTextAlignment(TextAlignment a) { m_alignment = a; }
    TextBorderStyle borderStyle() const { return m_border; }
    void setBorderStyle(TextBorderStyle s) { m_border = s; }
    TextFieldViewMode clearButtonMode() const { return m_clearMode; }
    void setClearButtonMode(TextFieldViewMode m) { m_clearMode = m; }
    bool isSecureTextEntry() const { return m_secure; }
    void setSecureTextEntry(bool on) { m_secure = on; }
    bool clearsOnBeginEditing() const { return m_clearsOnBegin; }
    void setClearsOnBeginEditing(bool on) { m_clearsOnBegin = on; }
    KeyboardType keyboardType() const { return m_keyboard; }
    void setKeyboardType(KeyboardType k) { m_keyboard = k; }
    ReturnKeyType returnKeyType() const { return m_return; }
    void setReturnKeyType(ReturnKeyType r) { m_return = r; }
    bool isEditing() const { return m_editing; }

    std::shared_ptr<TextFieldDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(const std::shared_ptr<TextFieldDelegate>& d) { m_delegate = d; }

    // Clears the text as the clear button does (asking the delegate).
    bool clear();

    bool canBecomeFirstResponder() const override;
    bool becomeFirstResponder() override;
    bool resignFirstResponder() override;

    bool insertText(std::string_view text) override;
    bool deleteBackward() override;
    void returnKey() override;

    void drawRect(GraphicsContext& context, Rect rect) override;

protected:
    void didBecomeFirstResponder() override;
    void didResignFirstResponder() override;
    void didTap() override;
    void didMoveToWindow() override;

private:
    std::string m_text;
    std::string m_placeholder;
    Font m_font {Font::system(17)};
    Color m_textColor {Color::black()};
    TextAlignment m_alignment {TextAlignment::Left};
    TextBorderStyle m_border {TextBorderStyle::None};
    TextFieldViewMode m_clearMode {TextFieldViewMode::Never};
    bool m_secure {false};
    bool m_clearsOnBegin {false};
    KeyboardType m_keyboard {KeyboardType::Default};
    ReturnKeyType m_return {ReturnKeyType::Default};
    bool m_editing {false};
    bool m_forceResign {false};
    std::weak_ptr<TextFieldDelegate> m_delegate;
};

namespace detail {
// The UTF-16 range of the last code point of text (empty at 0 when there is none), and its UTF-8 length.
std::pair<Range, std::size_t> lastCharacter(std::string_view text);
} // namespace detail

} // namespace ui
