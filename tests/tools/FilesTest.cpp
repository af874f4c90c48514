// Audio, pictures and the update package are real files, served as a file server serves them.

#include "ServiceTestSupport.h"

#include "support/TemporaryFolder.h"

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <regex>

using nlohmann::json;

namespace cattest {
namespace {

// Shared helpers for the file tests: audioPath goes from a signed command to the path of the file
// behind it, and probe describes a file on disk through ffprobe, which must be installed where the
// tests run.
class FilesTest : public ServiceTest {
protected:
    // The file address a signed audio command leads to (the service redirects to it).
    std::string audioPath(const std::string& name, int ringid, const char* filetype)
    {
        // The redirect itself is examined and not followed, so a test can fetch the file later
        // with its own headers or faults.
        HttpResponse redirect = command(name,
            {{"ringid", std::to_string(ringid)}, {"filetype", filetype}, {"type", "0"}, {"source", "1"}});
        EXPECT_EQ(redirect.status, 302) << name;
        std::string location = redirect.header("Location");
        EXPECT_EQ(location.rfind(service->baseAddress(), 0), 0u) << location;
        // std::min keeps substr from throwing when Location is missing or too short: an empty
        // header gives an empty path. The checks above are EXPECT because ASSERT can't be used in
        // a function that returns a value.
        return location.substr(std::min(location.size(), service->baseAddress().size()));
    }

