#pragma once

// RingSystemKit: where the ringtone maker keeps its files: the maker's folder "DIY_Velquin_Mirdal" in the
// local-record folder, the state archive and the compressed outputs in it, and the temporary recording
// folder "TmpRecord" for the recorded pieces and the mix-down. Paths are phone paths.

#include <optional>
#include <string>

class RingSystemKit {
public:
    RingSystemKit() = delete;

    static std::string domainPath();
    static std::string domainURL();
    // The maker's folder, then "/" and the folder when given, then "/" and the file when given. Nothing is
    // created.
    static std::string cachePathWithDirectory(
        const std::optional<std::string>& directory, const std::optional<std::string>& file);
    static std::string cacheURLWithDirectory(
        const std::optional<std::string>& directory, const std::optional<std::string>& file);
    // Removes "TmpRecord" with everything in it and makes it again, with any missing parents. Errors are
    // ignored.
    static void resetTmpRecordCache();

    // A file address for a path, each name percent-escaped.
    static std::string fileURLWithPath(const std::string& path);
};

inline constexpr const char* kRingSystemFolder = "DIY_Velquin_Mirdal";
inline constexpr const char* kRingSystemDataFile = "System.dat";
inline constexpr const char* kTmpRecordFolder = "TmpRecord";
inline constexpr const char* kRawRecordFile = "Raw.wav";
inline constexpr const char* kComperessedRingFile = "ComperessedRing.m4r";
inline constexpr const char* kComperessedRingALawFile = "ComperessedRing.wav";
