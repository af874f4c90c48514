#pragma once

// ImageUtil: one picture fetch for a view. A name is a picture among the application's resources and is
// answered within the call; an "http" address is fetched once and kept as it came in the reply-cache folder
// ("App-<MD5 of the address>.jpg"), so that later fetches are answered from the disk. The answer is
// Cache_GetImage (the picture, or none) with the caller's item key and index, sent once.
//
// What is easy to get wrong: a cached picture is answered on a later turn of the main loop, never inside
// GetImage; a fetch ended with cancelConnection answers nothing afterwards, not even an answer already on
// its way; a fetch given up with set_delegate(none) still ends its transfer and then goes. While a fetch
// runs the fetcher keeps itself, so the caller may let go of it or end it inside its own answer. Bodies
// above 8 MiB are refused. Main thread only.

#include "network/CMDDelegate.h"
#include "network/URLTransfer.h"

#include "foundation/Value.h"
#include "ui/Geometry.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace ui {
class Image;
}

class ImageUtil : public std::enable_shared_from_this<ImageUtil> {
    struct Token { };

public:
    // The largest picture accepted, from the network or the disk.
    static constexpr std::size_t kMaxPictureBytes = 8 * 1024 * 1024;

    // A new fetcher that answers the delegate (not owned).
    static std::shared_ptr<ImageUtil> init(const std::shared_ptr<CMDDelegate>& delegate);
    explicit ImageUtil(Token);
    ~ImageUtil();
    ImageUtil(const ImageUtil&) = delete;
    ImageUtil& operator=(const ImageUtil&) = delete;

    // One fetch per fetcher: an "http" address (also "https"), or the name of a resource picture.
    void GetImage(const std::string& address, std::int32_t itemKey, std::int32_t arrIndex);
    // Pictures of the picture service ("PictureServiceAddress", else the service address and "/A.S.2").
    void GetAlbumICO(std::int32_t albumID, std::int32_t itemKey, std::int32_t arrIndex);
    void GetAlbumBigICO(std::int32_t albumID, std::int32_t itemKey, std::int32_t arrIndex);
    void GetArtistICO(std::int32_t artistID, std::int32_t itemKey, std::int32_t arrIndex);

    // Ends the fetch: nothing more is answered; the fetcher lets go of itself. Harmless when repeated.
    void cancelConnection();
    // None: the caller gives the fetch up; the transfer runs to its end unanswered.
    void set_delegate(const std::shared_ptr<CMDDelegate>& delegate);

    // The centred part of the picture with the aspect of size, scaled to size (a thumbnail).
    static std::shared_ptr<ui::Image> captureImage(const ui::Image& image, ui::Size size);
    static std::string getMD5(std::string_view text);
    // The Caches folder.
    static std::string getIFile();
    // "<Caches>/MirdalSetupF_Caches/Cache", shared with the reply cache.
    static std::string cacheFolder();
    // The cache file of an address, relative to the Caches folder.
    static std::string cacheFileNameForAddress(std::string_view address);

    const fnd::Data& httpBuf() const { return m_httpBuf; }
    std::int32_t _itemKey() const { return m_itemKey; }
    std::int32_t _index() const { return m_index; }
    std::shared_ptr<CMDDelegate> _delegate() const { return m_delegate.lock(); }
    const std::optional<std::string>& cacheFileName() const { return m_cacheFileName; }
    void setCacheFileName(std::optional<std::string> name) { m_cacheFileName = std::move(name); }
    // True while a transfer or a cache read is under way.
    bool isFetching() const { return m_self != nullptr; }

private:
    // Takes the one fetch of this fetcher; false when it was already taken or ended.
    bool startOnce(std::int32_t itemKey, std::int32_t arrIndex);
    // A picture of the picture service, kept as "<cacheName>.jpg" in the reply-cache folder.
    void fetchServicePicture(std::int32_t itemKey, std::int32_t arrIndex, std::string_view cacheName,
        std::string_view servicePath);
    void fetchCachedOrNetwork(const std::string& address);
    void readCacheLater();
    void readCache();
    void HTTP_GET(const std::string& address);
    void didReceiveResponse(const fnd::URLResponse& response);
    void didReceiveData(const fnd::Data& chunk);
    void connectionDidFinishLoading();
    void didFailWithError();
    void endTransfer();
    // Tells the delegate (when there still is one), then lets go of the fetch.
    void answer(const std::shared_ptr<ui::Image>& image);
    std::string cachePath() const;

    fnd::Data m_httpBuf;
    std::int32_t m_itemKey {0};
    std::int32_t m_index {0};
    std::weak_ptr<CMDDelegate> m_delegate;
    std::optional<std::string> m_cacheFileName;
    URLTransfer con; // the running fetch and its idle time-out

    bool m_started {false};
    bool m_ended {false};
    // The fetcher's hold on itself while it works.
    std::shared_ptr<ImageUtil> m_self;
};
