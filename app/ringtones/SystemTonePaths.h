#pragma once

// The phone paths of the system's tone files, shared by the tone index, the installer and the per-contact
// store. They are phone paths: the file layer maps them under the device root.

#include <string_view>

namespace SystemTonePaths {

// The system ringtone library's folder (records name it without a final slash) and its list of tones.
inline constexpr std::string_view ringtoneFolder = "/User/Media/iTunes_Control/Ringtones";
inline constexpr std::string_view ringtoneList = "/User/Media/iTunes_Control/iTunes/Ringtones.plist";
// The home screen's preferences, which name the default call ringtone and SMS tone.
inline constexpr std::string_view homeScreenPreferences
    = "/User/Library/Preferences/com.apple.springboard.plist";

// Where the built-in tones lie.
inline constexpr std::string_view builtInRingtoneFolder = "/Library/Ringtones";
inline constexpr std::string_view builtInTextToneFolder = "/System/Library/Audio/UISounds";
inline constexpr std::string_view defaultRingtoneFolder = "/System/Library/CoreServices/SpringBoard.app";

} // namespace SystemTonePaths
