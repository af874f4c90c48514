// The whole store and its two ring lists; the people half is in LocalRecordPeople.cpp.

#include "model/LocalRecordManager.h"

#include "common/Notices.h"
#include "model/FileNames.h"
#include "model/Global.h"
#include "model/LocalRecordState.h"
#include "model/LocalStoreFile.h"
#include "model/TrackInfo.h"

#include "foundation/DateFormat.h"
#include "foundation/Files.h"
#include "foundation/PropertyList.h"
#include "foundation/Strings.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr std::string_view kDownFile = "dl.plist";
constexpr std::string_view kDIYFile = "diy.plist";
constexpr std::string_view kDIYCountFile = "diy_count.plist";

using Track = LocalRecordManager::Track;

// One clock reading feeds both fields, so the day text and the seconds cannot fall on two sides of
// midnight. floor drops the fraction: 1000.9 is kept as 1000.
void stampSaveTimes(TrackInfo& track)
{
    const double now = fnd::nowSince1970();
    track.setTrkSaveTime(Global::getTimeStrWithDate(fnd::Date {now}, "yyyy-MM-dd"));
    track.setSaveTime(static_cast<std::int64_t>(std::floor(now)));
}

// Erases the first match at most; a later entry with the same key would stay. Empty pointers are
// passed over before the predicate runs, so a predicate may use its track without a test.
template<typename Matches> void removeFirst(std::vector<Track>& list, Matches matches)
{
    const auto found
        = std::find_if(list.begin(), list.end(), [&](const Track& t) { return t && matches(*t); });
    if (found != list.end())
        list.erase(found);
}

template<typename Matches> Track findFirst(const std::vector<Track>& list, Matches matches)
{
    const auto found
        = std::find_if(list.begin(), list.end(), [&](const Track& t) { return t && matches(*t); });
    return found == list.end() ? nullptr : *found;
}

// The vector is new but its tracks are shared with the store: adding or erasing here changes
// nothing there, while setting a field of a track does.
std::vector<Track> withType(const std::vector<Track>& list, std::int32_t ringType)
{
    std::vector<Track> found;
    for (const Track& track : list)
        if (track && track->ringType() == ringType)
            found.push_back(track);
    return found;
}

// The array sits under the key "list", where tracksOf looks for it on loading, so the two must
// change together. Empty pointers are left out of the file.
bool writeList(std::string_view name, const std::vector<Track>& list)
{
    fnd::Array items;
    items.reserve(list.size());
    for (const Track& track : list)
        if (track)
            items.push_back(track->toRingJson());
    fnd::Value dict {fnd::Dictionary {}};
    dict.set("list", fnd::Value(std::move(items)));
    return fnd::plist::writeFile(LocalRecordManager::filePath(name), dict);
}

std::vector<Track> tracksOf(const fnd::Value& stored)
{
    return TrackInfo::getListRingJson(stored["list"]);
}

// The number a remainder of a recording's name stands for: its leading digits (0 when it starts otherwise).
std::int64_t leadingNumber(std::string_view remainder)
{
    return fnd::longLongValue(remainder);
}

// The search goes on from the place of the cut, so text that a cut joins up is not searched from
// its start again: taking "ab" out of "aabb" leaves "ab". An empty part returns early because find
// would match it at the same place forever.
std::string removeEvery(std::string text, std::string_view part)
{
    if (part.empty())
        return text;
    std::size_t at = 0;
    while ((at = text.find(part, at)) != std::string::npos)
        text.erase(at, part.size());
    return text;
}

bool hasDigit(std::string_view text)
{
    return std::any_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

} // namespace

// Built on first use and shared with the people half of the store. It is handed out without a
// lock, so worker code must not call it.
LocalRecordManager::State& LocalRecordManager::state()
{
    static State s;
    return s;
}

std::string LocalRecordManager::filePath(std::string_view name)
{
    return Global::localRecordsPath() + "/" + std::string(name);
}

std::string LocalRecordManager::getIFile()
{
    const std::string folder = Global::localRecordsPath();
    fnd::files::createDirectories(folder);
    return folder;
}

