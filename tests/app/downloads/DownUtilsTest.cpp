/*
 * Drives the second downloader, which fetches the update package or a ring to a given or derived
 * path, and checks its callbacks, its requests and the files it writes. The fixture hands the
 * shared instance a new recorder for each test, and a test spins until a finish or failure line
 * arrives. Here "stared" is reported as soon as a response comes, before status and length are
 * judged, so refused replies also begin with it. Tests that repeat downloads clear the recorded
 * lines first, as an old ending would satisfy the wait.
 */
#include "downloads/DownUtils.h"

#include "app/downloads/DownloadFixture.h"
#include "downloads/DownUtilsDelegate.h"
#include "model/Global.h"
#include "model/TrackInfo.h"
#include "network/CMDHelper.h"

#include "foundation/Files.h"
#include "foundation/Strings.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using downtest::DownloadFixture;
using downtest::ScriptedServer;

class Recorder : public DownUtilsDelegate {
public:
    void downUtilsDataDownloadStared() override { calls.push_back("stared"); }
    void downUtilsDataDownloadCancel() override { calls.push_back("cancel"); }
    // The name is that of the written file without folder and extension: a path ending in pkg.zip
    // is reported as "pkg".
    void downUtilsDataDownloadFinished(const std::string& name) override
    {
        calls.push_back("finished " + name);
    }
    void downUtilsDataDownloadFailed(const std::string& text) override { calls.push_back("failed " + text); }
    void downUtilsDataReceiveingData(float received, float total) override
    {
        calls.push_back(fnd::format("data %g/%g", received, total));
    }
    // A finish carries a name and a failure carries a text, so both are matched by their
    // beginnings. A cancel is not an end, and waiting after one would not succeed.
    bool ended() const
    {
        return !calls.empty() && (calls.back().starts_with("finished") || calls.back().starts_with("failed"));
    }
    std::vector<std::string> steps() const { return downtest::foldedSteps(calls); }
    std::vector<std::string> calls;
};

// Only the finish: the other operations keep their empty defaults.
class FinishOnly : public DownUtilsDelegate {
public:
    void downUtilsDataDownloadFinished(const std::string& name) override { finished = name; }
    // Stays unset until the finish arrives, so it also serves as the condition to wait for.
    std::optional<std::string> finished;
};

class DownUtilsTest : public DownloadFixture {
protected:
    void SetUp() override
    {
        DownloadFixture::SetUp();
        DownUtils::instance().setDelegate(recorder);
        // The packages are saved directly in this folder, so it has to exist before a download
        // ends.
        ASSERT_TRUE(fnd::files::createDirectories(Global::localRecordsPath()));
    }
    DownUtils& downloader() { return DownUtils::instance(); }
    bool waitForEnd()
    {
        return spinUntil([&] { return recorder->ended(); });
    }
    std::string packagePath() const { return Global::localRecordsPath() + "/velquin_upgrade_pgk.zip"; }

    std::shared_ptr<Recorder> recorder {std::make_shared<Recorder>()};
};

TEST_F(DownUtilsTest, TheUpdatePackageArrivesWithProgressAndUnpacks)
{
    const auto served = service->updatePackagePath();
    ASSERT_TRUE(served);
    downloader().doStartDownload(service->updatePackageAddress(), packagePath());
    EXPECT_EQ(NetworkActivity::count(), 1);
    ASSERT_TRUE(waitForEnd());
    EXPECT_EQ(
        recorder->steps(), (std::vector<std::string> {"stared", "data", "finished velquin_upgrade_pgk"}));
    const auto bytes = fnd::files::readText(*served);
    ASSERT_TRUE(bytes);
    // In the last report received and total are equal, both in whole kilobytes. The recorder
    // prints floats with %g, which gives the same text as %d here as long as the figure has at
    // most six digits.
    EXPECT_EQ(recorder->calls[recorder->calls.size() - 2],
        fnd::format("data %d/%d", int(bytes->size() / 1024), int(bytes->size() / 1024)));
    EXPECT_EQ(fileText(packagePath()), bytes);
    EXPECT_EQ(NetworkActivity::count(), 0);

    // Unpacking shows that the saved file is a usable archive, which the comparison of bytes alone
    // does not tell.
    const std::string unpacked = root().path() + "/update";
    EXPECT_TRUE(Global::doUnzipWith(packagePath(), unpacked));
    EXPECT_FALSE(fnd::files::listRecursive(unpacked).empty());
}

