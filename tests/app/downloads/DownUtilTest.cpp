/*
 * Drives the ring downloader through real transfers and checks three things: the callbacks it
 * makes, the files it leaves and the progress it records. The downloader is one shared instance,
 * so the fixture points it at a new recorder for each test. Callbacks pile up there as text lines,
 * and a test spins until an ending line arrives before it looks at the disk. Replies come from the
 * fixture's service, which can be told to stall, or from a scripted server where exact headers
 * matter. The last tests start no transfer and work on files alone.
 */
#include "downloads/DownUtil.h"

#include "app/downloads/DownloadFixture.h"
#include "downloads/DownUtilDelegate.h"
#include "model/Global.h"
#include "model/TrackInfo.h"
#include "network/CMDHelper.h"

#include "foundation/Files.h"
#include "foundation/PropertyList.h"
#include "foundation/RunLoop.h"
#include "foundation/Strings.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using downtest::DownloadFixture;
using downtest::ScriptedServer;

// Every callback as a line: "stared", "data 1/2", "finished", "failed 文件不存在".
class Recorder : public DownUtilDelegate {
public:
    void downUtilDataDownloadStared() override { calls.push_back("stared"); }
    void downUtilDataDownloadFinished(const std::optional<std::string>& none) override
    {
        calls.push_back(none ? "finished with " + *none : "finished");
    }
    void downUtilDataDownloadFailed(const std::string& message) override
    {
        calls.push_back("failed " + message);
    }
    void downUtilDataReceiveingData(float received, float total) override
    {
        calls.push_back(fnd::format("data %g/%g", received, total));
    }
    // Looks at the last line alone. A finish that carries a string is recorded as "finished with
    // ..." and does not count as an end, so a test waiting for the end fails on it instead of
    // passing unnoticed.
    bool ended() const
    {
        return !calls.empty() && (calls.back() == "finished" || calls.back().starts_with("failed"));
    }
    // Progress lines come out as a bare "data" without figures, so the expected lists do not
    // depend on how many pieces a body arrives in. A test that needs the figures reads calls.
    std::vector<std::string> steps() const { return downtest::foldedSteps(calls); }
    std::vector<std::string> calls;
};

class DownUtilTest : public DownloadFixture {
protected:
    // The base has to be set up first. The delegate is set again for every test because the
    // downloader outlives the fixture and would otherwise keep the setting of the test before.
    void SetUp() override
    {
        DownloadFixture::SetUp();
        DownUtil::instance().setDelegate(recorder);
    }
    DownUtil& downloader() { return DownUtil::instance(); }
    // A line left from an earlier download satisfies this at once, so a test that downloads more
    // than once clears recorder->calls before each start.
    bool waitForEnd()
    {
        return spinUntil([&] { return recorder->ended(); });
    }

    std::shared_ptr<Recorder> recorder {std::make_shared<Recorder>()};
};

// Responses the downloader meets, and what it makes of them.
struct ResponseCase {
    const char* name;
    ScriptedServer::Reply reply;
    // Folded as by Recorder::steps(). The last entry also decides whether the test expects a ring
    // file on disk.
    std::vector<std::string> steps;
};

// A body whose bytes differ from their neighbours, so a lost, repeated or shifted piece shows in
// the comparison. The values run 3, 10, 17 and so on, wrapping at 256: index 36 gives 255 and
// index 37 gives 6. The pattern repeats after 256 bytes.
std::string bytes(std::size_t n)
{
    std::string body(n, '\0');
    for (std::size_t i = 0; i < n; ++i)
        body[i] = static_cast<char>(i * 7 + 3);
    return body;
}

