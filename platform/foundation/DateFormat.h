#pragma once

// Dates as the application writes them: seconds since 1970 from a wall clock that tests can move, texts in
// the local time zone by date patterns, and HTTP dates in the POSIX locale. The local zone is re-read on
// every call, so a change of TZ takes effect at once; HTTP dates never depend on it.
//
// Pattern letters: yyyy yy y (year), MM M (month), MMM (short English month name), dd d (day), HH H (hour
// 0-23), hh h (hour 1-12), mm m (minute), ss s (second), SSS (milliseconds), a ("AM"/"PM"), EEE (short
// English weekday; EEEE and MMMM the full names), K (hour 0-11), k (hour 1-24). Text between single quotes is
// literal ('' is a quote); every other character, other letters included, stands for itself. Reading takes as
// many digits as are there, except that a number directly followed by another number field takes exactly as
// many digits as its letters ("yyyyMMddHHmmss"); "yy" reads a two-digit year into the century around now
// (80 years back, 20 ahead); "S" digits read as a fraction of a second; a weekday name is read, not checked.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace fnd {

// The current time in seconds since 1970-01-01 00:00:00 UTC: the wall time of the main run loop's clock
// (fnd::wallClock()), so a test's virtual clock moves it.
double nowSince1970();

// The local-time text of an instant by a date pattern. Instants the C library cannot represent give "".
std::string formatDate(double secondsSince1970, std::string_view pattern);
// Reads a local-time text that matches the whole pattern; none when it does not match or names no real date
// (month 13, 31 February). Fields the pattern lacks are taken from 1970-01-01 00:00:00.
std::optional<double> parseDate(std::string_view text, std::string_view pattern);

// "%0.0lf" of seconds * 1000: the milliseconds rounded to nearest, no decimal point.
std::string millisecondText(double secondsSince1970);

// "Sun, 06 Nov 1994 08:49:37 GMT".
std::string formatHTTPDate(double secondsSince1970);
// Reads an RFC 1123 date; also the RFC 850 ("Sunday, 06-Nov-94 08:49:37 GMT") and asctime ("Sun Nov  6
// 08:49:37 1994") forms that HTTP readers accept. None for anything else.
std::optional<double> parseHTTPDate(std::string_view text);

// Whole seconds from start to end (negative when end is earlier), fractions dropped toward zero.
std::int64_t secondsBetween(double startSince1970, double endSince1970);

} // namespace fnd
