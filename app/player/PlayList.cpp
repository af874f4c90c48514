/*
 * Keeps the rings in two vectors, _Tracks in sequence and _Tracks2 in shuffle order, and one
 * currentIndex that means something only together with the play mode. Adding changes the sequence
 * first and then puts the shuffle right, by addRandomTrack, keepShuffleInStep or a full reshuffle.
 * Some of the adding and removing methods also start or stop the sound through PlayUtil.
 * saveLocalData and loadLocalData carry the sequence, the index and the settings over a restart.
 */
#include "player/PlayList.h"

#include "player/PlayUtil.h"

#include "model/Global.h"
#include "model/TrackInfo.h"

#include "device/DeviceRoot.h"
#include "foundation/Bundle.h"
#include "foundation/Files.h"
#include "foundation/Keychain.h"
#include "foundation/PropertyList.h"
#include "foundation/ResetRegistry.h"

#include <algorithm>
#include <random>

// Tests start every case with this shared state as it first was.
static const fnd::RegisteredReset kSharedReset {
    fnd::ResetStage::Application, [] { PlayList::resetForTests(); }};

namespace {

constexpr const char* kListFile = "playlist.json";
constexpr const char* kPasswordItem = "loginpw";

struct ClassState {
    std::unique_ptr<PlayList> shared;
    std::int32_t tagSuffix {0};
    std::int32_t objID {0};
    std::function<std::uint32_t()> random;
};

ClassState& cs()
{
    static ClassState state;
    return state;
}

std::uint32_t nextRandom()
{
    if (cs().random)
        return cs().random();
    static std::mt19937 engine {std::random_device {}()};
    return static_cast<std::uint32_t>(engine());
}

// The position of the ring id in the list, whatever the id.
std::int32_t positionOf(const std::vector<PlayList::Track>& list, std::int32_t trkID)
{
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (list[i] && list[i]->trkID() == trkID)
            return static_cast<std::int32_t>(i);
    }
    return -1;
}

void eraseID(std::vector<PlayList::Track>& list, std::int32_t trkID)
{
    std::erase_if(list, [&](const PlayList::Track& t) { return t && t->trkID() == trkID; });
}

} // namespace

PlayList& PlayList::instance()
{
    if (!cs().shared)
        cs().shared = std::make_unique<PlayList>(Token {});
    return *cs().shared;
}

void PlayList::resetForTests()
{
    // This destroys the shared list, so a reference taken from instance() earlier must not be used
    // afterwards.
    cs() = ClassState {};
}

void PlayList::setRandomSource(std::function<std::uint32_t()> source)
{
    cs().random = std::move(source);
}

PlayList::PlayList(Token)
{
}

void PlayList::setLogin(std::optional<std::string> name, std::optional<std::string> password)
{
    _LoginName = std::move(name);
    _LoginPassword = std::move(password);
}

std::int32_t PlayList::newTagSuffix()
{
    // Nothing changes here: setTagSuffix is the one that counts up, and saveLocalData stores the
    // number.
    return cs().tagSuffix;
}

std::int32_t PlayList::setTagSuffix()
{
    return ++cs().tagSuffix;
}

std::int32_t PlayList::objID()
{
    return cs().objID;
}

void PlayList::notifyChange()
{
    if (auto delegate = _delegate.lock())
        delegate->OnPlaylistChange();
}

// ---- The shuffle order ----------------------------------------------------------------------------------

std::int32_t PlayList::doAddRandomTrack(const Track& track)
{
    const auto count = static_cast<std::int32_t>(_Tracks2.size());
    // With two or more entries the remainder lies between 0 and count - 2, so the new ring lands
    // ahead of the last one. For 5 entries that is 0 to 3, and as 1 is turned into 0 below, the
    // places are 0, 2 and 3. A count of 1 must not reach the division, which would be by 0; it
    // gives place 1, which also becomes 0.
    std::int32_t position = count >= 2
        ? static_cast<std::int32_t>(nextRandom() % static_cast<std::uint32_t>(count - 1))
        : count;
    if (position == 1)
        position = 0;
    _Tracks2.insert(_Tracks2.begin() + position, track);
    return position;
}

void PlayList::addRandomTrack(const Track& track)
{
    if (!track)
        return;
    const std::int32_t listed = positionOf(_Tracks2, track->trkID());
    // A ring already dealt keeps its place, and in shuffle mode the index goes to it. While
    // loadLocalData runs the index is left alone, because the file supplies it.
    if (listed >= 0) {
        if (!isInitByDisk && isShuffle())
            currentIndex = listed;
        return;
    }
    const std::int32_t position = doAddRandomTrack(track);
    if (currentIndex < 0)
        currentIndex = 0;
    // With index 5 and the new ring at 2 the index becomes 2, so the new ring is the current one.
    if (!isInitByDisk && isShuffle() && currentIndex > position)
        currentIndex = position;
}

