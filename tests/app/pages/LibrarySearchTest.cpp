// The library search through the finger and the keyboard, against the stand-in service on the virtual
// clock: opening and closing the panel, the hot tags, searching by text and by tag, paging the results,
// acting on a result as in any ring list, the typing rule, and cancelling or failing requests.

#include "app/pages/LibraryFixture.h"

#include "cells/UCTrackCell.h"
#include "controls/ZELCellMenu.h"
#include "downloads/DownList.h"
#include "model/Global.h"
#include "model/TrackInfo.h"
#include "network/CMDHelper.h"
#include "player/PlayUtil.h"
#include "ringtones/RingtonesManager.h"

#include "device/Recorders.h"
#include "foundation/Bundle.h"
#include "foundation/RunLoop.h"
#include "foundation/Strings.h"
#include "ui/Button.h"
#include "ui/ImageView.h"
#include "ui/Keyboard.h"
#include "ui/Label.h"
#include "ui/ScrollView.h"
#include "ui/TextField.h"

#include <gmock/gmock.h>

using ::testing::Contains;

namespace ringtest {
namespace {

// Drives the library home's search panel by taps and typing, then reads the page's fields and the
// requests the service recorded. SetUp leaves the home open, so a test begins by opening the
// panel, through the field or openSearch(). From there the panel swaps between two faces, hot tags
// and results, told apart by showsHotTags() and showsResults(). Timed effects need advance(),
// which moves the virtual clock, while replies need spin() or waitForSearch(), so a check usually
// follows one or both. The request history builds up within a test, which is why counts and key
// lists cover everything sent so far.
class LibrarySearchTest : public LibraryTest {
protected:
    void SetUp() override
    {
        LibraryTest::SetUp();
        openHome(1);
    }
    // The frames the search bar's opening and closing move.
    std::vector<ui::Rect> barFrames() const
    {
        // The order matters: the panel test reads index 0 as viewTop, 1 as viewContent, 3 as
        // txtSearch and 6 as btnSearchCancel. A new frame belongs at the end.
        return {home->viewTop->frame(), home->viewContent->frame(), home->imgSearch_m->frame(),
            home->txtSearch->frame(), home->imgSearch_r->frame(), home->btnSearchClear->frame(),
            home->btnSearchCancel->frame()};
    }
    // In spite of its name, _onTagsPanel is true while results show. Both helpers also ask whether
    // the matching view is attached, so they are not opposites: if flag and views disagree, both
    // return false.
    bool showsResults() const { return home->_onTagsPanel && home->baseTableView->superview(); }
    bool showsHotTags() const { return !home->_onTagsPanel && home->scrollSearch->superview(); }
    ui::Button* hotTag(const char* word) const
    {
        // Subviews that are not buttons fail the cast and are skipped. The result is a plain
        // pointer into the panel's view tree, null when no tag has that title, so look it up again
        // after the tags may have been rebuilt.
        for (const auto& view : home->scrollSearch->subviews())
            if (auto* button = dynamic_cast<ui::Button*>(view.get()))
                if (button->titleForState(ui::ControlState::Normal) == word)
                    return button;
        return nullptr;
    }
    void cancel()
    {
        driver.tap(*home->btnSearchCancel);
        // Callers compare frames and start the next step right after cancel(), so the time for
        // closing is spent here.
        advance(0.35);
    }
    std::vector<std::string> searchKeys() const
    {
        std::vector<std::string> keys;
        // Gives one entry per search request in the order sent, as key@start. With 20 records a
        // page, "流行@20" is the second page of "流行".
        for (auto& args : requests("search_content"))
            keys.push_back(args["key"] + "@" + args["start"]);
        return keys;
    }
};

// Opens the panel three times: without tags, which asks for them once; with tags held, which asks
// nothing; and closed again before the delayed request is due.
TEST_F(LibrarySearchTest, TheFieldOpensThePanelLoadsTheHotTagsOnceAndCancelRestoresTheBar)
{
    const auto closed = barFrames();
    driver.tap(*home->txtSearch);
    EXPECT_TRUE(home->isSearchViewShown());
    EXPECT_TRUE(showsHotTags());
    EXPECT_TRUE(home->txtSearch->isFirstResponder()) << "the panel makes the field first responder";
    EXPECT_TRUE(ui::Keyboard::shared().isVisible());
    EXPECT_EQ(home->viewSearch->frame(), (ui::Rect {0, 50, 320, 410}));
    const auto open = barFrames();
    // The top bar moves up by its own height of 50 and the content grows from 410 to 460 to fill
    // the gap. The search view starts at y 50 and is 410 high, ending exactly at 460.
    EXPECT_EQ(open[0], (ui::Rect {0, -50, 320, 50}));
    EXPECT_EQ(open[1], (ui::Rect {0, 0, 320, 460}));
    // The field gives up the same 59 points by which the cancel button moves left, so the two stay
    // side by side.
    EXPECT_EQ(open[3].width(), closed[3].width() - 59);
    EXPECT_EQ(open[6].x(), closed[6].x() - 59);
    EXPECT_THAT(dev::Analytics::shared().pageViews(), Contains("/设置铃声/设置来电铃声/来电铃声搜索"));
    EXPECT_TRUE(home->btnSearchClear->isHidden());
    EXPECT_TRUE(hotTagRequests().empty()) << "the tags are asked for 0.15 s later";

    // 0.2 s passes the 0.15 s delay. The same delayed step reveals the clear button, which was
    // still hidden just before.
    advance(0.2);
    EXPECT_FALSE(home->btnSearchClear->isHidden());
    ASSERT_TRUE(spin([&] { return !home->_cmdHotTag; }));
    EXPECT_EQ(hotTagRequests().size(), 1u);
    const auto words = hotTagWords();
    ASSERT_EQ(words.size(), 16u);
    EXPECT_EQ(words.front(), "夏夜");
    EXPECT_EQ(words.back(), "流行");
    // 410 is the height of the search view, so the 16 tags need scrolling.
    EXPECT_GT(home->scrollSearch->contentSize().height, 410);

    // A touch between the tags ends editing.
    driver.tap({160, 20 + 460 - 10});
    EXPECT_FALSE(home->txtSearch->isFirstResponder());

    cancel();
    EXPECT_FALSE(home->isSearchViewShown());
    EXPECT_EQ(barFrames(), closed);
    EXPECT_FALSE(ui::Keyboard::shared().isVisible());
    EXPECT_TRUE(home->isFirstBeginEditing);

    // Opened again while online and holding the tags: no request; the frames come back exactly.
    driver.tap(*home->txtSearch);
    EXPECT_EQ(barFrames(), open);
    advance(0.3);
    // The condition is false on purpose: the loop runs its full 0.2 s, giving an unwanted request
    // time to show up before the count is checked.
    spin([] { return false; }, 0.2);
    EXPECT_EQ(hotTagRequests().size(), 1u);
    EXPECT_EQ(hotTagWords(), words);
    cancel();
    EXPECT_EQ(barFrames(), closed);

    // Closed before the 0.15 s are over: the pending call goes with the panel.
    home->_hotTags.clear();
    // With the tags just emptied, this opening would ask for them again if it lived past 0.15 s.
    // It is cancelled at 0.05 s, and the later 0.3 s carries the clock well beyond the due time.
    driver.tap(*home->txtSearch);
    advance(0.05);
    cancel();
    advance(0.3);
    EXPECT_TRUE(home->btnSearchClear->isHidden());
    EXPECT_EQ(hotTagRequests().size(), 1u);
}

// The search matches 45 rings, so it takes pages of 20, 20 and 5 starting at 0, 20 and 40.
TEST_F(LibrarySearchTest, ATypedSearchPagesByPullUpWithTheTextOfTheSearchShowing)
{
    openSearch();
    driver.type(" ");
    EXPECT_EQ(home->txtSearch->text(), "") << "an empty field takes no blank";
    driver.type("流行");
    driver.pressReturn();
    EXPECT_TRUE(showsResults());
    EXPECT_FALSE(home->txtSearch->isEnabled()) << "while the search runs";
    EXPECT_FALSE(home->txtSearch->isFirstResponder());
    EXPECT_EQ(toastText(), fnd::L("正在搜索..."));
    ASSERT_TRUE(waitForSearch());
    EXPECT_TRUE(home->txtSearch->isEnabled());
    EXPECT_THAT(
        dev::Analytics::shared().pageViews(), Contains("/设置铃声/设置来电铃声/来电铃声搜索/搜索结果页"));
    auto args = requests("search_content").back();
    EXPECT_EQ(args["keytype"], "1");
    EXPECT_EQ(args["restype"], "21");
    EXPECT_EQ(args["records"], "20");
    EXPECT_EQ(resultRows(), 20);
    EXPECT_EQ(home->_listData[0]->ringType(), 1) << "rows take the setup category's kind";
    ASSERT_TRUE(home->_refTableF);
    // Rows are 50 high, so the footer sits directly below the last of the 20, at y 1000.
    EXPECT_EQ(home->_refTableF->frame().y(), 20 * 50);
    EXPECT_TRUE(home->noResultsLabel->isHidden());

    // The field is edited but not searched: the next page is still the showing search's.
    driver.tap(*home->txtSearch);
    // The typed text is added to what is there, leaving "流行钢琴" in the field while the results
    // still belong to "流行". Paging with the field's text would mix two searches in one list.
    driver.type("钢琴");
    pullUpResults();
    ASSERT_TRUE(waitForSearch());
    EXPECT_EQ(resultRows(), 40);
    // Scrolling the results ends editing; pulling them down reaches no hot-tag header.
    EXPECT_FALSE(home->txtSearch->isFirstResponder());
    driver.scroll(*home->baseTableView, {0, -2000});
    advance(0.5);
    // The one request is the one made when the panel opened; pulling the results down has added
    // none.
    EXPECT_EQ(hotTagRequests().size(), 1u);
    pullUpResults();
    ASSERT_TRUE(waitForSearch());
    EXPECT_EQ(resultRows(), 45);
    EXPECT_EQ(searchKeys(), (std::vector<std::string> {"流行@0", "流行@20", "流行@40"}));
    EXPECT_FALSE(home->_haveMoreData);
    EXPECT_FALSE(home->_refTableF) << "no footer once every ring is in";

    // A search of what the field holds starts again at page 0.
    driver.tap(*home->txtSearch);
    driver.pressReturn();
    ASSERT_TRUE(waitForSearch());
    // The joined text is now the key and the start falls back to 0. It matches nothing, so the old
    // 45 rows go and the label takes their place.
    EXPECT_EQ(searchKeys().back(), "流行钢琴@0");
    EXPECT_EQ(resultRows(), 0);
    EXPECT_FALSE(home->noResultsLabel->isHidden());
    EXPECT_EQ(home->noResultsLabel->text(), "无相关数据");
}

TEST_F(LibrarySearchTest, AHotTagSearchesTheTagAndTheClearButtonReturnsToTheTags)
{
    openSearch();
    ui::Button* tag = hotTag("方言");
    ASSERT_TRUE(tag);
    driver.tap(*tag);
    EXPECT_EQ(home->txtSearch->text(), "方言");
    EXPECT_TRUE(showsResults());
    ASSERT_TRUE(waitForSearch());
    EXPECT_EQ(searchKeys(), (std::vector<std::string> {"方言@0"}));
    EXPECT_EQ(resultRows(), 3);
    // Three results are fewer than a page of 20, so there is nothing more to pull for.
    EXPECT_FALSE(home->_refTableF);

    driver.tap(*home->btnSearchClear);
    EXPECT_TRUE(showsHotTags());
    EXPECT_EQ(home->txtSearch->text(), "");
    EXPECT_TRUE(home->_listData.empty());
    // Clearing goes back one step, to the tags; closing the panel is left to the cancel button.
    EXPECT_TRUE(home->isSearchViewShown());
}

TEST_F(LibrarySearchTest, AResultActsLikeAnyRingList)
{
    openSearch();
    searchFor("侠客行");
    ASSERT_EQ(resultRows(), 1);
    // Holds its own reference to the ring, since the list's rows change as the menu opens and
    // closes.
    const auto ring = home->_listData[0];
    tapResult(0);
    // _lastRowIdx is the row of the open menu, inserted below the tapped ring: ring 0 gives menu
    // row 1 and two rows in total. A menu cannot stand at row 0, so 0 means that none is open.
    EXPECT_EQ(home->_lastRowIdx, 1);
    EXPECT_EQ(resultRows(), 2);
    advance(0.25);
    EXPECT_EQ(PlayUtil::getTrackID(), ring->trkID()) << "the preview starts 0.2 s after the tap";
    advance(0.1);

    // Set as the call ringtone: it downloads, then asks, installs and offers the restart.
    ui::Button* set = driver.findButton(fnd::L("设为电话铃声"));
    ASSERT_TRUE(set);
    driver.tap(*set);
    EXPECT_FALSE(home->txtSearch->isEnabled()) << "the page takes no touches while the ring downloads";
    ASSERT_TRUE(spin([&] { return ring->downloadStatus() == 4; }));
    advance(0.4);
    EXPECT_THAT(dialogTexts(),
        Contains(fnd::format(fnd::L("是否将'%@'设置为您的默认%@?"), "侠客行", fnd::L("来电铃声"))));
    ASSERT_TRUE(tapDialogButton(fnd::L("是")));
    EXPECT_THAT(dialogTexts(), Contains(fnd::L("铃声设置成功！是否立即进行桌面刷新生效该条铃声？")));
    const auto installed = RingtonesManager::newRingFileName(ring->trkID(), std::nullopt);
    ASSERT_TRUE(installed);
    EXPECT_TRUE(RingtonesManager::isRingtone(*installed));
    ASSERT_TRUE(tapDialogButton(fnd::L("否")));
    EXPECT_TRUE(home->txtSearch->isEnabled());

    // A second tap on the ring closes the menu and stops it.
    advance(0.5);
    tapResult(0);
    EXPECT_EQ(home->_lastRowIdx, 0);
    EXPECT_EQ(PlayUtil::getTrackID(), -1);
}

TEST_F(LibrarySearchTest, DeletingTheFirstCharacterClearsTheSearchOtherEditsAreKept)
{
    // Clearing depends on the edited range, counted in UTF-16 units, and not on whether the field
    // ends up empty. For "流行" the first backspace edits (1, 1) and keeps the results, the second
    // edits (0, 1) and clears them.
    struct Case {
        const char* search;
        int backspaces;
        const char* text;
        bool cleared;
    } const cases[] = {
        {"夏", 1, "", true}, // a CJK character is one unit: the edit at (0, 1) clears
        {"😀", 1, "", false}, // an emoji is two: (0, 2) is an ordinary edit
        {"流行", 1, "流", false},
        {"流行", 2, "", true},
    };
    openSearch();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.search);
        searchFor(c.search);
        ASSERT_TRUE(showsResults());
        driver.tap(*home->txtSearch);
        driver.backspace(c.backspaces);
        EXPECT_EQ(home->txtSearch->text(), c.text);
        EXPECT_EQ(showsHotTags(), c.cleared);
        // An uncleared search may simply have found nothing, so an empty list is accepted there
        // too.
        EXPECT_EQ(home->_listData.empty(), c.cleared || resultRows() == 0);
        // The field stays usable either way.
        driver.type("a");
        EXPECT_EQ(home->txtSearch->text(), std::string(c.text) + "a");
        // The UTF-16 length is at least the number of characters, so this many presses empties the
        // field. The last character removed is a one-unit one at position 0, which also brings the
        // tags back for the next case.
        driver.backspace(static_cast<int>(fnd::utf16Length(home->txtSearch->text())) + 1);
    }
}

