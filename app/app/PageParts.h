#pragma once

// The parts the shell's pages share in their interfaces: the page view (320 by 460 on the tiled
// background), the top bar with its title and back button, and the wide button.

#include "foundation/Bundle.h"
#include "ui/Button.h"
#include "ui/Image.h"
#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/View.h"

#include <memory>
#include <string>

namespace pageparts {

std::shared_ptr<ui::View> pageView();
std::shared_ptr<ui::Button> wideButton(ui::Rect frame, const std::string& title);
// The bar at the top of a page with its title; with a back action, a "返回" button at its left.
std::shared_ptr<ui::View> topBar(ui::View& page, const std::string& title);

template<class T>
std::shared_ptr<ui::View> topBar(
    ui::View& page, const std::string& title, const std::shared_ptr<T>& target, void (T::*back)(ui::Control*))
{
    auto bar = topBar(page, title);
    auto button = ui::Button::create({5, 7, 56, 30});
    button->setBackgroundImage(ui::Image::named("btn_back.png"));
    button->setTitle(fnd::L("返回"), ui::ControlState::Normal);
    button->setTitle(fnd::L("返回"), ui::ControlState::Highlighted);
    button->setTitleColor(ui::Color::whiteColor());
    button->titleLabel()->setFont(ui::Font::system(13));
    button->addTarget(target, back, ui::ControlEvent::TouchUpInside);
    bar->addSubview(button);
    return bar;
}

} // namespace pageparts
