#pragma once

// TextPattern: an ICU regular expression compiled once, for the application's searches in texts and file
// names. One compiled pattern may serve several searches at once, on any thread.

#include <unicode/uversion.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

U_NAMESPACE_BEGIN
class RegexPattern;
U_NAMESPACE_END

class TextPattern {
public:
    // A pattern that does not compile finds nothing.
    explicit TextPattern(std::string_view pattern);
    ~TextPattern();
    TextPattern(const TextPattern&) = delete;
    TextPattern& operator=(const TextPattern&) = delete;

    // The groups of the first match in the text (group 0 the whole match); none without a match or for a
    // pattern that did not compile.
    std::optional<std::vector<std::string>> firstMatch(std::string_view text) const;

private:
    std::unique_ptr<icu::RegexPattern> m_pattern;
};
