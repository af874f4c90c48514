#pragma once

// dev::URLOpener: the system's "open this address" service. Only the schemes the device profile registers
// ("URLSchemes") can be opened; an opened address is recorded in the "urls" journal of the current root.

#include <string>
#include <string_view>
#include <vector>

namespace dev {

class URLOpener {
public:
    static URLOpener& shared();
    // Whether the address has a scheme registered on the device (compared ignoring case).
    bool canOpenURL(std::string_view url) const;
    // Opens (records) the address when it can; false otherwise.
    bool openURL(std::string_view url);
    std::vector<std::string> openedURLs() const;
};

} // namespace dev
