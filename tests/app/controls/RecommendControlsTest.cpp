// The carousel's tiles and page dots and the channel row, against the stand-in service's pictures: which
// tiles show, which fetches run, and that a picture arriving late never lands on another item.

#include "app/network/ServiceFixture.h"

#include "cells/UCMusicCell.h"
#include "controls/RecPlaceView.h"
#include "controls/UIPicPageControl.h"
#include "model/RecommendInfo.h"
#include "model/TrackInfo.h"
#include "network/ImageUtil.h"

#include "foundation/RunLoop.h"
#include "foundation/Strings.h"
#include "ui/Button.h"
#include "ui/Image.h"
#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/Layer.h"
#include "ui/TestDriver.h"
#include "ui/Window.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// Keeps the tapped items in order, so that a test sees which item came and how often the view
// called.
class Taps : public RecPlaceViewDelegate {
public:
    void Callback_RecOnItemClick(const std::shared_ptr<RecommendInfo>& item) override
    {
        items.push_back(item);
    }
    std::vector<std::shared_ptr<RecommendInfo>> items;
};

class RecommendControlsTest : public nettest::ServiceFixture {
protected:
    void SetUp() override
    {
        nettest::ServiceFixture::SetUp();
        window = ui::Window::create();
        window->makeKeyAndVisible();
        page = RecPlaceView::initWithFrame({0, 100, 320, 112});
        window->addSubview(page);
    }
    // The view and its window go first, so that the view is gone before the base class takes the
    // service down.
    void TearDown() override
    {
        page.reset();
        window.reset();
        nettest::ServiceFixture::TearDown();
    }
    std::string picture(int id) const { return service->baseAddress() + fnd::format("/pics/rec/%d.jpg", id); }
    // An item starts without a picture. With an address, binding it starts a fetch; without one
    // there is nothing to ask for.
    std::shared_ptr<RecommendInfo> item(int id, bool withAddress = true)
    {
        auto rec = std::make_shared<RecommendInfo>();
        rec->setRID(id);
        rec->setRName("推荐" + std::to_string(id));
        if (withAddress)
            rec->setRPicpath(picture(id));
        return rec;
    }
    // Lets what is on its way on loopback come in.
    static void settle()
    {
        // The condition never holds, so this waits the full 0.3 seconds. That something does not
        // happen can only be checked after giving it time to happen.
        fnd::RunLoop::main().spinUntil([] { return false; }, 0.3);
    }
    // The tests compare pointers, so they rely on named() returning the same object for the same
    // name.
    static std::shared_ptr<ui::Image> somePicture() { return ui::Image::named("default_pic_b.png"); }
    // From here on the service holds picture requests back. heldStalls() counts those held,
    // clearFaults() lets later requests through but leaves the held ones waiting, and
    // releaseStalls() lets these go.
    void stallPictures()
    {
        catsvc::Fault stall;
        stall.stallAt = 0;
        service->setFault("picture", stall);
    }

    std::shared_ptr<ui::Window> window;
    std::shared_ptr<RecPlaceView> page;
    ui::TestDriver driver;
};

