/*
 * Fetches pictures by address, resource name or album and artist number, and checks where each
 * answer comes from and what is left in the cache folder. A test starts a fetch, the shared
 * recorder stores the answer, and waitForAnswers turns the loop until enough have come; the
 * service's hit count then tells whether the network was asked. Answers add up within a test, so
 * the number waited for is a total since the last clear, not the number of new ones. Cache file
 * names are worked out separately with python3, which must be installed where the tests run.
 */
#include "network/ImageUtil.h"

#include "app/network/ServiceFixture.h"
#include "support/TestServer.h"

#include "foundation/Files.h"
#include "foundation/RunLoop.h"
#include "foundation/Settings.h"
#include "foundation/Strings.h"
#include "ui/Image.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

// Every answer a fetcher gives, and whether it came inside the fetch call.
class PictureRecorder : public CMDDelegate {
public:
    struct Answer {
        // Not owned, and meant for comparing identity only: the fetcher may be gone by the time
        // the answer is read.
        ImageUtil* fetcher {nullptr};
        // Shared, so the picture can still be examined after its fetcher has ended. Null stands
        // for an answer without a picture.
        std::shared_ptr<ui::Image> image;
        std::int32_t itemKey {0};
        std::int32_t index {0};
        bool insideCall {false};
    };

    void Cache_GetImage(ImageUtil* fetcher, const std::shared_ptr<ui::Image>& image, std::int32_t itemKey,
        std::int32_t index) override
    {
        // Stored before the callback runs, so a callback that ends the fetcher or lets it go
        // cannot lose the answer.
        answers.push_back({fetcher, image, itemKey, index, insideCall});
        if (onAnswer)
            onAnswer(fetcher);
    }

    std::vector<Answer> answers;
    // Switched on by fetch() just for the length of GetImage and copied into each answer that
    // arrives meanwhile.
    bool insideCall {false};
    std::function<void(ImageUtil*)> onAnswer;
};

// The MD5 of a text as an independent reader computes it.
std::string pythonMD5(const std::string& text)
{
    // The text is passed as a single-quoted shell argument, so it must not contain a single quote
    // itself. Upper case is needed to match the letters used in the cache file names.
    const std::string command
        = "python3 -c 'import hashlib,sys; print(hashlib.md5(sys.argv[1].encode()).hexdigest().upper())' '"
        + text + "'";
    std::string output;
    // If the pipe cannot be opened the result stays empty, and the path built from it will not
    // match a cached picture.
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[128];
        while (std::fgets(buffer, sizeof buffer, pipe))
            output += buffer;
        ::pclose(pipe);
    }
    // print() ends its line with a newline, which would otherwise become part of the file name.
    return fnd::trimWhitespaceAndNewlines(output);
}

class ImageUtilTest : public nettest::ServiceFixture {
protected:
    // Starts one fetch and marks the time spent inside GetImage. The caller may drop the returned
    // fetcher: several tests do so and still wait for its answer.
    std::shared_ptr<ImageUtil> fetch(
        const std::string& address, std::int32_t itemKey = 7, std::int32_t index = 3)
    {
        auto fetcher = ImageUtil::init(pictures);
        pictures->insideCall = true;
        fetcher->GetImage(address, itemKey, index);
        pictures->insideCall = false;
        return fetcher;
    }
    bool waitForAnswers(std::size_t n)
    {
        // At least n, not exactly n, so surplus answers do not stall the wait; tests that care
        // compare the size afterwards.
        return spinUntil([&] { return pictures->answers.size() >= n; });
    }
    std::string ringPicture(int id) const
    {
        return service->baseAddress() + fnd::format("/pics/ring/%d.jpg", id);
    }
    std::string cachePathOf(const std::string& address) const
    {
        // Hashes the address exactly as written. The ending is ".jpg" whatever the picture's real
        // format.
        return ImageUtil::cacheFolder() + "/App-" + pythonMD5(address) + ".jpg";
    }
    int pictureHits() const { return service->hits("picture"); }

    std::shared_ptr<PictureRecorder> pictures {std::make_shared<PictureRecorder>()};
};

