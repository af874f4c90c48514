#pragma once

// fnd::archive: unpacking a zip archive (the application's update package) into a folder, on minizip.
//
// The archive comes from the network, so nothing in it is trusted: every entry stays inside the folder (no
// absolute name, no "..", no NUL, no link), an entry counts only when the bytes written are exactly its
// declared size and their CRC is its declared CRC (the library itself skips that check for an entry that
// ends early), entries whose data overlap are refused (a few kilobytes could otherwise unpack to any size),
// and the limits below bound what an archive may unpack to. Everything goes into a fresh folder beside the
// target, which replaces the target only when every entry is out; on any failure the target is as it was.

#include <cstdint>
#include <string>
#include <string_view>

namespace fnd::archive {

// What an unpack may produce. The update package is a few MiB; these leave it ample room.
struct Limits {
    std::uint64_t maxEntries {4096};
    std::uint64_t maxEntryBytes {64ULL << 20}; // 64 MiB, unpacked
    std::uint64_t maxTotalBytes {128ULL << 20}; // 128 MiB, every entry unpacked
};

enum class UnzipResult {
    Unpacked,
    NotAnArchive, // missing, not a regular file, or not a zip archive
    UnsafeEntry, // an absolute name, "..", a NUL, or a link
    TooLarge, // beyond one of the limits
    OverlappingEntries, // two entries share stored bytes
    DamagedEntry, // bytes missing or left over, a CRC that does not match, or data that does not inflate
    CannotWrite, // the folder could not be made, written or put in place
};

// Absolute paths, resolved as fnd::files resolves them (phone paths go under the device root). Any thread;
// two unpacks into the same folder at once are not supported.
UnzipResult unzip(const std::string& archivePath, const std::string& folderPath, const Limits& limits = {});

// "unpacked", "not a zip archive", ... for messages.
std::string_view describe(UnzipResult result);

} // namespace fnd::archive
