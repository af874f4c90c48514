#pragma once

// The values both providers share with the device's settings (consumer key and secret, client id and
// secret, the accounts they know), read from resources/providers/providers.json.

#include "GoogleProvider.h"
#include "WeiboProvider.h"

#include <optional>
#include <string>

namespace oauthsvc {

struct ProviderSettings {
    WeiboOptions weibo;
    GoogleOptions google;
};

std::string defaultSettingsFile();
std::optional<ProviderSettings> readProviderSettings(const std::string& file, std::string& error);

} // namespace oauthsvc
