/*
 * Downloads one whole file into memory and writes it to the caller's path only once the body is
 * complete. A start ends any earlier fetch, resets the counters and buffer and hands URLTransfer
 * callbacks that lead from the response through the chunks to the finish. Failures found in the
 * response or chunks, transport errors and time-outs meet in fail(), while the finish step judges
 * the size itself. Since the delegate may start another download from inside a callback, the
 * shared buffer and counters are settled before the final callbacks go out.
 */
#include "downloads/DownUtils.h"

#include "downloads/DownUtil.h"
#include "downloads/DownUtilsDelegate.h"
#include "model/FileNames.h"
#include "model/Global.h"
#include "model/TrackInfo.h"
#include "network/CMDHelper.h"
#include "network/setUtil.h"

#include "foundation/Files.h"
#include "foundation/Json.h"
#include "foundation/ResetRegistry.h"

#include <filesystem>

// Tests start every case with this shared state as it first was.
static const fnd::RegisteredReset kSharedReset {
    fnd::ResetStage::Application, [] { DownUtils::resetForTests(); }};

DownUtils* DownUtils::s_instance = nullptr;

namespace {

constexpr const char* kInvalidURL = "Invalid URL";
constexpr const char* kDidFinishFailed = "Did Finish Failed";

void releaseBuffer(fnd::Data& buffer)
{
    // Swapping with a temporary gives the memory back at once; clear() would keep the capacity, up
    // to 64 MiB, for the life of the shared object.
    fnd::Data().swap(buffer);
}

} // namespace

DownUtils& DownUtils::instance()
{
    if (!s_instance)
        s_instance = new DownUtils();
    return *s_instance;
}

void DownUtils::resetForTests()
{
    // The destructor ends the transfer, whose callbacks hold a bare `this`.
    delete s_instance;
    s_instance = nullptr;
}

DownUtils::~DownUtils()
{
    endTransfer();
}

void DownUtils::doStartDownload(const std::string& address, const std::string& saveFileName)
{
    // 1. Without the cancel callback.
    ++m_generation;
    // The old transfer must end before the buffer and counters are reset, or its late chunks would
    // be counted into the new file.
    endTransfer();

    // 2. A fresh start for this file.
    _fileSavePath = saveFileName;
    _curPgrVal = 0;
    _totalSize = 0;
    releaseBuffer(myBuf);

    // 3. Offline nothing is fetched and nothing is reported.
    if (!setUtil::canConnectNet())
        return;

    // 4. The whole file, from its first byte.
    fnd::URLRequest request(address);
    // A 200 and a 206 answer both pass the later status check, which refuses only 400 and above.
    request.setValue("bytes=0-", "RANGE");
    // The shared downloader owns its transfer, so its callbacks may use `this`.
    URLTransfer::Delegate delegate;
    delegate.onResponse = [this](const fnd::URLResponse& response) { didReceiveResponse(response); };
    delegate.onData = [this](const fnd::Data& chunk) { didReceiveData(chunk); };
    delegate.onFinish = [this] { connectionDidFinishLoading(); };
    delegate.onFailure = [this](const fnd::URLError& error) { didFailWithError(error); };
    delegate.onTimeOut = [this] { fail("The request timed out."); };
    _URLConnection.start(std::move(request), std::move(delegate), kIdleTimeOut);
}

void DownUtils::doStartDownload(const std::shared_ptr<TrackInfo>& track)
{
    // Without a track nothing changes: a running fetch goes on.
    if (!track)
        return;
    _trk = track;
    doStartDownload(getTrkUrl(track->trkSpid().value_or(""), true),
        getDocumentFile() + "/" + getDownFileName(*track, true));
}

void DownUtils::doCancelDownload()
{
    ++m_generation;
    endTransfer();
    if (auto target = delegate())
        target->downUtilsDataDownloadCancel();
}

