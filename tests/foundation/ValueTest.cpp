/*
 * These tests pin down how a Value converts between kinds and how it behaves as a container. A
 * table runs each input through the five conversions, and a second test sends reals through text,
 * JSON and property lists and expects the same number back. The rest cover not-a-number, the kind
 * chosen at construction, the difference between no text and empty text, and reads of things that
 * are not there.
 */
#include "foundation/Value.h"

#include "foundation/Json.h"
#include "foundation/PropertyList.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

namespace {

using fnd::Value;

// The integer conversions stop at these limits instead of wrapping around.
constexpr std::int32_t int32Max = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t int32Min = std::numeric_limits<std::int32_t>::min();
constexpr std::int64_t int64Max = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t int64Min = std::numeric_limits<std::int64_t>::min();

TEST(Value, CoercionsFollowTheFoundationRules)
{
    // One input with the result expected from each conversion. The two integer columns differ once
    // a value leaves the 32-bit range: "2147483648" gives int32Max in the first and the exact
    // number in the second.
    struct Case {
        Value value;
        std::int32_t intValue;
        std::int64_t longLongValue;
        double doubleValue;
        bool boolValue;
        const char* stringValue;
    };
    // Each conversion reads a text by its own rules. "1e3" is 1 as an integer, because the digits
    // end at the "e", but 1000 as a double. "0.5" is false, because a "." follows the zero, while
    // the real 0.1 is true because it is not zero.
    const Case cases[] = {
        // Texts: blanks, a sign, digits; stop at the first non-digit; clamp on overflow.
        {"12abc", 12, 12, 12, true, "12abc"},
        {"abc", 0, 0, 0, false, "abc"},
        {" -3.9", -3, -3, -3.9, true, " -3.9"},
        {"\t\n 42", 42, 42, 42, true, "\t\n 42"},
        {"  +0007", 7, 7, 7, true, "  +0007"},
        {"+-5", 0, 0, 0, false, "+-5"},
        {"", 0, 0, 0, false, ""},
        {".5", 0, 0, 0.5, false, ".5"},
        {"0.5", 0, 0, 0.5, false, "0.5"},
        {"1e3", 1, 1, 1000, true, "1e3"},
        {"2147483647", int32Max, 2147483647, 2147483647, true, "2147483647"},
        {"2147483648", int32Max, 2147483648, 2147483648.0, true, "2147483648"},
        {"-2147483648", int32Min, -2147483648LL, -2147483648.0, true, "-2147483648"},
        {"-2147483649", int32Min, -2147483649LL, -2147483649.0, true, "-2147483649"},
        {"99999999999999999999", int32Max, int64Max, 1e20, true, "99999999999999999999"},
        {"9223372036854775807", int32Max, int64Max, 9223372036854775807.0, true, "9223372036854775807"},
        {"-9223372036854775808", int32Min, int64Min, -9223372036854775808.0, true, "-9223372036854775808"},
        {"-9223372036854775809", int32Min, int64Min, -9223372036854775809.0, true, "-9223372036854775809"},
        // Texts as bools: after blanks, a sign and zeros the first character decides.
        {"YES", 0, 0, 0, true, "YES"},
        {"y", 0, 0, 0, true, "y"},
        {"t", 0, 0, 0, true, "t"},
        {"1", 1, 1, 1, true, "1"},
        {"0", 0, 0, 0, false, "0"},
        {"-0", 0, 0, 0, false, "-0"},
        {"no", 0, 0, 0, false, "no"},
        {"false", 0, 0, 0, false, "false"},
        // Numbers: truncate toward zero and clamp.
        {3.9, 3, 3, 3.9, true, "3.9"},
        {-3.9, -3, -3, -3.9, true, "-3.9"},
        {1e20, int32Max, int64Max, 1e20, true, "1e+20"},
        {-1e20, int32Min, int64Min, -1e20, true, "-1e+20"},
        {5000000000LL, int32Max, 5000000000LL, 5e9, true, "5000000000"},
        {-5000000000LL, int32Min, -5000000000LL, -5e9, true, "-5000000000"},
        {0.0, 0, 0, 0, false, "0"},
        {2.5f, 2, 2, 2.5, true, "2.5"},
        // Numbers to text as the foundation prints them.
        {0.1, 0, 0, 0.1, true, "0.1"},
        {100.0, 100, 100, 100, true, "100"},
        {1000000.0, 1000000, 1000000, 1e6, true, "1000000"},
        {1e16, int32Max, 10000000000000000LL, 1e16, true, "1e+16"},
        {0.1 + 0.2, 0, 0, 0.1 + 0.2, true, "0.30000000000000004"}, // 16 digits would read back as 0.3
        {0.00001, 0, 0, 0.00001, true, "1e-05"},
        {true, 1, 1, 1, true, "1"},
        {false, 0, 0, 0, false, "0"},
        // Kinds without a number.
        {Value(), 0, 0, 0, false, ""},
        {fnd::Data {1, 2}, 0, 0, 0, false, ""},
        {fnd::Date {5}, 0, 0, 0, false, ""},
        {Value::array({1}), 0, 0, 0, false, ""},
    };
    for (const auto& c : cases) {
        // Names the failing row by its expected text, since the checks below are the same for
        // every row.
        SCOPED_TRACE(c.stringValue);
        EXPECT_EQ(c.value.intValue(), c.intValue);
        EXPECT_EQ(c.value.longLongValue(), c.longLongValue);
        EXPECT_DOUBLE_EQ(c.value.doubleValue(), c.doubleValue);
        EXPECT_EQ(c.value.boolValue(), c.boolValue);
        EXPECT_EQ(c.value.stringValue(), c.stringValue);
    }
}

// Every finite real comes back as the same number from its text, from JSON and from a property list: the
// extremes (the largest double, the smallest normal and subnormal ones) as much as everyday values.
TEST(Value, RealsComeBackUnchangedFromTextJsonAndPropertyLists)
{
    using limits = std::numeric_limits<double>;
    // The list mixes fractions that binary cannot hold exactly, such as 0.1 and 1/3, with both
    // ends of the range. Subnormals such as 1e-310 are included because a parser may report them
    // as underflow although they have a value.
    const double reals[]
        = {0.1, 1.0 / 3, 0.25, -2.5, 1e16, 123456789.123, 2.2250738585072014e-308, limits::max(),
            -limits::max(), limits::min(), limits::denorm_min(), -limits::denorm_min(), 1e-310, -0.0};
    for (double d : reals) {
        const std::string text = Value(d).stringValue();
        // The comparison is exact, unlike EXPECT_DOUBLE_EQ in the table above, which lets the last
        // few bits differ.
        EXPECT_EQ(Value(text).doubleValue(), d) << text;
        // The number travels as the only element of an array and is read back at index 0.
        const auto json = fnd::json::parse(fnd::json::write(Value::array({d})));
        ASSERT_TRUE(json) << text;
        EXPECT_EQ((*json)[0].doubleValue(), d) << text;
        const auto list = fnd::plist::parse(fnd::plist::toXml(Value::array({d})));
        ASSERT_TRUE(list) << text;
        EXPECT_EQ((*list)[0].doubleValue(), d) << text;
    }
    // The everyday form stays the short one.
    EXPECT_EQ(Value(0.1).stringValue(), "0.1");
    EXPECT_EQ(Value(1e16).stringValue(), "1e+16");
    // This value takes all 17 significant digits, whereas 0.1 is printed with just one.
    EXPECT_EQ(Value(limits::max()).stringValue(), "1.7976931348623157e+308");
}

TEST(Value, NotANumberReadsAsZeroButIsTrue)
{
    // Not-a-number has no integer to truncate to, so both integer conversions give 0, but it is
    // not equal to zero and therefore counts as true.
    Value nan(std::nan(""));
    EXPECT_EQ(nan.intValue(), 0);
    EXPECT_EQ(nan.longLongValue(), 0);
    EXPECT_TRUE(nan.boolValue());
    EXPECT_EQ(nan.stringValue(), "nan");
    // Doubles do not clamp as integers do: a text too large becomes infinity, and one too small
    // becomes zero. The check treats minus zero and zero as equal.
    EXPECT_DOUBLE_EQ(fnd::doubleValue("1e999"), std::numeric_limits<double>::infinity());
    EXPECT_DOUBLE_EQ(fnd::doubleValue("-1e-999"), 0);
}

TEST(Value, ConstructionKeepsNumberKindsApart)
{
    EXPECT_EQ(Value(1).type(), Value::Type::Integer);
    EXPECT_EQ(Value(1.0).type(), Value::Type::Real);
    EXPECT_EQ(Value(true).type(), Value::Type::Bool);
    EXPECT_EQ(Value("1").type(), Value::Type::String);
    EXPECT_EQ(Value(5ULL).type(), Value::Type::Integer);
    // The largest unsigned value, 18446744073709551615, does not fit the signed 64-bit integer and
    // is clamped to int64Max rather than becoming -1.
    EXPECT_EQ(Value(std::numeric_limits<unsigned long long>::max()).longLongValue(), int64Max);
    // Equality compares the kind as well as the number, so 1, 1.0 and true are three different
    // values.
    EXPECT_NE(Value(1), Value(1.0));
    EXPECT_NE(Value(1), Value(true));
}

TEST(Value, TextValueIsNoneForNullAndContainers)
{
    EXPECT_EQ(Value(12).textValue(), "12");
    // An empty string is still a text, so it differs from null here, although stringValue() gives
    // "" for both.
    EXPECT_EQ(Value("").textValue(), "");
    EXPECT_EQ(Value().textValue(), std::nullopt);
    EXPECT_EQ(Value::dictionary({}).textValue(), std::nullopt);
}

TEST(Value, MissingKeysIndexesAndWrongKindsReadAsEmpty)
{
    Value v = Value::dictionary({{"list", Value::array({"a", 2})}, {"n", 3}});
    EXPECT_TRUE(v.has("n"));
    EXPECT_FALSE(v.has("x"));
    // Looking up a missing key gives null and adds nothing: the size checked further down is still
    // 2.
    EXPECT_TRUE(v["x"].isNull());
    EXPECT_EQ(v["list"][1], Value(2));
    // The list has two elements, so index 2 is just past its end and reads as null.
    EXPECT_TRUE(v["list"][2].isNull());
    // A key looked up in an integer also gives null, so a chain of lookups needs no check at each
    // step.
    EXPECT_TRUE(v["n"]["deeper"].isNull());
    EXPECT_TRUE(v["n"].array().empty());
    EXPECT_EQ(v["n"].string(), "");
    EXPECT_EQ(v.size(), 2u);
    EXPECT_EQ(v["list"].size(), 2u);

    // Setting an existing key replaces its value, here even with another kind, and does not add a
    // second entry.
    v.set("n", "text");
    v.remove("list");
    EXPECT_EQ(v, Value::dictionary({{"n", "text"}}));

    Value scalar = 5;
    // Appending to something that is not an array turns it into one: the 5 is dropped and only the
    // appended 1 remains.
    scalar.append(1);
    EXPECT_EQ(scalar, Value::array({1}));
}

} // namespace
