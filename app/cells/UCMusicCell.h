#pragma once

// UCMusicCell: the row of a channel or category (kind 1) in the library home's category list, 320 × 50: the
// channel's picture, its name and its synopsis over a separator line. The base page's cell factory makes it.
//
// What is easy to get wrong: a reused row must not show the picture of the channel it showed before; every
// binding ends the running fetch, and only an answer of the row's live fetch for the row's channel shows.

#include "cells/PageCell.h"

#include <cstdint>
#include <memory>

namespace ui {
class Image;
class ImageView;
class Label;
} // namespace ui

class UCMusicCell : public PageCell {
public:
    // The row as its interface file builds it ("UCMusicCell"), then awakeFromNib.
    static std::shared_ptr<UCMusicCell> create();
    UCMusicCell();

    void bindData(const std::shared_ptr<TrackInfo>& trk, std::int32_t idx) override;
    void Cache_GetImage(ImageUtil* fetcher, const std::shared_ptr<ui::Image>& img, std::int32_t itemKey,
        std::int32_t arrIndex) override;

    std::shared_ptr<ui::ImageView> imageViewChannel;
    std::shared_ptr<ui::Label> labelChannel;
    std::shared_ptr<ui::Label> lblDesc;
    std::shared_ptr<ui::ImageView> imgLine;

private:
    void buildInterface();
    void awakeFromNib();
};
