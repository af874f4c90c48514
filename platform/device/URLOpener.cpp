/*
 * Accepts an address only when its scheme is registered with the current device root, and writes
 * accepted ones to a journal. openURL asks canOpenURL first, then appends a dictionary whose
 * "open" event and "url" key openedURLs uses to read the addresses back, so both must keep the
 * same names. URLOpener itself holds no data.
 */
#include "device/URLOpener.h"

#include "device/DeviceRoot.h"
#include "device/Recorders.h"
#include "foundation/Strings.h"

#include <algorithm>
#include <cctype>

namespace dev {

namespace {

const Journal& journal()
{
    static const Journal urls("urls");
    return urls;
}

// The scheme of an address in lower case, or empty when it has none.
std::string schemeOf(std::string_view url)
{
    // Only the part before the first colon is checked: "Tel:123" gives "tel", while ":x", "1a:x"
    // and "a b:x" give an empty scheme, which canOpenURL refuses.
    const auto colon = url.find(':');
    if (colon == std::string_view::npos || colon == 0)
        return {};
    std::string scheme;
    for (std::size_t i = 0; i < colon; ++i) {
        const auto c = static_cast<unsigned char>(url[i]);
        const bool ok = std::isalpha(c) || (i > 0 && (std::isdigit(c) || c == '+' || c == '-' || c == '.'));
        if (!ok)
            return {};
        scheme.push_back(static_cast<char>(std::tolower(c)));
    }
    return scheme;
}

} // namespace

URLOpener& URLOpener::shared()
{
    static URLOpener opener;
    return opener;
}

bool URLOpener::canOpenURL(std::string_view url) const
{
    const std::string scheme = schemeOf(url);
    if (scheme.empty() || !DeviceRoot::hasCurrent())
        return false;
    const auto schemes = DeviceRoot::current().urlSchemes();
    return std::any_of(schemes.begin(), schemes.end(),
        [&](const std::string& registered) { return fnd::equalsIgnoringAsciiCase(registered, scheme); });
}

bool URLOpener::openURL(std::string_view url)
{
    if (!canOpenURL(url))
        return false;
    return journal().append(fnd::Value::dictionary({{"event", "open"}, {"url", url}}));
}

std::vector<std::string> URLOpener::openedURLs() const
{
    return journal().texts("open", "url");
}

} // namespace dev
