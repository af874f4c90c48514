/*
 * Parses JSON texts into Value trees, writes them back and compares the result byte for byte, so
 * that a lost kind, key order or escape shows up as a difference. Most tests walk a table of cases
 * and share no state; SCOPED_TRACE or a streamed message names the case that failed. Parsing
 * yields an optional, which is asserted before it is dereferenced. The later tests cover
 * writeOrdered(), which keeps the order of the items given, and feed its output back to the
 * parser.
 */
#include "foundation/Json.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

namespace {

using fnd::Value;
using namespace std::string_literals;

TEST(Json, NumberKindsStayApartThroughAParseAndWrite)
{
    struct Case {
        const char* text;
        Value value;
        const char* written;
    };
    // The written text may differ from the one read: 1e2 is a real and comes out as 100.0, so a
    // second parse gives a real again, while 1 stays an integer. 9223372036854775807 is the
    // largest text kept as an integer; one more turns into a real.
    const Case cases[] = {
        {"1", Value(1), "1"},
        {"1.0", Value(1.0), "1.0"},
        {"true", Value(true), "true"},
        {"false", Value(false), "false"},
        {"-5", Value(-5), "-5"},
        {"0.1", Value(0.1), "0.1"},
        {"1e2", Value(100.0), "100.0"},
        {"9223372036854775807", Value(std::numeric_limits<std::int64_t>::max()), "9223372036854775807"},
        {"-9223372036854775808", Value(std::numeric_limits<std::int64_t>::min()), "-9223372036854775808"},
        // Beyond the signed 64-bit range: a real of the same magnitude.
        {"9223372036854775808", Value(9223372036854775808.0), "9.223372036854776e+18"},
        {"123456789012345678901234567890", Value(1.2345678901234568e29), "1.2345678901234568e+29"},
        {"null", Value(), "null"},
        {" \"铃声\" ", Value("铃声"), "\"铃声\""},
        {"[]", Value(fnd::Array {}), "[]"},
        {"{}", Value(fnd::Dictionary {}), "{}"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        auto parsed = fnd::json::parse(c.text);
        ASSERT_TRUE(parsed);
        // The kind is compared apart from the value, so the check holds whatever equality makes of
        // 1 and 1.0.
        EXPECT_EQ(parsed->type(), c.value.type());
        EXPECT_EQ(*parsed, c.value);
        EXPECT_EQ(fnd::json::write(*parsed), c.written);
    }
}

TEST(Json, ReplyRoundTripsWithKeysInByteOrder)
{
    // The keys of each object already stand in byte order (code, data, msg), because the writer
    // sorts them and the last check compares with this same text.
    const std::string reply
        = R"({"code":1,"data":{"list":[{"downloadProgress":0.5,"isnew":true,"name":"铃声\"a\"\\\n","objid":57}],)"
          R"("total_count":2},"msg":null})";
    auto parsed = fnd::json::parse(reply);
    ASSERT_TRUE(parsed);
    const Value& ring = (*parsed)["data"]["list"][0];
    EXPECT_TRUE(ring["objid"].isInteger());
    EXPECT_TRUE(ring["downloadProgress"].isReal());
    EXPECT_TRUE(ring["isnew"].isBool());
    EXPECT_EQ(ring["name"].string(), "铃声\"a\"\\\n");
    EXPECT_TRUE((*parsed)["msg"].isNull());
    // A null member keeps its key; without it the text written below would lack "msg":null.
    EXPECT_TRUE((*parsed).has("msg"));
    EXPECT_EQ(fnd::json::write(*parsed), reply);
}

TEST(Json, RejectsWhatIsNotOneCompleteText)
{
    // The byte strings are malformed UTF-8: a lone FF, a three-byte sequence cut after two, an
    // encoded surrogate and an overlong form. The last entry opens 100000 arrays and must end in a
    // refusal, not in an exhausted stack.
    const std::string cases[] = {
        "",
        "{",
        "[1,]",
        "{\"a\":1} x",
        "{\"a\" 1}",
        "'a'",
        "NaN",
        "01",
        "\"\xff\"",
        "\"\xe9\x93\"",
        "\"\xed\xa0\x80\"",
        "[\"a\",\"b\xc0\xaf\"]",
        std::string(100000, '['),
    };
    for (const auto& text : cases)
        EXPECT_FALSE(fnd::json::parse(text)) << text.substr(0, 20);
}

TEST(Json, NestingIsBoundedAtTheLimit)
{
    // The innermost empty array counts as a level: nested(2) is [[]].
    auto nested = [](int depth) { return std::string(depth, '[') + std::string(depth, ']'); };
    EXPECT_TRUE(fnd::json::parse(nested(fnd::json::maxDepth)));
    EXPECT_FALSE(fnd::json::parse(nested(fnd::json::maxDepth + 1)));
}

