/*
 * Handles UTF-8 text: trimming and case folding through ICU, percent-escaping and decoding, a
 * printf-like formatter and readable descriptions of Value trees. The formatter parses each
 * directive itself, converts the next argument to the type the conversion needs, and hands numbers
 * to the C library under a format it rebuilds, so the format and the passed type agree whatever
 * the caller wrote. Text conversions go through FormatArg::description(), which uses describe()
 * for objects. describe() and containerItem() call each other to walk nested containers.
 */
#include "foundation/Strings.h"

#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <limits>

namespace fnd {

namespace {

bool isSpace(UChar32 c)
{
    // Besides tab, this accepts the Unicode space separators, so a no-break space (U+00A0) or an
    // ideographic space (U+3000) is trimmed as well.
    return c == 0x09 || u_charType(c) == U_SPACE_SEPARATOR;
}

bool isSpaceOrNewline(UChar32 c)
{
    return isSpace(c) || (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029;
}

// Walks inward from both ends by whole code points, so a multi-byte character is never split. The
// predicate sees code points, while the indexes count bytes.
template<typename Pred> std::string trim(std::string_view text, Pred pred)
{
    const auto* s = reinterpret_cast<const uint8_t*>(text.data());
    const auto length = static_cast<int32_t>(text.size());
    int32_t begin = 0;
    while (begin < length) {
        int32_t next = begin;
        UChar32 c;
        U8_NEXT(s, next, length, c);
        // ICU yields a negative code point for malformed UTF-8; trimming stops there and the bad
        // bytes are kept.
        if (c < 0 || !pred(c))
            break;
        begin = next;
    }
    int32_t end = length;
    // Bounded by begin, so text made up entirely of trimmed characters ends with both indexes
    // equal and gives an empty string.
    while (end > begin) {
        int32_t prev = end;
        UChar32 c;
        U8_PREV(s, begin, prev, c);
        if (c < 0 || !pred(c))
            break;
        end = prev;
    }
    return std::string(text.substr(static_cast<std::size_t>(begin), static_cast<std::size_t>(end - begin)));
}

icu::UnicodeString unicode(std::string_view utf8)
{
    return icu::UnicodeString::fromUTF8(icu::StringPiece(utf8.data(), static_cast<int32_t>(utf8.size())));
}

bool isAsciiAlnum(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

std::string escape(std::string_view text, std::string_view kept)
{
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (const char ch : text) {
        // Bytes of 0x80 and above would be negative as a signed char and index outside the hex
        // table. As unsigned, 0xC3 gives 12 and 3, hence "%C3"; a two-byte character becomes two
        // escapes.
        const auto c = static_cast<unsigned char>(ch);
        if (isAsciiAlnum(c) || kept.find(ch) != std::string_view::npos) {
            out.push_back(ch);
        } else {
            out.push_back('%');
            out.push_back(hex[c >> 4]);
            out.push_back(hex[c & 0x0F]);
        }
    }
    return out;
}

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

bool isUtf8(std::string_view text)
{
    const auto* s = reinterpret_cast<const uint8_t*>(text.data());
    const auto length = static_cast<int32_t>(text.size());
    for (int32_t i = 0; i < length;) {
        UChar32 c;
        U8_NEXT(s, i, length, c);
        if (c < 0)
            return false;
    }
    return true;
}

void appendCodePoint(std::string& out, std::uint32_t c)
{
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
        return;
    }
    icu::UnicodeString(static_cast<UChar32>(c)).toUTF8String(out);
}

// The format must hold exactly one conversion, matching the type of value. The first snprintf only
// measures; the buffer gets one more byte for the terminator, which the final resize drops. An
// error or an empty result gives an empty string.
std::string snprintfText(const std::string& printfFormat, auto value)
{
    const int needed = std::snprintf(nullptr, 0, printfFormat.c_str(), value);
    if (needed <= 0)
        return {};
    std::string out(static_cast<std::size_t>(needed) + 1, '\0');
    std::snprintf(out.data(), out.size(), printfFormat.c_str(), value);
    out.resize(static_cast<std::size_t>(needed));
    return out;
}

// Pads a text to a printf width (for "%@", which the C library does not know).
std::string padded(std::string text, int width, bool left)
{
    // Width is counted in UTF-16 units, not bytes: two Chinese characters take six bytes but two
    // units, so a width of 5 adds three spaces.
    const auto units = static_cast<int>(utf16Length(text));
    if (width <= units)
        return text;
    const std::string fill(static_cast<std::size_t>(width - units), ' ');
    return left ? text + fill : fill + text;
}

std::string dateDescription(double seconds)
{
    // Rounds down rather than toward zero, so half a second before 1970 shows as 23:59:59 of the
    // day before, not as midnight.
    const auto t = static_cast<std::time_t>(std::floor(seconds));
    std::tm tm {};
    gmtime_r(&t, &tm);
    char text[40];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S +0000", &tm);
    return text;
}

std::string containerItem(const Value& v)
{
    if (!v.isString())
        return describe(v);
    const std::string& s = v.string();
    // An empty string is quoted too, since it would otherwise vanish from the listing.
    bool plain = !s.empty();
    for (const char c : s)
        plain = plain && (isAsciiAlnum(static_cast<unsigned char>(c)) || c == '_' || c == '.');
    return plain ? s : "\"" + s + "\"";
}

} // namespace

std::size_t utf16Length(std::string_view utf8)
{
    return static_cast<std::size_t>(unicode(utf8).length());
}

std::string trimWhitespace(std::string_view text)
{
    return trim(text, isSpace);
}

std::string trimWhitespaceAndNewlines(std::string_view text)
{
    return trim(text, isSpaceOrNewline);
}

bool hasPrefixIgnoringCase(std::string_view text, std::string_view prefix)
{
    icu::UnicodeString folded = unicode(text);
    icu::UnicodeString foldedPrefix = unicode(prefix);
    // Both sides are folded because full folding can change the length: "ß" folds to "ss", so
    // "STRASSE" has the prefix "straß".
    folded.foldCase(U_FOLD_CASE_DEFAULT);
    foldedPrefix.foldCase(U_FOLD_CASE_DEFAULT);
    return folded.startsWith(foldedPrefix);
}

bool equalsIgnoringAsciiCase(std::string_view a, std::string_view b)
{
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    // The sizes must be compared first: this form of std::equal reads as many characters from b as
    // a holds. Non-ASCII bytes have to match exactly.
    return a.size() == b.size()
        && std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return lower(x) == lower(y); });
}

