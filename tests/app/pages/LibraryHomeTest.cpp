// The online library home through the finger, against the stand-in service on the virtual clock: the
// category table, the carousel's pages, turns and taps, the category list, stale replies and the result of
// a setting shown on return.

#include "app/pages/LibraryFixture.h"

#include "cells/UCMusicCell.h"
#include "cells/UCTrackCell.h"
#include "common/RootHooks.h"
#include "controls/RecPlaceView.h"
#include "controls/UIPicPageControl.h"
#include "model/Global.h"
#include "model/RecommendInfo.h"
#include "model/TrackInfo.h"
#include "network/CMDHelper.h"

#include "device/Recorders.h"
#include "device/URLOpener.h"
#include "foundation/Bundle.h"
#include "foundation/RunLoop.h"
#include "ui/Button.h"
#include "ui/Image.h"
#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/TextField.h"

#include <gmock/gmock.h>

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

namespace ringtest {
namespace {

// Builds an item by hand, so that showRecommends can be given exact positions, types and addresses
// without a request to the service.
std::shared_ptr<RecommendInfo> recommend(std::int32_t id, std::int32_t position, std::int32_t type,
    const std::string& name, const std::string& url)
{
    auto rec = std::make_shared<RecommendInfo>();
    rec->setRID(id);
    rec->setPosition(position);
    rec->setRType(type);
    rec->setRName(name);
    rec->setRUrl(url);
    return rec;
}

class LibraryHomeTest : public LibraryTest {
protected:
    double carouselOffset() const { return home->scrollRec->contentOffset().x; }
    // Tile 0 is the left one and tile 1 the right. The pages are fetched on each call because
    // showRecommends replaces them.
    void tapTile(int page, int tile)
    {
        const auto pages = carouselPages();
        ASSERT_LT(static_cast<std::size_t>(page), pages.size());
        driver.tap(*pages[page]->tile(tile).button);
    }
};

TEST_F(LibraryHomeTest, TheSetupCategoryDecidesTheRequestsTheTitleAndTheSearchType)
{
    struct Case {
        std::int32_t category;
        const char* title;
        const char* position;
        const char* childobjtype;
        const char* restype;
        std::vector<std::string> categories;
    };
    const Case cases[] = {
        {1, "选取来电铃声", "4,5", "2", "21", {"热门推荐", "影视原声", "搞笑另类", "经典流行"}},
        {2, "选取短信铃声", "7,8", "3", "22", {"清脆提示", "节日祝福", "趣味音效"}},
        {3, "选取彩铃", "10,11", "4", "23", {"热门彩铃", "影视彩铃", "祝福彩铃"}},
    };
    // The loop's first round enters category 1 again, which asks for nothing, so its checks read
    // the requests made here.
    openHome(1);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.category);
        enterAgain(c.category);
        ASSERT_TRUE(spin([&] { return !home->_cmdRecs && !home->_cmdChannel; }));
        EXPECT_EQ(home->lblTopTitle->text(), c.title);
        EXPECT_EQ(requests("get_recommend").back()["position"], c.position);
        auto list = requests("get_partlist").back();
        EXPECT_EQ(list["superiorid"], "-1");
        EXPECT_EQ(list["childobjtype"], c.childobjtype);
        EXPECT_EQ(list["records"], "-1");
        EXPECT_EQ(categoryNames(), c.categories);
        EXPECT_EQ(home->strRestype, c.restype);
    }

    // Entering again with the same category, both lists held: nothing is asked.
    const auto recommends = requests("get_recommend").size();
    const auto lists = requests("get_partlist").size();
    enterAgain(3);
    advance(0.5);
    // A condition that stays false keeps the loops turning for the whole limit, giving an unwanted
    // request time to show up before the counts are compared.
    spin([] { return false; }, 0.2);
    EXPECT_EQ(requests("get_recommend").size(), recommends);
    EXPECT_EQ(requests("get_partlist").size(), lists);
    EXPECT_FALSE(home->_cmdRecs);
    EXPECT_FALSE(home->_cmdChannel);
}

