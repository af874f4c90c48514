/*
 * Turns a list of entries into items and runs their taps, long presses and deletions. doLoadData
 * describes each entry, builds an item and wires its touch area and delete button back to the
 * grid; the handlers then find the item through the superview of the touched view. Two flags steer
 * the presses: _isDelBtnShowing blocks opening while delete mode is on, and _hasItemClick tells
 * whether the release of a press may still open the item. Delayed steps run on the main run loop,
 * filed under the grid, a name and the touch area, so that they can be cancelled one by one.
 */
#include "pages/people/ZELFriendList.h"

#include "pages/people/ZELFriendItem.h"

#include "contacts/ABContact.h"
#include "model/Global.h"
#include "model/LocalRecordManager.h"
#include "model/TemplateInfo.h"
#include "model/UserInfo.h"

#include "foundation/RunLoop.h"
#include "ui/Animation.h"
#include "ui/Button.h"
#include "ui/GestureRecognizer.h"
#include "ui/Image.h"
#include "ui/Layer.h"
#include "ui/ScrollView.h"

#include <algorithm>
#include <cstdint>

namespace {

// These names file the delayed performs; scheduling and cancelling must use the same name and the
// same area key, or the cancel misses.
constexpr const char* kClear = "clearViewBgColor:";
constexpr const char* kTrigger = "triggerLongPress:";
constexpr double kItemWidth = 80;
constexpr double kItemHeight = 96;
constexpr double kDeleteDuration = 0.2;
// The grid always scrolls by at least a point.
constexpr double kMinimumContentHeight = 365;

// A delayed perform's argument naming a touch area.
fnd::Value areaKey(const ui::View& area)
{
    // The address serves as an identity only and is not turned back into a pointer; the performs
    // reach the area through a weak pointer.
    return fnd::Value(static_cast<long long>(reinterpret_cast<std::intptr_t>(&area)));
}

} // namespace

std::shared_ptr<ZELFriendList> ZELFriendList::initWithFrame(ui::Rect frame)
{
    return std::make_shared<ZELFriendList>(frame);
}

ZELFriendList::ZELFriendList(ui::Rect frame)
    : ui::View(frame)
{
    setBackgroundColor(ui::Color::clear());
    m_scrollBody = ui::ScrollView::create({0, 0, frame.width(), frame.height()});
    m_scrollBody->setBackgroundColor(ui::Color::clear());
    addSubview(m_scrollBody);
}

ZELFriendList::~ZELFriendList()
{
    // Drops what is still scheduled under this grid's address, which means nothing once the grid
    // is gone.
    fnd::RunLoop::main().cancelPerforms(this);
}

// Returns a new vector that shares ownership, so callers can remove items from the scroll view
// while walking it.
std::vector<std::shared_ptr<ZELFriendItem>> ZELFriendList::items() const
{
    std::vector<std::shared_ptr<ZELFriendItem>> list;
    for (const auto& view : m_scrollBody->subviews())
        if (auto item = std::dynamic_pointer_cast<ZELFriendItem>(view))
            list.push_back(std::move(item));
    return list;
}

ZELFriendItem* ZELFriendList::itemOf(const ui::View* area) const
{
    // Relies on the touch area being a direct subview of its item; a view placed elsewhere gives
    // null, and the callers then do nothing.
    return area ? dynamic_cast<ZELFriendItem*>(area->superview()) : nullptr;
}

// --- Loading ---------------------------------------------------------------------------------------------

FriendItemDic ZELFriendList::describe(const FriendEntry& entry)
{
    // Describing a template also changes it: the picture found is stored in the shared
    // TemplateInfo. A null contact yields an empty name and the id 0, a null template an untouched
    // description.
    FriendItemDic dic;
    if (const auto* contact = std::get_if<std::shared_ptr<ABContact>>(&entry)) {
        const auto& c = *contact;
        dic.displayName = c ? c->contactName() : std::string();
        dic.img = c ? c->smallImg() : nullptr;
        dic.tid = std::to_string(c ? c->recordID() : 0);
        dic.isTemplate = false;
        return dic;
    }
    const auto& t = std::get<std::shared_ptr<TemplateInfo>>(entry);
    if (!t)
        return dic;
    const auto user = Global::getUserInfo();
    // The "me" template takes the user's current picture at each load, replacing the one stored
    // before.
    if (t->tid() == -1 && user && user->IMG())
        t->setSmallImg(user->IMG());
    // A template linked to a contact (a record ID of 1 or more) shows that person's name and
    // picture instead of its own.
    if (t->tid() != 0 && t->tid() != -1 && t->recordID() >= 1) {
        const auto c = LocalRecordManager::getContactWithRecID(t->recordID());
        // A contact with just a full picture gets it as its small picture too, so the next load
        // finds one there.
        if (c && !c->smallImg())
            if (auto picture = c->image())
                c->setSmallImg(std::move(picture));
        // Set anew at each load, unlike the unlinked case below, so a changed contact picture
        // shows up and a lost one falls back to the template's icon.
        t->setSmallImg(c && c->smallImg() ? c->smallImg() : ui::Image::named(t->iconPath().value_or("")));
        // A person the contact list does not hold (yet) keeps the template's own name.
        dic.displayName = c ? c->displayName() : t->displayName().value_or("");
    } else {
        if (!t->smallImg())
            t->setSmallImg(ui::Image::named(t->iconPath().value_or("")));
        dic.displayName = t->displayName().value_or("");
    }
    dic.img = t->smallImg();
    dic.tid = std::to_string(t->tid());
    dic.isTemplate = true;
    return dic;
}

