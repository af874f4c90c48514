#pragma once

// RingtonesManager: puts ring files into the system ringtone library and makes one the phone's default call
// ringtone or SMS tone; removes them again, lists the tones this application installed and reads the current
// defaults back as RingtoneRecords. The system takes the changes up when the home screen restarts.
//
// Setting a default is two steps made one after the other by one caller: an installation keeps the GUID of
// the tone it installed, and the next default setting writes that GUID and drops it. An installation that
// fails keeps none, so that the default setting after it answers 5 instead of naming an earlier tone.
//
// The three system files are read whole as property lists and written back whole and atomically, keeping
// every key this class does not know; a file that exists but does not read as a dictionary is never
// overwritten. Results are integer codes (below); nothing is shown. Main thread only.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class RingtoneRecord;
class TrackInfo;

class RingtonesManager {
public:
    RingtonesManager() = delete;

    // Result codes of the two setting steps.
    static constexpr int kDone = 6; // installed and registered (GUID kept) / default written
    static constexpr int kNoKeptGUID = 5; // default setting without an installation before it
    static constexpr int kNotWritten = 4; // the list / preferences could not be written, or are damaged
    static constexpr int kNotCopied = 3; // the copy into the ringtone folder failed, or the record id is bad
    static constexpr int kMissing = 1; // the source file / the preferences file does not exist
    static constexpr int kRegisteredNotCopied
        = 0; // registered already, but the source is missing or not copied

    // Installs a ring file as "velquinF_<trkID>[_<recordID>].m4r" and registers it under a new GUID with the
    // display name; a tone registered before keeps its GUID and name and gets the file again. A record id
    // must be all digits (none or empty: no record part); any other is refused with 3 and nothing changes.
    static int setAsRingtone(const std::string& sourcePath, std::int32_t trkID,
        const std::optional<std::string>& recordID, const std::string& displayName);
    // Makes the kept GUID the default call ringtone ("ringtone") or SMS tone ("sms-sound-identifier").
    static int setDefaultRingtone();
    static int setDefaultRingtoneOnMsg();
    // 6 when the list has an entry for the file name, whose GUID then becomes the kept GUID; else 0.
    static int setAsDefaultRingtone(const std::string& fileName);
    // Removes an installed tone: resets whichever default named it, drops the contact rows that name it, its
    // list entry and its file. setupKind is the caller's (1 call ringtone, 2 SMS tone); both defaults are
    // checked whatever it is. Failures are not reported.
    static void removeRingtoneOnTrkID(
        std::int32_t trkID, const std::optional<std::string>& recordID, std::int32_t setupKind);

    // The installed file name; none for a record id that is not all digits.
    static std::optional<std::string> newRingFileName(
        std::int32_t trkID, const std::optional<std::string>& recordID);
    // A new upper-case UUID text.
    static std::string newGUID();
    // Whether the ringtone list has an entry for the file name.
    static bool isRingtone(const std::string& fileName);
    // The tone of the list entry with that GUID (GUID, "Name", file name, the ringtone folder), or none.
    static std::shared_ptr<RingtoneRecord> getRingtoneWithGUID(const std::string& guid);
    // The current defaults; the system's default ringtone and the tri-tone when the value names nothing
    // known.
    static std::shared_ptr<RingtoneRecord> defaultRingtone();
    static std::shared_ptr<RingtoneRecord> defaultRingtoneOnMsg();
    // The file name of the current default when it is a tone of the ringtone list, else none.
    static std::optional<std::string> getDefaultRingtoneName();
    static std::optional<std::string> getDefaultRingtoneMsgName();
    // The kept GUID (the per-contact store writes it into contact rows), and its end: the per-contact store
    // drops it once its installs are done, so that no later default setting picks it up.
    static std::optional<std::string> getDefaultGUID() { return defaultGUID; }
    static void clearDefaultGUID() { defaultGUID.reset(); }
    // Always none.
    static std::optional<std::string> getPathWithRingtoneOnName(const std::string& fileName);

    // The tones this application installed, as new track records: kind 1 whole rings, 2 DIY recordings.
    // None without a list, for other kinds, and when nothing is found.
    static std::optional<std::vector<std::shared_ptr<TrackInfo>>> getHistorySetListWithType(
        std::int32_t kind);
    // Whether the system files can be written: the preferences file is there and written back, and a test
    // file can be made in the ringtone folder.
    static bool canSetRingtone();
    // Removes every "velquinF_" tone of the ringtone folder, as removeRingtoneOnTrkID does for one.
    static void doClearHistoryData();

private:
    static int setDefault(std::string_view key);

    static inline std::optional<std::string> defaultGUID;
};