TEST(Json, WritingInvalidUtf8ReplacesTheBadBytes)
{
    // The literal is split before the b because b is a hex digit and would be read as part of the
    // \xff escape. The cut sequence E9 93 gives one replacement character, not one for each byte.
    std::string written = fnd::json::write(Value::array({"a\xff"s + "b", "\xe9\x93"}));
    EXPECT_EQ(written,
        "[\"a\xEF\xBF\xBD"
        "b\",\"\xEF\xBF\xBD\"]");
    EXPECT_TRUE(fnd::json::parse(written));
}

TEST(Json, DataAndDatesAndNonFiniteRealsHaveATextForm)
{
    // Data becomes padded base64: four bytes need six digits and two padding signs. A date is
    // written as its seconds with the fraction kept. JSON has no number for infinity or NaN, so
    // both turn into null.
    const std::pair<Value, const char*> cases[] = {
        {fnd::Data {}, "\"\""},
        {fnd::Data {'M'}, "\"TQ==\""},
        {fnd::Data {'M', 'a'}, "\"TWE=\""},
        {fnd::Data {'M', 'a', 'n'}, "\"TWFu\""},
        {fnd::Data {0xff, 0x00, 0xfe, 0x7f}, "\"/wD+fw==\""},
        {fnd::Date {1300000000.5}, "1300000000.5"},
        {std::numeric_limits<double>::infinity(), "null"},
        {std::numeric_limits<double>::quiet_NaN(), "null"},
    };
    for (const auto& [value, text] : cases)
        EXPECT_EQ(fnd::json::write(value), text);
}

TEST(Json, OrderedObjectsKeepKeyOrderSeparatorsAndQuotes)
{
    const fnd::json::OrderedItems ab = {{"a", "1"}, {"b", "2"}};
    struct Case {
        fnd::json::OrderedItems items;
        fnd::json::ObjectLayout layout;
        std::string expected;
    };
    const Case cases[] = {
        {ab, {}, R"({"a":"1","b":"2"})"},
        {ab, {", ", ":"}, R"({"a":"1", "b":"2"})"},
        {ab, {",", ":", '\''}, R"({'a':'1','b':'2'})"},
        {{{"z", "1"}, {"a", "2"}, {"m", ""}}, {}, R"({"z":"1","a":"2","m":""})"},
        {{}, {}, "{}"},
        {{{"q", "x\"y'z\\"}}, {}, R"({"q":"x\"y'z\\"})"},
        {{{"q", "x\"y'z\\"}}, {",", ":", '\''}, R"({'q':'x"y\'z\\'})"},
        {{{"q", "\\\""}}, {",", ":", '\''}, R"({'q':'\\"'})"},
        {{{"l", "a\nb\x01"}}, {}, R"({"l":"a\nb\u0001"})"},
        {{{"uid", 12}, {"p", 0.5}, {"on", true}, {"n", Value()}}, {},
            R"({"uid":12,"p":0.5,"on":true,"n":null})"},
        {{{"d", Value::dictionary({{"y", "1"}, {"x", Value::array({"2", 3})}})}}, {", ", ":", '\''},
            R"({'d':{'x':['2', 3], 'y':'1'}})"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(fnd::json::writeOrdered(c.items, c.layout), c.expected);
}

TEST(Json, OrderedObjectValuesCannotBreakOutOfTheirQuotes)
{
    const std::string hostile[] = {
        R"(1","admin":"1)",
        R"(\",\"admin\":\"1)",
        "}\n{",
        "中文\"\\",
    };
    for (const auto& text : hostile) {
        // An unescaped quote in the text would end the string early, and the parse would then fail
        // or show another member instead of exactly key and ver.
        auto parsed = fnd::json::parse(fnd::json::writeOrdered({{"key", text}, {"ver", "1.0"}}, {", ", ":"}));
        ASSERT_TRUE(parsed) << text;
        EXPECT_EQ(*parsed, Value::dictionary({{"key", text}, {"ver", "1.0"}})) << text;
    }
}

TEST(Json, QuotedEscapesForAJsonStringLiteral)
{
    // The result includes the surrounding quotes. A slash is left as it is, while a tab becomes a
    // backslash and t.
    EXPECT_EQ(fnd::json::quoted("a\"b"), R"("a\"b")");
    EXPECT_EQ(fnd::json::quoted("铃/\t"), "\"铃/\\t\"");
}

} // namespace
