#pragma once

// UCFriendCell: a table row of up to four friend items (picture, name, delete button) that takes presses
// as the friends grid does (FriendItemParts): a tap or a press released within 1.0 s inside its item is a
// click, a press held 1.0 s is a long press, and in delete mode the touch areas take no touches and every
// item but "me" (-1) and the add slot (0) shows its delete button and shakes. Each report carries the row's
// section. The friends page uses its grid; this row is the same item as a table cell.
//
// Its recognizers are made once with the row, so a reused row reports each press once.

#include "cells/FriendItemParts.h"
#include "cells/PageCell.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>

namespace ui {
class Button;
class Control;
class GestureRecognizer;
class ImageView;
class Label;
class View;
} // namespace ui

// Every operation is optional.
class UCFriendCellDelegate {
public:
    virtual ~UCFriendCellDelegate() = default;
    virtual void Callback_onItemLongPress() { }
    virtual void Callback_onItemClick(std::int32_t /*tid*/, std::int32_t /*section*/) { }
    virtual void Callback_onItemDel(std::int32_t /*tid*/, std::int32_t /*section*/) { }
};

class UCFriendCell : public PageCell {
public:
    static constexpr int kSlots = 4;

    // The row as its interface file builds it ("UCFriendCell").
    static std::shared_ptr<UCFriendCell> create();
    UCFriendCell();
    ~UCFriendCell() override;

    using PageCell::bindData;
    // isTemplate is not used. Slots without a description are hidden with id 0.
    void bindData(const std::weak_ptr<UCFriendCellDelegate>& delegate, bool isTemplate, std::int32_t section,
        bool hasShowDelBtn, const std::array<std::optional<FriendItemDic>, kSlots>& items);
    void doShowDelBtn(bool show);

    void onItemTap(ui::GestureRecognizer& recognizer);
    void onItemLongPress(ui::GestureRecognizer& recognizer);
    void triggerLongPress(ui::View& area);
    void clearViewBgColor(ui::View& area);
    void doItemClick(ui::View* area);
    void onDelClick(ui::Control* sender);

    std::int32_t tid(int slot) const { return m_tids[static_cast<std::size_t>(slot)]; }
    std::int32_t section() const { return _section; }

    std::array<std::shared_ptr<ui::View>, kSlots> viewItem;
    std::array<std::shared_ptr<ui::ImageView>, kSlots> imgIcon;
    std::array<std::shared_ptr<ui::View>, kSlots> viewTap;
    std::array<std::shared_ptr<ui::Button>, kSlots> btnDel;
    std::array<std::shared_ptr<ui::Label>, kSlots> lblName;

private:
    void buildInterface();
    // The slot whose touch area this is, or -1.
    int slotOf(const ui::View* area) const;
    void highlight(ui::View& area);

    std::array<std::int32_t, kSlots> m_tids {};
    std::int32_t _section {0};
    bool _hasItemClick {true};
    std::weak_ptr<UCFriendCellDelegate> _delegate;
};