void DownUtils::didReceiveResponse(const fnd::URLResponse& response)
{
    // The delegate may start or cancel a download inside this call. If the generation was 7 and is
    // 8 afterwards, the buffer and totals belong to another fetch and must not be touched.
    const std::uint64_t generation = m_generation;
    if (auto target = delegate())
        target->downUtilsDataDownloadStared();
    if (generation != m_generation || !_URLConnection.isRunning())
        return;
    // The status is tested before the length, so a 404 with an empty body reports "Did Finish
    // Failed" and not "Invalid URL".
    if (response.statusCode >= 400) {
        fail(kDidFinishFailed);
        return;
    }
    const std::int64_t expected = response.expectedContentLength;
    // A response without a positive length is refused, because completeness could not be judged at
    // the end.
    if (expected <= 0) {
        fail(kInvalidURL);
        return;
    }
    if (expected > kMaxBodyBytes) {
        fail(kDidFinishFailed);
        return;
    }
    releaseBuffer(myBuf);
    // The length was read strictly (fnd::http::contentLength) and is within the largest body taken.
    _totalSize = static_cast<std::int32_t>(expected) + _curPgrVal;
    _curPgrVal = 0;
    if (_totalSize > 0)
        myBuf.reserve(static_cast<std::size_t>(_totalSize));
    _URLConnection.pushTimeOut();
}

void DownUtils::didReceiveData(const fnd::Data& chunk)
{
    // The cap is applied again to the bytes that really arrive, since a body may run past its
    // announced length. The sum is made in 64 bits before anything is narrowed.
    if (static_cast<std::int64_t>(_curPgrVal) + static_cast<std::int64_t>(chunk.size()) > kMaxBodyBytes) {
        fail(kDidFinishFailed);
        return;
    }
    _curPgrVal += static_cast<std::int32_t>(chunk.size());
    myBuf.insert(myBuf.end(), chunk.begin(), chunk.end());
    // The delegate is called last, so a download it starts here finds no leftover work on the
    // shared members.
    if (auto target = delegate())
        target->downUtilsDataReceiveingData(
            static_cast<float>(_curPgrVal / 1024), static_cast<float>(_totalSize / 1024));
}

void DownUtils::connectionDidFinishLoading()
{
    endTransfer();
    // Only a complete body of a plausible size is written, and only whole.
    bool written = false;
    // With 60000 bytes announced, 59000 received fails and 60000 is written; 40000 of 40000 fails
    // too, being under kMinimumBytes.
    if (_curPgrVal >= kMinimumBytes && _curPgrVal >= _totalSize)
        written = fnd::files::writeAtomically(_fileSavePath, myBuf);
    // Released before the delegate hears, because a download started from its callback uses this
    // same buffer.
    releaseBuffer(myBuf);
    auto target = delegate();
    if (!target)
        return;
    // A file saved as "/data/pack.zip" is reported as "pack".
    if (written)
        target->downUtilsDataDownloadFinished(std::filesystem::path(_fileSavePath).stem().string());
    else
        target->downUtilsDataDownloadFailed(kDidFinishFailed);
}

void DownUtils::didFailWithError(const fnd::URLError& error)
{
    fail(error.description);
}

void DownUtils::fail(const std::string& text)
{
    endTransfer();
    releaseBuffer(myBuf);
    if (auto target = delegate())
        target->downUtilsDataDownloadFailed(text);
}

void DownUtils::endTransfer()
{
    _URLConnection.end();
}

// ---- Names and folders ----------------------------------------------------------------------------------

std::string DownUtils::getTrkUrl(const std::string& spid, bool /*isRing*/)
{
    return CMDHelper::getVelquinCMDUri("I.S.2", fnd::json::writeOrdered({{"spid", spid}, {"format", "m4r"}}));
}

std::string DownUtils::getDownFileName(const TrackInfo& track, bool /*isRing*/)
{
    return FileNames::artistRingFileName(track);
}

bool DownUtils::isExists(const TrackInfo& track)
{
    // This must build the same path as doStartDownload(track), or finished rings would not be
    // found.
    return fnd::files::exists(getDocumentFile() + "/" + getDownFileName(track, true));
}

std::string DownUtils::getDocumentFile()
{
    return Global::getDocumentFile();
}

std::string DownUtils::getIFile()
{
    return DownUtil::getIFile();
}
