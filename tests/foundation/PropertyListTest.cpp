/*
 * Writes property lists to real files and reads them back, and holds the reader to texts and bytes
 * made by others. everyKind() is the common sample that goes through the XML file, an outside
 * Python reader and a binary file converted by plistutil. Small builders put together deeply
 * nested, looping or malformed input that has to be refused without exhausting stack or memory.
 * The last tests cover what has no form in a property list, the range of dates, and the recovery
 * of an interrupted write. The fixture gives each test a temporary folder; the tests that use
 * outside tools fail when those are not installed.
 */
#include "foundation/PropertyList.h"

#include "foundation/Files.h"

#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

namespace files = fnd::files;
namespace plist = fnd::plist;
using fnd::Value;

// Every kind a stored record or system file holds, with the edges of each.
Value everyKind()
{
    // wholeReal must not come back as an integer, and the "&amp;" in the name must stay five
    // characters instead of becoming one. The icon holds a zero byte and a '<', and before2001
    // lies before the start of 2001, from which binary property lists count, so it is negative
    // there.
    return Value::dictionary({
        {"objid", 57},
        {"tid", -2},
        {"time", 1300000000123LL},
        {"max", std::numeric_limits<std::int64_t>::max()},
        {"min", std::numeric_limits<std::int64_t>::min()},
        {"downloadProgress", 0.25},
        {"wholeReal", 1.0},
        {"precise", 0.1},
        {"istruemobile", true},
        {"hasRead", false},
        {"name", "铃声 <b>&amp;</b> \"'"},
        {"empty", ""},
        {"icon", fnd::Data {0, 1, 0xfe, 0xff, '<'}},
        {"saved", fnd::Date {1300000000}},
        {"before2001", fnd::Date {900000000}},
        {"list", Value::array({1, "2", 3.5, Value::array({}), Value::dictionary({})})},
        {"nested", Value::dictionary({{"k", Value::array({true})}})},
    });
}

// What an independent reader (Python's plistlib) sees in a file: each top-level key, its kind and value.
const char* const pythonView = R"(
import plistlib, sys
d = plistlib.load(open(sys.argv[1], 'rb'))
for k in sorted(d):
    v = d[k]
    t = type(v).__name__
    if t == 'datetime':
        v = int(v.timestamp()) if v.tzinfo else int(v.replace(tzinfo=__import__('datetime').timezone.utc).timestamp())
    print(k, t, repr(v))
)";

class PropertyList : public ::testing::Test {
protected:
    // A failed assertion here keeps the test body from running without a folder.
    void SetUp() override { ASSERT_TRUE(m_folder.isValid()); }

    std::string path(const std::string& name) const { return m_dir + "/" + name; }

    // Output of a shell command, or none when it fails.
    static std::optional<std::string> run(const std::string& command)
    {
        FILE* pipe = ::popen(command.c_str(), "r");
        if (!pipe)
            return std::nullopt;
        std::string out;
        char buf[4096];
        // Reads until nothing more comes, since the output may be longer than the buffer.
        while (std::size_t n = std::fread(buf, 1, sizeof buf, pipe))
            out.append(buf, n);
        // Output counts only when the command ended with status 0, so a tool that failed half way
        // gives none.
        return ::pclose(pipe) == 0 ? std::optional(out) : std::nullopt;
    }

    // Must stand before m_dir, which is initialised from it; members are initialised in the order
    // of their declaration.
    support::TemporaryFolder m_folder {"fnd-plist"};
    const std::string m_dir = m_folder.path();
};

TEST_F(PropertyList, EveryKindSurvivesARealFile)
{
    const std::string file = path("dl.plist");
    ASSERT_TRUE(plist::writeFile(file, everyKind()));
    auto back = plist::readFile(file);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, everyKind());
    // Checked on the kinds themselves: 1.0 must not become an integer, nor true the number 1.
    EXPECT_TRUE((*back)["wholeReal"].isReal());
    EXPECT_TRUE((*back)["istruemobile"].isBool());
    EXPECT_TRUE((*back)["objid"].isInteger());

    auto text = files::readText(file);
    ASSERT_TRUE(text);
    // The file's own text is searched too, because a writer and a reader with the same mistake
    // would still agree. AAH+/zw= is the base64 of the five icon bytes 00 01 FE FF 3C.
    for (const char* element : {"<integer>57</integer>", "<integer>-2</integer>", "<real>0.25</real>",
             "<true/>", "<false/>", "<date>2011-03-13T07:06:40Z</date>", "AAH+/zw="})
        EXPECT_NE(text->find(element), std::string::npos) << element;
}