TEST_F(ImageUtilTest, APictureComesOverTheNetworkOnceAndThenFromTheDisk)
{
    const std::string address = ringPicture(1001);
    // Kept in a variable because the answer is compared with this very object.
    auto first = fetch(address);
    // The loop has not turned yet, so a network answer cannot be there.
    EXPECT_TRUE(pictures->answers.empty());
    ASSERT_TRUE(waitForAnswers(1));
    const auto answer = pictures->answers[0];
    EXPECT_EQ(answer.fetcher, first.get());
    ASSERT_TRUE(answer.image);
    EXPECT_EQ(answer.image->pixelWidth(), 70);
    EXPECT_EQ(answer.itemKey, 7);
    EXPECT_EQ(answer.index, 3);
    EXPECT_EQ(pictureHits(), 1);
    // Kept under the MD5 of the address, byte for byte as the service sent it.
    const auto kept = fnd::files::read(cachePathOf(address));
    ASSERT_TRUE(kept);
    EXPECT_EQ(first->cacheFileName(), "MirdalSetupF_Caches/Cache/App-" + pythonMD5(address) + ".jpg");
    // Asks the service directly, without ImageUtil, for the bytes to compare with the file. The
    // hit counts are cleared afterwards so that the later zeros refer to the following fetches
    // alone.
    httplib::Client client("127.0.0.1", service->port());
    const auto direct = client.Get(fnd::format("/pics/ring/%d.jpg", 1001));
    ASSERT_TRUE(direct);
    EXPECT_EQ(std::string(kept->begin(), kept->end()), direct->body);
    service->resetHits();

    // The second fetch: from the disk, on a later turn, and nothing reaches the service.
    first->cancelConnection();
    // Another key and index, 8 and 4 instead of 7 and 3, so the second answer cannot be mistaken
    // for the first.
    auto second = fetch(address, 8, 4);
    EXPECT_EQ(pictures->answers.size(), 1u) << "never answered inside the call";
    ASSERT_TRUE(waitForAnswers(2));
    EXPECT_FALSE(pictures->answers[1].insideCall);
    ASSERT_TRUE(pictures->answers[1].image);
    EXPECT_EQ(pictures->answers[1].itemKey, 8);
    EXPECT_EQ(pictureHits(), 0);

    // Offline, the disk still answers.
    setOnline(false);
    // The connection is the only thing changed; the file from the first fetch is still in place.
    fetch(address);
    ASSERT_TRUE(waitForAnswers(3));
    EXPECT_TRUE(pictures->answers[2].image);
    EXPECT_EQ(pictureHits(), 0);
}

TEST_F(ImageUtilTest, ResourceNamesAndOfflineFetchesAreAnsweredWithinTheCall)
{
    struct Case {
        std::string source;
        bool online;
        bool picture;
    };
    // Three ways to an immediate answer: a resource that exists, one that does not, and an address
    // that is not in the cache while offline. Only the first yields a picture.
    const Case cases[] = {
        {"icon_0.png", true, true},
        {"no_such_picture.png", true, false},
        {ringPicture(1002), false, false},
    };
    for (const Case& c : cases) {
        setOnline(c.online);
        // Cleared for each case, so the single answer found below belongs to this fetch.
        pictures->answers.clear();
        auto fetcher = fetch(c.source);
        // No loop turn lies between the fetch and this check; an answer put off to a later turn
        // would fail it.
        ASSERT_EQ(pictures->answers.size(), 1u) << c.source;
        EXPECT_TRUE(pictures->answers[0].insideCall) << c.source;
        EXPECT_EQ(pictures->answers[0].image != nullptr, c.picture) << c.source;
        EXPECT_FALSE(fetcher->isFetching()) << c.source;
    }
    // The answer of the last case is still there, because the list is cleared at the start of a
    // pass and not at its end.
    EXPECT_EQ(pictures->answers[0].image, nullptr);
    EXPECT_EQ(pictureHits(), 0);
    // A fetch that got nothing must not leave a file behind, or later fetches would find it on
    // disk.
    EXPECT_FALSE(fnd::files::exists(cachePathOf(ringPicture(1002))));
}