void LocalRecordManager::showLoadFault(std::string_view operation, const std::string& fault)
{
    Notices::showLoading(false, fnd::format("%@ exception:%@", operation, fault), true);
}

// ---- The whole store ------------------------------------------------------------------------------------

void LocalRecordManager::doLoadAll()
{
    getIFile();
    loadDIYByDisk();
    loadDownByDisk();
    loadContactByDisk();
    loadTemplateByDisk();
}

// The four results are dropped: a failed write does not stop the later ones, and a caller that
// must know calls the single save methods.
void LocalRecordManager::doSaveAll()
{
    saveDIYToDisk();
    saveDownToDisk();
    saveContactToDisk();
    saveTemplateToDisk();
}

// ---- Downloaded rings ---------------------------------------------------------------------------------

void LocalRecordManager::doAddTrkDown(const Track& track)
{
    if (!track)
        return;
    stampSaveTimes(*track);
    // Removing first keeps a single record for the id, and a ring that is added again moves to the
    // head.
    doRmTrkDown(track->trkID());
    auto& list = state().downloads;
    list.insert(list.begin(), track);
}

void LocalRecordManager::doAppendTrkDown(const Track& track)
{
    // The record already there wins and keeps its place and its save times.
    if (!track || getDownTrkWithId(track->trkID()))
        return;
    stampSaveTimes(*track);
    state().downloads.push_back(track);
}

void LocalRecordManager::doRmTrkDown(std::int32_t trkID)
{
    removeFirst(state().downloads, [&](const TrackInfo& t) { return t.trkID() == trkID; });
}

Track LocalRecordManager::getDownTrkWithId(std::int32_t trkID)
{
    return findFirst(state().downloads, [&](const TrackInfo& t) { return t.trkID() == trkID; });
}

const std::vector<Track>& LocalRecordManager::getDownList()
{
    // This is the live list, not a copy: adding or removing a ring while walking it breaks the
    // walk.
    return state().downloads;
}

std::vector<Track> LocalRecordManager::getDownListWithType(std::int32_t ringType)
{
    return withType(state().downloads, ringType);
}

bool LocalRecordManager::saveDownToDisk()
{
    getIFile();
    return writeList(kDownFile, state().downloads);
}

void LocalRecordManager::loadDownByDisk()
{
    getIFile();
    auto& list = state().downloads;
    // Cleared before the read, so a missing or damaged file leaves no downloads rather than those
    // of an earlier load.
    list.clear();
    const auto file = LocalStoreFile::read(filePath(kDownFile), LocalStoreFile::listOfDictionaries);
    if (file.status == LocalStoreFile::Status::Damaged) {
        showLoadFault("loadDownByDisk", file.fault);
        return;
    }
    if (file.status == LocalStoreFile::Status::Read)
        list = tracksOf(file.value);
}

// ---- Recordings ---------------------------------------------------------------------------------------

void LocalRecordManager::doAddTrkDIY(const Track& track)
{
    if (!track)
        return;
    stampSaveTimes(*track);
    // A track without a record id replaces nothing, so several of them can stand side by side.
    if (track->trkRecordID())
        doRmTrkDIY(*track->trkRecordID());
    auto& list = state().recordings;
    list.insert(list.begin(), track);
}

void LocalRecordManager::doRmTrkDIY(std::string_view recordID)
{
    // An unset record id equals no text, not even an empty one, so tracks without an id are never
    // matched.
    removeFirst(state().recordings, [&](const TrackInfo& t) { return t.trkRecordID() == recordID; });
}

Track LocalRecordManager::getDIYTrkWithId(std::string_view recordID)
{
    return findFirst(state().recordings, [&](const TrackInfo& t) { return t.trkRecordID() == recordID; });
}

bool LocalRecordManager::isExistsDIYTrkName(std::string_view name)
{
    return findFirst(state().recordings, [&](const TrackInfo& t) { return t.trkName() == name; }) != nullptr;
}

