/*
 * Tests the download list against a test service and real files: starting, finishing, failing,
 * replacing and cancelling a ring's download, then saving the list and loading it again. A status
 * on the track tells its state: 3 while downloading, 4 when finished, 6 when failed, 1 when paused
 * and 0 after being dropped. Listeners hear the changes made by a running download, while loading
 * and clearing are silent. At load the ring's file on disk has the last word over the saved
 * status, so the order of restart, file changes and loadByDisk matters.
 */
#include "downloads/DownList.h"

#include "app/downloads/DownloadFixture.h"
#include "common/RootHooks.h"
#include "downloads/DownUtil.h"
#include "model/Global.h"
#include "model/TrackInfo.h"
#include "model/UserInfo.h"
#include "network/CMDHelper.h"

#include "device/Recorders.h"
#include "foundation/Files.h"
#include "foundation/Json.h"
#include "foundation/PropertyList.h"
#include "foundation/RunLoop.h"
#include "foundation/Strings.h"
#include "foundation/UserDefaults.h"
#include "support/CommandOutput.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace {

using downtest::DownloadFixture;

class DownListTest : public DownloadFixture {
protected:
    void SetUp() override
    {
        DownloadFixture::SetUp();
        // Each test listens under the same key, and restart() has to register again because it
        // drops the list that held this registration.
        list()->addDelegate(listener, "page");
    }

    void signIn(const std::string& uid)
    {
        // The uid is a text; a ring added while signed in takes it as its number, "77" becoming
        // 77.
        auto user = std::make_shared<UserInfo>();
        user->setUid(uid);
        Global::setUserInfo(user);
    }

    // "downlist.json" as an independent reader sees it: plistutil converts it, Python's plistlib reads
    // the result and hands it over as JSON.
    std::optional<fnd::Value> readListIndependently()
    {
        // The commands below run outside the application's file functions and need the resolved
        // path.
        const std::string file = fnd::files::resolve(DownList::listFilePath());
        const std::string binary = file + ".bin";
        // Joined with &&, so a failure of either program gives a non-zero status. The paths stand
        // in single quotes and must not contain one themselves.
        const std::string command = "plistutil -i '" + file + "' -o '" + binary
            + "' -f bin && python3 -c 'import json,plistlib,sys; "
              "print(json.dumps(plistlib.load(open(sys.argv[1], \"rb\"))))' '"
            + binary + "'";
        const auto read = support::runCommand(command);
        // Empty when the file is missing or is no valid property list, so callers assert the
        // result before using it.
        if (read.status != 0)
            return std::nullopt;
        // Drops the newline that Python's print adds.
        return fnd::json::parse(fnd::trimWhitespaceAndNewlines(read.output));
    }

    // A restart of the application: the shared objects go, the device root is opened again.
    void restart()
    {
        // The shared list goes first, so that nothing of the old run is left when the root is
        // opened again; the list fetched afterwards starts empty and without listeners.
        DownList::resetForTests();
        root().reopen();
        list()->addDelegate(listener, "page");
    }
};

TEST_F(DownListTest, ARingDownloadsIntoTheDataFolderByteForByteAndListenersSeeEachStep)
{
    // The category decides the label of the analytics event: 1 gives "来电铃声" here, 2 gives "短信铃声"
    // in the failure tests.
    Global::setSetupCategory(1);
    auto track = ring(1001, "晨光序曲");
    list()->doAddDownItem(track);
    // The track is marked as downloading at once, before any listener is told.
    EXPECT_EQ(track->downloadStatus(), 3);
    EXPECT_TRUE(listener->heard.empty()) << "nothing is said before the downloader reports";

    ASSERT_EQ(waitForEnd(track), 4);
    const std::string path = DownList::getTrackPath(*track);
    // The file name joins the ring's name and id, so rings of the same name do not collide.
    EXPECT_EQ(path, Global::getDocumentFile() + "/晨光序曲_1001.m4r");
    EXPECT_EQ(fileText(path), served(1001));
    EXPECT_TRUE(DownList::isDownload(*track));
    EXPECT_EQ(dataFolderFiles(), std::vector<std::string> {"晨光序曲_1001.m4r"}) << "no temporary file left";

    // Progress reports repeat status 3, so there are two steps even though at least three reports
    // are heard below.
    EXPECT_EQ(listener->statusSteps(), (std::vector<std::int32_t> {3, 4}));
    ASSERT_GE(listener->heard.size(), 3u) << "start, progress, finish";
    EXPECT_EQ(listener->heard.front().track, track);
    float last = 0;
    // Leaves out the first report, the start, and the last one, the finish. What lies between is
    // progress, which must never go back and must reach 1.
    for (std::size_t i = 1; i + 1 < listener->heard.size(); ++i) {
        EXPECT_GE(listener->heard[i].progress, last);
        last = listener->heard[i].progress;
    }
    EXPECT_FLOAT_EQ(last, 1.0f);
    EXPECT_EQ(downloadEvents(), (std::vector<std::string> {"开始", "成功"}));
    EXPECT_EQ(dev::Analytics::shared().events().back()["label"].stringValue(), "来电铃声");
    // Back to zero: the finished download no longer counts as network activity.
    EXPECT_EQ(NetworkActivity::count(), 0);
    EXPECT_FALSE(toastShowing());
}

