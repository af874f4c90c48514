/*
 * Builds one grid item as a stack of subviews at fixed positions and fills it from a description.
 * The grid attaches the handlers afterwards and reads the ids stored here to tell which entry was
 * touched.
 */
#include "pages/people/ZELFriendItem.h"

#include "ui/Button.h"
#include "ui/Image.h"
#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/Layer.h"

ZELFriendItem::ZELFriendItem()
    : ui::View(ui::Rect {0, 0, 80, 96})
{
    setBackgroundColor(ui::Color::clear());
    imgIcon = ui::ImageView::create({10, 16, 60, 60});
    imgIcon->layer().setCornerRadius(10);
    imgIcon->setClipsToBounds(true);
    defaultIcon = ui::ImageView::create({5, 13, 70, 70});
    defaultIcon->setImage(ui::Image::named("default_icon_new.png"));
    defaultIcon->setUserInteractionEnabled(false);
    // Same frame and corner radius as the picture, so the grey of a press covers just the picture
    // and not the frame around it.
    viewTap = ui::View::create({10, 16, 60, 60});
    viewTap->setBackgroundColor(ui::Color::clear());
    viewTap->layer().setCornerRadius(10);
    btnDel = ui::Button::create({53, 5, 27, 27});
    btnDel->setBackgroundImage(ui::Image::named("uer_btn_delete.png"));
    // Hidden until the grid's doShowDelBtn shows it.
    btnDel->setHidden(true);
    lblName = ui::Label::create({2, 81, 76, 12});
    lblName->setFont(ui::Font::system(12));
    lblName->setTextColor(ui::Color::black());
    lblName->setTextAlignment(ui::TextAlignment::Center);
    lblName->setBackgroundColor(ui::Color::clear());
    addSubview(imgIcon);
    addSubview(defaultIcon);
    addSubview(viewTap);
    addSubview(btnDel);
    addSubview(lblName);
}

std::shared_ptr<ZELFriendItem> ZELFriendItem::doCreateItemWithDic(
    const FriendItemDic& dic, std::int32_t index)
{
    auto item = std::make_shared<ZELFriendItem>();
    // A description without a picture still gives a visible item.
    item->imgIcon->setImage(dic.img ? dic.img : ui::Image::named("default_pic_p.png"));
    item->idx = index;
    item->tid = frienditem::tidValue(dic);
    item->isTemplate = dic.isTemplate;
    item->lblName->setText(dic.displayName);
    return item;
}
