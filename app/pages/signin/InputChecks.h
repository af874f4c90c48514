#pragma once

// The sign-in pages' checks of what the user typed: ICU regular expressions (as the phone's) over the
// whole text, and the phone-number rule of the binding.

#include <string>
#include <string_view>

namespace inputchecks {

// The pattern matches the whole text (ICU syntax).
bool matchesWhole(std::string_view pattern, std::string_view text);
// "name@domain.tld" in the shape the account pages accept.
bool isEmailAddress(std::string_view text);
// Eleven ASCII digits of a mobile number of the carriers' ranges (13x, 147, 150-153, 155-159, 180, 182,
// 183, 186, 188, 189).
bool isPhoneNumber(std::string_view text);

} // namespace inputchecks