TEST_F(LibrarySearchTest, CancellingARunningSearchDeliversNothingAndLeavesThePageUsable)
{
    openSearch();
    catsvc::Fault stall;
    // The reply is held back from its first byte, and for one request, so a later search is
    // answered normally.
    stall.stallAt = 0;
    stall.times = 1;
    service->setFault("search_content", stall);
    driver.type("流行");
    driver.pressReturn();
    // Waits until the service really holds the request; cancelling earlier could test a search
    // that had not been sent.
    ASSERT_TRUE(spin([&] { return service->heldStalls() == 1; }));
    EXPECT_FALSE(home->txtSearch->isEnabled());
    cancel();
    // Letting the reply go after the cancel, then running the loop, gives a late answer its chance
    // to reach the page.
    service->releaseStalls();
    spin([] { return false; }, 0.3);
    advance(0.5);
    EXPECT_TRUE(home->_listData.empty()) << "no reply reaches the results";
    EXPECT_TRUE(home->txtSearch->isEnabled());
    EXPECT_FALSE(toastShowing()) << "the cancelled search's notice goes with it";
    EXPECT_FALSE(home->isSearchViewShown());

    // The field opens the panel again and searches.
    driver.tap(*home->txtSearch);
    EXPECT_TRUE(home->isSearchViewShown());
    advance(0.2);
    searchFor("流行");
    EXPECT_EQ(resultRows(), 20);

    // Entering the library home again while a search runs closes the panel at once, usable.
    service->setFault("search_content", stall);
    driver.tap(*home->txtSearch);
    driver.pressReturn();
    ASSERT_TRUE(spin([&] { return service->heldStalls() == 1; }));
    enterAgain(1);
    EXPECT_FALSE(home->isSearchViewShown());
    EXPECT_TRUE(home->txtSearch->isEnabled());
    EXPECT_TRUE(home->isFirstBeginEditing);
    // Checked without advancing the clock: the content is back below the 50-point bar at once.
    EXPECT_EQ(home->viewContent->frame(), (ui::Rect {0, 50, 320, 410}));
    service->releaseStalls();
    driver.tap(*home->txtSearch);
    EXPECT_TRUE(home->isSearchViewShown());
}