TEST_F(PropertyList, AnIndependentReaderSeesTheSameKinds)
{
    const std::string file = path("Global.json");
    // Written in place here, so the other write mode is also held against an outside reader.
    ASSERT_TRUE(plist::writeFile(file, everyKind(), plist::WriteMode::InPlace));
    ASSERT_TRUE(files::write(path("view.py"), pythonView));
    // The script is stored as a file, and the paths are quoted for the shell.
    auto view = run("python3 '" + path("view.py") + "' '" + file + "'");
    ASSERT_TRUE(view);
    // The lines are sorted by key and name the Python type, so 1 and 1.0 or True and 1 cannot be
    // mistaken for each other. Dates are printed as seconds since 1970 to be free of the time
    // zone.
    EXPECT_EQ(*view,
        "before2001 datetime 900000000\n"
        "downloadProgress float 0.25\n"
        "empty str ''\n"
        "hasRead bool False\n"
        "icon bytes b'\\x00\\x01\\xfe\\xff<'\n"
        "istruemobile bool True\n"
        "list list [1, '2', 3.5, [], {}]\n"
        "max int 9223372036854775807\n"
        "min int -9223372036854775808\n"
        "name str '铃声 <b>&amp;</b> \"\\''\n"
        "nested dict {'k': [True]}\n"
        "objid int 57\n"
        "precise float 0.1\n"
        "saved datetime 1300000000\n"
        "tid int -2\n"
        "time int 1300000000123\n"
        "wholeReal float 1.0\n");
}

TEST_F(PropertyList, BinaryFilesAreRead)
{
    const std::string xml = path("Ringtones.plist");
    const std::string bin = path("Ringtones.bin");
    ASSERT_TRUE(plist::writeFile(xml, everyKind()));
    // The outside tool does the conversion, so the binary reader meets a file that this library
    // did not lay out.
    ASSERT_TRUE(run("plistutil -i '" + xml + "' -o '" + bin + "' -f bin"));
    auto bytes = files::read(bin);
    ASSERT_TRUE(bytes);
    // Proves that the conversion took place; an XML file under this name would pass the checks
    // below as well.
    ASSERT_EQ(std::string(bytes->begin(), bytes->begin() + 8), "bplist00");
    EXPECT_EQ(plist::parse(*bytes), everyKind());
    EXPECT_EQ(plist::readFile(bin), everyKind());
}

TEST_F(PropertyList, XmlElementsReadAsTheirKinds)
{
    auto doc = [](const std::string& body) {
        return "<?xml version=\"1.0\"?><plist version=\"1.0\">" + body + "</plist>";
    };
    // An integer beyond the signed range is held at the largest value, unlike in JSON, where it
    // becomes a real. A CF$UID dictionary stays an ordinary dictionary. The markup inside the
    // comment is skipped, and the one inside CDATA is plain text.
    const std::pair<std::string, Value> cases[] = {
        {"<integer>12</integer>", Value(12)},
        {"<integer>-9223372036854775808</integer>", Value(std::numeric_limits<std::int64_t>::min())},
        {"<integer>18446744073709551615</integer>", Value(std::numeric_limits<std::int64_t>::max())},
        {"<real>12</real>", Value(12.0)},
        {"<real>-0.5</real>", Value(-0.5)},
        {"<true/>", Value(true)},
        {"<false/>", Value(false)},
        {"<string>&#x4E2D;&amp;&lt;</string>", Value("中&<")},
        {"<string/>", Value("")},
        {"<data>TWFu</data>", Value(fnd::Data {'M', 'a', 'n'})},
        {"<date>2011-05-06T07:08:09Z</date>", Value(fnd::Date {1304665689})},
        {"<dict><key>CF$UID</key><integer>3</integer></dict>", Value::dictionary({{"CF$UID", 3}})},
        {"<array><!-- <array> --><string><![CDATA[<dict>]]></string></array>", Value::array({"<dict>"})},
    };
    for (const auto& [body, value] : cases) {
        auto parsed = plist::parse(doc(body));
        ASSERT_TRUE(parsed) << body;
        // The kind is checked apart from the value, so that <real>12</real> cannot pass as an
        // integer.
        EXPECT_EQ(parsed->type(), value.type()) << body;
        EXPECT_EQ(*parsed, value) << body;
    }
}

