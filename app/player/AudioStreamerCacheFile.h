#pragma once

// AudioStreamerCacheFile: the bytes of one audio source for the streamer, behind one read interface. A
// network source is an ordered list of segments that ranged fetches through the shared pool fill one at a
// time, readable while the running fetch is still receiving; it can be archived in a folder of its own and
// found again by address. A local source (a file or a library song) is read one sample buffer at a time
// through the asset reader.
//
// Threads: the streamer's thread starts, stops and reads; fetch threads write. Every field is under the
// cache's recursive lock, which the streamer may hold across a whole read tick; a fetch takes it only
// outside its own lock (cache, then fetch, then segment), and calls the cache's ...Locked helpers under it.
// Only the fetch held in urlConn changes size or state: a fetch the cache dropped, or one made before the
// last reset, has no say (its bytes of the same file may still be placed, never those of an earlier file).

#include "player/AudioStreamerCacheFileSegment.h"

#include "foundation/ThreadSafety.h"
#include "foundation/Value.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace audio {
class Asset;
class AssetReader;
class AssetReaderTrackOutput;
} // namespace audio

class URLConnAudioStreamer;

class AudioStreamerCacheFile : public std::enable_shared_from_this<AudioStreamerCacheFile> {
public:
    enum State : std::int32_t { Idle = 0, Working = 1, Failed = 2 };
    enum URLType : std::int32_t { Network = 0, Asset = 1 };
    // Failures in a row that leave the cache failed.
    static constexpr std::int32_t kMaxErrorCount = 5;
    // Larger files are refused: nothing is reserved or cached beyond this.
    static constexpr std::int64_t kMaxFileSize = 64LL << 20;

    // Class operations.
    static std::shared_ptr<AudioStreamerCacheFile> cacheFileWithURL(const std::string& url);
    static std::string generateCacheNameWithURL(const std::string& url);
    static std::string getCachePathWithName(const std::string& name);
    static void removeCacheFile(const std::string& name);
    static void removeAllCache();

    static std::shared_ptr<AudioStreamerCacheFile> initWithURL(const std::string& url);
    ~AudioStreamerCacheFile();

    // The streamer's operations.
    bool isInitialized() const;
    bool isFinished() const;
    bool isWorkExecuting() const;
    bool isSupportRangeHeader() const;
    std::int64_t remainDataSize(std::int64_t position) const;
    std::int32_t byteRateOfAssert() const;
    void startWorkWithPosition(std::int64_t position, bool isRestart);
    void stopWork();
    fnd::Data dataWithPosition(std::int64_t position, std::int64_t length);

    std::int64_t fileSize() const;
    std::int64_t currentSize() const;
    std::int32_t state() const;
    std::int32_t urlType() const;
    std::string pathExtension() const;
    const std::string& cacheName() const { return m_cacheName; }
    const std::string& url() const { return m_url; }
    bool shouldStop() const { return m_shouldStop.load(); }
    void setShouldStop(bool stop) { m_shouldStop = stop; }
    std::int32_t errorCount() const;
    std::vector<std::shared_ptr<AudioStreamerCacheFileSegment>> segments() const;
    // The fetch started last (kept after it ends until the next start or a stop).
    std::shared_ptr<URLConnAudioStreamer> urlConn() const;

    // The fetch's operations (also usable directly).
    void setFileSize(std::int64_t size);
    // 2 counts a failure; the cache fails only at the fifth in a row, before that it goes idle.
    void setState(std::int32_t state);
    void resetError();
    std::optional<fnd::Date> lastModified() const;
    void setLastModified(std::optional<fnd::Date> date);
    void setPathExtension(std::string extension);
    // Places bytes from a position; the number placed (finished ranges count as placed, keeping theirs).
    std::int64_t writeData(const fnd::Data& bytes, std::int64_t position);

    // The archive "<cache folder>/<cacheName>.cache"; false when nothing was written.
    bool save();
    bool saveAsMediaWithURL(const std::string& fileURL);
    fnd::Value encodeWithCoder() const;
    // None for a damaged archive: segments must cover [0, size) in order without gaps or overlaps and
    // every buffer must hold its length. Touches no file: a local source is opened when work starts.
    static std::shared_ptr<AudioStreamerCacheFile> initWithCoder(const fnd::Value& coder);

    // Called (on a fetch's thread, without the fetch's lock) whenever bytes arrive or a fetch ends, so that
    // a reader can wait for data instead of polling. One observer; none removes it.
    void setDataObserver(std::function<void()> observer);
    void notifyDataObserver() const;

