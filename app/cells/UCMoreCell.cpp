/*
 * Shows one app and opens an address when its button is pressed. A row is filled in two
 * independent steps: bindProduct supplies the description, the icon and the record that holds the
 * addresses, while bindData supplies the name and the button's face. btnClick needs both, since it
 * reads the state from the button's title and the address from the record.
 */
#include "cells/UCMoreCell.h"

#include "common/WebAddress.h"
#include "model/RecommendInfo.h"

#include "foundation/Bundle.h"
#include "ui/Application.h"
#include "ui/Button.h"
#include "ui/Image.h"
#include "ui/ImageView.h"
#include "ui/Label.h"

std::shared_ptr<UCMoreCell> UCMoreCell::create()
{
    auto cell = std::make_shared<UCMoreCell>();
    // The row owns the button and the button owns this handler, so a shared pointer captured here
    // would form a cycle and the row would never be freed.
    UCMoreCell* self = cell.get();
    cell->m_actionButton->addTarget(
        self, [self](ui::Control* sender) { self->btnClick(sender); }, ui::ControlEvent::TouchUpInside);
    return cell;
}

UCMoreCell::UCMoreCell()
    : PageCell(kIdentifier)
{
    setFrame({0, 0, 320, 50});
    m_iconImg = ui::ImageView::create({8, 5, 40, 40});
    m_iconImg->setImage(ui::Image::named("apps_icon_default.png"));
    m_nameLabel = ui::Label::create({56, 5, 180, 22});
    m_nameLabel->setFont(ui::Font::boldSystem(15));
    m_nameLabel->setBackgroundColor(ui::Color::clear());
    m_infoLabel = ui::Label::create({56, 27, 180, 18});
    m_infoLabel->setFont(ui::Font::system(12));
    m_infoLabel->setTextColor(ui::Color::gray());
    m_infoLabel->setBackgroundColor(ui::Color::clear());
    m_actionButton = ui::Button::create({246, 11, 64, 28});
    m_actionButton->titleLabel()->setFont(ui::Font::boldSystem(14));
    for (const auto& view : std::initializer_list<std::shared_ptr<ui::View>> {
             m_iconImg, m_nameLabel, m_infoLabel, m_actionButton})
        contentView()->addSubview(view);
}

void UCMoreCell::bindProduct(const std::shared_ptr<RecommendInfo>& product)
{
    m_infoLabel->setText(product ? product->rSynopsis().value_or("") : std::string());
    if (!product)
        return;
    _product = product;
    // The two zero keys carry no meaning, as Cache_GetImage ignores both.
    fetchPicture(product->rPicpath().value_or(""), 0, 0);
}

void UCMoreCell::bindData(const std::string& name, bool appStatus)
{
    m_nameLabel->setText(name);
    m_nameLabel->setTextAlignment(ui::TextAlignment::Left);
    // With appStatus true the button reads "打开" over apps_btn_buy.png, and apps_btn_buy_cl.png
    // while pressed; with false it reads "免费" over the apps_btn_open pair.
    const char* face = appStatus ? "apps_btn_buy" : "apps_btn_open";
    m_actionButton->setTitle(fnd::L(appStatus ? "打开" : "免费"), ui::ControlState::Normal);
    m_actionButton->setBackgroundImage(
        ui::Image::named(std::string(face) + ".png"), ui::ControlState::Normal);
    m_actionButton->setBackgroundImage(
        ui::Image::named(std::string(face) + "_cl.png"), ui::ControlState::Highlighted);
    m_actionButton->setTitleColor(ui::Color::whiteColor(), ui::ControlState::Normal);
}

void UCMoreCell::btnClick(ui::Control* /*sender*/)
{
    const auto product = _product.lock();
    if (!product)
        return;
    // The title is the only record of appStatus, so the two texts compared here must stay the same
    // as those set in bindData. Any other title leaves the address unset and nothing opens.
    const std::string title = m_actionButton->currentTitle();
    std::optional<std::string> address;
    if (title == fnd::L("打开"))
        address = product->rUuid();
    else if (title == fnd::L("免费"))
        address = product->rUrl();
    if (address && isWebAddress(*address))
        ui::Application::shared().openURL(*address);
}

void UCMoreCell::Cache_GetImage(ImageUtil* fetcher, const std::shared_ptr<ui::Image>& img,
    std::int32_t /*itemKey*/, std::int32_t /*arrIndex*/)
{
    // The fetcher is checked before the image, so an answer without a picture still reaches
    // pictureFetchAnswered. The icon already shown then stays.
    if (!pictureFetchAnswered(fetcher) || !img)
        return;
    m_iconImg->setImage(img);
    m_iconImg->layer().setCornerRadius(4);
    m_iconImg->setClipsToBounds(true);
}
