// The built-in tone table, the records made from it and the file search.

#include "app/ringtones/RingtoneTesting.h"

#include "ringtones/RingtoneIndex.h"
#include "ringtones/RingtoneRecord.h"

#include "foundation/Bundle.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>

namespace fs = std::filesystem;

namespace ringtest {
namespace {

using Index = ToneTest;

// Walks the whole table and checks each record's folder, extension and path, then probes the files
// together at the end. Of the 51 tones 24 are ringtones, which leaves 27 UI sounds.
TEST_F(Index, EveryBuiltInToneIsARealFileOfTheDevice)
{
    const auto& table = RingtoneIndex::shared().ringtoneIndex();
    ASSERT_EQ(table.size(), 51u);
    std::set<std::string> files;
    std::vector<std::string> paths;
    std::size_t ringtones = 0;
    for (const auto& [identify, record] : table) {
        SCOPED_TRACE(identify);
        EXPECT_EQ(record->identifyName(), identify);
        // Stops the test on a missing name or folder, since the lines below dereference both.
        ASSERT_TRUE(record->fileName() && record->fileDirectory());
        // The folder decides the extension: .m4r for tones in /Library/Ringtones, .caf for those
        // in UISounds.
        const bool ringtone = *record->fileDirectory() == "/Library/Ringtones";
        EXPECT_TRUE(ringtone || *record->fileDirectory() == "/System/Library/Audio/UISounds");
        EXPECT_TRUE(record->fileName()->ends_with(ringtone ? ".m4r" : ".caf"));
        ringtones += ringtone;
        // insert() reports false for a path already in the set, so two tones sharing one file fail
        // here.
        EXPECT_TRUE(files.insert(*record->fileDirectory() + "/" + *record->fileName()).second);
        const auto path = record->ringtonePath();
        ASSERT_EQ(path, *record->fileDirectory() + "/" + *record->fileName());
        paths.push_back(host(*path));
    }
    EXPECT_EQ(ringtones, 24u);
    // The default ringtone is not taken from the table, so its file is added by hand to be probed
    // with the others.
    paths.push_back(host(*RingtoneRecord::recordMaLinBaQin()->ringtonePath()));
    // A duration above zero shows that a file can be read as audio, which its mere existence would
    // not.
    for (const auto& [path, duration] : probedDurations(paths))
        EXPECT_GT(duration, 0.0) << path;
}

// The rows whose file or shown name is easy to get wrong.
TEST_F(Index, TheTrickyRowsReadAsTheSystemNamesThem)
{
    struct Row {
        const char* identify;
        const char* display;
        const char* file;
    };
    for (const Row& row : std::initializer_list<Row> {
             {"Boing", "啵嘤（弹簧音）", "Boing.m4r"},
             {"Piano Riff", "钢琴重复段", "Piano Riff.m4r"},
             {"Alarm", "警报", "Alarm.m4r"},
             {"Calendar Alert", "提醒", "alarm.caf"},
             {"Tri-tone", "三全音", "Voicemail.caf"},
             {"New Mail", "叮", "new-mail.caf"},
             {"Sent Mail", "嗖", "mail-sent.caf"},
             {"Sent Tweet", "鸟鸣声", "tweet_sent.caf"},
             {"Glass", "玻璃声", "sms-received3.caf"},
             {"Electronic", "电子音乐", "sms-received6.caf"},
             {"Chime", "风铃", "sms-received2.caf"},
             {"Bell", "铃声", "sms-received5.caf"},
             {"Horn", "圆号", "sms-received4.caf"},
             {"Choo Choo", "火车鸣笛", "Choo_Choo.caf"},
             {"Sherwood Forest", "绿林好汉的旋律", "Sherwood_Forest.caf"},
             {"News Flash", "新闻快讯", "News_Flash.caf"},
             {"Bell Tower", "钟楼钟声", "Bell Tower.m4r"},
         }) {
        const auto record = RingtoneIndex::shared().recordWithIdentify(row.identify);
        ASSERT_TRUE(record) << row.identify;
        EXPECT_EQ(record->displayName(), row.display) << row.identify;
        EXPECT_EQ(record->fileName(), row.file) << row.identify;
    }
    // Lookup is exact: neither a different case nor a trailing space is forgiven.
    EXPECT_FALSE(RingtoneIndex::shared().recordWithIdentify("tri-tone"));
    EXPECT_FALSE(RingtoneIndex::shared().recordWithIdentify("Tri-tone "));
}

TEST_F(Index, LookupsShareTheTablesRecord)
{
    const auto first = RingtoneIndex::shared().recordWithIdentify("Tri-tone");
    const auto second = RingtoneRecord::recordTriTone();
    // This compares pointers: both calls must return the very record the table holds, so a flag
    // set through one is seen through the other.
    ASSERT_EQ(first, second);
    first->setIsSysTone(true);
    EXPECT_TRUE(RingtoneIndex::shared().recordWithIdentify("Tri-tone")->isSysTone());
    // The shared table outlives this test, so the flag is put back for the tests that follow.
    first->setIsSysTone(false);

    // The other special records are new each time.
    EXPECT_NE(RingtoneRecord::recordMaLinBaQin(), RingtoneRecord::recordMaLinBaQin());
    const auto unknown = RingtoneRecord::recordUnknown();
    EXPECT_EQ(unknown->identifyName(), "unknown");
    EXPECT_EQ(unknown->displayName(), "未知铃音");
    EXPECT_FALSE(unknown->ringtonePath());
    EXPECT_FALSE(unknown->isSysTone());
}

TEST_F(Index, OtherInterfaceLanguagesShowTheSystemsOwnNames)
{
    struct Case {
        bool chinese;
        const char* bark;
        const char* library;
        const char* defaultTone;
    };
    for (const Case& c :
        {Case {true, "狗吠", "我的铃声", "马林巴琴"}, Case {false, "Bark", "我的铃声", "<default>"}}) {
        // No table leaves the Chinese names in place; the other case installs one that translates
        // two of the strings.
        if (c.chinese)
            fnd::Bundle::main().setLocalizationTable(std::nullopt);
        else
            fnd::Bundle::main().setLocalizationTable(
                fnd::Dictionary {{"是", "Yes"}, {"马林巴琴", "Marimba"}});
        // A new index is built in each round, after the language is set, because the shared one
        // may have been filled under another language.
        const RingtoneIndex index;
        EXPECT_EQ(index.recordWithIdentify("Bark")->displayName(), c.bark);
        const auto library = RingtoneRecord::recordWithIdentify(
            "0A1B", "我的铃声", "velquinF_1.m4r", "/User/Media/iTunes_Control/Ringtones");
        // A ring from the user's library keeps the name it was given in either language.
        EXPECT_EQ(library->displayName(), c.library);
        // The table does translate 马林巴琴 as "Marimba", yet "<default>" is expected, so this name
        // does not come from the translation.
        EXPECT_EQ(RingtoneRecord::recordMaLinBaQin()->displayName(), c.defaultTone);
    }
    // The table belongs to the main bundle, so leaving it set would change the names later tests
    // see.
    fnd::Bundle::main().setLocalizationTable(std::nullopt);
}

TEST_F(Index, FindFileSearchesDepthFirstAndSurvivesLoops)
{
    // deep.caf exists twice, once inside a hidden folder. The links make loops: a/up leads back to
    // the top and a/b/self to its own folder, so a search that followed them without limit would
    // not end.
    const std::string top = "/var/mobile/Library/ToneSearch";
    put(top + "/a/b/.hidden/deep.caf", "x");
    put(top + "/z/deep.caf", "y");
    put(top + "/near.caf", "z");
    fs::create_directory_symlink("..", host(top + "/a/up"));
    fs::create_directory_symlink(".", host(top + "/a/b/self"));

    EXPECT_EQ(RingtoneIndex::findFile("near.caf", top), top + "/near.caf");
    // Going depth first, the search exhausts a before it looks in z. Breadth first would have met
    // z/deep.caf earlier, as it lies two levels higher.
    EXPECT_EQ(RingtoneIndex::findFile("deep.caf", top), top + "/a/b/.hidden/deep.caf");
    EXPECT_FALSE(RingtoneIndex::findFile("missing.caf", top));
    // A folder that does not exist gives no result rather than an exception.
    EXPECT_FALSE(RingtoneIndex::findFile("near.caf", top + "/nowhere"));

    // The default ringtone is found below its folder too.
    const std::string folder = "/System/Library/CoreServices/SpringBoard.app";
    // The target folder must exist before the rename. Moving the file shows that the record's path
    // comes from a search and not from a fixed location.
    fs::create_directories(host(folder + "/Resources"));
    fs::rename(host(folder + "/ring.m4r"), host(folder + "/Resources/ring.m4r"));
    EXPECT_EQ(RingtoneRecord::recordMaLinBaQin()->ringtonePath(), folder + "/Resources/ring.m4r");
}

} // namespace
} // namespace ringtest
