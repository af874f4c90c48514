/*
 * Converts between seconds since 1970 and text, by pattern in local time or by the fixed HTTP
 * layouts in GMT. tokenize splits a pattern for both directions: formatDate passes each field to
 * appendField, while parseDate lets readField take text from a Scanner and gather values in
 * Fields, which mktime turns into an instant. The HTTP functions use no pattern and share only the
 * English names and the year helper with the rest. Text that does not match gives no value.
 */
#include "foundation/DateFormat.h"

#include "foundation/Clock.h"
#include "foundation/Strings.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <limits>
#include <utility>
#include <vector>

namespace fnd {

namespace {

constexpr std::array<const char*, 12> shortMonths
    = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
constexpr std::array<const char*, 12> longMonths = {"January", "February", "March", "April", "May", "June",
    "July", "August", "September", "October", "November", "December"};
constexpr std::array<const char*, 7> shortDays = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr std::array<const char*, 7> longDays
    = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};

// Beyond this the microseconds no longer fit a 64-bit count.
constexpr double maxSeconds = 9e12;

// A run of one pattern letter with its length, or a stretch of literal text: "yyyy-MM" becomes y
// times 4, "-" and M times 2.
struct Token {
    char letter {0}; // 0 for literal text
    int count {0};
    std::string text;
};

// Letters outside this list are not errors; tokenize treats them as literal text, so a bare T
// stands for itself.
bool isPatternLetter(char c)
{
    switch (c) {
    case 'y':
    case 'M':
    case 'd':
    case 'H':
    case 'h':
    case 'K':
    case 'k':
    case 'm':
    case 's':
    case 'S':
    case 'a':
    case 'E':
        return true;
    default:
        return false;
    }
}

// Tells which fields consist of digits alone. parseDate needs this to see where two of them touch;
// M counts only in its one- and two-letter forms, since longer ones are names.
bool isNumericField(const Token& t)
{
    return t.letter != 0 && t.letter != 'a' && t.letter != 'E' && !(t.letter == 'M' && t.count >= 3);
}

std::vector<Token> tokenize(std::string_view pattern)
{
    std::vector<Token> tokens;
    // Joins neighbouring literal characters into one token, whether or not they were quoted.
    auto addLiteral = [&](char c) {
        if (tokens.empty() || tokens.back().letter != 0)
            tokens.push_back({});
        tokens.back().text += c;
    };
    for (std::size_t i = 0; i < pattern.size();) {
        char c = pattern[i];
        if (c == '\'') {
            // Two quotes outside quoted text stand for one quote and do not open a quoted part.
            if (i + 1 < pattern.size() && pattern[i + 1] == '\'') {
                addLiteral('\'');
                i += 2;
                continue;
            }
            // Inside quotes letters lose their meaning until the closing quote; a doubled quote is
            // again one quote. A quote that is never closed runs to the end of the pattern.
            ++i;
            while (i < pattern.size()) {
                if (pattern[i] == '\'') {
                    if (i + 1 < pattern.size() && pattern[i + 1] == '\'') {
                        addLiteral('\'');
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                addLiteral(pattern[i++]);
            }
            continue;
        }
        if (isPatternLetter(c)) {
            std::size_t j = i;
            while (j < pattern.size() && pattern[j] == c)
                ++j;
            tokens.push_back({c, static_cast<int>(j - i), {}});
            i = j;
            continue;
        }
        addLiteral(c);
        ++i;
    }
    return tokens;
}

// width is a minimum for the digits and leaves out the sign: -5 in width 2 gives "-05", and 123 in
// width 2 stays "123".
std::string padded(long long value, int width)
{
    std::string digits = std::to_string(value < 0 ? -value : value);
    if (static_cast<int>(digits.size()) < width)
        digits.insert(0, static_cast<std::size_t>(width) - digits.size(), '0');
    return value < 0 ? "-" + digits : digits;
}

void appendField(std::string& out, const Token& t, const std::tm& tm, int milliseconds)
{
    long long year = static_cast<long long>(tm.tm_year) + 1900;
    switch (t.letter) {
    case 'y':
        // Only "yy" shortens the year: 1994 gives "94". Adding 100 before the second remainder
        // keeps the result from being negative for years below zero.
        out += t.count == 2 ? padded(((year % 100) + 100) % 100, 2) : padded(year, t.count);
        break;
    case 'M':
        if (t.count >= 4)
            out += longMonths[static_cast<std::size_t>(tm.tm_mon)];
        else if (t.count == 3)
            out += shortMonths[static_cast<std::size_t>(tm.tm_mon)];
        else
            out += padded(tm.tm_mon + 1, t.count);
        break;
    case 'd':
        out += padded(tm.tm_mday, t.count);
        break;
    case 'H':
        out += padded(tm.tm_hour, t.count);
        break;
    case 'h':
        // Hours 0 and 12 both show as 12, and 15 shows as 3.
        out += padded(tm.tm_hour % 12 == 0 ? 12 : tm.tm_hour % 12, t.count);
        break;
    case 'K':
        out += padded(tm.tm_hour % 12, t.count);
        break;
    case 'k':
        out += padded(tm.tm_hour == 0 ? 24 : tm.tm_hour, t.count);
        break;
    case 'm':
        out += padded(tm.tm_min, t.count);
        break;
    case 's':
        out += padded(tm.tm_sec, t.count);
        break;
    case 'S': {
        // S counts decimal places of the second and cuts instead of rounding. 87 ms gives "0" for
        // S, "08" for SS, "087" for SSS and "0870" for SSSS.
        std::string ms = padded(milliseconds, 3);
        if (t.count <= 3)
            out += ms.substr(0, static_cast<std::size_t>(t.count));
        else
            out += ms + std::string(static_cast<std::size_t>(t.count - 3), '0');
        break;
    }
    case 'a':
        out += tm.tm_hour < 12 ? "AM" : "PM";
        break;
    case 'E':
        out += t.count >= 4 ? longDays[static_cast<std::size_t>(tm.tm_wday)]
                            : shortDays[static_cast<std::size_t>(tm.tm_wday)];
        break;
    default:
        break;
    }
}

bool isLeap(long long year)
{
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// month runs from 1 to 12, unlike tm_mon; callers must have checked it, as it indexes the array.
int daysInMonth(long long year, int month)
{
    static constexpr std::array<int, 12> days = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && isLeap(year) ? 29 : days[static_cast<std::size_t>(month - 1)];
}

// Reads text from the front of a view.
class Scanner {
public:
    explicit Scanner(std::string_view text)
        : m_text(text)
    {
    }

    bool atEnd() const { return m_pos >= m_text.size(); }
    bool literal(std::string_view s)
    {
        // m_pos moves only over text that matched, so it never passes the end and substr cannot
        // throw.
        if (m_text.substr(m_pos, s.size()) != s)
            return false;
        m_pos += s.size();
        return true;
    }
    // Between 1 and maxDigits digits (exactly maxDigits when exact).
    std::optional<long long> number(int maxDigits, bool exact, int* digitsRead = nullptr)
    {
        // Digits read stay consumed when the result is none. That does no harm, as parseDate gives
        // up at the first field that fails.
        long long value = 0;
        int n = 0;
        while (n < maxDigits && !atEnd() && m_text[m_pos] >= '0' && m_text[m_pos] <= '9') {
            value = value * 10 + (m_text[m_pos] - '0');
            ++m_pos;
            ++n;
        }
        if (n == 0 || (exact && n != maxDigits))
            return std::nullopt;
        if (digitsRead)
            *digitsRead = n;
        return value;
    }
    // Index of the longest name of names at the front, ignoring case.
    template<std::size_t N> std::optional<int> name(const std::array<const char*, N>& names)
    {
        int best = -1;
        std::size_t bestLength = 0;
        for (std::size_t i = 0; i < N; ++i) {
            std::string_view candidate(names[i]);
            // At the end of the text substr returns fewer characters, so a cut-off name such as
            // "Ja" does not match "Jan".
            if (candidate.size() > bestLength
                && equalsIgnoringAsciiCase(m_text.substr(m_pos, candidate.size()), candidate)) {
                best = static_cast<int>(i);
                bestLength = candidate.size();
            }
        }
        if (best < 0)
            return std::nullopt;
        m_pos += bestLength;
        return best;
    }

private:
    std::string_view m_text;
    std::size_t m_pos {0};
};

int currentYear()
{
    // Uses the platform's wall clock, so a test clock also decides how two-digit years are read.
    // 2000 is the fallback when that time cannot be converted.
    double now = nowSince1970();
    if (!std::isfinite(now) || std::fabs(now) > maxSeconds)
        return 2000;
    std::time_t t = static_cast<std::time_t>(std::floor(now));
    std::tm tm {};
    if (!localtime_r(&t, &tm))
        return 2000;
    return tm.tm_year + 1900;
}

// A two-digit year in the hundred years from 80 before to 20 after now.
long long yearInCurrentCentury(long long twoDigits)
{
    long long now = currentYear();
    // With 2024 as the current year, 44 gives 2044, while 45 gives 2045, which is past 2044 and
    // becomes 1945. With 2090, 05 gives 2005, which is not after 2010 and becomes 2105.
    long long year = now - now % 100 + twoDigits;
    if (year > now + 20)
        year -= 100;
    else if (year <= now - 80)
        year += 100;
    return year;
}

// What parseDate has read so far. Fields that the pattern leaves out keep these defaults, so
// "HH:mm" alone gives that time on 1 January 1970.
struct Fields {
    long long year {1970};
    int month {1};
    int day {1};
    int hour {0};
    int hour12 {-1}; // from h or K, resolved with the AM/PM marker
    bool pm {false};
    int minute {0};
    int second {0};
    double fraction {0};
};

bool readField(Scanner& in, const Token& t, bool exact, Fields& f)
{
    constexpr int anyDigits = 9;
    // Without exact, the number may be longer or shorter than the pattern's run: "M" and "MM" both
    // accept "3" and "03".
    int width = exact ? t.count : anyDigits;
    switch (t.letter) {
    case 'y': {
        int digits = 0;
        auto v = in.number(width, exact, &digits);
        if (!v)
            return false;
        // The century is guessed only when the pattern says "yy" and two digits were read; "yy"
        // before a literal also accepts "2024" as it stands.
        f.year = t.count == 2 && digits == 2 ? yearInCurrentCentury(*v) : *v;
        return true;
    }
    case 'M': {
        std::optional<long long> v;
        if (t.count >= 3) {
            auto i = t.count >= 4 ? in.name(longMonths) : in.name(shortMonths);
            if (i)
                v = *i + 1;
        } else {
            v = in.number(width, exact);
        }
        if (!v || *v < 1 || *v > 12)
            return false;
        f.month = static_cast<int>(*v);
        return true;
    }
    case 'E':
        // The weekday must be a valid name but is not stored, so it is never compared with the
        // date.
        return t.count >= 4 ? in.name(longDays).has_value() : in.name(shortDays).has_value();
    case 'a': {
        static constexpr std::array<const char*, 2> markers = {"AM", "PM"};
        auto i = in.name(markers);
        if (!i)
            return false;
        f.pm = *i == 1;
        return true;
    }
    case 'S': {
        int digits = 0;
        auto v = in.number(width, exact, &digits);
        if (!v)
            return false;
        // Dividing by the number of digits read makes "5" half a second and "050" 0.05 s.
        f.fraction = static_cast<double>(*v) / std::pow(10.0, digits);
        return true;
    }
    default:
        break;
    }
    auto v = in.number(width, exact);
    if (!v)
        return false;
    // The cases below store the value before testing it; a false result makes parseDate drop all
    // of f, so a bad value is not used.
    auto inRange = [&](long long lo, long long hi) { return *v >= lo && *v <= hi; };
    switch (t.letter) {
    case 'd':
        f.day = static_cast<int>(*v);
        return inRange(1, 31);
    case 'H':
        f.hour = static_cast<int>(*v);
        return inRange(0, 23);
    case 'k':
        // 24 is midnight at the start of the day and becomes 0.
        f.hour = static_cast<int>(*v % 24);
        return inRange(1, 24);
    case 'h':
        // 12 becomes 0 here, so that adding 12 for PM later gives 12 for noon and leaves 0 for
        // midnight.
        f.hour12 = static_cast<int>(*v % 12);
        return inRange(1, 12);
    case 'K':
        f.hour12 = static_cast<int>(*v);
        return inRange(0, 11);
    case 'm':
        f.minute = static_cast<int>(*v);
        return inRange(0, 59);
    case 's':
        f.second = static_cast<int>(*v);
        return inRange(0, 59);
    default:
        return false;
    }
}

// Compares only what parseDate fills in; weekday, day of the year and the daylight saving flag are
// set by the library and would differ.
bool sameFields(const std::tm& a, const std::tm& b)
{
    return a.tm_year == b.tm_year && a.tm_mon == b.tm_mon && a.tm_mday == b.tm_mday && a.tm_hour == b.tm_hour
        && a.tm_min == b.tm_min && a.tm_sec == b.tm_sec;
}

std::optional<int> monthIndex(std::string_view name)
{
    for (std::size_t i = 0; i < shortMonths.size(); ++i) {
        if (name == shortMonths[i])
            return static_cast<int>(i);
    }
    return std::nullopt;
}

// Case matters here and the whole name must match, unlike in Scanner::name.
bool isWeekday(std::string_view name, bool full)
{
    for (std::size_t i = 0; i < shortDays.size(); ++i) {
        if (name == (full ? longDays[i] : shortDays[i]))
            return true;
    }
    return false;
}

// Takes month0 from 0 to 11 and refuses dates that timegm would silently carry over, such as 30
// February. Second 60 is let through for leap seconds, and timegm carries 23:59:60 to the next
// midnight.
std::optional<double> utcSeconds(long long year, int month0, int day, int hour, int minute, int second)
{
    if (month0 < 0 || month0 > 11 || day < 1 || day > daysInMonth(year, month0 + 1) || hour < 0 || hour > 23
        || minute < 0 || minute > 59 || second < 0 || second > 60)
        return std::nullopt;
    std::tm tm {};
    tm.tm_year = static_cast<int>(year - 1900);
    tm.tm_mon = month0;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    return static_cast<double>(timegm(&tm));
}

// "hh:mm:ss" at the front of text.
bool readClock(std::string_view text, int& hour, int& minute, int& second)
{
    // The text must be exactly eight characters, which keeps each index below in range. Only
    // digits are checked here; utcSeconds refuses an hour such as 25.
    if (text.size() != 8 || text[2] != ':' || text[5] != ':')
        return false;
    auto two = [&](std::size_t at, int& out) {
        if (text[at] < '0' || text[at] > '9' || text[at + 1] < '0' || text[at + 1] > '9')
            return false;
        out = (text[at] - '0') * 10 + (text[at + 1] - '0');
        return true;
    };
    return two(0, hour) && two(3, minute) && two(6, second);
}

std::optional<int> digitsValue(std::string_view text)
{
    // The limit of four digits keeps v far from overflowing and also refuses signs and empty text.
    if (text.empty() || text.size() > 4)
        return std::nullopt;
    int v = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        v = v * 10 + (c - '0');
    }
    return v;
}

// Runs of spaces yield no empty parts, so the padded day in "Nov  6" splits just like "Nov 6". The
// parts point into text and must not outlive it.
std::vector<std::string_view> splitSpaces(std::string_view text)
{
    std::vector<std::string_view> parts;
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && text[i] == ' ')
            ++i;
        std::size_t j = i;
        while (j < text.size() && text[j] != ' ')
            ++j;
        if (j > i)
            parts.push_back(text.substr(i, j - i));
        i = j;
    }
    return parts;
}

} // namespace

