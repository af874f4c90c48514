// The ring list and the ring actions of its base page, through the finger, against the stand-in service.

#include "app/pages/RingPageFixture.h"

#include "pages/ring/RingListController.h"

#include "cells/RoundProgressView.h"
#include "cells/UCTrackCell.h"
#include "common/Notices.h"
#include "common/RootHooks.h"
#include "contacts/ContactData.h"
#include "controls/ZELCellMenu.h"
#include "downloads/DownList.h"
#include "model/Global.h"
#include "model/LocalRecordManager.h"
#include "model/TrackInfo.h"
#include "player/PlayUtil.h"
#include "ringtones/RingtoneRecord.h"
#include "ringtones/RingtoneSet.h"
#include "ringtones/RingtonesManager.h"
#include "ringtones/SystemTonePaths.h"

#include "device/Recorders.h"
#include "foundation/Bundle.h"
#include "foundation/DateFormat.h"
#include "foundation/Files.h"
#include "foundation/RunLoop.h"
#include "foundation/Strings.h"
#include "ui/Button.h"
#include "ui/ImageView.h"
#include "ui/Label.h"

#include <gmock/gmock.h>

#include <chrono>
#include <numbers>

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::Not;

namespace ringtest {
namespace {

// Builds the smallest node a list can be bound to. The partid is what later goes out as superiorid
// in get_toplist, and type 1 is also the type a sub-category row has.
std::shared_ptr<TrackInfo> node(std::int32_t partid, const std::string& name)
{
    auto n = std::make_shared<TrackInfo>();
    n->setPartid(partid);
    n->setTrkName(name);
    n->setType(1);
    return n;
}

class RingListTest : public RingPageTest {
protected:
    // A list of the node in the category, pushed and loaded as the library home opens one.
    std::shared_ptr<RingListController> openList(std::int32_t partid, std::int32_t category)
    {
        // The category is put in the application state before the controller is made, and the page
        // is pushed before it gets its data. Keep this order, as the tests expect the page view
        // and the requests to match the category.
        Global::setSetupCategory(category);
        auto list = std::make_shared<RingListController>();
        stack->doPushViewController(list, false);
        list->setNavTitle("分类");
        list->bindData(node(partid, "分类"), category);
        // _cmdRing is held while a page request runs, so an empty one means the first reply has
        // been handled. EXPECT is used because an ASSERT can't stand in a function that returns a
        // value.
        EXPECT_TRUE(spin([&] { return !list->_cmdRing; }));
        return list;
    }
    int rows(const RingListController& list) const { return list.baseTableView->numberOfRowsInSection(0); }
    std::shared_ptr<UCTrackCell> cell(const RingListController& list, int row) const
    {
        // The cast gives null when the row has no cell or shows another kind of cell, so callers
        // must pass a ring's row that is on screen.
        return std::dynamic_pointer_cast<UCTrackCell>(list.baseTableView->cellForRowAtIndexPath({0, row}));
    }
    void tapRow(const RingListController& list, int row)
    {
        // A failed ASSERT here leaves only this helper, not the test that called it, so the test
        // goes on with its next line.
        auto c = list.baseTableView->cellForRowAtIndexPath({0, row});
        ASSERT_TRUE(c) << "row " << row << " is not on screen";
        driver.tap(*c);
    }
    ui::Button* menuButton(const char* title) const { return driver.findButton(fnd::L(title)); }
    // The request arguments of the service's last call of that name.
    std::map<std::string, std::string> lastArgs(const std::string& service) const
    {
        // The parameter hides the fixture's member of the same name, hence this->. With no such
        // request the map is empty, and reading a key from it gives an empty string that fails the
        // comparison instead of crashing.
        const auto request = this->service->lastRequest(service);
        return request ? request->args : std::map<std::string, std::string> {};
    }
    // Pulls the table up past its end, as far as the footer asks, and lets go.
    void pullUp(RingListController& list)
    {
        auto& table = *list.baseTableView;
        // The target offset is 50 past the last full screen, and the scroll takes a distance, so
        // the current offset is taken off. With a content height of 1000, bounds of 400 and an
        // offset of 600, the target is 650 and the finger moves 50.
        const double past = table.contentSize().height - table.bounds().height() + 50;
        driver.scroll(table, {0, past - table.contentOffset().y});
    }
    // The distance is relative, so this pulls past the top only when the table already stands
    // there.
    void pullDown(RingListController& list) { driver.scroll(*list.baseTableView, {0, -90}); }
    // Steps virtual time while the loopback stream arrives, until the condition holds.
    bool playUntil(const std::function<bool()>& condition, double virtualLimit = 20)
    {
        // The default limit gives about 400 steps of 0.05 s. Each step first lets real events in
        // and then moves virtual time, and the last return catches a condition that came true in
        // the final step.
        for (double t = 0; t < virtualLimit; t += 0.05) {
            if (condition())
                return true;
            spin(condition, 0.05);
            advance(0.05);
        }
        return condition();
    }
    std::shared_ptr<TrackInfo> row(const RingListController& list, int index) const
    {
        // The index counts the menu row too: with a menu at 4, the ring that was at 5 is found at
        // 6. The returned pointer keeps the ring alive when the list is later replaced, and at()
        // throws on an index outside the list.
        return list._listData.at(index);
    }
};

TEST_F(RingListTest, PagesThroughACategoryByTwentiesAndSortsByHotOrNew)
{
    auto list = openList(101, 1);
    EXPECT_EQ(rows(*list), 20);
    EXPECT_THAT(dev::Analytics::shared().pageViews(), Contains("/设置铃声/设置来电铃声/分类"));
    auto args = lastArgs("get_toplist");
    EXPECT_EQ(args["toptype"], "1");
    EXPECT_EQ(args["objtype"], "1");
    EXPECT_EQ(args["superiorid"], "101");
    EXPECT_EQ(args["start"], "0");
    EXPECT_EQ(args["records"], "20");
    ASSERT_TRUE(list->_refTableF);
    // The footer starts right under the rows: 20 rows of 50 put it at 1000.
    EXPECT_EQ(list->_refTableF->frame().y(), 20 * 50);

    pullUp(*list);
    ASSERT_TRUE(spin([&] { return rows(*list) == 40; }));
    // start is the number of rings already loaded, so the second page asks from 20 and the third
    // from 40.
    EXPECT_EQ(lastArgs("get_toplist")["start"], "20");
    pullUp(*list);
    // The third page brings only 5 rings, fewer than the 20 asked for, and that ends the paging.
    ASSERT_TRUE(spin([&] { return rows(*list) == 45; }));
    EXPECT_EQ(lastArgs("get_toplist")["start"], "40");
    EXPECT_FALSE(list->_haveMoreData);
    EXPECT_FALSE(list->_refTableF) << "no footer once every ring is in";

    // Newest first: page 0 again, of the same node.
    const std::int32_t hottest = row(*list, 0)->trkID();
    ASSERT_TRUE(driver.findButton(fnd::L("最新")));
    driver.tap(*driver.findButton(fnd::L("最新")));
    // The list held 45 rows before the tap, so 20 rows show that the new order replaced them and
    // was not added below.
    ASSERT_TRUE(spin([&] { return !list->_cmdRing && rows(*list) == 20; }));
    args = lastArgs("get_toplist");
    EXPECT_EQ(args["toptype"], "2");
    EXPECT_EQ(args["start"], "0");
    EXPECT_EQ(args["superiorid"], "101");
    EXPECT_NE(row(*list, 0)->trkID(), hottest);
    EXPECT_EQ(row(*list, 0)->ringType(), 1) << "rings take the kind of the category";
}

TEST_F(RingListTest, ATapOpensTheMenuAndPreviewsTheRingASecondTapClosesItAndStops)
{
    auto list = openList(101, 1);
    // The ring and its cell are taken before the tap, so the later checks follow the same objects
    // while a row is inserted beneath them.
    const auto ring = row(*list, 3);
    auto ringCell = cell(*list, 3);
    tapRow(*list, 3);
    // _lastRowIdx is the row of the menu, one below the tapped ring, so a ring at 3 gives 4. A
    // menu can't stand at row 0, which leaves 0 free to mean that no menu is open.
    EXPECT_EQ(list->_lastRowIdx, 4);
    EXPECT_TRUE(row(*list, 4)->isMenu());
    EXPECT_EQ(rows(*list), 21);
    EXPECT_EQ(cell(*list, 3), ringCell) << "the tapped row keeps its cell";
    EXPECT_FALSE(ringCell->imgMenu->isHidden());
    EXPECT_FALSE(list->baseTableView->isUserInteractionEnabled()) << "no touches while the menu opens";

    // The steps add up to 0.15, 0.25 and 0.35 s after the tap. They fall on either side of the
    // preview at 0.2 s and of the return of touches at 0.3 s.
    advance(0.15);
    EXPECT_NE(PlayUtil::getTrackID(), ring->trkID()) << "the preview waits 0.2 s";
    advance(0.1);
    EXPECT_EQ(PlayUtil::getTrackID(), ring->trkID());
    EXPECT_FALSE(list->baseTableView->isUserInteractionEnabled());
    advance(0.1);
    EXPECT_TRUE(list->baseTableView->isUserInteractionEnabled()) << "touches come back after 0.3 s";
    // The player's reports reach the ring's row: its round progress moves on.
    EXPECT_TRUE(playUntil([&] {
        // Being visible is not enough: the arc's end must have moved more than 0.05 radians past
        // -π/2, which needs real progress from the player.
        return !ringCell->_progressView->isHidden()
            && ringCell->_progressView->angleView()->endAngle() > -std::numbers::pi / 2 + 0.05;
    })) << "the progress is drawn";

    // The menu lies below the ring, so the ring is still at row 3 for the second tap.
    tapRow(*list, 3);
    EXPECT_EQ(list->_lastRowIdx, 0);
    EXPECT_EQ(rows(*list), 20);
    EXPECT_TRUE(ringCell->imgMenu->isHidden());
    EXPECT_EQ(PlayUtil::getTrackID(), -1) << "closing stops the ring and forgets it";
    EXPECT_FALSE(PlayUtil::isPlaying());
    // Closing doesn't hold touches back as opening does; they are on at once, with no time
    // advanced.
    EXPECT_TRUE(list->baseTableView->isUserInteractionEnabled());
}

TEST_F(RingListTest, TheMenuMovesToTheTappedRing)
{
    auto list = openList(101, 1);
    tapRow(*list, 3);
    // Touches are off for 0.3 s after a menu opens, so a tap made sooner would not reach the
    // table.
    advance(0.4);
    const auto sixth = row(*list, 6); // shown at row 5 once the menu at 4 goes
    tapRow(*list, 6);
    // The old menu at 4 goes first, which moves the tapped ring from 6 to 5, and the new menu is
    // put right below it at 6.
    EXPECT_EQ(list->_lastRowIdx, 6);
    EXPECT_EQ(row(*list, 5), sixth);
    EXPECT_TRUE(cell(*list, 3)->imgMenu->isHidden());
    EXPECT_FALSE(cell(*list, 5)->imgMenu->isHidden());
    advance(0.4);
    EXPECT_EQ(PlayUtil::getTrackID(), sixth->trkID());

    // This ring is above the open menu, so its row doesn't shift: it stays at 1 and the menu comes
    // to 2.
    const auto second = row(*list, 1);
    tapRow(*list, 1);
    EXPECT_EQ(list->_lastRowIdx, 2);
    // One menu at a time: 20 rings and a single menu row.
    EXPECT_EQ(rows(*list), 21);
    advance(0.4);
    EXPECT_EQ(PlayUtil::getTrackID(), second->trkID());
    // The footer stands under the rows: 20 rings of 50 and the menu row of 40.
    ASSERT_TRUE(list->_refTableF);
    EXPECT_EQ(list->_refTableF->frame().y(), 21 * 50 - 10);
}

// Setting a ring that is not on disk as the default: it downloads with the menu's progress while the rest
// of the page takes no touches, then the setting asks, installs and offers the restart.
struct DefaultCase {
    std::int32_t category;
    std::int32_t partid;
    const char* button;
    // Fills the second placeholder of the confirmation question; the first takes the ring's name.
    const char* word;
    // The home screen preference that must name the installed ring by its GUID.
    const char* preferencesKey;
    // Compared without regard to order.
    const char* points[2];
};

class SetDefaultTest : public RingListTest, public ::testing::WithParamInterface<DefaultCase> { };

TEST_P(SetDefaultTest, DownloadsFirstThenConfirmsInstallsAndOffersTheRestart)
{
    const DefaultCase& c = GetParam();
    // The ring's data comes in portions of 16384 bytes that the test lets go itself, so the page
    // can be examined in the middle of a download. The fault must be in place before the button
    // starts the request.
    catsvc::Fault drip;
    drip.dripBytes = 16384;
    service->setFault("get_play", drip);
    auto list = openList(c.partid, c.category);
    const auto ring = row(*list, 0);
    // A ring already on disk would skip the download and ask at once, leaving nothing of the first
    // half to test.
    ASSERT_FALSE(DownList::isDownload(*ring));
    tapRow(*list, 0);
    advance(0.4);
    ASSERT_TRUE(menuButton(c.button));
    driver.tap(*menuButton(c.button));
    advance(0.4);

    // Downloading: the progress face, the rows masked and deaf.
    EXPECT_TRUE(list->_zelCellMenu->viewDown->superview());
    EXPECT_FALSE(cell(*list, 2)->isUserInteractionEnabled());
    EXPECT_FALSE(list->baseTableView->isScrollEnabled());
    // The menu is at row 1, so row 2 is the next ring. Had the tap been taken, the menu would have
    // moved and _lastRowIdx would no longer be 1.
    tapRow(*list, 2);
    EXPECT_EQ(list->_lastRowIdx, 1) << "a masked row takes no tap";
    // Two portions, 32768 bytes, give some progress without finishing the ring, so the percentage
    // can be read while it stands still.
    service->releaseDrips(2);
    ASSERT_TRUE(spin([&] { return ring->downloadProgress() > 0; }));
    // The progress is a fraction and the label shows whole percent: 0.25 reads as 25%.
    EXPECT_EQ(list->_zelCellMenu->lblProcess->text(),
        fnd::format("%@ %.0f%%", fnd::L("下载中"), ring->downloadProgress() * 100.0));
    service->releaseDrips(100);
    // Status 4 is a finished download; from here the 0.3 s wait for the stored action runs.
    ASSERT_TRUE(spin([&] { return ring->downloadStatus() == 4; }));
    EXPECT_TRUE(list->_zelCellMenu->lastView->superview()) << "the buttons are back";
    EXPECT_TRUE(cell(*list, 2)->isUserInteractionEnabled());
    EXPECT_TRUE(LocalRecordManager::getDownTrkWithId(ring->trkID()));

    // 0.3 s later the stored action asks.
    advance(0.25);
    // At 0.25 s after the download nothing may be asked yet; the next step reaches 0.35 s, past
    // the delay.
    EXPECT_FALSE(dialogShowing());
    advance(0.1);
    const std::string question
        = fnd::format(fnd::L("是否将'%@'设置为您的默认%@?"), ring->trkName().value_or(""), fnd::L(c.word));
    EXPECT_THAT(dialogTexts(), Contains(question));
    ASSERT_TRUE(tapDialogButton(fnd::L("是")));

    EXPECT_THAT(dialogTexts(), Contains(fnd::L("铃声设置成功！是否立即进行桌面刷新生效该条铃声？")));
    // The installed file's name is looked up by the ring's ID and may be absent, so it is asserted
    // before it is dereferenced below.
    const auto installed = RingtonesManager::newRingFileName(ring->trkID(), std::nullopt);
    ASSERT_TRUE(installed);
    EXPECT_TRUE(RingtonesManager::isRingtone(*installed));
    // Ties the two files together: the GUID filed under the installed name in the ringtone list
    // must be the one the preference refers to, behind the prefix itunes:.
    const std::string guid = ringtoneList()["Ringtones"][*installed]["GUID"].stringValue();
    EXPECT_EQ(homeScreenPreferences()[c.preferencesKey].stringValue(), "itunes:" + guid);
    // This answers the second dialog, the offer to restart, and not the question answered above.
    ASSERT_TRUE(tapDialogButton(fnd::L("是")));
    EXPECT_EQ(dev::HomeScreen::shared().restartCount(), 1);

    EXPECT_THAT(points(2), ::testing::UnorderedElementsAre(c.points[0], c.points[1]));
    const auto views = dev::Analytics::shared().pageViews();
    EXPECT_THAT(views, Contains("/为我"));
    EXPECT_THAT(views, Contains("/为我/完成"));
}

// The last argument names each case after its category, so a failing run ends in CallRingtone or
// SMSTone instead of an index.
INSTANTIATE_TEST_SUITE_P(Categories, SetDefaultTest,
    ::testing::Values(DefaultCase {1, 101, "设为电话铃声", "来电铃声", "ringtone", {"200", "202"}},
        DefaultCase {2, 201, "设为短信铃声", "短信铃声", "sms-sound-identifier", {"210", "212"}}),
    [](const auto& info) { return info.param.category == 1 ? "CallRingtone" : "SMSTone"; });

TEST_F(RingListTest, AFailedDownloadGivesThePageBackWithoutActing)
{
    catsvc::Fault refused;
    refused.httpStatus = 404;
    service->setFault("get_play", refused);
    auto list = openList(101, 1);
    const auto ring = row(*list, 0);
    tapRow(*list, 0);
    advance(0.4);
    driver.tap(*menuButton("设为电话铃声"));
    // Status 6 is a failed download, here caused by the 404.
    ASSERT_TRUE(spin([&] { return ring->downloadStatus() == 6; }));
    EXPECT_EQ(Notices::loadingLabel()->text(), fnd::L("文件下载失败"));
    EXPECT_FALSE(list->pendingDownloadTrkID());
    EXPECT_TRUE(list->_zelCellMenu->lastView->superview());
    // Well past the 0.3 s after which a successful download would run its stored action.
    advance(1.0);
    EXPECT_FALSE(dialogShowing()) << "no action runs after a failure";
    // The menu is still open at 1, so row 2 holds the second ring. The old menu goes, that ring
    // moves up to 1 and its menu opens at 2.
    tapRow(*list, 2);
    EXPECT_EQ(list->_lastRowIdx, 2) << "the page takes touches again";
}

TEST_F(RingListTest, CancellingADownloadDropsThatRingOnlyAndIsNoFailure)
{
    catsvc::Fault stall;
    // The transfer stops after 4096 bytes and stays unfinished until the stalls are released, so
    // the cancel meets a download that is under way.
    stall.stallAt = 4096;
    service->setFault("get_play", stall);
    auto list = openList(101, 1);
    const auto ring = row(*list, 0);
    tapRow(*list, 0);
    advance(0.4);
    driver.tap(*menuButton("设为电话铃声"));
    advance(0.4);
    // Waits until the download list has really taken up a ring; otherwise the cancel could come
    // before any transfer began.
    ASSERT_TRUE(spin([] { return DownList::instance()->getCurrentTrack() != nullptr; }));
    ASSERT_TRUE(list->_zelCellMenu->btnCancel->superview());
    driver.tap(*list->_zelCellMenu->btnCancel);
    // Released only after the cancel, so that any late data arrives for a ring the list has
    // already dropped.
    service->releaseStalls();
    advance(0.4);

    EXPECT_FALSE(DownList::instance()->getTrackAtID(ring->trkID())) << "the ring left the download list";
    EXPECT_FALSE(list->pendingDownloadTrkID());
    EXPECT_TRUE(list->_zelCellMenu->lastView->superview()) << "the buttons are back";
    // There may be no notice at all, so the label is checked for null before its text is compared.
    EXPECT_FALSE(Notices::loadingLabel() && Notices::loadingLabel()->text() == fnd::L("文件下载失败"));
    // The condition is never true, so this spins for its whole 0.3 s.
    spin([] { return false; }, 0.3); // what the stalled transfer might still send
    advance(1.0);
    EXPECT_FALSE(dialogShowing()) << "the cancelled action never runs";
    EXPECT_FALSE(DownList::isDownload(*ring));
    // With the menu at 1, row 3 is the third ring; it moves up to 2 and its menu opens at 3.
    tapRow(*list, 3);
    EXPECT_EQ(list->_lastRowIdx, 3) << "the page takes touches again";
}

// The contact picker and the ringtone maker open with the ring once it is on disk, told to come back to the
// ring list as they are made.
TEST_F(RingListTest, TheContactAndMakerButtonsOpenTheirPagesWithTheRing)
{
    auto list = openList(101, 1);
    const auto ring = row(*list, 1);
    tapRow(*list, 1);
    advance(0.4);
    driver.tap(*menuButton("联系人铃声"));
    ASSERT_TRUE(spin([&] { return ring->downloadStatus() == 4; }));
    // The download is finished here, but the stored action still has its 0.3 s to wait, so no page
    // has been opened yet.
    EXPECT_TRUE(root.calls.empty()) << "the picker waits for the download";
    advance(0.4);
    ASSERT_EQ(root.calls.size(), 1u);
    EXPECT_EQ(root.calls[0], "gotoContactView " + std::to_string(ring->trkID()));
    // The entry type is recorded at the moment of the call, which shows that it was set before the
    // page was opened.
    EXPECT_EQ(root.entryTypes[0], 2);

    // Cleared so that the 2 found after the next tap must come from the maker button and can't be
    // left over from the picker.
    Global::setEntryType(0);
    driver.tap(*menuButton("DIY铃声制作"));
    ASSERT_EQ(root.calls.size(), 2u) << "on disk now: at once";
    EXPECT_EQ(root.calls[1], "gotoRecordView " + std::to_string(ring->trkID()));
    EXPECT_EQ(root.entryTypes[1], 2);
    EXPECT_FALSE(PlayUtil::isPlaying());
    EXPECT_THAT(points(1), ElementsAre("200"));
    const auto views = dev::Analytics::shared().pageViews();
    EXPECT_THAT(views, Contains("/为TA人"));
    EXPECT_THAT(views, Contains("/DIY铃声制作"));
}

TEST_F(RingListTest, AFailedInstallShowsTheFailureAndOpensTheInstallHint)
{
    auto list = openList(101, 1);
    const auto ring = row(*list, 0);
    putOnDisk(*ring);
    // A ringtone list the installer must not overwrite.
    ASSERT_TRUE(fnd::files::write(std::string(SystemTonePaths::ringtoneList), "not a property list"));
    tapRow(*list, 0);
    advance(0.4);
    driver.tap(*menuButton("设为电话铃声"));
    ASSERT_TRUE(dialogShowing()) << "a ring on disk asks at once";
    ASSERT_TRUE(tapDialogButton(fnd::L("是")));

    EXPECT_THAT(dialogTexts(), Not(Contains(fnd::L("铃声设置成功！是否立即进行桌面刷新生效该条铃声？"))))
        << "never the success dialog";
    EXPECT_EQ(Notices::loadingLabel()->text(), fnd::L("铃声设置失败"));
    EXPECT_FALSE(RingtonesManager::getDefaultRingtoneName());
    // No hint at 0.35 s and exactly one at 0.45 s, so it opens between the two, after the failure
    // notice has been up for a while.
    advance(0.35);
    EXPECT_TRUE(RootHooks::shared().calls("gotoInstallDebHome").empty());
    advance(0.1);
    EXPECT_EQ(RootHooks::shared().calls("gotoInstallDebHome").size(), 1u);
    // The last two leave together; the service may take them in either order.
    EXPECT_THAT(points(3), ::testing::UnorderedElementsAre("200", "202", "201"));
}

// Contact-editing mode: the choice is applied at once for the selected person and the stack returns to the
// friend detail page, which finds the result in the application state.
struct EditCase {
    const char* what;
    // Selects the person ID -1, for which the ring also becomes the default ringtone.
    bool ownPhone;
    bool withContact;
    // The state left for the friend page: 1 when the ring was applied to the phone or a contact, 2
    // when there was no contact to apply it to.
    std::int32_t result;
};

class EditModeTest : public RingListTest, public ::testing::WithParamInterface<EditCase> { };

TEST_P(EditModeTest, AppliesTheRingAtOnceAndGoesBackToTheFriend)
{
    const EditCase& c = GetParam();
    // 0 stands for nobody selected and stays so in the template case.
    std::int32_t person = 0;
    if (c.ownPhone)
        person = -1;
    else if (c.withContact)
        person = ContactData::contactsArray(false).at(0)->recordID();
    Global::setSelRecoID(person);
    Global::setEditRingtoneState(true);
    // The friend page is pushed before the list and so lies under it; the list must come back to
    // this very object.
    root.friendDetail = std::make_shared<StandInPage>("好友详情");
    push(root.friendDetail);
    auto list = openList(101, 1);
    const auto ring = row(*list, 2);
    putOnDisk(*ring);

    tapRow(*list, 2);
    advance(0.4);
    // Edit mode offers a single confirming button in place of the one that sets the default.
    ASSERT_TRUE(menuButton("确认更换"));
    EXPECT_FALSE(menuButton("设为电话铃声"));
    driver.tap(*menuButton("确认更换"));
    advance(0.4);

    EXPECT_FALSE(dialogShowing());
    EXPECT_EQ(Global::getRingtoneSetState(), c.result);
    EXPECT_EQ(stack->currentController(), root.friendDetail);
    EXPECT_EQ(list->_lastRowIdx, 0);
    EXPECT_EQ(PlayUtil::getTrackID(), -1);
    const std::string installed = *RingtonesManager::newRingFileName(ring->trkID(), std::nullopt);
    // Only the own phone case may touch the default ringtone; a contact's ring is recorded under
    // that person's ID instead.
    if (c.ownPhone)
        EXPECT_EQ(RingtonesManager::getDefaultRingtoneName(), installed);
    else
        EXPECT_FALSE(RingtonesManager::getDefaultRingtoneName());
    if (c.withContact) {
        auto tone = RingtoneSet::shared()->ringRecordWithRecoID(person);
        ASSERT_TRUE(tone);
        EXPECT_EQ(tone->fileName(), installed);
    }
    EXPECT_THAT(points(1), ElementsAre("200"));
}

INSTANTIATE_TEST_SUITE_P(People, EditModeTest,
    ::testing::Values(EditCase {"OwnPhone", true, false, 1}, EditCase {"AContact", false, true, 1},
        EditCase {"ATemplateWithoutContact", false, false, 2}),
    [](const auto& info) { return std::string(info.param.what); });

TEST_F(RingListTest, AResultLeftByAnotherPageIsShownOnceOnReturn)
{
    Global::setSetupCategory(1);
    // The result must be waiting before the page is shown, as it is picked up on appearing. No
    // data is bound, because the notice doesn't depend on the list.
    Global::setRingtoneSetState(4);
    auto list = std::make_shared<RingListController>();
    push(list);
    // The notice is due between 0.45 and 0.55 s after the push, and the hint between 0.85 and 0.95
    // s.
    advance(0.45);
    EXPECT_FALSE(Notices::loadingLabel() && Notices::loadingLabel()->text() == fnd::L("铃声设置失败"));
    advance(0.1);
    ASSERT_TRUE(Notices::loadingLabel());
    EXPECT_EQ(Notices::loadingLabel()->text(), fnd::L("铃声设置失败"));
    advance(0.3);
    EXPECT_TRUE(RootHooks::shared().calls("gotoInstallDebHome").empty());
    advance(0.1);
    EXPECT_EQ(RootHooks::shared().calls("gotoInstallDebHome").size(), 1u);
    // Taking the result resets it to 0, which keeps a later appearance from showing it again.
    EXPECT_EQ(Global::getRingtoneSetState(), 0);

    // Shown again (a page above it goes): nothing more.
    push(std::make_shared<StandInPage>("上层"));
    stack->doPopViewControllerAnimated(false);
    advance(1.0);
    EXPECT_EQ(RootHooks::shared().calls("gotoInstallDebHome").size(), 1u) << "shown once";
}

TEST_F(RingListTest, LeavingWithTheMenuOpenStopsThePreviewThatWasDue)
{
    auto list = openList(101, 1);
    const auto ring = row(*list, 1);
    tapRow(*list, 1);
    // Leaves at 0.1 s, before the preview due at 0.2 s; the full second that follows would let it
    // start if it were still pending.
    advance(0.1);
    driver.tap(*list->btnBack);
    advance(1.0);
    EXPECT_NE(PlayUtil::getTrackID(), ring->trkID()) << "no preview after the page left";
    EXPECT_EQ(list->_lastRowIdx, 0);
    EXPECT_EQ(stack->currentController(), home);
}

TEST_F(RingListTest, ASubCategoryOpensAChildListThatGoesAgainOnBack)
{
    auto list = openList(103, 1);
    // Rows of type 1 are sub-categories: a tap opens a child list where a ring would open its
    // menu.
    ASSERT_EQ(row(*list, 0)->type(), 1);
    tapRow(*list, 0);
    advance(0.4);
    auto child = std::dynamic_pointer_cast<RingListController>(stack->currentController());
    ASSERT_TRUE(child);
    EXPECT_NE(child, list);
    ASSERT_TRUE(spin([&] { return !child->_cmdRing; }));
    auto args = lastArgs("get_toplist");
    EXPECT_EQ(args["objtype"], "0");
    // The child asks for the contents of the tapped row, so its superiorid is that row's partid
    // and not 103.
    EXPECT_EQ(args["superiorid"], std::to_string(row(*list, 0)->partid()));
    EXPECT_EQ(child->_curSetupCategory, 1);
    EXPECT_EQ(child->lblTopDesc->text(), row(*list, 0)->trkName());

    std::weak_ptr<RingListController> gone = child;
    driver.tap(*child->btnBack);
    // The test's own reference has to go, or the weak pointer could not expire even after the
    // stack and the parent list had let the child go.
    child.reset();
    advance(0.4);
    EXPECT_EQ(stack->currentController(), list);
    EXPECT_FALSE(list->_childListController);
    EXPECT_TRUE(gone.expired());
}

TEST_F(RingListTest, PullingDownAsksTheServiceAgainOnlineAndSaysSoOffline)
{
    auto list = openList(101, 1);
    const int before = service->hits("get_toplist");
    // Replies cached until now are older than the pull.
    env().setWallTime(
        std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count() + 60);
    pullDown(*list);
    // Waits for both the new request to be counted and its reply to be handled; an empty _cmdRing
    // alone could also mean that nothing had started.
    ASSERT_TRUE(spin([&] { return service->hits("get_toplist") == before + 1 && !list->_cmdRing; }));
    EXPECT_EQ(lastArgs("get_toplist")["start"], "0");
    EXPECT_FALSE(list->_reloading_h);

    setOnline(false);
    pullDown(*list);
    // Read without spinning or advancing: the offline notice appears at once, and the unchanged
    // hit count shows that no request was sent.
    EXPECT_EQ(Notices::loadingLabel()->text(), fnd::L("您当前处于离线状态"));
    EXPECT_EQ(service->hits("get_toplist"), before + 1);
    // The header stays open for a moment after the offline pull and is back to normal within 0.6
    // s.
    advance(0.6);
    EXPECT_EQ(list->_refTableH->state(), DreloRefreshTableHeaderView::kNormal);
    EXPECT_EQ(rows(*list), 20) << "the list stays";
}

} // namespace
} // namespace ringtest