TEST_F(DownListTest, TheFirstFinishedDownloadOfAnInstallationShowsTheHelpViewOnce)
{
    // Two finished downloads in one installation; the second must not ask for the help view again.
    for (std::int32_t id : {1001, 1002}) {
        auto track = ring(id, "铃声");
        list()->doAddDownItem(track);
        ASSERT_EQ(waitForEnd(track), 4);
    }
    const auto calls = RootHooks::shared().calls("doShowHelpView");
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].argument, fnd::Value(true));
    // The mark is kept in the user defaults, which is how later downloads know that the view was
    // shown.
    EXPECT_EQ(fnd::UserDefaults::standard().objectForKey("doShowHelpView_t1"), fnd::Value("1"));
}

TEST_F(DownListTest, ARingSmallerThanAKilobyteShowsNoProgressAndStillFinishes)
{
    const std::string small = root().path() + "/small.m4r";
    // 1023 bytes are 0 whole kilobytes. A total of zero cannot give a share, so only start and
    // finish are reported.
    ASSERT_TRUE(fnd::files::write(small, std::string(1023, 'r')));
    service->setRingFile(1003, small);
    auto track = ring(1003, "雨后彩虹");
    list()->doAddDownItem(track);
    ASSERT_EQ(waitForEnd(track), 4);
    EXPECT_EQ(listener->statuses(), (std::vector<std::int32_t> {3, 4})) << "a total of 0 KB is no progress";
    EXPECT_EQ(fileText(DownList::getTrackPath(*track)), std::string(1023, 'r'));
}

// Each way a download can go wrong ends in status 6 with the notice, leaves nothing under the ring's name,
// and the next download works.
struct FailureCase {
    const char* name;
    // Not used by the offline row, where the request never gets as far as the service.
    catsvc::Fault fault;
    bool offline;
    const char* toast;
};

// Makes the test output show the row's name instead of the bytes of the struct. It must be in the
// same namespace as FailureCase to be found.
void PrintTo(const FailureCase& row, std::ostream* out)
{
    *out << row.name;
}

class DownListFailureTest : public DownListTest, public ::testing::WithParamInterface<FailureCase> { };

// An answer with nothing wrong but its content type.
catsvc::Fault typed(const char* type)
{
    catsvc::Fault fault;
    fault.contentType = type;
    return fault;
}

// The expected notice for this row is the general failure, not the one for a wrong type, so the
// status alone has to be what fails.
catsvc::Fault errorStatus()
{
    catsvc::Fault fault = typed("application/octet-stream");
    fault.httpStatus = 500;
    return fault;
}

catsvc::Fault truncated()
{
    catsvc::Fault fault;
    // The body ends after 4000 bytes, short of the whole ring.
    fault.truncateAt = 4000;
    return fault;
}

// Runs for each row below: first the failing download with all its traces, then a second one that
// must succeed.
TEST_P(DownListFailureTest, EndsFailedWithTheNoticeAndLetsTheNextDownloadStart)
{
    const FailureCase& row = GetParam();
    if (row.offline)
        setOnline(false);
    else
        service->setFault("get_play", row.fault);
    Global::setSetupCategory(2);

    auto track = ring(1001, "晨光序曲");
    list()->doAddDownItem(track);
    ASSERT_EQ(waitForEnd(track), 6);
    // Only the last step is compared, since a row may fail before or after the download has
    // reported a start.
    EXPECT_EQ(listener->statusSteps().back(), 6);
    EXPECT_EQ(toastText(), row.toast);
    EXPECT_FALSE(fnd::files::exists(DownList::getTrackPath(*track)));
    EXPECT_TRUE(dataFolderFiles().empty()) << "no partial or temporary file";
    EXPECT_EQ(downloadEvents(), (std::vector<std::string> {"开始", "失败"}));
    EXPECT_EQ(dev::Analytics::shared().events().back()["label"].stringValue(), "短信铃声");
    EXPECT_EQ(NetworkActivity::count(), 0);

    if (row.offline)
        setOnline(true);
    // The fault would hit the next request too, so it is cleared before the second ring is added.
    service->clearFaults();
    auto next = ring(1002, "夏夜微风");
    list()->doAddDownItem(next);
    ASSERT_EQ(waitForEnd(next), 4);
    EXPECT_EQ(fileText(DownList::getTrackPath(*next)), served(1002));
}