TEST_F(LibraryHomeTest, TheCarouselPairsTheLeftAndRightPositionsPageByPage)
{
    // Category 1: positions 4 (401, 402, 403) and 5 (501, 502).
    openHome(1);
    const auto pages = carouselPages();
    // The longer side sets the number of pages: three items left and two right make three pages of
    // 320, hence the content width of 960.
    ASSERT_EQ(pages.size(), 3u);
    EXPECT_EQ(home->scrollRec->contentSize(), (ui::Size {960, 112}));
    EXPECT_EQ(pages[2]->frame(), (ui::Rect {640, 0, 320, 112}));
    EXPECT_EQ(pages[0]->item(0)->rID(), 401);
    EXPECT_EQ(pages[0]->item(1)->rID(), 501);
    EXPECT_EQ(pages[1]->item(0)->rID(), 402);
    EXPECT_EQ(pages[1]->item(1)->rID(), 502);
    EXPECT_EQ(pages[2]->item(0)->rID(), 403);
    EXPECT_FALSE(pages[2]->item(1)) << "the shorter side leaves its tile empty";
    EXPECT_TRUE(pages[2]->tile(1).frame->isHidden());
    EXPECT_FALSE(pages[2]->tile(0).frame->isHidden());
    EXPECT_TRUE(pages[0]->tile(2).frame->isHidden()) << "the library shows no bottom tile";
    EXPECT_EQ(pages[0]->tile(0).name->text(), "热门推荐");
    EXPECT_FALSE(home->pageControl->isHidden());
    EXPECT_EQ(home->pageControl->numberOfPages(), 3);

    // The tiles' pictures come from the service and stay with their items.
    ASSERT_TRUE(spin([&] { return pages[0]->item(0)->IMG() && pages[2]->item(0)->IMG(); }));
    EXPECT_EQ(pages[0]->tile(0).image->image(), pages[0]->item(0)->IMG());
    // A picture alone would not prove the download, since the placeholder is a picture too.
    EXPECT_NE(pages[0]->item(0)->IMG(), ui::Image::named("default_rcmd.png"));

    // A hand-made reply: positions 4, 4, 5 make two pages, (4a, 5) and (4b, none).
    home->showRecommends({recommend(1, 4, 2, "甲", "101"), recommend(2, 4, 2, "乙", "102"),
        recommend(3, 5, 2, "丙", "103"), recommend(9, 6, 2, "不在轮播", "104")});
    const auto paired = carouselPages();
    ASSERT_EQ(paired.size(), 2u);
    EXPECT_EQ(paired[0]->item(0)->rID(), 1);
    EXPECT_EQ(paired[0]->item(1)->rID(), 3);
    EXPECT_EQ(paired[1]->item(0)->rID(), 2);
    EXPECT_FALSE(paired[1]->item(1));
}

TEST_F(LibraryHomeTest, TheCarouselTurnsEveryThreeSecondsWrapsAndWaitsAfterAHandDrag)
{
    openHome(1);
    ASSERT_EQ(carouselPages().size(), 3u);
    // Each turn: 3 s of rest, then 0.3 s of scrolling animation before the next rest begins.
    advance(2.9);
    EXPECT_EQ(carouselOffset(), 0);
    // The clock now stands at 3.05 s, just past the turn at 3.0 s. The offset already reads its
    // final value although the animation still runs.
    advance(0.15);
    EXPECT_EQ(carouselOffset(), 320);
    EXPECT_EQ(home->pageControl->currentPage(), 1);
    EXPECT_EQ(home->pageControl->dots()[1]->image(), ui::Image::named("icon_page_cl.png"));
    EXPECT_EQ(home->pageControl->dots()[0]->image(), ui::Image::named("icon_page.png"));
    // The next turn is due at 3.0 + 0.3 + 3.0 = 6.3 s and the clock reaches 6.35 s; the one after
    // that is due at 9.6 s, with the clock at 9.65 s.
    advance(3.3);
    EXPECT_EQ(carouselOffset(), 640);
    advance(3.3);
    EXPECT_EQ(carouselOffset(), 0) << "after the last page the first";
    EXPECT_EQ(home->pageControl->currentPage(), 0);

    // A hand drag to the next page: the turn comes 3 s after the carousel has come to rest.
    advance(1.0);
    driver.scroll(*home->scrollRec, {280, 0});
    EXPECT_EQ(carouselOffset(), 320);
    EXPECT_EQ(home->pageControl->currentPage(), 1);
    // Without the drag the next turn would have come at 9.6 + 3.3 = 12.9 s. The clock is now at
    // 13.15 s or later and the page has not moved. The 0.9 s that follow make 3.4 s since the
    // drag, enough for the new 3 s of rest.
    advance(2.5);
    EXPECT_EQ(carouselOffset(), 320) << "the turn that was due has gone with the drag";
    advance(0.9);
    EXPECT_EQ(carouselOffset(), 640);

    // The category list scrolling does not touch the carousel's turns.
    advance(1.0);
    // This drag falls within the carousel's rest. If it restarted the wait, the 2.1 s after it
    // would be too short for the turn from the last page back to 0.
    driver.scroll(*home->tableBody, {0, 60});
    advance(2.1);
    EXPECT_EQ(carouselOffset(), 0);
}

