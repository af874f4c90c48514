/*
 * Creates the message row's views in the constructor and copies a message into them on binding.
 * The message is stored first, because setLabelCircle takes the read state from the stored message
 * and not from an argument. The row does not watch the message: after its read state changes, the
 * colour stays until bindData or setLabelCircle is called again.
 */
#include "cells/UCMessageCell.h"

#include "model/MsgInfo.h"

#include "ui/Image.h"
#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/TextView.h"

namespace {

ui::Color rgb(int r, int g, int b)
{
    return ui::Color::rgba(r / 255.0, g / 255.0, b / 255.0);
}

} // namespace

std::shared_ptr<UCMessageCell> UCMessageCell::create()
{
    return std::make_shared<UCMessageCell>();
}

UCMessageCell::UCMessageCell()
    : ui::TableViewCell(ui::TableViewCellStyle::Default, kIdentifier)
{
    setFrame({0, 0, 320, 60});
    setSelectionStyle(ui::TableViewCellSelectionStyle::Gray);
    labelTitle = ui::Label::create({10, 6, 190, 20});
    labelTitle->setFont(ui::Font::boldSystem(14));
    labelTitle->setBackgroundColor(ui::Color::clear());
    labelTime = ui::Label::create({206, 7, 104, 18});
    labelTime->setFont(ui::Font::system(11));
    labelTime->setTextColor(ui::Color::whiteColor());
    labelTime->setTextAlignment(ui::TextAlignment::Center);
    textViewContent = ui::TextView::create({10, 28, 282, 26});
    textViewContent->setEditable(false);
    textViewContent->setScrollEnabled(false);
    textViewContent->setBackgroundColor(ui::Color::clear());
    // A touch on the text selects the row.
    textViewContent->setUserInteractionEnabled(false);
    textViewContent->setAutoresizingMask(ui::Autoresizing::FlexibleHeight);
    imageViewNext = ui::ImageView::create(ui::Image::named("more_icon_next.png"));
    imageViewNext->setFrame({296, 32, 16, 16});
    // Hidden until bindData meets a message of type 1.
    imageViewNext->setHidden(true);
    for (const auto& view : std::initializer_list<std::shared_ptr<ui::View>> {
             labelTitle, labelTime, textViewContent, imageViewNext})
        contentView()->addSubview(view);
}

void UCMessageCell::bindData(const std::shared_ptr<MsgInfo>& message)
{
    _message = message;
    // A null message replaces the stored one, but the texts, arrow and colour on screen stay as
    // they were.
    if (!message)
        return;
    labelTitle->setText(message->mTitle().value_or(""));
    labelTime->setText(message->mTime().value_or(""));
    textViewContent->setText(message->mContent().value_or(""));
    textViewContent->setFont(ui::Font::system(12));
    // A kept cell may have shown a message with an arrow before.
    imageViewNext->setHidden(message->mType() != 1);
    setLabelCircle(*labelTime, labelTime->frame());
}

void UCMessageCell::setLabelCircle(ui::View& view, ui::Rect /*leftFrame*/)
{
    view.layer().setCornerRadius(7);
    view.setClipsToBounds(true);
    // With no message bound the view takes the unread colour.
    const bool read = _message && _message->hasRead();
    view.setBackgroundColor(read ? rgb(187, 189, 191) : rgb(139, 197, 63));
}
