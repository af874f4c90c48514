#pragma once

// RingtoneIndex: the 51 tones built into the phone's system, keyed by the identify names that the system's
// tone values carry, with the Chinese names the application shows for them. Rows 1 to 24 are ringtones in
// "/Library/Ringtones", rows 25 to 51 text tones in "/System/Library/Audio/UISounds". A lookup hands out the
// table's own record, so a flag set through one lookup is seen through every other: callers must not treat
// a looked-up record as their own copy. The shared table is made at first use (shown names are settled then,
// see RingtoneRecord).

#include "ringtones/RingtoneRecord.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

class RingtoneIndex {
public:
    using Table = std::map<std::string, std::shared_ptr<RingtoneRecord>, std::less<>>;

    // A table of its own, with names shown in the current interface language; the application uses shared().
    RingtoneIndex();
    static RingtoneIndex& shared();

    // The table's record of an identify name (exact, case-sensitive), or none.
    std::shared_ptr<RingtoneRecord> recordWithIdentify(std::string_view identifyName) const;
    const Table& ringtoneIndex() const { return m_ringtoneIndex; }

    // "<folder>/<file>" when it exists, else the first such file in the folders below, depth first in listing
    // order (hidden folders included, links to folders followed, each folder visited once); none when there
    // is none or the folder cannot be listed. Phone paths.
    static std::optional<std::string> findFile(const std::string& fileName, const std::string& folder);

private:
    Table m_ringtoneIndex;
};
