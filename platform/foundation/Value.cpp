/*
 * Converts between the kinds a Value can hold and gives forgiving access to its contents. Each
 * coercion switches on the kind held: numbers are converted directly, clamped where the target is
 * narrower, and texts go to the free scanner of the same name, which reads a leading prefix and
 * ignores the rest. Read accessors answer a wrong kind or a missing entry with an empty or null
 * result, so lookups can be chained without checks. The mutable accessors instead replace a value
 * of another kind, dropping its old content.
 */
#include "foundation/Value.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace fnd {

namespace {

// A fixed set instead of std::isspace, which depends on the C locale and is undefined for negative
// char values.
bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

std::string_view skipBlanks(std::string_view s)
{
    std::size_t i = 0;
    while (i < s.size() && isBlank(s[i]))
        ++i;
    return s.substr(i);
}

// Converting a double outside the range of Int is undefined behavior, so NaN and both ends are
// settled before the cast. In between the cast truncates toward zero: -2.7 gives -2.
template<typename Int> Int clampDouble(double d)
{
    if (std::isnan(d))
        return 0;
    // For 64 bits the maximum rounds up to 2^63 as a double, one more than Int can hold, so
    // equality must clamp too.
    if (d >= static_cast<double>(std::numeric_limits<Int>::max()))
        return std::numeric_limits<Int>::max();
    if (d <= static_cast<double>(std::numeric_limits<Int>::min()))
        return std::numeric_limits<Int>::min();
    return static_cast<Int>(d);
}

// Reads one optional sign and then digits up to the first other character: " -12ab" gives -12,
// while "+-5" gives 0 because the second sign already ends the scan.
template<typename Int> Int scanInteger(std::string_view text)
{
    std::string_view s = skipBlanks(text);
    bool negative = false;
    if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
        negative = s[0] == '-';
        s.remove_prefix(1);
    }
    // Accumulate as a negative number so that the minimum is reachable, clamping once it overflows.
    constexpr Int min = std::numeric_limits<Int>::min();
    constexpr Int max = std::numeric_limits<Int>::max();
    Int acc = 0;
    bool overflow = false;
    for (char c : s) {
        if (c < '0' || c > '9')
            break;
        int digit = c - '0';
        if (!overflow) {
            // Tests whether acc * 10 - digit would fall below min, without computing it. With 32
            // bits and acc at -214748364, a digit 8 gives the limit -2147483640 / 10 = -214748364
            // and is accepted, reaching min exactly; a digit 9 gives -214748363 and overflows.
            if (acc < (min + digit) / 10)
                overflow = true;
            else
                acc = static_cast<Int>(acc * 10 - digit);
        }
    }
    if (overflow)
        return negative ? min : max;
    if (negative)
        return acc;
    // The minimum has no positive counterpart, so "2147483648" read as 32 bits becomes 2147483647
    // here instead of overflowing in the negation.
    return acc == min ? max : static_cast<Int>(-acc);
}

} // namespace

std::int32_t intValue(std::string_view text)
{
    return scanInteger<std::int32_t>(text);
}
std::int64_t longLongValue(std::string_view text)
{
    return scanInteger<std::int64_t>(text);
}

double doubleValue(std::string_view text)
{
    // Find the longest decimal prefix, then convert it with from_chars (free of the C locale). Hex floats,
    // "inf" and "nan" are not part of the foundation's decimal scanner.
    std::string_view s = skipBlanks(text);
    std::size_t end = 0;
    if (end < s.size() && (s[end] == '+' || s[end] == '-'))
        ++end;
    bool digits = false;
    while (end < s.size() && s[end] >= '0' && s[end] <= '9') {
        ++end;
        digits = true;
    }
    if (end < s.size() && s[end] == '.') {
        ++end;
        while (end < s.size() && s[end] >= '0' && s[end] <= '9') {
            ++end;
            digits = true;
        }
    }
    // A lone sign or point is not a number; ".5" and "5." both pass, since one digit on either
    // side is enough.
    if (!digits)
        return 0;
    if (end < s.size() && (s[end] == 'e' || s[end] == 'E')) {
        // The exponent is looked at with a separate index and taken only if a digit follows, so
        // "2e" and "2e+" still read as 2.
        std::size_t e = end + 1;
        if (e < s.size() && (s[e] == '+' || s[e] == '-'))
            ++e;
        if (e < s.size() && s[e] >= '0' && s[e] <= '9') {
            while (e < s.size() && s[e] >= '0' && s[e] <= '9')
                ++e;
            end = e;
        }
    }
    s = s.substr(0, end);
    // from_chars rejects a leading plus, so the sign is cut off here and put back at the end,
    // which also keeps the sign of "-0". The prefix holds at least one digit, so s[0] exists.
    bool negative = s[0] == '-';
    if (s[0] == '+' || s[0] == '-')
        s.remove_prefix(1);
    double d = 0;
    auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), d);
    // from_chars leaves d untouched when the number does not fit, so a result has to be chosen:
    // "1e999" becomes infinity.
    if (ec == std::errc::result_out_of_range) {
        std::size_t e = s.find_first_of("eE");
        bool underflow = e != std::string_view::npos && e + 1 < s.size() && s[e + 1] == '-';
        d = underflow ? 0.0 : std::numeric_limits<double>::infinity();
    }
    return negative ? -d : d;
}

