#include "pages/more/MoreText.h"

#include <unicode/regex.h>
#include <unicode/unistr.h>

#include <memory>

namespace moretext {

std::optional<std::vector<std::string>> firstMatch(std::string_view pattern, std::string_view text)
{
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexPattern> compiled(
        icu::RegexPattern::compile(icu::UnicodeString::fromUTF8(icu::StringPiece(
                                       pattern.data(), static_cast<std::int32_t>(pattern.size()))),
            0, status));
    if (U_FAILURE(status) || !compiled)
        return std::nullopt;
    const icu::UnicodeString input
        = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size())));
    std::unique_ptr<icu::RegexMatcher> matcher(compiled->matcher(input, status));
    if (U_FAILURE(status) || !matcher->find(status) || U_FAILURE(status))
        return std::nullopt;
    std::vector<std::string> groups;
    for (std::int32_t i = 0; i <= matcher->groupCount(); ++i) {
        std::string group;
        matcher->group(i, status).toUTF8String(group);
        groups.push_back(std::move(group));
    }
    if (U_FAILURE(status))
        return std::nullopt;
    return groups;
}

} // namespace moretext
