#include "downloads/DownUtil.h"

#include "common/Notices.h"
#include "downloads/DownUtilDelegate.h"
#include "model/FileNames.h"
#include "model/Global.h"
#include "model/TrackInfo.h"
#include "network/CMDHelper.h"
#include "network/setUtil.h"

#include "device/DeviceRoot.h"
#include "foundation/Bundle.h"
#include "foundation/Files.h"
#include "foundation/Json.h"
#include "foundation/PropertyList.h"
#include "foundation/ResetRegistry.h"
#include "foundation/RunLoop.h"
#include "foundation/Strings.h"

#include <string_view>

// Tests start every case with this shared state as it first was.
static const fnd::RegisteredReset kSharedReset {
    fnd::ResetStage::Application, [] { DownUtil::resetForTests(); }};

DownUtil* DownUtil::s_instance = nullptr;

namespace {

constexpr std::string_view kCachesFolderName = "MirdalSetupF_Caches";

bool isAcceptedContentType(const std::optional<std::string>& type)
{
    // Compared exactly: parameters or another case are a different type.
    return type && (*type == "audio/mpeg" || *type == "application/octet-stream" || *type == "audio/aac");
}

} // namespace

DownUtil& DownUtil::instance()
{
    if (!s_instance)
        s_instance = new DownUtil();
    return *s_instance;
}

void DownUtil::resetForTests()
{
    delete s_instance;
    s_instance = nullptr;
}

DownUtil::~DownUtil()
{
    fnd::RunLoop::main().cancelPerforms(this);
    endTransfer();
}

// ---- Downloading ----------------------------------------------------------------------------------------

void DownUtil::doStartDownload(const std::shared_ptr<TrackInfo>& track)
{
    if (!track)
        return;
    // 1. One fetch at a time.
    doCancelDownload();

    // 2. A fresh start for this track.
    _fileSavePath = getDownFileName(*track, true);
    _downTrack = track;
    _curPgrVal = 0;
    _totalSize = 0;

    // 3. Offline the download fails (on a later turn, as a fetch would), so that nobody waits for it.
    if (!setUtil::canConnectNet()) {
        const std::uint64_t generation = m_generation;
        fnd::RunLoop::main().performAfter(this, "reportOffline", 0, [this, generation] {
            if (generation == m_generation)
                fail(fnd::L("文件下载失败"));
        });
        return;
    }

    // 4. The signed address of the ring, its id and source as texts.
    const std::string ringid = fnd::format("%d", track->trkID());
    const std::int32_t source = track->ringsource() ? fnd::intValue(*track->ringsource()) : 0;
    // The shared downloader owns its transfer, so its callbacks may use `this`.
    URLTransfer::Delegate delegate;
    delegate.onResponse = [this](const fnd::URLResponse& response) { didReceiveResponse(response); };
    delegate.onData = [this](const fnd::Data& chunk) { didReceiveData(chunk); };
    delegate.onFinish = [this] { connectionDidFinishLoading(); };
    delegate.onFailure = [this](const fnd::URLError&) { didFailWithError(); };
    delegate.onTimeOut = [this] { didFailWithError(); };
    _URLConnection.start(fnd::URLRequest(getTrkUrl(ringid, true, source)), std::move(delegate), kIdleTimeOut);
}

void DownUtil::doCancelDownload()
{
    ++m_generation;
    fnd::RunLoop::main().cancelPerforms(this, "reportOffline");
    endTransfer();
    forgetUnwritten();
}

void DownUtil::deleteDownTrack(const std::shared_ptr<TrackInfo>& track)
{
    if (!track)
        return;
    if (_downTrack && _downTrack->trkID() == track->trkID())
        doCancelDownload();
    fnd::files::remove(getTrkFilePath(*track));
}

