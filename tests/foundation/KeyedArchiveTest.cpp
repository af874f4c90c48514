/*
 * Turns object trees into keyed archives and back, and checks both the result and the flat layout
 * in between. That layout is a property list whose $objects array holds the objects, which refer
 * to each other by index through CF$UID dictionaries, with $top naming the root. asPlist() and
 * fromPlist() open an archive at that level, so a test can inspect it, build one by hand or damage
 * one entry. An archive that cannot be read, or an object that cannot be stored, must give no
 * result.
 */
#include "foundation/KeyedArchive.h"

#include "foundation/PropertyList.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using fnd::ArchivedObject;
using fnd::KeyedArchive;
using fnd::Value;

ArchivedObject sample()
{
    // Used twice below under different names, so the archive holds two objects of one class. The
    // buffer ends in a zero byte and Gone is null, two values that are easily lost on the way.
    ArchivedObject inner {
        {"Segment", "NSObject"}, {{"SegmentOffset", 4096}, {"SegmentBuffer", fnd::Data {1, 2, 0}}}, {}};
    ArchivedObject root {{"Cache", "Base"},
        {{"Flag", 63}, {"Rate", 0.5}, {"On", true}, {"Name", "铃声"}, {"Gone", Value()}},
        {{"First", inner}, {"Second", inner}}};
    return root;
}

// The archive as a property list, to damage it the way a disk or a hostile file might.
Value asPlist(const ArchivedObject& object)
{
    // EXPECT is used because a gtest ASSERT cannot stand in a function that returns a value. On
    // failure the caller gets a null Value.
    const auto bytes = KeyedArchive::archive(object);
    EXPECT_TRUE(bytes);
    return bytes ? fnd::plist::parse(*bytes).value_or(Value()) : Value();
}

std::optional<ArchivedObject> fromPlist(const Value& archive)
{
    // Packs the list in binary form, so a changed archive goes through the same reader as an
    // intact one.
    return KeyedArchive::unarchive(fnd::plist::toBinary(archive));
}

TEST(KeyedArchive, RoundTripsValuesNestedObjectsAndClassChains)
{
    const auto bytes = KeyedArchive::archive(sample());
    ASSERT_TRUE(bytes);
    const auto back = KeyedArchive::unarchive(*bytes);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->classes, (std::vector<std::string> {"Cache", "Base"}));
    EXPECT_EQ(back->values, sample().values);
    ASSERT_EQ(back->objects.size(), 2u);
    ASSERT_TRUE(back->object("Second"));
    EXPECT_EQ(back->object("Second")->className(), "Segment");
    EXPECT_EQ(back->object("Second")->values, sample().objects[1].object.values);

    // The flat form: numbers inline, texts and objects by UID, one shared class description per class.
    const Value archive = asPlist(sample());
    EXPECT_EQ(archive["$archiver"].string(), "ZelKeyedArchiver");
    // Slot 0 of $objects is taken by the $null text, so the root object sits in slot 1.
    EXPECT_EQ(archive["$top"]["$0"], Value::dictionary({{"CF$UID", 1}}));
    const auto& objects = archive["$objects"].array();
    ASSERT_GE(objects.size(), 2u);
    EXPECT_EQ(objects[0].string(), "$null");
    EXPECT_EQ(objects[1]["Flag"], Value(63));
    EXPECT_EQ(objects[1]["First"]["CF$UID"].isInteger(), true);
    // Both Segment objects must point to one class description, so the name is counted once over
    // the whole array.
    int segmentClasses = 0;
    for (const auto& o : objects)
        segmentClasses += o["$classname"].string() == "Segment";
    EXPECT_EQ(segmentClasses, 1);
}