// A package that does not arrive whole is reported and never written.
TEST_F(DownUtilsTest, AShortOrFailingPackageIsReportedAndNotWritten)
{
    struct Row {
        const char* name;
        catsvc::Fault fault;
        const char* failure; // the start of the failure text
    };
    catsvc::Fault error;
    error.httpStatus = 500;
    // The type is the right one for a package, so the status is left as the reason for the
    // failure.
    error.contentType = "application/zip";
    catsvc::Fault cut;
    // 60000 bytes are more than the 51200 a package must have at least, so this row fails for
    // being incomplete and not for being small.
    cut.truncateAt = 60000;
    const Row rows[]
        = {{"error status", error, "Did Finish Failed"}, {"cut short", cut, "Transferred a partial file"}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        service->setFault("update", row.fault);
        recorder->calls.clear();
        downloader().doStartDownload(service->updatePackageAddress(), packagePath());
        ASSERT_TRUE(waitForEnd());
        EXPECT_EQ(recorder->calls.front(), "stared");
        // The beginning is compared because the transfer library may add details after its first
        // words.
        EXPECT_TRUE(recorder->calls.back().starts_with(std::string("failed ") + row.failure))
            << recorder->calls.back();
        EXPECT_FALSE(fnd::files::exists(packagePath()));
        EXPECT_EQ(NetworkActivity::count(), 0);
    }
}

TEST_F(DownUtilsTest, TheWholeFileIsAskedForAndASmallOneIsNoPackage)
{
    struct Row {
        ScriptedServer::Reply reply;
        std::vector<std::string> steps;
    };
    const std::string body(51200, 'z');
    // 51200 bytes is the smallest package taken. One byte less is received in full and then
    // refused, so its steps include "data". A reply without a length and a 404 are refused at the
    // response, so theirs do not.
    const Row rows[] = {
        {{200, "application/zip", body.substr(1)}, {"stared", "data", "failed Did Finish Failed"}},
        {{200, "application/zip", body}, {"stared", "data", "finished pkg"}},
        {{200, "application/zip", body, ScriptedServer::Length::Chunked}, {"stared", "failed Invalid URL"}},
        {{404, "application/zip", body}, {"stared", "failed Did Finish Failed"}},
    };
    ScriptedServer server;
    const std::string path = Global::localRecordsPath() + "/pkg.zip";
    for (const Row& row : rows) {
        SCOPED_TRACE(row.reply.body.size());
        server.setReply(row.reply);
        recorder->calls.clear();
        // The rows write to one path. Without the removal the file of the row that finishes would
        // still be there when the next row expects none.
        fnd::files::remove(path);
        downloader().doStartDownload(server.baseAddress() + "/pkg.zip", path);
        ASSERT_TRUE(waitForEnd());
        // The range starts at byte 0 and has no end, so the request asks for everything and does
        // not continue an earlier attempt.
        EXPECT_EQ(server.lastHeader("RANGE"), "bytes=0-");
        EXPECT_EQ(recorder->steps(), row.steps);
        const bool finished = row.steps.back().starts_with("finished");
        EXPECT_EQ(fileText(path), finished ? std::optional<std::string>(body) : std::nullopt);
    }
}