TEST_F(DownUtilTest, ResponsesAreCheckedBeforeAnyByteIsKeptAndOnlyACompleteBodyBecomesTheRing)
{
    using Length = ScriptedServer::Length;
    // The type has to match one of the three accepted texts exactly: a capital letter or an added
    // parameter is enough for 文件不存在. Bad status, length or size gives 文件下载失败. A reply refused for
    // its headers fails before "stared". The cut short row has acceptable headers, 5000 bytes
    // announced and 3000 sent, so it starts, takes data and fails at the end. The memory row
    // announces 67108865 bytes, one more than 64 << 20.
    const ResponseCase cases[] = {
        {"mpeg", {200, "audio/mpeg", bytes(3000)}, {"stared", "data", "finished"}},
        {"aac", {200, "audio/aac", bytes(3000)}, {"stared", "data", "finished"}},
        {"octet stream", {200, "application/octet-stream", bytes(3000)}, {"stared", "data", "finished"}},
        {"type in another case", {200, "Audio/mpeg", bytes(3000)}, {"failed 文件不存在"}},
        {"type with parameters", {200, "audio/mpeg; charset=x", bytes(3000)}, {"failed 文件不存在"}},
        {"no type", {200, "", bytes(3000)}, {"failed 文件不存在"}},
        {"no length", {200, "audio/mpeg", bytes(3000), Length::Chunked}, {"failed 文件下载失败"}},
        {"empty body", {200, "audio/mpeg", ""}, {"failed 文件下载失败"}},
        {"error status", {404, "audio/mpeg", bytes(3000)}, {"failed 文件下载失败"}},
        {"more than memory takes", {200, "audio/mpeg", bytes(10), Length::AnnounceMore, (64 << 20) + 1},
            {"failed 文件下载失败"}},
        {"cut short", {200, "audio/mpeg", bytes(3000), Length::AnnounceMore, 5000},
            {"stared", "data", "failed 文件下载失败"}},
    };
    ScriptedServer server;
    // From here on ring requests go to the scripted server, so the reply set for a row is what the
    // download receives.
    useServiceAddress(server.baseAddress());
    for (const ResponseCase& row : cases) {
        SCOPED_TRACE(row.name);
        server.setReply(row.reply);
        recorder->calls.clear();
        auto track = ring(2001, "Echo");
        const std::string file = DownUtil::getTrkFilePath(*track);
        // The rows share one id and title and therefore one ring file and one progress file.
        // Without these removals a refused row would find the 3000 byte ring and the recorded size
        // of a row that finished before it.
        fnd::files::remove(file);
        fnd::files::remove(
            DownUtil::progressFolder() + "/" + DownUtil::getDownFileName(*track, true) + ".td.pgr");

        downloader().doStartDownload(track);
        ASSERT_TRUE(waitForEnd());
        EXPECT_EQ(recorder->steps(), row.steps);
        const bool finished = row.steps.back() == "finished";
        EXPECT_EQ(fileText(file), finished ? std::optional<std::string>(row.reply.body) : std::nullopt);
        if (finished) {
            // The line before the end is the last progress report. 3000 bytes are 2.93 kilobytes,
            // reported as 2 for both received and total.
            EXPECT_EQ(recorder->calls[recorder->calls.size() - 2], "data 2/2") << "kilobytes, rounded down";
        }
        // After a finish the one file in the folder is the ring itself. After a failure the folder
        // has to be empty, also in the cut short row, where 3000 bytes had already been received.
        EXPECT_EQ(dataFolderFiles().size(), finished ? 1u : 0u) << "no temporary file";
        // The size the ring file must have stays recorded for the reconcile at the next start.
        EXPECT_EQ((*DownUtil::getDownProressOnTrk(track))["totalsize"],
            fnd::Value(finished ? std::to_string(row.reply.body.size()) : "0"));
        EXPECT_FALSE(downloader().isDownloading());
        EXPECT_EQ(NetworkActivity::count(), 0);
    }
}

