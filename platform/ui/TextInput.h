#pragma once

// ui::TextInput: what the keyboard talks to: the first responder's text input (a text field or view).

#include <string_view>

namespace ui {

class TextInput {
public:
    virtual ~TextInput() = default;
    // One key press inserting text at the end; the delegate may refuse it. True when the text changed.
    virtual bool insertText(std::string_view text) = 0;
    // The delete key: removes the last character. True when the text changed.
    virtual bool deleteBackward() = 0;
    // The return key.
    virtual void returnKey() = 0;
};

} // namespace ui
