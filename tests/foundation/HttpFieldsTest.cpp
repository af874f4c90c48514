/*
 * Checks the parsing of two HTTP header fields that tell a download how much data to expect. Both
 * parsers return no value for anything malformed or out of range rather than a partial number. The
 * tables hold accepted fields first, then refused ones.
 */
#include "foundation/HttpFields.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

using fnd::http::contentLength;
using fnd::http::contentRange;

TEST(HttpFields, ContentLengthIsOnePlainNumber)
{
    struct Case {
        const char* field;
        std::optional<std::int64_t> length;
    };
    // The largest accepted number is the largest signed 64-bit value; one more is refused instead
    // of wrapping round to a negative length.
    const Case cases[] = {
        {"0", 0},
        {"12", 12},
        {" 12\t", 12},
        {"10, 10", 10}, // the field sent twice with one value
        {"9223372036854775807", 9223372036854775807},
        {"12abc", std::nullopt},
        {"10, 20", std::nullopt},
        {"10,", std::nullopt},
        {"", std::nullopt},
        {" ", std::nullopt},
        {"-1", std::nullopt},
        {"+5", std::nullopt},
        {"1 2", std::nullopt},
        {"0x10", std::nullopt},
        {"9223372036854775808", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(contentLength(c.field), c.length) << '"' << c.field << '"';
}

TEST(HttpFields, ContentRangeHoldsPositionsInsideTheFile)
{
    struct Case {
        const char* field;
        std::int64_t first, last, full; // first -1: refused
    };
    // An open end runs to the last byte of the file: "100-" of 1000 gives 999. Positions count
    // from 0, so 10 already lies outside a file of 10 bytes.
    const Case cases[] = {
        {"bytes 100-199/1000", 100, 199, 1000},
        {"bytes 100-/1000", 100, 999, 1000},
        {"BYTES 0-0/1", 0, 0, 1},
        {" bytes  9 - 9 / 10 ", 9, 9, 10},
        {"bytes 9-3/10", -1, 0, 0},
        {"bytes 0-5000/10", -1, 0, 0},
        {"bytes 10-10/10", -1, 0, 0},
        {"bytes 10-/10", -1, 0, 0},
        {"bytes 5/10", -1, 0, 0},
        {"bytes */10", -1, 0, 0},
        {"bytes 0-4/*", -1, 0, 0},
        {"bytes 0-4", -1, 0, 0},
        {"bytes 0-4/10 trailing", -1, 0, 0},
        {"items 0-4/10", -1, 0, 0},
        {"bytes -5-4/10", -1, 0, 0},
        {"bytes 0-99999999999999999999/10", -1, 0, 0},
        {"", -1, 0, 0},
    };
    for (const auto& c : cases) {
        const auto range = contentRange(c.field);
        if (c.first < 0) {
            EXPECT_FALSE(range) << '"' << c.field << '"';
            continue;
        }
        ASSERT_TRUE(range) << '"' << c.field << '"';
        EXPECT_EQ(range->first, c.first) << c.field;
        EXPECT_EQ(range->last, c.last) << c.field;
        EXPECT_EQ(range->full, c.full) << c.field;
        // Both ends belong to the range, hence the added one: 100 to 199 is 100 bytes.
        EXPECT_EQ(range->length(), c.last - c.first + 1) << c.field;
    }
}

} // namespace
