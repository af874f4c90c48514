/*
 * Builds interface parts at fixed sizes for a page 320 points wide. wideButton leaves adding the
 * button to its caller, while topBar adds the bar to the page itself and returns it, so that
 * callers can put buttons on it.
 */
#include "app/PageParts.h"

namespace pageparts {

std::shared_ptr<ui::View> pageView()
{
    auto page = ui::View::create({0, 0, 320, 460});
    page->setBackgroundColor(ui::Color::patternImage(ui::Image::named("bg.png")));
    return page;
}

std::shared_ptr<ui::Button> wideButton(ui::Rect frame, const std::string& title)
{
    auto button = ui::Button::create(frame);
    // stretchable is called on the picture, so a missing one is skipped and the button keeps just
    // its title.
    if (auto normal = ui::Image::named("btn_bg_2.png"))
        button->setBackgroundImage(normal->stretchable(10, 10), ui::ControlState::Normal);
    if (auto pressed = ui::Image::named("btn_bg_2_cl.png"))
        button->setBackgroundImage(pressed->stretchable(10, 10), ui::ControlState::Highlighted);
    button->setTitle(title, ui::ControlState::Normal);
    button->setTitleColor(ui::Color::whiteColor(), ui::ControlState::Normal);
    return button;
}

std::shared_ptr<ui::View> topBar(ui::View& page, const std::string& title)
{
    auto bar = ui::ImageView::create(ui::Image::named("top_bar.png"));
    bar->setFrame({0, 0, 320, 44});
    // The bar is an image view that carries buttons, so it has to let touches through to them.
    bar->setUserInteractionEnabled(true);
    auto label = ui::Label::create({70, 7, 180, 30}, title);
    label->setFont(ui::Font::boldSystem(18));
    label->setTextColor(ui::Color::whiteColor());
    label->setBackgroundColor(ui::Color::clear());
    label->setTextAlignment(ui::TextAlignment::Center);
    bar->addSubview(label);
    page.addSubview(bar);
    return bar;
}

} // namespace pageparts