TEST_F(DownUtilTest, TheRingIsAskedForWithItsIdAndSourceAsTexts)
{
    auto track = ring(1001, "晨光序曲");
    track->setRingsource(std::string("2"));
    downloader().doStartDownload(track);
    // The count is read before the run loop gets a turn, so it has to rise inside doStartDownload
    // itself and not when the response comes.
    EXPECT_EQ(NetworkActivity::count(), 1) << "the indicator shows while the fetch runs";
    ASSERT_TRUE(waitForEnd());
    EXPECT_EQ(recorder->steps().back(), "finished");
    const auto request = service->lastRequest("get_play");
    ASSERT_TRUE(request);
    // The ring's id is the number 1001 in the track, yet the service must see it as text.
    EXPECT_EQ(request->args.at("ringid"), "1001");
    EXPECT_EQ(request->args.at("filetype"), "3");
    EXPECT_EQ(request->args.at("type"), "0");
    EXPECT_EQ(request->args.at("source"), "2");
    // getTrkUrl receives an id and no track, so it has no source to pass on and the address
    // carries 0 instead of the 2 set above.
    EXPECT_EQ(DownUtil::getTrkUrl("1001", true).find("source=0") != std::string::npos, true);
}

TEST_F(DownUtilTest, AFetchThatGoesQuietFailsAfterAMinute)
{
    catsvc::Fault stall;
    stall.stallAt = 1000;
    service->setFault("get_play", stall);
    downloader().doStartDownload(ring(1001, "晨光序曲"));
    // Waiting for a data line makes sure that bytes have arrived before the quiet period is
    // measured. The response then hangs at byte 1000.
    ASSERT_TRUE(
        spinUntil([&] { return !recorder->calls.empty() && recorder->calls.back().starts_with("data"); }));
    // 59 seconds stay under the limit of a minute and 2 more make 61, so the test leaves a second
    // of slack on either side.
    advance(59);
    EXPECT_FALSE(recorder->ended());
    advance(2);
    ASSERT_TRUE(recorder->ended());
    EXPECT_EQ(recorder->calls.back(), "failed 文件下载失败");
    EXPECT_EQ(NetworkActivity::count(), 0);
    service->releaseStalls();
}

TEST_F(DownUtilTest, DeletingAnotherRingLeavesTheRunningDownloadAlone)
{
    catsvc::Fault stall;
    stall.stallAt = 1000;
    stall.times = 1;
    service->setFault("get_play", stall);
    auto running = ring(1001, "晨光序曲");
    auto other = ring(1002, "夏夜微风");
    ASSERT_TRUE(fnd::files::write(DownUtil::getTrkFilePath(*other), std::string("old")));
    downloader().doStartDownload(running);
    // Once the service holds the stalled response, the download is certain to be under way when
    // the other ring is deleted.
    ASSERT_TRUE(spinUntil([&] { return service->heldStalls() == 1; }));

    downloader().deleteDownTrack(other);
    EXPECT_FALSE(DownUtil::isExists(*other));
    EXPECT_TRUE(downloader().isDownloading());
    service->releaseStalls();
    ASSERT_TRUE(waitForEnd());
    EXPECT_EQ(recorder->calls.back(), "finished");
    // The full content is compared, so a deletion that disturbed the transfer would show even if
    // it still reported a finish.
    EXPECT_EQ(fileText(DownUtil::getTrkFilePath(*running)), served(1001));

    downloader().deleteDownTrack(running);
    EXPECT_FALSE(DownUtil::isExists(*running));
}

