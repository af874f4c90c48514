#include "player/URLConnAudioStreamer.h"

#include "player/AudioStreamerCacheFile.h"

#include "foundation/Strings.h"

#include <algorithm>
#include <utility>

namespace {

// The most bytes copied into the live buffer under its lock at once.
constexpr std::size_t kCopyPiece = 256 * 1024;

// The extension of an address's path ("mp3" of "http://h/media/7.mp3?x=1"); "" when it has none.
std::string pathExtensionOf(const std::string& url)
{
    std::string_view path = url;
    if (auto scheme = path.find("://"); scheme != std::string_view::npos) {
        path.remove_prefix(scheme + 3);
        auto slash = path.find('/');
        path = slash == std::string_view::npos ? std::string_view() : path.substr(slash);
    }
    path = path.substr(0, path.find_first_of("?#"));
    const auto slash = path.rfind('/');
    const auto name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    auto dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0)
        return {};
    return std::string(name.substr(dot + 1));
}

} // namespace

std::shared_ptr<URLConnAudioStreamer> URLConnAudioStreamer::initWithCacheFile(
    std::shared_ptr<AudioStreamerCacheFile> cacheFile)
{
    const auto generation = cacheFile->generation();
    return std::make_shared<URLConnAudioStreamer>(Passkey {}, std::move(cacheFile), nullptr, generation);
}

std::shared_ptr<URLConnAudioStreamer> URLConnAudioStreamer::initWithCacheFile(
    std::shared_ptr<AudioStreamerCacheFile> cacheFile, const AudioStreamerCacheFileSegment& segment)
{
    const auto generation = cacheFile->generation();
    auto range = std::make_shared<const AudioStreamerCacheFileSegment>(segment.offset(), segment.length());
    return std::make_shared<URLConnAudioStreamer>(
        Passkey {}, std::move(cacheFile), std::move(range), generation);
}

URLConnAudioStreamer::URLConnAudioStreamer(Passkey, std::shared_ptr<AudioStreamerCacheFile> cacheFile,
    std::shared_ptr<const AudioStreamerCacheFileSegment> segment, std::uint64_t generation)
    : m_cacheFile(std::move(cacheFile))
    , m_segmentRef(std::move(segment))
    , m_generation(generation)
    , m_url(m_cacheFile->url())
{
    if (m_segmentRef)
        m_writePosition = m_segmentRef->offset();
}

std::int64_t URLConnAudioStreamer::bufferLength() const
{
    fnd::LockGuard guard(m_fetchLock);
    return static_cast<std::int64_t>(m_buffer.size());
}

std::optional<fnd::Data> URLConnAudioStreamer::subBufferWithStart(
    std::int64_t start, std::int64_t length) const
{
    fnd::LockGuard guard(m_fetchLock);
    return subBufferLocked(start, length);
}

std::optional<fnd::Data> URLConnAudioStreamer::subBufferLocked(std::int64_t start, std::int64_t length) const
{
    if (!m_accepted || start < 0 || length < 0
        || static_cast<std::uint64_t>(start + length) > m_buffer.size())
        return std::nullopt;
    return fnd::Data(m_buffer.begin() + start, m_buffer.begin() + start + length);
}

std::shared_ptr<const AudioStreamerCacheFileSegment> URLConnAudioStreamer::segmentRef() const
{
    fnd::LockGuard guard(m_fetchLock);
    return m_segmentRef;
}

std::optional<fnd::Data> URLConnAudioStreamer::liveBytes(std::int64_t position, std::int64_t length) const
{
    fnd::LockGuard guard(m_fetchLock);
    if (m_buffer.empty())
        return std::nullopt;
    return subBufferLocked(position - m_writePosition, length);
}

std::shared_ptr<AudioStreamerCacheFile> URLConnAudioStreamer::cache() const
{
    fnd::LockGuard guard(m_fetchLock);
    return m_cacheFile;
}

// ---- Hooks ----------------------------------------------------------------------------------------------

std::optional<std::string> URLConnAudioStreamer::makeURL()
{
    return m_url;
}

bool URLConnAudioStreamer::urlConnWillRun()
{
    if (auto range = segmentRef())
        urlRequest.setValue(
            fnd::format("bytes=%lld-%lld", range->offset(), range->offset() + range->length() - 1), "Range");
    return true;
}

void URLConnAudioStreamer::connection(fnd::URLConnection* connection, const fnd::URLResponse& response)
{
    ZelURLConn::connection(connection, response);
    if (isError() || isCancelRequested())
        return;
    auto cacheFile = cache();
    if (!cacheFile)
        return;
    if (!acceptResponse(*cacheFile))
        cancel();
}