TEST_F(DownUtilsTest, ALengthBeyondTheCapIsRefusedBeforeAnyByteIsTaken)
{
    // A peer that announces a length and sends a few bytes of it: a length over the cap is refused at the
    // response, so nothing is reserved for it; one at the cap is taken and then fails as cut short.
    struct Row {
        std::int64_t announced;
        std::vector<std::string> steps;
    };
    // The cap is 67108864 bytes and the first row announces one more. The second row announces
    // exactly the cap, so reaching "data" shows that the limit itself is still allowed.
    const Row rows[] = {
        {DownUtils::kMaxBodyBytes + 1, {"stared", "failed Did Finish Failed"}},
        {DownUtils::kMaxBodyBytes, {"stared", "data", "failed Transferred a partial file"}},
    };
    EXPECT_EQ(DownUtils::kMaxBodyBytes, 64 << 20);
    ScriptedServer server;
    const std::string path = Global::localRecordsPath() + "/pkg.zip";
    for (const Row& row : rows) {
        SCOPED_TRACE(row.announced);
        // Just 60000 bytes are sent for either length, so the test covers the cap without moving
        // 64 megabytes.
        server.setReply({200, "application/zip", std::string(60000, 'z'),
            ScriptedServer::Length::AnnounceMore, row.announced});
        recorder->calls.clear();
        downloader().doStartDownload(server.baseAddress() + "/pkg.zip", path);
        ASSERT_TRUE(waitForEnd());
        auto steps = recorder->steps();
        // The transfer library's own words for a cut-short body follow its first ones.
        if (steps.back().starts_with("failed Transferred a partial file"))
            steps.back() = "failed Transferred a partial file";
        EXPECT_EQ(steps, row.steps);
        EXPECT_FALSE(fnd::files::exists(path));
    }
}

TEST_F(DownUtilsTest, CancellingReportsEvenWhenNothingRunsAndAnUnreachableAddressFailsWithItsReason)
{
    // Nothing has been started, yet the delegate still hears of the cancel.
    downloader().doCancelDownload();
    EXPECT_EQ(recorder->calls, std::vector<std::string> {"cancel"});

    recorder->calls.clear();
    // Nothing listens on port 1 of the loopback interface.
    const std::string closed = "http://127.0.0.1:1";
    downloader().doStartDownload(closed + "/pkg.zip", packagePath());
    ASSERT_TRUE(waitForEnd());
    // No response ever comes from a refused connection, so there is no "stared" and the failure is
    // the single line.
    ASSERT_EQ(recorder->calls.size(), 1u);
    EXPECT_TRUE(recorder->calls[0].starts_with("failed Couldn't connect to server")) << recorder->calls[0];
}

TEST_F(DownUtilsTest, ADelegateHearsOnlyWhatItAnswers)
{
    auto finishOnly = std::make_shared<FinishOnly>();
    // This replaces the recorder, which hears nothing from now on, so the test has to wait on
    // finishOnly instead of using waitForEnd.
    downloader().setDelegate(finishOnly);
    downloader().doStartDownload(service->updatePackageAddress(), packagePath());
    ASSERT_TRUE(spinUntil([&] { return finishOnly->finished.has_value(); }));
    EXPECT_EQ(finishOnly->finished, "velquin_upgrade_pgk");
}

TEST_F(DownUtilsTest, ARingFetchedByItsServiceIdIsNamedByTitleAndSinger)
{
    auto track = ring(1001, "晨光序曲");
    track->setArtName(std::string("林晓岚"));
    track->setTrkSpid(std::string("SP1001"));
    downloader().doStartDownload(track);
    ASSERT_TRUE(waitForEnd());
    // For a track the downloader picks the path itself: title, hyphen, singer and .m4r in the
    // document folder. The finish reports that name without the extension.
    EXPECT_EQ(recorder->calls.back(), "finished 晨光序曲-林晓岚");
    EXPECT_TRUE(DownUtils::isExists(*track));
    EXPECT_EQ(fileText(Global::getDocumentFile() + "/晨光序曲-林晓岚.m4r"), served(1001));
    const auto request = service->lastRequest("I.S.2");
    ASSERT_TRUE(request);
    EXPECT_EQ(request->args.at("spid"), "SP1001");
    EXPECT_EQ(request->args.at("format"), "m4r");

    // A service id is a value, never part of the argument text.
    track->setTrkSpid(std::string(R"(SP1","format":"mp3)"));
    // Without this the "finished" line of the first download would end the wait before the second
    // request is made. The second one runs although the ring file is already on disk.
    recorder->calls.clear();
    downloader().doStartDownload(track);
    ASSERT_TRUE(waitForEnd());
    // Pasted into the argument text as it stands, this id would close its own string and bring in
    // a second format, mp3. The service has to receive the quotes as part of spid and still see
    // m4r.
    EXPECT_EQ(service->lastRequest("I.S.2")->args.at("spid"), R"(SP1","format":"mp3)");
    EXPECT_EQ(service->lastRequest("I.S.2")->args.at("format"), "m4r");
}

} // namespace
