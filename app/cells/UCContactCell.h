#pragma once

// UCContactCell: one row of the contact picker, 320 × 40: the contact's picture, its name and a selection
// mark. A tap (onClick, which the picker runs for a selected row) toggles the contact's selection flag and
// reports the contact to the delegate, which decides what the choice becomes and may change the flag again;
// refreshSelState shows the flag as it is now.

#include "cells/PageCell.h"

#include <memory>

namespace ui {
class ImageView;
class Label;
} // namespace ui
class ABContact;

class UCContactCellDelegate {
public:
    virtual ~UCContactCellDelegate() = default;
    virtual void Callback_onItemClick(const std::shared_ptr<ABContact>& contact) = 0;
};

class UCContactCell : public PageCell {
public:
    // The row as its interface file builds it ("UCContactCell").
    static std::shared_ptr<UCContactCell> create();
    UCContactCell();
    ~UCContactCell() override;

    using PageCell::bindData;
    // Keeps both (the delegate weakly): the name is the contact's contactName, else its first phone number,
    // else "未知"; the picture its thumbnail, else "phone_default.png"; the mark shows the selection flag.
    void bindData(
        const std::weak_ptr<UCContactCellDelegate>& delegate, const std::shared_ptr<ABContact>& contact);
    void onClick();
    void refreshSelState();

    const std::shared_ptr<ABContact>& contact() const { return _contact; }

    std::shared_ptr<ui::Label> lblName;
    std::shared_ptr<ui::ImageView> imgSel;
    std::shared_ptr<ui::ImageView> imgIcon;

private:
    void buildInterface();

    std::shared_ptr<ABContact> _contact;
    std::weak_ptr<UCContactCellDelegate> _delegate;
};