// The service fails one page with status 500. The rows in place stay, and since the start does not
// move on, the next pull asks for 20 again, which is why "流行@20" appears twice.
TEST_F(LibrarySearchTest, AFailedPageEndsTheFooterAndTheFieldAndTheNextPullAsksAgain)
{
    openSearch();
    searchFor("流行");
    ASSERT_EQ(resultRows(), 20);
    catsvc::Fault failure;
    failure.httpStatus = 500;
    failure.times = 1;
    service->setFault("search_content", failure);
    pullUpResults();
    ASSERT_TRUE(waitForSearch());
    EXPECT_EQ(resultRows(), 20);
    EXPECT_TRUE(home->txtSearch->isEnabled());
    EXPECT_FALSE(home->_reloading_f) << "the footer is not left loading";
    pullUpResults();
    ASSERT_TRUE(waitForSearch());
    EXPECT_EQ(resultRows(), 40);
    EXPECT_EQ(searchKeys(), (std::vector<std::string> {"流行@0", "流行@20", "流行@20"}));
}

TEST_F(LibrarySearchTest, OfflineNoSearchIsSentAndTheHotTagsComeFromTheCache)
{
    openSearch();
    ASSERT_EQ(hotTagWords().size(), 16u);
    cancel();
    setOnline(false);
    // The first opening, made online, filled the reply cache. Emptying the page's own copy forces
    // the tags to be fetched again, which offline can succeed only from that cache.
    home->_hotTags.clear();
    driver.tap(*home->txtSearch);
    advance(0.2);
    ASSERT_TRUE(spin([&] { return !home->_cmdHotTag; }));
    advance(0.05);
    EXPECT_EQ(hotTagWords().size(), 16u) << "answered from the reply cache";
    driver.type("流行");
    driver.pressReturn();
    EXPECT_EQ(toastText(), fnd::L("您当前处于离线状态"));
    driver.tap(*hotTag("方言"));
    advance(0.1);
    // Neither the typed search nor the tapped tag gets as far as a request, and the panel stays on
    // its tags.
    EXPECT_TRUE(requests("search_content").empty());
    EXPECT_TRUE(showsHotTags());
}

} // namespace
} // namespace ringtest