double nowSince1970()
{
    return wallClock()->wallTime();
}

std::string formatDate(double secondsSince1970, std::string_view pattern)
{
    if (!std::isfinite(secondsSince1970) || std::fabs(secondsSince1970) > maxSeconds)
        return {};
    // Whole milliseconds of the instant snapped to microseconds, so that 1.001 shows millisecond 1, not 0.
    long long us = std::llround(secondsSince1970 * 1e6);
    // Division rounds towards zero, so times before 1970 need one less to round down. For -0.0005
    // s, us is -500 and totalMs is -1; ms then becomes 999 and whole becomes -1, the last
    // millisecond of 1969 in UTC.
    long long totalMs = us / 1000 - (us % 1000 < 0 ? 1 : 0);
    long long ms = ((totalMs % 1000) + 1000) % 1000;
    std::time_t whole = static_cast<std::time_t>((totalMs - ms) / 1000);
    // localtime_r need not read the time zone setting itself, so this picks up a changed TZ.
    tzset();
    std::tm tm {};
    if (!localtime_r(&whole, &tm))
        return {};
    std::string out;
    for (const Token& t : tokenize(pattern)) {
        if (t.letter == 0)
            out += t.text;
        else
            appendField(out, t, tm, static_cast<int>(ms));
    }
    return out;
}