TEST_F(PropertyList, DamagedOrHostileBytesAreRefusedWithoutCrashing)
{
    std::string valid = plist::toXml(everyKind());
    std::string binary;
    {
        ASSERT_TRUE(plist::writeFile(path("x.plist"), everyKind()));
        ASSERT_TRUE(run("plistutil -i '" + path("x.plist") + "' -o '" + path("x.bin") + "' -f bin"));
        binary = *files::readText(path("x.bin"));
    }
    // Gives well-formed XML at any depth, so a refusal can only be due to the nesting.
    auto deepXml = [](int depth) {
        std::string s = "<plist version=\"1.0\">";
        for (int i = 0; i < depth; ++i)
            s += "<array>";
        for (int i = 0; i < depth; ++i)
            s += "</array>";
        return s + "</plist>";
    };
    // A binary list of n arrays, each holding the next one `refs` times (the last one empty, or holding the
    // first when `loop`), with 4-byte offsets and references.
    auto chain = [](std::uint32_t n, int refs, bool loop) {
        auto be32 = [](std::string& s, std::uint32_t v) {
            // Highest byte first, as the format wants it: 300000 becomes 00 04 93 E0.
            for (int shift = 24; shift >= 0; shift -= 8)
                s += static_cast<char>((v >> shift) & 0xff);
        };
        std::string s = "bplist00";
        std::vector<std::uint32_t> offsets;
        for (std::uint32_t i = 0; i < n; ++i) {
            // Offsets count from the start of the file, so the first object lies at 8, right after
            // the header.
            offsets.push_back(static_cast<std::uint32_t>(s.size()));
            bool last = i + 1 == n;
            if (last && !loop) {
                s += '\xa0';
            } else {
                // The high four bits mark an array and the low four hold its length. The value 15
                // there announces a longer length, so refs has to stay below it.
                s += static_cast<char>(0xa0 + refs);
                for (int r = 0; r < refs; ++r)
                    be32(s, last ? 0 : i + 1);
            }
        }
        auto table = static_cast<std::uint32_t>(s.size());
        for (auto o : offsets)
            be32(s, o);
        // The closing part has 32 bytes: six zeros, the two sizes of 4, and three 64-bit numbers.
        // Each of those is written as two 32-bit halves, the upper one zero.
        s += std::string(6, '\0') + "\x04\x04";
        for (std::uint32_t v : {0u, n, 0u, 0u, 0u, table}) // count, root and table offset as 64-bit numbers
            be32(s, v);
        return s;
    };
    // Object 0 holds object 1 twice and that holds the empty object 2 twice, which reads as two
    // arrays of two empty ones. This and the next two checks show that the builders make readable
    // input, so the refusals below are not due to a mistake in them.
    ASSERT_EQ(plist::parse(chain(3, 2, false)),
        Value::array({Value::array({Value::array({}), Value::array({})}),
            Value::array({Value::array({}), Value::array({})})}));
    ASSERT_TRUE(plist::parse(chain(100, 1, false)));
    ASSERT_TRUE(plist::parse(deepXml(100)));

    // The last entry is only 864 bytes long, but each array holds the next one twice, so reading
    // it out in full would give 2 to the power of 63 copies of the innermost. The entry before it
    // leads from the third array back to the first.
    const std::string cases[] = {
        "",
        "garbage",
        valid.substr(0, valid.size() / 2),
        binary.substr(0, binary.size() / 2),
        binary.substr(0, 8) + std::string(64, '\xff'),
        "bplist00",
        deepXml(200000),
        chain(300000, 1, false),
        chain(3, 1, true),
        chain(64, 2, false),
    };
    for (const auto& bytes : cases)
        EXPECT_FALSE(plist::parse(bytes)) << bytes.substr(0, 30);
}