void ZELFriendList::doLoadData(const std::shared_ptr<FriendEntries>& list)
{
    // The vector is kept, not copied, so removeItemWithObjID also changes the caller's list. A
    // null list counts as empty.
    _listData = list ? list : std::make_shared<FriendEntries>();
    for (const auto& item : items())
        item->removeFromSuperview();
    // Forgets a press that had left its item before the reload; if delete mode is on, doShowDelBtn
    // below sets the flag to false again.
    _hasItemClick = true;

    // The grid owns the items and these own their handlers, so the handlers look the grid up
    // weakly to avoid a cycle.
    std::weak_ptr<ui::View> weak = weak_from_this();
    auto self = [weak] { return std::static_pointer_cast<ZELFriendList>(weak.lock()); };
    double lastY = 0;
    for (std::size_t i = 0; i < _listData->size(); ++i) {
        auto item
            = ZELFriendItem::doCreateItemWithDic(describe((*_listData)[i]), static_cast<std::int32_t>(i));
        frienditem::addRecognizers(
            *item->viewTap, this,
            [self](ui::GestureRecognizer& r) {
                if (auto grid = self())
                    grid->onItemTap(r);
            },
            [self](ui::GestureRecognizer& r) {
                if (auto grid = self())
                    grid->onItemLongPress(r);
            });
        item->btnDel->addTarget(
            this,
            [self](ui::Control* sender) {
                if (auto grid = self())
                    grid->onBtnDelClick(sender);
            },
            ui::ControlEvent::TouchUpInside);
        // Entry 9 goes to row 2 and column 1, that is x = 80 and y = 192.
        lastY = kItemHeight * static_cast<double>(i / 4);
        item->setFrame({kItemWidth * static_cast<double>(i % 4), lastY, kItemWidth, kItemHeight});
        m_scrollBody->addSubview(item);
    }
    // The last row's height of 96 plus 10 points of margin. Twelve items give 192 + 106 = 298,
    // raised to 365; thirteen give 288 + 106 = 394, used as it is.
    const double height = _listData->empty() ? kMinimumContentHeight : lastY + 106;
    m_scrollBody->setContentSize({320, height <= 364 ? kMinimumContentHeight : height});
    // The mode survives the reload, and so do its buttons and shake.
    if (_isDelBtnShowing)
        doShowDelBtn(true);
}

// --- Delete mode -----------------------------------------------------------------------------------------

void ZELFriendList::doShowDelBtn(bool show)
{
    _hasItemClick = !show;
    _isDelBtnShowing = show;
    for (const auto& item : items()) {
        // "Me" and the add slot keep their button hidden in either mode, so neither can be deleted
        // from here.
        item->btnDel->setHidden(item->tid == -1 || item->tid == 0 || !show);
        if (show)
            frienditem::doAnimation(*item);
        else
            item->layer().removeAllAnimations();
    }
}

void ZELFriendList::onBtnDelClick(ui::Control* sender)
{
    auto* gone = sender ? dynamic_cast<ZELFriendItem*>(sender->superview()) : nullptr;
    if (!gone)
        return;
    // Taken before the removal: it keeps the deleted item, and the button whose handler is
    // running, alive until the method returns.
    const auto walk = items();
    ui::animate(kDeleteDuration, [&] {
        bool reached = false;
        ui::Rect frame;
        for (const auto& item : walk) {
            if (item.get() == gone) {
                reached = true;
                removeItemWithObjID(item->tid, item->isTemplate);
                frame = item->frame();
                item->removeFromSuperview();
                continue;
            }
            if (!reached)
                continue;
            // Each later item takes the frame its predecessor had. With A, B, C, D and B deleted,
            // C gets B's frame and D gets C's, which also carries items across a row's end.
            const ui::Rect own = item->frame();
            item->setFrame(frame);
            frame = own;
        }
    });
}