// The second row shows that the type is compared as a whole: a parameter behind it is enough to
// refuse the answer. The last argument names each test after its row.
INSTANTIATE_TEST_SUITE_P(Faults, DownListFailureTest,
    ::testing::Values(FailureCase {"WrongContentType", typed("text/html"), false, "文件不存在"},
        FailureCase {"ContentTypeWithParameters", typed("audio/mpeg; charset=x"), false, "文件不存在"},
        FailureCase {"ErrorStatus", errorStatus(), false, "文件下载失败"},
        FailureCase {"TruncatedBody", truncated(), false, "文件下载失败"},
        FailureCase {"Offline", {}, true, "您当前处于离线状态"}),
    [](const ::testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.name); });

TEST_F(DownListTest, ARingWhoseFileCannotTakeItsNameEndsFailedNeverFinished)
{
    // Every byte arrives, but the ring's name is taken by a folder: the final rename fails.
    auto track = ring(1001, "晨光序曲");
    const std::string path = DownList::getTrackPath(*track);
    // A folder with a file in it cannot be replaced by renaming a file onto it, and the file
    // inside shows afterwards that it was left alone.
    ASSERT_TRUE(fnd::files::createDirectories(path));
    ASSERT_TRUE(fnd::files::write(path + "/keep", std::string("mine")));

    list()->doAddDownItem(track);
    ASSERT_EQ(waitForEnd(track), 6);
    EXPECT_EQ(listener->statusSteps().back(), 6);
    EXPECT_EQ(toastText(), "文件下载失败");
    EXPECT_EQ(downloadEvents(), (std::vector<std::string> {"开始", "失败"}));
    EXPECT_EQ(fileText(path + "/keep"), "mine");
    EXPECT_TRUE(dataFolderFiles().empty()) << "no temporary file left";
    // A failed download must not use up the one showing of the help view.
    EXPECT_EQ(RootHooks::shared().calls("doShowHelpView").size(), 0u) << "no finished download";
}

TEST_F(DownListTest, ADownloadStartedFromTheFailureCallbackIsNotTheOneCancelled)
{
    catsvc::Fault once = typed("text/html");
    // Only the first request gets the wrong type; the second ring is served normally.
    once.times = 1;
    service->setFault("get_play", once);
    auto first = ring(1001, "晨光序曲");
    auto second = ring(1002, "夏夜微风");
    // The second download starts while the failure of the first is still being reported. Any
    // clean-up after this callback must concern the first only, or the new download would be
    // cancelled. The check on track and status keeps later reports from adding the ring again.
    listener->onChange = [&](const std::shared_ptr<TrackInfo>& track) {
        if (track == first && track->downloadStatus() == 6)
            list()->doAddDownItem(second);
    };
    list()->doAddDownItem(first);
    ASSERT_EQ(waitForEnd(first), 6);
    ASSERT_EQ(waitForEnd(second), 4);
    EXPECT_EQ(fileText(DownList::getTrackPath(*second)), served(1002));
    EXPECT_EQ(NetworkActivity::count(), 0);
}