TEST_F(LibraryHomeTest, TheCarouselTurnsOnlyWithTwoPagesAndForgetsATurnForPagesThatWent)
{
    openHome(1);
    home->showRecommends({recommend(1, 4, 2, "甲", "101")});
    // Long enough for about three turns, had one been scheduled.
    advance(10);
    EXPECT_EQ(carouselOffset(), 0) << "one page does not turn";
    home->showRecommends({});
    EXPECT_TRUE(home->pageControl->isHidden());
    advance(10);
    EXPECT_EQ(carouselOffset(), 0);

    // A turn pending for category 1's pages: the switch drops them, the new ones are late.
    home->showRecommends({recommend(1, 4, 2, "甲", "101"), recommend(2, 4, 2, "乙", "102")});
    // Leaves the turn of these two pages pending, with 1 s still to go when the category changes.
    advance(2.0);
    catsvc::Fault stall;
    // Holds back one reply from its very start, so category 2's pages can't arrive while the old
    // turn falls due.
    stall.stallAt = 0;
    stall.times = 1;
    service->setFault("get_recommend", stall);
    enterAgain(2);
    // 2 + 3 = 5 s is well past the 3 s of the old turn; with no pages left, the offset must not
    // move.
    advance(3.0);
    EXPECT_TRUE(carouselPages().empty());
    EXPECT_EQ(carouselOffset(), 0);
    service->releaseStalls();
}

TEST_F(LibraryHomeTest, ACategorySwitchDuringTheRequestsShowsOnlyTheNewCategory)
{
    openHome(2);
    enterAgain(1);
    // Category 1's replies are late: the service drips them.
    catsvc::Fault drip;
    drip.dripBytes = 32;
    drip.times = 1;
    // The loop has not turned since enterAgain(1), and the wait below confirms that both replies
    // are caught by the drip.
    service->setFault("get_partlist", drip);
    service->setFault("get_recommend", drip);
    // Both replies must be under way before the switch; otherwise there would be no stale answer
    // for the home to ignore.
    ASSERT_TRUE(spin([&] { return service->heldDrips() >= 2; }));
    const auto oldRecs = home->_cmdRecs;
    enterAgain(3);
    EXPECT_NE(home->_cmdRecs, oldRecs);
    // Lets the rest of category 1's replies through only now, when the home already belongs to
    // category 3.
    service->releaseDrips(1000);
    ASSERT_TRUE(spin([&] { return !home->_cmdRecs && !home->_cmdChannel; }));
    // Extra time after the new lists are in, so that a late stale reply would have its chance to
    // overwrite them before the checks.
    spin([] { return false; }, 0.3);
    advance(0.1);
    EXPECT_EQ(categoryNames(), (std::vector<std::string> {"热门彩铃", "影视彩铃", "祝福彩铃"}));
    const auto pages = carouselPages();
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_EQ(pages[0]->item(0)->rID(), 1001);
    EXPECT_EQ(home->lblTopTitle->text(), "选取彩铃");
}

