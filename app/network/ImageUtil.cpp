#include "network/ImageUtil.h"

#include "common/ImageScale.h"
#include "network/FileDateUtil.h"
#include "network/setUtil.h"

#include "foundation/BindWeak.h"
#include "foundation/Crypto.h"
#include "foundation/Files.h"
#include "foundation/RunLoop.h"
#include "foundation/Settings.h"
#include "foundation/Strings.h"
#include "ui/Image.h"

namespace {

constexpr double kIdleTimeOut = 60.0;
// The reply-cache folder, relative to the Caches folder.
constexpr std::string_view kCacheFolder = "MirdalSetupF_Caches/Cache";

std::string pictureServiceAddress()
{
    std::string address = fnd::Settings::shared().string("PictureServiceAddress");
    if (!address.empty())
        return address;
    address = fnd::Settings::shared().string("ServiceAddress");
    while (!address.empty() && address.back() == '/')
        address.pop_back();
    return address + "/A.S.2";
}

// The address as it goes out: escapes undone, then made again in the lenient form, so that an address
// written with or without escapes is requested the same way.
std::string normalisedAddress(const std::string& address)
{
    const auto decoded = fnd::percentDecode(address);
    return fnd::percentEscapeLenient(decoded ? *decoded : address);
}

std::shared_ptr<ui::Image> decodedPicture(const fnd::Data& bytes)
{
    if (bytes.empty() || bytes.size() > ImageUtil::kMaxPictureBytes)
        return nullptr;
    auto picture = ui::Image::fromData(bytes);
    return picture && picture->pixelWidth() > 0 ? picture : nullptr;
}

} // namespace

std::shared_ptr<ImageUtil> ImageUtil::init(const std::shared_ptr<CMDDelegate>& delegate)
{
    auto fetcher = std::make_shared<ImageUtil>(Token {});
    fetcher->m_delegate = delegate;
    return fetcher;
}

ImageUtil::ImageUtil(Token)
{
}

ImageUtil::~ImageUtil()
{
    fnd::RunLoop::main().cancelPerforms(this);
}

// ---- Starting -------------------------------------------------------------------------------------------

void ImageUtil::GetImage(const std::string& address, std::int32_t itemKey, std::int32_t arrIndex)
{
    // The delegate may end the fetch and let go of it inside an answer given within this call.
    const auto self = shared_from_this();
    if (!startOnce(itemKey, arrIndex))
        return;
    if (address.starts_with("http")) {
        m_cacheFileName = cacheFileNameForAddress(address);
        fetchCachedOrNetwork(address);
        return;
    }
    answer(ui::Image::named(address));
}

void ImageUtil::GetAlbumICO(std::int32_t albumID, std::int32_t itemKey, std::int32_t arrIndex)
{
    fetchServicePicture(
        itemKey, arrIndex, fnd::format("%d_Album70", albumID), fnd::format("/3/%d/70.jpg", albumID));
}

void ImageUtil::GetAlbumBigICO(std::int32_t albumID, std::int32_t itemKey, std::int32_t arrIndex)
{
    fetchServicePicture(
        itemKey, arrIndex, fnd::format("%d_Album170", albumID), fnd::format("//3/%d/170.jpg", albumID));
}

void ImageUtil::GetArtistICO(std::int32_t artistID, std::int32_t itemKey, std::int32_t arrIndex)
{
    fetchServicePicture(
        itemKey, arrIndex, fnd::format("%d_Artist70", artistID), fnd::format("/4/%d/70.jpg", artistID));
}

bool ImageUtil::startOnce(std::int32_t itemKey, std::int32_t arrIndex)
{
    if (m_started || m_ended)
        return false;
    m_started = true;
    m_itemKey = itemKey;
    m_index = arrIndex;
    return true;
}

void ImageUtil::fetchServicePicture(
    std::int32_t itemKey, std::int32_t arrIndex, std::string_view cacheName, std::string_view servicePath)
{
    // An answer without the network is given within this call, and the delegate may let go of the fetch.
    const auto self = shared_from_this();
    if (!startOnce(itemKey, arrIndex))
        return;
    m_cacheFileName = fnd::format("%@/%@.jpg", kCacheFolder, cacheName);
    fetchCachedOrNetwork(pictureServiceAddress() + std::string(servicePath));
}

void ImageUtil::fetchCachedOrNetwork(const std::string& address)
{
    FileDateUtil::createDirectory(cacheFolder());
    if (fnd::files::exists(cachePath()))
        readCacheLater();
    else
        HTTP_GET(address);
}

// ---- Ending ---------------------------------------------------------------------------------------------

void ImageUtil::cancelConnection()
{
    const auto self = shared_from_this();
    m_ended = true;
    endTransfer();
    m_delegate.reset();
    m_self.reset();
}