    // The cache's lock; the streamer holds it around a read tick.
    fnd::RecursiveMutex& lock() const RT_RETURN_CAPABILITY(m_lock) { return m_lock; }

private:
    friend class URLConnAudioStreamer;
    struct Passkey { };

public:
    AudioStreamerCacheFile(Passkey, std::string url);

private:
    void setFileSizeLocked(std::int64_t size) RT_REQUIRES(m_lock);
    void setStateLocked(std::int32_t state) RT_REQUIRES(m_lock);
    void resetErrorLocked() RT_REQUIRES(m_lock);
    fnd::Value encodeWithCoderLocked() const RT_REQUIRES(m_lock);

    // Network source.
    void startNetworkWork(std::int64_t position, bool isRestart) RT_REQUIRES(m_lock);
    std::size_t segmentIndexAt(std::int64_t position) const RT_REQUIRES(m_lock); // npos when none holds it
    // With movable (the same bytes), a write that fills exactly one segment takes them over.
    std::int64_t placeBytes(const fnd::Data& bytes, std::int64_t position, fnd::Data* movable = nullptr)
        RT_REQUIRES(m_lock);
    // The cache emptied for a changed file: size 0, no date, no extension, its folder removed.
    void resetForChangedFileLocked() RT_REQUIRES(m_lock);

    // What a fetch may do; false when the fetch is not the current one.
    bool isCurrentFetch(const URLConnAudioStreamer* fetch) const;
    bool isCurrentFetchLocked(const URLConnAudioStreamer* fetch) const RT_REQUIRES(m_lock);
    std::uint64_t generation() const;
    std::int64_t writeDataFromFetchLocked(fnd::Data&& bytes, std::int64_t position, std::uint64_t generation)
        RT_REQUIRES(m_lock);

    // Asset source.
    void startAssetWork(std::int64_t position) RT_REQUIRES(m_lock);
    bool resetAssetReaderWithURL(const std::string& url, double start) RT_REQUIRES(m_lock);
    bool nextAssetReaderBuffer() RT_REQUIRES(m_lock);
    // Bytes of the current sample buffer not yet read.
    std::int64_t assetReaderBufferLeft() const RT_REQUIRES(m_lock);
    void dropAssetReader() RT_REQUIRES(m_lock);
    fnd::Data assetDataWithLength(std::int64_t length) RT_REQUIRES(m_lock);

    mutable fnd::RecursiveMutex m_lock;
    std::atomic<bool> m_shouldStop {false};

    const std::string m_url;
    const std::string m_cacheName;
    std::int64_t m_fileSize RT_GUARDED_BY(m_lock) {0};
    std::int64_t m_currentSize RT_GUARDED_BY(m_lock) {0};
    std::vector<std::shared_ptr<AudioStreamerCacheFileSegment>> m_segments RT_GUARDED_BY(m_lock);
    std::int32_t m_state RT_GUARDED_BY(m_lock) {Idle};
    std::shared_ptr<URLConnAudioStreamer> m_urlConn RT_GUARDED_BY(m_lock);
    std::int32_t m_errorCount RT_GUARDED_BY(m_lock) {0};
    std::string m_pathExtension RT_GUARDED_BY(m_lock);
    std::int32_t m_urlType RT_GUARDED_BY(m_lock) {Network};
    std::optional<fnd::Date> m_lastModified RT_GUARDED_BY(m_lock);
    std::uint64_t m_generation RT_GUARDED_BY(m_lock) {0}; // grows with every setFileSize
    std::function<void()> m_dataObserver RT_GUARDED_BY(m_lock);

    std::shared_ptr<audio::Asset> m_urlAsset RT_GUARDED_BY(m_lock);
    std::shared_ptr<audio::AssetReader> m_assetReader RT_GUARDED_BY(m_lock);
    std::shared_ptr<audio::AssetReaderTrackOutput> m_assetReaderOutput RT_GUARDED_BY(m_lock);
    std::int32_t m_byteRate RT_GUARDED_BY(m_lock) {0};
    fnd::Data m_assetReaderBuffer RT_GUARDED_BY(m_lock);
    std::int64_t m_assetReaderBufferPosition RT_GUARDED_BY(m_lock) {0};
    bool m_assetReaderDrained RT_GUARDED_BY(m_lock) {false}; // the reader has no buffer left
};