bool boolValue(std::string_view text)
{
    std::string_view s = skipBlanks(text);
    if (!s.empty() && (s[0] == '+' || s[0] == '-'))
        s.remove_prefix(1);
    // Zeros are skipped so that the first other character decides: "007" is true through its 7,
    // but "0.5" stops at the point and is false.
    while (!s.empty() && s[0] == '0')
        s.remove_prefix(1);
    if (s.empty())
        return false;
    char c = s[0];
    return c == 'Y' || c == 'y' || c == 'T' || c == 't' || (c >= '1' && c <= '9');
}

std::string realText(double d)
{
    // printf's %.16g, but free of the C locale's decimal separator; %.17g where 16 digits would read back as
    // another number (the largest double would read back as infinity).
    char buf[40];
    // 0.1 reads back from 16 digits and stays "0.1". The sum 0.1 + 0.2 would print as "0.3", which
    // is another double, so the second pass gives "0.30000000000000004".
    for (int precision : {16, 17}) {
        auto [end, ec] = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::general, precision);
        if (ec != std::errc())
            return "0";
        double back = 0;
        auto read = std::from_chars(buf, end, back);
        // NaN differs even from itself, so it needs its own test to be accepted in the first pass.
        if (precision == 17 || std::isnan(d) || (read.ec == std::errc() && back == d))
            return std::string(buf, end);
    }
    return "0";
}

std::int32_t Value::intValue() const
{
    // type() is the variant's index cast to the enum, so the enumerators must keep the order of
    // the variant's alternatives; otherwise std::get in these switches would throw.
    switch (type()) {
    case Type::Bool:
        return std::get<bool>(m_v) ? 1 : 0;
    case Type::Integer: {
        auto i = std::get<std::int64_t>(m_v);
        if (i > std::numeric_limits<std::int32_t>::max())
            return std::numeric_limits<std::int32_t>::max();
        if (i < std::numeric_limits<std::int32_t>::min())
            return std::numeric_limits<std::int32_t>::min();
        return static_cast<std::int32_t>(i);
    }
    case Type::Real:
        return clampDouble<std::int32_t>(std::get<double>(m_v));
    case Type::String:
        // Qualified with the namespace because the plain name would find this member instead of
        // the text scanner.
        return fnd::intValue(std::get<std::string>(m_v));
    default:
        return 0;
    }
}

std::int64_t Value::longLongValue() const
{
    switch (type()) {
    case Type::Bool:
        return std::get<bool>(m_v) ? 1 : 0;
    case Type::Integer:
        return std::get<std::int64_t>(m_v);
    case Type::Real:
        return clampDouble<std::int64_t>(std::get<double>(m_v));
    case Type::String:
        return fnd::longLongValue(std::get<std::string>(m_v));
    default:
        return 0;
    }
}

double Value::doubleValue() const
{
    switch (type()) {
    case Type::Bool:
        return std::get<bool>(m_v) ? 1 : 0;
    case Type::Integer:
        // Integers beyond 2^53 may be rounded, since a double has 53 bits of precision.
        return static_cast<double>(std::get<std::int64_t>(m_v));
    case Type::Real:
        return std::get<double>(m_v);
    case Type::String:
        return fnd::doubleValue(std::get<std::string>(m_v));
    default:
        return 0;
    }
}