TEST_F(DownListTest, ASecondRingReplacesTheFirstWhoseBytesNeverReachTheDisk)
{
    signIn("77");
    catsvc::Fault stall;
    // The service stops after 2000 bytes and holds the rest, for the first request only, which
    // leaves the first ring half loaded.
    stall.stallAt = 2000;
    stall.times = 1;
    service->setFault("get_play", stall);
    auto first = ring(1001, "晨光序曲");
    list()->doAddDownItem(first);
    // Waits until the service really holds the answer, so the replacement happens in the middle of
    // the transfer.
    ASSERT_TRUE(spinUntil([&] { return service->heldStalls() == 1; }));

    auto second = ring(1002, "夏夜微风");
    list()->doAddDownItem(second);
    // The list keeps only the ring added last.
    ASSERT_EQ(list()->getCurrentList().size(), 1u);
    EXPECT_EQ(list()->getCurrentList()[0], second);
    EXPECT_EQ(second->downloadStatus(), 3);
    EXPECT_EQ(second->puid(), 77);
    EXPECT_EQ(first->downloadStatus(), 0) << "a dropped ring is no longer downloading";

    ASSERT_EQ(waitForEnd(second), 4);
    // The held bytes of the first ring are let go only now, after the second has finished; they
    // must not create a file.
    service->releaseStalls();
    EXPECT_EQ(dataFolderFiles(), std::vector<std::string> {"夏夜微风_1002.m4r"});
    EXPECT_EQ(fileText(DownList::getTrackPath(*second)), served(1002));
    EXPECT_EQ(first->downloadStatus(), 0);
}

TEST_F(DownListTest, ClearingCancelsSilentlyAndDropsTheRing)
{
    catsvc::Fault stall;
    // Neither limited nor released, so the download can end here only by being cleared.
    stall.stallAt = 2000;
    service->setFault("get_play", stall);
    auto track = ring(1001, "晨光序曲");
    list()->doAddDownItem(track);
    // The start has been reported by then, so the count taken next is the one that clearing must
    // not raise.
    ASSERT_TRUE(spinUntil([&] { return !listener->heard.empty(); }));
    const auto heard = listener->heard.size();

    list()->clearAllDownTrks();
    EXPECT_EQ(listener->heard.size(), heard) << "listeners are not called";
    EXPECT_TRUE(list()->getCurrentList().empty());
    EXPECT_EQ(list()->getCurrentTrack(), nullptr);
    EXPECT_EQ(track->downloadStatus(), 0);
    EXPECT_FALSE(DownUtil::instance().isDownloading());
    EXPECT_EQ(NetworkActivity::count(), 0);
    // Listeners hear nothing, yet the cancellation is still recorded in the analytics.
    EXPECT_EQ(downloadEvents(), (std::vector<std::string> {"开始", "取消"}));
}

TEST_F(DownListTest, ARunningDownloadIsSavedAsPausedWhileItKeepsDownloading)
{
    catsvc::Fault stall;
    stall.stallAt = 2000;
    service->setFault("get_play", stall);
    auto track = ring(1001, "晨光序曲");
    list()->doAddDownItem(track);
    ASSERT_TRUE(spinUntil([&] { return service->heldStalls() == 1; }));

    // No download survives a restart, so a running one is written as paused, 1, while the track in
    // memory keeps its 3.
    ASSERT_TRUE(list()->saveToDisk());
    EXPECT_EQ(track->downloadStatus(), 3);
    const auto saved = readListIndependently();
    ASSERT_TRUE(saved);
    EXPECT_EQ((*saved)["list"][0]["downloadStatus"], fnd::Value(1));
    EXPECT_EQ((*saved)["currentIndex"], fnd::Value("0"));

    // The download goes on to its end, so saving did not disturb it.
    service->releaseStalls();
    EXPECT_EQ(waitForEnd(track), 4);
}

// The saved list through a restart: what is saved, and what the ring's file on disk makes of it at load.
struct SaveLoadCase {
    std::int32_t before;
    bool fileAtLoad;
    std::int32_t saved;
    std::int32_t loaded;
};

