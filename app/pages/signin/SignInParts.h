#pragma once

// The parts the sign-in pages share in their interfaces.

#include "ui/Button.h"
#include "ui/Label.h"
#include "ui/TextField.h"

#include <memory>
#include <string>

namespace signinparts {

std::shared_ptr<ui::TextField> textField(ui::Rect frame, const std::string& placeholder, bool secure);
std::shared_ptr<ui::Button> button(ui::Rect frame, const std::string& title);
std::shared_ptr<ui::Label> label(ui::Rect frame, const std::string& text, double size);
// The first string of the user id of a login reply ("data" "PUID"), as 64-bit decimal text.
std::string puidText(const fnd::Value& reply);

} // namespace signinparts
