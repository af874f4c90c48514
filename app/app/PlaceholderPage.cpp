#include "app/PlaceholderPage.h"

#include "shell/IPush.h"

#include "foundation/Bundle.h"
#include "ui/Button.h"
#include "ui/Label.h"

PlaceholderPage::PlaceholderPage(std::string className, std::string title)
    : m_className(std::move(className))
    , m_title(std::move(title))
{
}

void PlaceholderPage::record(std::string call)
{
    m_calls.push_back(std::move(call));
    if (m_lastCall)
        m_lastCall->setText(m_calls.back());
}

std::shared_ptr<ui::View> PlaceholderPage::buildInterface()
{
    auto root = ui::View::create({0, 0, 320, 460});
    root->setBackgroundColor(ui::Color::white(0.93));
    auto bar = ui::View::create({0, 0, 320, 44});
    bar->setBackgroundColor(ui::Color::rgba(0.16, 0.45, 0.72));
    root->addSubview(bar);
    auto back = ui::Button::create({5, 7, 60, 30});
    back->setTitle(fnd::L("返回"), ui::ControlState::Normal);
    back->addTarget(
        this,
        [](ui::Control*) {
            if (auto stack = _push())
                stack->doPopViewControllerAnimated(true);
        },
        ui::ControlEvent::TouchUpInside);
    bar->addSubview(back);
    auto title = ui::Label::create({70, 7, 180, 30});
    title->setText(m_title);
    title->setTextAlignment(ui::TextAlignment::Center);
    title->setTextColor(ui::Color::whiteColor());
    title->setFont(ui::Font::boldSystem(17));
    bar->addSubview(title);
    auto name = ui::Label::create({20, 180, 280, 24});
    name->setText(m_className);
    name->setTextAlignment(ui::TextAlignment::Center);
    root->addSubview(name);
    auto note = ui::Label::create({20, 210, 280, 20});
    note->setText(fnd::L("此页面尚未完成"));
    note->setTextAlignment(ui::TextAlignment::Center);
    note->setFont(ui::Font::system(13));
    note->setTextColor(ui::Color::gray());
    root->addSubview(note);
    m_lastCall = ui::Label::create({20, 240, 280, 20});
    m_lastCall->setTextAlignment(ui::TextAlignment::Center);
    m_lastCall->setFont(ui::Font::system(12));
    m_lastCall->setTextColor(ui::Color::gray());
    if (!m_calls.empty())
        m_lastCall->setText(m_calls.back());
    root->addSubview(m_lastCall);
    return root;
}

void PlaceholderPage::viewDidAppear(bool animated)
{
    PageBase::viewDidAppear(animated);
}