// While a total is known, the text comes from the bytes received so far. Before that it comes from
// the progress file, and it is absent when the track is not the one being downloaded.
TEST_F(DownUtilTest, ProgressTextComesFromTheRunningDownloadOrItsProgressFile)
{
    catsvc::Fault stall;
    stall.stallAt = 4096;
    service->setFault("get_play", stall);
    auto track = ring(1001, "晨光序曲");
    EXPECT_EQ(downloader().getDownProress(track), std::nullopt) << "nothing runs";

    // Before the response there is no total: the progress file answers.
    downloader().doStartDownload(track);
    EXPECT_EQ(downloader().getDownProress(track), "0.0%");
    const std::string progressFile
        = DownUtil::getIFile() + "/MirdalSetupF_Caches/Pgr/晨光序曲_1001.m4r.td.pgr";
    ASSERT_TRUE(
        fnd::plist::writeFile(progressFile, fnd::Value::dictionary({{"point", "50"}, {"totalsize", "200"}})));
    // 50 of 200 is 25.0%. The file is read again at each call, since it was written after the
    // download had started.
    EXPECT_EQ(downloader().getDownProress(track), "25.0%");
    EXPECT_EQ(DownUtil::getDownProressOnTrk(track),
        fnd::Value::dictionary({{"point", "50"}, {"totalsize", "200"}}));
    // A track without a progress file gets a dictionary of zeros, while a null track gets no value
    // at all.
    EXPECT_EQ(DownUtil::getDownProressOnTrk(ring(9, "x")),
        fnd::Value::dictionary({{"point", "0"}, {"totalsize", "0"}}));
    EXPECT_EQ(DownUtil::getDownProressOnTrk(nullptr), std::nullopt);

    // Both conditions are needed: the service may already hold at byte 4096 while the downloader
    // has yet to take in the last of those bytes. 4096 bytes are the 4 in "data 4/...".
    ASSERT_TRUE(spinUntil([&] {
        return service->heldStalls() == 1 && !recorder->calls.empty()
            && recorder->calls.back() == "data 4/" + std::to_string(served(1001).size() / 1024);
    }));
    const double total = static_cast<double>(served(1001).size());
    // The share is worked out from bytes, not from the rounded kilobytes that the delegate
    // receives.
    EXPECT_EQ(downloader().getDownProress(track), fnd::format("%0.1f%%", 4096.0 / total * 100.0));
    EXPECT_EQ(downloader().getDownProress(ring(1002, "夏夜微风")), std::nullopt) << "another ring";
    downloader().doCancelDownload();
    EXPECT_EQ(downloader().getDownProress(track), std::nullopt);
    EXPECT_EQ(recorder->steps(), (std::vector<std::string> {"stared", "data"})) << "a cancel reports nothing";
    service->releaseStalls();
}

// Reconciling a loaded list with the disk: (status, ring file there) → status, progress. An empty file is
// what a power cut leaves of a ring whose bytes had not reached the disk: it is no ring, and goes.
TEST_F(DownUtilTest, ReconcilingMarksRingsOnDiskFinishedAndRemovesTheirProgressFiles)
{
    enum class File { None, Ring, Empty };
    struct Row {
        std::int32_t status;
        File file; // a ring file holds the 4 bytes "ring"
        std::int64_t recorded; // the size its download recorded; 0: none
        std::int32_t after;
        float progress;
    };
    // Status 4 is the finished one. A good file lifts 1 to 4 and leaves the progress at 0.5. A
    // missing, empty or wrongly sized file drops 4 to 1 and sets the progress to 0. Statuses 1, 5
    // and 6 without a file stay as they are. In the last row the file holds 4 bytes against 5000
    // recorded, so status 1 is not lifted, and its progress is kept because it was not finished.
    const Row rows[] = {{1, File::Ring, 0, 4, 0.5f}, {4, File::Ring, 0, 4, 0.5f}, {4, File::None, 0, 1, 0.0f},
        {6, File::None, 0, 6, 0.5f}, {5, File::None, 0, 5, 0.5f}, {1, File::None, 0, 1, 0.5f},
        {4, File::Empty, 0, 1, 0.0f}, {4, File::Ring, 4, 4, 0.5f}, {4, File::Ring, 5000, 1, 0.0f},
        {1, File::Ring, 5000, 1, 0.5f}};
    std::vector<std::shared_ptr<TrackInfo>> tracks;
    const std::string pgr = DownUtil::getIFile() + "/MirdalSetupF_Caches/Pgr/";
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        // The title is the same in all rows, so the id, 3000 plus the index, keeps their file
        // names apart.
        auto track = ring(static_cast<std::int32_t>(3000 + i), "铃");
        track->setDownloadStatus(rows[i].status);
        track->setDownloadProgress(0.5f);
        const std::string name = DownUtil::getDownFileName(*track, true);
        if (rows[i].file != File::None) {
            const std::string bytes = rows[i].file == File::Ring ? "ring" : "";
            ASSERT_TRUE(fnd::files::write(DownUtil::getTrkFilePath(*track), bytes));
        }
        ASSERT_TRUE(fnd::files::write(pgr + name + ".td", std::string("x")));
        // Rows without a recorded size still get a progress file, but its single letter holds no
        // totalsize. This shows that an unreadable size does not count against a ring.
        if (rows[i].recorded)
            ASSERT_TRUE(fnd::plist::writeFile(pgr + name + ".td.pgr",
                fnd::Value::dictionary({{"point", "0"}, {"totalsize", std::to_string(rows[i].recorded)}})));
        else
            ASSERT_TRUE(fnd::files::write(pgr + name + ".td.pgr", std::string("x")));
        tracks.push_back(track);
    }
    downloader().removeTrackCache(tracks);
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(tracks[i]->downloadStatus(), rows[i].after);
        EXPECT_FLOAT_EQ(tracks[i]->downloadProgress(), rows[i].progress);
        // A ring is kept when it has bytes and its size is either unrecorded or equal to the 4
        // bytes written. The .td and .td.pgr files go exactly when the ring stays.
        const bool ring = rows[i].file == File::Ring && (!rows[i].recorded || rows[i].recorded == 4);
        EXPECT_EQ(fnd::files::exists(DownUtil::getTrkFilePath(*tracks[i])), ring);
        const std::string name = DownUtil::getDownFileName(*tracks[i], true);
        EXPECT_EQ(fnd::files::exists(pgr + name + ".td"), !ring);
        EXPECT_EQ(fnd::files::exists(pgr + name + ".td.pgr"), !ring);
    }
}

