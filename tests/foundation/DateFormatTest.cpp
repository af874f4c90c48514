/*
 * Checks the conversion between instants, counted in seconds since 1970, and their texts, both for
 * patterns in the local zone and for HTTP dates, which are in GMT. The parameterised tests run
 * once in UTC and once in Shanghai, so code that mixes up local time and UTC fails in at least one
 * of them. Tests that depend on the current date set it through the virtual clock of the test
 * environment. The plain tests at the end cover millisecond texts, that clock and differences
 * between instants.
 */
#include "foundation/DateFormat.h"

#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <optional>
#include <string>

namespace {

// Runs each test in one local time zone and puts the process's zone back afterwards.
class DateFormatInZone : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override
    {
        // Copied into a string, since the pointer from getenv may no longer be valid once setenv
        // changes the variable.
        if (const char* tz = std::getenv("TZ"))
            m_savedTZ = tz;
        setenv("TZ", GetParam(), 1);
        // Makes the C library read TZ again, so that its local time follows the new zone.
        tzset();
    }
    void TearDown() override
    {
        // An unset TZ and an empty one mean different things, so a variable that was missing is
        // removed again rather than set to an empty text.
        if (m_savedTZ)
            setenv("TZ", m_savedTZ->c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }
    bool inShanghai() const { return std::string(GetParam()) == "Asia/Shanghai"; }
    // The local texts and instants differ by the zone's offset from UTC.
    double offset() const { return inShanghai() ? 8 * 3600 : 0; }

    support::TestEnvironment env;

private:
    std::optional<std::string> m_savedTZ;
};

// The lambda supplies the test names, because GoogleTest does not accept the slash of
// "Asia/Shanghai" in them.
INSTANTIATE_TEST_SUITE_P(Zones, DateFormatInZone, ::testing::Values("UTC", "Asia/Shanghai"),
    [](const auto& info) { return std::string(info.param) == "UTC" ? "UTC" : "Shanghai"; });

TEST_P(DateFormatInZone, FormatsInTheLocalZone)
{
    struct Case {
        double seconds;
        const char* pattern;
        const char* utc;
        const char* shanghai;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Second 57600 is 16:00 in UTC but already midnight of January 2 in Shanghai, so the two dates
    // differ. Instants before 1970 round down: -0.5 is second 59 of the minute before, plus 500
    // milliseconds. At 43200, noon in UTC, h gives 12, K gives 0 and k gives 12. NaN and years
    // beyond reach give an empty text.
    const Case cases[] = {
        {0, "yyyy-MM-dd HH:mm:ss", "1970-01-01 00:00:00", "1970-01-01 08:00:00"},
        {86400.9, "yyyy-MM-dd", "1970-01-02", "1970-01-02"},
        {57600, "yyyy-MM-dd", "1970-01-01", "1970-01-02"},
        {1000, "MM-dd HH:mm:ss", "01-01 00:16:40", "01-01 08:16:40"},
        {1700000000, "yyyyMMddHHmmss", "20231114221320", "20231115061320"},
        {1700000000, "yy/M/d h:mm a", "23/11/14 10:13 PM", "23/11/15 6:13 AM"},
        {1700000000, "EEE dd MMM yyyy", "Tue 14 Nov 2023", "Wed 15 Nov 2023"},
        {1700000000, "EEEE, MMMM d", "Tuesday, November 14", "Wednesday, November 15"},
        {1700000000, "'at' HH 'o''clock' y", "at 22 o'clock 2023", "at 06 o'clock 2023"},
        {1.001, "HH:mm:ss.SSS", "00:00:01.001", "08:00:01.001"},
        {-0.5, "yyyy-MM-dd HH:mm:ss.SSS", "1969-12-31 23:59:59.500", "1970-01-01 07:59:59.500"},
        {43200, "hh K k a", "12 0 12 PM", "08 8 20 PM"},
        {0, "HH k", "00 24", "08 8"},
        {nan, "yyyy-MM-dd", "", ""},
        {1e300, "yyyy-MM-dd", "", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(fnd::formatDate(c.seconds, c.pattern), inShanghai() ? c.shanghai : c.utc)
            << c.seconds << " " << c.pattern;
}

TEST_P(DateFormatInZone, ParsesLocalTextsAndRejectsImpossibleDates)
{
    struct Case {
        const char* text;
        const char* pattern;
        std::optional<double> utc; // the instant where the zone is UTC
    };
    // Fields the pattern lacks come from 1970-01-01 00:00:00. So "10:13 PM" is 22 * 3600 + 13 * 60
    // = 79980, and "11-14 22:13:20" is 317 days plus 80000 seconds, 27468800. Day and month may
    // have one digit between separators, but the whole text has to match the pattern, and February
    // 29 needs a leap year.
    const Case cases[] = {
        {"1970-01-02", "yyyy-MM-dd", 86400},
        {"2023-1-5", "yyyy-MM-dd", 1672876800},
        {"20231114221320", "yyyyMMddHHmmss", 1700000000},
        {"2023-11-14 22:13:20", "yyyy-MM-dd HH:mm:ss", 1700000000},
        {"11-14 22:13:20", "MM-dd HH:mm:ss", 27468800},
        {"2024-02-29", "yyyy-MM-dd", 1709164800},
        {"10:13 PM", "hh:mm a", 79980},
        {"12:00 am", "hh:mm a", 0},
        {"1969-12-31 23:59:59", "yyyy-MM-dd HH:mm:ss", -1},
        {"00:00:01.250", "HH:mm:ss.SSS", 1.25},
        {"Tue 14 Nov 2023", "EEE dd MMM yyyy", 1699920000},
        {"o'clock 1970", "'o''clock' yyyy", 0},
        {"2023-02-29", "yyyy-MM-dd", std::nullopt},
        {"2023-13-01", "yyyy-MM-dd", std::nullopt},
        {"2023-11-31", "yyyy-MM-dd", std::nullopt},
        {"2023-11-14 24:00:00", "yyyy-MM-dd HH:mm:ss", std::nullopt},
        {"2023-11-14 23:60:00", "yyyy-MM-dd HH:mm:ss", std::nullopt},
        {"2023-11-14x", "yyyy-MM-dd", std::nullopt},
        {"2023/11/14", "yyyy-MM-dd", std::nullopt},
        {"202311142213", "yyyyMMddHHmmss", std::nullopt},
        {"", "yyyy-MM-dd", std::nullopt},
        {"13:00 PM", "hh:mm a", std::nullopt},
    };
    for (const auto& c : cases) {
        auto parsed = fnd::parseDate(c.text, c.pattern);
        // Stops the test on a mismatch, so that both optionals are known to hold a value where
        // they are read below.
        ASSERT_EQ(parsed.has_value(), c.utc.has_value()) << c.text << " " << c.pattern;
        if (parsed) {
            // The same local text names an earlier instant east of UTC: "1970-01-02" is 86400 in
            // UTC and 86400 - 28800 = 57600 in Shanghai.
            EXPECT_DOUBLE_EQ(*parsed, *c.utc - offset()) << c.text << " " << c.pattern;
        }
    }
}

TEST_P(DateFormatInZone, FormattedTextsReadBackAsTheSameInstant)
{
    // Whole seconds only, as the patterns below carry no fractions. Among them are the leap day of
    // 2000, the largest signed 32-bit second and an instant before 1970.
    const double instants[] = {0, 86399, 951782400, 1700000000, 2147483647, -86400 * 365.0};
    const char* patterns[] = {"yyyy-MM-dd HH:mm:ss", "yyyyMMddHHmmss", "dd MMM yyyy hh:mm:ss a"};
    for (double t : instants) {
        for (const char* p : patterns)
            EXPECT_EQ(fnd::parseDate(fnd::formatDate(t, p), p), t) << t << " " << p;
    }
}

TEST_P(DateFormatInZone, TwoDigitYearsFallInTheCenturyAroundNow)
{
    // Fixes the current year, on which the reading of a two-digit year depends. With 2023, the
    // text 43 lies 20 years ahead and stays in this century, while 44 falls back to 1944.
    env.setWallTime(1700000000); // 2023
    EXPECT_EQ(fnd::formatDate(*fnd::parseDate("43-01-01", "yy-MM-dd"), "yyyy"), "2043");
    EXPECT_EQ(fnd::formatDate(*fnd::parseDate("44-01-01", "yy-MM-dd"), "yyyy"), "1944");
    // With four letters the year is taken as written, even when its value is below 100.
    EXPECT_EQ(fnd::formatDate(*fnd::parseDate("0044-01-01", "yyyy-MM-dd"), "yyyy"), "0044");
}

TEST_P(DateFormatInZone, HTTPDatesIgnoreTheLocalZone)
{
    EXPECT_EQ(fnd::formatHTTPDate(784111777), "Sun, 06 Nov 1994 08:49:37 GMT");
    EXPECT_EQ(fnd::formatHTTPDate(784111777.9), "Sun, 06 Nov 1994 08:49:37 GMT");
    EXPECT_EQ(fnd::formatHTTPDate(0), "Thu, 01 Jan 1970 00:00:00 GMT");

    env.setWallTime(1700000000); // two-digit years are read around 2023
    struct Case {
        const char* text;
        std::optional<double> seconds;
    };
    // The three accepted forms are the usual one, the older one with a two-digit year and that of
    // C's asctime, whose day is padded with a space. The weekday has to be a known name but need
    // not fit the date: 6 November 2023 was a Monday, yet "Sunday" is accepted. Hours need two
    // digits, and a zone other than GMT is refused.
    const Case cases[] = {
        {"Sun, 06 Nov 1994 08:49:37 GMT", 784111777},
        {"  Sun, 06 Nov 1994 08:49:37 GMT ", 784111777},
        {"Sunday, 06-Nov-94 08:49:37 GMT", 784111777},
        {"Sunday, 06-Nov-23 08:49:37 GMT", 1699260577},
        {"Sun Nov  6 08:49:37 1994", 784111777},
        {"Sun, 06 Nov 1994 08:49:37 PST", std::nullopt},
        {"Sun, 31 Feb 1994 08:49:37 GMT", std::nullopt},
        {"Sun, 06 Nov 1994 8:49:37 GMT", std::nullopt},
        {"Sun, 06 Foo 1994 08:49:37 GMT", std::nullopt},
        {"Xyz, 06 Nov 1994 08:49:37 GMT", std::nullopt},
        {"Sun, 06 Nov 1994 08:49:99 GMT", std::nullopt},
        {"1994-11-06", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(fnd::parseHTTPDate(c.text), c.seconds) << c.text;
}

TEST(DateFormat, MillisecondTextsRoundToWholeMilliseconds)
{
    struct Case {
        double seconds;
        const char* text;
    };
    // Rounding may carry into the seconds: 1700000000.9996 becomes 1700000001000, not 1700000000
    // followed by 1000.
    const Case cases[] = {
        {0, "0"},
        {1.0006, "1001"},
        {1.0004, "1000"},
        {1700000000.1234, "1700000000123"},
        {1700000000.9996, "1700000001000"},
        {-1.5, "-1500"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(fnd::millisecondText(c.seconds), c.text) << c.seconds;
}

TEST(DateFormat, TheWallClockMovesWithTheTestsVirtualClockAndIsTheSystemsAfterwards)
{
    const double system = static_cast<double>(std::time(nullptr));
    {
        // Lives in its own block, so that the real clock is back in force when the last check
        // reads it.
        support::TestEnvironment env;
        EXPECT_NEAR(fnd::nowSince1970(), system, 60) << "a virtual clock starts at the real time";
        env.setWallTime(1000.5);
        EXPECT_EQ(fnd::nowSince1970(), 1000.5);
        env.advance(2);
        EXPECT_EQ(fnd::nowSince1970(), 1002.5);
        // The date set back, as a user may; the loop's time line goes on.
        env.setWallTime(5);
        EXPECT_EQ(fnd::nowSince1970(), 5);
        // Setting the date back to 5 does not touch this clock, which moved only with the two
        // seconds of advance().
        EXPECT_EQ(env.clock().now(), 1002);
    }
    EXPECT_NEAR(fnd::nowSince1970(), system, 60);
}

TEST(DateFormat, SecondsBetweenDropsFractionsTowardZero)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The result is the second argument minus the first: from 2 to 0.5 is -1.5, which becomes -1
    // rather than -2.
    EXPECT_EQ(fnd::secondsBetween(0, 1.9), 1);
    EXPECT_EQ(fnd::secondsBetween(2, 0.5), -1);
    EXPECT_EQ(fnd::secondsBetween(1700000000, 1700086400), 86400);
    // NaN and differences too large for 64 bits need cases of their own, because converting such a
    // double to an integer is undefined in C++. They give 0 and the nearest limit.
    EXPECT_EQ(fnd::secondsBetween(0, nan), 0);
    EXPECT_EQ(fnd::secondsBetween(-1e300, 1e300), std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ(fnd::secondsBetween(1e300, -1e300), std::numeric_limits<std::int64_t>::min());
}

} // namespace
