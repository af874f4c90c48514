#pragma once

// DownUtilsDelegate: what the whole-file downloader tells its delegate (the root page, for the update
// package), always on the main thread. Every operation is optional (an empty default); pause is never sent.

#include <string>

class DownUtilsDelegate {
public:
    virtual ~DownUtilsDelegate() = default;

    // At every response, before it is examined.
    virtual void downUtilsDataDownloadStared() { }
    // After every doCancelDownload, also when nothing was running.
    virtual void downUtilsDataDownloadCancel() { }
    virtual void downUtilsDataDownloadPause() { }
    // The file is written: its name without folder and extension.
    virtual void downUtilsDataDownloadFinished(const std::string& /*name*/) { }
    // Every failure: "Invalid URL", "Did Finish Failed" or the transport's description.
    virtual void downUtilsDataDownloadFailed(const std::string& /*text*/) { }
    // After every chunk: kilobytes received and expected, each rounded down.
    virtual void downUtilsDataReceiveingData(float /*received*/, float /*total*/) { }
};
