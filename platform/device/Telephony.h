#pragma once

// dev::Telephony: the SIM and carrier as the device profile describes them.

#include <string>

namespace dev {

class Telephony {
public:
    static std::string mobileCountryCode(); // "MCC"
    static std::string mobileNetworkCode(); // "MNC"
    static std::string phoneNumber(); // "PhoneNumber"
    static std::string imsi(); // "IMSI"
};

} // namespace dev