bool ZELFriendList::removeItemWithObjID(std::int32_t objID, bool isTemplate)
{
    if (!_listData)
        return false;
    for (auto it = _listData->begin(); it != _listData->end(); ++it) {
        // The kind is checked along with the id, because template ids and record IDs are separate
        // numberings.
        if (isTemplate) {
            const auto* t = std::get_if<std::shared_ptr<TemplateInfo>>(&*it);
            if (!t || !*t || (*t)->tid() != objID)
                continue;
            // Erasing invalidates the iterator and the pointer t into the element, so the steps
            // after it use objID and the loop is left at once.
            _listData->erase(it);
            LocalRecordManager::doRmTemplateOnId(objID);
            LocalRecordManager::saveTemplateToDisk();
            return true;
        }
        const auto* c = std::get_if<std::shared_ptr<ABContact>>(&*it);
        if (!c || !*c || (*c)->recordID() != objID)
            continue;
        _listData->erase(it);
        LocalRecordManager::doRmContactOnRecID(objID);
        LocalRecordManager::saveContactToDisk();
        return true;
    }
    return false;
}

// --- Presses ---------------------------------------------------------------------------------------------

void ZELFriendList::highlight(ui::View& area)
{
    area.setBackgroundColor(frienditem::pressedColor());
}

void ZELFriendList::clearViewBgColor(ui::View& area)
{
    area.setBackgroundColor(ui::Color::clear());
}

void ZELFriendList::onItemTap(ui::GestureRecognizer& recognizer)
{
    ui::View* area = recognizer.view();
    if (_isDelBtnShowing || !itemOf(area))
        return;
    highlight(*area);
    auto& loop = fnd::RunLoop::main();
    // A second tap on the same area drops the clearing left from the first, so the new highlight
    // lasts its full time.
    loop.cancelPerforms(this, kClear, areaKey(*area));
    std::weak_ptr<ui::View> weakArea = area->sharedSelf();
    std::weak_ptr<ui::View> weak = weak_from_this();
    loop.performAfter(this, kClear, areaKey(*area), frienditem::kClearDelay, [weak, weakArea] {
        auto grid = std::static_pointer_cast<ZELFriendList>(weak.lock());
        if (auto view = weakArea.lock(); grid && view)
            grid->clearViewBgColor(*view);
    });
    doItemClick(*area);
}

void ZELFriendList::onItemLongPress(ui::GestureRecognizer& recognizer)
{
    ui::View* area = recognizer.view();
    ZELFriendItem* item = itemOf(area);
    // This also swallows the release of the press that started delete mode, so that press does not
    // open the item.
    if (_isDelBtnShowing || !item)
        return;
    auto& loop = fnd::RunLoop::main();
    switch (recognizer.state()) {
    case ui::GestureState::Began: {
        highlight(*area);
        std::weak_ptr<ui::View> weakArea = area->sharedSelf();
        std::weak_ptr<ui::View> weak = weak_from_this();
        // Runs unless the finger leaves the press area or lifts first; both cases below cancel it.
        loop.performAfter(this, kTrigger, areaKey(*area), frienditem::kTriggerDelay, [weak, weakArea] {
            auto grid = std::static_pointer_cast<ZELFriendList>(weak.lock());
            if (auto view = weakArea.lock(); grid && view)
                grid->triggerLongPress(*view);
        });
        break;
    }
    case ui::GestureState::Changed:
        // Leaving once is final for this press: the trigger is cancelled and the flag stays false
        // until the release, even if the finger comes back.
        if (!frienditem::isInsidePressRect(recognizer.locationInView(item))) {
            clearViewBgColor(*area);
            loop.cancelPerforms(this, kTrigger, areaKey(*area));
            _hasItemClick = false;
        }
        break;
    case ui::GestureState::Ended:
        clearViewBgColor(*area);
        loop.cancelPerforms(this, kTrigger, areaKey(*area));
        // A release either opens the item or, after the finger had left, just makes the flag ready
        // for the next press.
        if (_hasItemClick)
            doItemClick(*area);
        else
            _hasItemClick = true;
        break;
    default:
        break;
    }
}

void ZELFriendList::triggerLongPress(ui::View& area)
{
    // The grey must go here, since the release that would clear it is ignored once delete mode is
    // on.
    clearViewBgColor(area);
    _hasItemClick = false;
    if (auto delegate = _delegate.lock())
        delegate->Callback_onItemBeginEditState();
    // Comes after the callback, so if the delegate reloads the grid, the mode is applied to the
    // new items.
    doShowDelBtn(true);
}

void ZELFriendList::doItemClick(ui::View& area)
{
    ZELFriendItem* item = itemOf(&area);
    if (!item)
        return;
    if (auto delegate = _delegate.lock())
        delegate->Callback_onItemClick(item->tid);
}