TEST_F(ImageUtilTest, WhatIsNoPictureIsNeitherKeptNorAnsweredAsOne)
{
    // A cache file that is no picture goes, and the next fetch asks the network again.
    const std::string address = ringPicture(1003);
    // Nothing has been fetched yet in this test, so the folder may not exist when the bad file is
    // written.
    fnd::files::createDirectories(ImageUtil::cacheFolder());
    writeFile(cachePathOf(address), "<html>not a picture</html>");
    // This fetch ends without a picture and without asking the service; it merely clears the way
    // for the next one.
    fetch(address);
    ASSERT_TRUE(waitForAnswers(1));
    EXPECT_FALSE(pictures->answers[0].image);
    EXPECT_FALSE(fnd::files::exists(cachePathOf(address)));
    EXPECT_EQ(pictureHits(), 0);
    fetch(address);
    ASSERT_TRUE(waitForAnswers(2));
    EXPECT_TRUE(pictures->answers[1].image);
    EXPECT_EQ(pictureHits(), 1);

    // A missing picture (404) and a body that is not a picture.
    const std::string missing = service->baseAddress() + "/pics/ring/999999.jpg";
    fetch(missing);
    ASSERT_TRUE(waitForAnswers(3));
    EXPECT_FALSE(pictures->answers[2].image);
    EXPECT_FALSE(fnd::files::exists(cachePathOf(missing)));
    // Set only now, because it changes the service's picture replies and the fetch of 1003 above
    // needed a real one. Address 1004 is new, so the disk cannot answer in its place.
    catsvc::Fault notAPicture;
    notAPicture.body = catsvc::FaultBody::NotJson;
    service->setFault("picture", notAPicture);
    fetch(ringPicture(1004));
    ASSERT_TRUE(waitForAnswers(4));
    EXPECT_FALSE(pictures->answers[3].image);
    EXPECT_FALSE(fnd::files::exists(cachePathOf(ringPicture(1004))));
}

TEST_F(ImageUtilTest, AnAddressIsRequestedInOneFormButCachedAsWritten)
{
    const std::string plain = ringPicture(1005);
    // "%2E" is an escaped dot, so both addresses name the same picture while their texts, and
    // therefore their MD5 values, differ.
    const std::string escaped = service->baseAddress() + "/pics/ring/1005%2Ejpg";
    fetch(plain);
    fetch(escaped);
    ASSERT_TRUE(waitForAnswers(2));
    EXPECT_TRUE(pictures->answers[0].image);
    EXPECT_TRUE(pictures->answers[1].image);
    // Two requests for one picture: the cache goes by the written text and does not see that the
    // addresses are equal.
    EXPECT_EQ(pictureHits(), 2);
    EXPECT_TRUE(fnd::files::exists(cachePathOf(plain)));
    EXPECT_TRUE(fnd::files::exists(cachePathOf(escaped)));

    // A PNG is kept as it came, under the same ".jpg" name.
    const std::string png = service->baseAddress() + "/pics/ring/1005.png";
    fetch(png);
    ASSERT_TRUE(waitForAnswers(3));
    ASSERT_TRUE(pictures->answers[2].image);
    const auto kept = fnd::files::read(cachePathOf(png));
    // The size is checked first, since the next line reads four bytes from the start.
    ASSERT_TRUE(kept && kept->size() > 4);
    // The first four bytes of the PNG signature, which shows that the picture was not converted to
    // match its ".jpg" name.
    EXPECT_EQ(std::string(kept->begin(), kept->begin() + 4), "\x89PNG");
}

TEST_F(ImageUtilTest, AlbumAndArtistPicturesComeFromThePictureService)
{
    struct Case {
        // The three getters have the same signature, so a member pointer lets one loop call them
        // all.
        void (ImageUtil::*get)(std::int32_t, std::int32_t, std::int32_t);
        const char* file;
        int width;
    };
    // These cache names are made from the number, kind and size, not from an MD5.
    const Case cases[] = {{&ImageUtil::GetAlbumICO, "1001_Album70.jpg", 70},
        {&ImageUtil::GetAlbumBigICO, "1001_Album170.jpg", 170},
        {&ImageUtil::GetArtistICO, "1001_Artist70.jpg", 70}};
    // Keeps the fetchers alive until the answers are matched; a freed one could hand its address
    // to the next. The order follows cases, so an index into one is valid for the other.
    std::vector<std::shared_ptr<ImageUtil>> fetchers;
    for (const Case& c : cases) {
        auto fetcher = ImageUtil::init(pictures);
        ((*fetcher).*c.get)(1001, 0, 0);
        fetchers.push_back(fetcher);
    }
    ASSERT_TRUE(waitForAnswers(3));
    for (std::size_t i = 0; i < 3; ++i) {
        const auto& answer = pictures->answers[i];
        // Answers may come in any order, so each is traced back by its fetcher. One from the
        // second fetcher gives index 1 and must be 170 pixels wide.
        const auto found = std::find_if(
            fetchers.begin(), fetchers.end(), [&](const auto& f) { return f.get() == answer.fetcher; });
        // Must stop the test, as the end position would index past the last case.
        ASSERT_NE(found, fetchers.end());
        const Case& c = cases[found - fetchers.begin()];
        ASSERT_TRUE(answer.image) << c.file;
        EXPECT_EQ(answer.image->pixelWidth(), c.width) << c.file;
        EXPECT_TRUE(fnd::files::exists(ImageUtil::cacheFolder() + "/" + c.file)) << c.file;
    }
}

