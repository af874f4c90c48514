#include "app/PlaceholderPage.h"

#include "app/PageParts.h"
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
    auto root = pageparts::pageView();
    pageparts::topBar(
        *root, m_title, std::static_pointer_cast<PageBase>(shared_from_this()), &PageBase::popBack);
    auto line = [&](double y, double size, ui::Color colour) {
        auto label = ui::Label::create({20, y, 280, size + 8});
        label->setTextAlignment(ui::TextAlignment::Center);
        label->setFont(ui::Font::system(size));
        label->setTextColor(colour);
        label->setBackgroundColor(ui::Color::clear());
        root->addSubview(label);
        return label;
    };
    buildBody(*root);
    const double top = notesTop();
    line(top, 17, ui::Color::white(0.2))->setText(m_className);
    line(top + 32, 13, ui::Color::gray())->setText(fnd::L("此页面尚未完成"));
    m_lastCall = line(top + 60, 12, ui::Color::gray());
    if (!m_calls.empty())
        m_lastCall->setText(m_calls.back());
    double y = top + 92;
    for (const Exit& exit : m_exits) {
        auto button = pageparts::wideButton({40, y, 240, 36}, exit.title);
        button->addTarget(
            this, [action = exit.action](ui::Control*) { action(); }, ui::ControlEvent::TouchUpInside);
        root->addSubview(button);
        y += 44;
    }
    return root;
}

void PlaceholderPage::addExit(std::string title, std::function<void()> action)
{
    m_exits.push_back({std::move(title), std::move(action)});
}

void PlaceholderPage::viewDidAppear(bool animated)
{
    PageBase::viewDidAppear(animated);
}
