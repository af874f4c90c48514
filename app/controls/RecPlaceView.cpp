/*
 * Shows up to three recommended items as tiles and fetches the pictures they lack. Tiles, items
 * and fetches sit in parallel arrays under one index, which is also the button's tag, so a tap or
 * an arriving picture leads back to its item. Binding a tile first ends its old fetch, then shows
 * the item's own picture or a placeholder with a new fetch. The answer comes back through
 * Cache_GetImage(), which finds the tile by the fetcher's identity.
 */
#include "controls/RecPlaceView.h"

#include "model/RecommendInfo.h"
#include "network/ImageUtil.h"

#include "ui/Button.h"
#include "ui/Image.h"
#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/Layer.h"

#include <utility>

namespace {

// Left and right share the page; the bottom banner lies over its lower half.
const ui::Rect kTileFrames[3] = {{5, 5, 152, 102}, {163, 5, 152, 102}, {5, 57, 310, 50}};
constexpr double kNameHeight = 22;

} // namespace

// The content is built here and not in the constructor, because loadContentView() takes
// weak_from_this(), which is empty until a shared_ptr owns the view.
std::shared_ptr<RecPlaceView> RecPlaceView::initWithFrame(ui::Rect frame)
{
    auto view = std::make_shared<RecPlaceView>(frame);
    view->addSubview(view->contentView());
    return view;
}

RecPlaceView::RecPlaceView(ui::Rect frame)
    : ui::View(frame)
{
    setBackgroundColor(ui::Color::clear());
}

RecPlaceView::~RecPlaceView()
{
    for (std::size_t i = 0; i < m_fetches.size(); ++i)
        dropFetch(i);
}

const std::shared_ptr<ui::View>& RecPlaceView::contentView()
{
    if (!_contentView)
        loadContentView();
    return _contentView;
}

void RecPlaceView::loadContentView()
{
    _contentView = ui::View::create({0, 0, 320, 112});
    _contentView->setBackgroundColor(ui::Color::clear());
    // The tap handlers hold the view weakly; a strong pointer would make a cycle from view to
    // button to handler and keep the view alive for good.
    std::weak_ptr<ui::View> weak = weak_from_this();
    for (std::size_t i = 0; i < m_tiles.size(); ++i) {
        const ui::Rect frame = kTileFrames[i];
        Tile& tile = m_tiles[i];
        tile.frame = ui::View::create(frame);
        tile.frame->setBackgroundColor(ui::Color::whiteColor());
        tile.frame->layer().setCornerRadius(10);
        // ScaleAspectFill lets a picture reach past its frame; the clipping cuts it to the tile
        // and its rounded corners.
        tile.frame->setClipsToBounds(true);
        tile.frame->setHidden(true);
        tile.image = ui::ImageView::create({0, 0, frame.width(), frame.height()});
        tile.image->setContentMode(ui::ContentMode::ScaleAspectFill);
        tile.frame->addSubview(tile.image);
        tile.button = ui::Button::create({0, 0, frame.width(), frame.height()});
        tile.button->setTag(static_cast<int>(i));
        tile.button->addTarget(
            this,
            [weak](ui::Control* sender) {
                if (auto self = std::static_pointer_cast<RecPlaceView>(weak.lock()))
                    self->onItemClick(sender);
            },
            ui::ControlEvent::TouchUpInside);
        // The name lies on the button, so that a touch on it is the tile's.
        auto strip = ui::View::create({0, frame.height() - kNameHeight, frame.width(), kNameHeight});
        strip->setBackgroundColor(ui::Color::white(0, 0.45));
        strip->setUserInteractionEnabled(false);
        tile.button->addSubview(strip);
        tile.name = ui::Label::create({8, 0, frame.width() - 16, kNameHeight});
        tile.name->setFont(ui::Font::boldSystem(13));
        tile.name->setTextColor(ui::Color::whiteColor());
        tile.name->setBackgroundColor(ui::Color::clear());
        strip->addSubview(tile.name);
        tile.frame->addSubview(tile.button);
        _contentView->addSubview(tile.frame);
    }
}

void RecPlaceView::bindData(Item rec0, Item rec1, Item rec2)
{
    // Called for its effect: bindTile() uses the tile views without checking them, so they must be
    // built first.
    contentView();
    bindTile(0, std::move(rec0));
    bindTile(1, std::move(rec1));
    bindTile(2, std::move(rec2));
}

void RecPlaceView::bindTile(std::size_t index, Item item)
{
    // Whatever the tile asked for belongs to the item it showed.
    dropFetch(index);
    m_items[index] = std::move(item);
    const Item& rec = m_items[index];
    Tile& tile = m_tiles[index];
    if (!rec) {
        tile.frame->setHidden(true);
        return;
    }
    tile.frame->setHidden(false);
    tile.name->setText(rec->rName().value_or(""));
    // A picture already kept in the item is shown directly and no fetch starts.
    if (rec->IMG()) {
        tile.image->setImage(rec->IMG());
        return;
    }
    // The placeholder also removes the previous item's picture, and it stays if there is no
    // address or the fetch brings nothing.
    tile.image->setImage(ui::Image::named("default_rcmd.png"));
    const std::string address = rec->rPicpath().value_or("");
    if (address.empty())
        return;
    auto self = sharedSelf();
    if (!self)
        return;
    // This pointer shares ownership of the whole view but points to its CMDDelegate base.
    m_fetches[index] = ImageUtil::init(std::shared_ptr<CMDDelegate>(self, static_cast<CMDDelegate*>(this)));
    // The fetch is in its slot before it starts, so an answer given within this call would still
    // find its tile.
    m_fetches[index]->GetImage(address, rec->rID(), 0);
}

void RecPlaceView::dropFetch(std::size_t index)
{
    // The slot is emptied first and the local pointer keeps the fetch alive for both calls. The
    // delegate is removed before cancelling, so that cancelling cannot report back to this view.
    if (auto fetch = std::exchange(m_fetches[index], nullptr)) {
        fetch->set_delegate(nullptr);
        fetch->cancelConnection();
    }
}

void RecPlaceView::onItemClick(ui::Control* button)
{
    if (!button || button->tag() < 0 || button->tag() >= static_cast<int>(m_items.size()))
        return;
    // A copy, so the item outlives the callback even if the listener binds new items to the page.
    const Item rec = m_items[static_cast<std::size_t>(button->tag())];
    auto listener = delegate();
    if (rec && listener)
        listener->Callback_RecOnItemClick(rec);
}

void RecPlaceView::Cache_GetImage(ImageUtil* fetcher, const std::shared_ptr<ui::Image>& img,
    std::int32_t itemKey, std::int32_t /*arrIndex*/)
{
    if (!fetcher)
        return;
    // A fetcher that is in no slot belongs to an earlier binding, and its answer is ignored.
    for (std::size_t i = 0; i < m_fetches.size(); ++i) {
        if (m_fetches[i].get() != fetcher)
            continue;
        // The slot is freed whatever the result. This may release the last owner of fetcher, so it
        // is not used below.
        dropFetch(i);
        const Item& rec = m_items[i];
        if (img && rec && itemKey == rec->rID()) {
            rec->setIMG(img);
            m_tiles[i].image->setImage(img);
        }
        return;
    }
}
