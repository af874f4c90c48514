/*
 * Passes both arguments straight to a temporary TextPattern and returns its groups.
 */
#include "pages/more/MoreText.h"

#include "common/TextPattern.h"

namespace moretext {

std::optional<std::vector<std::string>> firstMatch(std::string_view pattern, std::string_view text)
{
    return TextPattern(pattern).firstMatch(text);
}

} // namespace moretext