TEST_F(ImageUtilTest, AnEndedFetchNeverAnswersAndAGivenUpOneGoesAtItsEnd)
{
    // Ended while its disk answer is on its way.
    const std::string cached = ringPicture(1006);
    fetch(cached);
    ASSERT_TRUE(waitForAnswers(1));
    // From here on the count starts at zero, and the check for one answer at the end covers all
    // the fetches that were ended or given up in between.
    pictures->answers.clear();
    auto stale = fetch(cached);
    stale->cancelConnection();
    // Cancelling twice must do no harm.
    stale->cancelConnection();
    // Gives the cancelled disk answer its chance to arrive, should it still be on the way.
    fnd::RunLoop::main().runUntilIdle();

    // Ended during its transfer.
    auto running = fetch(ringPicture(1007));
    EXPECT_TRUE(running->isFetching());
    running->cancelConnection();
    EXPECT_FALSE(running->isFetching());

    // Given up during its transfer: it ends unanswered, and frees itself.
    std::weak_ptr<ImageUtil> givenUp;
    {
        auto fetcher = fetch(ringPicture(1008));
        // Takes away the receiver without cancelling, so the transfer goes on with nobody to
        // answer.
        fetcher->set_delegate(nullptr);
        // After the block only this weak pointer is left, so whatever keeps the fetcher alive is
        // its own doing.
        givenUp = fetcher;
    }
    EXPECT_FALSE(givenUp.expired()) << "kept while its transfer runs";
    ASSERT_TRUE(spinUntil([&] { return givenUp.expired(); }));
    // The transfer still did its work: the picture is in the cache although nobody was told.
    EXPECT_TRUE(fnd::files::exists(cachePathOf(ringPicture(1008))));
    // Ended inside its own answer, and let go there.
    const int hitsBefore = pictureHits();
    std::shared_ptr<ImageUtil> held = fetch(cached);
    // Can be set after the fetch has started, since a disk answer comes on a later turn. The
    // callback cancels the fetcher and drops the test's handle, so the fetcher has to survive the
    // rest of its own call.
    pictures->onAnswer = [&](ImageUtil* fetcher) {
        fetcher->cancelConnection();
        held.reset();
    };
    ASSERT_TRUE(waitForAnswers(1));
    fnd::RunLoop::main().runUntilIdle();
    EXPECT_FALSE(held);
    // One answer since the clear: the stale, cancelled and given-up fetches stayed silent, and the
    // last one answered once.
    EXPECT_EQ(pictures->answers.size(), 1u);
    EXPECT_EQ(pictureHits(), hitsBefore);
}

TEST_F(ImageUtilTest, APictureAboveTheLimitIsRefused)
{
    support::TestServer big;
    // One byte more than the limit is the smallest body to be refused. Status 200 and the JPEG
    // type make it look like a normal reply otherwise.
    big.get("/big.jpg",
        support::TestReply::text(std::string(ImageUtil::kMaxPictureBytes + 1, 'x'), 200, "image/jpeg"));
    const std::string address = big.url("/big.jpg");
    fetch(address);
    ASSERT_TRUE(waitForAnswers(1));
    EXPECT_FALSE(pictures->answers[0].image);
    // The oversized body must not reach the cache either, where the next fetch would find it.
    EXPECT_FALSE(fnd::files::exists(cachePathOf(address)));
}

} // namespace
