/*
 * Checks the UTF-8 text helpers: UTF-16 length, trimming, caseless prefixes, percent escaping and
 * decoding, file URLs and printf-like formatting with %@. Each test walks its own table of inputs
 * and expected results and shares no state with the others. One test instead compares the two
 * escaping forms with the output of a python3 child process.
 */
#include "foundation/Strings.h"

#include "support/CommandOutput.h"

#include <gtest/gtest.h>

namespace {

using namespace std::string_view_literals;

TEST(Strings, Utf16LengthCountsCodeUnits)
{
    // Characters outside the basic plane take a surrogate pair, so "a😀b" is 1 + 2 + 1 = 4 units. A
    // byte that is not valid UTF-8 still counts as one unit.
    const std::pair<std::string_view, std::size_t> cases[] = {
        {""sv, 0},
        {"abc"sv, 3},
        {"铃声"sv, 2},
        {"😀"sv, 2},
        {"a😀b"sv, 4},
        {"\xff"sv, 1},
    };
    for (const auto& [text, units] : cases)
        EXPECT_EQ(fnd::utf16Length(text), units) << text;
}

TEST(Strings, TrimmingKnowsUnicodeSpacesAndKeepsLineBreaksApart)
{
    struct Case {
        std::string_view text;
        std::string_view spaces;
        std::string_view spacesAndNewlines;
    };
    const Case cases[] = {
        {" \t铃声\u3000"sv, "铃声"sv, "铃声"sv},
        {"\u00A0x y\u2003"sv, "x y"sv, "x y"sv},
        {"\n a \r\n"sv, "\n a \r\n"sv, "a"sv},
        {"\u2028 b\u0085"sv, "\u2028 b\u0085"sv, "b"sv},
        {"   "sv, ""sv, ""sv},
        {""sv, ""sv, ""sv},
        {" \xff "sv, "\xff"sv, "\xff"sv},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(fnd::trimWhitespace(c.text), c.spaces) << c.text;
        EXPECT_EQ(fnd::trimWhitespaceAndNewlines(c.text), c.spacesAndNewlines) << c.text;
    }
}

TEST(Strings, PrefixIgnoringCaseFoldsUnicode)
{
    struct Case {
        std::string_view text;
        std::string_view prefix;
        bool expected;
    };
    // Folding can change the length: ß folds to ss, so the seven letters of STRASSE match the six
    // of Straße. A comparison that first cuts the text to the prefix's length would fail here.
    const Case cases[] = {
        {"Hello World", "hELLO", true},
        {"hello", "HELLO WORLD", false},
        {"ÉCOLE", "éc", true},
        {"Straße", "STRASSE", true},
        {"Ａbc", "ａB", true},
        {"张三", "张", true},
        {"张三", "三", false},
        {"abc", "", true},
        {"abc", "abd", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(fnd::hasPrefixIgnoringCase(c.text, c.prefix), c.expected) << c.text << " / " << c.prefix;
}

TEST(Strings, PercentEscapingFormsMatchReferenceValues)
{
    // Expected texts from Python's urllib.parse.quote with the same kept characters.
    struct Case {
        std::string_view text;
        std::string_view strict;
        std::string_view lenient;
    };
    // The strict form keeps just letters, digits and "-._~"; the lenient one also keeps the URL's
    // reserved marks except "#", "[" and "]". Both escape "%" itself, so text that is already
    // escaped is escaped twice: "%41" becomes "%2541".
    const Case cases[] = {
        {"a b&c=d+e/f?g", "a%20b%26c%3Dd%2Be%2Ff%3Fg", "a%20b&c=d+e/f?g"},
        {"铃声 Ring~_.-", "%E9%93%83%E5%A3%B0%20Ring~_.-", "%E9%93%83%E5%A3%B0%20Ring~_.-"},
        {"!$&'()*+,;:@=?/", "%21%24%26%27%28%29%2A%2B%2C%3B%3A%40%3D%3F%2F", "!$&'()*+,;:@=?/"},
        {"%41\"<>#[]{}|\\^`", "%2541%22%3C%3E%23%5B%5D%7B%7D%7C%5C%5E%60",
            "%2541%22%3C%3E%23%5B%5D%7B%7D%7C%5C%5E%60"},
        {"", "", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(fnd::percentEscapeStrict(c.text), c.strict) << c.text;
        EXPECT_EQ(fnd::percentEscapeLenient(c.text), c.lenient) << c.text;
    }
}

TEST(Strings, FileURLEscapesEachNameAndKeepsSlashes)
{
    // Slashes, doubled or trailing, pass through unchanged, and the rest is escaped strictly, so
    // ":" in a name becomes %3A. An empty path leaves the bare scheme prefix.
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"/var/a b/铃.m4r", "file:///var/a%20b/%E9%93%83.m4r"},
        {"/a//b/", "file:///a//b/"},
        {"/x?#%/y:z", "file:///x%3F%23%25/y%3Az"},
        {"", "file://"},
    };
    for (const auto& [path, url] : cases)
        EXPECT_EQ(fnd::fileURLWithPath(path), url) << path;
}

std::string runPython(const std::string& program)
{
    // The shell sees the program between single quotes, so the program text must not contain one.
    // The caller below writes the apostrophe as \x27 for Python to decode.
    return support::commandOutput("python3 -c '" + program + "'");
}

TEST(Strings, PercentEscapingOfEveryByteAgreesWithPython)
{
    std::string everyByte;
    for (int b = 1; b < 256; ++b)
        everyByte.push_back(static_cast<char>(b));
    // quote() keeps "/" unless told otherwise, so the strict call passes its own safe list. Each
    // print ends its line, which is why the comparison below adds a newline after both results.
    const std::string expected
        = runPython("import urllib.parse as u; b = bytes(range(1, 256)); "
                    "print(u.quote(b, safe=\"-._~\")); print(u.quote(b, safe=\"!$&\\x27()*+,-./:;=?@_~\"))");
    ASSERT_FALSE(expected.empty()) << "python3 is needed for this check";
    EXPECT_EQ(
        fnd::percentEscapeStrict(everyByte) + "\n" + fnd::percentEscapeLenient(everyByte) + "\n", expected);
}

TEST(Strings, PercentDecodingKeepsPlusAndRejectsDamage)
{
    // "%FF" is well-formed hex but decodes to a byte that is not valid UTF-8, so it is refused
    // like a cut or non-hex escape. Empty input is a success with empty text, not nullopt.
    const std::pair<std::string_view, std::optional<std::string>> cases[] = {
        {"a+b%20c", "a+b c"},
        {"%E9%93%83%E5%A3%B0", "铃声"},
        {"%e9%93%83", "铃"},
        {"%41%7e", "A~"},
        {"", ""},
        {"100%", std::nullopt},
        {"%4", std::nullopt},
        {"%zz", std::nullopt},
        {"%FF", std::nullopt},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(fnd::percentDecode(text), expected) << text;
}

TEST(Strings, FormatFillsTheApplicationsFormatTexts)
{
    const fnd::Value real(3.5);
    const fnd::Value none;
    const fnd::Value yes(true);
    const fnd::Value list = fnd::Value::array({"a", 2});
    const std::string name = "Song";
    struct Case {
        std::string actual;
        std::string_view expected;
    };
    // The 32-bit cases keep the low half: 4294967297 is 2^32 + 1 and prints 1, and 2^31 wraps to
    // -2147483648. Missing arguments read as (null) for %@ and 0 for %d, and an unknown conversion
    // such as %k is copied as it stands.
    const Case cases[] = {
        {fnd::format("%@_%d.m4r", name, 57), "Song_57.m4r"},
        {fnd::format("%@/%@", "/var/mobile/Library", "MirdalSetupF_Caches"),
            "/var/mobile/Library/MirdalSetupF_Caches"},
        // C rounding: ties go to even.
        {fnd::format("%0.0lf", 1234567.5), "1234568"},
        {fnd::format("%0.0lf", 2.5), "2"},
        {fnd::format("%.1f", 0.25), "0.2"},
        {fnd::format("%6.2f", 3.14159), "  3.14"},
        {fnd::format("%@ %.0f%%", "完成", 99.5), "完成 100%"},
        {fnd::format("%@0%%", "下载中"), "下载中0%"},
        {fnd::format("%@ %02d:%02d | %@", "时长", 5, 7, "x"), "时长 05:07 | x"},
        // Integer conversions without a wide modifier take 32 bits, as on the phone.
        {fnd::format("%d", 4294967297LL), "1"},
        {fnd::format("%ld", 2147483648LL), "-2147483648"},
        {fnd::format("%lld", 4294967297LL), "4294967297"},
        {fnd::format("bytes=%lld-%lld", 0, 9999999999LL), "bytes=0-9999999999"},
        {fnd::format("%x", 255), "ff"},
        {fnd::format("%c", 'A'), "A"},
        {fnd::format("%d", "12abc"), "12"},
        {fnd::format("%@ %@ %@ %@", real, none, yes, list), "3.5 (null) 1 (a, 2)"},
        {fnd::format("%@", 42), "42"},
        {fnd::format("%@ and %d and %@", "one"), "one and 0 and (null)"},
        {fnd::format("100%k"), "100%k"},
        {fnd::format("{'objIDs':'%d','objType':0}", -3), "{'objIDs':'-3','objType':0}"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.actual, c.expected);
}

} // namespace
