#include "ringtones/RingtonesManager.h"

#include "common/TextPattern.h"
#include "model/TrackInfo.h"
#include "network/FileDateUtil.h"
#include "ringtones/RingtoneIndex.h"
#include "ringtones/RingtoneRecord.h"
#include "ringtones/RingtoneSet.h"
#include "ringtones/SystemTonePaths.h"

#include "foundation/Crypto.h"
#include "foundation/DateFormat.h"
#include "foundation/Files.h"
#include "foundation/PropertyList.h"
#include "foundation/ResetRegistry.h"
#include "foundation/Strings.h"
#include "foundation/Value.h"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>
#include <utility>

// Tests start every case with this shared state as it first was.
static const fnd::RegisteredReset kSharedReset {
    fnd::ResetStage::Application, [] { RingtonesManager::clearDefaultGUID(); }};

namespace {

namespace paths = SystemTonePaths;

constexpr std::string_view callKey = "ringtone";
constexpr std::string_view smsKey = "sms-sound-identifier";
constexpr std::string_view itunesPrefix = "itunes:";
constexpr std::string_view ringPrefix = "velquinF_";
constexpr std::string_view olderRingPrefix = "mirdal_";

std::string folderPath()
{
    return std::string(paths::ringtoneFolder);
}

std::string installedPath(std::string_view fileName)
{
    return folderPath() + "/" + std::string(fileName);
}

// What a default is reset to when the tone it named goes away.
std::string resetValue(std::string_view key)
{
    return key == callKey ? "<default>" : "texttone:Tri-tone";
}

// A system property list as found: missing, damaged (there, but not a dictionary), or read.
struct SystemFile {
    enum class State { Missing, Damaged, Read };
    State state {State::Missing};
    fnd::Value root; // a dictionary when read