TEST(KeyedArchive, ReadsNumbersStoredAsObjectsAndTheRootKey)
{
    // Built by hand with the root under "root" instead of "$0". Slot 1 is the root, slot 2 its
    // class and slot 3 the plain number 60, so RecordTipsFlag has to be followed from UID 3 to its
    // value, unlike the inline numbers that archive() writes.
    const Value archive = Value::dictionary({
        {"$archiver", "ZelKeyedArchiver"},
        {"$version", 100000},
        {"$top", Value::dictionary({{"root", Value::dictionary({{"CF$UID", 1}})}})},
        {"$objects",
            Value::array({"$null",
                Value::dictionary({{"$class", Value::dictionary({{"CF$UID", 2}})},
                    {"RecordTipsFlag", Value::dictionary({{"CF$UID", 3}})}}),
                Value::dictionary({{"$classname", "RingSystemData"}}), 60})},
    });
    const auto object = fromPlist(archive);
    ASSERT_TRUE(object);
    EXPECT_EQ(object->className(), "RingSystemData");
    ASSERT_TRUE(object->value("RecordTipsFlag"));
    EXPECT_EQ(object->value("RecordTipsFlag")->intValue(), 60);
}

TEST(KeyedArchive, RefusesDamage)
{
    const Value good = asPlist(sample());
    // The undamaged list must be readable first; otherwise each refusal below could have another
    // cause.
    ASSERT_TRUE(fromPlist(good));
    const auto uid = [](int n) { return Value::dictionary({{"CF$UID", n}}); };
    // Each entry breaks one thing in an archive that is otherwise good. UIDs 99 and 1000 lie past
    // the end of the short object list, and UID 0 is the $null text, which is neither an object
    // nor a class.
    const std::vector<std::pair<const char*, std::function<void(Value&)>>> damages = {
        {"no marker", [](Value& a) { a.remove("$archiver"); }},
        {"foreign marker", [](Value& a) { a.mutableDictionary()["$archiver"] = "Other"; }},
        {"no version", [](Value& a) { a.remove("$version"); }},
        {"no top object", [](Value& a) { a.mutableDictionary()["$top"] = Value::dictionary({}); }},
        {"objects not a list", [](Value& a) { a.mutableDictionary()["$objects"] = "x"; }},
        {"top beyond the objects",
            [&](Value& a) {
                a.mutableDictionary()["$top"] = Value::dictionary({{"$0", uid(99)}});
            }},
        {"top is $null",
            [&](Value& a) {
                a.mutableDictionary()["$top"] = Value::dictionary({{"$0", uid(0)}});
            }},
        {"value beyond the objects",
            [&](Value& a) {
                a.mutableDictionary()["$objects"].mutableArray()[1].mutableDictionary()["Name"] = uid(1000);
            }},
        {"loop",
            [&](Value& a) {
                // Slot 1 is the root itself, so following Self would never come to an end.
                a.mutableDictionary()["$objects"].mutableArray()[1].mutableDictionary()["Self"] = uid(1);
            }},
        {"no class", [](Value& a) { a.mutableDictionary()["$objects"].mutableArray()[1].remove("$class"); }},
        {"class without a name",
            [&](Value& a) {
                auto& top = a.mutableDictionary()["$objects"].mutableArray()[1].mutableDictionary();
                // The reference leads to an existing slot, but the text there has no $classname.
                top["$class"] = uid(0);
            }},
    };
    for (const auto& [what, damage] : damages) {
        // A fresh copy for each case, so that the damages do not add up.
        Value archive = good;
        damage(archive);
        EXPECT_FALSE(fromPlist(archive)) << what;
    }

    auto bytes = *KeyedArchive::archive(sample());
    EXPECT_FALSE(KeyedArchive::unarchive(fnd::Data(bytes.begin(), bytes.begin() + bytes.size() / 2)))
        << "cut short";
    EXPECT_FALSE(KeyedArchive::unarchive(fnd::Data {'j', 'u', 'n', 'k'}));
}

TEST(KeyedArchive, RefusesWhatItCannotHold)
{
    // Refused as a whole instead of leaving the part out. The first object has no class name; the
    // other two have one, so only the date or the array can be the reason.
    EXPECT_FALSE(KeyedArchive::archive(ArchivedObject {{}, {{"Flag", 1}}, {}})) << "no class";
    EXPECT_FALSE(KeyedArchive::archive(ArchivedObject {{"C"}, {{"When", fnd::Date {1}}}, {}}));
    EXPECT_FALSE(KeyedArchive::archive(ArchivedObject {{"C"}, {{"List", Value::array({1})}}, {}}));
}

} // namespace
