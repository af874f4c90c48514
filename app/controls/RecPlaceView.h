#pragma once

// RecPlaceView: one page of the library home's carousel of recommendations, 320 × 112: three tiles (left,
// right, bottom), each a rounded frame with the item's picture, its name and a button over it. A tap on a
// tile tells the delegate which item it shows. The library home binds the left and the right tile of every
// page; the bottom tile, a wide banner over the page's lower half, shows only when it is given an item.
//
// What is easy to get wrong: a tile fetches its item's picture itself and keeps it in the item, so a later
// binding of the same item needs no fetch. Every binding ends the tiles' running fetches, and an answer
// counts only when it is the tile's live fetch and carries the key of the tile's item, so a picture that
// arrives late never shows on (or is kept by) another item. The delegate, the page that owns the carousel,
// is held weakly.
//
// Main thread only.

#include "network/CMDDelegate.h"

#include "ui/View.h"

#include <array>
#include <cstdint>
#include <memory>

namespace ui {
class Button;
class Control;
class Image;
class ImageView;
class Label;
} // namespace ui

class ImageUtil;
class RecommendInfo;

class RecPlaceViewDelegate {
public:
    virtual ~RecPlaceViewDelegate() = default;
    virtual void Callback_RecOnItemClick(const std::shared_ptr<RecommendInfo>& item) = 0;
};

class RecPlaceView : public ui::View, public CMDDelegate {
public:
    using Item = std::shared_ptr<RecommendInfo>;

    // The view with its content (the library home uses (320 × page, 0, 320, 112)).
    static std::shared_ptr<RecPlaceView> initWithFrame(ui::Rect frame);
    explicit RecPlaceView(ui::Rect frame);
    ~RecPlaceView() override;

    // The loaded content, built on first use.
    const std::shared_ptr<ui::View>& contentView();
    void setContentView(std::shared_ptr<ui::View> view) { _contentView = std::move(view); }
    // Builds the tiles and rounds their frames.
    void loadContentView();

    // The items of the left, right and bottom tile; none leaves a tile hidden.
    void bindData(Item rec0, Item rec1, Item rec2);
    // A tile's button (tag 0, 1 or 2).
    void onItemClick(ui::Control* button);
    void Cache_GetImage(ImageUtil* fetcher, const std::shared_ptr<ui::Image>& img, std::int32_t itemKey,
        std::int32_t arrIndex) override;

    std::shared_ptr<RecPlaceViewDelegate> delegate() const { return _delegate.lock(); }
    void setDelegate(const std::shared_ptr<RecPlaceViewDelegate>& delegate) { _delegate = delegate; }

    // One tile's outlets: its frame view, picture, button and name.
    struct Tile {
        std::shared_ptr<ui::View> frame;
        std::shared_ptr<ui::ImageView> image;
        std::shared_ptr<ui::Button> button;
        std::shared_ptr<ui::Label> name;
    };
    // 0 left, 1 right, 2 bottom.
    const Tile& tile(int index) const { return m_tiles.at(static_cast<std::size_t>(index)); }
    const Item& item(int index) const { return m_items.at(static_cast<std::size_t>(index)); }
    // The running picture fetch of a tile (none when none runs).
    const std::shared_ptr<ImageUtil>& fetch(int index) const
    {
        return m_fetches.at(static_cast<std::size_t>(index));
    }

private:
    void bindTile(std::size_t index, Item item);
    void dropFetch(std::size_t index);

    std::shared_ptr<ui::View> _contentView;
    std::array<Tile, 3> m_tiles;
    std::array<Item, 3> m_items;
    std::array<std::shared_ptr<ImageUtil>, 3> m_fetches;
    std::weak_ptr<RecPlaceViewDelegate> _delegate;
};
