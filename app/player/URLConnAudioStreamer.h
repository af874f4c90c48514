#pragma once

// URLConnAudioStreamer: the fetch of one range of a cached file (or of the whole file while its size is
// unknown) into a live buffer that the cache reads from before the fetch ends; at its end the bytes go
// into the cache. It refuses, as a counted failure, every reply that does not plainly describe the asked
// bytes of the same file: a status outside 200-299, no audio type, no usable length, a size above the
// cache's limit, and a 206 whose range does not start at the asked offset or ends past the asked range.
// A 200 with the whole file (no Content-Range, the file's length) is taken as the whole file.
//
// Locks: its own lock guards the live buffer and the range; it is never held while the cache is called.

#include "kit/ZelURLConn.h"

#include "player/AudioStreamerCacheFileSegment.h"

#include "foundation/ThreadSafety.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>

class AudioStreamerCacheFile;

class URLConnAudioStreamer : public ZelURLConn {
public:
    // Made under the cache's lock (they note the cache's generation).
    static std::shared_ptr<URLConnAudioStreamer> initWithCacheFile(
        std::shared_ptr<AudioStreamerCacheFile> cacheFile);
    static std::shared_ptr<URLConnAudioStreamer> initWithCacheFile(
        std::shared_ptr<AudioStreamerCacheFile> cacheFile, const AudioStreamerCacheFileSegment& segment);

    std::int64_t bufferLength() const;
    std::optional<fnd::Data> subBufferWithStart(std::int64_t start, std::int64_t length) const;
    // A copy of the range asked for; none for the whole file (or once the server sent the whole file).
    std::shared_ptr<const AudioStreamerCacheFileSegment> segmentRef() const;
    bool isSupportRangeHeader() const override { return m_isSupportRangeHeader.load(); }

    // The live bytes from a file position, when the buffer holds all of them.
    std::optional<fnd::Data> liveBytes(std::int64_t position, std::int64_t length) const;

    using ZelURLConn::connection;
    std::optional<std::string> makeURL() override;
    bool urlConnWillRun() override;
    void connection(fnd::URLConnection* connection, const fnd::URLResponse& response) override;
    void connection(fnd::URLConnection* connection, const fnd::Data& data) override;
    void connectionDidFinishLoading(fnd::URLConnection* connection) override;
    void connection(fnd::URLConnection* connection, const std::optional<fnd::URLError>& error) override;

private:
    friend class AudioStreamerCacheFile;
    struct Passkey { };

public:
    URLConnAudioStreamer(Passkey, std::shared_ptr<AudioStreamerCacheFile> cacheFile,
        std::shared_ptr<const AudioStreamerCacheFileSegment> segment, std::uint64_t generation);

private:
    // The reply check; false when the fetch was cancelled.
    bool acceptResponse(AudioStreamerCacheFile& cache);
    // Writes what came and reports the end to the cache; then the fetch lets go of the cache.
    void endFetch(bool succeeded);
    std::shared_ptr<AudioStreamerCacheFile> cache() const;
    std::optional<fnd::Data> subBufferLocked(std::int64_t start, std::int64_t length) const
        RT_REQUIRES(m_fetchLock);

    mutable fnd::Mutex m_fetchLock; // the fetch's own lock
    std::shared_ptr<AudioStreamerCacheFile> m_cacheFile RT_GUARDED_BY(m_fetchLock);
    std::shared_ptr<const AudioStreamerCacheFileSegment> m_segmentRef RT_GUARDED_BY(m_fetchLock);
    fnd::Data m_buffer RT_GUARDED_BY(m_fetchLock);
    std::int64_t m_writePosition RT_GUARDED_BY(m_fetchLock) {0}; // the file position of m_buffer[0]
    std::int64_t m_expectedLength RT_GUARDED_BY(m_fetchLock) {0};
    bool m_accepted RT_GUARDED_BY(m_fetchLock) {false}; // the reply passed the check
    std::atomic<bool> m_isSupportRangeHeader {true};
    // The cache's generation it fetches for; read and written under the cache's lock (the analysis
    // cannot name another object's lock here).
    std::uint64_t m_generation {0};
    std::string m_url;
};