bool Value::boolValue() const
{
    switch (type()) {
    case Type::Bool:
        return std::get<bool>(m_v);
    case Type::Integer:
        return std::get<std::int64_t>(m_v) != 0;
    case Type::Real:
        // Any fraction counts, so the number 0.5 is true although the text "0.5" is false; NaN is
        // true as well.
        return std::get<double>(m_v) != 0;
    case Type::String:
        return fnd::boolValue(std::get<std::string>(m_v));
    default:
        return false;
    }
}

std::string Value::stringValue() const
{
    return textValue().value_or(std::string());
}

std::optional<std::string> Value::textValue() const
{
    switch (type()) {
    case Type::Bool:
        return std::string(std::get<bool>(m_v) ? "1" : "0");
    case Type::Integer:
        return std::to_string(std::get<std::int64_t>(m_v));
    case Type::Real:
        return realText(std::get<double>(m_v));
    case Type::String:
        return std::get<std::string>(m_v);
    default:
        return std::nullopt;
    }
}

// Returns a reference into this value, or to one shared empty text for other kinds. It must not be
// kept across a change of the value.
const std::string& Value::string() const
{
    static const std::string empty;
    const auto* s = std::get_if<std::string>(&m_v);
    return s ? *s : empty;
}

const fnd::Data& Value::data() const
{
    static const fnd::Data empty;
    const auto* d = std::get_if<fnd::Data>(&m_v);
    return d ? *d : empty;
}

// Other kinds give a zero Date, which looks the same as a stored 1970-01-01 00:00:00 UTC; check
// isDate() where that matters.
fnd::Date Value::date() const
{
    const auto* d = std::get_if<fnd::Date>(&m_v);
    return d ? *d : fnd::Date {};
}

const fnd::Array& Value::array() const
{
    static const fnd::Array empty;
    const auto* a = std::get_if<fnd::Array>(&m_v);
    return a ? *a : empty;
}

const fnd::Dictionary& Value::dictionary() const
{
    static const fnd::Dictionary empty;
    const auto* d = std::get_if<fnd::Dictionary>(&m_v);
    return d ? *d : empty;
}

// append() goes through here, so appending to a text or a dictionary discards it and starts a new
// array.
fnd::Array& Value::mutableArray()
{
    if (!isArray())
        m_v = fnd::Array {};
    return std::get<fnd::Array>(m_v);
}

fnd::Dictionary& Value::mutableDictionary()
{
    if (!isDictionary())
        m_v = fnd::Dictionary {};
    return std::get<fnd::Dictionary>(m_v);
}

// True also for a key that holds null, which operator[] cannot tell from a missing key.
bool Value::has(std::string_view key) const
{
    return find(key) != nullptr;
}

// The pointer leads into the map itself. Adding other keys leaves it valid, but erasing the entry
// or replacing the dictionary does not.
const Value* Value::find(std::string_view key) const
{
    const auto* d = std::get_if<fnd::Dictionary>(&m_v);
    if (!d)
        return nullptr;
    auto it = d->find(key);
    return it == d->end() ? nullptr : &it->second;
}

const Value& Value::operator[](std::string_view key) const
{
    const Value* v = find(key);
    return v ? *v : null();
}

// Unlike set(), this leaves a value of another kind as it is.
void Value::remove(std::string_view key)
{
    if (auto* d = std::get_if<fnd::Dictionary>(&m_v)) {
        auto it = d->find(key);
        if (it != d->end())
            d->erase(it);
    }
}

const Value& Value::operator[](std::size_t index) const
{
    const auto* a = std::get_if<fnd::Array>(&m_v);
    if (!a || index >= a->size())
        return null();
    return (*a)[index];
}

std::size_t Value::size() const
{
    switch (type()) {
    case Type::Array:
        return std::get<fnd::Array>(m_v).size();
    case Type::Dictionary:
        return std::get<fnd::Dictionary>(m_v).size();
    case Type::Data:
        return std::get<fnd::Data>(m_v).size();
    case Type::String:
        return std::get<std::string>(m_v).size();
    default:
        return 0;
    }
}

// The variant compares the kind first, so integer 1 and real 1.0 differ. A real NaN is unequal to
// itself, and so is an array or dictionary that contains one.
bool operator==(const Value& a, const Value& b)
{
    return a.m_v == b.m_v;
}

// One shared constant, so the lookups can return a reference even when there is no entry to refer
// to.
const Value& Value::null()
{
    static const Value v;
    return v;
}

} // namespace fnd