std::string percentEscapeStrict(std::string_view text)
{
    return escape(text, "-._~");
}

std::string percentEscapeLenient(std::string_view text)
{
    // Leaves URL delimiters alone so that a whole address keeps its structure. "%" is not among
    // the kept characters, so text already holding "%20" comes out with "%2520".
    return escape(text, "!$&'()*+,-./:;=?@_~");
}

std::string fileURLWithPath(std::string_view path)
{
    return "file://" + escape(path, "-._~/");
}

std::optional<std::string> percentDecode(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out.push_back(text[i]);
            continue;
        }
        // Two digits must follow the percent sign: "%4" fails here, while "%41" passes and decodes
        // to "A".
        if (i + 2 >= text.size())
            return std::nullopt;
        const int high = hexDigit(text[i + 1]);
        const int low = hexDigit(text[i + 2]);
        if (high < 0 || low < 0)
            return std::nullopt;
        out.push_back(static_cast<char>(high * 16 + low));
        i += 2;
    }
    // Checked only once everything is decoded, because one character may span several escapes:
    // "%E4%B8%AD" is valid as a whole, "%E4" alone is not.
    if (!isUtf8(out))
        return std::nullopt;
    return out;
}

std::string FormatArg::description() const
{
    switch (m_kind) {
    case Kind::Text:
        return std::string(m_text);
    case Kind::Signed:
        return std::to_string(m_signed);
    case Kind::Unsigned:
        return std::to_string(m_unsigned);
    case Kind::Real:
        return realText(m_real);
    case Kind::Object:
        return describe(*m_value);
    }
    return {};
}

