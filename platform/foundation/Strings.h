#pragma once

// Text helpers with the phone's semantics: lengths in UTF-16 units, Unicode white space, case folding,
// the two URL escaping forms the request signer mixes, and printf-style formatting of the application's
// format texts. format() is type-checked: "%@" takes any argument (texts as they are, numbers and values by
// their description), numeric conversions go through the C library so that rounding and padding are C's.

#include "foundation/Value.h"

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

namespace fnd {

// Number of UTF-16 code units of a UTF-8 text (an invalid byte counts as one unit).
std::size_t utf16Length(std::string_view utf8);

// Removes Unicode space separators and tab from both ends.
std::string trimWhitespace(std::string_view text);
// Removes white space and line breaks (LF, VT, FF, CR, NEL, line and paragraph separators) from both ends.
std::string trimWhitespaceAndNewlines(std::string_view text);

// Whether text begins with prefix when both are case-folded (full Unicode folding).
bool hasPrefixIgnoringCase(std::string_view text, std::string_view prefix);
// Equality with only the ASCII letters compared without case, for protocol words (header field names, month
// names of dates).
bool equalsIgnoringAsciiCase(std::string_view a, std::string_view b);

// Every byte except ASCII letters, digits and "-._~" becomes %XX (upper-case hex).
std::string percentEscapeStrict(std::string_view text);
// As above, but ASCII letters, digits and "!$&'()*+,-./:;=?@_~" stay.
std::string percentEscapeLenient(std::string_view text);
// "file://" and the path with every byte of its components escaped as percentEscapeStrict does; "/" stays.
std::string fileURLWithPath(std::string_view path);
// Replaces %XX escapes by their bytes; "+" stays "+". None when an escape is malformed or the result is not
// UTF-8.
std::optional<std::string> percentDecode(std::string_view text);

// One argument of format(): a text, an integer, a real or a Value.
class FormatArg {
public:
    enum class Kind { Text, Signed, Unsigned, Real, Object };

    FormatArg(const char* s)
        : m_kind(Kind::Text)
        , m_text(s ? s : "(null)")
    {
    }
    FormatArg(std::string_view s)
        : m_kind(Kind::Text)
        , m_text(s)
    {
    }
    FormatArg(const std::string& s)
        : m_kind(Kind::Text)
        , m_text(s)
    {
    }
    FormatArg(const Value& v)
        : m_kind(Kind::Object)
        , m_value(&v)
    {
    }
    FormatArg(bool b)
        : m_kind(Kind::Signed)
        , m_signed(b ? 1 : 0)
    {
    }
    FormatArg(char c)
        : m_kind(Kind::Signed)
        , m_signed(static_cast<unsigned char>(c))
    {
    }
    template<typename T>
    requires(
        std::is_integral_v<T>&& std::is_signed_v<T> && !std::is_same_v<T, bool> && !std::is_same_v<T, char>)
        FormatArg(T i)
        : m_kind(Kind::Signed)
        , m_signed(i)
    {
    }
    template<typename T>
    requires(std::is_integral_v<T>&& std::is_unsigned_v<T> && !std::is_same_v<T, bool>) FormatArg(T u)
        : m_kind(Kind::Unsigned)
        , m_unsigned(u)
    {
    }
    FormatArg(double d)
        : m_kind(Kind::Real)
        , m_real(d)
    {
    }
    FormatArg(float f)
        : m_kind(Kind::Real)
        , m_real(f)
    {
    }

    Kind kind() const { return m_kind; }
    // The argument as "%@" shows it.
    std::string description() const;
    std::int64_t asSigned() const;
    std::uint64_t asUnsigned() const;
    double asReal() const;

private:
    Kind m_kind {Kind::Text};
    std::string_view m_text;
    std::int64_t m_signed {0};
    std::uint64_t m_unsigned {0};
    double m_real {0};
    const Value* m_value {nullptr};
};

// The format text with its conversions filled from args in order. Supported: "%@", "%d" "%i" "%u" "%x"
// "%X" "%o" "%c" "%s" "%f" "%e" "%g" with flags, width, precision and the length modifiers hh h l ll q z;
// "%%". Without "ll"/"q"/"z" an integer conversion takes 32 bits, as the phone's int and long do. A missing
// argument shows as "(null)" for "%@" and "%s" and as 0 otherwise; an unknown conversion is copied as is.
std::string formatArgs(std::string_view fmt, std::initializer_list<FormatArg> args);

template<typename... Args> std::string format(std::string_view fmt, const Args&... args)
{
    return formatArgs(fmt, {FormatArg(args)...});
}

// A Value as "%@" shows it: texts as they are, numbers as the foundation prints them, null as "(null)",
// containers, data and dates in a short foundation-like description.
std::string describe(const Value& v);

} // namespace fnd