void PlayList::reshuffle()
{
    _Tracks2.clear();
    for (const auto& track : _Tracks)
        doAddRandomTrack(track);
}

// Repairs the shuffle without dealing it anew: rings still in the sequence keep their relative
// order. The sequence must hold no null, which the adding methods and replaceTrk see to.
void PlayList::keepShuffleInStep()
{
    std::erase_if(_Tracks2, [&](const Track& t) { return !t || positionOf(_Tracks, t->trkID()) < 0; });
    // An entry can have the right id but an older TrackInfo, after insertTrack put a new object in
    // the sequence. The lookup can't give -1, as the line above took out the ids that the sequence
    // lacks.
    for (auto& entry : _Tracks2)
        entry = _Tracks[static_cast<std::size_t>(positionOf(_Tracks, entry->trkID()))];
    for (const auto& track : _Tracks) {
        if (positionOf(_Tracks2, track->trkID()) < 0)
            doAddRandomTrack(track);
    }
}

// ---- Adding ---------------------------------------------------------------------------------------------

void PlayList::appendTrack(const Track& track)
{
    if (!track || existTrack(track->trkID()))
        return;
    _Tracks.push_back(track);
    addRandomTrack(track);
    if (!IS_LOCK)
        notifyChange();
}

void PlayList::appendTracks(const std::vector<Track>& tracks, bool isPlay)
{
    // The flag holds back appendTrack's notices, so the delegate is told once for the whole batch.
    IS_LOCK = true;
    const auto before = static_cast<std::int32_t>(_Tracks.size());
    for (const auto& track : tracks)
        appendTrack(track);
    IS_LOCK = false;
    notifyChange();
    // Only a new ring plays: with none appended there is nothing at the old count.
    if (isPlay && static_cast<std::int32_t>(_Tracks.size()) > before) {
        currentIndex = before;
        PlayUtil::play(_Tracks[static_cast<std::size_t>(before)]);
    }
}

void PlayList::insertTrack(const Track& track)
{
    if (!track)
        return;
    if (!isShuffle()) {
        const std::int32_t listed = indexOf(_Tracks, track->trkID());
        if (listed >= 0) {
            _Tracks.erase(_Tracks.begin() + listed);
            if (listed < currentIndex)
                --currentIndex;
        }
        // The ring goes in front of the last one: [A, B, C] with D becomes [A, B, D, C] and the
        // index is 2, D's place. An empty list gives place 0.
        currentIndex = _Tracks.empty() ? 0 : static_cast<std::int32_t>(_Tracks.size()) - 1;
        _Tracks.insert(_Tracks.begin() + currentIndex, track);
    } else if (!existTrack(track->trkID())) {
        _Tracks.push_back(track);
    }
    addRandomTrack(track);
    notifyChange();
}

void PlayList::insertTrack(const Track& track, bool isPlay)
{
    if (!track)
        return;
    if (const std::int32_t listed = positionOf(_Tracks, track->trkID()); listed >= 0)
        _Tracks.erase(_Tracks.begin() + listed);
    _Tracks.insert(_Tracks.begin(), track);
    keepShuffleInStep();
    if (isPlay) {
        currentIndex = 0;
        PlayUtil::play(track);
    }
}

void PlayList::insertTracks(const std::vector<Track>& tracks)
{
    // The rings leave both orders first, so listed ones move to the end of the sequence rather
    // than being skipped as known.
    for (const auto& track : tracks)
        tryMoveTrk(track);
    // From back to front: [A, B, C] is appended as C, B, A. If an id comes twice, its later entry
    // is kept.
    for (auto it = tracks.rbegin(); it != tracks.rend(); ++it) {
        if (*it && !existTrack((*it)->trkID()))
            _Tracks.push_back(*it);
    }
    keepShuffleInStep();
}

void PlayList::insertTracks(
    const std::vector<Track>& tracks, std::int32_t listID, std::int32_t objectID, std::int32_t playIndex)
{
    // The argument must not be this list's own vector, which is emptied here before the argument
    // is read.
    _Tracks.clear();
    _listMode = listID;
    cs().objID = objectID;
    currentIndex = playIndex;
    if (!tracks.empty()) {
        // Each ring goes to the front, so walking backwards keeps the given order: C, then B C,
        // then A B C.
        for (auto it = tracks.rbegin(); it != tracks.rend(); ++it) {
            if (*it && !existTrack((*it)->trkID()))
                _Tracks.insert(_Tracks.begin(), *it);
        }
        if (!isShuffle())
            currentIndex = playIndex;
    }
    // A new list deals a new shuffle of its own rings.
    reshuffle();
    if (!tracks.empty())
        notifyChange();
}

// ---- Removing -------------------------------------------------------------------------------------------

