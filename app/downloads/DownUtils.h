#pragma once

// DownUtils: the shared downloader of one whole file to a path the caller names (the root page's update
// package). The body is collected in memory and written once at the end.
//
// What is easy to get wrong: the file is downloaded code, so only a complete body is ever written: an error
// status, a body shorter than announced, one under 51200 bytes or one too large for memory is a failure and
// leaves no file at the path. What is unpacked from it is checked by the unpacking step
// (Global::doUnzipWith). The delegate may start or cancel a download from inside any callback. Main thread
// only.

#include "foundation/Value.h"
#include "network/URLTransfer.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

class DownUtilsDelegate;
class TrackInfo;

class DownUtils {
public:
    static DownUtils& instance();
    // Ends the running fetch and forgets the shared downloader (between tests).
    static void resetForTests();

    DownUtils() = default;
    ~DownUtils();
    DownUtils(const DownUtils&) = delete;
    DownUtils& operator=(const DownUtils&) = delete;

    // The delegate is not owned.
    void setDelegate(const std::weak_ptr<DownUtilsDelegate>& delegate) { _delegate = delegate; }
    std::shared_ptr<DownUtilsDelegate> delegate() const { return _delegate.lock(); }

    // Fetches the address into the file at saveFileName (a full path), replacing a file there.
    void doStartDownload(const std::string& address, const std::string& saveFileName);
    // A ring by its service id: into "<data folder>/%@-%@.m4r" (name, singer) from the signed "I.S.2"
    // address.
    void doStartDownload(const std::shared_ptr<TrackInfo>& track);
    // Ends the running fetch; the cancel callback follows in any case.
    void doCancelDownload();
    bool isDownloading() const { return _URLConnection.isRunning(); }

    static std::string getTrkUrl(const std::string& spid, bool isRing);
    static std::string getDownFileName(const TrackInfo& track, bool isRing);
    static bool isExists(const TrackInfo& track);
    // The data folder and the Caches folder (with the progress folder made); no folder becomes current.
    static std::string getDocumentFile();
    static std::string getIFile();

    // Bodies under this many bytes are no package.
    static constexpr std::int32_t kMinimumBytes = 51200;
    static constexpr std::int64_t kMaxBodyBytes = 64LL * 1024 * 1024;
    static constexpr double kIdleTimeOut = 60;

private:
    void didReceiveResponse(const fnd::URLResponse& response);
    void didReceiveData(const fnd::Data& chunk);
    void connectionDidFinishLoading();
    void didFailWithError(const fnd::URLError& error);
    void endTransfer();
    // Ends the transfer, then tells the delegate.
    void fail(const std::string& text);

    std::weak_ptr<DownUtilsDelegate> _delegate;
    std::string _fileSavePath;
    URLTransfer _URLConnection; // the running fetch, its idle time-out and its activity hold
    fnd::Data myBuf;
    std::int32_t _curPgrVal {0};
    std::int32_t _totalSize {0};
    std::shared_ptr<TrackInfo> _trk;

    std::uint64_t m_generation {0};

    // Never destroyed at exit (a transfer may still be running); tests end it with resetForTests.
    static DownUtils* s_instance;
};
