#pragma once

// What the tone commands print and share: the current defaults with their shown names, and a ring of the
// service fetched onto the device through the download list when its file is not there yet.

#include <cstdint>
#include <memory>
#include <string>

class TrackInfo;

// "  default ringtone: <shown name> [<identify name>] <file>" and the same for the SMS tone.
void printToneDefaults();

// The ring's record from the service ("get_ringinfo"), its file downloaded through the shared download list
// unless it is on disk already. Prints each step; none (after saying why) when the ring is unknown or its
// download failed.
std::shared_ptr<TrackInfo> ringOnDevice(std::int32_t ringID);

// A ring id word: digits only, within 32 bits.
bool parseRingID(const std::string& word, std::int32_t& ringID);
