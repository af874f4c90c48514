/*
 * Lays out four item slots side by side and turns taps, held presses and delete buttons into
 * delegate calls. The slot number ties it together: it finds the item's id in m_tids, is the
 * delete button's tag, and tells one slot's delayed calls from another's. A gesture passes through
 * slotOf to a highlight and then either doItemClick or triggerLongPress, with _hasItemClick
 * deciding whether a release still counts as a click. Rows come from create, because bindData and
 * the handlers need the views that buildInterface makes.
 */
#include "cells/UCFriendCell.h"

#include "foundation/RunLoop.h"
#include "ui/Button.h"
#include "ui/GestureRecognizer.h"
#include "ui/Image.h"
#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/Layer.h"

namespace {

// Names for the delayed calls. Together with the row and the slot number they pick out the one
// call to cancel, so scheduling and cancelling must use the same name and the same value.
constexpr const char* kClear = "clearViewBgColor:";
constexpr const char* kTrigger = "triggerLongPress:";

} // namespace

std::shared_ptr<UCFriendCell> UCFriendCell::create()
{
    auto cell = std::make_shared<UCFriendCell>();
    cell->buildInterface();
    return cell;
}

UCFriendCell::UCFriendCell()
    : PageCell("UCFriendCell")
{
}

UCFriendCell::~UCFriendCell()
{
    // Delayed calls are registered under this row's address, so they are withdrawn before that
    // address stops being valid.
    fnd::RunLoop::main().cancelPerforms(this);
}

void UCFriendCell::buildInterface()
{
    setFrame({0, 0, 320, 96});
    setSelectionStyle(ui::TableViewCellSelectionStyle::None);
    // The handlers are stored in views and recognizers that the row itself owns. A strong pointer
    // in them would keep the row alive for ever, so they hold a weak one and do nothing once the
    // row is gone.
    std::weak_ptr<ui::View> weak = weak_from_this();
    auto self = [weak] { return std::static_pointer_cast<UCFriendCell>(weak.lock()); };
    for (int i = 0; i < kSlots; ++i) {
        const auto n = static_cast<std::size_t>(i);
        viewItem[n] = ui::View::create({80.0 * i, 0, 80, 96});
        viewItem[n]->setBackgroundColor(ui::Color::clear());
        imgIcon[n] = ui::ImageView::create({10, 16, 60, 60});
        viewTap[n] = ui::View::create({10, 16, 60, 60});
        viewTap[n]->setBackgroundColor(ui::Color::clear());
        btnDel[n] = ui::Button::create({53, 5, 27, 27});
        btnDel[n]->setBackgroundImage(ui::Image::named("uer_btn_delete.png"));
        // The tag is the slot number, which onDelClick uses as the index into m_tids.
        btnDel[n]->setTag(i);
        btnDel[n]->setHidden(true);
        btnDel[n]->addTarget(
            this,
            [self](ui::Control* sender) {
                if (auto cell = self())
                    cell->onDelClick(sender);
            },
            ui::ControlEvent::TouchUpInside);
        lblName[n] = ui::Label::create({2, 81, 76, 12});
        lblName[n]->setFont(ui::Font::system(12));
        lblName[n]->setTextColor(ui::Color::black());
        lblName[n]->setTextAlignment(ui::TextAlignment::Center);
        lblName[n]->setBackgroundColor(ui::Color::clear());
        for (const std::shared_ptr<ui::View>& part : {std::static_pointer_cast<ui::View>(imgIcon[n]),
                 viewTap[n], std::static_pointer_cast<ui::View>(btnDel[n]),
                 std::static_pointer_cast<ui::View>(lblName[n])})
            viewItem[n]->addSubview(part);
        contentView()->addSubview(viewItem[n]);
        // Once per row: a reused row must not report a press twice.
        frienditem::addRecognizers(
            *viewTap[n], this,
            [self](ui::GestureRecognizer& r) {
                if (auto cell = self())
                    cell->onItemTap(r);
            },
            [self](ui::GestureRecognizer& r) {
                if (auto cell = self())
                    cell->onItemLongPress(r);
            });
    }
}

void UCFriendCell::bindData(const std::weak_ptr<UCFriendCellDelegate>& delegate, bool /*isTemplate*/,
    std::int32_t section, bool hasShowDelBtn, const std::array<std::optional<FriendItemDic>, kSlots>& items)
{
    // A reused row may still carry false from a press that left its item or became a long press.
    _hasItemClick = true;
    _section = section;
    _delegate = delegate;
    // Cleared before the loop, because skipped slots never write an id. Their 0 also keeps the
    // delete button hidden in doShowDelBtn.
    m_tids.fill(0);
    for (std::size_t n = 0; n < kSlots; ++n) {
        const auto& item = items[n];
        if (!item) {
            viewItem[n]->setHidden(true);
            continue;
        }
        for (ui::View* round :
            {static_cast<ui::View*>(viewTap[n].get()), static_cast<ui::View*>(imgIcon[n].get())}) {
            round->layer().setCornerRadius(10);
            round->setClipsToBounds(true);
        }
        viewItem[n]->setHidden(false);
        m_tids[n] = frienditem::tidValue(*item);
        lblName[n]->setText(item->displayName);
        imgIcon[n]->setImage(item->img ? item->img : ui::Image::named("default_pic_p.png"));
    }
    // Comes last, since it reads the ids and the hidden states that the loop has just set.
    doShowDelBtn(hasShowDelBtn);
}

