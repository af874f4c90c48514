#pragma once

// ZELFriendList: the friends grid, a scroll view of four columns of ZELFriendItems (80 × 96). It owns the
// presses (a tap or a press released within 1.0 s inside its item opens the item; a press held 1.0 s starts
// delete mode), delete mode (every item but "me" (-1) and the add slot (0) shakes and shows its delete
// button; taps and presses do nothing) and deletion, which removes the entry from the local record store,
// writes that store at once and slides the later items back one slot in 0.2 s.
//
// What is easy to get wrong: a reload keeps delete mode, and its new items come with the mode's buttons
// and shake; deletion walks only the grid's items (a scroll view holds other views too).

#include "cells/FriendItemParts.h"

#include "ui/View.h"

#include <cstdint>
#include <memory>
#include <variant>
#include <vector>

namespace ui {
class Control;
class GestureRecognizer;
class ScrollView;
} // namespace ui
class ABContact;
class TemplateInfo;
class ZELFriendItem;

// One entry of the grid: a person template or a friend contact.
using FriendEntry = std::variant<std::shared_ptr<TemplateInfo>, std::shared_ptr<ABContact>>;
using FriendEntries = std::vector<FriendEntry>;

class ZELFriendListDelegate {
public:
    virtual ~ZELFriendListDelegate() = default;
    virtual void Callback_onItemBeginEditState() = 0;
    virtual void Callback_onItemEndEditState() = 0;
    virtual void Callback_onItemClick(std::int32_t tid) = 0;
};

class ZELFriendList : public ui::View {
public:
    static std::shared_ptr<ZELFriendList> initWithFrame(ui::Rect frame);
    explicit ZELFriendList(ui::Rect frame);
    ~ZELFriendList() override;

    // Held weakly: the page that owns the grid is its delegate.
    void setDelegate(const std::weak_ptr<ZELFriendListDelegate>& delegate) { _delegate = delegate; }
    // Shows the list (shared with the page): items rebuilt, delete mode kept.
    void doLoadData(const std::shared_ptr<FriendEntries>& list);
    void doShowDelBtn(bool show);
    // Removes the first entry of that id and kind from the list and the store, and writes the store.
    bool removeItemWithObjID(std::int32_t objID, bool isTemplate);

    void onItemTap(ui::GestureRecognizer& recognizer);
    void onItemLongPress(ui::GestureRecognizer& recognizer);
    void triggerLongPress(ui::View& area);
    void doItemClick(ui::View& area);
    void clearViewBgColor(ui::View& area);
    void onBtnDelClick(ui::Control* sender);
    void onBgClick() { }

    bool isDelBtnShowing() const { return _isDelBtnShowing; }
    const std::shared_ptr<ui::ScrollView>& scrollBody() const { return m_scrollBody; }
    // The grid's items, in the scroll view's order.
    std::vector<std::shared_ptr<ZELFriendItem>> items() const;

    // The description of one entry (its picture and name as the grid shows them).
    static FriendItemDic describe(const FriendEntry& entry);

private:
    ZELFriendItem* itemOf(const ui::View* area) const;
    void highlight(ui::View& area);

    std::shared_ptr<FriendEntries> _listData;
    std::shared_ptr<ui::ScrollView> m_scrollBody;
    std::weak_ptr<ZELFriendListDelegate> _delegate;
    bool _isDelBtnShowing {false};
    bool _hasItemClick {true};
};