void PlayList::tryMoveTrk(const Track& track)
{
    if (!track)
        return;
    // currentIndex isn't corrected here; removeTrackArray is the removal that adjusts it.
    eraseID(_Tracks, track->trkID());
    eraseID(_Tracks2, track->trkID());
}

void PlayList::removeTrackArray(const std::vector<Track>& tracks)
{
    for (const auto& track : tracks) {
        if (!track || positionOf(_Tracks, track->trkID()) < 0)
            continue;
        // The current index counts in the order of the current mode.
        const std::int32_t position = positionOf(modeList(), track->trkID());
        eraseID(_Tracks, track->trkID());
        eraseID(_Tracks2, track->trkID());
        if (_Tracks.empty()) {
            currentIndex = 0;
            PlayUtil::stop();
            cs().objID = -1;
            return;
        }
        // The next ring has slid into the freed place and is played. When the last place was
        // freed, the index equals the count and getCurrent wraps it to 0.
        if (position == currentIndex) {
            PlayUtil::stop();
            PlayUtil::play(getCurrent());
        } else if (position < currentIndex) {
            // Index 3 with place 1 removed becomes 2 and so stays on its ring.
            --currentIndex;
        }
    }
}

void PlayList::clear()
{
    _Tracks.clear();
    _Tracks2.clear();
}

// ---- Finding --------------------------------------------------------------------------------------------

bool PlayList::existTrack(std::int32_t trkID) const
{
    return positionOf(_Tracks, trkID) >= 0;
}

std::int32_t PlayList::indexOf(const std::vector<Track>& list, std::int32_t trkID)
{
    // Ids below 1 count as not listed, such as the 0 that PlayUtil::playFile gives its ring.
    // positionOf makes no such exception.
    if (trkID < 1)
        return -1;
    return positionOf(list, trkID);
}

std::int32_t PlayList::trackIndex(std::int32_t trkID) const
{
    const std::int32_t position = positionOf(_Tracks, trkID);
    return position < 0 ? -10 : position;
}

PlayList::Track PlayList::getTrack(std::int32_t trkID) const
{
    const std::int32_t position = positionOf(_Tracks, trkID);
    return position < 0 ? nullptr : _Tracks[static_cast<std::size_t>(position)];
}

const std::vector<PlayList::Track>& PlayList::getTracks() const
{
    return modeList();
}

PlayList::Track PlayList::getTrackAtIndex(std::int32_t index) const
{
    const auto& list = modeList();
    if (index < 0 || index >= static_cast<std::int32_t>(list.size()))
        return nullptr;
    return list[static_cast<std::size_t>(index)];
}

// ---- Stepping -------------------------------------------------------------------------------------------

PlayList::Track PlayList::getCurrent()
{
    const auto& list = modeList();
    const auto count = static_cast<std::int32_t>(list.size());
    if (currentIndex > count || currentIndex < 0 || count == 0)
        return nullptr;
    // An index just past the end, as left when the last place was removed, wraps to the first
    // ring. The wrapped index is stored, which is why this method isn't const.
    if (currentIndex == count) {
        currentIndex = 0;
        return list.front();
    }
    return list[static_cast<std::size_t>(currentIndex)];
}

PlayList::Track PlayList::getNext(std::int32_t n) const
{
    return getTrackAtIndex(currentIndex + n);
}

PlayList::Track PlayList::getPrav(std::int32_t n) const
{
    return getTrackAtIndex(currentIndex - n);
}

void PlayList::goNext()
{
    // With 3 rings, index 2 becomes 3 and then 0. A new shuffle is dealt only at that wrap, so
    // stepping within a round follows one order.
    ++currentIndex;
    if (currentIndex >= getTracksCount()) {
        currentIndex = 0;
        if (isShuffle())
            reshuffle();
    }
}

void PlayList::goPrev()
{
    --currentIndex;
    if (currentIndex < 0) {
        // An empty list gives -1; getCurrent answers null for it, and addRandomTrack lifts it to 0
        // when a new ring is dealt.
        currentIndex = getTracksCount() - 1;
        if (isShuffle())
            reshuffle();
    }
}

void PlayList::setPlayMode(std::int32_t mode)
{
    if (mode != _playMode) {
        // getCurrent must read the index under the old mode, so _playMode is set last. For a ring
        // at 0 in the sequence and 4 in the shuffle, switching to shuffle takes the index from 0
        // to 4. Without a current ring the index stays.
        if (const auto current = getCurrent()) {
            const auto& target = mode == kShuffleMode ? _Tracks2 : _Tracks;
            if (const std::int32_t position = positionOf(target, current->trkID()); position >= 0)
                currentIndex = position;
        }
    }
    _playMode = mode;
}

void PlayList::setListMode(std::int32_t mode)
{
    if (mode != _listMode)
        _listMode = mode;
}

