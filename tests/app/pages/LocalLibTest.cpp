// The local library: its tabs, the two lists in manage and pick mode, deleting, clearing and the one-time
// merge of the rings this application installed in the system ringtone library.

#include "app/pages/RingPageFixture.h"

#include "pages/ring/LocalLibHomeController.h"
#include "pages/ring/LocalListController.h"

#include "cells/UCTrackCell.h"
#include "device/Recorders.h"
#include "downloads/DownList.h"
#include "model/Global.h"
#include "model/LocalRecordManager.h"
#include "model/TrackInfo.h"
#include "player/PlayUtil.h"
#include "ringtones/RingtonesManager.h"
#include "ringtones/SystemTonePaths.h"

#include "foundation/Bundle.h"
#include "foundation/Files.h"
#include "foundation/PropertyList.h"
#include "foundation/UserDefaults.h"
#include "ui/Button.h"
#include "ui/ImageView.h"
#include "ui/Label.h"

#include <gmock/gmock.h>

using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace ringtest {
namespace {

// Tests the local library page on real files: helpers put rings on disk and in the record store,
// openLibrary() shows the page, and the checks compare the list, the folders and the saved
// property lists. Downloads and recordings are separate lists with separate stores, "dl.plist" and
// "diy.plist". A ring may also have a second copy registered in the system ringtone library, and
// much of the code is about which copy a deletion touches. Records, and the settings for pick
// mode, are put in place before the page opens, because its lists are filled by doLoadData().
class LocalLibTest : public RingPageTest {
protected:
    // A downloaded ring: its file in the data folder and its record in the store; registered: also
    // installed in the system ringtone library.
    std::shared_ptr<TrackInfo> downloaded(
        std::int32_t id, const std::string& name, std::int32_t ringType, bool registered = false)
    {
        auto track = catalogueRing(id, name, ringType);
        putOnDisk(*track);
        LocalRecordManager::doAddTrkDown(track);
        if (registered) {
            // EXPECT and not ASSERT, because a fatal assertion returns without a value and cannot
            // stand in a function that returns the track. The installer reads the file from the
            // download path, so it must be on disk by now.
            EXPECT_EQ(RingtonesManager::setAsRingtone(DownList::getTrackPath(*track), id, std::nullopt, name),
                RingtonesManager::kDone);
        }
        return track;
    }
    // A recording made from ring id: its own file in the data folder's "Record" folder.
    std::shared_ptr<TrackInfo> recording(
        std::int32_t id, const std::string& recordID, const std::string& name, std::int32_t ringType)
    {
        auto track = catalogueRing(id, name, ringType);
        // The record ID tells apart recordings made from the same ring, which share a track ID.
        // The file is named after the recording, so two recordings in a test need different names
        // or the second would use the first one's path.
        track->setTrkRecordID(recordID);
        track->setTargetFilePath(Global::getDocumentFile() + "/Record/" + name + ".m4r");
        // The copy's destination is read back from the track, so the path has to be set first. The
        // service must have a file for this ring ID, as the result is dereferenced unchecked.
        EXPECT_TRUE(fnd::files::copy(*service->ringFilePath(id), *track->targetFilePath()));
        LocalRecordManager::doAddTrkDIY(track);
        return track;
    }
    std::shared_ptr<LocalLibHomeController> openLibrary()
    {
        auto library = std::make_shared<LocalLibHomeController>();
        push(library);
        // Loads explicitly after the push; tests call doLoadData() again later to see what a
        // reload changes.
        library->doLoadData();
        return library;
    }
    static std::vector<std::string> names(const LocalListController& list)
    {
        std::vector<std::string> out;
        // An open menu is an entry of the list like the rings, so it shows up here as "<menu>" and
        // shifts the rows after it. A ring without a name becomes an empty string.
        for (const auto& t : list._listData)
            out.push_back(t->isMenu() ? "<menu>" : t->trkName().value_or(""));
        return out;
    }
    std::shared_ptr<UCTrackCell> cell(const LocalListController& list, int row) const
    {
        // Null when the table has no cell at that row or when the cell is of another kind, such as
        // a menu row.
        return std::dynamic_pointer_cast<UCTrackCell>(list.baseTableView->cellForRowAtIndexPath({0, row}));
    }
    // Swipes the row and taps its delete button; false when none was offered.
    bool swipeDelete(const LocalListController& list, int row)
    {
        auto c = list.baseTableView->cellForRowAtIndexPath({0, row});
        if (!c)
            return false;
        // A negative x swipes to the left. The button is then searched for by its title, so false
        // can mean a missing row as well as a row that offers no delete; check that the row exists
        // before relying on false.
        driver.swipe(*c, -80, 0);
        auto* button = driver.findButton("删除");
        if (!button)
            return false;
        driver.tap(*button);
        return true;
    }
    static std::string installedPath(
        std::int32_t id, const std::optional<std::string>& recordID = std::nullopt)
    {
        // The installer's file name is made from the ring ID and, for a recording, its record ID.
        // Leave the record ID out for a download.
        return std::string(SystemTonePaths::ringtoneFolder) + "/"
            + *RingtonesManager::newRingFileName(id, recordID);
    }
    static int storedCount(const char* name)
    {
        // Reads the saved file and not the list in memory, so it proves that a change was written.
        // -1 means that the file could not be read, which keeps it distinct from a saved but empty
        // list, 0.
        const auto list = fnd::plist::readFile(LocalRecordManager::filePath(name));
        return list ? static_cast<int>((*list)["list"].size()) : -1;
    }
};

TEST_F(LocalLibTest, ADownloadedRingIsListedAfterARestart)
{
    downloaded(1003, "雨后彩虹", 1);
    ASSERT_TRUE(LocalRecordManager::saveDownToDisk());
    // A new run reads the store back.
    LocalRecordManager::resetForTests();
    // The records in memory were dropped just before, so what the list shows next can have come
    // only from the file saved above.
    LocalRecordManager::doLoadAll();

    auto library = openLibrary();
    EXPECT_THAT(names(*library->_localDownlist), ElementsAre("雨后彩虹"));
    ASSERT_TRUE(cell(*library->_localDownlist, 0));
    EXPECT_EQ(cell(*library->_localDownlist, 0)->labelTrackName->text(), "雨后彩虹");
    EXPECT_EQ(cell(*library->_localDownlist, 0)->lblHot->text(), fnd::L("来电铃声"));
    EXPECT_TRUE(library->_localDownlist->infoLabel->isHidden());
}

// The recording exists from the start but no download does, so the first tab shows its empty
// notice and the second shows one row.
TEST_F(LocalLibTest, TabsShowTheirListAndMoveTheBar)
{
    recording(1001, "20120101120000", "我的录音", 1);
    auto library = openLibrary();
    EXPECT_EQ(library->flagTag, 0);
    EXPECT_EQ(library->imgSelMask->frame().x(), 0);
    EXPECT_EQ(library->_localDownlist->view()->superview(), library->viewBody.get());
    EXPECT_FALSE(library->_localDownlist->infoLabel->isHidden()) << "暂无数据";

    driver.tap(*driver.findButton(fnd::L("个性录制")));
    EXPECT_EQ(library->flagTag, 1);
    // The bar moves by 160, half of the 320-point width, as there are two tabs.
    EXPECT_EQ(library->imgSelMask->frame().x(), 160);
    EXPECT_EQ(library->_localReclist->view()->superview(), library->viewBody.get());
    // The body holds one list at a time: the list left behind is detached, not just covered.
    EXPECT_FALSE(library->_localDownlist->view()->superview());
    EXPECT_THAT(names(*library->_localReclist), ElementsAre("我的录音"));

    // Counts exact matches in the page-view record, so a second tap on the open tab would show up
    // as 2.
    const auto views = [] {
        const auto all = dev::Analytics::shared().pageViews();
        return std::count(all.begin(), all.end(), "/系统设置/本地铃音管理/本地录制");
    };
    EXPECT_EQ(views(), 1);
    driver.tap(*driver.findButton(fnd::L("个性录制")));
    EXPECT_EQ(views(), 1) << "the tab shown already does nothing";
}

// Pick mode lists the rings of the setup category only, opens the menu in its confirm face and deletes
// nothing.
struct PickCase {
    // The setup category is not the same number as the ring type. Categories 1 and 2 list types 1
    // and 2, but category 3 lists the rings of type 0.
    std::int32_t category;
    std::vector<std::string> listed;
};

class PickModeTest : public LocalLibTest, public ::testing::WithParamInterface<PickCase> { };

TEST_P(PickModeTest, ListsTheCategorysRingsOnly)
{
    downloaded(1001, "来电一", 1);
    downloaded(1002, "短信一", 2);
    downloaded(1003, "其他一", 0);
    // Category and pick state are global and are set before the page is created, so the first load
    // already works by them.
    Global::setSetupCategory(GetParam().category);
    Global::setEditRingtoneState(true);
    auto library = openLibrary();
    auto& list = *library->_localDownlist;
    EXPECT_EQ(names(list), GetParam().listed);
    EXPECT_TRUE(list.btnClearAll->isHidden());
    EXPECT_FALSE(swipeDelete(list, 0)) << "no delete while picking";

    driver.tap(*cell(list, 0));
    advance(0.4);
    // The menu opens as row 1, under the tapped row 0, in all three categories; what differs is
    // whether it carries the confirm button.
    EXPECT_EQ(list._lastRowIdx, 1);
    if (GetParam().category == 3) {
        EXPECT_FALSE(driver.findButton(fnd::L("确认更换"))) << "no face for the ring-back tone";
    } else {
        EXPECT_TRUE(driver.findButton(fnd::L("确认更换")));
    }
}

// Test names may hold only letters, digits and underscores, so the name comes from the category
// number and not from the ring's title.
INSTANTIATE_TEST_SUITE_P(Categories, PickModeTest,
    ::testing::Values(PickCase {1, {"来电一"}}, PickCase {2, {"短信一"}}, PickCase {3, {"其他一"}}),
    [](const auto& info) { return "Category" + std::to_string(info.param.category); });

TEST_F(LocalLibTest, ARingOutsideTheSystemLibraryIsDeletedAtOnce)
{
    auto ring = downloaded(1004, "夏日海风", 1);
    auto library = openLibrary();
    auto& list = *library->_localDownlist;
    // Nothing registered this ring with the system, so there is no second copy to ask about and
    // the swipe alone removes the row, the file and the saved record.
    ASSERT_TRUE(swipeDelete(list, 0));
    EXPECT_FALSE(dialogShowing());
    EXPECT_THAT(names(list), IsEmpty());
    EXPECT_EQ(list.baseTableView->numberOfRowsInSection(0), 0);
    EXPECT_FALSE(fnd::files::exists(DownList::getTrackPath(*ring)));
    EXPECT_EQ(storedCount("dl.plist"), 0) << "saved at once";
}

// A ring that is also in the system ringtone library: "否" removes the application's own copy only, "是"
// lets the installer remove the registration and its file as well.
class RegisteredDeleteTest : public LocalLibTest, public ::testing::WithParamInterface<bool> { };

// The second ring shows that only the chosen one goes: after either answer one row and one saved
// record are left.
TEST_P(RegisteredDeleteTest, AsksWhetherTheSystemLibrarysCopyGoesToo)
{
    const bool alsoSystem = GetParam();
    auto ring = downloaded(1005, "星空物语", 1, true);
    downloaded(1006, "留下的", 1);
    const std::string name = *RingtonesManager::newRingFileName(1005, std::nullopt);
    auto library = openLibrary();
    auto& list = *library->_localDownlist;
    ASSERT_EQ(list._listData.size(), 2u);
    // The order of the list is not assumed; the row is found by its ring ID.
    const int row = list._listData[0]->trkID() == 1005 ? 0 : 1;
    ASSERT_TRUE(swipeDelete(list, row));
    EXPECT_THAT(
        dialogTexts(), ::testing::Contains(fnd::L("当前铃音已在系统铃音库，是否同时删除系统铃声库文件？")));
    // The list is loaded again while the question is open: the ring's row is found anew.
    library->doLoadData();
    ASSERT_TRUE(tapDialogButton(fnd::L(alsoSystem ? "是" : "否")));
    advance(0.35);

    EXPECT_THAT(names(list), ElementsAre("留下的"));
    EXPECT_FALSE(fnd::files::exists(DownList::getTrackPath(*ring)));
    EXPECT_EQ(storedCount("dl.plist"), 1);
    // Registration and installed file must agree: after "是" both are gone, after "否" both remain.
    // The application's own copy is deleted in either case.
    EXPECT_EQ(RingtonesManager::isRingtone(name), !alsoSystem);
    EXPECT_EQ(fnd::files::exists(installedPath(1005)), !alsoSystem);
    if (alsoSystem) {
        // An exact match of title, message and button, so it also shows that the question is no
        // longer up.
        EXPECT_THAT(dialogTexts(),
            ElementsAre(fnd::L("提示"), fnd::L("铃声删除成功，下次桌面刷新生效"), fnd::L("知道了")));
    }
}

INSTANTIATE_TEST_SUITE_P(Answers, RegisteredDeleteTest, ::testing::Bool(),
    [](const auto& info) { return info.param ? "Yes" : "No"; });

TEST_F(LocalLibTest, InstalledRingsAreTakenInOnceAndOnlyFromAReadableList)
{
    // An unreadable ringtone list tells nothing: the merge waits.
    ASSERT_TRUE(fnd::files::write(std::string(SystemTonePaths::ringtoneList), "damaged"));
    auto library = openLibrary();
    auto& defaults = fnd::UserDefaults::standard();
    // The key marks the merge as done for good. Setting it after a failed read would shut the
    // installed rings out of the list permanently, so it must stay unset here.
    EXPECT_TRUE(defaults.objectForKey(LocalListController::kMergedKey).isNull());

    // The damaged list has to go before a ring can be installed, since the installer does not
    // write over a list it cannot read.
    ASSERT_TRUE(fnd::files::remove(std::string(SystemTonePaths::ringtoneList)));
    auto installed = catalogueRing(1007, "安装过的", 1);
    putOnDisk(*installed);
    ASSERT_EQ(
        RingtonesManager::setAsRingtone(DownList::getTrackPath(*installed), 1007, std::nullopt, "安装过的"),
        RingtonesManager::kDone);
    ASSERT_TRUE(fnd::files::remove(DownList::getTrackPath(*installed))); // only the system library has it
    library->doLoadData();
    // No record was stored for this ring and its download is deleted, so the row can come only
    // from the system library.
    EXPECT_THAT(names(*library->_localDownlist), ElementsAre("安装过的"));
    EXPECT_EQ(defaults.objectForKey(LocalListController::kMergedKey), fnd::Value("1"));
    EXPECT_EQ(storedCount("dl.plist"), 1) << "the merged ring is kept at once";

    auto later = catalogueRing(1008, "后来的", 1);
    putOnDisk(*later);
    RingtonesManager::setAsRingtone(DownList::getTrackPath(*later), 1008, std::nullopt, "后来的");
    library->doLoadData();
    // This ring is installed just as the first was, but the key is already set, so the reload
    // leaves it out.
    EXPECT_THAT(names(*library->_localDownlist), ElementsAre("安装过的")) << "the merge ran once";
}

TEST_F(LocalLibTest, ClearingTheRecordingsKeepsTheSystemLibrarysCopy)
{
    // Both recordings come from ring 1001 and differ by record ID and name; only the first is
    // installed in the system library.
    auto kept = recording(1001, "20120101120000", "录音一", 1);
    recording(1001, "20120101120500", "录音二", 2);
    ASSERT_EQ(RingtonesManager::setAsRingtone(*kept->targetFilePath(), 1001, kept->trkRecordID(), "录音一"),
        RingtonesManager::kDone);
    auto library = openLibrary();
    driver.tap(*driver.findButton(fnd::L("个性录制")));
    auto& list = *library->_localReclist;
    ASSERT_EQ(list._listData.size(), 2u);
    std::vector<std::string> files;
    // The paths are collected now because clearing empties the list they would be read from.
    for (const auto& t : list._listData)
        files.push_back(*t->targetFilePath());

    driver.tap(*list.btnClearAll);
    EXPECT_THAT(dialogTexts(), ::testing::Contains(fnd::L("将清空个性录制列表，是否继续?")));
    ASSERT_TRUE(tapDialogButton(fnd::L("是")));
    advance(0.35);
    EXPECT_THAT(names(list), IsEmpty());
    for (const auto& file : files)
        EXPECT_FALSE(fnd::files::exists(file));
    // The installed copy is a separate file under the installer's own name, and clearing the
    // recordings leaves it in place.
    EXPECT_TRUE(fnd::files::exists(installedPath(1001, kept->trkRecordID())));
    EXPECT_EQ(storedCount("diy.plist"), 0) << "saved at once";
}

TEST_F(LocalLibTest, ARecordingPlaysOnItsOwnRowEvenBesideOneOfTheSameRing)
{
    recording(1001, "20120101120000", "第一段", 1);
    recording(1001, "20120101120500", "第二段", 1);
    auto library = openLibrary();
    driver.tap(*driver.findButton(fnd::L("个性录制")));
    auto& list = *library->_localReclist;
    ASSERT_EQ(list._listData.size(), 2u);
    driver.tap(*cell(list, 1));
    // Both rows have track ID 1001, so matching by that ID would mark them both as playing. The
    // record ID is what singles out the tapped one.
    EXPECT_EQ(PlayUtil::getTrackRecordID(), list._listData[1]->trkRecordID());
    EXPECT_TRUE(PlayUtil::isPlaying());
    EXPECT_FALSE(cell(list, 1)->imageViewMask->isHidden()) << "the played row shows its progress";
    EXPECT_TRUE(cell(list, 0)->imageViewMask->isHidden()) << "the other recording of that ring does not";
}

} // namespace
} // namespace ringtest
