/*
 * Answers from the user defaults whether an account is bound and under which screen name, and
 * clears those entries together with the keychain token.
 */
#include "model/WeiboAccount.h"

#include "foundation/Keychain.h"
#include "foundation/UserDefaults.h"

namespace {

// Entries already on a device are found by these exact texts, so a changed key would leave old
// ones unseen and unremoved.
constexpr const char* kUserName = "sina_username";
constexpr const char* kScreenName = "screen_name";
constexpr const char* kToken = "authData";

} // namespace

bool WeiboAccount::isBound()
{
    return !fnd::UserDefaults::standard().objectForKey(kUserName).isNull();
}

std::optional<std::string> WeiboAccount::screenName()
{
    auto& defaults = fnd::UserDefaults::standard();
    if (defaults.objectForKey(kScreenName).isNull())
        return std::nullopt;
    return defaults.objectForKey(kScreenName).stringValue();
}

void WeiboAccount::forget()
{
    fnd::Keychain::shared().remove(kToken, kToken);
    auto& defaults = fnd::UserDefaults::standard();
    defaults.removeObjectForKey(kUserName);
    defaults.removeObjectForKey(kScreenName);
    defaults.synchronize();
}
