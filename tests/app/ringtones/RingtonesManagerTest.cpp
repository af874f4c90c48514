// The system ringtone installer on a fresh device root, with what it writes read back by Python's plistlib.

#include "app/ringtones/RingtoneTesting.h"

#include "model/TrackInfo.h"
#include "ringtones/RingtoneRecord.h"
#include "ringtones/RingtonesManager.h"

#include "foundation/DateFormat.h"
#include "foundation/Files.h"
#include "foundation/PropertyList.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <regex>

namespace fs = std::filesystem;

namespace ringtest {
namespace {

using RM = RingtonesManager;

bool isGUID(const std::string& text)
{
    // Upper-case hex digits in groups of 8, 4, 4, 4 and 12; the repeated part covers the three
    // middle groups. Lower-case digits do not match.
    static const std::regex form("^[0-9A-F]{8}(-[0-9A-F]{4}){3}-[0-9A-F]{12}$");
    return std::regex_match(text, form);
}

// A list with a tone another program installed and keys this application does not know, and preferences
// with settings of the home screen's own; both must come through every rewrite.
class Installer : public ToneTest {
protected:
    // The base fixture has to run first, because host() needs its device root. The preferences
    // start with both tone keys at the values that a removal later puts back.
    void SetUp() override
    {
        ToneTest::SetUp();
        writeList(foreignList());
        ASSERT_TRUE(fnd::plist::writeFile(host(prefsFile),
            fnd::Value::dictionary({{"ringtone", "<default>"}, {"sms-sound-identifier", "texttone:Tri-tone"},
                {"SBAutoLockTime", 60},
                {"SBIconState", fnd::Value::dictionary({{"page", fnd::Value::array({1, 2})}})}})));
    }

    static fnd::Value foreignList()
    {
        return fnd::Value::dictionary({{"Version", 3},
            {"Ringtones",
                fnd::Value::dictionary({{"Other.m4r",
                    fnd::Value::dictionary({{"GUID", "0000AAAA-0000-0000-0000-000000000001"},
                        {"Name", "Other"}, {"Total Time", 27000}})}})}});
    }
    // The file is written first and then converted in place, input and output being the same path,
    // so a test can start from either form of the same list.
    void writeList(const fnd::Value& list, bool binary = false)
    {
        ASSERT_TRUE(fnd::plist::writeFile(host(listFile), list));
        if (binary)
            runCommand(
                "plistutil -f bin -i " + shellQuoted(host(listFile)) + " -o " + shellQuoted(host(listFile)));
    }