// Counts up from the number last given for this ring, or from 1, until no recording of the prefix
// carries it. With the prefix "Song" and recordings "Song001" and "Song002" the remainders give 1
// and 2, so n goes from 1 to 3 and the name is "Song003". The ring id only picks the counter; the
// recordings of all rings are compared.
std::string LocalRecordManager::defaultNewDiyName(std::string_view prefix, std::int32_t trkID)
{
    const std::string key = fnd::format("%d", trkID);
    auto& counters = state().diyCounters;
    const auto stored = counters.find(key);
    std::int64_t n = stored == counters.end() ? 1 : stored->second;

    // The numbers the recordings of this prefix already carry. The prefix is plain text: it is removed
    // wherever it occurs, never read as a pattern.
    std::vector<std::int64_t> taken;
    for (const Track& track : state().recordings) {
        if (!track || !track->trkName() || !track->trkName()->starts_with(prefix))
            continue;
        const std::string remainder = removeEvery(*track->trkName(), prefix);
        // A name with no digit after the prefix, such as "Song" or "Songs", takes no number.
        if (hasDigit(remainder))
            taken.push_back(leadingNumber(remainder));
    }
    while (std::find(taken.begin(), taken.end(), n) != taken.end())
        ++n;

    // The number given is stored, not the one after it: asking again before a recording of that
    // name is added gives the same name.
    counters.insert_or_assign(key, n);
    state().countersExist = true;
    // The width pads but does not cut: 7 becomes "007" and 1000 stays "1000".
    return fnd::format("%@%03lld", prefix, static_cast<long long>(n));
}

const std::vector<Track>& LocalRecordManager::getDIYList()
{
    return state().recordings;
}

std::vector<Track> LocalRecordManager::getDIYListWithType(std::int32_t ringType)
{
    return withType(state().recordings, ringType);
}

bool LocalRecordManager::saveDIYToDisk()
{
    getIFile();
    bool saved = writeList(kDIYFile, state().recordings);
    if (state().countersExist) {
        fnd::Value counters {fnd::Dictionary {}};
        for (const auto& [key, n] : state().diyCounters)
            counters.set(key, static_cast<long long>(n));
        // The write stands before the && so that the counters are written even when the list could
        // not be; the result still reports either failure.
        saved = fnd::plist::writeFile(filePath(kDIYCountFile), counters) && saved;
    }
    return saved;
}

void LocalRecordManager::loadDIYByDisk()
{
    getIFile();
    auto& s = state();
    s.recordings.clear();
    s.diyCounters.clear();
    const std::string dataFolder = Global::getDocumentFile();

    const auto file = LocalStoreFile::read(filePath(kDIYFile), LocalStoreFile::listOfDictionaries);
    // There is no return here: the counters have a file of their own and are loaded even when the
    // recordings are damaged.
    if (file.status == LocalStoreFile::Status::Damaged)
        showLoadFault("loadDIYByDisk", file.fault);
    if (file.status == LocalStoreFile::Status::Read) {
        s.recordings = tracksOf(file.value);
        // A recording whose stored path went stale (the data folder moved) is found again under "Record".
        for (const Track& track : s.recordings) {
            const auto& path = track->targetFilePath();
            // A path that still leads to a file is kept. A track with no path or no name is left
            // as it is, since the search below needs the name.
            if (!path || path->empty() || fnd::files::exists(*path) || !track->trkName())
                continue;
            const std::string moved = dataFolder + "/Record/" + FileNames::recordFileName(*track->trkName());
            // The new path is set only when the file is really there. It lives in memory until the
            // next save writes it.
            if (fnd::files::exists(moved))
                track->setTargetFilePath(moved);
        }
    }

    const auto counts = LocalStoreFile::read(filePath(kDIYCountFile), LocalStoreFile::dictionary);
    if (counts.status == LocalStoreFile::Status::Damaged)
        showLoadFault("loadDIYByDisk", counts.fault);
    if (counts.status == LocalStoreFile::Status::Read) {
        for (const auto& [key, value] : counts.value.dictionary())
            s.diyCounters.insert_or_assign(key, value.longLongValue());
    }
    // Counters exist from the first load on: a default name asked for before any was stored still reaches
    // "diy_count.plist".
    s.countersExist = true;
}