    std::string probe(const std::string& path)
    {
        // The output is one key=value pair a line, such as codec_name=aac, which the tests search
        // as text. The path stands in single quotes for the shell, so it must not contain one
        // itself.
        return runCommand("ffprobe -v error -show_entries stream=codec_name:format=format_name,duration -of "
                          "default=noprint_wrappers=1 '"
            + path + "'");
    }
};

TEST_F(FilesTest, RingFilesAndPreviewsAreRealAudioThatDiffersPerRing)
{
    auto ring = service->ringFilePath(1001);
    auto otherRing = service->ringFilePath(1002);
    auto preview = service->previewFilePath(1001);
    // The paths may be absent, so this check must come before they are dereferenced.
    ASSERT_TRUE(ring && otherRing && preview);
    std::string ringInfo = probe(*ring);
    EXPECT_NE(ringInfo.find("codec_name=aac"), std::string::npos) << ringInfo;
    EXPECT_NE(ringInfo.find("format_name=mov,mp4"), std::string::npos) << ringInfo;
    std::string previewInfo = probe(*preview);
    EXPECT_NE(previewInfo.find("codec_name=mp3"), std::string::npos) << previewInfo;
    EXPECT_NE(previewInfo.find("format_name=mp3"), std::string::npos) << previewInfo;
    EXPECT_NE(readFile(*ring), readFile(*otherRing));

    // The play times the catalogue announces are the lengths of the files.
    json info = reply("get_ringinfo", {{"ringid", "1001"}})["data"];
    // 9 is the length of "duration=", and stod stops at the end of the number, so "duration=3.5"
    // gives 3.5. A missing duration gives -1, which fails the comparison below for any real play
    // time.
    auto seconds = [](const std::string& probed) {
        size_t at = probed.find("duration=");
        return at == std::string::npos ? -1.0 : std::stod(probed.substr(at + 9));
    };
    // Encoded audio consists of whole frames, so its length rarely equals the announced time
    // exactly. A difference of up to 0.2 seconds is accepted.
    EXPECT_NEAR(seconds(ringInfo), std::stod(info["m4rplaytime"].get<std::string>()), 0.2);
    EXPECT_NEAR(seconds(previewInfo), std::stod(info["mp3playtime"].get<std::string>()), 0.2);
}

TEST_F(FilesTest, AudioCommandsLeadToTheFilesWithTheirTypesLengthsAndDates)
{
    // The flag ring tells which file on disk the reply is compared with: the ring file or the
    // preview.
    struct {
        const char* service;
        const char* filetype;
        const char* contentType;
        bool ring;
    } const cases[] = {
        {"get_play", "3", "application/octet-stream", true},
        {"get_listen", "1", "audio/mpeg", false},
    };
    for (const auto& c : cases) {
        std::string path = audioPath(c.service, 1005, c.filetype);
        std::string file = *(c.ring ? service->ringFilePath(1005) : service->previewFilePath(1005));
        HttpResponse response = httpGet(port, path);
        EXPECT_EQ(response.status, 200) << c.service;
        EXPECT_EQ(response.header("Content-Type"), c.contentType);
        EXPECT_EQ(response.header("Accept-Ranges"), "bytes");
        EXPECT_TRUE(response.complete);
        EXPECT_TRUE(response.body == readFile(file)) << c.service;
        struct stat info { };
        ASSERT_EQ(stat(file.c_str(), &info), 0);
        std::string modified = response.header("Last-Modified");
        EXPECT_TRUE(std::regex_match(
            modified, std::regex(R"([A-Z][a-z]{2}, \d{2} [A-Z][a-z]{2} \d{4} \d{2}:\d{2}:\d{2} GMT)")))
            << modified;
        // date turns the header back into seconds since 1970, so it can be compared with the
        // file's own modification time. Last-Modified has no fractions, and st_mtime holds whole
        // seconds too.
        EXPECT_EQ(std::stoll(runCommand("date -u -d '" + modified + "' +%s")),
            static_cast<long long>(info.st_mtime));
        // Fetching the file is counted under the command's name with ":file" added, as in
        // "get_play:file", so one download makes one hit there.
        EXPECT_EQ(service->hits(std::string(c.service) + ":file"), 1);
    }
    // An unknown ring and an unknown filetype are both refused at the command itself, with no
    // redirect to a file.
    EXPECT_EQ(command("get_play", {{"ringid", "77"}, {"filetype", "3"}}).status, 404);
    EXPECT_EQ(command("get_play", {{"ringid", "1001"}, {"filetype", "9"}}).status, 404);
}

TEST_F(FilesTest, ByteRangesAnswerWithExactlyTheAskedBytes)
{
    std::string path = audioPath("get_play", 1003, "3");
    std::string file = readFile(*service->ringFilePath(1003));
    size_t n = file.size();
    // The table uses fixed offsets up to 500, so the file must be longer than that for those
    // ranges to lie inside it.
    ASSERT_GT(n, 1000u);
    std::string total = "/" + std::to_string(n);
    // first and length say which part of the file the body must equal. For a file of 5000 bytes,
    // "bytes=-16" means the last 16, so bytes 4984-4999/5000 with first 4984. "bytes=10-99999999"
    // is cut at the end of the file and gives 4990 bytes. A start at 5000 is already past the last
    // byte, 4999, and gets 416. Two ranges at once get the whole file with 200.
    struct {
        std::string range;
        int status;
        std::string contentRange;
        size_t first;
        size_t length;
    } const cases[] = {
        {"", 200, "", 0, n},
        {"bytes=0-", 206, "bytes 0-" + std::to_string(n - 1) + total, 0, n},
        {"bytes=100-199", 206, "bytes 100-199" + total, 100, 100},
        {"bytes=500-", 206, "bytes 500-" + std::to_string(n - 1) + total, 500, n - 500},
        {"bytes=-16", 206, "bytes " + std::to_string(n - 16) + "-" + std::to_string(n - 1) + total, n - 16,
            16},
        {"bytes=10-99999999", 206, "bytes 10-" + std::to_string(n - 1) + total, 10, n - 10},
        {"bytes=" + std::to_string(n) + "-", 416, "bytes */" + std::to_string(n), 0, 0},
        {"bytes=99999999999999999999999-", 416, "bytes */" + std::to_string(n), 0, 0}, // overflowing start
        {"bytes=0-1,5-6", 200, "", 0, n},
        // Not a byte range: ignored, the whole file.
        {"bytes=abc", 200, "", 0, n},
        {"bytes=5-2", 200, "", 0, n},
        {"items=0-5", 200, "", 0, n},
        {"bytes=0-1,junk", 200, "", 0, n},
    };
    for (const auto& c : cases) {
        Headers headers;
        // An empty range stands for a request without the header, not for a header with an empty
        // value.
        if (!c.range.empty())
            headers.push_back({"Range", c.range});
        HttpResponse response = httpGet(port, path, headers);
        EXPECT_EQ(response.status, c.status) << c.range;
        // For answers with 200 the expected text is empty: the whole file is sent and no
        // Content-Range may claim otherwise.
        EXPECT_EQ(response.header("Content-Range"), c.contentRange) << c.range;
        EXPECT_EQ(response.header("Content-Length"), std::to_string(c.length)) << c.range;
        EXPECT_TRUE(response.body == file.substr(c.first, c.length)) << c.range;
    }
    // The whole-file downloader's own spelling of the header.
    EXPECT_EQ(httpGet(port, path, {{"RANGE", "bytes=0-"}}).status, 206);
    // A field that is no byte range reaches every address as if it were not there.
    for (const std::string& address : {"/velquin/phone.htm?" + signedQuery("check_in", {}),
             std::string("/web/a.html"), std::string("/update/none.zip")}) {
        const HttpResponse plain = httpGet(port, address);
        const HttpResponse ranged = httpGet(port, address, {{"Range", "bytes=abc"}});
        EXPECT_EQ(ranged.status, plain.status) << address;
        // The comparison above would also hold if both answers were 416, so that status is ruled
        // out separately.
        EXPECT_NE(ranged.status, 416) << address;
    }
}

TEST_F(FilesTest, FaultsReachTheFilesTheyName)
{
    // The paths are collected before any fault is set, so both redirects are ordinary ones and the
    // faults below meet only the file requests.
    std::string ringPath = audioPath("get_play", 1001, "3");
    std::string previewPath = audioPath("get_listen", 1001, "1");
    size_t ringSize = readFile(*service->ringFilePath(1001)).size();
    // target is the name the fault is set under, and path is the address then fetched. Pictures
    // and the update package have the fixed names "picture" and "update", while audio files go by
    // their command.
    struct {
        const char* name;
        const char* target;
        std::string path;
        catsvc::Fault fault;
        int status;
        std::string contentType;
        bool complete;
    } const cases[] = {
        {"wrong type", "get_play", ringPath, fault([](auto& f) { f.contentType = "audio/mp4"; }), 200,
            "audio/mp4", true},
        {"error status", "get_listen", previewPath, fault([](auto& f) { f.httpStatus = 404; }), 404,
            "text/html; charset=utf-8", true},
        {"truncated", "get_play", ringPath, fault([](auto& f) { f.truncateAt = 1000; }), 200,
            "application/octet-stream", false},
        {"reply instead of audio", "get_play", ringPath, fault([](auto& f) { f.replyCode = 0; }), 200,
            "application/json; charset=utf-8", true},
        {"picture type", "picture", "/pics/part/101.jpg", fault([](auto& f) { f.contentType = "text/html"; }),
            200, "text/html", true},
        {"update cut", "update", service->updatePackageAddress().substr(service->baseAddress().size()),
            fault([](auto& f) { f.truncateAt = 20000; }), 200, "application/zip", false},
    };
    for (const auto& c : cases) {
        // Clearing first keeps each case to its own fault, since several cases share the target
        // get_play.
        service->clearFaults();
        service->setFault(c.target, c.fault);
        HttpResponse response = httpGet(port, c.path);
        EXPECT_EQ(response.status, c.status) << c.name;
        EXPECT_EQ(response.header("Content-Type"), c.contentType) << c.name;
        EXPECT_EQ(response.complete, c.complete) << c.name;
    }
    service->clearFaults();
    catsvc::Fault cut;
    cut.truncateAt = 1000;
    service->setFault("get_play", cut);
    HttpResponse truncated = httpGet(port, ringPath);
    // The header still promises the full size while only 1000 bytes arrive. That difference is how
    // a client can notice the cut, and why complete is false in the table above.
    EXPECT_EQ(truncated.header("Content-Length"), std::to_string(ringSize));
    EXPECT_EQ(truncated.body.size(), 1000u);
}

TEST_F(FilesTest, StalledFileHoldsUntilReleased)
{
    std::string path = audioPath("get_listen", 1002, "1");
    std::string file = readFile(*service->previewFilePath(1002));
    catsvc::Fault stall;
    stall.stallAt = 4096;
    service->setFault("get_listen", stall);
    // A raw connection lets the test look at a reply that is only half sent.
    RawConnection connection(port);
    ASSERT_TRUE(connection.send(getRequest(port, path, {{"Range", "bytes=1000-"}})));
    // The range starts at byte 1000 of the file, yet 4096 bytes arrive before the stall. So
    // stallAt counts bytes of the body sent, not positions in the file, which would allow only
    // 3096.
    ASSERT_TRUE(connection.readBody(4096));
    // The service may register the stall slightly after the bytes have arrived, so the test waits
    // for the count. Only then does finding nothing pending show that the reply is really held.
    ASSERT_TRUE(waitUntil([&] { return service->heldStalls() == 1; }));
    EXPECT_TRUE(connection.nothingPending());
    EXPECT_EQ(connection.response().status, 206);
    service->releaseStalls();
    // The argument is the total length of the body, including the 4096 bytes already read, so it
    // is the file's size less the 1000 skipped.
    ASSERT_TRUE(connection.readBody(file.size() - 1000));
    EXPECT_TRUE(connection.response().body == file.substr(1000));
}

TEST_F(FilesTest, PicturesAreImagesAtTheAddressesTheCatalogueNames)
{
    // magic holds the first bytes of the format: FF D8 for JPEG, 89 and "PNG" for PNG. The path
    // with the double slash is requested as written and must work too.
    struct {
        const char* path;
        int status;
        const char* contentType;
        std::string magic;
    } const cases[] = {
        {"/pics/ring/1001.jpg", 200, "image/jpeg", "\xFF\xD8"},
        {"/pics/rec/401.png", 200, "image/png", "\x89PNG"},
        {"/pics/part/203.jpg", 200, "image/jpeg", "\xFF\xD8"},
        {"/pics/user/default.jpg", 200, "image/jpeg", "\xFF\xD8"},
        {"/A.S.2//3/1001/170.jpg", 200, "image/jpeg", "\xFF\xD8"},
        {"/A.S.2/4/1001/70.jpg", 200, "image/jpeg", "\xFF\xD8"},
        {"/pics/ring/5.jpg", 404, "", ""},
        {"/pics/user/nobody.jpg", 404, "", ""},
    };
    for (const auto& c : cases) {
        HttpResponse response = httpGet(port, c.path);
        EXPECT_EQ(response.status, c.status) << c.path;
        if (c.status != 200)
            continue;
        EXPECT_EQ(response.header("Content-Type"), c.contentType) << c.path;
        EXPECT_EQ(response.body.substr(0, c.magic.size()), c.magic) << c.path;
    }
    // Of the eight addresses six exist, and the two answered with 404 don't count as hits.
    EXPECT_EQ(service->hits("picture"), 6);
}

TEST_F(FilesTest, UpdatePackageIsAZipWithNestedEntries)
{
    auto path = service->updatePackagePath();
    ASSERT_TRUE(path);
    EXPECT_GE(std::filesystem::file_size(*path), 51200u);
    // testzip reads every entry and returns None if all checksums agree. If it finds a damaged
    // one, the assertion stops Python before it prints, so the names searched for below are
    // missing and the test fails.
    std::string listing = runCommand("python3 -c \"import zipfile,sys;z=zipfile.ZipFile(sys.argv[1]);"
                                     "assert z.testzip() is None;print(' '.join(z.namelist()))\" '"
        + *path + "'");
    EXPECT_NE(listing.find("Info.plist"), std::string::npos) << listing;
    EXPECT_NE(listing.find("payload/data/tones.bin"), std::string::npos) << listing;
    HttpResponse response
        = httpGet(port, service->updatePackageAddress().substr(service->baseAddress().size()));
    EXPECT_TRUE(response.body == readFile(*path));
    EXPECT_EQ(httpGet(port, "/update/other.zip").status, 404);
}

TEST_F(FilesTest, ARingFileCanBeReplacedAndFoundByItsProviderId)
{
    // The folder is kept for the whole test because the path given to setRingFile lies inside it.
    const support::TemporaryFolder dir {"catsvc-ring"};
    std::string small(1023, 'r');
    const auto ring = dir.write("small.m4r", small);
    ASSERT_TRUE(ring);
    service->setRingFile(1010, *ring);
    HttpResponse response = httpGet(port, audioPath("get_play", 1010, "3"));
    EXPECT_EQ(response.body, small);

    // The provider id of ring 1010 is SP1010, and looking it up must lead to the replaced file,
    // not to the one the ring had before.
    HttpResponse bySpid = command("I.S.2", {{"spid", "SP1010"}, {"format", "m4r"}});
    EXPECT_EQ(bySpid.status, 302);
    EXPECT_EQ(httpGet(port, bySpid.header("Location").substr(service->baseAddress().size())).body, small);
    EXPECT_EQ(command("I.S.2", {{"spid", "SP1"}, {"format", "m4r"}}).status, 404);
}

// Runs with redirects switched off, so audioPath, which expects a 302, doesn't fit the tests of
// this class.
class DirectFilesTest : public FilesTest {
    catsvc::Options options() const override
    {
        catsvc::Options direct;
        direct.redirectMedia = false;
        return direct;
    }
};

TEST_F(DirectFilesTest, AudioCanBeServedAtTheEntryAddressItself)
{
    // Without a redirect the signed command returns the audio itself, so the Range header goes
    // with the command. Bytes 0 to 99 are 100 bytes, both ends included.
    HttpResponse response
        = command("get_listen", {{"ringid", "1004"}, {"filetype", "1"}}, {{"Range", "bytes=0-99"}});
    EXPECT_EQ(response.status, 206);
    EXPECT_EQ(response.header("Content-Type"), "audio/mpeg");
    EXPECT_TRUE(response.body == readFile(*service->previewFilePath(1004)).substr(0, 100));
    // One request counts under both names here, once as the command and once as the file it
    // delivered.
    EXPECT_EQ(service->hits("get_listen"), 1);
    EXPECT_EQ(service->hits("get_listen:file"), 1);
}

} // namespace
} // namespace cattest