std::int64_t FormatArg::asSigned() const
{
    switch (m_kind) {
    case Kind::Text:
        return longLongValue(m_text);
    case Kind::Signed:
        return m_signed;
    case Kind::Unsigned:
        return static_cast<std::int64_t>(m_unsigned);
    case Kind::Real:
        return Value(m_real).longLongValue();
    case Kind::Object:
        return m_value->longLongValue();
    }
    return 0;
}

std::uint64_t FormatArg::asUnsigned() const
{
    // Unsigned arguments are read directly to keep values above the signed range. The others go
    // through asSigned() and wrap, so -1 becomes 18446744073709551615.
    return m_kind == Kind::Unsigned ? m_unsigned : static_cast<std::uint64_t>(asSigned());
}

double FormatArg::asReal() const
{
    switch (m_kind) {
    case Kind::Text:
        return doubleValue(m_text);
    case Kind::Signed:
        return static_cast<double>(m_signed);
    case Kind::Unsigned:
        return static_cast<double>(m_unsigned);
    case Kind::Real:
        return m_real;
    case Kind::Object:
        return m_value->doubleValue();
    }
    return 0;
}

std::string formatArgs(std::string_view fmt, std::initializer_list<FormatArg> args)
{
    std::string out;
    // Advances by one for each conversion that takes an argument. When the arguments run out, text
    // conversions print "(null)" and numeric ones use zero; surplus arguments are ignored.
    auto next = args.begin();
    std::size_t i = 0;
    while (i < fmt.size()) {
        const std::size_t percent = fmt.find('%', i);
        out.append(fmt.substr(i, percent == std::string_view::npos ? std::string_view::npos : percent - i));
        if (percent == std::string_view::npos)
            break;
        // Scan "%[flags][width][.precision][length]conversion".
        std::size_t j = percent + 1;
        const std::size_t flagsStart = j;
        while (j < fmt.size() && std::string_view("-+ 0#'").find(fmt[j]) != std::string_view::npos)
            ++j;
        const std::string_view flags = fmt.substr(flagsStart, j - flagsStart);
        const std::size_t widthStart = j;
        while (j < fmt.size() && fmt[j] >= '0' && fmt[j] <= '9')
            ++j;
        const std::string_view width = fmt.substr(widthStart, j - widthStart);
        std::string_view precision;
        if (j < fmt.size() && fmt[j] == '.') {
            const std::size_t precisionStart = j;
            ++j;
            while (j < fmt.size() && fmt[j] >= '0' && fmt[j] <= '9')
                ++j;
            // Keeps the leading dot so it can be pasted back into the rebuilt format; for "%.2f"
            // this is ".2".
            precision = fmt.substr(precisionStart, j - precisionStart);
        }
        const std::size_t lengthStart = j;
        while (j < fmt.size() && std::string_view("hlqzjtL").find(fmt[j]) != std::string_view::npos)
            ++j;
        const std::string_view length = fmt.substr(lengthStart, j - lengthStart);
        // The text ended inside a directive, so its characters are copied as they stand.
        if (j >= fmt.size()) {
            out.append(fmt.substr(percent));
            break;
        }
        const char conversion = fmt[j];
        i = j + 1;
        // The length modifier is left out on purpose: each numeric case below appends the one that
        // fits the type it really passes.
        const std::string head = "%" + std::string(flags) + std::string(width) + std::string(precision);
        const int fieldWidth = std::atoi(std::string(width).c_str());
        const bool leftAligned = flags.find('-') != std::string_view::npos;
        // A single "l" is not wide, so "%ld" is cut to 32 bits just like "%d".
        const bool wide = length == "ll" || length == "q" || length == "z" || length == "j" || length == "t";
        const FormatArg* arg = nullptr;
        if (conversion != '%' && next != args.end())
            arg = next++;

        switch (conversion) {
        case '%':
            out.push_back('%');
            break;
        case '@':
        case 's': {
            std::string text = arg ? arg->description() : "(null)";
            // Skips the dot before reading the number: "%.3s" turns "abcdef" into "abc". For "%@"
            // a precision has no effect.
            if (!precision.empty() && conversion == 's')
                text = text.substr(
                    0, static_cast<std::size_t>(std::atoi(std::string(precision.substr(1)).c_str())));
            out += padded(std::move(text), fieldWidth, leftAligned);
            break;
        }
        case 'd':
        case 'i': {
            std::int64_t v = arg ? arg->asSigned() : 0;
            // Narrows as the length modifier demands before widening again for printing: 300 under
            // "%hhd" prints 44, and 4294967295 under "%d" prints -1.
            if (length == "hh")
                v = static_cast<std::int8_t>(v);
            else if (length == "h")
                v = static_cast<std::int16_t>(v);
            else if (!wide)
                v = static_cast<std::int32_t>(v);
            out += snprintfText(head + "lld", static_cast<long long>(v));
            break;
        }
        case 'u':
        case 'x':
        case 'X':
        case 'o': {
            std::uint64_t v = arg ? arg->asUnsigned() : 0;
            // Narrowing decides how a negative argument looks: -1 prints eight f digits under "%x"
            // and sixteen under "%llx".
            if (length == "hh")
                v = static_cast<std::uint8_t>(v);
            else if (length == "h")
                v = static_cast<std::uint16_t>(v);
            else if (!wide)
                v = static_cast<std::uint32_t>(v);
            out += snprintfText(head + "ll" + conversion, static_cast<unsigned long long>(v));
            break;
        }
        case 'f':
        case 'F':
        case 'e':
        case 'E':
        case 'g':
        case 'G':
        case 'a':
        case 'A':
            // Any length modifier is dropped, "L" included, because the value passed is a double.
            out += snprintfText(head + conversion, arg ? arg->asReal() : 0.0);
            break;
        case 'c':
        case 'C': {
            std::string text;
            appendCodePoint(text, static_cast<std::uint32_t>(arg ? arg->asUnsigned() : 0) & 0x1FFFFF);
            out += padded(std::move(text), fieldWidth, leftAligned);
            break;
        }
        default:
            // An unknown conversion is printed verbatim and hands its argument back for the next
            // directive: "%y %d" with 5 gives "%y 5".
            if (arg)
                --next;
            out.append(fmt.substr(percent, i - percent));
            break;
        }
    }
    return out;
}

