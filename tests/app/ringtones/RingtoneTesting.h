#pragma once

// What the tone tests share: a fresh device root with its system tone files, and independent readers of what
// the installer writes (Python's plistlib for property lists, ffprobe for audio).

#include "support/TestRoot.h"

#include "foundation/Value.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace ringtest {

// The standard output of a shell command.
std::string runCommand(const std::string& command);
// A host path as one shell word.
std::string shellQuoted(const std::string& path);
// The property list as Python's plistlib reads it (through JSON); null when it does not read.
fnd::Value readWithPlistlib(const std::string& hostPath);
// The duration ffprobe reads of each file (several at once), 0 for one it reads none of.
std::map<std::string, double> probedDurations(const std::vector<std::string>& hostPaths);

// Phone paths of the system files.
inline const std::string listFile = "/User/Media/iTunes_Control/iTunes/Ringtones.plist";
inline const std::string prefsFile = "/User/Library/Preferences/com.apple.springboard.plist";
inline const std::string ringFolder = "/User/Media/iTunes_Control/Ringtones";

class ToneTest : public support::DeviceTest {
protected:
    void SetUp() override;
    void TearDown() override;

    std::string host(const std::string& phonePath) { return root().hostPath(phonePath); }
    // A ring file in the data folder with the given bytes; its phone path.
    std::string source(const std::string& name, const std::string& bytes);
    std::optional<std::string> bytesOf(const std::string& phonePath);
    void put(const std::string& phonePath, const std::string& bytes);
    // The list and the preferences as plistlib reads them.
    fnd::Value list() { return readWithPlistlib(host(listFile)); }
    fnd::Value prefs() { return readWithPlistlib(host(prefsFile)); }
    // Every regular file of the root with its bytes (links are not followed).
    std::map<std::string, std::string> snapshot();
};

} // namespace ringtest