// A binary list of one dictionary (object 0) with one entry: key object 1, value object 2 (the integer 1).
std::string binaryDictionary(const std::string& key)
{
    std::string s = "bplist00";
    std::vector<std::size_t> offsets;
    // The first byte D1 marks a dictionary with one entry, followed by the indexes of its key and
    // value. The lengths are given because a key may contain a zero byte, at which a plain literal
    // would end.
    for (const std::string& object : {std::string("\xd1\x01\x02", 3), key, std::string("\x10\x01", 2)}) {
        offsets.push_back(s.size());
        s += object;
    }
    // Offsets and indexes take one byte each here, so the whole must stay below 256 bytes. With
    // the three-byte key for "ab" the objects lie at 8, 11 and 14 and the table at 16.
    const auto table = static_cast<char>(s.size());
    for (auto offset : offsets)
        s += static_cast<char>(offset);
    s += std::string(6, '\0') + "\x01\x01";
    // Three 64-bit numbers, highest byte first: three objects, object 0 as the root, and the place
    // of the table.
    s += std::string(7, '\0') + '\x03' + std::string(8, '\0') + std::string(7, '\0') + table;
    return s;
}

TEST_F(PropertyList, HostileFilesAreRefusedBeforeTheLibraryReadsThem)
{
    // Dictionary keys: the library asserts on any key that is not a string or that holds a NUL.
    struct Case {
        std::string key;
        std::optional<Value> parsed;
    };
    // The first byte of a key gives its kind and length: 52 is two ASCII characters, 61 one UTF-16
    // unit. The literals are split because the letter a after \x52 would be read as another hex
    // digit. Two keys hold a NUL, one in each encoding, and the last claims 127 characters but has
    // one.
    const Case keys[] = {
        {std::string("\x52"
                     "ab",
             3),
            Value::dictionary({{"ab", 1}})},
        {std::string("\x61\x4e\x2d", 3), Value::dictionary({{"中", 1}})}, // UTF-16
        {std::string("\x52"
                     "a\0",
             3),
            std::nullopt},
        {std::string("\x62\x00\x61\x00\x00", 5), std::nullopt},
        {std::string("\x10\x07", 2), std::nullopt}, // an integer
        {std::string("\x5f\x10\x7f"
                     "a",
             4),
            std::nullopt}, // a length beyond the file
    };
    for (const auto& c : keys)
        EXPECT_EQ(plist::parse(binaryDictionary(c.key)), c.parsed) << c.key.size();

    // The minimised inputs that broke the reader, each refused at once; a store file is then kept aside.
    for (const char* name : {"plist-utf16-nul-key.bplist", "plist-shared-refs-135B.bplist"}) {
        // The folder comes from the build, so the test does not depend on the directory it is
        // started in.
        const std::string fixture = std::string(RT_SOURCE_DIR) + "/tests/fixtures/hostile/" + name;
        const auto bytes = files::read(fixture);
        ASSERT_TRUE(bytes) << fixture;
        EXPECT_FALSE(plist::parse(*bytes)) << name;
        ASSERT_TRUE(files::write(path("store.plist"), *bytes));
        EXPECT_FALSE(plist::readStoreFile(path("store.plist"))) << name;
        EXPECT_FALSE(files::exists(path("store.plist"))) << name;
        // The content must be unchanged. In the second round a .bad file is already there, and the
        // newer one has to take its place.
        EXPECT_EQ(files::read(path("store.plist.bad")), bytes) << name;
    }
}

