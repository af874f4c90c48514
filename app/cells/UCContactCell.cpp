/*
 * Builds the row's views once, fills them per contact, and turns a tap into a flipped selection
 * flag followed by a report. The flag lives in the contact, not in the row, so bindData, onClick
 * and refreshSelState read it from there whenever they set the mark. A row has to come from
 * create: the constructor leaves the views null, and the other methods use them without a check.
 */
#include "cells/UCContactCell.h"

#include "contacts/ABContact.h"

#include "foundation/Bundle.h"
#include "ui/Font.h"
#include "ui/Image.h"
#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/Layer.h"

std::shared_ptr<UCContactCell> UCContactCell::create()
{
    auto cell = std::make_shared<UCContactCell>();
    cell->buildInterface();
    return cell;
}

UCContactCell::UCContactCell()
    : PageCell("UCContactCell")
{
}

UCContactCell::~UCContactCell() = default;

void UCContactCell::buildInterface()
{
    setFrame({0, 0, 320, 40});
    imgIcon = ui::ImageView::create({10, 4, 32, 32});
    imgIcon->layer().setCornerRadius(4);
    imgIcon->setClipsToBounds(true);
    contentView()->addSubview(imgIcon);
    lblName = ui::Label::create({52, 0, 196, 40});
    lblName->setFont(ui::Font::system(16));
    lblName->setTextColor(ui::Color::white(0.15));
    lblName->setBackgroundColor(ui::Color::clear());
    contentView()->addSubview(lblName);
    // Left of the picker's side index.
    imgSel = ui::ImageView::create({256, 9, 22, 22});
    imgSel->setImage(ui::Image::named("contact_sel.png"));
    imgSel->setHidden(true);
    contentView()->addSubview(imgSel);
}

void UCContactCell::bindData(
    const std::weak_ptr<UCContactCellDelegate>& delegate, const std::shared_ptr<ABContact>& contact)
{
    _delegate = delegate;
    _contact = contact;
    // Without a contact the name, picture and mark are all reset, so a reused row shows nothing of
    // its former contact.
    if (!contact) {
        lblName->setText(fnd::L("未知"));
        imgIcon->setImage(ui::Image::named("phone_default.png"));
        imgSel->setHidden(true);
        return;
    }
    imgSel->setHidden(!contact->isSel());
    std::string name = contact->contactName();
    if (name.empty()) {
        const fnd::Array phones = contact->phoneArray();
        name = phones.empty() ? std::string() : phones.front().stringValue();
    }
    lblName->setText(name.empty() ? fnd::L("未知") : name);
    imgIcon->setImage(contact->smallImg() ? contact->smallImg() : ui::Image::named("phone_default.png"));
}

void UCContactCell::onClick()
{
    if (!_contact)
        return;
    // The flag is flipped before the report, so the delegate already sees the new choice. If it
    // changes the flag back, the mark set here is out of date until refreshSelState runs.
    _contact->setIsSel(!_contact->isSel());
    imgSel->setHidden(!_contact->isSel());
    if (auto delegate = _delegate.lock())
        delegate->Callback_onItemClick(_contact);
}

void UCContactCell::refreshSelState()
{
    imgSel->setHidden(!_contact || !_contact->isSel());
}