bool URLConnAudioStreamer::acceptResponse(AudioStreamerCacheFile& cache)
{
    // Anything but a plain success (an unfollowed redirect too) is refused.
    if (StatusCode < 200 || StatusCode > 299 || !ContentType)
        return false;
    if (ContentType->find("audio") == std::string::npos
        && ContentType->find("octet-stream") == std::string::npos)
        return false;

    fnd::LockGuard cacheGuard(cache.m_lock);
    // Dropped by the cache meanwhile: its cancel is on the way and ends this fetch.
    if (!cache.isCurrentFetchLocked(this) || cache.shouldStop())
        return true;
    if (m_generation != cache.m_generation)
        return false;
    if (cache.m_lastModified && LastModified && *cache.m_lastModified != *LastModified) {
        cache.resetForChangedFileLocked();
        return false;
    }
    cache.m_lastModified = LastModified;
    m_isSupportRangeHeader = AcceptRanges == 1;

    const auto range = segmentRef();
    const bool partial = StatusCode == 206;
    if (StatusCode != 200 && !partial)
        return false;
    if (ContentLength <= 0 || ContentLength > AudioStreamerCacheFile::kMaxFileSize)
        return false;
    std::int64_t writePosition = 0;
    if (cache.m_fileSize <= 0) {
        // The first fetch asks for the whole file: only a plain 200 sizes the cache.
        if (partial || ContentRange)
            return false;
        cache.setFileSizeLocked(ContentLength);
        m_generation = cache.m_generation;
        cache.m_pathExtension = pathExtensionOf(FinalURL.value_or(m_url));
    } else if (partial) {
        const std::int64_t fileSize = cache.m_fileSize;
        if (ContentRangeFirstBytePos < 0 || ContentRangeLastBytePos < ContentRangeFirstBytePos)
            return false;
        if (ContentRangeInstanceLength != fileSize) {
            cache.resetForChangedFileLocked();
            return false;
        }
        const std::int64_t askedOffset = range ? range->offset() : 0;
        const std::int64_t askedEnd = range ? range->offset() + range->length() : fileSize;
        if (ContentRangeFirstBytePos != askedOffset || ContentRangeLastBytePos >= askedEnd
            || ContentLength != ContentRangeLastBytePos - ContentRangeFirstBytePos + 1)
            return false;
        writePosition = ContentRangeFirstBytePos;
    } else {
        if (ContentRange)
            return false;
        if (ContentLength != cache.m_fileSize) {
            cache.resetForChangedFileLocked();
            return false;
        }
        // The whole file came for a range: it is written from the start.
        m_isSupportRangeHeader = false;
    }
    fnd::LockGuard guard(m_fetchLock);
    if (StatusCode == 200)
        m_segmentRef.reset();
    m_writePosition = writePosition;
    m_expectedLength = ContentLength;
    m_buffer.clear();
    m_buffer.reserve(static_cast<std::size_t>(ContentLength));
    m_accepted = true;
    return true;
}

void URLConnAudioStreamer::connection(fnd::URLConnection* connection, const fnd::Data& data)
{
    auto cacheFile = cache();
    if (cacheFile && !cacheFile->shouldStop() && !isError() && StatusCode >= 200 && StatusCode <= 299
        && !data.empty()) {
        // A piece at a time: a pass brings up to megabytes, and a reader must not wait for all of them
        // to see the first. Only this thread writes the buffer, so the pieces follow one another.
        for (std::size_t from = 0; from < data.size();) {
            fnd::LockGuard guard(m_fetchLock);
            if (!m_accepted)
                break;
            // Never beyond what the reply announced.
            const auto room = static_cast<std::size_t>(m_expectedLength)
                - std::min(m_buffer.size(), static_cast<std::size_t>(m_expectedLength));
            const std::size_t piece = std::min({room, data.size() - from, kCopyPiece});
            if (piece == 0)
                break;
            const auto first = data.begin() + static_cast<std::ptrdiff_t>(from);
            m_buffer.insert(m_buffer.end(), first, first + static_cast<std::ptrdiff_t>(piece));
            from += piece;
        }
    }
    if (cacheFile)
        cacheFile->notifyDataObserver();
    ZelURLConn::connection(connection, data);
}

void URLConnAudioStreamer::connectionDidFinishLoading(fnd::URLConnection* connection)
{
    endFetch(true);
    ZelURLConn::connectionDidFinishLoading(connection);
}

void URLConnAudioStreamer::connection(
    fnd::URLConnection* connection, const std::optional<fnd::URLError>& error)
{
    endFetch(false);
    ZelURLConn::connection(connection, error);
}

void URLConnAudioStreamer::endFetch(bool succeeded)
{
    std::shared_ptr<AudioStreamerCacheFile> cacheFile;
    {
        fnd::LockGuard guard(m_fetchLock);
        cacheFile = std::exchange(m_cacheFile, nullptr);
    }
    if (!cacheFile)
        return;
    fnd::LockGuard cacheGuard(cacheFile->m_lock);
    fnd::Data bytes;
    std::int64_t position = 0;
    bool complete = false;
    {
        fnd::LockGuard guard(m_fetchLock);
        bytes = std::exchange(m_buffer, {});
        position = m_writePosition;
        complete = m_accepted && static_cast<std::int64_t>(bytes.size()) == m_expectedLength;
        m_accepted = false;
        m_segmentRef.reset();
    }
    if (cacheFile->shouldStop())
        return;
    if (!bytes.empty())
        cacheFile->writeDataFromFetchLocked(std::move(bytes), position, m_generation);
    // A fetch the cache dropped (its own cancel) has no say in the count.
    if (!cacheFile->isCurrentFetchLocked(this))
        return;
    if (succeeded && complete)
        cacheFile->resetErrorLocked();
    else
        cacheFile->setStateLocked(AudioStreamerCacheFile::Failed);
    cacheFile->notifyDataObserver();
}
