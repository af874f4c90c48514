/*
 * A bar of two tabs that work as a pair: at most one is selected, and a tap selects its tab and
 * reports tag and title to the delegate. The tags 0 and 1 are the tab indexes that
 * selectTabWithIdx compares against. A new bar has neither tab selected until a tap or a call of
 * selectTabWithIdx.
 */
#include "pages/ring/CrbtOrderTabView.h"

#include "foundation/Bundle.h"
#include "ui/Button.h"
#include "ui/Image.h"
#include "ui/ImageView.h"
#include "ui/Label.h"

std::shared_ptr<CrbtOrderTabView> CrbtOrderTabView::initWithFrame(ui::Rect frame)
{
    auto view = std::make_shared<CrbtOrderTabView>(frame);
    // Kept out of the constructor, because makeButton needs a shared pointer to the view and none
    // exists until make_shared has returned.
    view->build();
    return view;
}

CrbtOrderTabView::CrbtOrderTabView(ui::Rect frame)
    : ui::View(frame)
{
    setBackgroundColor(ui::Color::clear());
}

void CrbtOrderTabView::build()
{
    m_imageViewBg = ui::ImageView::create({0, 0, frame().width(), frame().height()});
    m_imageViewBg->setImage(ui::Image::named("hot_table_bg.png"));
    addSubview(m_imageViewBg);
    // The two tabs meet at x = 160 and end at 275, which leaves 45 points on either side of a
    // 320-point bar.
    m_btnOrderHot = makeButton({45, 0, 115, 40}, 0, "最热", "hot_table_btn1_cr.png", "hot_table_btn1.png");
    addSubview(m_btnOrderHot);
    m_btnOrderNew = makeButton({160, 0, 115, 40}, 1, "最新", "hot_table_btn2_cr.png", "hot_table_btn2.png");
    addSubview(m_btnOrderNew);
}

std::shared_ptr<ui::Button> CrbtOrderTabView::makeButton(
    ui::Rect frame, int tag, const char* title, const char* normal, const char* selected)
{
    auto button = ui::Button::create(frame);
    button->setTag(tag);
    for (unsigned state :
        {ui::ControlState::Normal, ui::ControlState::Highlighted, ui::ControlState::Selected}) {
        button->setTitle(fnd::L(title), state);
        button->setTitleColor(ui::Color::black(), state);
    }
    button->setBackgroundImage(ui::Image::named(normal), ui::ControlState::Normal);
    button->setBackgroundImage(ui::Image::named(selected), ui::ControlState::Highlighted);
    button->setBackgroundImage(ui::Image::named(selected), ui::ControlState::Selected);
    button->titleLabel()->setFont(ui::Font::system(12));
    button->setShowsTouchWhenHighlighted(true);
    std::weak_ptr<CrbtOrderTabView> weak = std::static_pointer_cast<CrbtOrderTabView>(sharedSelf());
    button->addTarget(
        this,
        [weak](ui::Control* sender) {
            if (auto view = weak.lock())
                view->btnTab_Click(sender);
        },
        ui::ControlEvent::TouchUpInside);
    return button;
}

void CrbtOrderTabView::btnTab_Click(ui::Control* sender)
{
    auto* button = dynamic_cast<ui::Button*>(sender);
    if (!button)
        return;
    // Selected first, so the delegate already finds the new state. A tap on the selected tab is
    // reported again.
    selectTabWithIdx(button->tag());
    if (auto d = delegate())
        d->Callback_onCrbtOrderTabVieItemClick(
            button->tag(), button->titleForState(ui::ControlState::Normal));
}

void CrbtOrderTabView::selectTabWithIdx(int idx)
{
    // An index that matches neither tag clears both tabs. The delegate is not told of a selection
    // made from code.
    for (const auto& button : {m_btnOrderHot, m_btnOrderNew})
        button->setSelected(button->tag() == idx);
}
