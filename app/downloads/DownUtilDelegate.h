#pragma once

// DownUtilDelegate: what the ring file downloader tells its delegate (the download list), always on the main
// thread. Every operation is optional (an empty default); the pause and current-track calls are part of the
// protocol but this downloader never sends them.

#include <memory>
#include <optional>
#include <string>

class TrackInfo;

class DownUtilDelegate {
public:
    virtual ~DownUtilDelegate() = default;

    // A response passed the checks; bytes follow.
    virtual void downUtilDataDownloadStared() { }
    virtual void downUtilDataDownloadPause() { }
    // The ring file is in place. The argument is always none.
    virtual void downUtilDataDownloadFinished(const std::optional<std::string>& /*none*/) { }
    // Every failure, with the user's message ("文件下载失败", "文件不存在").
    virtual void downUtilDataDownloadFailed(const std::string& /*message*/) { }
    // After every chunk: kilobytes received and expected, each rounded down.
    virtual void downUtilDataReceiveingData(float /*received*/, float /*total*/) { }
    virtual void currentDownTrack(const std::shared_ptr<TrackInfo>& /*track*/) { }
};
