#pragma once

// DownUtil: the shared downloader of one ring file. It fetches the signed "get_play" address of a ring,
// checks the response, puts the body in place as the ring's file in the data folder and reports to its
// delegate (the download list). It also owns where ring files lie: their names, deletion, the reconciling
// of a loaded download list with the disk and the copy of a finished recording into "Record".
//
// What is easy to get wrong: one fetch at a time, and the delegate may start the next download from inside
// any callback (a failure especially), so every callback first finishes with the connection that reported and
// then checks that no newer fetch took its place. A ring file is only ever renamed into place complete: a
// failed, short or refused download leaves no file under the ring's name. Main thread only.

#include "foundation/Files.h"
#include "foundation/Value.h"
#include "network/URLTransfer.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class DownUtilDelegate;
class TrackInfo;

class DownUtil {
public:
    static DownUtil& instance();
    // Ends the running fetch and forgets the shared downloader (between tests).
    static void resetForTests();

    DownUtil() = default;
    ~DownUtil();
    DownUtil(const DownUtil&) = delete;
    DownUtil& operator=(const DownUtil&) = delete;

    void setDelegate(const std::weak_ptr<DownUtilDelegate>& delegate) { _delegate = delegate; }
    std::shared_ptr<DownUtilDelegate> delegate() const { return _delegate.lock(); }

    // Downloading.
    void doStartDownload(const std::shared_ptr<TrackInfo>& track);
    // Ends the running fetch without a callback.
    void doCancelDownload();
    // Cancels the download when it is this track's, then deletes the track's ring file.
    void deleteDownTrack(const std::shared_ptr<TrackInfo>& track);
    bool isDownloading() const { return _URLConnection.isRunning(); }
    const std::shared_ptr<TrackInfo>& downTrack() const { return _downTrack; }

    // The disk. A track whose ring file is there becomes 4 (its progress files go); a 4 without it becomes 1.
    // A ring file that is empty, or whose size is not the size its download recorded in the progress file
    // ("totalsize"), is removed first: its bytes never reached the disk.
    void removeTrackCache(const std::vector<std::shared_ptr<TrackInfo>>& tracks);
    // Removes the temporary ring files (".<ring file name>.XXXXXXXX") that downloads cut short by the end of
    // the process left in the data folder; nothing while a download runs.
    void removeUnfinishedFiles();
    // Copies a recording into "<data folder>/Record/<newFileName>.m4r", replacing a file of that name; the
    // source stays. The new path, or none when the source is missing or the copy fails.
    std::optional<std::string> doMoveRecordFile(
        const std::string& sourcePath, const std::string& newFileName);
    // Deletes a file with the track's ring file name from the Caches folder.
    void doCancelDowned(const std::shared_ptr<TrackInfo>& track, bool isRing);

    // Names and addresses.
    static std::string getDownFileName(const TrackInfo& track, bool isRing);
    static std::string getTrkUrl(const std::string& ringid, bool isRing, std::int32_t source);
    static std::string getTrkUrl(const std::string& ringid, bool isRing);
    static std::string getTrkFilePath(const TrackInfo& track);
    static bool isExists(const TrackInfo& track);

    // Progress: "%0.1f%%" of the running download of this track (falling back on its progress file), none
    // for any other track.
    std::optional<std::string> getDownProress(const std::shared_ptr<TrackInfo>& track) const;
    // The track's progress file ({"point", "totalsize"} texts), {"point": "0", "totalsize": "0"} without one;
    // none for no track.
    static std::optional<fnd::Value> getDownProressOnTrk(const std::shared_ptr<TrackInfo>& track);

    // Folders (phone paths; nothing changes the current folder). getIFile: the Caches folder, with the
    // progress folder made; getDocumentFile: the data folder, with its "Record" folder made.
    static std::string getIFile();
    static std::string getDocumentFile();
    // "<Caches>/MirdalSetupF_Caches/Pgr".
    static std::string progressFolder();

    // The largest body taken; a larger one is refused as a failure.
    static constexpr std::int64_t kMaxBodyBytes = 64LL * 1024 * 1024;
    // A fetch that receives nothing for this long fails.
    static constexpr double kIdleTimeOut = 60;

private:
    void didReceiveResponse(const fnd::URLResponse& response);
    void didReceiveData(const fnd::Data& chunk);
    void connectionDidFinishLoading();
    void didFailWithError();
    // Cancels and drops the connection, its time-out and its hold on the activity indicator.
    void endTransfer();
    // Ends the transfer, then tells the delegate.
    void fail(const std::string& message);
    // Drops the temporary file of a download that is not put in place, and the size recorded for it.
    void forgetUnwritten();
    static std::string progressFilePath(const std::string& ringFileName);
    static bool recordExpectedSize(const std::string& ringFileName, std::int64_t size);
    static std::optional<std::int64_t> recordedSize(const TrackInfo& track);

    std::weak_ptr<DownUtilDelegate> _delegate;
    std::string _fileSavePath;
    URLTransfer _URLConnection; // the running fetch, its idle time-out and its activity hold
    // The body goes to a temporary file beside the ring's name as it arrives, and takes that name only when
    // it is complete.
    std::unique_ptr<fnd::files::AtomicWriter> myBuf;
    std::int32_t _curPgrVal {0};
    std::int32_t _totalSize {0};
    std::shared_ptr<TrackInfo> _downTrack;

    // Tells a callback whether its fetch is still the current one after calling out.
    std::uint64_t m_generation {0};

    // Never destroyed at exit (a transfer may still be running); tests end it with resetForTests.
    static DownUtil* s_instance;
};
