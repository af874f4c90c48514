#pragma once

// audio::mediaLibrary: the device's music library as "ipod-library:" addresses name its songs
// ("ipod-library://item/item.mp3?id=1234"). The songs are files in the media folder of the device root;
// an index property list there maps each persistent id to its file:
//
//   /var/mobile/Media/iTunes_Control/Music/Library.plist
//   { "Items": { "1234": { "Path": "F00/song.mp3", "Title": "..." }, ... } }
//
// "Path" is relative to the Music folder and may not climb out of it; other keys are free.

#include <optional>
#include <string>
#include <string_view>

namespace audio::mediaLibrary {

inline constexpr std::string_view kMusicFolder = "/var/mobile/Media/iTunes_Control/Music";
inline constexpr std::string_view kIndexFile = "/var/mobile/Media/iTunes_Control/Music/Library.plist";

// Whether the address has the "ipod-library:" scheme (in any case).
bool isLibraryURL(std::string_view address);
// The "id" query value of a library address: decimal digits, optionally signed. None otherwise.
std::optional<std::string> persistentID(std::string_view address);
// The phone path of the song a library address names; none when the address is malformed or the index
// holds no usable entry for it.
std::optional<std::string> pathForURL(std::string_view address);

} // namespace audio::mediaLibrary