void ImageUtil::set_delegate(const std::shared_ptr<CMDDelegate>& delegate)
{
    m_delegate = delegate;
}

void ImageUtil::answer(const std::shared_ptr<ui::Image>& image)
{
    if (m_ended)
        return;
    m_ended = true;
    // Kept until the answer is given, even when the caller lets go of the fetcher inside it.
    const auto self = shared_from_this();
    m_self.reset();
    if (const auto delegate = m_delegate.lock())
        delegate->Cache_GetImage(this, image, m_itemKey, m_index);
}

// ---- The cache ------------------------------------------------------------------------------------------

std::string ImageUtil::getMD5(std::string_view text)
{
    return fnd::md5Hex(text);
}

std::string ImageUtil::getIFile()
{
    return FileDateUtil::getIFile();
}

std::string ImageUtil::cacheFolder()
{
    return getIFile() + "/" + std::string(kCacheFolder);
}

std::string ImageUtil::cacheFileNameForAddress(std::string_view address)
{
    // The address as the caller wrote it, before any escaping is undone or redone.
    return fnd::format("%@/App-%@.jpg", kCacheFolder, getMD5(address));
}

std::string ImageUtil::cachePath() const
{
    return getIFile() + "/" + m_cacheFileName.value_or("");
}

void ImageUtil::readCacheLater()
{
    m_self = shared_from_this();
    fnd::RunLoop::main().post([self = m_self] { self->readCache(); });
}

void ImageUtil::readCache()
{
    if (m_ended)
        return;
    const std::string path = cachePath();
    const auto size = fnd::files::fileSize(path);
    std::shared_ptr<ui::Image> picture;
    if (size && *size <= kMaxPictureBytes)
        if (const auto bytes = fnd::files::read(path))
            picture = decodedPicture(*bytes);
    // What does not decode could never answer: it goes, and the next fetch asks the network again.
    if (!picture)
        fnd::files::remove(path);
    answer(picture);
}

// ---- The transfer ---------------------------------------------------------------------------------------

void ImageUtil::HTTP_GET(const std::string& address)
{
    if (!setUtil::canConnectNet()) {
        answer(nullptr);
        return;
    }
    m_httpBuf.clear();
    // The fetcher may let go of itself inside a callback: each callback keeps it alive until it returns.
    const std::weak_ptr<ImageUtil> weak = weak_from_this();
    URLTransfer::Delegate delegate;
    delegate.onResponse = fnd::bindWeak(weak, &ImageUtil::didReceiveResponse);
    delegate.onData = fnd::bindWeak(weak, &ImageUtil::didReceiveData);
    delegate.onFinish = fnd::bindWeak(weak, &ImageUtil::connectionDidFinishLoading);
    delegate.onFailure
        = fnd::bindWeak(weak, [](ImageUtil& self, const fnd::URLError&) { self.didFailWithError(); });
    delegate.onTimeOut = fnd::bindWeak(weak, &ImageUtil::didFailWithError);
    m_self = shared_from_this();
    // Pictures do not show the activity indicator; only chunks count as activity for the time-out.
    con.start(fnd::URLRequest(normalisedAddress(address)), std::move(delegate), kIdleTimeOut,
        URLTransfer::Activity::None);
}

void ImageUtil::endTransfer()
{
    con.end();
}

void ImageUtil::didReceiveResponse(const fnd::URLResponse& response)
{
    if (response.statusCode >= 400
        || response.expectedContentLength > static_cast<std::int64_t>(kMaxPictureBytes))
        didFailWithError();
}

void ImageUtil::didReceiveData(const fnd::Data& chunk)
{
    if (m_httpBuf.size() + chunk.size() > kMaxPictureBytes) {
        didFailWithError();
        return;
    }
    m_httpBuf.insert(m_httpBuf.end(), chunk.begin(), chunk.end());
}

void ImageUtil::connectionDidFinishLoading()
{
    endTransfer();
    auto picture = decodedPicture(m_httpBuf);
    // Kept as it came, whatever its format, and only when it is a picture.
    if (picture) {
        FileDateUtil::createDirectory(cacheFolder());
        fnd::files::writeAtomically(cachePath(), m_httpBuf);
    }
    fnd::Data().swap(m_httpBuf);
    answer(picture);
}

void ImageUtil::didFailWithError()
{
    endTransfer();
    fnd::Data().swap(m_httpBuf);
    answer(nullptr);
}

// ---- Thumbnails -----------------------------------------------------------------------------------------

std::shared_ptr<ui::Image> ImageUtil::captureImage(const ui::Image& image, ui::Size size)
{
    return ::captureImage(image, size);
}