void DownUtil::didReceiveResponse(const fnd::URLResponse& response)
{
    // 1. Refusals: an error status, no length or one beyond the largest body taken, a wrong type.
    const std::int64_t expected = response.expectedContentLength;
    if (response.statusCode >= 400 || expected <= 0 || expected > kMaxBodyBytes) {
        fail(fnd::L("文件下载失败"));
        return;
    }
    if (!isAcceptedContentType(response.header("Content-Type"))) {
        fail(fnd::L("文件不存在"));
        return;
    }

    // 2. Accepted.
    const std::uint64_t generation = m_generation;
    if (auto target = delegate())
        target->downUtilDataDownloadStared();
    if (generation != m_generation || !_URLConnection.isRunning())
        return;
    // The length was read strictly (fnd::http::contentLength) and is within the largest body taken.
    const auto length = static_cast<std::int32_t>(expected);
    if (response.header("Content-Range")) {
        _totalSize = length + _curPgrVal;
    } else {
        if (_curPgrVal > 0)
            Notices::showLoading(false, fnd::L("当前文件不支持断点续传,重新开始下载!"), true);
        _curPgrVal = 0;
        _totalSize = length;
    }
    // A ring can be fetched again, so its bytes are not waited for on the disk (that would take longer than
    // the transfer); the list's reconcile at start drops an empty file that a power cut left behind.
    myBuf = std::make_unique<fnd::files::AtomicWriter>(getDocumentFile() + "/" + _fileSavePath,
        fnd::files::Permissions::Default, fnd::files::Durability::Eventual);
    // The size the ring file must have, kept on the disk before any of its bytes are: the reconcile at the
    // next start takes a ring file of another size for one whose bytes a power cut lost.
    if (!myBuf->isOpen() || !recordExpectedSize(_fileSavePath, _totalSize)) {
        fail(fnd::L("文件下载失败"));
        return;
    }
    _URLConnection.pushTimeOut();
}

void DownUtil::didReceiveData(const fnd::Data& chunk)
{
    const bool tooLarge
        = static_cast<std::int64_t>(_curPgrVal) + static_cast<std::int64_t>(chunk.size()) > kMaxBodyBytes;
    if (tooLarge || !myBuf || !myBuf->append(chunk)) {
        fail(fnd::L("文件下载失败"));
        return;
    }
    _curPgrVal += static_cast<std::int32_t>(chunk.size());
    if (auto target = delegate())
        target->downUtilDataReceiveingData(
            static_cast<float>(_curPgrVal / 1024), static_cast<float>(_totalSize / 1024));
}

void DownUtil::connectionDidFinishLoading()
{
    endTransfer();
    // A body that is empty or shorter than announced is no ring file.
    bool written = false;
    if (myBuf && _curPgrVal > 0 && _curPgrVal >= _totalSize) {
        // The file appears under its name complete or not at all.
        written = myBuf->commit();
    }
    if (!written)
        forgetUnwritten();
    myBuf.reset();
    if (auto target = delegate()) {
        if (written)
            target->downUtilDataDownloadFinished(std::nullopt);
        else
            target->downUtilDataDownloadFailed(fnd::L("文件下载失败"));
    }
}

void DownUtil::didFailWithError()
{
    fail(fnd::L("文件下载失败"));
}

void DownUtil::fail(const std::string& message)
{
    // The connection that reported ends before anyone hears of it, so a download started from inside the
    // callback is not the one cancelled.
    endTransfer();
    forgetUnwritten();
    if (auto target = delegate())
        target->downUtilDataDownloadFailed(message);
}

void DownUtil::endTransfer()
{
    _URLConnection.end();
}

// ---- The disk -------------------------------------------------------------------------------------------

void DownUtil::removeTrackCache(const std::vector<std::shared_ptr<TrackInfo>>& tracks)
{
    for (const auto& track : tracks) {
        if (!track)
            continue;
        const std::string file = getTrkFilePath(*track);
        auto size = fnd::files::fileSize(file);
        // A file that is empty, or not of the size its download recorded, is a ring whose bytes a power cut
        // kept from the disk (its name comes before its bytes).
        const auto recorded = recordedSize(*track);
        const bool whole = size && *size > 0 && (!recorded || static_cast<std::int64_t>(*size) == *recorded);
        if (size && !whole && fnd::files::remove(file))
            size.reset();
        if (size) {
            track->setDownloadStatus(4);
            const std::string base = progressFolder() + "/" + getDownFileName(*track, true);
            fnd::files::remove(base + ".td");
            fnd::files::remove(base + ".td.pgr");
        } else if (track->downloadStatus() == 4) {
            track->setDownloadStatus(1);
            track->setDownloadProgress(0);
        }
    }
}

void DownUtil::removeUnfinishedFiles()
{
    // A running download is writing its own temporary.
    if (isDownloading())
        return;
    const std::string folder = getDocumentFile();
    for (const std::string& name : fnd::files::list(folder))
        if (const auto target = fnd::files::temporaryTarget(name); target && target->ends_with(".m4r"))
            fnd::files::remove(folder + "/" + name);
}

std::string DownUtil::progressFilePath(const std::string& ringFileName)
{
    return progressFolder() + "/" + ringFileName + ".td.pgr";
}

