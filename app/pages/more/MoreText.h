#pragma once

// The account pages' regular expressions (ICU), as the application writes them.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace moretext {

// The groups of the first match of the pattern in the text (group 0 the whole match); none without a
// match or for a pattern that does not compile.
std::optional<std::vector<std::string>> firstMatch(std::string_view pattern, std::string_view text);

} // namespace moretext