void UCFriendCell::doShowDelBtn(bool show)
{
    for (std::size_t n = 0; n < kSlots; ++n) {
        // With ids {-1, 57, 0, 12} and show true, only slots 1 and 3 get a delete button. The
        // animation below does not look at the id, only at whether the slot is visible.
        btnDel[n]->setHidden(!(show && m_tids[n] != -1 && m_tids[n] != 0));
        // The delete button is a sibling of the touch area, not its child, so it still takes
        // touches while the area is switched off.
        viewTap[n]->setUserInteractionEnabled(!show);
        if (show && !viewItem[n]->isHidden())
            frienditem::doAnimation(*viewItem[n]);
        else
            viewItem[n]->layer().removeAllAnimations();
    }
}

// Compares addresses, so only this row's own touch areas match; a null or foreign view gives -1.
int UCFriendCell::slotOf(const ui::View* area) const
{
    for (int i = 0; i < kSlots; ++i)
        if (viewTap[static_cast<std::size_t>(i)].get() == area)
            return i;
    return -1;
}

void UCFriendCell::highlight(ui::View& area)
{
    area.setBackgroundColor(frienditem::pressedColor());
}

void UCFriendCell::onItemTap(ui::GestureRecognizer& recognizer)
{
    ui::View* area = recognizer.view();
    const int slot = slotOf(area);
    if (slot < 0)
        return;
    highlight(*area);
    auto& loop = fnd::RunLoop::main();
    // A second tap on the same slot restarts the delay. Otherwise the first tap's pending call
    // would remove the new highlight too early.
    loop.cancelPerforms(this, kClear, fnd::Value(slot));
    std::weak_ptr<ui::View> weak = weak_from_this();
    loop.performAfter(this, kClear, fnd::Value(slot), frienditem::kClearDelay, [weak, slot] {
        if (auto cell = std::static_pointer_cast<UCFriendCell>(weak.lock()))
            cell->clearViewBgColor(*cell->viewTap[static_cast<std::size_t>(slot)]);
    });
    // The click is reported at once; only the removal of the highlight waits.
    doItemClick(area);
}

void UCFriendCell::clearViewBgColor(ui::View& area)
{
    area.setBackgroundColor(ui::Color::clear());
}

void UCFriendCell::onItemLongPress(ui::GestureRecognizer& recognizer)
{
    ui::View* area = recognizer.view();
    const int slot = slotOf(area);
    if (slot < 0)
        return;
    auto& loop = fnd::RunLoop::main();
    switch (recognizer.state()) {
    case ui::GestureState::Began: {
        highlight(*area);
        std::weak_ptr<ui::View> weak = weak_from_this();
        // Started at the beginning of the press and cancelled when the finger leaves or lifts, so
        // it runs only if the press lasts through the delay.
        loop.performAfter(this, kTrigger, fnd::Value(slot), frienditem::kTriggerDelay, [weak, slot] {
            if (auto cell = std::static_pointer_cast<UCFriendCell>(weak.lock()))
                cell->triggerLongPress(*cell->viewTap[static_cast<std::size_t>(slot)]);
        });
        break;
    }
    case ui::GestureState::Changed:
        // The position is measured in the whole item's coordinates, not in those of the smaller
        // touch area. Leaving ends both outcomes: the long press is cancelled and the release no
        // longer clicks. Moving back inside restores neither, as nothing sets the flag again
        // before the release.
        if (!frienditem::isInsidePressRect(
                recognizer.locationInView(viewItem[static_cast<std::size_t>(slot)].get()))) {
            clearViewBgColor(*area);
            loop.cancelPerforms(this, kTrigger, fnd::Value(slot));
            _hasItemClick = false;
        }
        break;
    case ui::GestureState::Ended:
        clearViewBgColor(*area);
        loop.cancelPerforms(this, kTrigger, fnd::Value(slot));
        // False here means that the press left the item or that triggerLongPress has already
        // reported it, so one press never gives both reports. The flag is then set again for the
        // next press.
        if (_hasItemClick)
            doItemClick(area);
        _hasItemClick = true;
        break;
    default:
        break;
    }
}

void UCFriendCell::triggerLongPress(ui::View& area)
{
    clearViewBgColor(area);
    // Set before the delegate is called, so the release that follows is not taken for a click.
    _hasItemClick = false;
    if (auto delegate = _delegate.lock())
        delegate->Callback_onItemLongPress();
}

void UCFriendCell::doItemClick(ui::View* area)
{
    const int slot = slotOf(area);
    // The id is looked up at the moment of the click, so if the row was bound again during a
    // press, the new item's id is reported. An area outside the slots gives 0.
    const std::int32_t id = slot < 0 ? 0 : m_tids[static_cast<std::size_t>(slot)];
    if (auto delegate = _delegate.lock())
        delegate->Callback_onItemClick(id, _section);
}

void UCFriendCell::onDelClick(ui::Control* sender)
{
    // A missing sender becomes -1, which fails the range test below and is reported as id 0
    // instead of indexing outside m_tids.
    const int tag = sender ? sender->tag() : -1;
    const std::int32_t id = tag >= 0 && tag < kSlots ? m_tids[static_cast<std::size_t>(tag)] : 0;
    if (auto delegate = _delegate.lock())
        delegate->Callback_onItemDel(id, _section);
}