TEST_F(RecommendControlsTest, ATileShowsItsItemAndKeepsThePictureThatCameForIt)
{
    auto left = item(401);
    // The three arguments are the left, right and bottom tile; a null item hides its tile.
    page->bindData(left, nullptr, nullptr);
    EXPECT_FALSE(page->tile(0).frame->isHidden());
    EXPECT_TRUE(page->tile(1).frame->isHidden());
    EXPECT_TRUE(page->tile(2).frame->isHidden());
    EXPECT_EQ(page->tile(0).name->text(), "推荐401");
    // The placeholder stands in until the picture arrives.
    EXPECT_EQ(page->tile(0).image->image(), ui::Image::named("default_rcmd.png"));
    EXPECT_EQ(page->tile(0).frame->layer().cornerRadius(), 10);
    EXPECT_TRUE(page->tile(0).frame->clipsToBounds());
    ASSERT_TRUE(page->fetch(0));
    // The picture is stored in the item and not just shown in the tile, which is why binding the
    // same item again needs no fetch.
    ASSERT_TRUE(spinUntil([&] { return left->IMG() != nullptr; }));
    EXPECT_EQ(page->tile(0).image->image(), left->IMG());
    EXPECT_FALSE(page->fetch(0)) << "an answered fetch goes";

    // Bound again: the item has its picture, nothing is fetched.
    const int hits = service->hits("picture");
    auto right = item(501);
    right->setIMG(somePicture());
    page->bindData(left, right, nullptr);
    EXPECT_FALSE(page->fetch(0));
    EXPECT_FALSE(page->fetch(1));
    EXPECT_EQ(page->tile(1).image->image(), right->IMG());
    // Without an address there is nothing to fetch either.
    page->bindData(nullptr, nullptr, item(601, false));
    EXPECT_FALSE(page->fetch(2));
    EXPECT_TRUE(page->tile(0).frame->isHidden());
    // Gives a stray request time to reach the service before the hits are compared with the
    // earlier count.
    settle();
    EXPECT_EQ(service->hits("picture"), hits);
}

