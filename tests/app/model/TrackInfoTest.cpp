/*
 * Checks how a track record is filled from a dictionary, written back to one and turned into text.
 * Most tests walk a table of cases through read() and compare the getters with the row. The
 * storage tests go full circle: setters, toRingJson(), a property list file, then read() again.
 * The TEST_P cases take their zones from RECORD_ZONES, because the record turns its times into
 * local dates and the expected day depends on inShanghai().
 */
#include "model/TrackInfo.h"

#include "app/model/RecordTesting.h"
#include "foundation/Strings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>

namespace {

using fnd::Value;
using Text = std::optional<std::string>;

// Starts from a new record each time, so no case inherits a value. That matters for trkSpid, which
// initRingJson() leaves alone once it is set.
TrackInfo read(const Value& dict)
{
    TrackInfo track;
    track.initRingJson(dict);
    return track;
}

class TrackInfoTest : public recordtest::InZone { };
RECORD_ZONES(TrackInfoTest);

// The converted number decides, not the presence of objid: 0, a missing key and "abc" all come to
// 0 and let ringid in. "12abc" yields its leading digits, 12, and 9.9 is cut to 9, so in both rows
// ringid 57 is ignored.
TEST_P(TrackInfoTest, RingIdStandsInOnlyWhenObjidGivesZero)
{
    struct Case {
        Value dict;
        int trkID;
    };
    const Case cases[] = {
        {Value::dictionary({{"objid", 0}, {"ringid", 57}}), 57},
        {Value::dictionary({{"ringid", "57"}}), 57},
        {Value::dictionary({{"objid", "abc"}, {"ringid", 57}}), 57},
        {Value::dictionary({{"objid", "12abc"}, {"ringid", 57}}), 12},
        {Value::dictionary({{"objid", 9.9}, {"ringid", 57}}), 9},
        {Value::dictionary({}), 0},
    };
    for (const auto& c : cases) {
        TrackInfo t = read(c.dict);
        EXPECT_EQ(t.trkID(), c.trkID) << fnd::describe(c.dict);
        // No row has a cid key. Reading gives cid the same number as trkID, whichever key supplied
        // it.
        EXPECT_EQ(t.cid(), c.trkID) << fnd::describe(c.dict);
    }
}

// Here the presence of the key decides, unlike with objid and ringid. An empty artname stays ""
// and a null one gives no text; neither lets singer in. The same holds for synopsis and
// introduction.
TEST_P(TrackInfoTest, FallbackKeysAreReadOnlyWhenTheFirstIsAbsent)
{
    struct Case {
        Value dict;
        Text artName;
        Text synopsis;
    };
    const Case cases[] = {
        {Value::dictionary({{"artname", ""}, {"singer", "S"}, {"synopsis", ""}, {"introduction", "I"}}), "",
            ""},
        {Value::dictionary({{"singer", "S"}, {"introduction", "I"}}), "S", "I"},
        {Value::dictionary({{"artname", "A"}, {"singer", "S"}, {"synopsis", "Y"}, {"introduction", "I"}}),
            "A", "Y"},
        {Value::dictionary(
             {{"artname", nullptr}, {"singer", "S"}, {"synopsis", nullptr}, {"introduction", "I"}}),
            std::nullopt, std::nullopt},
        {Value::dictionary({}), std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        TrackInfo t = read(c.dict);
        EXPECT_EQ(t.artName(), c.artName) << fnd::describe(c.dict);
        EXPECT_EQ(t.synopsis(), c.synopsis) << fnd::describe(c.dict);
    }
}

// One value goes into nine keys at once, so a field that converts differently from the others
// shows up. A null or an array leaves the field unset instead of giving an empty text.
TEST_P(TrackInfoTest, TextFieldsTakeNumbersAsDecimalTextAndNullAsNone)
{
    struct Case {
        Value given;
        Text text;
    };
    const Case cases[] = {
        {"铃声", "铃声"},
        {"", ""},
        {123, "123"},
        {1.5, "1.5"},
        {nullptr, std::nullopt},
        {Value::array({1}), std::nullopt},
    };
    for (const auto& c : cases) {
        TrackInfo t
            = read(Value::dictionary({{"name", c.given}, {"picpath", c.given}, {"trkRecordID", c.given},
                {"targetFilePath", c.given}, {"trkSysFilePath", c.given}, {"ringsource", c.given},
                {"m4rplaytime", c.given}, {"mp3playtime", c.given}, {"ringdownnum", c.given}}));
        // ringdownnum belongs to this list too: a null under its key gives no text. Its "0"
        // default is therefore for an absent key only.
        for (const Text& field : {t.trkName(), t.trkPicAddress(), t.trkRecordID(), t.targetFilePath(),
                 t.trkSysFilePath(), t.ringsource(), t.m4rplaytime(), t.mp3playtime(), t.ringdownnum()})
            EXPECT_EQ(field, c.text) << fnd::describe(c.given);
    }
}

// The default applies to a missing key and nothing else. An empty text stays empty, and a number
// such as 7 becomes "7".
TEST_P(TrackInfoTest, AbsentCountersReadAsZeroText)
{
    struct Case {
        Value dict;
        Text count;
    };
    const Case cases[] = {
        {Value::dictionary({}), "0"},
        {Value::dictionary({{"ringdownnum", "12"}, {"ringtestnum", "12"}, {"ringm4rsize", "12"}}), "12"},
        {Value::dictionary({{"ringdownnum", ""}, {"ringtestnum", ""}, {"ringm4rsize", ""}}), ""},
        {Value::dictionary({{"ringdownnum", 7}, {"ringtestnum", 7}, {"ringm4rsize", 7}}), "7"},
    };
    for (const auto& c : cases) {
        TrackInfo t = read(c.dict);
        EXPECT_EQ(t.ringdownnum(), c.count) << fnd::describe(c.dict);
        EXPECT_EQ(t.ringtestnum(), c.count) << fnd::describe(c.dict);
        EXPECT_EQ(t.ringm4rsize(), c.count) << fnd::describe(c.dict);
    }
}

// The same value is read as addtime and as saveTime, since the two differ in range but share the
// date rule. A time of 1 gives no date and 2 gives the first one, so zero, negative and unreadable
// times all stay without a date.
TEST_P(TrackInfoTest, AddAndSaveTimesGiveLocalDatesFromTwoSecondsOn)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        Value given;
        // What addtime() must give: the fraction is cut, so 86400.9 becomes 86400, and values
        // outside the int range stop at its ends, so 1e12 becomes 2147483647. NaN and unreadable
        // text become 0.
        int seconds;
        Text utcDate;
        Text shanghaiDate;
        // The local save time keeps 64 bits: where it differs from the 32-bit add time, what it reads.
        std::optional<long long> saved {};
        Text savedDate {};
    };
    // 57600 is 16:00 UTC, which is midnight of the next day at eight hours ahead, so the two date
    // columns part there. 1699977600 is also 16:00 UTC and parts them in the same way.
    const Case cases[] = {
        {1, 1, std::nullopt, std::nullopt},
        {2, 2, "1970-01-01", "1970-01-01"},
        {86400.9, 86400, "1970-01-02", "1970-01-02"},
        {"86400", 86400, "1970-01-02", "1970-01-02"},
        {57600, 57600, "1970-01-01", "1970-01-02"},
        {1699977600, 1699977600, "2023-11-14", "2023-11-15"},
        {1e12, 2147483647, "2038-01-19", "2038-01-19", 1000000000000LL, "33658-09-27"},
        {"99999999999", 2147483647, "2038-01-19", "2038-01-19", 99999999999LL, "5138-11-16"},
        {-1e12, -2147483647 - 1, std::nullopt, std::nullopt, -1000000000000LL, std::nullopt},
        {-5, -5, std::nullopt, std::nullopt},
        {nan, 0, std::nullopt, std::nullopt},
        {"abc", 0, std::nullopt, std::nullopt},
        {nullptr, 0, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        TrackInfo t = read(Value::dictionary({{"addtime", c.given}, {"saveTime", c.given}}));
        const Text& date = inShanghai() ? c.shanghaiDate : c.utcDate;
        EXPECT_EQ(t.addtime(), c.seconds) << fnd::describe(c.given);
        EXPECT_EQ(t.trkReleaseTime(), date) << fnd::describe(c.given);
        EXPECT_EQ(t.saveTime(), c.saved.value_or(c.seconds)) << fnd::describe(c.given);
        // The column is chosen by saved, not by savedDate, because an empty savedDate is itself an
        // expectation: the row for -1e12 has a 64-bit time and still no date.
        EXPECT_EQ(t.trkSaveTime(), c.saved ? c.savedDate : date) << fnd::describe(c.given);
    }
    // And it is written back whole.
    TrackInfo late;
    // This time is above 2147483647, so passing it through a 32-bit integer anywhere on the way
    // out would change it.
    late.setSaveTime(4102444800LL);
    EXPECT_EQ(late.toRingJson()["saveTime"].longLongValue(), 4102444800LL);
}

TEST_P(TrackInfoTest, IntegerFieldsAcceptNumbersAndTexts)
{
    // All four forms must come to 7: the fraction of 7.9 is cut, and in " 7px" the leading space
    // and the trailing letters are ignored.
    for (const Value& seven : {Value(7), Value("7"), Value(7.9), Value(" 7px")}) {
        TrackInfo t = read(Value::dictionary({{"partid", seven}, {"type", seven}, {"isnew", seven},
            {"purview", seven}, {"ispay", seven}, {"sptype", seven}, {"downloadStatus", seven},
            {"state", seven}, {"goodid", seven}, {"puid", seven}, {"ringType", seven}}));
        for (int field : {t.partid(), t.type(), t.isnew(), t.purview(), t.ispay(), t.sptype(),
                 t.downloadStatus(), t.state(), t.goodsID(), t.puid(), t.ringType()})
            EXPECT_EQ(field, 7) << fnd::describe(seven);
    }
    // goodsID is read from the key "goodid". The spelling "goodsid" is not recognised, so the
    // field keeps 0.
    EXPECT_EQ(read(Value::dictionary({{"goodsid", 5}})).goodsID(), 0);
    // Progress has to keep its fraction. If it were read like the integer fields, both values here
    // would end as 0.
    EXPECT_FLOAT_EQ(read(Value::dictionary({{"downloadProgress", "0.25"}})).downloadProgress(), 0.25f);
    EXPECT_FLOAT_EQ(read(Value::dictionary({{"downloadProgress", 0.75}})).downloadProgress(), 0.75f);
}

// A trkSpid set before initRingJson() wins over the dictionary, so the order of setter and reader
// matters for this field.
TEST_P(TrackInfoTest, SpidFromTheDictionaryNeverReplacesOneAlreadySet)
{
    TrackInfo fresh;
    fresh.initRingJson(Value::dictionary({{"trkSpid", "B"}}));
    EXPECT_EQ(fresh.trkSpid(), "B");

    TrackInfo known;
    known.setTrkSpid("A");
    known.initRingJson(Value::dictionary({{"trkSpid", "B"}}));
    EXPECT_EQ(known.trkSpid(), "A");
}

TEST_P(TrackInfoTest, AnEmptyRecordWritesOnlyItsNumbers)
{
    const Value dict = TrackInfo().toRingJson();
    // Numbers are written even when nobody set them, while unset texts leave no key behind. partid
    // and cid are numbers too, but they are not part of the stored form.
    const std::set<std::string> numbers = {"objid", "addtime", "saveTime", "type", "ispay", "isnew", "sptype",
        "purview", "downloadStatus", "downloadProgress", "state", "goodid", "puid", "ringType"};
    EXPECT_EQ(recordtest::keysOf(dict), numbers);
    for (const auto& key : numbers) {
        // Progress must be stored as a real even when it is a whole number; the other keys must be
        // integers.
        if (key == "downloadProgress")
            EXPECT_TRUE(dict[key].isReal()) << key;
        else
            EXPECT_TRUE(dict[key].isInteger()) << key;
    }
}

// Gives each stored field a value, so that a key lost in writing or reading shows as a difference.
// artName is deliberately empty, to tell an empty text from an unset one after the round trip.
TrackInfo filledTrack()
{
    TrackInfo t;
    t.setTrkID(4242);
    t.setTrkName("夜曲");
    t.setArtName("");
    t.setTrkPicAddress("http://pic/1.jpg");
    t.setSynopsis("desc");
    t.setTrkSpid("sp1");
    t.setTrkRecordID("rec-1");
    t.setTargetFilePath("/var/mobile/Documents/夜曲_4242.m4r");
    t.setRingdownnum("12");
    t.setRingtestnum("3");
    t.setRingm4rsize("40960");
    t.setMp3playtime("00:30");
    t.setM4rplaytime("00:29");
    t.setAddtime(57600);
    t.setSaveTime(1699977600);
    t.setRingsource("top");
    t.setTrkSysFilePath("/var/mobile/Media/iTunes_Control/Ringtones/A.m4r");
    t.setType(2);
    t.setIspay(1);
    t.setIsnew(1);
    t.setSptype(3);
    t.setPurview(4);
    t.setDownloadStatus(4);
    t.setDownloadProgress(0.5f);
    t.setState(6);
    t.setGoodsID(77);
    t.setPuid(88);
    t.setRingType(2);
    // The values from here on are not stored, apart from the last, whose date is worked out again
    // on reading. They differ from the defaults, so a value that leaked into the file would be
    // noticed.
    t.setPartid(99);
    t.setCid(55);
    t.setPrice(1.5f);
    t.setIsMenu(true);
    t.setTrkReleaseTime("stale");
    return t;
}

TEST_P(TrackInfoTest, StoredRecordReadsBackFromARealPlistFile)
{
    const TrackInfo original = filledTrack();
    // Going through a real file also checks that integers and reals keep their kind in the
    // property list, which the next lines rely on.
    const Value stored = throughPlistFile(original.toRingJson());
    EXPECT_TRUE(stored["objid"].isInteger());
    EXPECT_TRUE(stored["addtime"].isInteger());
    EXPECT_TRUE(stored["downloadProgress"].isReal());
    EXPECT_FALSE(stored.has("goodsid"));
    for (const char* key : {"partid", "cid", "price", "isMenu", "trkReleaseTime", "trkSaveTime"})
        EXPECT_FALSE(stored.has(key)) << key;

    const TrackInfo back = read(stored);
    EXPECT_EQ(back.trkID(), 4242);
    // The 55 set on the original is gone: cid is taken from the stored objid.
    EXPECT_EQ(back.cid(), 4242);
    EXPECT_EQ(back.trkName(), "夜曲");
    EXPECT_EQ(back.artName(), "");
    EXPECT_EQ(back.trkPicAddress(), original.trkPicAddress());
    EXPECT_EQ(back.synopsis(), "desc");
    EXPECT_EQ(back.trkSpid(), "sp1");
    EXPECT_EQ(back.trkRecordID(), "rec-1");
    EXPECT_EQ(back.targetFilePath(), original.targetFilePath());
    EXPECT_EQ(back.ringdownnum(), "12");
    EXPECT_EQ(back.ringtestnum(), "3");
    EXPECT_EQ(back.ringm4rsize(), "40960");
    EXPECT_EQ(back.mp3playtime(), "00:30");
    EXPECT_EQ(back.m4rplaytime(), "00:29");
    EXPECT_EQ(back.addtime(), 57600);
    EXPECT_EQ(back.saveTime(), 1699977600);
    // The text "stale" is not restored. The date comes from addtime 57600, which already lies in
    // the next day in Shanghai.
    EXPECT_EQ(back.trkReleaseTime(), inShanghai() ? "1970-01-02" : "1970-01-01");
    EXPECT_EQ(back.trkSaveTime(), inShanghai() ? "2023-11-15" : "2023-11-14");
    EXPECT_EQ(back.ringsource(), "top");
    EXPECT_EQ(back.trkSysFilePath(), original.trkSysFilePath());
    EXPECT_EQ(back.type(), 2);
    EXPECT_EQ(back.ispay(), 1);
    EXPECT_EQ(back.isnew(), 1);
    EXPECT_EQ(back.sptype(), 3);
    EXPECT_EQ(back.purview(), 4);
    EXPECT_EQ(back.downloadStatus(), 4);
    EXPECT_FLOAT_EQ(back.downloadProgress(), 0.5f);
    EXPECT_EQ(back.state(), 6);
    EXPECT_EQ(back.goodsID(), 77);
    EXPECT_EQ(back.puid(), 88);
    EXPECT_EQ(back.ringType(), 2);
    // partid can be read from a dictionary but is never written to one, so 99 comes back as 0.
    EXPECT_EQ(back.partid(), 0);
    EXPECT_FLOAT_EQ(back.price(), 0);
    EXPECT_FALSE(back.isMenu());
}

TEST_P(TrackInfoTest, UnsetTextsStayUnsetThroughAFileExceptTheCounters)
{
    const TrackInfo back = read(throughPlistFile(TrackInfo().toRingJson()));
    EXPECT_EQ(back.trkName(), std::nullopt);
    EXPECT_EQ(back.artName(), std::nullopt);
    EXPECT_EQ(back.targetFilePath(), std::nullopt);
    // addtime is stored even when unset, and its value then is below the two seconds from which a
    // date is given.
    EXPECT_EQ(back.trkReleaseTime(), std::nullopt);
    // The counters do not survive unset: the reader's default for an absent counter is "0".
    EXPECT_EQ(back.ringdownnum(), "0");
    EXPECT_EQ(back.ringtestnum(), "0");
    EXPECT_EQ(back.ringm4rsize(), "0");
}

TEST(TrackInfo, ListFactoryMakesOneRecordPerDictionaryInOrder)
{
    // The text and the null are skipped and leave no gap, so the third element becomes tracks[1].
    const Value list = Value::array(
        {Value::dictionary({{"objid", 1}}), "not a record", Value::dictionary({{"ringid", 2}}), Value()});
    auto tracks = TrackInfo::getListRingJson(list);
    ASSERT_EQ(tracks.size(), 2u);
    EXPECT_EQ(tracks[0]->trkID(), 1);
    EXPECT_EQ(tracks[1]->trkID(), 2);
    EXPECT_TRUE(TrackInfo::getListRingJson(Value(fnd::Array {})).empty());
    // A single dictionary is not taken for a list of one.
    EXPECT_TRUE(TrackInfo::getListRingJson(Value::dictionary({{"objid", 1}})).empty());
}

// Unset and unreadable texts count as 0 and so become "1". The largest 32-bit value stays where it
// is instead of overflowing.
TEST(TrackInfo, CountersCountUpFromTheirText)
{
    struct Case {
        Text before;
        Text after;
    };
    const Case cases[] = {
        {std::nullopt, "1"},
        {"12", "13"},
        {"0", "1"},
        {"abc", "1"},
        {"-3", "-2"},
        {"2147483647", "2147483647"},
    };
    for (const auto& c : cases) {
        TrackInfo t;
        // Both counters start from the same text, so raising one shows whether the other was
        // touched.
        t.setRingdownnum(c.before);
        t.setRingtestnum(c.before);
        t.increaseDownNum();
        EXPECT_EQ(t.ringdownnum(), c.after) << c.before.value_or("(unset)");
        EXPECT_EQ(t.ringtestnum(), c.before) << "the listen count is apart";
        t.increaseRingTestNum();
        EXPECT_EQ(t.ringtestnum(), c.after) << c.before.value_or("(unset)");
    }
}

TEST(TrackInfo, DescriptionAndNumberWrappers)
{
    TrackInfo t;
    t.setTrkID(57);
    t.setIsMenu(true);
    t.setTrkName("铃声");
    std::string text = t.description();
    // The address differs from run to run, so only the text before it and the text after ">" are
    // compared.
    EXPECT_EQ(text.rfind("<TrackInfo: 0x", 0), 0u) << text;
    EXPECT_NE(text.find("> trkID:57 trkName:铃声 isMenu:1"), std::string::npos) << text;
    t.setTrkName(std::nullopt);
    t.setIsMenu(false);
    EXPECT_NE(t.description().find(" trkID:57 trkName:(null) isMenu:0"), std::string::npos);

    // Each number is different, so a wrapper that reads the wrong field is caught. trk_Type and
    // trk_type differ only in case, yet give type 3 and trkType 4.
    t.setType(3);
    t.setTrkType(4);
    t.setCid(5);
    t.setRingLoadStatus(6);
    t.setPrice(2.5f);
    t.setHasring(true);
    EXPECT_EQ(t.trk_ID(), Value(57));
    EXPECT_EQ(t.trk_Type(), Value(3));
    EXPECT_EQ(t.trk_type(), Value(4));
    EXPECT_EQ(t.trkCID(), Value(5));
    EXPECT_EQ(t.ringStatus(), Value(6));
    EXPECT_TRUE(t.trk_ID().isInteger());
    EXPECT_EQ(t.trkPrice(), Value(2.5));
    EXPECT_TRUE(t.trkPrice().isReal());
    EXPECT_EQ(t.c_hasring(), Value(true));
}

} // namespace