void PlayList::replaceTrk(const Track& track)
{
    if (!track || currentIndex < 0 || currentIndex >= getTracksCount())
        return;
    // The ring may stand only once: another entry of its id goes.
    for (std::int32_t i = getTracksCount() - 1; i >= 0; --i) {
        if (i != currentIndex && _Tracks[static_cast<std::size_t>(i)]->trkID() == track->trkID()) {
            // Walking from the back, an erase shifts only entries already looked at. Take ids [7,
            // 5, 9], index 2 and a new ring 7: place 0 goes, the index becomes 1 and still names
            // 9, which is then replaced.
            _Tracks.erase(_Tracks.begin() + i);
            if (i < currentIndex)
                --currentIndex;
        }
    }
    const std::int32_t replaced = _Tracks[static_cast<std::size_t>(currentIndex)]->trkID();
    _Tracks[static_cast<std::size_t>(currentIndex)] = track;
    // The shuffle keeps its place for the new ring.
    if (const std::int32_t position = positionOf(_Tracks2, replaced);
        position >= 0 && replaced != track->trkID()) {
        // The new ring's earlier shuffle entry goes first, which can shift the replaced one, so
        // that is looked up again. With 7 replacing 9, [7, 9, 5] becomes [9, 5] and then [7, 5].
        eraseID(_Tracks2, track->trkID());
        const std::int32_t at = positionOf(_Tracks2, replaced);
        _Tracks2[static_cast<std::size_t>(at)] = track;
    }
    keepShuffleInStep();
}

// ---- Chapters -------------------------------------------------------------------------------------------

void PlayList::setDictionary(const fnd::Value& object, const std::string& cId)
{
    _ChapterDict.insert_or_assign(cId, object);
}

std::int32_t PlayList::trkTochapter(std::int32_t trkID) const
{
    // The keys are ring ids in decimal, so setDictionary must get "42" for ring 42. An unknown
    // ring gives 0.
    const auto found = _ChapterDict.find(std::to_string(trkID));
    return found == _ChapterDict.end() ? 0 : found->second.intValue();
}

// ---- Files ----------------------------------------------------------------------------------------------

std::string PlayList::getIFile()
{
    if (Global::hasChangePath())
        return Global::getPathWithLibrary("MirdalSetupF_Caches");
    return dev::DeviceRoot::current().documentsPath();
}

std::string PlayList::listFilePath()
{
    return Global::localRecordsPath() + "/" + kListFile;
}

bool PlayList::saveLocalData()
{
    if (!fnd::files::createDirectories(Global::localRecordsPath()))
        return false;
    fnd::Array list;
    // Only the sequence is stored; loading deals a new shuffle through appendTrack.
    for (const auto& track : _Tracks)
        list.push_back(track->toRingJson());
    fnd::Dictionary dict {{"list", std::move(list)}, {"idx", currentIndex}, {"mod", _playMode},
        {"guide", hasGuideImage}, {"3g", _3G}, {"wifi", _WIFI}, {"suffix", cs().tagSuffix}};
    if (_LoginName)
        dict.emplace("login", *_LoginName);
    // A crash mid-write must not lose the list.
    const bool written = fnd::plist::writeFile(listFilePath(), dict, fnd::plist::WriteMode::Atomic);
    // The password lives only in the keychain, never in the file.
    auto& keychain = fnd::Keychain::shared();
    const std::string service = fnd::Bundle::main().identifier();
    // With no password the item is removed, or loadLocalData would bring the old one back.
    if (_LoginPassword)
        keychain.setText(service, kPasswordItem, *_LoginPassword);
    else
        keychain.remove(service, kPasswordItem);
    return written;
}

void PlayList::loadLocalData()
{
    // Keeps addRandomTrack from moving the index to a ring while the list comes in from the file.
    isInitByDisk = true;
    const auto stored = fnd::plist::readStoreFile(listFilePath());
    const fnd::Value dict = stored ? fnd::Value(*stored) : fnd::Value(fnd::Dictionary {});
    const fnd::Value& list = dict["list"];
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (!list[i].isDictionary())
            continue;
        auto track = std::make_shared<TrackInfo>();
        track->initRingJson(list[i]);
        appendTrack(track);
    }
    currentIndex = dict["idx"].intValue();
    setPlayMode(dict["mod"].intValue());
    if (dict["login"].isString())
        _LoginName = dict["login"].string();
    _LoginPassword = fnd::Keychain::shared().text(fnd::Bundle::main().identifier(), kPasswordItem);
    cs().tagSuffix = dict["suffix"].intValue();
    hasGuideImage = dict["guide"].intValue();
    _3G = dict["3g"].boolValue();
    _WIFI = dict["wifi"].boolValue();
    isInitByDisk = false;
}
