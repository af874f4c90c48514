#include "common/WebAddress.h"

#include <algorithm>
#include <cctype>
#include <string>

bool isWebAddress(std::string_view address)
{
    const auto colon = address.find(':');
    if (colon == std::string_view::npos || address.substr(colon).rfind("://", 0) != 0)
        return false;
    std::string scheme(address.substr(0, colon));
    // The unsigned char parameter matters: tolower is undefined for negative char values, which
    // non-ASCII bytes can be.
    std::transform(scheme.begin(), scheme.end(), scheme.begin(),
        [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return scheme == "http" || scheme == "https";
}