TEST_F(PropertyList, NullIsLeftOutBecauseItHasNoForm)
{
    // In the array the elements after a null move up, so "x" changes from index 1 to 0.
    Value v = Value::dictionary({{"a", 1}, {"gone", Value()}, {"l", Value::array({Value(), "x"})}});
    const std::string file = path("hy.plist");
    ASSERT_TRUE(plist::writeFile(file, v));
    EXPECT_EQ(plist::readFile(file), Value::dictionary({{"a", 1}, {"l", Value::array({"x"})}}));
    EXPECT_EQ(plist::toXml(Value()), "");
    // With a null at the top there is nothing to write; the call fails, and the earlier file must
    // remain as it was.
    EXPECT_FALSE(plist::writeFile(file, Value()));
    EXPECT_EQ(plist::readFile(file), Value::dictionary({{"a", 1}, {"l", Value::array({"x"})}}));
}

TEST_F(PropertyList, DatesKeepWholeSecondsWithinTheirRange)
{
    // The fraction is cut downwards. The second case lies half a second before 2001: cutting
    // towards 2001 would give 978307200, one second too late. A date too far ahead is held at
    // 3125790847, the last second that a signed 32-bit count from 2001 can reach.
    const std::pair<double, double> cases[] = {
        {1300000000.75, 1300000000},
        {978307199.5, 978307199},
        {1e12, 978307200.0 + std::numeric_limits<std::int32_t>::max()},
    };
    for (const auto& [written, read] : cases) {
        auto back = plist::parse(plist::toXml(Value::dictionary({{"d", fnd::Date {written}}})));
        ASSERT_TRUE(back);
        EXPECT_DOUBLE_EQ((*back)["d"].date().secondsSince1970, read) << written;
    }
}

TEST_F(PropertyList, WritingInPlaceKeepsTheFileAndAnInterruptedWriteIsRecovered)
{
    const std::string file = path("Message.json");
    ASSERT_TRUE(plist::writeFile(file, Value::dictionary({{"v", 1}})));
    // A mode chosen by hand, so the checks below can tell a kept file from a newly created one.
    ASSERT_EQ(::chmod(file.c_str(), 0640), 0);
    struct stat before { };
    ::stat(file.c_str(), &before);

    ASSERT_TRUE(plist::writeFile(file, Value::dictionary({{"v", 2}}), plist::WriteMode::InPlace));
    struct stat after { };
    ::stat(file.c_str(), &after);
    // The same inode means that the file was rewritten, not replaced by another one under its
    // name.
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mode & 07777, 0640u);
    EXPECT_EQ(plist::readFile(file), Value::dictionary({{"v", 2}}));
    // The side copy used during the write must be gone once it has succeeded.
    EXPECT_EQ(files::list(m_dir), std::vector<std::string> {"Message.json"});

    // The state a crash leaves while the file itself is being rewritten: the complete side copy and a
    // half-written file.
    std::string next = plist::toXml(Value::dictionary({{"v", 3}, {"list", Value::array({"a", "b"})}}));
    ASSERT_TRUE(files::writeAtomically(files::inPlaceSideCopyPath(file), next));
    ASSERT_TRUE(files::write(file, next.substr(0, next.size() / 2)));
    // Half of the XML cannot be read by itself, so these values can only come from the side copy.
    EXPECT_EQ(plist::readFile(file), Value::dictionary({{"v", 3}, {"list", Value::array({"a", "b"})}}));

    // The next whole write wins over the side copy, which it removes.
    ASSERT_TRUE(plist::writeFile(file, Value::dictionary({{"v", 4}})));
    EXPECT_FALSE(files::exists(files::inPlaceSideCopyPath(file)));
    EXPECT_EQ(plist::readFile(file), Value::dictionary({{"v", 4}}));
}

TEST_F(PropertyList, MissingRelativeOrDamagedFilesReadAsNone)
{
    EXPECT_FALSE(plist::readFile(path("missing.plist")));
    // Reading and writing both refuse a relative path, whose meaning would depend on the working
    // directory.
    EXPECT_FALSE(plist::readFile("relative.plist"));
    EXPECT_FALSE(plist::writeFile("relative.plist", Value::dictionary({{"a", 1}})));
    EXPECT_FALSE(std::filesystem::exists("relative.plist"));
    // The key has no value and the elements are never closed, so nothing is returned, not even the
    // part that was read.
    ASSERT_TRUE(files::write(path("bad.plist"), "<plist><dict><key>a</key>"));
    EXPECT_FALSE(plist::readFile(path("bad.plist")));
}

} // namespace
