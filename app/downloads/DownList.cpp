/*
 * Carries a ring from the request to download it to its final status, writing each step into the
 * track object that the pages also hold. doAddDownItem hands the ring to the downloader, whose
 * reports come back through the downUtil callbacks. These act on currentTrack, not on a list
 * position, and notify passes the change to the listeners. No method here saves the list after
 * changing it, so a caller must run saveToDisk to keep a change.
 */
#include "downloads/DownList.h"

#include "common/Notices.h"
#include "common/RootHooks.h"
#include "downloads/DownUtil.h"
#include "model/Global.h"
#include "model/TrackInfo.h"

#include "foundation/Files.h"
#include "foundation/PropertyList.h"
#include "foundation/ResetRegistry.h"
#include "foundation/Strings.h"
#include "foundation/UserDefaults.h"

#include <algorithm>

// Tests start every case with this shared state as it first was.
static const fnd::RegisteredReset kSharedReset {
    fnd::ResetStage::Application, [] { DownList::resetForTests(); }};

std::shared_ptr<DownList> DownList::s_instance;
std::vector<DownList::Track> DownList::s_userList;

namespace {

constexpr std::string_view kAnalyticsCategory = "铃声下载";
constexpr std::string_view kHelpViewKey = "doShowHelpView_t1";

void trackDownloadEvent(std::string_view action)
{
    Global::trackEvent(kAnalyticsCategory, action, Global::getCurrentSetupCategoryName());
}

} // namespace

std::shared_ptr<DownList> DownList::instance()
{
    if (!s_instance) {
        s_instance = std::make_shared<DownList>(Token {});
        DownUtil::instance().setDelegate(s_instance);
    }
    return s_instance;
}

void DownList::resetForTests()
{
    s_instance.reset();
    s_userList.clear();
    DownUtil::resetForTests();
}

// ---- Storage --------------------------------------------------------------------------------------------

std::string DownList::listFilePath()
{
    return Global::localRecordsPath() + "/downlist.json";
}

bool DownList::saveToDisk()
{
    if (!fnd::files::createDirectories(Global::localRecordsPath()))
        return false;
    fnd::Value list {fnd::Array {}};
    for (const Track& track : g_downList) {
        // The status is changed in this JSON value, not in the track, so saving during a download
        // does not disturb it.
        fnd::Value entry = track->toRingJson();
        // A running download comes back as paused; the running track itself stays as it is.
        if (track->downloadStatus() == 3)
            entry.set("downloadStatus", 1);
        list.append(std::move(entry));
    }
    fnd::Value dict {fnd::Dictionary {}};
    dict.set("list", std::move(list));
    dict.set("currentIndex", fnd::format("%d", currentIndex));
    return fnd::plist::writeFile(listFilePath(), dict, fnd::plist::WriteMode::Atomic);
}

void DownList::loadByDisk()
{
    fnd::files::createDirectories(Global::localRecordsPath());
    DownUtil::instance().removeUnfinishedFiles();
    const std::string path = listFilePath();
    std::optional<fnd::Value> stored;
    if (fnd::files::exists(path)) {
        stored = fnd::plist::readFile(path);
        if (!stored || !stored->isDictionary()) {
            // Kept aside rather than overwritten by the next save.
            fnd::files::moveAside(path);
            stored.reset();
        }
    }
    if (!stored) {
        g_downList.clear();
        return;
    }
    // The index is not checked against the list: with 3 entries and a stored 7, getCurrentItem
    // returns null through the range check in getTrackAtIndex.
    currentIndex = (*stored)["currentIndex"].intValue();
    _currentDownStatusType = 0;
    g_downList = TrackInfo::getListRingJson((*stored)["list"]);
    // Must follow the assignment of the list, since it corrects the loaded statuses against the
    // disk: a whole ring file makes its track 4, while a track saved as 4 without one becomes 1
    // with progress 0.
    DownUtil::instance().removeTrackCache(g_downList);
}

// ---- Listeners ------------------------------------------------------------------------------------------

void DownList::addDelegate(const std::shared_ptr<DownListDelegate>& listener, std::string_view mode)
{
    _delegateList.setObject(listener, mode);
}

void DownList::removeDelegateForMode(std::string_view mode)
{
    _delegateList.removeObjectForKey(mode);
}

void DownList::notify(const Track& track)
{
    _delegateList.forEach([&](DownListDelegate& listener) { listener.downList_stateChange(this, track); });
    // Tested after the walk because the callbacks pass currentTrack itself by reference, and a
    // listener that calls clearAllDownTrks resets it.
    if (!track || track->downloadStatus() != 4)
        return;
    auto& defaults = fnd::UserDefaults::standard();
    if (!defaults.objectForKey(kHelpViewKey).isNull())
        return;
    // The mark is stored before the view is shown, so a later finished ring finds it and stops
    // above.
    defaults.setObject(fnd::Value("1"), std::string(kHelpViewKey));
    defaults.synchronize();
    RootHooks::shared().doShowHelpView(true);
}

void DownList::delegateAddDownTrack(const Track& track)
{
    _delegateList.forEach([&](DownListDelegate& listener) { listener.downList_addDownTrack(this, track); });
}

// ---- Downloading ----------------------------------------------------------------------------------------

void DownList::doAddDownItem(const Track& track)
{
    if (!track)
        return;
    trackDownloadEvent("开始");
    dropEntries();
    track->setDownloadStatus(5);
    track->setPuid(Global::getCurrentPUID());
    g_downList.push_back(track);
    // Set before the download starts, because the downloader's reports carry no track and are
    // applied to this one. Listeners first hear of the ring when the downloader reports a response
    // or a failure.
    currentTrack = track;
    track->setDownloadStatus(3);
    DownUtil::instance().doStartDownload(track);
}

