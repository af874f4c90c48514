#pragma once

// audio::MediaTime and audio::MediaTimeRange: media times as exact rationals (a 64-bit value over a 32-bit
// timescale), the way compositions, mixes and their readers place audio on a time line. Arithmetic is exact
// where the result fits (a common timescale, the least common multiple of the two), so a fade from 8 s to
// 10 s of a track at 44100 Hz ends on its sample and not one sample off.
//
// A time that was never set is the invalid time; arithmetic with it gives it again, and so does anything a
// time cannot hold. The indefinite time stands for a length not yet known; it absorbs every numeric time.
// Comparison orders numeric times by value, then positive infinity, indefinite and invalid above them all.

#include <cstdint>
#include <string>

namespace audio {

struct MediaTime {
    enum Flag : std::uint32_t {
        Valid = 1u << 0,
        HasBeenRounded = 1u << 1,
        PositiveInfinity = 1u << 2,
        NegativeInfinity = 1u << 3,
        Indefinite = 1u << 4,
    };

    std::int64_t value {0};
    std::int32_t timescale {0};
    std::uint32_t flags {0};
    std::int64_t epoch {0};

    // Invalid when the timescale is not positive.
    static MediaTime make(std::int64_t value, std::int32_t timescale);
    static MediaTime zero() { return make(0, 1); }
    static MediaTime invalid() { return {}; }
    static MediaTime indefinite() { return {0, 1, Valid | Indefinite, 0}; }
    static MediaTime positiveInfinity() { return {0, 1, Valid | PositiveInfinity, 0}; }
    static MediaTime negativeInfinity() { return {0, 1, Valid | NegativeInfinity, 0}; }
    // The nearest time of that timescale; invalid for NaN, an infinity for values beyond the range.
    static MediaTime fromSeconds(double seconds, std::int32_t timescale);

    bool isValid() const { return flags & Valid; }
    bool isIndefinite() const { return isValid() && (flags & Indefinite); }
    bool isPositiveInfinity() const { return isValid() && (flags & PositiveInfinity); }
    bool isNegativeInfinity() const { return isValid() && (flags & NegativeInfinity); }
    // Valid and finite: a value on the time line.
    bool isNumeric() const
    {
        return isValid() && !(flags & (Indefinite | PositiveInfinity | NegativeInfinity));
    }
    bool isNegative() const { return isNegativeInfinity() || (isNumeric() && value < 0); }

    // NaN for invalid and indefinite times, the infinities as they are.
    double seconds() const;
    // The sample index at that rate: floor, nearest (halves away from zero) or ceiling of time × rate.
    // Numeric times only (0 for others).
    enum class Rounding { Down, Nearest, Up };
    std::int64_t frames(std::int32_t sampleRate, Rounding rounding = Rounding::Down) const;
    // The same time in another timescale, rounded to the nearest where it is not exact.
    MediaTime convertScale(std::int32_t newTimescale) const;

    // The time multiplied by a 64-bit float, in the same timescale, rounded to the nearest.
    MediaTime multiplyByFloat64(double factor) const;

    std::string description() const; // "{300/100 = 3.000}", "INVALID", "INDEFINITE", "+INFINITY"
};

MediaTime operator+(const MediaTime& a, const MediaTime& b);
MediaTime operator-(const MediaTime& a, const MediaTime& b);
// -1, 0 or 1.
int compare(const MediaTime& a, const MediaTime& b);
inline bool operator==(const MediaTime& a, const MediaTime& b)
{
    return compare(a, b) == 0;
}
inline bool operator<(const MediaTime& a, const MediaTime& b)
{
    return compare(a, b) < 0;
}
inline bool operator<=(const MediaTime& a, const MediaTime& b)
{
    return compare(a, b) <= 0;
}
inline bool operator>(const MediaTime& a, const MediaTime& b)
{
    return compare(a, b) > 0;
}
inline bool operator>=(const MediaTime& a, const MediaTime& b)
{
    return compare(a, b) >= 0;
}
MediaTime min(const MediaTime& a, const MediaTime& b);
MediaTime max(const MediaTime& a, const MediaTime& b);

// A start and a duration. Ranges are end-exclusive: [start, start + duration).
struct MediaTimeRange {
    MediaTime start;
    MediaTime duration;

    static MediaTimeRange make(MediaTime start, MediaTime duration) { return {start, duration}; }
    static MediaTimeRange fromStartToEnd(MediaTime start, MediaTime end) { return {start, end - start}; }
    static MediaTimeRange invalid() { return {}; }

    // Both times valid and the duration not negative.
    bool isValid() const;
    // isValid, both times numeric, the start not negative: a range that can be placed on a time line.
    bool isPlaceable() const;
    MediaTime end() const { return start + duration; }
    bool containsTime(const MediaTime& time) const;
    bool containsTimeRange(const MediaTimeRange& other) const;
};

} // namespace audio
