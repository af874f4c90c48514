/*
 * Reads the JSON settings file into the options of both providers. A missing text key becomes an
 * empty string, and the host and port of the weibo options keep their defaults.
 */
#include "ProviderSettings.h"

#include <nlohmann/json.hpp>

#include <fstream>

namespace oauthsvc {

std::string defaultSettingsFile()
{
    return std::string(RT_RESOURCES_DIR) + "/providers/providers.json";
}

std::optional<ProviderSettings> readProviderSettings(const std::string& file, std::string& error)
{
    std::ifstream in(file, std::ios::binary);
    // With exceptions off, bad JSON gives a discarded value, and a file that does not open gives
    // null. Neither is an object, so both end in the error below.
    const auto doc = in ? nlohmann::json::parse(in, nullptr, false) : nlohmann::json();
    if (!doc.is_object() || !doc["weibo"].is_object() || !doc["google"].is_object()) {
        error = "cannot read the provider settings " + file;
        return std::nullopt;
    }
    ProviderSettings settings;
    const auto& weibo = doc["weibo"];
    settings.weibo.consumerKey = weibo.value("consumerKey", "");
    settings.weibo.consumerSecret = weibo.value("consumerSecret", "");
    // Without "accounts" the list stays empty, and no sign-in can succeed.
    for (const auto& account : weibo.value("accounts", nlohmann::json::array()))
        settings.weibo.accounts.push_back({account.value("login", ""), account.value("password", ""),
            account.value("uid", ""), account.value("screenName", "")});
    const auto& google = doc["google"];
    settings.google.clientId = google.value("clientId", "");
    settings.google.clientSecret = google.value("clientSecret", "");
    settings.google.name = google.value("name", "");
    settings.google.picture = google.value("picture", "");
    return settings;
}

} // namespace oauthsvc