void DownList::dropEntries()
{
    // The pages still hold these tracks: one that was queued or downloading must not go on saying so.
    for (const Track& entry : g_downList)
        if (entry->downloadStatus() == 3 || entry->downloadStatus() == 5)
            entry->setDownloadStatus(0);
    g_downList.clear();
}

void DownList::clearAllDownTrks()
{
    // Comes before the empty check, so a transfer is stopped even when no entry is left; the
    // cancel event is counted only when there were entries.
    DownUtil::instance().doCancelDownload();
    if (g_downList.empty())
        return;
    trackDownloadEvent("取消");
    dropEntries();
    currentTrack.reset();
    currentIndex = 0;
}

void DownList::deleteTrackByID(std::int32_t trkID)
{
    const auto found = std::find_if(
        g_downList.begin(), g_downList.end(), [&](const Track& entry) { return entry->trkID() == trkID; });
    if (found == g_downList.end())
        return;
    // This copy keeps the track alive and replaces the iterator, which is not valid once a
    // listener has changed the list.
    const Track entry = *found;
    entry->setDownloadStatus(0);
    // Listeners run while the entry is still listed and its file not yet removed, so isExists
    // still answers true for it inside the callback.
    notify(entry);
    if (currentTrack && currentTrack->trkID() == trkID) {
        currentTrack.reset();
        currentIndex = 0;
    }
    DownUtil::instance().deleteDownTrack(entry);
    // A listener may have changed the list meanwhile.
    g_downList.erase(std::remove(g_downList.begin(), g_downList.end(), entry), g_downList.end());
}

void DownList::downNext()
{
    doDownItem(getNextItem());
}

// ---- Queries --------------------------------------------------------------------------------------------

DownList::Track DownList::getTrackAtID(std::int32_t trkID) const
{
    for (const Track& entry : g_downList)
        if (entry->trkID() == trkID)
            return entry;
    return nullptr;
}

DownList::Track DownList::getTrackAtIndex(std::int32_t index) const
{
    // The negative test comes first because the cast would turn -1 into a huge index.
    if (index < 0 || static_cast<std::size_t>(index) >= g_downList.size())
        return nullptr;
    return g_downList[static_cast<std::size_t>(index)];
}

std::int32_t DownList::getIndexByTrack(const Track& track) const
{
    if (!track)
        return -1;
    for (std::size_t i = 0; i < g_downList.size(); ++i)
        if (g_downList[i]->trkID() == track->trkID())
            return static_cast<std::int32_t>(i);
    return -1;
}

bool DownList::exists(const Track& track) const
{
    return track && isExists(track->trkID());
}

bool DownList::isExists(std::int32_t trkID) const
{
    return getTrackAtID(trkID) != nullptr;
}

DownList::Track DownList::getNextItem() const
{
    for (const Track& entry : g_downList)
        if (entry->downloadStatus() == 5)
            return entry;
    return nullptr;
}

// The returned reference is to one shared list that the next refresh rebuilds in place, so a
// caller that needs a lasting result must copy it. Without a refresh it can still hold tracks
// already dropped from the download list.
const std::vector<DownList::Track>& DownList::getUserListIsRefresh(bool refresh)
{
    if (refresh) {
        s_userList.clear();
        const std::int32_t user = Global::getCurrentPUID();
        for (const Track& entry : instance()->g_downList)
            if (entry->puid() == 0 || entry->puid() == user)
                s_userList.push_back(entry);
    }
    return s_userList;
}

std::string DownList::getTrackPath(const TrackInfo& track)
{
    return DownUtil::getTrkFilePath(track);
}

bool DownList::isDownload(const TrackInfo& track)
{
    // A track with its own path is judged by that file alone: if it is missing the answer is
    // false, even when the downloaded ring file exists.
    if (const auto& own = track.targetFilePath(); own && !own->empty())
        return fnd::files::exists(*own);
    return fnd::files::exists(getTrackPath(track));
}

// ---- What the downloader reports ------------------------------------------------------------------------

void DownList::downUtilDataDownloadStared()
{
    if (!currentTrack)
        return;
    currentTrack->setDownloadStatus(3);
    notify(currentTrack);
}

void DownList::downUtilDataDownloadPause()
{
    if (!currentTrack)
        return;
    currentTrack->setDownloadStatus(1);
    notify(currentTrack);
}

void DownList::downUtilDataReceiveingData(float received, float total)
{
    // DownUtil reports whole units of 1024 bytes, so 1536 of 4096 bytes arrives as 1 of 4 and
    // gives 0.25. A ring under 1024 bytes arrives with total 0 and is skipped here, which avoids
    // dividing by zero.
    if (!currentTrack || total < 0.0001f)
        return;
    currentTrack->setDownloadProgress(received / total);
    notify(currentTrack);
}

void DownList::downUtilDataDownloadFinished(const std::optional<std::string>&)
{
    trackDownloadEvent("成功");
    if (!currentTrack)
        return;
    currentTrack->setDownloadStatus(4);
    notify(currentTrack);
}

void DownList::downUtilDataDownloadFailed(const std::string& message)
{
    // Counted, and the notice below shown, even when no track is current; only the status change
    // and the listener calls need one.
    trackDownloadEvent("失败");
    if (currentTrack)
        currentTrack->setDownloadStatus(6);
    Notices::showLoading(false, message, true);
    if (currentTrack)
        notify(currentTrack);
}
