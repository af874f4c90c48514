/*
 * Reads the SIM and carrier values from the shared settings on each call, so changes show at once;
 * the settings must be open.
 */
#include "device/Telephony.h"

#include "foundation/Settings.h"

namespace dev {

std::string Telephony::mobileCountryCode()
{
    return fnd::Settings::shared().string("MCC");
}

std::string Telephony::mobileNetworkCode()
{
    return fnd::Settings::shared().string("MNC");
}

std::string Telephony::phoneNumber()
{
    return fnd::Settings::shared().string("PhoneNumber");
}

std::string Telephony::imsi()
{
    return fnd::Settings::shared().string("IMSI");
}

} // namespace dev
