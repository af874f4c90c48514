/*
 * Checks how tagged lyric text is parsed into keyed lines, and how lyrics are fetched, kept in
 * files and answered. The parse test calls the parser directly, with no service. The others send
 * requests through get(), and one recorder collects the answers in order of arrival, so a test
 * waits for a count and then looks at an answer by its index. The service's request count shows
 * whether an answer came from the network.
 */
#include "network/LyricUtil.h"

#include "app/network/ServiceFixture.h"
#include "model/TrackInfo.h"

#include "foundation/Files.h"
#include "foundation/Json.h"
#include "foundation/PropertyList.h"
#include "foundation/RunLoop.h"
#include "foundation/Strings.h"
#include "support/CommandOutput.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// Keys and lines of a parsed lyric, in key order.
std::vector<std::pair<std::string, std::string>> linesOf(
    const fnd::Value& lyricAry, const fnd::Value& timeAry)
{
    // The time array gives the order and the keys, and each text is looked up by its key. A key
    // that stands in the lyric dictionary alone would not show here.
    std::vector<std::pair<std::string, std::string>> lines;
    for (const fnd::Value& key : timeAry.array())
        lines.emplace_back(key.string(), lyricAry[key.string()].stringValue());
    return lines;
}

using Lines = std::vector<std::pair<std::string, std::string>>;

// A key is the whole time in seconds with two decimals, padded with spaces to six characters:
// [01:02.00] gives 60 + 2, " 62.00", and [02:00.25] gives "120.25". The padding makes text order
// agree with time order, so "  9.00" sorts before " 10.00".
TEST(LyricParseTest, TimeTagsBecomeSortedKeysOfSixCharacters)
{
    struct Case {
        const char* text;
        Lines lines;
    };
    // Tags side by side share the text after them. When one time comes twice the later text wins,
    // the tag without a fraction gives no line, and a wild separator loses the fraction: 12x50
    // becomes 12.00.
    const Case cases[] = {
        {"[00:12.50][01:02.00]abc", {{" 12.50", "abc"}, {" 62.00", "abc"}}},
        {"[00:5]x", {}},
        {"[00:10.00]b\n[00:09.00]a", {{"  9.00", "a"}, {" 10.00", "b"}}},
        {"[00:01.00]first[00:01.00]second", {{"  1.00", "second"}}},
        {"[00:12x50]wild", {{" 12.00", "wild"}}},
        {"[00:01.00]a\r\n[00:02.00]b\r\n", {{"  1.00", "a"}, {"  2.00", "b"}}},
        {"no tags at all", {}},
        {"[02:00.25]晨光", {{"120.25", "晨光"}}},
    };
    for (const Case& c : cases) {
        const fnd::Value parsed = LyricUtil::lyricParase(c.text);
        ASSERT_EQ(parsed.size(), 2u);
        EXPECT_EQ(linesOf(parsed[0], parsed[1]), c.lines) << c.text;
        EXPECT_EQ(parsed[0].size(), c.lines.size()) << c.text;
    }
}

class LyricRecorder : public CMDDelegate {
public:
    struct Answer {
        LyricUtil* fetcher {nullptr};
        fnd::Value lyricAry;
        fnd::Value timeAry;
        // Copied from the recorder at the moment of the answer: true would mean the answer came
        // before GetLyric returned.
        bool insideCall {false};
    };
    void Cache_GetLyric(LyricUtil* fetcher, const fnd::Value& lyricAry, const fnd::Value& timeAry,
        const std::string& lyricTxt) override
    {
        EXPECT_EQ(lyricTxt, "");
        answers.push_back({fetcher, lyricAry, timeAry, insideCall});
    }
    std::vector<Answer> answers;
    bool insideCall {false};
};

class LyricUtilTest : public nettest::ServiceFixture {
protected:
    std::shared_ptr<TrackInfo> track(int id)
    {
        auto t = std::make_shared<TrackInfo>();
        t->setTrkID(id);
        return t;
    }
    void get(LyricUtil& fetcher, int id)
    {
        lyrics->insideCall = true;
        fetcher.GetLyric(track(id));
        lyrics->insideCall = false;
    }
    bool waitForAnswers(std::size_t n)
    {
        return spinUntil([&] { return lyrics->answers.size() >= n; });
    }
    std::string lrc(int id) { return LyricUtil::getCacheFileName(*track(id)); }
    // The lyric text a cache file holds, as Python's plistlib reads it.
    std::string cachedLyricText(int id)
    {
        const std::string command
            = "python3 -c 'import plistlib,sys; "
              "print(plistlib.load(open(sys.argv[1], \"rb\"))[\"list\"][0][\"time\"], end=\"\")' '"
            + fnd::files::resolve(lrc(id)) + "'";
        return support::commandOutput(command);
    }
    void plant(int id, const std::string& lyricText)
    {
        // The same shape that cachedLyricText reads: the text is under "time" in the first entry
        // of "list". A failed assertion here leaves this helper, not the calling test.
        fnd::Value entry {fnd::Dictionary {}};
        entry.set("time", lyricText);
        fnd::Value reply {fnd::Dictionary {}};
        reply.set("code", 1);
        reply.set("list", fnd::Value::array({entry}));
        ASSERT_TRUE(fnd::plist::writeFile(lrc(id), reply));
    }
    int requests() const { return service->hits("A.S.3"); }

    std::shared_ptr<LyricRecorder> lyrics {std::make_shared<LyricRecorder>()};
};