std::optional<double> parseDate(std::string_view text, std::string_view pattern)
{
    std::vector<Token> tokens = tokenize(pattern);
    Scanner in(text);
    Fields f;
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        const Token& t = tokens[i];
        if (t.letter == 0) {
            if (!in.literal(t.text))
                return std::nullopt;
            continue;
        }
        // Digits that touch another digit field must have the exact width, or the first would take
        // them all. For "yyyyMMdd" and "20240305", y takes 4 and M takes 2; d comes last and takes
        // the remaining "05".
        bool exact = isNumericField(t) && i + 1 < tokens.size() && isNumericField(tokens[i + 1]);
        if (!readField(in, t, exact, f))
            return std::nullopt;
    }
    // Text left over after the last token is a mismatch, not something to ignore.
    if (!in.atEnd())
        return std::nullopt;
    // Done after all fields are read, so the AM/PM marker may stand before or after the hour. An h
    // or K field wins over H or k.
    if (f.hour12 >= 0)
        f.hour = f.hour12 + (f.pm ? 12 : 0);
    // The day can be checked only now, as month and year may follow it in the pattern. Without
    // this, mktime would turn 30 February into a day in March.
    if (f.year < 1 || f.year > 999999 || f.day > daysInMonth(f.year, f.month))
        return std::nullopt;

    tzset();
    std::tm tm {};
    tm.tm_year = static_cast<int>(f.year - 1900);
    tm.tm_mon = f.month - 1;
    tm.tm_mday = f.day;
    tm.tm_hour = f.hour;
    tm.tm_min = f.minute;
    tm.tm_sec = f.second;
    // A negative value lets mktime work out whether daylight saving applies.
    tm.tm_isdst = -1;
    // mktime rewrites tm, so the requested fields are kept for the check below.
    std::tm asked = tm;
    std::time_t t = mktime(&tm);
    if (t == static_cast<std::time_t>(-1)) {
        // -1 is also one second before 1970; tell it apart from failure.
        std::tm check {};
        if (!localtime_r(&t, &check) || !sameFields(check, asked))
            return std::nullopt;
    }
    // tm holds whole seconds only, so the fraction is added at the end.
    return static_cast<double>(t) + f.fraction;
}