TEST_F(LibraryHomeTest, TheCategoryListKeepsKindsUpToTwoAndACategoryOpensItsRingList)
{
    openHome(1);
    fnd::Value list = fnd::Value::array({});
    // Pairs of id and kind: 0, 1 and 2 are listed, while 3 and 7 are dropped, which leaves the
    // names of ids 1 to 3.
    for (const auto& [id, kind] : std::vector<std::pair<int, int>> {{1, 0}, {2, 1}, {3, 2}, {4, 3}, {5, 7}}) {
        fnd::Value row = fnd::Value::dictionary({});
        row.set("objid", id);
        row.set("name", "第" + std::to_string(id));
        row.set("type", kind);
        list.append(row);
    }
    home->showCategories(list);
    EXPECT_EQ(categoryNames(), (std::vector<std::string> {"第1", "第2", "第3"}));
    // Row 0 has kind 0 and row 1 has kind 1, and they are shown by different cell classes.
    EXPECT_TRUE(std::dynamic_pointer_cast<UCTrackCell>(home->tableBody->cellForRowAtIndexPath({0, 0})));
    EXPECT_TRUE(std::dynamic_pointer_cast<UCMusicCell>(home->tableBody->cellForRowAtIndexPath({0, 1})));

    // The detour over category 2 is needed: entering 1 directly would find both lists held, ask
    // for nothing and keep the hand-made rows.
    enterAgain(2);
    enterAgain(1);
    ASSERT_TRUE(spin([&] { return !home->_cmdRecs && !home->_cmdChannel; }));
    auto row = std::dynamic_pointer_cast<UCMusicCell>(home->tableBody->cellForRowAtIndexPath({0, 1}));
    ASSERT_TRUE(row);
    EXPECT_EQ(row->labelChannel->text(), "影视原声");
    EXPECT_EQ(row->lblDesc->text(), "荧幕里的经典旋律");
    driver.tap(*row);
    advance(0.5);
    // The home shows the one ring list it was given in openHome rather than making another.
    EXPECT_EQ(stack->currentController(), ringList);
    EXPECT_EQ(ringList->parentController(), home);
    EXPECT_EQ(ringList->lblTopDesc->text(), "影视原声");
    EXPECT_EQ(ringList->lblTopTitle->text(), "第一步：选取来电铃声");
    ASSERT_TRUE(spin([&] { return !ringList->_cmdRing; }));
    // The tapped category's own id goes out as the parent of the rings to list.
    EXPECT_EQ(requests("get_toplist").back()["superiorid"], "102");
    EXPECT_EQ(ringList->_listData.size(), 5u);
}