TEST_F(LyricUtilTest, ALyricIsFetchedKeptAndThenAnsweredFromItsFile)
{
    auto fetcher = LyricUtil::init(lyrics);
    get(*fetcher, 1003);
    ASSERT_TRUE(waitForAnswers(1));
    EXPECT_FALSE(lyrics->answers[0].insideCall);
    EXPECT_EQ(lyrics->answers[0].fetcher, fetcher.get());
    const Lines expected = {{"  0.30", "雨后彩虹"}, {"  1.80", "雨停了 天晴了"}, {"  3.60", "彩虹挂在山那边"},
        {"  5.40", "雨停了 天晴了"}};
    EXPECT_EQ(linesOf(lyrics->answers[0].lyricAry, lyrics->answers[0].timeAry), expected);
    EXPECT_EQ(requests(), 1);
    EXPECT_EQ(cachedLyricText(1003),
        "[00:00.30]雨后彩虹\n[00:01.80][00:05.40]雨停了 天晴了\n[00:03.60]彩虹挂在山那边");
    const auto written = fnd::files::read(lrc(1003));

    // A second fetcher: from the file, after the call returns, with no request and no rewrite.
    auto second = LyricUtil::init(lyrics);
    get(*second, 1003);
    // Looked at before the loop runs again: the count is still 1, so even a lyric from the file is
    // not answered inside the call.
    EXPECT_EQ(lyrics->answers.size(), 1u);
    ASSERT_TRUE(waitForAnswers(2));
    EXPECT_EQ(linesOf(lyrics->answers[1].lyricAry, lyrics->answers[1].timeAry), expected);
    EXPECT_EQ(requests(), 1);
    EXPECT_EQ(fnd::files::read(lrc(1003)), written);
}

TEST_F(LyricUtilTest, ARingWithoutALyricAndAShortOrHugeOneAnswerNone)
{
    auto fetcher = LyricUtil::init(lyrics);
    get(*fetcher, 1004);
    ASSERT_TRUE(waitForAnswers(1));
    EXPECT_TRUE(lyrics->answers[0].lyricAry.isNull());
    EXPECT_TRUE(lyrics->answers[0].timeAry.isNull());
    EXPECT_FALSE(fnd::files::exists(lrc(1004)));

    plant(1006, "[00:01.00]一二三四五六七八"); // 19 characters
    get(*fetcher, 1006);
    ASSERT_TRUE(waitForAnswers(2));
    EXPECT_TRUE(lyrics->answers[1].lyricAry.isNull());
    plant(1007, "[00:01.00]" + std::string(LyricUtil::kMaxLyricBytes, 'a'));
    get(*fetcher, 1007);
    ASSERT_TRUE(waitForAnswers(3));
    EXPECT_TRUE(lyrics->answers[2].lyricAry.isNull());
    // The one request is for 1004. The planted files are answered with null and not fetched again.
    EXPECT_EQ(requests(), 1);
}

TEST_F(LyricUtilTest, ALaterRequestNeverWritesIntoAnotherRingsFile)
{
    // Every lyric once, so that the request object's own reply cache answers at once from now on: an
    // earlier ring's answer is then already on its way when the next ring is asked for.
    auto fetcher = LyricUtil::init(lyrics);
    for (const int id : {1001, 1002, 1003, 1005}) {
        get(*fetcher, id);
        // The target count is taken after get(), so this relies on the answer not having come
        // inside the call; otherwise it would wait for one too many.
        ASSERT_TRUE(waitForAnswers(lyrics->answers.size() + 1));
    }
    const auto kept1003 = fnd::files::read(lrc(1003));
    fnd::files::remove(lrc(1001));
    fnd::files::remove(lrc(1002));
    fnd::files::remove(lrc(1005));
    lyrics->answers.clear();

    // 1002 comes from the reply cache, 1003 from its lyric file.
    get(*fetcher, 1002);
    get(*fetcher, 1003);
    ASSERT_TRUE(waitForAnswers(1));
    // The condition is never true, so the loop runs for the full 0.3 and a late second answer
    // would be recorded before the exact count is checked.
    fnd::RunLoop::main().spinUntil([] { return false; }, 0.3);
    ASSERT_EQ(lyrics->answers.size(), 1u);
    EXPECT_EQ(lyrics->answers[0].timeAry[0].string(), "  0.30"); // 1003's
    EXPECT_EQ(fnd::files::read(lrc(1003)), kept1003);
    // The overtaken answer is dropped altogether: it does not reach the delegate and leaves no
    // file, not even under its own id.
    EXPECT_FALSE(fnd::files::exists(lrc(1002)));

    // Both from the reply cache: only the second is answered and kept, in its own file.
    lyrics->answers.clear();
    get(*fetcher, 1001);
    get(*fetcher, 1005);
    ASSERT_TRUE(waitForAnswers(1));
    fnd::RunLoop::main().spinUntil([] { return false; }, 0.3);
    ASSERT_EQ(lyrics->answers.size(), 1u);
    EXPECT_EQ(lyrics->answers[0].timeAry[0].string(), "  0.20"); // 1005's
    EXPECT_FALSE(fnd::files::exists(lrc(1001)));
    EXPECT_EQ(cachedLyricText(1005).substr(0, 10), "[00:00.20]");
    // Four requests from the warm-up loop, one for each id; the later calls added none.
    EXPECT_EQ(requests(), 4);
}

TEST_F(LyricUtilTest, AnUnreadableCacheFileIsFetchedAgain)
{
    writeFile(lrc(1001), "not a property list");
    auto fetcher = LyricUtil::init(lyrics);
    get(*fetcher, 1001);
    ASSERT_TRUE(waitForAnswers(1));
    EXPECT_EQ(lyrics->answers[0].timeAry.size(), 5u);
    EXPECT_EQ(requests(), 1);
    EXPECT_EQ(cachedLyricText(1001).substr(0, 10), "[00:00.50]");
}

} // namespace
