/*
 * Shows a channel's picture, name and description, fetching the picture only when the track does
 * not carry one. bindData drops the previous fetch, shows what is at hand and may start a new
 * fetch; Cache_GetImage later delivers the result and checks it against the track bound by then.
 * The track's id, passed along as the fetch key, links the two.
 */
#include "cells/UCMusicCell.h"

#include "model/TrackInfo.h"

#include "ui/Image.h"
#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/Layer.h"

namespace {

std::shared_ptr<ui::Label> makeLabel(ui::Rect frame, ui::Font font, ui::Color color)
{
    auto label = ui::Label::create(frame);
    label->setFont(std::move(font));
    label->setTextColor(std::move(color));
    label->setBackgroundColor(ui::Color::clear());
    return label;
}

} // namespace

std::shared_ptr<UCMusicCell> UCMusicCell::create()
{
    auto cell = std::make_shared<UCMusicCell>();
    cell->buildInterface();
    // Must follow buildInterface, which creates the picture view that this call styles.
    cell->awakeFromNib();
    return cell;
}

UCMusicCell::UCMusicCell()
    : PageCell("UCMusicCell")
{
}

void UCMusicCell::buildInterface()
{
    setFrame({0, 0, 320, 50});
    setSelectionStyle(ui::TableViewCellSelectionStyle::Gray);
    imageViewChannel = ui::ImageView::create({6, 4, 42, 42});
    imageViewChannel->setContentMode(ui::ContentMode::ScaleAspectFill);
    contentView()->addSubview(imageViewChannel);
    labelChannel = makeLabel({56, 7, 230, 18}, ui::Font::boldSystem(15), ui::Color::black());
    contentView()->addSubview(labelChannel);
    lblDesc = makeLabel({56, 28, 230, 14}, ui::Font::system(11), ui::Color::white(0.45));
    contentView()->addSubview(lblDesc);
    auto arrow = ui::ImageView::create({298, 18, 8, 14});
    arrow->setImage(ui::Image::named("list_icon_arrow.png"));
    contentView()->addSubview(arrow);
    imgLine = ui::ImageView::create({0, 49, 320, 1});
    imgLine->setImage(ui::Image::named("list_line.png"));
    contentView()->addSubview(imgLine);
}

void UCMusicCell::awakeFromNib()
{
    imageViewChannel->layer().setCornerRadius(7);
    imageViewChannel->setClipsToBounds(true);
    imageViewChannel->setBackgroundColor(ui::Color::rgba(0.945098, 0.945098, 0.945098, 1));
}

void UCMusicCell::bindData(const std::shared_ptr<TrackInfo>& trk, std::int32_t idx)
{
    _idx = idx;
    _trk = trk;
    // What the row asked for before is not this channel's picture.
    dropPictureFetch();
    // Returns after the old fetch was dropped, so a row without a track keeps its last look but
    // takes no late picture.
    if (!trk)
        return;
    labelChannel->setText(trk->trkName().value_or(""));
    lblDesc->setText(trk->synopsis().value_or(""));
    if (trk->IMG()) {
        imageViewChannel->setImage(trk->IMG());
    } else {
        // The default picture is set before the fetch, so a reused row does not show the former
        // channel's picture while waiting. With an empty address it simply stays.
        imageViewChannel->setImage(ui::Image::named("default_pic_b.png"));
        const std::string address = trk->trkPicAddress().value_or("");
        if (!address.empty())
            fetchPicture(address, trk->trkID(), idx);
    }
    imgLine->setFrame({0, 49, 320, 1});
}

void UCMusicCell::Cache_GetImage(ImageUtil* fetcher, const std::shared_ptr<ui::Image>& img,
    std::int32_t itemKey, std::int32_t /*arrIndex*/)
{
    if (!pictureFetchAnswered(fetcher))
        return;
    // Guards against an answer for an earlier track: if the picture was asked for under id 12 and
    // the row now holds id 30, it is ignored. A null image leaves the default picture in place.
    if (img && _trk && itemKey == _trk->trkID())
        imageViewChannel->setImage(img);
}