bool DownUtil::recordExpectedSize(const std::string& ringFileName, std::int64_t size)
{
    getIFile(); // makes the progress folder
    return fnd::plist::writeFile(progressFilePath(ringFileName),
        fnd::Value::dictionary({{"point", "0"}, {"totalsize", fnd::format("%d", size)}}));
}

std::optional<std::int64_t> DownUtil::recordedSize(const TrackInfo& track)
{
    const auto stored = fnd::plist::readFile(progressFilePath(getDownFileName(track, true)));
    const std::int64_t size = stored && stored->isDictionary() ? (*stored)["totalsize"].longLongValue() : 0;
    return size > 0 ? std::optional(size) : std::nullopt;
}

void DownUtil::forgetUnwritten()
{
    // The size recorded for a ring file that was not put in place describes no file.
    if (myBuf && !_fileSavePath.empty())
        fnd::files::remove(progressFilePath(_fileSavePath));
    myBuf.reset();
}

std::optional<std::string> DownUtil::doMoveRecordFile(
    const std::string& sourcePath, const std::string& newFileName)
{
    if (!fnd::files::exists(sourcePath))
        return std::nullopt;
    const std::string destination = getDocumentFile() + "/Record/" + FileNames::recordFileName(newFileName);
    // Removing the destination first would remove the source itself.
    if (fnd::files::resolve(sourcePath) == fnd::files::resolve(destination))
        return destination;
    fnd::files::remove(destination);
    if (!fnd::files::copy(sourcePath, destination)) {
        fnd::files::remove(destination);
        return std::nullopt;
    }
    return destination;
}

void DownUtil::doCancelDowned(const std::shared_ptr<TrackInfo>& track, bool isRing)
{
    if (!track)
        return;
    fnd::files::remove(getIFile() + "/" + getDownFileName(*track, isRing));
}

// ---- Names and addresses --------------------------------------------------------------------------------

std::string DownUtil::getDownFileName(const TrackInfo& track, bool /*isRing*/)
{
    return FileNames::ringFileName(track);
}

std::string DownUtil::getTrkUrl(const std::string& ringid, bool /*isRing*/, std::int32_t source)
{
    const std::string args = fnd::json::writeOrdered(
        {{"ringid", ringid}, {"filetype", "3"}, {"type", "0"}, {"source", fnd::format("%d", source)}});
    return CMDHelper::getVelquinCMDUri("get_play", args);
}

std::string DownUtil::getTrkUrl(const std::string& ringid, bool isRing)
{
    return getTrkUrl(ringid, isRing, 0);
}

std::string DownUtil::getTrkFilePath(const TrackInfo& track)
{
    return getDocumentFile() + "/" + getDownFileName(track, true);
}

bool DownUtil::isExists(const TrackInfo& track)
{
    return fnd::files::exists(getTrkFilePath(track));
}

// ---- Progress -------------------------------------------------------------------------------------------

std::optional<std::string> DownUtil::getDownProress(const std::shared_ptr<TrackInfo>& track) const
{
    if (!track || !_URLConnection.isRunning() || !_downTrack || _downTrack->trkID() != track->trkID())
        return std::nullopt;
    if (_totalSize >= 1)
        return fnd::format("%0.1f%%", double(_curPgrVal) / double(_totalSize) * 100.0);
    const auto stored = getDownProressOnTrk(track);
    const double total = (*stored)["totalsize"].doubleValue();
    if (total < 1)
        return std::string("0.0%");
    return fnd::format("%0.1f%%", (*stored)["point"].doubleValue() / total * 100.0);
}

std::optional<fnd::Value> DownUtil::getDownProressOnTrk(const std::shared_ptr<TrackInfo>& track)
{
    if (!track)
        return std::nullopt;
    const std::string path = progressFilePath(getDownFileName(*track, true));
    if (auto stored = fnd::plist::readFile(path); stored && stored->isDictionary())
        return stored;
    return fnd::Value::dictionary({{"point", "0"}, {"totalsize", "0"}});
}

// ---- Folders --------------------------------------------------------------------------------------------

std::string DownUtil::progressFolder()
{
    return dev::DeviceRoot::current().cachesPath() + "/" + std::string(kCachesFolderName) + "/Pgr";
}

std::string DownUtil::getIFile()
{
    fnd::files::createDirectories(progressFolder());
    return dev::DeviceRoot::current().cachesPath();
}

std::string DownUtil::getDocumentFile()
{
    return Global::getDocumentFile();
}