TEST_F(DownListTest, TheSavedListComesBackWithTheStatusTheDiskAllows)
{
    const SaveLoadCase cases[] = {
        {3, false, 1, 1},
        {3, true, 1, 4},
        {4, true, 4, 4},
        {4, false, 4, 1},
        {5, false, 5, 5},
        {6, false, 6, 6},
        {6, true, 6, 4},
    };
    setOnline(false); // nothing is fetched: the list is only filled
    for (const SaveLoadCase& row : cases) {
        SCOPED_TRACE(testing::Message() << "status " << row.before << ", file " << row.fileAtLoad);
        // The slash may not stand in a file name: the path below has "_" in its place, while the
        // saved name keeps it.
        auto track = ring(1005, "月光/奏鸣曲");
        track->setDownloadProgress(0.5f);
        list()->doAddDownItem(track);
        // Set after adding, because adding sets a status of its own.
        track->setDownloadStatus(row.before);
        ASSERT_TRUE(list()->saveToDisk());

        const auto saved = readListIndependently();
        ASSERT_TRUE(saved);
        ASSERT_EQ((*saved)["list"].size(), 1u);
        EXPECT_EQ((*saved)["list"][0]["downloadStatus"], fnd::Value(row.saved));
        EXPECT_EQ((*saved)["list"][0]["objid"], fnd::Value(1005));
        EXPECT_EQ((*saved)["currentIndex"], fnd::Value("0")) << "the index is a text";

        restart();
        // Worked out from a fresh track, since the path depends only on the ring's name and id.
        const std::string file = DownList::getTrackPath(*ring(1005, "月光/奏鸣曲"));
        EXPECT_EQ(file, Global::getDocumentFile() + "/月光_奏鸣曲_1005.m4r");
        // The file is put in place or removed between restart and load, because loadByDisk is what
        // looks at it. Removing also clears what an earlier row left.
        if (row.fileAtLoad)
            ASSERT_TRUE(fnd::files::write(file, std::string("ring")));
        else
            fnd::files::remove(file);
        list()->loadByDisk();
        ASSERT_EQ(list()->getCurrentList().size(), 1u);
        const auto loaded = list()->getCurrentList()[0];
        EXPECT_EQ(loaded->trkID(), 1005);
        EXPECT_EQ(loaded->trkName(), "月光/奏鸣曲");
        EXPECT_EQ(loaded->downloadStatus(), row.loaded);
        // Progress survives in all rows but one: a finished ring whose file is gone has to start
        // again from 0.
        EXPECT_FLOAT_EQ(loaded->downloadProgress(), row.before == 4 && !row.fileAtLoad ? 0.0f : 0.5f);
        EXPECT_TRUE(listener->heard.empty()) << "loading tells nobody";
        // The next row must begin with an empty list.
        list()->clearAllDownTrks();
    }
}

// A power cut soon after a ring took its name may leave it short, and one during a download leaves the
// download's temporary file: the next start takes neither for a ring.
TEST_F(DownListTest, AtStartAShortRingFileIsDroppedAndTemporariesAreRemoved)
{
    auto whole = ring(1001, "晨光序曲");
    list()->doAddDownItem(whole);
    ASSERT_EQ(waitForEnd(whole), 4);
    // Saves the finished entry, which the loads below compare with the file on disk.
    ASSERT_TRUE(list()->saveToDisk());
    const std::string file = DownList::getTrackPath(*whole);
    const std::string folder = Global::getDocumentFile();
    // A dot, the ring's file name, another dot and eight characters: the form taken for a
    // download's temporary file.
    const std::string temporary = folder + "/.夏夜微风_1002.m4r.Ab3dE9xZ";
    // Also hidden but not of that form, so it must survive the start.
    const std::string kept = folder + "/.not-a-download";
    for (const auto& path : {temporary, kept})
        ASSERT_TRUE(fnd::files::write(path, std::string("partial")));

    // Whole: it stays finished, through any number of starts.
    for (int start = 0; start < 2; ++start) {
        restart();
        list()->loadByDisk();
        ASSERT_EQ(list()->getCurrentList().size(), 1u);
        EXPECT_EQ(list()->getCurrentList()[0]->downloadStatus(), 4);
        EXPECT_EQ(fileText(file), served(1001));
    }
    EXPECT_FALSE(fnd::files::exists(temporary));
    EXPECT_TRUE(fnd::files::exists(kept));

    // Downloaded again and cut short of the size that download recorded: no ring.
    list()->doAddDownItem(whole);
    ASSERT_EQ(waitForEnd(whole), 4);
    ASSERT_TRUE(list()->saveToDisk());
    auto bytes = *fnd::files::read(file);
    // Half the size recorded with the download. The entry comes back as 1 and the short file is
    // deleted, so it cannot pass for a ring.
    bytes.resize(bytes.size() / 2);
    ASSERT_TRUE(fnd::files::write(file, bytes));
    restart();
    list()->loadByDisk();
    ASSERT_EQ(list()->getCurrentList().size(), 1u);
    EXPECT_EQ(list()->getCurrentList()[0]->downloadStatus(), 1);
    EXPECT_FALSE(fnd::files::exists(file));
}

