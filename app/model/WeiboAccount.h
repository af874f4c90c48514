#pragma once

// WeiboAccount: the Weibo account bound on this device, as the Weibo wrapper's token store keeps it: the
// user id "sina_username" (its presence means an account is bound) and the screen name "screen_name" in the
// user defaults, the access-token reply "authData" in the keychain. Forgetting the account removes all
// three, so no token stays behind once the user has cancelled the binding or signed out. Main thread only.

#include <optional>
#include <string>

class WeiboAccount {
public:
    WeiboAccount() = delete;

    static bool isBound();
    static std::optional<std::string> screenName();
    // Removes the token, the user id and the screen name and writes the defaults out.
    static void forget();
};