TEST_F(RecommendControlsTest, APictureThatArrivesAfterTheTileWasBoundAgainChangesNothing)
{
    struct Case {
        const char* what;
        bool nextHasPicture;
    } const cases[] = {{"to an item with its picture", true}, {"to an item still without one", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        stallPictures();
        auto first = item(402);
        page->bindData(first, nullptr, nullptr);
        // Waits until the request has reached the service. Bound again any sooner, the tile might
        // drop a fetch that was never sent, and no late answer would be tested.
        ASSERT_TRUE(spinUntil([&] { return service->heldStalls() == 1; }));
        auto next = item(c.nextHasPicture ? 502 : 403);
        if (c.nextHasPicture)
            next->setIMG(somePicture());
        page->bindData(next, nullptr, nullptr);
        // The second item's request may have been caught by the stall as well. Clearing the fault
        // and then releasing what is held lets both answers in, whichever way it went.
        service->clearFaults();
        service->releaseStalls();
        // Only an item that still lacks its picture gives an event to wait for; in the other case
        // settle() has to be enough.
        if (!c.nextHasPicture) {
            ASSERT_TRUE(spinUntil([&] { return next->IMG() != nullptr; }));
        }
        settle();
        // The late answer must neither show in the tile nor be stored in the item it was fetched
        // for.
        EXPECT_FALSE(first->IMG()) << "the first item never gets a picture through the new binding";
        EXPECT_EQ(page->tile(0).image->image(), next->IMG());
        if (c.nextHasPicture) {
            EXPECT_EQ(next->IMG(), somePicture()) << "nor does the picture of the new item change";
        }
    }
}

TEST_F(RecommendControlsTest, ATapTellsTheDelegateWhichItemAndTheDelegateIsNotKept)
{
    auto taps = std::make_shared<Taps>();
    page->setDelegate(taps);
    // Without addresses no fetch runs, so this test depends on touches alone.
    auto left = item(1, false);
    auto right = item(2, false);
    page->bindData(left, right, nullptr);
    // The right tile is tapped first, so the recorded order shows that each button reports its own
    // item and not merely the next one.
    driver.tap(*page->tile(1).button);
    driver.tap(*page->tile(0).button);
    ASSERT_EQ(taps->items.size(), 2u);
    EXPECT_EQ(taps->items[0], right);
    EXPECT_EQ(taps->items[1], left);
    driver.tap({80, 100 + 90}); // where the bottom tile would lie: it is hidden, the left tile takes it
    ASSERT_EQ(taps->items.size(), 3u);
    EXPECT_EQ(taps->items[2], left);

    std::weak_ptr<Taps> weak = taps;
    // This was the only owning pointer, so the object goes here unless the view holds one too.
    taps.reset();
    EXPECT_TRUE(weak.expired()) << "the view does not keep its owner alive";
    // With the delegate gone, a tap must simply do nothing.
    driver.tap(*page->tile(0).button);
}

TEST_F(RecommendControlsTest, ThePageDotsTakeThePicturesThatAreSet)
{
    auto normal = ui::Image::named("icon_page.png");
    auto current = ui::Image::named("icon_page_cl.png");
    // If both pictures were null, the comparisons below could pass without showing anything.
    ASSERT_TRUE(normal && current);
    struct Case {
        const char* what;
        bool setNormal, setCurrent;
    } const cases[]
        = {{"neither", false, false}, {"only the current page's", false, true}, {"both", true, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A new control for each case, so that no picture set in an earlier one carries over.
        auto dots = UIPicPageControl::create({0, 0, 320, 16});
        dots->setNumberOfPages(3);
        if (c.setNormal)
            dots->setImagePageStateNormal(normal);
        if (c.setCurrent)
            dots->setImagePageStateHighlighted(current);
        dots->setCurrentPage(1);
        dots->updateDots();
        const auto& all = dots->dots();
        ASSERT_EQ(all.size(), 3u);
        // Each kind of dot falls back to the standard one by itself: with only the current page's
        // picture set, dot 1 shows it while dots 0 and 2 stay standard.
        EXPECT_EQ(all[1]->image(), c.setCurrent ? current : ui::PageControl::standardDot(true));
        EXPECT_EQ(all[0]->image(), c.setNormal ? normal : ui::PageControl::standardDot(false));
        EXPECT_EQ(all[2]->image(), all[0]->image());
    }
}

TEST_F(RecommendControlsTest, AChannelRowShowsItsOwnPictureOnly)
{
    auto row = UCMusicCell::create();
    window->addSubview(row);
    EXPECT_EQ(row->imageViewChannel->layer().cornerRadius(), 7);
    // Makes a channel without a picture; the address decides whether binding it to the row starts
    // a fetch.
    auto channel = [&](int id, bool address) {
        auto t = std::make_shared<TrackInfo>();
        t->setTrkID(id);
        t->setType(1);
        t->setTrkName("栏目" + std::to_string(id));
        if (address)
            t->setTrkPicAddress(service->baseAddress() + fnd::format("/pics/part/%d.jpg", id));
        return t;
    };
    row->bindData(channel(101, false), 0);
    EXPECT_EQ(row->labelChannel->text(), "栏目101");
    EXPECT_EQ(row->lblDesc->text(), "");
    EXPECT_EQ(row->imageViewChannel->image(), ui::Image::named("default_pic_b.png"));
    EXPECT_FALSE(row->_imgUtil) << "no address, no fetch";
    EXPECT_EQ(row->imgLine->frame(), (ui::Rect {0, 49, 320, 1}));

    // Reused for another channel before the first picture came: the late answer changes nothing.
    stallPictures();
    row->bindData(channel(102, true), 1);
    ASSERT_TRUE(spinUntil([&] { return service->heldStalls() == 1; }));
    // Cleared before the next binding, so that channel 104 is answered at once while the request
    // for 102 is still held.
    service->clearFaults();
    auto shown = channel(104, true);
    shown->setSynopsis(std::string("百听不厌"));
    row->bindData(shown, 2);
    // The row lets go of its fetch once the answer is in. That alone does not prove a picture
    // came, so the image is compared with the placeholder next.
    ASSERT_TRUE(spinUntil([&] { return !row->_imgUtil; }));
    const auto picture = row->imageViewChannel->image();
    EXPECT_NE(picture, ui::Image::named("default_pic_b.png"));
    // Only now does the answer for 102 come in, after the picture of 104 is already showing.
    service->releaseStalls();
    settle();
    EXPECT_EQ(row->imageViewChannel->image(), picture);
    EXPECT_EQ(row->lblDesc->text(), "百听不厌");
    // A channel with its picture shows it at once.
    auto held = channel(103, true);
    held->setIMG(somePicture());
    // This channel has an address too, but the picture it already holds makes a fetch needless.
    row->bindData(held, 3);
    EXPECT_EQ(row->imageViewChannel->image(), somePicture());
    EXPECT_FALSE(row->_imgUtil);
}

} // namespace