TEST_F(DownListTest, ADamagedListLoadsEmptyAndIsKeptAside)
{
    // Nothing has been saved yet in this test, so the folder may still be missing.
    ASSERT_TRUE(fnd::files::createDirectories(Global::localRecordsPath()));
    ASSERT_TRUE(fnd::files::write(DownList::listFilePath(), std::string("<plist><dict><key>")));
    list()->loadByDisk();
    EXPECT_TRUE(list()->getCurrentList().empty());
    // The unreadable file is kept under its name with ".bad" added instead of being lost.
    EXPECT_TRUE(fnd::files::exists(DownList::listFilePath() + ".bad"));
}

TEST_F(DownListTest, DeletingALoadedEntryTellsListenersOfThatEntryAndRemovesItsFile)
{
    // The file is written by hand, because adding rings through the list would leave only the last
    // of them.
    fnd::Value stored {fnd::Dictionary {}};
    stored.set("currentIndex", "0");
    // One ring without a user, one of user 77 and one of user 78.
    for (auto [id, puid] : {std::pair {1001, 0}, std::pair {1002, 77}, std::pair {1003, 78}}) {
        auto track = ring(id, "铃声");
        track->setDownloadStatus(4);
        track->setPuid(puid);
        stored.mutableDictionary()["list"].append(track->toRingJson());
        // Without its file an entry saved as 4 would be loaded as 1.
        ASSERT_TRUE(fnd::files::write(DownList::getTrackPath(*track), std::string("ring")));
    }
    ASSERT_TRUE(fnd::files::createDirectories(Global::localRecordsPath()));
    ASSERT_TRUE(fnd::plist::writeFile(DownList::listFilePath(), stored));
    list()->loadByDisk();
    ASSERT_EQ(list()->getCurrentList().size(), 3u);
    // Loading fills the list but makes no ring the current one, although the saved index is 0.
    EXPECT_EQ(list()->getCurrentTrack(), nullptr);

    signIn("77");
    std::vector<std::int32_t> mine;
    // A user sees their own rings and those without a user, so the ring of 78 is left out.
    for (const auto& track : DownList::getUserListIsRefresh(true))
        mine.push_back(track->trkID());
    EXPECT_EQ(mine, (std::vector<std::int32_t> {1001, 1002}));

    // Keeps the entry alive past its deletion, to compare it with what the listener got.
    const auto entry = list()->getTrackAtID(1002);
    list()->deleteTrackByID(1002);
    ASSERT_EQ(listener->heard.size(), 1u);
    EXPECT_EQ(listener->heard[0].track, entry);
    // The listener already sees the status of a dropped ring.
    EXPECT_EQ(listener->heard[0].status, 0);
    EXPECT_FALSE(DownList::isDownload(*entry));
    EXPECT_EQ(list()->getIndexByTrack(entry), -1);
    EXPECT_EQ(list()->getCurrentList().size(), 2u);
    EXPECT_TRUE(DownList::isDownload(*list()->getTrackAtID(1003)));

    // An id that is not listed changes nothing and reports nothing.
    list()->deleteTrackByID(4242);
    EXPECT_EQ(listener->heard.size(), 1u);
}

TEST_F(DownListTest, LookupsAnswerForListedRingsAndOwnFiles)
{
    // With no download possible, the only ring files are those the test writes itself.
    setOnline(false);
    auto track = ring(1001, "晨光序曲");
    list()->doAddDownItem(track);
    EXPECT_EQ(list()->getTrackAtIndex(0), track);
    // Indexes on either side of the list give null instead of failing.
    EXPECT_EQ(list()->getTrackAtIndex(-1), nullptr);
    EXPECT_EQ(list()->getTrackAtIndex(1), nullptr);
    EXPECT_EQ(list()->getCurrentItem(), track);
    EXPECT_TRUE(list()->isExists(1001));
    EXPECT_FALSE(list()->isExists(1002));

    // A recording is looked for at its own path only, never in the data folder.
    auto recording = ring(1001, "晨光序曲");
    // Same name and id as the listed ring; the target path alone makes it a recording.
    recording->setTargetFilePath(root().path() + "/own.m4r");
    ASSERT_TRUE(fnd::files::write(DownList::getTrackPath(*track), std::string("ring")));
    EXPECT_TRUE(DownList::isDownload(*track));
    EXPECT_FALSE(DownList::isDownload(*recording));
    ASSERT_TRUE(fnd::files::write(*recording->targetFilePath(), std::string("own")));
    // The file in the data folder is removed, so the last answer can come only from the
    // recording's own path.
    ASSERT_TRUE(fnd::files::remove(DownList::getTrackPath(*track)));
    EXPECT_TRUE(DownList::isDownload(*recording));
}

} // namespace
