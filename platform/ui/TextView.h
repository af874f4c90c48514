#pragma once

// ui::TextView: scrollable, possibly editable, multi-line text. Editing works as in a text field: the
// delegate is asked before editing begins and before each change (ranges in UTF-16 units); the return key
// inserts a line break (asking the delegate like any key).

#include "ui/Font.h"
#include "ui/ScrollView.h"
#include "ui/TextInput.h"

#include <memory>
#include <string>
#include <string_view>

namespace ui {

class TextView;

// Every operation is optional.
class TextViewDelegate : public ScrollViewDelegate {
public:
    virtual bool textViewShouldBeginEditing(TextView&) { return true; }
    virtual void textViewDidBeginEditing(TextView&) { }
    virtual bool textViewShouldEndEditing(TextView&) { return true; }
    virtual void textViewDidEndEditing(TextView&) { }
    virtual bool shouldChangeTextInRange(TextView&, Range /*utf16*/, std::string_view /*replacement*/)
    {
        return true;
    }
    virtual void textViewDidChange(TextView&) { }
};

class TextView : public ScrollView, public TextInput {
public:
    TextView();
    explicit TextView(Rect frame);
    static std::shared_ptr<TextView> create(Rect frame = {}) { return std::make_shared<TextView>(frame); }
    ~TextView() override;

    const std::string& text() const { return m_text; }
    void setText(std::string text);
    const Font& font() const { return m_font; }
    void setFont(Font f);
    const Color& textColor() const { return m_textColor; }
    void setTextColor(Color c) { m_textColor = std::move(c); }
    TextAlignment textAlignment() const { return m_alignment; }
    void setTextAlignment(TextAlignment a) { m_alignment = a; }
    bool isEditable() const { return m_editable; }
    void setEditable(bool on) { m_editable = on; }
    bool isEditing() const { return m_editing; }

    std::shared_ptr<TextViewDelegate> textDelegate() const { return m_textDelegate.lock(); }
    // Also the scroll view's delegate.
    void setDelegate(const std::shared_ptr<TextViewDelegate>& d);

    bool canBecomeFirstResponder() const override;
    bool becomeFirstResponder() override;
    bool resignFirstResponder() override;
    bool insertText(std::string_view text) override;
    bool deleteBackward() override;
    void returnKey() override;

    void layoutSubviews() override;
    void drawRect(GraphicsContext& context, Rect rect) override;
    void touchesEnded(const Touch& touch) override;

protected:
    void didBecomeFirstResponder() override;
    void didResignFirstResponder() override;
    void didMoveToWindow() override;

private:
    void changed();
    std::string m_text;
    Font m_font {Font::system(12)};
    Color m_textColor {Color::black()};
    TextAlignment m_alignment {TextAlignment::Left};
    bool m_editable {true};
    bool m_editing {false};
    bool m_forceResign {false};
    // The wrapped text's height, measured by the layout that drawing follows.
    double m_textHeight {0};
    std::weak_ptr<TextViewDelegate> m_textDelegate;
};

} // namespace ui