std::string describe(const Value& v)
{
    switch (v.type()) {
    case Value::Type::Null:
        return "(null)";
    case Value::Type::Data: {
        static constexpr char hex[] = "0123456789abcdef";
        std::string text = "<";
        const Data& bytes = v.data();
        for (std::size_t k = 0; k < bytes.size(); ++k) {
            // A space separates each group of four bytes, so five bytes DE AD BE EF 01 read
            // "<deadbeef 01>".
            if (k > 0 && k % 4 == 0)
                text.push_back(' ');
            text.push_back(hex[bytes[k] >> 4]);
            text.push_back(hex[bytes[k] & 0x0F]);
        }
        return text + ">";
    }
    case Value::Type::Date:
        return dateDescription(v.date().secondsSince1970);
    case Value::Type::Array: {
        std::string text = "(";
        const char* separator = "";
        for (const Value& item : v.array()) {
            text += separator + containerItem(item);
            separator = ", ";
        }
        return text + ")";
    }
    case Value::Type::Dictionary: {
        std::string text = "{";
        // Wrapping the key in a Value gives keys the same quoting rule as items.
        for (const auto& [key, item] : v.dictionary())
            text += containerItem(Value(key)) + " = " + containerItem(item) + "; ";
        // Drops the space after the last semicolon, giving "{a = x; b = y;}". An empty dictionary
        // has only its brace here and stays "{}".
        if (text.size() > 1)
            text.pop_back();
        return text + "}";
    }
    // A string described on its own lands here and stays unquoted; quotes are added only inside
    // containers.
    default:
        return v.stringValue();
    }
}

} // namespace fnd