std::string millisecondText(double secondsSince1970)
{
    char buffer[64];
    // Rounds to a whole number with no decimal point: 1.5 gives "1500". snprintf cuts anything
    // that would not fit the buffer.
    std::snprintf(buffer, sizeof buffer, "%0.0lf", secondsSince1970 * 1000);
    return buffer;
}

std::string formatHTTPDate(double secondsSince1970)
{
    if (!std::isfinite(secondsSince1970) || std::fabs(secondsSince1970) > maxSeconds)
        return {};
    // Rounding down rather than towards zero puts -0.5 in the last second of 1969.
    std::time_t t = static_cast<std::time_t>(std::floor(secondsSince1970));
    std::tm tm {};
    // The layout has room for exactly four year digits, so years outside 0 to 9999 give empty
    // text.
    if (!gmtime_r(&t, &tm) || tm.tm_year + 1900 > 9999 || tm.tm_year + 1900 < 0)
        return {};
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%s, %02d %s %04d %02d:%02d:%02d GMT",
        shortDays[static_cast<std::size_t>(tm.tm_wday)], tm.tm_mday,
        shortMonths[static_cast<std::size_t>(tm.tm_mon)], tm.tm_year + 1900, tm.tm_hour, tm.tm_min,
        tm.tm_sec);
    return buffer;
}