    bool read() const { return state == State::Read; }
    bool damaged() const { return state == State::Damaged; }
};

SystemFile readSystemFile(std::string_view phonePath)
{
    const std::string path(phonePath);
    if (!fnd::files::exists(path))
        return {};
    auto value = fnd::plist::readFile(path);
    if (!value || !value->isDictionary())
        return {SystemFile::State::Damaged, {}};
    return {SystemFile::State::Read, std::move(*value)};
}

bool writeSystemFile(std::string_view phonePath, const fnd::Value& root)
{
    return fnd::plist::writeFile(std::string(phonePath), root, fnd::plist::WriteMode::Atomic);
}

// The ringtone list: its "Ringtones" dictionary maps file names to {"GUID", "Name"}. A list whose
// "Ringtones" is something other than a dictionary counts as damaged.
struct RingtoneList : SystemFile {
    const fnd::Value& entries() const { return root["Ringtones"]; }
    fnd::Dictionary& mutableEntries() { return root.mutableDictionary()["Ringtones"].mutableDictionary(); }
    bool has(const std::string& fileName) const { return read() && entries().has(fileName); }
    bool write() const { return writeSystemFile(paths::ringtoneList, root); }
};

RingtoneList readList()
{
    RingtoneList list {readSystemFile(paths::ringtoneList)};
    if (const fnd::Value* entries = list.root.find("Ringtones");
        list.read() && entries && !entries->isDictionary())
        list.state = SystemFile::State::Damaged;
    return list;
}

std::optional<std::string> guidOf(const fnd::Value& entry)
{
    const fnd::Value& guid = entry["GUID"];
    if (!guid.isString() || guid.string().empty())
        return std::nullopt;
    return guid.string();
}

// The file name of the list entry with that GUID.
std::optional<std::string> fileNameWithGUID(const RingtoneList& list, std::string_view guid)
{
    if (!list.read())
        return std::nullopt;
    for (const auto& [name, entry] : list.entries().dictionary())
        if (guidOf(entry) == guid)
            return name;
    return std::nullopt;
}

// The GUID a default names when it is a tone of the ringtone library ("itunes:<GUID>").
std::optional<std::string> namedGUID(const SystemFile& prefs, std::string_view key)
{
    if (!prefs.read())
        return std::nullopt;
    const fnd::Value& value = prefs.root[key];
    if (!value.isString() || !value.string().starts_with(itunesPrefix))
        return std::nullopt;
    return value.string().substr(itunesPrefix.size());
}

// The per-contact store drops the contact rows of a removed tone.
void dropContactRows(const std::string& guid)
{
    RingtoneSet::shared()->removeItemWithGUID(guid);
}

// Everything outside the ringtone list that names removed tones: the defaults are reset (the preferences
// written once, and only when they read as a dictionary) and the contact rows are dropped.
void forgetTones(const std::set<std::string>& guids)
{
    if (guids.empty())
        return;
    SystemFile prefs = readSystemFile(paths::homeScreenPreferences);
    bool changed = false;
    for (const std::string_view key : {callKey, smsKey}) {
        if (const auto guid = namedGUID(prefs, key); guid && guids.count(*guid)) {
            prefs.root.set(std::string(key), resetValue(key));
            changed = true;
        }
    }
    if (changed)
        writeSystemFile(paths::homeScreenPreferences, prefs.root);
    for (const auto& guid : guids)
        dropContactRows(guid);
}

// Removes one entry with what names it; the caller deletes the file.
void removeEntry(RingtoneList& list, const std::string& fileName)
{
    if (!list.has(fileName))
        return;
    if (const auto guid = guidOf(list.entries()[fileName]))
        forgetTones({*guid});
    list.mutableEntries().erase(fileName);
    list.write();
}

bool sameFile(const std::string& a, const std::string& b)
{
    struct stat sa {
    }, sb {};
    return ::stat(fnd::files::resolve(a).c_str(), &sa) == 0
        && ::stat(fnd::files::resolve(b).c_str(), &sb) == 0 && sa.st_dev == sb.st_dev
        && sa.st_ino == sb.st_ino;
}

// Puts the ring at its installed name: copied under a hidden name in the ringtone folder and renamed into
// place, so that the installed name never shows a partial file and an earlier file stays until the new one is
// complete. A ring that already is the installed file stays as it is.
bool installFile(const std::string& source, const std::string& fileName)
{
    const std::string target = installedPath(fileName);
    if (!fnd::files::createDirectories(folderPath()))
        return false;
    if (sameFile(source, target))
        return true;
    const std::string temp = installedPath("." + fileName + ".installing");
    fnd::files::remove(temp);
    if (fnd::files::copy(source, temp) && fnd::files::move(temp, target))
        return true;
    fnd::files::remove(temp);
    return false;
}

// An installed tone's name as it is found anywhere in a file name: groups[0] the match, then the capture
// groups.
const TextPattern& wholeRingPattern(std::string_view prefix)
{
    static const TextPattern current(fnd::format("(%@([0-9]+)\\.m4r)", ringPrefix));
    static const TextPattern older(fnd::format("(%@([0-9]+)\\.m4r)", olderRingPrefix));
    return prefix == ringPrefix ? current : older;
}

const TextPattern& recordingPattern()
{
    static const TextPattern pattern(fnd::format("(%@([0-9]+)_([0-9]+)\\.m4r)", ringPrefix));
    return pattern;
}

std::int32_t wholeSeconds(double secondsSince1970)
{
    const double seconds = std::trunc(secondsSince1970);
    return static_cast<std::int32_t>(std::clamp(seconds, double(std::numeric_limits<std::int32_t>::min()),
        double(std::numeric_limits<std::int32_t>::max())));
}

std::shared_ptr<TrackInfo> listedTrack(
    const std::string& fileName, const fnd::Value& entry, std::string_view id)
{
    auto track = std::make_shared<TrackInfo>();
    track->setTrkID(fnd::intValue(id));
    track->setTrkName(entry["Name"].textValue());
    track->setTrkSysFilePath(installedPath(fileName));
    return track;
}

bool digitsOnly(std::string_view text)
{
    return !text.empty()
        && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::shared_ptr<RingtoneRecord> currentDefault(std::string_view key)
{
    const auto fallback = [key] {
        return key == callKey ? RingtoneRecord::recordMaLinBaQin() : RingtoneRecord::recordTriTone();
    };
    const SystemFile prefs = readSystemFile(paths::homeScreenPreferences);
    const fnd::Value& value = prefs.root[key];
    if (!prefs.read() || !value.isString())
        return fallback();
    const std::string& text = value.string();
    std::shared_ptr<RingtoneRecord> record;
    if (text.starts_with(itunesPrefix))
        record = RingtonesManager::getRingtoneWithGUID(text.substr(itunesPrefix.size()));
    else if (text.starts_with("texttone:"))
        record = RingtoneIndex::shared().recordWithIdentify(std::string_view(text).substr(9));
    else if (text.starts_with("system:"))
        record = RingtoneIndex::shared().recordWithIdentify(std::string_view(text).substr(7));
    // "<default>" and every value that names nothing known read as the system's own default.
    return record ? record : fallback();
}

std::optional<std::string> currentDefaultName(std::string_view key)
{
    const auto guid = namedGUID(readSystemFile(paths::homeScreenPreferences), key);
    return guid ? fileNameWithGUID(readList(), *guid) : std::nullopt;
}

} // namespace

int RingtonesManager::setAsRingtone(const std::string& sourcePath, std::int32_t trkID,
    const std::optional<std::string>& recordID, const std::string& displayName)
{
    defaultGUID.reset();
    const auto fileName = newRingFileName(trkID, recordID);
    if (!fileName)
        return kNotCopied;
    RingtoneList list = readList();
    if (list.damaged())
        return kNotWritten;
    const bool sourceExists = fnd::files::exists(sourcePath);

    if (list.has(*fileName)) {
        // Registered before: the file comes again, the entry stays as it is.
        if (!sourceExists || !installFile(sourcePath, *fileName))
            return kRegisteredNotCopied;
        return setAsDefaultRingtone(*fileName);
    }
    if (!sourceExists)
        return kMissing;
    if (!installFile(sourcePath, *fileName))
        return kNotCopied;
    const std::string guid = newGUID();
    list.mutableEntries().insert_or_assign(
        *fileName, fnd::Value::dictionary({{"GUID", guid}, {"Name", displayName}}));
    if (!list.write())
        return kNotWritten;
    defaultGUID = guid;
    return kDone;
}

int RingtonesManager::setDefaultRingtone()
{
    return setDefault(callKey);
}

int RingtonesManager::setDefaultRingtoneOnMsg()
{
    return setDefault(smsKey);
}

int RingtonesManager::setDefault(std::string_view key)
{
    if (!defaultGUID)
        return kNoKeptGUID;
    // The kept GUID serves this one setting, whatever its outcome.
    const std::string guid = *std::exchange(defaultGUID, std::nullopt);
    SystemFile prefs = readSystemFile(paths::homeScreenPreferences);
    if (prefs.state == SystemFile::State::Missing)
        return kMissing;
    if (prefs.damaged())
        return kNotWritten;
    prefs.root.set(std::string(key), std::string(itunesPrefix) + guid);
    return writeSystemFile(paths::homeScreenPreferences, prefs.root) ? kDone : kNotWritten;
}

int RingtonesManager::setAsDefaultRingtone(const std::string& fileName)
{
    const RingtoneList list = readList();
    defaultGUID = list.has(fileName) ? guidOf(list.entries()[fileName]) : std::nullopt;
    return defaultGUID ? kDone : kRegisteredNotCopied;
}

void RingtonesManager::removeRingtoneOnTrkID(
    std::int32_t trkID, const std::optional<std::string>& recordID, std::int32_t /*setupKind*/)
{
    const auto fileName = newRingFileName(trkID, recordID);
    if (!fileName)
        return;
    RingtoneList list = readList();
    // Without knowing which GUID the file had, removing it could leave a default naming a tone that is gone.
    if (list.damaged())
        return;
    removeEntry(list, *fileName);
    const std::string file = installedPath(*fileName);
    if (fnd::files::exists(file))
        fnd::files::remove(file);
}

std::optional<std::string> RingtonesManager::newRingFileName(
    std::int32_t trkID, const std::optional<std::string>& recordID)
{
    if (!recordID || recordID->empty())
        return fnd::format("%@%d.m4r", ringPrefix, trkID);
    // The record id becomes part of a file name in a system folder: digits only, as recordings have.
    if (!digitsOnly(*recordID))
        return std::nullopt;
    return fnd::format("%@%d_%@.m4r", ringPrefix, trkID, *recordID);
}

std::string RingtonesManager::newGUID()
{
    return fnd::uuidString();
}

bool RingtonesManager::isRingtone(const std::string& fileName)
{
    return readList().has(fileName);
}

std::shared_ptr<RingtoneRecord> RingtonesManager::getRingtoneWithGUID(const std::string& guid)
{
    const RingtoneList list = readList();
    const auto fileName = guid.empty() ? std::nullopt : fileNameWithGUID(list, guid);
    if (!fileName)
        return nullptr;
    return RingtoneRecord::recordWithIdentify(
        guid, list.entries()[*fileName]["Name"].stringValue(), *fileName, folderPath());
}

std::shared_ptr<RingtoneRecord> RingtonesManager::defaultRingtone()
{
    return currentDefault(callKey);
}

std::shared_ptr<RingtoneRecord> RingtonesManager::defaultRingtoneOnMsg()
{
    return currentDefault(smsKey);
}

std::optional<std::string> RingtonesManager::getDefaultRingtoneName()
{
    return currentDefaultName(callKey);
}

std::optional<std::string> RingtonesManager::getDefaultRingtoneMsgName()
{
    return currentDefaultName(smsKey);
}

std::optional<std::string> RingtonesManager::getPathWithRingtoneOnName(const std::string& /*fileName*/)
{
    return std::nullopt;
}

std::optional<std::vector<std::shared_ptr<TrackInfo>>> RingtonesManager::getHistorySetListWithType(
    std::int32_t kind)
{
    RingtoneList list = readList();
    if (!list.read() || (kind != 1 && kind != 2))
        return std::nullopt;
    // The array is made at the first track found.
    std::optional<std::vector<std::shared_ptr<TrackInfo>>> tracks;
    const auto append = [&tracks](std::shared_ptr<TrackInfo> track) {
        if (!tracks)
            tracks.emplace();
        tracks->push_back(std::move(track));
    };
    const fnd::Dictionary entries = list.entries().dictionary();
    for (const auto& [fileName, entry] : entries) {
        if (kind == 2) {
            const auto groups = recordingPattern().firstMatch(fileName);
            if (!groups)
                continue;
            auto track = listedTrack(fileName, entry, (*groups)[2]);
            track->setTrkRecordID((*groups)[3]);
            append(std::move(track));
            continue;
        }
        auto groups = wholeRingPattern(ringPrefix).firstMatch(fileName);
        if (!groups)
            groups = wholeRingPattern(olderRingPrefix).firstMatch(fileName);
        if (!groups)
            continue;
        const auto attributes = fnd::files::attributes(installedPath(fileName));
        if (!attributes) {
            // The file went away behind the list's back (a sync, a cleaner). Its entry is dropped and the
            // listing ends here with what it found so far: the local library lists again each time it is
            // shown, so later stale entries go one per listing, and a listing never rewrites the system's
            // list more than once.
            removeEntry(list, fileName);
            return tracks;
        }
        auto track = listedTrack(fileName, entry, (*groups)[2]);
        track->setRingType(1);
        track->setRingm4rsize(fnd::format("%lld", static_cast<long long>(attributes->size / 1024)));
        track->setTrkSaveTime(fnd::formatDate(attributes->created.secondsSince1970, "yyyy-MM-dd"));
        track->setSaveTime(wholeSeconds(attributes->created.secondsSince1970));
        append(std::move(track));
    }
    return tracks;
}

bool RingtonesManager::canSetRingtone()
{
    // A damaged list cannot take an installation.
    if (readList().damaged())
        return false;
    const SystemFile prefs = readSystemFile(paths::homeScreenPreferences);
    const bool prefsWritable = prefs.read() && writeSystemFile(paths::homeScreenPreferences, prefs.root);
    fnd::files::createDirectories(folderPath());
    const std::string probe = folderPath() + "/mirdal.test_canSetRingtone.m4r";
    const bool probeMade = fnd::files::write(probe, std::string_view());
    if (probeMade)
        fnd::files::remove(probe);
    return probeMade && prefsWritable;
}

void RingtonesManager::doClearHistoryData()
{
    RingtoneList list = readList();
    if (list.damaged())
        return;
    std::vector<std::string> fileNames;
    for (auto& name : FileDateUtil::getAllFileName(folderPath(), "m4r").value_or(std::vector<std::string> {}))
        if (name.find('/') == std::string::npos && name.starts_with(ringPrefix))
            fileNames.push_back(std::move(name));

    // Whatever names the tones goes first, so that no default or contact row is left naming a missing tone.
    std::set<std::string> guids;
    for (const auto& name : fileNames)
        if (const auto guid = list.has(name) ? guidOf(list.entries()[name]) : std::nullopt)
            guids.insert(*guid);
    forgetTones(guids);
    bool listChanged = false;
    for (const auto& name : fileNames)
        listChanged = (list.has(name) && list.mutableEntries().erase(name) > 0) || listChanged;
    if (listChanged)
        list.write();
    for (const auto& name : fileNames)
        fnd::files::remove(installedPath(name));
}
