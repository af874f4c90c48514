/*
 * Copies the name into a string and hands it, with the sender and user info, to the default
 * centre.
 */
#include "ui/Notifications.h"

#include "foundation/NotificationCenter.h"

#include <string>

namespace ui::detail {

void postNotification(std::string_view name, const void* sender, fnd::Value userInfo)
{
    fnd::NotificationCenter::defaultCenter().post(std::string(name), sender, std::move(userInfo));
}

} // namespace ui::detail
