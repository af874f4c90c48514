/*
 * Pins down exact rational time: a value over a timescale, with special values for invalid,
 * indefinite and the infinities. The first test covers sums and differences, including rounding
 * and overflow; the second covers ordering, scaling, frame counts and ranges. Both build their
 * inputs with one short helper and share no state, so they can run in any order.
 */
#include "audio/MediaTime.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using audio::MediaTime;
using audio::MediaTimeRange;

MediaTime t(std::int64_t value, std::int32_t scale)
{
    return MediaTime::make(value, scale);
}

TEST(MediaTime, ArithmeticIsExactAcrossTimescales)
{
    struct Case {
        MediaTime a, b, sum, difference;
    };
    const Case cases[] = {
        {t(1, 3), t(1, 2), t(5, 6), t(-1, 6)},
        {t(441000, 44100), t(2, 1), t(12, 1), t(8, 1)},
        {t(1, 44100), t(1, 48000), t(1, 44100) + t(1, 48000), t(1, 44100) - t(1, 48000)},
        {MediaTime::zero(), MediaTime::invalid(), MediaTime::invalid(), MediaTime::invalid()},
        {t(5, 1), MediaTime::indefinite(), MediaTime::indefinite(), MediaTime::indefinite()},
        {MediaTime::positiveInfinity(), t(5, 1), MediaTime::positiveInfinity(),
            MediaTime::positiveInfinity()},
        {MediaTime::positiveInfinity(), MediaTime::positiveInfinity(), MediaTime::positiveInfinity(),
            MediaTime::invalid()},
    };
    // Comparison is by time, not by fields, so 5/6 would also match 10/12. Validity is checked
    // separately from that ordering.
    for (const auto& c : cases) {
        EXPECT_EQ(compare(c.a + c.b, c.sum), 0) << c.a.description() << " + " << c.b.description();
        EXPECT_EQ(compare(c.a - c.b, c.difference), 0) << c.a.description() << " - " << c.b.description();
        EXPECT_EQ((c.a + c.b).isValid(), c.sum.isValid());
    }
    // 1/44100 + 1/48000 is exact in the common timescale 7056000.
    const MediaTime mixed = t(1, 44100) + t(1, 48000);
    // 44100 is 147 * 300 and 48000 is 160 * 300, so the common timescale is 147 * 160 * 300, and
    // the two terms become 160 and 147 units.
    EXPECT_EQ(mixed.timescale, 7056000);
    EXPECT_EQ(mixed.value, 160 + 147);
    EXPECT_FALSE(mixed.flags & MediaTime::HasBeenRounded);
    // Timescales whose common multiple does not fit are rounded to the finer one, and say so.
    const MediaTime rounded = t(1, 2147483647) + t(1, 2147483646);
    // Consecutive integers share no factor, so the common multiple is their product, about 4.6e18,
    // far beyond a 32-bit timescale.
    EXPECT_TRUE(rounded.flags & MediaTime::HasBeenRounded);
    // A sum too large for 64 bits saturates to infinity instead of wrapping to a negative time.
    EXPECT_EQ(t(std::numeric_limits<std::int64_t>::max(), 1) + t(1, 1), MediaTime::positiveInfinity());
    EXPECT_FALSE(MediaTime::make(1, 0).isValid());
}

TEST(MediaTime, OrderConversionAndRanges)
{
    EXPECT_LT(t(1, 3), t(1, 2));
    EXPECT_EQ(t(2, 4), t(1, 2));
    EXPECT_LT(MediaTime::negativeInfinity(), t(-1000, 1));
    EXPECT_LT(t(1000, 1), MediaTime::positiveInfinity());
    // The special values have places in the order too, and invalid equals itself, unlike a
    // floating-point NaN.
    EXPECT_LT(MediaTime::positiveInfinity(), MediaTime::indefinite());
    EXPECT_LT(MediaTime::indefinite(), MediaTime::invalid());
    EXPECT_EQ(MediaTime::invalid(), MediaTime::invalid());

    // 0.2 has no exact binary form, yet the product must land on exactly 2 seconds.
    EXPECT_EQ(t(10, 1).multiplyByFloat64(0.2), t(2, 1));
    EXPECT_EQ(t(441000, 44100).multiplyByFloat64(0.2), t(88200, 44100));
    EXPECT_EQ(t(1, 3).frames(44100, MediaTime::Rounding::Down), 14700);
    EXPECT_EQ(t(1, 7).frames(10, MediaTime::Rounding::Down), 1);
    EXPECT_EQ(t(1, 7).frames(10, MediaTime::Rounding::Up), 2);
    // -10/7 is about -1.43; Down goes towards negative infinity, giving -2, not towards zero.
    EXPECT_EQ(t(-1, 7).frames(10, MediaTime::Rounding::Down), -2);
    EXPECT_EQ(t(3, 2).convertScale(4), t(6, 4));
    EXPECT_TRUE(std::isnan(MediaTime::invalid().seconds()));
    EXPECT_DOUBLE_EQ(MediaTime::fromSeconds(2.5, 600).seconds(), 2.5);

    // Start 8 and duration 2 cover 8 up to, but not including, 10.
    const auto range = MediaTimeRange::make(t(8, 1), t(2, 1));
    EXPECT_TRUE(range.containsTime(t(8, 1)));
    EXPECT_TRUE(range.containsTime(t(999, 100)));
    EXPECT_FALSE(range.containsTime(t(10, 1))) << "ranges end before their end";
    EXPECT_TRUE(range.containsTimeRange(MediaTimeRange::make(t(9, 1), t(1, 1))));
    EXPECT_FALSE(range.containsTimeRange(MediaTimeRange::make(t(9, 1), t(2, 1))));
    EXPECT_FALSE(MediaTimeRange::make(t(1, 1), t(-1, 1)).isValid());
    EXPECT_FALSE(MediaTimeRange::make(t(-1, 1), t(1, 1)).isPlaceable());
    EXPECT_FALSE(MediaTimeRange::make(MediaTime::invalid(), t(1, 1)).isPlaceable());
}

} // namespace