    // Installs a ring with the given bytes and makes it the default call (or SMS) tone; both codes.
    std::pair<int, int> setRing(
        std::int32_t id, const std::string& name, bool sms = false, const std::string& bytes = "ring bytes")
    {
        // The order matters: a successful installation leaves its GUID behind, and the default
        // setters take no argument but use that GUID. If the installation fails, the second code
        // shows what a setter does without one.
        const int installed = RM::setAsRingtone(source("ring.m4r", bytes), id, std::nullopt, name);
        return {installed, sms ? RM::setDefaultRingtoneOnMsg() : RM::setDefaultRingtone()};
    }
    std::string guidOf(const std::string& fileName)
    {
        return list()["Ringtones"][fileName]["GUID"].stringValue();
    }
    // Reads both files again through plistlib, so a rewrite that dropped, retyped or renumbered a
    // value of another owner shows up here.
    void expectUntouchedForeignKeys()
    {
        const fnd::Value l = list();
        EXPECT_EQ(l["Version"], fnd::Value(3));
        EXPECT_EQ(l["Ringtones"]["Other.m4r"]["Total Time"], fnd::Value(27000));
        EXPECT_EQ(l["Ringtones"]["Other.m4r"]["GUID"], fnd::Value("0000AAAA-0000-0000-0000-000000000001"));
        const fnd::Value p = prefs();
        EXPECT_EQ(p["SBAutoLockTime"], fnd::Value(60));
        EXPECT_EQ(p["SBIconState"]["page"], fnd::Value::array({1, 2}));
    }
};

// The parameter says whether the list starts in binary form; the same expectations hold for both
// forms.
class InstallerForms : public Installer, public ::testing::WithParamInterface<bool> { };

TEST_P(InstallerForms, ARingBecomesTheCallRingtoneAndTheSMSTone)
{
    // Replaces the list from SetUp with the same content in the form under test.
    writeList(foreignList(), GetParam());
    EXPECT_EQ(setRing(1001, "小苹果", false, "call bytes"), std::pair(6, 6));
    EXPECT_EQ(setRing(1002, "短信来了", true, "sms bytes"), std::pair(6, 6));

    const fnd::Value entries = list()["Ringtones"];
    // Two installed rings plus the entry that was there before.
    ASSERT_EQ(entries.size(), 3u);
    const std::string call = entries["velquinF_1001.m4r"]["GUID"].stringValue();
    const std::string sms = entries["velquinF_1002.m4r"]["GUID"].stringValue();
    EXPECT_TRUE(isGUID(call)) << call;
    EXPECT_TRUE(isGUID(sms)) << sms;
    EXPECT_NE(call, sms);
    // The whole dictionary is compared, so an extra key in a new entry would fail as well as a
    // wrong value.
    EXPECT_EQ(entries["velquinF_1001.m4r"], fnd::Value::dictionary({{"GUID", call}, {"Name", "小苹果"}}));
    EXPECT_EQ(entries["velquinF_1002.m4r"]["Name"], fnd::Value("短信来了"));
    // The preferences refer to a tone by "itunes:" and its GUID, not by file name, so the list
    // entry is what links a setting to a file.
    EXPECT_EQ(prefs()["ringtone"], fnd::Value("itunes:" + call));
    EXPECT_EQ(prefs()["sms-sound-identifier"], fnd::Value("itunes:" + sms));
    EXPECT_EQ(bytesOf(ringFolder + "/velquinF_1001.m4r"), "call bytes");
    EXPECT_EQ(bytesOf(ringFolder + "/velquinF_1002.m4r"), "sms bytes");
    expectUntouchedForeignKeys();

    const auto ringtone = RM::defaultRingtone();
    EXPECT_EQ(ringtone->identifyName(), call);
    EXPECT_EQ(ringtone->displayName(), "小苹果");
    EXPECT_EQ(ringtone->ringtonePath(), ringFolder + "/velquinF_1001.m4r");
    EXPECT_EQ(RM::defaultRingtoneOnMsg()->displayName(), "短信来了");
    EXPECT_EQ(RM::getDefaultRingtoneName(), "velquinF_1001.m4r");
    EXPECT_EQ(RM::getDefaultRingtoneMsgName(), "velquinF_1002.m4r");
    // A name that begins with a dot would be a hidden file left over from the copying.
    for (const auto& entry : fs::directory_iterator(host(ringFolder)))
        EXPECT_NE(entry.path().filename().string()[0], '.')
            << "left in the ringtone folder: " << entry.path();
}

INSTANTIATE_TEST_SUITE_P(ListForms, InstallerForms, ::testing::Values(false, true),
    [](const auto& info) { return info.param ? "BinaryList" : "XmlList"; });

TEST_F(Installer, TheKeptGUIDServesOneDefaultSetting)
{
    // Nothing has been installed yet, so there is no GUID to set and the code is 5.
    EXPECT_EQ(RM::setDefaultRingtone(), 5);
    EXPECT_EQ(setRing(7, "七"), std::pair(6, 6));
    const std::string guid = guidOf("velquinF_7.m4r");
    // The successful setting inside setRing used up the GUID. A second setting therefore gets 5
    // and must leave the SMS key as it was.
    EXPECT_EQ(RM::setDefaultRingtoneOnMsg(), 5);
    EXPECT_EQ(prefs()["sms-sound-identifier"], fnd::Value("texttone:Tri-tone"));

    // Installed again: same entry, new bytes, and the same GUID is kept for the next setting.
    EXPECT_EQ(RM::setAsRingtone(source("again.m4r", "new bytes"), 7, "", "另一个名字"), 6);
    EXPECT_EQ(RM::getDefaultGUID(), guid);
    // The new name passed with the second installation is ignored: the entry keeps its GUID and
    // "七", and only the file's bytes change. A preference that already names the GUID thus stays
    // valid.
    EXPECT_EQ(
        list()["Ringtones"]["velquinF_7.m4r"], fnd::Value::dictionary({{"GUID", guid}, {"Name", "七"}}));
    EXPECT_EQ(bytesOf(ringFolder + "/velquinF_7.m4r"), "new bytes");
    EXPECT_EQ(RM::setDefaultRingtoneOnMsg(), 6);
    EXPECT_EQ(prefs()["sms-sound-identifier"], fnd::Value("itunes:" + guid));

    // A failed installation keeps no GUID, so the setting after it does not name an earlier tone.
    EXPECT_EQ(RM::setAsRingtone(source("ok.m4r", "x"), 8, std::nullopt, "八"), 6);
    // Tone 8 has just left a GUID. The failed installation of 9 must clear it, or the next call
    // would make 8 the default while the user asked for 9.
    EXPECT_EQ(RM::setAsRingtone("/var/mobile/Documents/missing.m4r", 9, std::nullopt, "九"), 1);
    EXPECT_EQ(RM::setDefaultRingtone(), 5);
    EXPECT_EQ(prefs()["ringtone"], fnd::Value("itunes:" + guid));
}

TEST_F(Installer, InstallationCodes)
{
    // Each case starts from a clean folder and list, lets arrange break one thing, and then
    // installs track 5 from src.m4r.
    struct Case {
        const char* name;
        std::function<void()> arrange;
        std::optional<std::string> recordID;
        int code;
        const char* installed; // the file expected in the ringtone folder afterwards, "" for none
    };
    const std::string folder = ringFolder;
    const std::vector<Case> cases {
        {"fresh", [] {}, std::nullopt, 6, "velquinF_5.m4r"},
        {"empty record id", [] {}, "", 6, "velquinF_5.m4r"},
        {"recording", [] {}, "12", 6, "velquinF_5_12.m4r"},
        {"list missing", [this] { fs::remove(host(listFile)); }, std::nullopt, 6, "velquinF_5.m4r"},
        {"source missing", [this] { fs::remove(host("/var/mobile/Documents/src.m4r")); }, std::nullopt, 1,
            ""},
        {"ringtone folder is a file",
            [this, &folder] {
                // With a plain file where the folder should be, the copy has no place to go: code
                // 3 for a tone not yet in the list.
                fs::remove_all(host(folder));
                put(folder, "not a folder");
            },
            std::nullopt, 3, ""},
        {"list folder is a file",
            [this] {
                // Here the copy succeeds and writing the list fails, so the ring file stays in its
                // folder although the code is 4.
                fs::remove_all(host("/User/Media/iTunes_Control/iTunes"));
                put("/User/Media/iTunes_Control/iTunes", "not a folder");
            },
            std::nullopt, 4, "velquinF_5.m4r"},
        {"registered, source missing",
            [this] {
                // Registers track 5 from another source file, so the list already has the entry
                // when src.m4r disappears. The same failure that gives 1 for a new tone gives 0
                // for a registered one.
                ASSERT_EQ(RM::setAsRingtone(source("first.m4r", "x"), 5, std::nullopt, "五"), 6);
                fs::remove(host("/var/mobile/Documents/src.m4r"));
            },
            std::nullopt, 0, "velquinF_5.m4r"},
        {"registered, copy fails",
            [this, &folder] {
                ASSERT_EQ(RM::setAsRingtone(source("first.m4r", "x"), 5, std::nullopt, "五"), 6);
                // The entry is in the list but its file goes with the folder, so 0 says nothing
                // about whether the ring file exists.
                fs::remove_all(host(folder));
                put(folder, "not a folder");
            },
            std::nullopt, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Rebuilds both folders for each case, since an earlier arrange may have left a plain file
        // in place of either. remove_all handles a file as well as a folder, and
        // create_directories would fail on a leftover file.
        fs::remove_all(host(folder));
        fs::create_directories(host(folder));
        fs::remove_all(host("/User/Media/iTunes_Control/iTunes"));
        fs::create_directories(host("/User/Media/iTunes_Control/iTunes"));
        writeList(foreignList());
        const std::string src = source("src.m4r", "the ring");
        c.arrange();
        // Some arrange steps install a tone and so leave a GUID. Clearing it here makes the check
        // below speak of the installation under test alone.
        RM::clearDefaultGUID();
        EXPECT_EQ(RM::setAsRingtone(src, 5, c.recordID, "五"), c.code);
        EXPECT_EQ(RM::getDefaultGUID().has_value(), c.code == 6);
        if (*c.installed) {
            EXPECT_TRUE(fs::is_regular_file(host(folder + "/" + c.installed)));
        } else {
            // With no file expected, the path may be a plain file, be absent or be an empty
            // folder; only a folder with something in it fails.
            EXPECT_FALSE(fs::is_directory(host(folder)) && !fs::is_empty(host(folder)));
        }
    }
}

TEST_F(Installer, DamagedSystemFilesAreNeverOverwritten)
{
    struct Case {
        const char* name;
        std::string file;
        std::string bytes;
    };
    // Three ways for the list to be unusable (not parseable, wrong top-level type, wrong type
    // under "Ringtones") and one for the preferences. The preferences case comes last.
    for (const Case& c : {Case {"list is not a plist", listFile, "Ringtones = {};"},
             Case {"list is an array", listFile, fnd::plist::toXml(fnd::Value::array({1}))},
             Case {"list entries are not a dictionary", listFile,
                 fnd::plist::toXml(fnd::Value::dictionary({{"Ringtones", "none"}}))},
             Case {
                 "preferences are cut short", prefsFile, "<?xml version=\"1.0\"?><plist><dict><key>ringt"}}) {
        SCOPED_TRACE(c.name);
        writeList(foreignList());
        put(c.file, c.bytes);
        // Written before the snapshot with the same name and bytes that setRing uses, so setRing's
        // own write of the source does not count as a change.
        source("ring.m4r", "ring bytes");
        const auto before = snapshot();
        const auto [installed, set] = setRing(3, "三");
        if (c.file == listFile) {
            // A damaged list stops the installation with 4, which leaves no GUID, hence 5 from the
            // setter. With damaged preferences the tone installs normally and only the setter
            // fails, with 4.
            EXPECT_EQ(installed, 4);
            EXPECT_EQ(set, 5);
        } else {
            EXPECT_EQ(installed, 6);
            EXPECT_EQ(set, 4);
        }
        EXPECT_EQ(bytesOf(c.file), c.bytes);
        EXPECT_FALSE(RM::canSetRingtone());
        EXPECT_EQ(bytesOf(c.file), c.bytes);
        // Removing and clearing also rewrite these files when they can, so they get the same
        // check: the damaged bytes must survive.
        RM::removeRingtoneOnTrkID(3, std::nullopt, 1);
        RM::doClearHistoryData();
        EXPECT_EQ(bytesOf(c.file), c.bytes);
        if (c.file == listFile) {
            EXPECT_EQ(snapshot(), before) << "nothing is installed or removed beside a damaged list";
        }
        // Readies the next case: removes a ring that may have been installed and puts readable
        // preferences back. The list is rewritten at the top of the loop.
        fs::remove(host(ringFolder + "/velquinF_3.m4r"));
        put(prefsFile, fnd::plist::toXml(fnd::Value::dictionary({{"ringtone", "<default>"}})));
    }
}

TEST_F(Installer, SettingADefaultNeedsThePreferences)
{
    ASSERT_EQ(RM::setAsRingtone(source("a.m4r", "a"), 1, std::nullopt, "一"), 6);
    // The tone is installed and its GUID kept, so the missing preferences are the one thing in the
    // way.
    fs::remove(host(prefsFile));
    EXPECT_EQ(RM::setDefaultRingtone(), 1);
    // A missing preferences file is not created, since a new one would hold nothing but the tone
    // key.
    EXPECT_FALSE(fs::exists(host(prefsFile)));
    EXPECT_EQ(RM::setDefaultRingtone(), 5) << "the kept GUID went with the failed setting";
    // Reading without preferences still gives a tone for each kind: "<default>" for calls and
    // "Tri-tone" for SMS.
    EXPECT_EQ(RM::defaultRingtone()->identifyName(), "<default>");
    EXPECT_EQ(RM::defaultRingtoneOnMsg()->identifyName(), "Tri-tone");
    EXPECT_FALSE(RM::canSetRingtone());
    // The probe file must be gone even when the probe answers no.
    EXPECT_FALSE(fs::exists(host(ringFolder + "/mirdal.test_canSetRingtone.m4r")));
}

TEST_F(Installer, ARecordIdThatIsNotANumberChangesNothing)
{
    ASSERT_EQ(setRing(4, "四"), std::pair(6, 6));
    put("/User/Media/iTunes_Control/x.m4r", "outside");
    const auto before = snapshot();
    // The id becomes part of a file name, so separators, a trailing letter, a leading space, a
    // sign and full-width digits are all refused.
    for (const char* recordID : {"../x", "1/2", "12a", " 12", "-3", "１２"}) {
        SCOPED_TRACE(recordID);
        EXPECT_FALSE(RM::newRingFileName(4, recordID));
        // Writes the same bytes to ring.m4r that setRing wrote before the snapshot, so the
        // snapshots differ only if the refused call changed something.
        EXPECT_EQ(RM::setAsRingtone(source("ring.m4r", "ring bytes"), 4, recordID, "四"), 3);
        RM::removeRingtoneOnTrkID(4, recordID, 1);
        RM::removeRingtoneOnTrkID(4, recordID, 2);
    }
    EXPECT_EQ(snapshot(), before);
    EXPECT_EQ(RM::newRingFileName(4, std::nullopt), "velquinF_4.m4r");
    // The digits are kept as text, so "007" keeps its zeros. The rule binds the record id alone:
    // the track id may be negative.
    EXPECT_EQ(RM::newRingFileName(-4, "007"), "velquinF_-4_007.m4r");
}

TEST_F(Installer, InstallingTheInstalledFileItselfKeepsIt)
{
    ASSERT_EQ(RM::setAsRingtone(source("a.m4r", "the ring"), 6, std::nullopt, "六"), 6);
    const std::string installed = ringFolder + "/velquinF_6.m4r";
    // Source and destination are one file here. An installation that removed the destination
    // before copying would lose the ring.
    EXPECT_EQ(RM::setAsRingtone(installed, 6, std::nullopt, "六"), 6);
    EXPECT_EQ(bytesOf(installed), "the ring");
    EXPECT_EQ(RM::setDefaultRingtone(), 6);
}

TEST_F(Installer, DefaultsReadBackWithTheirNames)
{
    ASSERT_EQ(RM::setAsRingtone(source("a.m4r", "a"), 11, std::nullopt, "我的铃声"), 6);
    // Copied out now because the table below points into this string with c_str(); it has to
    // outlive the cases.
    const std::string guid = *RM::getDefaultGUID();
    struct Case {
        fnd::Value value; // null: the key is absent
        const char* callIdentify;
        const char* callDisplay;
        const char* smsIdentify;
        const char* smsDisplay;
    };
    // The prefix is not tied to the kind, as "system:Bark" and "texttone:Glass" serve both. An
    // unknown GUID, a name in the wrong case ("glass"), free text and a number fall back just like
    // an absent key, each kind to its own standard tone.
    const std::vector<Case> cases {
        {"<default>", "<default>", "马林巴琴", "Tri-tone", "三全音"},
        {"system:Bark", "Bark", "狗吠", "Bark", "狗吠"},
        {"texttone:Glass", "Glass", "玻璃声", "Glass", "玻璃声"},
        {"itunes:" + guid, guid.c_str(), "我的铃声", guid.c_str(), "我的铃声"},
        {"itunes:0000-NOT-THERE", "<default>", "马林巴琴", "Tri-tone", "三全音"},
        {"texttone:glass", "<default>", "马林巴琴", "Tri-tone", "三全音"},
        {"something else", "<default>", "马林巴琴", "Tri-tone", "三全音"},
        {12, "<default>", "马林巴琴", "Tri-tone", "三全音"},
        {fnd::Value(), "<default>", "马林巴琴", "Tri-tone", "三全音"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value.isNull() ? "no value" : c.value.stringValue());
        // Starts from new preferences each time, so the null case truly has neither key instead of
        // the previous case's values.
        fnd::Value p = fnd::Value::dictionary({{"SBAutoLockTime", 60}});
        if (!c.value.isNull()) {
            p.set("ringtone", c.value);
            p.set("sms-sound-identifier", c.value);
        }
        put(prefsFile, fnd::plist::toXml(p));
        const auto call = RM::defaultRingtone();
        const auto sms = RM::defaultRingtoneOnMsg();
        EXPECT_EQ(call->identifyName(), c.callIdentify);
        EXPECT_EQ(call->displayName(), c.callDisplay);
        EXPECT_EQ(sms->identifyName(), c.smsIdentify);
        EXPECT_EQ(sms->displayName(), c.smsDisplay);
        // Fallback tones have a path too, so a caller gets a tone with a path in each of these
        // cases.
        EXPECT_TRUE(call->ringtonePath());
        EXPECT_TRUE(sms->ringtonePath());
    }
    EXPECT_EQ(RM::getRingtoneWithGUID(guid)->fileName(), "velquinF_11.m4r");
    EXPECT_EQ(RM::getRingtoneWithGUID(guid)->fileDirectory(), ringFolder);
    EXPECT_FALSE(RM::getRingtoneWithGUID(""));
    EXPECT_FALSE(RM::getPathWithRingtoneOnName("velquinF_11.m4r"));
}

TEST_F(Installer, RemovalResetsExactlyTheDefaultThatNamedTheTone)
{
    ASSERT_EQ(setRing(21, "来电"), std::pair(6, 6));
    ASSERT_EQ(setRing(22, "短信", true), std::pair(6, 6));
    ASSERT_EQ(RM::setAsRingtone(source("c.m4r", "c"), 23, std::nullopt, "其他"), 6);
    // Read while the entry exists; it is needed for comparison after other tones are removed.
    const std::string smsGUID = guidOf("velquinF_22.m4r");

    // Not a default: the preferences stay byte for byte.
    const auto prefsBefore = bytesOf(prefsFile);
    RM::removeRingtoneOnTrkID(23, std::nullopt, 1);
    EXPECT_EQ(bytesOf(prefsFile), prefsBefore);
    EXPECT_FALSE(list()["Ringtones"].has("velquinF_23.m4r"));
    EXPECT_FALSE(fs::exists(host(ringFolder + "/velquinF_23.m4r")));

    // The call ringtone, removed with the SMS kind: only "ringtone" goes back.
    RM::removeRingtoneOnTrkID(21, std::nullopt, 2);
    EXPECT_EQ(prefs()["ringtone"], fnd::Value("<default>"));
    EXPECT_EQ(prefs()["sms-sound-identifier"], fnd::Value("itunes:" + smsGUID));
    EXPECT_FALSE(fs::exists(host(ringFolder + "/velquinF_21.m4r")));

    // The mirror case: kind 1, yet the SMS key is reset, and to its own standard value instead of
    // "<default>".
    RM::removeRingtoneOnTrkID(22, std::nullopt, 1);
    EXPECT_EQ(prefs()["sms-sound-identifier"], fnd::Value("texttone:Tri-tone"));
    EXPECT_EQ(list()["Ringtones"].size(), 1u);
    expectUntouchedForeignKeys();
}

TEST_F(Installer, ListingFindsBothNamePatternsAndDropsOneStaleEntryPerCall)
{
    fnd::Value l = foreignList();
    // Adds an entry with a GUID and name derived from the file name, and on request a 3000-byte
    // file. An entry without a file is a stale one.
    const auto add = [&](const std::string& name, bool withFile) {
        l.mutableDictionary()["Ringtones"].set(
            name, fnd::Value::dictionary({{"GUID", "G-" + name}, {"Name", "N-" + name}}));
        if (withFile)
            put(ringFolder + "/" + name, std::string(3000, 'r'));
    };
    add("mirdal_2.m4r", true);
    add("velquinF_1.m4r", true);
    add("velquinF_4_77.m4r", false);
    add("velquinF_8.m4r", false);
    add("velquinF_9.m4r", false);
    // These three probe the edges of the name match. The first and second are listed, as 10 and 3,
    // so text around the pattern is allowed; the third never is, so the dot must be a real dot.
    add("velquinF_10.m4rx", true);
    add("xx_velquinF_3.m4r", true);
    add("velquinF_5Xm4r", true);
    writeList(l);
    // Changes one key of the existing preferences, so the other settings stay for the check at the
    // end.
    fnd::Value p = *fnd::plist::readFile(host(prefsFile));
    p.set("ringtone", "itunes:G-velquinF_9.m4r");
    ASSERT_TRUE(fnd::plist::writeFile(host(prefsFile), p));

    const auto ids = [](const std::optional<std::vector<std::shared_ptr<TrackInfo>>>& tracks) {
        std::vector<std::int32_t> found;
        for (const auto& track : tracks.value_or(std::vector<std::shared_ptr<TrackInfo>> {}))
            found.push_back(track->trkID());
        return found;
    };
    // Entries come in name order. The walk drops the stale velquinF_8 and ends there, so
    // xx_velquinF_3, which sorts later, is missing from this answer. The next call does the same
    // at velquinF_9.
    EXPECT_EQ(ids(RM::getHistorySetListWithType(1)), (std::vector<std::int32_t> {2, 1, 10}));
    EXPECT_FALSE(list()["Ringtones"].has("velquinF_8.m4r"));
    EXPECT_TRUE(list()["Ringtones"].has("velquinF_9.m4r"));
    EXPECT_EQ(ids(RM::getHistorySetListWithType(1)), (std::vector<std::int32_t> {2, 1, 10}));
    EXPECT_FALSE(list()["Ringtones"].has("velquinF_9.m4r"));
    // Dropping a stale entry also resets the setting that named it, as an explicit removal does.
    EXPECT_EQ(prefs()["ringtone"], fnd::Value("<default>")) << "the stale tone was the default";

    const auto whole = RM::getHistorySetListWithType(1);
    // With no stale entry left in the way, the walk reaches the end and 3 appears at last.
    ASSERT_EQ(ids(whole), (std::vector<std::int32_t> {2, 1, 10, 3}));
    const TrackInfo& first = *(*whole)[1];
    EXPECT_EQ(first.trkName(), "N-velquinF_1.m4r");
    EXPECT_EQ(first.trkSysFilePath(), ringFolder + "/velquinF_1.m4r");
    EXPECT_EQ(first.ringType(), 1);
    // The size is in whole units of 1024 bytes: 3000 / 1024 is 2.9, and the fraction is dropped.
    EXPECT_EQ(first.ringm4rsize(), "2");
    const auto created = fnd::files::attributes(ringFolder + "/velquinF_1.m4r")->created.secondsSince1970;
    EXPECT_EQ(first.trkSaveTime(), fnd::formatDate(created, "yyyy-MM-dd"));
    EXPECT_EQ(first.saveTime(), static_cast<std::int32_t>(created));
    EXPECT_EQ((*whole)[3]->trkSysFilePath(), ringFolder + "/xx_velquinF_3.m4r");

    const auto recordings = RM::getHistorySetListWithType(2);
    // velquinF_4_77 has no file and is still listed: the stale check that dropped 8 and 9 does not
    // apply to recordings. The name splits into track 4 and record "77".
    ASSERT_EQ(ids(recordings), (std::vector<std::int32_t> {4}));
    EXPECT_EQ((*recordings)[0]->trkRecordID(), "77");
    EXPECT_EQ((*recordings)[0]->trkName(), "N-velquinF_4_77.m4r");

    EXPECT_FALSE(RM::getHistorySetListWithType(3));
    expectUntouchedForeignKeys();
    fs::remove(host(listFile));
    // No list gives no value at all, as an unknown type does; that differs from an empty vector.
    EXPECT_FALSE(RM::getHistorySetListWithType(1));
}

TEST_F(Installer, ProbeWritesNothingVisible)
{
    const auto before = snapshot();
    EXPECT_TRUE(RM::canSetRingtone());
    EXPECT_FALSE(fs::exists(host(ringFolder + "/mirdal.test_canSetRingtone.m4r")));
    expectUntouchedForeignKeys();
    auto after = snapshot();
    // Counts files instead of comparing bytes: a system file may be written again, but no file may
    // be added or lost.
    EXPECT_EQ(after.size(), before.size());
}

TEST_F(Installer, ClearingRemovesEveryToneOfThisApplication)
{
    ASSERT_EQ(setRing(31, "一"), std::pair(6, 6));
    ASSERT_EQ(setRing(32, "二", true), std::pair(6, 6));
    ASSERT_EQ(RM::setAsRingtone(source("r.m4r", "r"), 33, "9", "录音"), 6);
    // This file has no list entry, so clearing must also go through the folder by name. The
    // unlisted mirdal_5 and the other program's tone stay.
    put(ringFolder + "/velquinF_34.m4r", "not listed");
    put(ringFolder + "/mirdal_5.m4r", "older");
    put(ringFolder + "/Other.m4r", "other");

    RM::doClearHistoryData();
    EXPECT_EQ(list()["Ringtones"].size(), 1u);
    EXPECT_TRUE(list()["Ringtones"].has("Other.m4r"));
    EXPECT_EQ(prefs()["ringtone"], fnd::Value("<default>"));
    EXPECT_EQ(prefs()["sms-sound-identifier"], fnd::Value("texttone:Tri-tone"));
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(host(ringFolder)))
        left.push_back(entry.path().filename().string());
    // directory_iterator gives no fixed order, so the names are sorted before they are compared.
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string> {"Other.m4r", "mirdal_5.m4r"}));
    expectUntouchedForeignKeys();
}

} // namespace
} // namespace ringtest