// The name is made harmless character by character: in "../../x" the two leading dots and both
// slashes become underscores and the inner dots stay, which gives "___.._x". A source that does
// not exist yields no path.
TEST_F(DownUtilTest, ARecordingIsCopiedIntoRecordReplacingAnOlderCopyAndStaysWhereItWas)
{
    const std::string source = root().path() + "/made.m4r";
    ASSERT_TRUE(fnd::files::write(source, std::string("new take")));
    const std::string record = DownUtil::getDocumentFile() + "/Record/";
    ASSERT_TRUE(fnd::files::write(record + "DIY_Snow001.m4r", std::string("old take")));

    EXPECT_EQ(downloader().doMoveRecordFile(source, "DIY_Snow001"), record + "DIY_Snow001.m4r");
    EXPECT_EQ(fileText(record + "DIY_Snow001.m4r"), "new take");
    EXPECT_EQ(fileText(source), "new take");

    // A name cannot lead out of the folder.
    EXPECT_EQ(downloader().doMoveRecordFile(source, "../../x"), record + "___.._x.m4r");
    // Source and target are the same file here. Removing the older copy before reading the source
    // would lose the recording.
    EXPECT_EQ(
        downloader().doMoveRecordFile(record + "DIY_Snow001.m4r", "DIY_Snow001"), record + "DIY_Snow001.m4r");
    EXPECT_EQ(fileText(record + "DIY_Snow001.m4r"), "new take") << "a copy onto itself keeps the file";
    EXPECT_EQ(downloader().doMoveRecordFile(root().path() + "/missing.m4r", "x"), std::nullopt);
}

TEST_F(DownUtilTest, ACopyOfARingFileInCachesIsDeletedByItsName)
{
    auto track = ring(1001, "晨光序曲");
    const std::string copy = DownUtil::getIFile() + "/晨光序曲_1001.m4r";
    ASSERT_TRUE(fnd::files::write(copy, std::string("x")));
    // No download is running, so the file has to be found from the track alone: title, underscore,
    // id and .m4r.
    downloader().doCancelDowned(track, true);
    EXPECT_FALSE(fnd::files::exists(copy));
}

} // namespace
