/*
 * Checks typed text by compiling an ICU pattern and demanding that it cover the whole input, not
 * just a part of it; a pattern that fails to compile counts as no match.
 */
#include "pages/signin/InputChecks.h"

#include <unicode/regex.h>
#include <unicode/unistr.h>

#include <memory>

namespace inputchecks {

bool matchesWhole(std::string_view pattern, std::string_view text)
{
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexPattern> compiled(icu::RegexPattern::compile(
        icu::UnicodeString::fromUTF8(icu::StringPiece(pattern.data(), static_cast<int32_t>(pattern.size()))),
        0, status));
    if (U_FAILURE(status))
        return false;
    // The matcher refers to this string rather than copying it, so the string has to outlive the
    // matcher.
    const icu::UnicodeString input
        = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    std::unique_ptr<icu::RegexMatcher> matcher(compiled->matcher(input, status));
    return U_SUCCESS(status) && matcher->matches(status) && U_SUCCESS(status);
}

bool isEmailAddress(std::string_view text)
{
    return matchesWhole(R"(^[-+.\w]{1,64}@[-.\w]{1,64}\.[-.\w]{2,6}$)", text);
}

bool isPhoneNumber(std::string_view text)
{
    // 15012345678 passes, while 15412345678 fails because [0-35-9] leaves out 4.
    return matchesWhole("^1(3[0-9]|5[0-35-9]|8[023689]|47)[0-9]{8}$", text);
}

} // namespace inputchecks
