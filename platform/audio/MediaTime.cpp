/*
 * Does the arithmetic of media times, which are integer values over a timescale. Products are
 * formed in 128 bits, divided with an explicit rounding and narrowed again, where a value out of
 * range becomes an infinity. Sums and differences first settle the invalid, indefinite and
 * infinite operands and then bring two numeric times to one timescale. Comparison ranks the kinds
 * of time before it looks at values, and the range tests are built on it, so they take indefinite
 * and infinite ends too.
 */
#include "audio/MediaTime.h"

#include <cmath>
#include <cstdio>
#include <limits>
#include <numeric>

namespace audio {

namespace {

using Wide = __int128;

constexpr std::int64_t kMaxValue = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kMinValue = std::numeric_limits<std::int64_t>::min();
constexpr std::int32_t kMaxTimescale = std::numeric_limits<std::int32_t>::max();

// Rounds num / den (den > 0).
Wide divide(Wide num, Wide den, MediaTime::Rounding rounding)
{
    // Integer division truncates toward zero, so the cases correct the quotient by sign. For -7 /
    // 2, q is -3 and r is -1: Down gives -4, Up keeps -3, and Nearest sees 2 >= 2 and goes away
    // from zero to -4.
    Wide q = num / den;
    const Wide r = num % den;
    if (r == 0)
        return q;
    switch (rounding) {
    case MediaTime::Rounding::Down:
        return num < 0 ? q - 1 : q;
    case MediaTime::Rounding::Up:
        return num < 0 ? q : q + 1;
    case MediaTime::Rounding::Nearest: {
        const Wide twice = (r < 0 ? -r : r) * 2;
        if (twice >= den)
            q += num < 0 ? -1 : 1;
        return q;
    }
    }
    return q;
}

// A value in a timescale, or the infinity it overflowed into.
MediaTime fromWide(Wide value, std::int32_t timescale, bool rounded)
{
    if (value > kMaxValue)
        return MediaTime::positiveInfinity();
    if (value < kMinValue)
        return MediaTime::negativeInfinity();
    MediaTime t = MediaTime::make(static_cast<std::int64_t>(value), timescale);
    if (rounded)
        t.flags |= MediaTime::HasBeenRounded;
    return t;
}

// -1, 0, 1 for the kinds that are not plain numbers, ordered as the header says.
int rank(const MediaTime& t)
{
    // Has to come first: the other predicates answer false for an invalid time, which would then
    // fall through to 1 and be compared as a number.
    if (!t.isValid())
        return 4;
    if (t.isIndefinite())
        return 3;
    if (t.isPositiveInfinity())
        return 2;
    if (t.isNegativeInfinity())
        return 0;
    return 1;
}

// a ± b for two numeric times.
MediaTime addNumeric(const MediaTime& a, const MediaTime& b, int sign)
{
    // Both timescales must be positive. For 1/3 + 1/2 the common scale is 6 and the sum 2 + 3, so
    // 5/6 exactly. The least common multiple of two 32-bit numbers fits 64 bits, so the test
    // against the 32-bit limit can follow it.
    const std::int64_t common = std::lcm<std::int64_t>(a.timescale, b.timescale);
    if (common <= kMaxTimescale) {
        const Wide va = Wide(a.value) * (common / a.timescale);
        const Wide vb = Wide(b.value) * (common / b.timescale);
        return fromWide(va + sign * vb, static_cast<std::int32_t>(common), false);
    }
    // No common timescale fits: the finer of the two, rounded.
    const std::int32_t scale = std::max(a.timescale, b.timescale);
    const Wide va = divide(Wide(a.value) * scale, a.timescale, MediaTime::Rounding::Nearest);
    const Wide vb = divide(Wide(b.value) * scale, b.timescale, MediaTime::Rounding::Nearest);
    return fromWide(va + sign * vb, scale, true);
}

MediaTime combine(const MediaTime& a, const MediaTime& b, int sign)
{
    // The order of the tests sets the precedence: invalid wins over indefinite, and indefinite
    // over the infinities.
    if (!a.isValid() || !b.isValid())
        return MediaTime::invalid();
    if (a.isIndefinite() || b.isIndefinite())
        return MediaTime::indefinite();
    const bool aPos = a.isPositiveInfinity(), aNeg = a.isNegativeInfinity();
    bool bPos = b.isPositiveInfinity(), bNeg = b.isNegativeInfinity();
    // Subtracting an infinity is adding the opposite one, so after the swap the tests below serve
    // both signs. Infinity minus the same infinity has no answer and comes out invalid.
    if (sign < 0)
        std::swap(bPos, bNeg);
    if ((aPos && bNeg) || (aNeg && bPos))
        return MediaTime::invalid();
    if (aPos || bPos)
        return MediaTime::positiveInfinity();
    if (aNeg || bNeg)
        return MediaTime::negativeInfinity();
    return addNumeric(a, b, sign);
}

} // namespace

MediaTime MediaTime::make(std::int64_t value, std::int32_t timescale)
{
    if (timescale <= 0)
        return invalid();
    return {value, timescale, Valid, 0};
}

MediaTime MediaTime::fromSeconds(double seconds, std::int32_t timescale)
{
    if (std::isnan(seconds) || timescale <= 0)
        return invalid();
    const double scaled = std::round(seconds * timescale);
    // The limits are powers of two because a double cannot hold 2^63 - 1. 2^63 is one past the
    // largest value and so already overflows, while -2^63 is itself a value and passes. An
    // infinite argument ends here as well.
    if (scaled >= 0x1p63)
        return positiveInfinity();
    if (scaled < -0x1p63)
        return negativeInfinity();
    MediaTime t = make(static_cast<std::int64_t>(scaled), timescale);
    if (scaled != seconds * timescale)
        t.flags |= HasBeenRounded;
    return t;
}

double MediaTime::seconds() const
{
    // Invalid times leave before the division, as their timescale may be 0. The infinities are
    // stored as 0/1 and would otherwise read as 0 seconds.
    if (!isValid() || isIndefinite())
        return std::numeric_limits<double>::quiet_NaN();
    if (isPositiveInfinity())
        return std::numeric_limits<double>::infinity();
    if (isNegativeInfinity())
        return -std::numeric_limits<double>::infinity();
    return static_cast<double>(value) / timescale;
}

std::int64_t MediaTime::frames(std::int32_t sampleRate, Rounding rounding) const
{
    if (!isNumeric() || sampleRate <= 0)
        return 0;
    // 1/600 s at 44100 Hz is 73.5 frames: Down gives 73, Nearest and Up give 74. A result out of
    // range is clamped, since a plain count has no infinity to turn into.
    const Wide result = divide(Wide(value) * sampleRate, timescale, rounding);
    if (result > kMaxValue)
        return kMaxValue;
    if (result < kMinValue)
        return kMinValue;
    return static_cast<std::int64_t>(result);
}

MediaTime MediaTime::convertScale(std::int32_t newTimescale) const
{
    // A bad timescale gives the invalid time whatever this one is; infinite and indefinite times
    // pass through unchanged.
    if (!isNumeric() || newTimescale <= 0)
        return newTimescale <= 0 ? invalid() : *this;
    const Wide num = Wide(value) * newTimescale;
    // Going from 1/3 to timescale 10 gives 10 / 3 with remainder 1, so the result is 3/10 and is
    // marked as rounded.
    const bool exact = num % timescale == 0;
    return fromWide(divide(num, timescale, Rounding::Nearest), newTimescale, !exact);
}

MediaTime MediaTime::multiplyByFloat64(double factor) const
{
    if (!isValid() || std::isnan(factor))
        return invalid();
    if (isIndefinite())
        return *this;
    if (!isNumeric()) {
        if (factor == 0)
            return invalid();
        // The sign follows the usual rule: negative infinity times a negative factor compares
        // false with false and so gives positive infinity.
        return (isPositiveInfinity() == (factor > 0)) ? positiveInfinity() : negativeInfinity();
    }
    // Where long double is wider than double, more of a large value survives the product. 3/10
    // times 0.5 makes 1.5, which rounds to 2/10 and is marked as rounded.
    const long double product = static_cast<long double>(value) * factor;
    const long double rounded = std::round(product);
    if (rounded >= 0x1p63L)
        return positiveInfinity();
    if (rounded < -0x1p63L)
        return negativeInfinity();
    MediaTime t = make(static_cast<std::int64_t>(rounded), timescale);
    if (rounded != product)
        t.flags |= HasBeenRounded;
    return t;
}

std::string MediaTime::description() const
{
    if (!isValid())
        return "INVALID";
    if (isIndefinite())
        return "INDEFINITE";
    if (isPositiveInfinity())
        return "+INFINITY";
    if (isNegativeInfinity())
        return "-INFINITY";
    // The longest text, with a 19-digit value and its seconds written out, takes about 60
    // characters.
    char text[80];
    std::snprintf(text, sizeof text, "{%lld/%d = %.3f}", static_cast<long long>(value), timescale, seconds());
    return text;
}

MediaTime operator+(const MediaTime& a, const MediaTime& b)
{
    return combine(a, b, 1);
}

MediaTime operator-(const MediaTime& a, const MediaTime& b)
{
    return combine(a, b, -1);
}

int compare(const MediaTime& a, const MediaTime& b)
{
    const int ra = rank(a), rb = rank(b);
    if (ra != rb)
        return ra < rb ? -1 : 1;
    // Two times of the same special kind are equal, so the invalid time equals itself, unlike NaN.
    if (ra != 1)
        return 0;
    // Cross-multiplying compares without rounding: 1/2 and 2/4 both give 4. It relies on positive
    // timescales, since a negative one would turn the order round.
    const Wide left = Wide(a.value) * b.timescale;
    const Wide right = Wide(b.value) * a.timescale;
    return left < right ? -1 : (left > right ? 1 : 0);
}

MediaTime min(const MediaTime& a, const MediaTime& b)
{
    // A tie returns a, here and in max. An invalid time ranks highest, so min prefers a valid time
    // to it and max returns the invalid one.
    return compare(b, a) < 0 ? b : a;
}

MediaTime max(const MediaTime& a, const MediaTime& b)
{
    return compare(b, a) > 0 ? b : a;
}

bool MediaTimeRange::isValid() const
{
    // An indefinite or infinite duration is accepted; negative infinity counts as negative and is
    // not.
    return start.isValid() && duration.isValid() && !duration.isNegative();
}

bool MediaTimeRange::isPlaceable() const
{
    return isValid() && start.isNumeric() && duration.isNumeric() && !start.isNegative();
}

bool MediaTimeRange::containsTime(const MediaTime& time) const
{
    if (!isValid() || !time.isValid())
        return false;
    // An indefinite duration makes the end indefinite, which ranks above the numeric times, so
    // each numeric time from a numeric start on is inside. An empty range contains nothing.
    return compare(time, start) >= 0 && compare(time, end()) < 0;
}

bool MediaTimeRange::containsTimeRange(const MediaTimeRange& other) const
{
    if (!isValid() || !other.isValid())
        return false;
    // Both ends are exclusive, so they may coincide. An empty range sitting exactly at the end
    // therefore counts as contained.
    return compare(other.start, start) >= 0 && compare(other.end(), end()) <= 0;
}

} // namespace audio
