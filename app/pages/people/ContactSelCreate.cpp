/*
 * Wraps the chosen contacts into rows of chips in one greedy pass. doCreateWithArr empties the
 * view, keeps a copy of the list, measures each chip and hands each finished run to
 * createItemWith, which measures again and builds the views. Each delete button carries its index
 * in the kept list as its tag, and OnBtnClick turns that back into a contact, so list and chips
 * must be replaced together.
 */
#include "pages/people/ContactSelCreate.h"

#include "contacts/ABContact.h"

#include "ui/Button.h"
#include "ui/FontMetrics.h"
#include "ui/Image.h"
#include "ui/Label.h"
#include "ui/Layer.h"
#include "ui/View.h"

#include <cmath>

namespace {

// What a chip adds to its name's width besides the two text spaces: the delete button and its margin.
constexpr double kChipExtra = 15;

} // namespace

ContactSelCreate::ContactSelCreate()
    : _font(ui::Font::system(14))
{
}

double ContactSelCreate::nameWidth(const ABContact* contact, double viewWidth) const
{
    // A null contact measures zero, so it still gets a chip, with an empty label.
    const double width
        = contact ? std::floor(ui::FontMetrics::current().lineSize(contact->displayName(), _font).width) : 0;
    return std::min(width, std::floor(viewWidth));
}

void ContactSelCreate::doCreateWithArr(const Contacts& list, ui::View& view)
{
    _contentHeight = 0;
    _listData = list;
    while (!view.subviews().empty())
        view.subviews().back()->removeFromSuperview();

    const double W = view.bounds().width();
    std::size_t s = 0;
    int r = 0;
    double A = 0;
    // The loop has no step of its own, because a chip that does not fit is measured again. In a
    // 320-point view names of 60 make chips of 60 + 16 + 15 = 91: three take 273, the fourth makes
    // 364, so chips 0 to 2 are drawn.
    for (std::size_t i = 0; i < _listData.size();) {
        const double w = nameWidth(_listData[i].get(), W) + 2 * textSpace + itemSpace + kChipExtra;
        A += w;
        const bool last = i + 1 == _listData.size();
        if (w >= W) {
            // The chip takes a whole row; chips waiting in the row go first.
            if (A != w)
                createItemWith(s, i - 1, r++, A - w, view);
            createItemWith(i, i, r++, w, view);
            s = i + 1;
            A = 0;
            ++i;
            continue;
        }
        if (A > W) {
            // The chip does not fit: the row ends before it, and it starts the next one.
            createItemWith(s, i - 1, r++, A - w, view);
            // i stays on the chip that did not fit. It is narrower than the view, so alone in the
            // new row it passes the test and the loop goes on.
            A = 0;
            s = i;
            continue;
        }
        if (last)
            createItemWith(s, i, r, A, view);
        ++i;
    }
    // An empty list skips the loop and reports 0.
    if (auto delegate = _delegate.lock())
        delegate->CallBackOnLoadFinished(_contentHeight);
}

void ContactSelCreate::createItemWith(std::size_t first, std::size_t last, int row, double, ui::View& view)
{
    const double W = view.bounds().width();
    // With the default sizes rows are 28 points apart: row 0 lies at 3, row 1 at 31, and two rows
    // give a content height of 59.
    const double y = row * itemHeight + (row + 1) * rowSpace;
    _contentHeight = y + itemHeight + rowSpace;
    double x = 0;
    double previous = 0;
    for (std::size_t i = first; i <= last && i < _listData.size(); ++i) {
        x += previous + itemSpace;
        double w = nameWidth(_listData[i].get(), W) + 2 * textSpace + kChipExtra;
        if (w >= W)
            w = W - 2 * itemSpace;
        else if (i == last)
            w -= itemSpace;
        previous = w;

        auto chip = ui::View::create({x, y, w, itemHeight});
        chip->setBackgroundColor(ui::Color::rgba(0.86, 0.91, 0.97));
        chip->layer().setCornerRadius(4);
        auto label = ui::Label::create({12, 0, w - 31, itemHeight});
        label->setText(_listData[i] ? _listData[i]->displayName() : std::string());
        label->setBackgroundColor(ui::Color::clear());
        label->setTextColor(ui::Color::black());
        label->setTextAlignment(ui::TextAlignment::Left);
        label->setFont(_font);
        chip->addSubview(label);
        auto button = ui::Button::create({w - 17, (itemHeight - delBtnSize) / 2, delBtnSize, delBtnSize});
        button->setBackgroundImage(ui::Image::named("phone_dlt.png"));
        button->setTag(static_cast<int>(i));
        button->addTarget(
            this,
            [weak = weak_from_this()](ui::Control* sender) {
                // The weak reference makes a tap do nothing once this object is gone.
                if (auto self = weak.lock())
                    self->OnBtnClick(sender);
            },
            ui::ControlEvent::TouchUpInside);
        chip->addSubview(button);
        view.addSubview(chip);
    }
}

void ContactSelCreate::OnBtnClick(ui::Control* sender)
{
    if (!sender || sender->tag() < 0 || static_cast<std::size_t>(sender->tag()) >= _listData.size())
        return;
    if (auto delegate = _delegate.lock())
        delegate->CallBackOnItemClick(_listData[static_cast<std::size_t>(sender->tag())]);
}
