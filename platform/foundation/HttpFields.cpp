/*
 * Both readers work through a string_view taken by value: the helpers cut blanks and digits off
 * its front, so what remains is always the part not yet read. A result is given only when the
 * whole field was consumed and its numbers agree with each other. Nothing is allocated, and bad
 * input gives none.
 */
#include "foundation/HttpFields.h"

#include <charconv>

namespace fnd::http {

namespace {

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

void skipBlanks(std::string_view& text)
{
    while (!text.empty() && isBlank(text.front()))
        text.remove_prefix(1);
}

// Leading decimal digits as a non-negative number; none when there are none or they overflow.
std::optional<std::int64_t> takeNumber(std::string_view& text)
{
    // The digits are counted first because from_chars would also take a minus sign. The view moves
    // only on success.
    std::size_t digits = 0;
    while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9')
        ++digits;
    if (digits == 0)
        return std::nullopt;
    std::int64_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + digits, value);
    if (ec != std::errc() || end != text.data() + digits)
        return std::nullopt;
    text.remove_prefix(digits);
    return value;
}

// The prefix must be given in lower case, since only the text is lowered.
bool startsWithIgnoringCase(std::string_view text, std::string_view prefix)
{
    if (text.size() < prefix.size())
        return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        if (c != prefix[i])
            return false;
    }
    return true;
}

} // namespace

std::optional<std::int64_t> contentLength(std::string_view field)
{
    std::optional<std::int64_t> length;
    for (;;) {
        skipBlanks(field);
        const auto value = takeNumber(field);
        skipBlanks(field);
        // A number must follow each comma, so "10," gives none, as does an empty field.
        if (!value || (length && *length != *value))
            return std::nullopt;
        length = value;
        if (field.empty())
            return length;
        if (field.front() != ',')
            return std::nullopt;
        field.remove_prefix(1);
    }
}

std::optional<ByteRange> contentRange(std::string_view field)
{
    skipBlanks(field);
    if (!startsWithIgnoringCase(field, "bytes"))
        return std::nullopt;
    field.remove_prefix(5);
    skipBlanks(field);
    const auto first = takeNumber(field);
    skipBlanks(field);
    if (!first || field.empty() || field.front() != '-')
        return std::nullopt;
    field.remove_prefix(1);
    skipBlanks(field);
    std::optional<std::int64_t> last;
    // With no digits before the slash the last position stays open: "bytes 5-/10" ends at 9.
    if (!field.empty() && field.front() != '/') {
        last = takeNumber(field);
        if (!last)
            return std::nullopt;
        skipBlanks(field);
    }
    if (field.empty() || field.front() != '/')
        return std::nullopt;
    field.remove_prefix(1);
    skipBlanks(field);
    const auto full = takeNumber(field);
    skipBlanks(field);
    // Requiring first < full also means full is at least 1, so full - 1 cannot be negative.
    if (!full || !field.empty() || *first >= *full)
        return std::nullopt;
    ByteRange range {*first, last.value_or(*full - 1), *full};
    if (range.last < range.first || range.last >= range.full)
        return std::nullopt;
    return range;
}

} // namespace fnd::http
