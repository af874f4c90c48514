/*
 * Text enters as UTF-8, is converted to ICU's UTF-16 strings for matching, and each group is
 * converted back. The compiled pattern is only read after construction; every search creates its
 * own matcher, which holds the search state.
 */
#include "common/TextPattern.h"

#include <unicode/regex.h>
#include <unicode/unistr.h>

namespace {

icu::UnicodeString unicode(std::string_view text)
{
    // The length is passed explicitly because a string_view need not end in a zero byte.
    return icu::UnicodeString::fromUTF8(
        icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size())));
}

} // namespace

TextPattern::TextPattern(std::string_view pattern)
{
    UErrorCode status = U_ZERO_ERROR;
    m_pattern.reset(icu::RegexPattern::compile(unicode(pattern), 0, status));
    if (U_FAILURE(status))
        m_pattern.reset();
}

// Defined here, where RegexPattern is a complete type; the header only declares it, and unique_ptr
// could not delete it there.
TextPattern::~TextPattern() = default;

std::optional<std::vector<std::string>> TextPattern::firstMatch(std::string_view text) const
{
    if (!m_pattern)
        return std::nullopt;
    UErrorCode status = U_ZERO_ERROR;
    // The matcher refers to this string instead of copying it, so the string must outlive the
    // matcher.
    const icu::UnicodeString input = unicode(text);
    std::unique_ptr<icu::RegexMatcher> matcher(m_pattern->matcher(input, status));
    if (U_FAILURE(status) || !matcher->find(status) || U_FAILURE(status))
        return std::nullopt;
    std::vector<std::string> groups;
    // groupCount leaves out group 0, hence the <=. A group that took no part in the match gives an
    // empty text, so indexes still follow the pattern. A failed status carries through the
    // remaining calls, so one check after the loop is enough.
    for (std::int32_t i = 0; i <= matcher->groupCount(); ++i) {
        std::string group;
        matcher->group(i, status).toUTF8String(group);
        groups.push_back(std::move(group));
    }
    if (U_FAILURE(status))
        return std::nullopt;
    return groups;
}