TEST_F(LibraryHomeTest, ATileOpensItsRingListItsSearchOrOnlyAWebAddress)
{
    openHome(1);
    // Type 2, "101": the ring list of node 101 named after the item.
    tapTile(0, 0);
    advance(0.5);
    EXPECT_EQ(stack->currentController(), ringList);
    EXPECT_EQ(ringList->lblTopDesc->text(), "热门推荐");
    // The node to list comes from the item's address, "101", while both other ids come from the
    // item's id, 401.
    EXPECT_EQ(ringList->_trk->partid(), 101);
    EXPECT_EQ(ringList->_trk->trkID(), 401);
    EXPECT_EQ(ringList->_trk->cid(), 401);
    const auto event = dev::Analytics::shared().events().front();
    EXPECT_EQ(event["category"].stringValue(), "推荐点击");
    EXPECT_EQ(event["action"].stringValue(), "热门推荐");
    EXPECT_EQ(event["label"].stringValue(), "来电铃声");
    // Going back makes the home the current page again, so that the taps below reach its carousel.
    driver.tap(*ringList->btnBack);
    advance(0.5);
    ASSERT_EQ(stack->currentController(), home);

    // Addresses: only the web's are opened; a list id is read as the leading integer.
    struct Case {
        std::int32_t type;
        const char* url;
        bool opens;
    } const cases[] = {
        {1, "http://127.0.0.1:1/web/event.html", true},
        {1, "HTTPS://example.org/a", true},
        {1, "tel:10086", false},
        {1, "cydia://package/com.example", false},
        {1, "javascript:alert(1)", false},
        {4, "http://127.0.0.1:1/other", false},
    };
    // The scheme is compared without regard to case, and the address is passed on as written. The
    // last case has a web address but type 4, so the type must fit as well.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        // Opened addresses pile up over the cases, so each case compares with the count before its
        // tap: one more, or no change.
        const auto before = dev::URLOpener::shared().openedURLs().size();
        home->showRecommends({recommend(7, 4, c.type, "链接", c.url)});
        tapTile(0, 0);
        const auto opened = dev::URLOpener::shared().openedURLs();
        ASSERT_EQ(opened.size(), before + (c.opens ? 1 : 0));
        if (c.opens) {
            EXPECT_EQ(opened.back(), c.url);
        }
        EXPECT_EQ(stack->currentController(), home);
    }
    // Leading blanks are skipped and reading stops at the first letter, so "  305abc" gives 305.
    home->showRecommends({recommend(8, 4, 2, "三零五", "  305abc")});
    tapTile(0, 0);
    advance(0.5);
    EXPECT_EQ(ringList->_trk->partid(), 305);
    driver.tap(*ringList->btnBack);
    advance(0.5);

    // Type 3: the panel opens on the results and searches the item's name 0.15 s later.
    home->showRecommends({recommend(9, 5, 3, "侠客行", "侠客行")});
    // Position 5 is the right side, so the item stands on tile 1 even though the left tile has
    // nothing.
    tapTile(0, 1);
    EXPECT_TRUE(home->isSearchViewShown());
    EXPECT_TRUE(home->baseTableView->superview());
    EXPECT_FALSE(home->scrollSearch->superview());
    EXPECT_EQ(home->txtSearch->text(), "侠客行");
    // The field is filled at once, but the search itself still waits for its delay.
    EXPECT_TRUE(requests("search_content").empty());
    // Has to come before waitForSearch, which would take the not yet started search for a finished
    // one.
    advance(0.2);
    ASSERT_TRUE(waitForSearch());
    ASSERT_FALSE(requests("search_content").empty());
    EXPECT_EQ(requests("search_content").back()["key"], "侠客行");
    EXPECT_EQ(requests("search_content").back()["restype"], "21");
    EXPECT_EQ(resultRows(), 1);
}

TEST_F(LibraryHomeTest, ASettingsResultIsShownHalfASecondAfterReturnEvenWhileTheCarouselTurns)
{
    // Results 1 and 3 bring the success dialog, 2 and 4 a failure toast followed by a call to
    // gotoInstallDebHome.
    struct Case {
        std::int32_t result;
        bool dialog;
    } const cases[] = {{1, true}, {3, true}, {2, false}, {4, false}};
    openHome(1);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.result);
        // Hook calls add up over the cases, so the check below looks for exactly one more than
        // this count.
        const auto hints = RootHooks::shared().calls("gotoInstallDebHome").size();
        auto other = std::make_shared<StandInPage>("别处");
        push(other);
        // Set while another page covers the home, so that the home picks it up when the pop brings
        // it back.
        Global::setRingtoneSetState(c.result);
        stack->doPopViewControllerAnimated(false);
        fnd::RunLoop::main().runUntilIdle();
        EXPECT_EQ(Global::getRingtoneSetState(), 0) << "shown once";
        // The carousel moves within the 0.5 s: its cancels name their own selector.
        driver.scroll(*home->scrollRec, {280, 0});
        // The drag has already used part of the half second, so the 0.2 s here stay below it and
        // the further 0.1 s pass it.
        advance(0.2);
        EXPECT_FALSE(dialogShowing());
        advance(0.1);
        if (c.dialog) {
            EXPECT_THAT(dialogTexts(), Contains(fnd::L("铃声设置成功！是否立即进行桌面刷新生效该条铃声？")));
            // The dialog has to be closed here, or the next case would find it showing before its
            // own delay is over.
            ASSERT_TRUE(tapDialogButton(fnd::L("否")));
        } else {
            EXPECT_EQ(toastText(), fnd::L("铃声设置失败"));
            // The hook is called a little after the toast appears, not together with it.
            advance(0.45);
            EXPECT_EQ(RootHooks::shared().calls("gotoInstallDebHome").size(), hints + 1);
        }
        // Leaves time for the toast and any pending steps to finish before the next result is set.
        advance(3.0);
    }
}

} // namespace
} // namespace ringtest
