/*
 * Builds the styled text fields, buttons and labels of the sign-in pages, and reads the user id
 * out of a login reply. Each builder returns a new view with no parent and no tap handler, so
 * placing and wiring it is left to the caller.
 */
#include "pages/signin/SignInParts.h"

#include "foundation/Value.h"
#include "ui/Image.h"

namespace signinparts {

std::shared_ptr<ui::TextField> textField(ui::Rect frame, const std::string& placeholder, bool secure)
{
    auto field = ui::TextField::create(frame);
    field->setBorderStyle(ui::TextBorderStyle::RoundedRect);
    field->setPlaceholder(placeholder);
    field->setSecureTextEntry(secure);
    field->setFont(ui::Font::system(16));
    return field;
}

std::shared_ptr<ui::Button> button(ui::Rect frame, const std::string& title)
{
    auto b = ui::Button::create(frame);
    b->setBackgroundImage(ui::Image::named("uc_btn.png"), ui::ControlState::Normal);
    b->setBackgroundImage(ui::Image::named("uc_btn_cl.png"), ui::ControlState::Highlighted);
    b->setTitle(title);
    b->setTitleColor(ui::Color::whiteColor());
    b->titleLabel()->setFont(ui::Font::boldSystem(15));
    return b;
}

std::shared_ptr<ui::Label> label(ui::Rect frame, const std::string& text, double size)
{
    auto l = ui::Label::create(frame);
    l->setText(text);
    l->setFont(ui::Font::system(size));
    l->setBackgroundColor(ui::Color::clear());
    l->setTextColor(ui::Color::white(0.3));
    return l;
}

// A reply that is not a dictionary, or whose "data" is not one, gives "0", the same text as a PUID
// of zero. The type checks come before each lookup, so a malformed reply never reaches the
// indexing.
std::string puidText(const fnd::Value& reply)
{
    const fnd::Value& data = reply.isDictionary() ? reply["data"] : fnd::Value();
    return std::to_string(data.isDictionary() ? data["PUID"].longLongValue() : 0);
}

} // namespace signinparts