std::optional<double> parseHTTPDate(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    std::vector<std::string_view> parts = splitSpaces(text);
    int hour = 0, minute = 0, second = 0;

    // The number of parts, with the comma and "GMT" where they apply, picks one of three layouts.
    // Once a layout is picked, a bad part ends the parse without trying the others.
    if (parts.size() == 6 && parts[0].size() == 4 && parts[0].back() == ',' && parts[5] == "GMT") {
        // Sun, 06 Nov 1994 08:49:37 GMT
        auto day = digitsValue(parts[1]);
        auto month = monthIndex(parts[2]);
        auto year = digitsValue(parts[3]);
        // The day may have one digit, but the year must have four, so "94" is not taken for the
        // year 94.
        if (!isWeekday(parts[0].substr(0, 3), false) || !day || parts[1].size() > 2 || !month || !year
            || parts[3].size() != 4 || !readClock(parts[4], hour, minute, second))
            return std::nullopt;
        return utcSeconds(*year, *month, *day, hour, minute, second);
    }
    if (parts.size() == 4 && parts[0].size() > 1 && parts[0].back() == ',' && parts[3] == "GMT") {
        // Sunday, 06-Nov-94 08:49:37 GMT
        std::string_view date = parts[1];
        // The length and both hyphens are checked first, so the substr calls below stay in range.
        if (!isWeekday(parts[0].substr(0, parts[0].size() - 1), true) || date.size() != 9 || date[2] != '-'
            || date[6] != '-')
            return std::nullopt;
        auto day = digitsValue(date.substr(0, 2));
        auto month = monthIndex(date.substr(3, 3));
        auto twoDigits = digitsValue(date.substr(7, 2));
        if (!day || !month || !twoDigits || !readClock(parts[2], hour, minute, second))
            return std::nullopt;
        // A year that would lie more than 50 years ahead is the one a century earlier.
        long long now = currentYear();
        // With 2024 as the current year, 94 gives 2094, which is past 2074 and becomes 1994, while
        // 30 stays 2030.
        long long year = now - now % 100 + *twoDigits;
        if (year > now + 50)
            year -= 100;
        return utcSeconds(year, *month, *day, hour, minute, second);
    }
    if (parts.size() == 5) {
        // Sun Nov  6 08:49:37 1994
        auto month = monthIndex(parts[1]);
        auto day = digitsValue(parts[2]);
        auto year = digitsValue(parts[4]);
        if (!isWeekday(parts[0], false) || !month || !day || parts[2].size() > 2 || !year
            || parts[4].size() != 4 || !readClock(parts[3], hour, minute, second))
            return std::nullopt;
        return utcSeconds(*year, *month, *day, hour, minute, second);
    }
    return std::nullopt;
}

std::int64_t secondsBetween(double startSince1970, double endSince1970)
{
    // Cuts towards zero in both directions: 1.9 gives 1 and -1.9 gives -1. Two equal infinities
    // give NaN, which counts as no time between them.
    double d = std::trunc(endSince1970 - startSince1970);
    if (std::isnan(d))
        return 0;
    // Lies just below 2 to the power 63, about 9.22e18. Casting a larger double to a 64-bit
    // integer is undefined, so such differences, infinite ones included, become the largest or
    // smallest value instead.
    constexpr double limit = 9.2e18;
    if (d >= limit)
        return std::numeric_limits<std::int64_t>::max();
    if (d <= -limit)
        return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(d);
}

} // namespace fnd
