#pragma once

// DownList: the shared download list of rings. It holds the ring being downloaded (starting a download
// empties the list first, so one ring downloads at a time), keeps each listed ring's download status and
// progress in the track itself, turns what the ring file downloader reports into status changes, analytics,
// the failure notice and calls to its named listeners, and keeps the list in "downlist.json" across restarts.
// It also answers where a ring's file lies and whether it is on disk.
//
// Status codes: 0 not downloaded (deleted or dropped), 1 paused (was downloading when saved, or finished but
// its file was gone at load), 3 downloading, 4 finished, 5 queued (only between adding and starting), 6
// failed. What is easy to get wrong: the saved copy says 1 for a running download while the running track
// keeps 3. Main thread only.

#include "downloads/DelegateDictionary.h"
#include "downloads/DownUtilDelegate.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class DownList;
class TrackInfo;

// The listeners of the download list; both operations are required.
class DownListDelegate {
public:
    virtual ~DownListDelegate() = default;
    // The reported track's status or progress changed.
    virtual void downList_stateChange(DownList* list, const std::shared_ptr<TrackInfo>& track) = 0;
    // Sent only by delegateAddDownTrack.
    virtual void downList_addDownTrack(DownList* list, const std::shared_ptr<TrackInfo>& track) = 0;
};

class DownList : public DownUtilDelegate, public std::enable_shared_from_this<DownList> {
    struct Token { };

public:
    using Track = std::shared_ptr<TrackInfo>;

    // Made on first use; it then becomes the delegate of the shared ring file downloader.
    static std::shared_ptr<DownList> instance();
    // Forgets the shared list, the class-wide user list and the shared downloader (between tests).
    static void resetForTests();

    explicit DownList(Token) { }
    // The downloader holds the list weakly, so it never reports to a list that is gone.
    ~DownList() override = default;
    DownList(const DownList&) = delete;
    DownList& operator=(const DownList&) = delete;

    // Storage: "<Library>/MirdalSetupF_Caches/Local/downlist.json", a property list.
    void loadByDisk();
    bool saveToDisk();
    static std::string listFilePath();

    // Listeners by name; a known name is replaced in place. Listeners are not owned.
    void addDelegate(const std::shared_ptr<DownListDelegate>& listener, std::string_view mode);
    void removeDelegateForMode(std::string_view mode);

    // Downloading.
    void doAddDownItem(const Track& track);
    // Cancels the running download and empties the list; listeners are not called.
    void clearAllDownTrks();
    void deleteTrackByID(std::int32_t trkID);
    void downNext();
    void doDownItem(const Track& /*track*/) { }
    void delegateAddDownTrack(const Track& track);

    // Queries.
    Track getTrackAtID(std::int32_t trkID) const;
    Track getTrackAtIndex(std::int32_t index) const;
    Track getCurrentItem() const { return getTrackAtIndex(currentIndex); }
    const std::vector<Track>& getCurrentList() const { return g_downList; }
    std::int32_t getIndexByTrack(const Track& track) const;
    bool exists(const Track& track) const;
    bool isExists(std::int32_t trkID) const;
    Track getNextItem() const;
    // The entries without a user or of the current user: rebuilt when refresh is true, else as last built.
    static const std::vector<Track>& getUserListIsRefresh(bool refresh);

    // Where a ring's file lies (it need not exist), and whether it is there (a track with a file of its own
    // is tested on that file).
    static std::string getTrackPath(const TrackInfo& track);
    static bool isDownload(const TrackInfo& track);

    std::int32_t getCurrentIndex() const { return currentIndex; }
    const Track& getCurrentTrack() const { return currentTrack; }
    std::uint32_t currentDownStatusType() const { return _currentDownStatusType; }
    void setCurrentDownStatusType(std::uint32_t type) { _currentDownStatusType = type; }

    // What the downloader reports (DownUtilDelegate).
    void downUtilDataDownloadStared() override;
    void downUtilDataDownloadPause() override;
    void downUtilDataDownloadFinished(const std::optional<std::string>& none) override;
    void downUtilDataDownloadFailed(const std::string& message) override;
    void downUtilDataReceiveingData(float received, float total) override;

private:
    // Tells the listeners of a change of this track, then shows the help view after a first finished ring.
    void notify(const Track& track);
    // Drops every entry; one still queued or downloading is no longer so.
    void dropEntries();

    std::vector<Track> g_downList;
    std::int32_t currentIndex {0};
    std::uint32_t _currentDownStatusType {0};
    Track currentTrack;
    DelegateDictionary<DownListDelegate> _delegateList;

    static std::shared_ptr<DownList> s_instance;
    static std::vector<Track> s_userList;
};
