/*
 * Keeps the bytes of one audio source for the streamer, in one of two ways. A network source is a
 * list of segments that tile the file from 0 to its size: startWorkWithPosition puts a fetch into
 * the pool, the bytes that come in fill or split segments, dataWithPosition reads them back, and
 * save and initWithCoder carry them to disk and back. An asset is decoded buffer by buffer through
 * a reader, and its size is an estimate. The object's lock guards the shared state, and methods
 * ending in Locked, like the other helpers that take no lock themselves, rely on a caller that
 * holds it.
 */
#include "player/AudioStreamerCacheFile.h"

#include "kit/ZelKit.h"
#include "kit/ZelURLConnPool.h"
#include "player/URLConnAudioStreamer.h"

#include "audio/Asset.h"
#include "audio/AssetReader.h"
#include "foundation/Files.h"
#include "foundation/PropertyList.h"
#include "foundation/Strings.h"

#include <algorithm>
#include <limits>

namespace {

constexpr const char* kCacheFolder = "ZelAudioStreamerCache";
constexpr const char* kArchiveExtension = "cache";

// Our keyed form: the phone's keys in one dictionary, marked so that a foreign file is not taken for one.
constexpr const char* kArchiver = "$archiver";
constexpr const char* kArchiverName = "ZelKeyedArchive";
constexpr const char* kVersion = "$version";
constexpr std::int64_t kArchiveVersion = 1;

// encodeWithCoderLocked writes under these keys and initWithCoder looks them up, so changing the
// text of a required one makes archives already on disk unreadable. FileCurrentSize is written but
// not read back, because decoding counts the held bytes itself.
constexpr const char* kFileURL = "FileURL";
constexpr const char* kFileCacheName = "FileCacheName";
constexpr const char* kFileSize = "FileSize";
constexpr const char* kFileCurrentSize = "FileCurrentSize";
constexpr const char* kFileSegments = "FileSegments";
constexpr const char* kFilePathExtension = "FilePathExtension";
constexpr const char* kFileURLType = "FileURLType";
constexpr const char* kFileByteRate = "FileByteRate";
constexpr const char* kFileLastModified = "FileLastModified";

// The answer of segmentIndexAt when no segment covers a position.
constexpr std::size_t npos = std::numeric_limits<std::size_t>::max();

// A file address, a path, a library song, or no address at all: read through the asset reader.
bool isAssetAddress(const std::string& url)
{
    // The empty test has to come first, since front() on an empty string is undefined.
    return url.empty() || url.find("ipod-library:") != std::string::npos
        || fnd::hasPrefixIgnoringCase(url, "file:") || url.front() == '/';
}

std::string archivePath(const std::string& name)
{
    // The archive lies in a folder of its own name, so removing that folder in removeCacheFile
    // takes the archive with it.
    return AudioStreamerCacheFile::getCachePathWithName(name) + "/" + name + "." + kArchiveExtension;
}

void append(fnd::Data& out, const fnd::Data& from, std::int64_t start, std::int64_t count)
{
    // Nothing is checked here: the caller must keep start and start + count within the source.
    out.insert(out.end(), from.begin() + start, from.begin() + start + count);
}

} // namespace

// ---- Class operations -----------------------------------------------------------------------------------

std::shared_ptr<AudioStreamerCacheFile> AudioStreamerCacheFile::cacheFileWithURL(const std::string& url)
{
    if (isAssetAddress(url)) {
        auto asset = audio::Asset::create(url);
        // A null result tells the caller that the asset cannot be played. An asset that passes is
        // kept in the cache, so that starting work does not have to examine it a second time.
        if (!asset->exists() || !asset->isPlayable() || !asset->isReadable())
            return nullptr;
        auto cache = initWithURL(url);
        fnd::LockGuard guard(cache->m_lock);
        cache->m_urlType = Asset;
        cache->m_urlAsset = std::move(asset);
        return cache;
    }
    const std::string name = generateCacheNameWithURL(url);
    const std::string path = archivePath(name);
    // An archive that cannot be read, fails decoding, carries another name or is not a network one
    // is passed over, and an empty cache is made instead. The next save then replaces it.
    if (fnd::files::exists(path)) {
        if (auto archive = fnd::plist::readFile(path)) {
            auto cache = initWithCoder(*archive);
            if (cache && cache->m_cacheName == name && cache->urlType() == Network)
                return cache;
        }
    }
    return initWithURL(url);
}

std::string AudioStreamerCacheFile::generateCacheNameWithURL(const std::string& url)
{
    // Everything from "&hash=" on is cut before hashing, so "a?id=1&hash=x" and "a?id=1&hash=y"
    // share one cache. Parameters behind the hash are cut too and cannot tell two sources apart.
    // Without the marker find gives npos and the whole address counts.
    return ZelKit::getMD5(url.substr(0, url.find("&hash=")));
}

std::string AudioStreamerCacheFile::getCachePathWithName(const std::string& name)
{
    return ZelKit::cacheDirectory(kCacheFolder) + "/" + name;
}

void AudioStreamerCacheFile::removeCacheFile(const std::string& name)
{
    // An empty name would give the path of the common folder itself, and removing that would
    // delete the caches of all sources.
    if (name.empty())
        return;
    fnd::files::remove(getCachePathWithName(name));
}

void AudioStreamerCacheFile::removeAllCache()
{
    fnd::files::remove(ZelKit::cacheDirectory(kCacheFolder));
}

// ---- Life -----------------------------------------------------------------------------------------------

std::shared_ptr<AudioStreamerCacheFile> AudioStreamerCacheFile::initWithURL(const std::string& url)
{
    return std::make_shared<AudioStreamerCacheFile>(Passkey {}, url);
}

AudioStreamerCacheFile::AudioStreamerCacheFile(Passkey, std::string url)
    : m_url(std::move(url))
    , m_cacheName(generateCacheNameWithURL(m_url))
{
}

AudioStreamerCacheFile::~AudioStreamerCacheFile()
{
    if (m_assetReader)
        m_assetReader->cancelReading();
}

// ---- State ----------------------------------------------------------------------------------------------

bool AudioStreamerCacheFile::isInitialized() const
{
    fnd::LockGuard guard(m_lock);
    return m_fileSize > 0;
}

bool AudioStreamerCacheFile::isFinished() const
{
    fnd::LockGuard guard(m_lock);
    // The size is tested first because a cache whose size is still unknown has 0 of 0 bytes and
    // would otherwise count as finished.
    return m_fileSize > 0 && m_currentSize == m_fileSize;
}

bool AudioStreamerCacheFile::isWorkExecuting() const
{
    fnd::LockGuard guard(m_lock);
    return m_state == Working;
}

bool AudioStreamerCacheFile::isSupportRangeHeader() const
{
    fnd::LockGuard guard(m_lock);
    return m_urlConn ? m_urlConn->isSupportRangeHeader() : true;
}

std::int64_t AudioStreamerCacheFile::remainDataSize(std::int64_t position) const
{
    fnd::LockGuard guard(m_lock);
    if (m_fileSize <= 0)
        return 0;
    // For a network source this is the distance to the end of the file, whether or not those bytes
    // have arrived.
    if (m_urlType == Network)
        return m_fileSize - position;
    // The size of an asset is an estimate: once the reader has no more, only what is left counts.
    if (m_assetReaderDrained || position >= m_fileSize)
        return assetReaderBufferLeft();
    return m_fileSize - position;
}

std::int32_t AudioStreamerCacheFile::byteRateOfAssert() const
{
    fnd::LockGuard guard(m_lock);
    return m_byteRate;
}

std::int64_t AudioStreamerCacheFile::fileSize() const
{
    fnd::LockGuard guard(m_lock);
    return m_fileSize;
}

std::int64_t AudioStreamerCacheFile::currentSize() const
{
    fnd::LockGuard guard(m_lock);
    return m_currentSize;
}

std::int32_t AudioStreamerCacheFile::state() const
{
    fnd::LockGuard guard(m_lock);
    return m_state;
}

std::int32_t AudioStreamerCacheFile::urlType() const
{
    fnd::LockGuard guard(m_lock);
    return m_urlType;
}

std::string AudioStreamerCacheFile::pathExtension() const
{
    fnd::LockGuard guard(m_lock);
    return m_pathExtension;
}

std::int32_t AudioStreamerCacheFile::errorCount() const
{
    fnd::LockGuard guard(m_lock);
    return m_errorCount;
}

std::vector<std::shared_ptr<AudioStreamerCacheFileSegment>> AudioStreamerCacheFile::segments() const
{
    fnd::LockGuard guard(m_lock);
    return m_segments;
}

std::shared_ptr<URLConnAudioStreamer> AudioStreamerCacheFile::urlConn() const
{
    fnd::LockGuard guard(m_lock);
    return m_urlConn;
}

void AudioStreamerCacheFile::setFileSize(std::int64_t size)
{
    fnd::LockGuard guard(m_lock);
    setFileSizeLocked(size);
}

void AudioStreamerCacheFile::setFileSizeLocked(std::int64_t size)
{
    // Setting the size throws away all held bytes, even when the size is the same as before. Zero
    // stands for unknown, and negative sizes become zero; a known size starts as one empty segment
    // over the whole file.
    m_fileSize = std::max<std::int64_t>(size, 0);
    m_currentSize = 0;
    m_segments.clear();
    if (m_fileSize > 0)
        m_segments.push_back(AudioStreamerCacheFileSegment::segmentWithOffset(0, m_fileSize));
    // A fetch carries the generation it belongs to, so raising the number here makes
    // writeDataFromFetchLocked refuse its late bytes and dataWithPosition ignore its live ones.
    ++m_generation;
}

void AudioStreamerCacheFile::setState(std::int32_t state)
{
    fnd::LockGuard guard(m_lock);
    setStateLocked(state);
}

void AudioStreamerCacheFile::setStateLocked(std::int32_t state)
{
    // Failed is a request to count an error, not a plain assignment. With a limit of 3, the first
    // two failures would leave the state Idle, so that work can start again, and the third would
    // make it Failed. Other states leave the count alone.
    if (state != Failed) {
        m_state = state;
        return;
    }
    ++m_errorCount;
    m_state = m_errorCount >= kMaxErrorCount ? Failed : Idle;
}

void AudioStreamerCacheFile::resetError()
{
    fnd::LockGuard guard(m_lock);
    resetErrorLocked();
}

void AudioStreamerCacheFile::resetErrorLocked()
{
    m_errorCount = 0;
    m_state = Idle;
}

std::optional<fnd::Date> AudioStreamerCacheFile::lastModified() const
{
    fnd::LockGuard guard(m_lock);
    return m_lastModified;
}

void AudioStreamerCacheFile::setLastModified(std::optional<fnd::Date> date)
{
    fnd::LockGuard guard(m_lock);
    m_lastModified = date;
}

void AudioStreamerCacheFile::setPathExtension(std::string extension)
{
    fnd::LockGuard guard(m_lock);
    m_pathExtension = std::move(extension);
}

void AudioStreamerCacheFile::resetForChangedFileLocked()
{
    // Forgets the old file in memory and on disk. Without removing the folder, the next
    // cacheFileWithURL could load the outdated archive again; the name and the address stay valid
    // for the new bytes.
    setFileSizeLocked(0);
    m_lastModified.reset();
    m_pathExtension.clear();
    removeCacheFile(m_cacheName);
}

void AudioStreamerCacheFile::setDataObserver(std::function<void()> observer)
{
    fnd::LockGuard guard(m_lock);
    m_dataObserver = std::move(observer);
}

void AudioStreamerCacheFile::notifyDataObserver() const
{
    std::function<void()> observer;
    {
        // The observer is copied under the lock and called after it is released, so it can call
        // back into this cache, and replacing it meanwhile does not destroy the function being
        // run.
        fnd::LockGuard guard(m_lock);
        observer = m_dataObserver;
    }
    if (observer)
        observer();
}

// ---- Work -----------------------------------------------------------------------------------------------

void AudioStreamerCacheFile::startWorkWithPosition(std::int64_t position, bool isRestart)
{
    // Takes back the flag a former stopWork left behind; while it is set, placeBytes accepts
    // nothing.
    m_shouldStop = false;
    fnd::LockGuard guard(m_lock);
    if (m_urlType == Asset)
        startAssetWork(position);
    else
        startNetworkWork(position, isRestart);
}

void AudioStreamerCacheFile::stopWork()
{
    // Before the lock, so that a fetch busy writing under it sees the stop at once.
    m_shouldStop = true;
    fnd::LockGuard guard(m_lock);
    if (m_urlType == Asset) {
        if (m_assetReader)
            m_assetReader->cancelReading();
    } else if (auto fetch = std::exchange(m_urlConn, nullptr)) {
        fetch->cancel();
    }
    // A Failed state survives a stop. It is cleared by resetError or by starting with isRestart.
    if (m_state == Working)
        m_state = Idle;
}

void AudioStreamerCacheFile::startNetworkWork(std::int64_t position, bool isRestart)
{
    if (m_fileSize > 0 && m_currentSize == m_fileSize)
        return;
    // Dropped before it is cancelled: its failure is then not this cache's business.
    if (auto previous = std::exchange(m_urlConn, nullptr))
        previous->cancel();
    // A restart forgives the errors counted so far. Without it, a cache that has reached Failed
    // stops at the next test and starts no fetch.
    if (isRestart)
        resetErrorLocked();
    if (m_state == Failed)
        return;
    std::shared_ptr<URLConnAudioStreamer> fetch;
    if (m_fileSize > 0) {
        std::shared_ptr<AudioStreamerCacheFileSegment> next;
        for (const auto& segment : m_segments) {
            if (segment->isFinished())
                continue;
            if (!next)
                next = segment;
            if (segment->offset() >= position) {
                next = segment;
                break;
            }
        }
        if (!next)
            return;
        // With a known size the fetch is given one unfinished segment to fill. With the size still
        // unknown there are no segments, so the other form is used.
        fetch = URLConnAudioStreamer::initWithCacheFile(shared_from_this(), *next);
    } else {
        fetch = URLConnAudioStreamer::initWithCacheFile(shared_from_this());
    }
    // The fetch is made current and the state set before the pool gets it, so that it already
    // passes isCurrentFetch when it begins to run.
    m_urlConn = fetch;
    m_state = Working;
    ZelURLConnPool::sharedPool()->addOperation(fetch);
}

bool AudioStreamerCacheFile::isCurrentFetch(const URLConnAudioStreamer* fetch) const
{
    fnd::LockGuard guard(m_lock);
    return isCurrentFetchLocked(fetch);
}

bool AudioStreamerCacheFile::isCurrentFetchLocked(const URLConnAudioStreamer* fetch) const
{
    // The null test matters when no fetch is running: two null pointers would compare equal.
    return fetch && m_urlConn.get() == fetch;
}

std::uint64_t AudioStreamerCacheFile::generation() const
{
    fnd::LockGuard guard(m_lock);
    return m_generation;
}

// ---- Bytes ----------------------------------------------------------------------------------------------

std::size_t AudioStreamerCacheFile::segmentIndexAt(std::int64_t position) const
{
    // Needs the segments sorted by offset. The search finds the first segment starting after the
    // position, and the one before it is the candidate: with offsets 0, 100 and 200, position 150
    // finds the segment at 200 and settles on index 1.
    auto after = std::upper_bound(m_segments.begin(), m_segments.end(), position,
        [](std::int64_t value, const auto& segment) { return value < segment->offset(); });
    if (after == m_segments.begin())
        return npos;
    const auto& segment = *(after - 1);
    // True for a position at or behind the end of the last segment, since the tiles leave no gaps
    // between them.
    if (position >= segment->offset() + segment->length())
        return npos;
    return static_cast<std::size_t>(after - 1 - m_segments.begin());
}

std::int64_t AudioStreamerCacheFile::writeData(const fnd::Data& bytes, std::int64_t position)
{
    fnd::LockGuard guard(m_lock);
    // Without a movable argument the bytes are copied and the caller's data stays untouched.
    return placeBytes(bytes, position);
}

std::int64_t AudioStreamerCacheFile::writeDataFromFetchLocked(
    fnd::Data&& bytes, std::int64_t position, std::uint64_t generation)
{
    // Bytes fetched before the last reset belong to another file.
    if (generation != m_generation)
        return 0;
    return placeBytes(bytes, position, &bytes);
}

std::int64_t AudioStreamerCacheFile::placeBytes(
    const fnd::Data& bytes, std::int64_t position, fnd::Data* movable)
{
    // Returns how many bytes, counted from the position, are now held, including those that were
    // held before. Placing 200 bytes at 300 in an empty file of 1000 leaves the segments [0,300),
    // [300,500) and [500,1000) and returns 200; the same call again changes nothing and still
    // returns 200.
    if (m_shouldStop || m_fileSize <= 0 || bytes.empty() || position < 0 || position >= m_fileSize)
        return 0;
    std::int64_t placed = 0;
    std::int64_t at = position;
    std::int64_t from = 0;
    std::int64_t left = static_cast<std::int64_t>(bytes.size());
    // The flag is read again for each piece because stopWork sets it before waiting for the lock.
    // Pieces already placed stay, and list and count agree at that point.
    while (left > 0 && !m_shouldStop) {
        const std::size_t index = segmentIndexAt(at);
        // Reached when the bytes run past the end of the file: 300 bytes at 900 in a file of 1000
        // place 100, and the rest is dropped.
        if (index == npos)
            break;
        const auto segment = m_segments[index];
        const std::int64_t end = segment->offset() + segment->length();
        // A piece ends where its segment ends, so data reaching over several segments is placed in
        // several rounds.
        const std::int64_t piece = std::min(left, end - at);
        if (!segment->isFinished()) {
            // In the moving case bytes and movable are the same object, which is emptied here.
            // That is harmless because the piece is the whole input: left falls to zero and the
            // loop ends without reading it again.
            if (at == segment->offset() && piece == segment->length()) {
                // All the bytes for exactly one segment (a whole range, the whole file): kept, not copied.
                if (movable && from == 0 && piece == static_cast<std::int64_t>(bytes.size()))
                    segment->setBuffer(std::make_shared<const fnd::Data>(std::move(*movable)));
                else
                    segment->writeData(bytes, from);
            } else {
                // Split in place: the part before, the bytes placed, the part after.
                std::vector<std::shared_ptr<AudioStreamerCacheFileSegment>> parts;
                if (at > segment->offset())
                    parts.push_back(AudioStreamerCacheFileSegment::segmentWithOffset(
                        segment->offset(), at - segment->offset()));
                auto filled = AudioStreamerCacheFileSegment::segmentWithOffset(at, piece);
                filled->writeData(bytes, from);
                parts.push_back(std::move(filled));
                if (at + piece < end)
                    parts.push_back(
                        AudioStreamerCacheFileSegment::segmentWithOffset(at + piece, end - at - piece));
                // The parts go in at the index of the segment they replace and cover the same
                // range, which keeps the list sorted and without gaps for segmentIndexAt.
                m_segments.erase(m_segments.begin() + static_cast<std::ptrdiff_t>(index));
                m_segments.insert(
                    m_segments.begin() + static_cast<std::ptrdiff_t>(index), parts.begin(), parts.end());
            }
            // Counted only for a segment that was not finished, so bytes arriving twice cannot
            // push the count past the file size.
            m_currentSize += piece;
        }
        placed += piece;
        at += piece;
        from += piece;
        left -= piece;
    }
    return placed;
}

fnd::Data AudioStreamerCacheFile::dataWithPosition(std::int64_t position, std::int64_t length)
{
    fnd::LockGuard guard(m_lock);
    // An asset is read in sequence and the position is ignored; a jump takes a new
    // startWorkWithPosition.
    if (m_urlType == Asset)
        return assetDataWithLength(length);
    if (m_fileSize <= 0 || position < 0 || position >= m_fileSize || length <= 0)
        return {};
    length = std::min(length, m_fileSize - position);
    std::size_t index = segmentIndexAt(position);
    if (index == npos)
        return {};
    // Joins finished segments up to the first gap. With [0,100) and [100,300) held, asking for 500
    // bytes from 50 takes 50 from the first and 200 from the second and returns 250, so a short
    // result does not mean the end of the file.
    if (m_segments[index]->isFinished()) {
        fnd::Data out;
        out.reserve(static_cast<std::size_t>(length));
        std::int64_t at = position;
        for (; index < m_segments.size() && static_cast<std::int64_t>(out.size()) < length; ++index) {
            const auto& segment = m_segments[index];
            auto bytes = segment->buffer();
            if (!bytes)
                break;
            const std::int64_t start = at - segment->offset();
            const std::int64_t count
                = std::min(length - static_cast<std::int64_t>(out.size()), segment->length() - start);
            append(out, *bytes, start, count);
            at += count;
        }
        return out;
    }
    // In an unfinished segment the wanted bytes may still sit in the running fetch, so that is
    // asked, unless it belongs to an earlier generation of the file. Empty data here means not yet
    // available.
    if (m_shouldStop || !m_urlConn || m_urlConn->m_generation != m_generation)
        return {};
    return m_urlConn->liveBytes(position, length).value_or(fnd::Data());
}

// ---- Archive --------------------------------------------------------------------------------------------

bool AudioStreamerCacheFile::save()
{
    fnd::Value archive;
    {
        // The archive value is built under the lock and written after it is released, so that slow
        // disk work does not hold up reader and fetch.
        fnd::LockGuard guard(m_lock);
        if (m_urlType != Network || m_fileSize <= 0)
            return false;
        archive = encodeWithCoderLocked();
    }
    const std::string folder = getCachePathWithName(m_cacheName);
    if (!fnd::files::createDirectories(folder))
        return false;
    return fnd::plist::writeFile(archivePath(m_cacheName), archive, fnd::plist::WriteMode::Atomic);
}

bool AudioStreamerCacheFile::saveAsMediaWithURL(const std::string& fileURL)
{
    fnd::Data bytes;
    {
        fnd::LockGuard guard(m_lock);
        // Only a complete network file is exported: a gap would shift all later bytes. The
        // segments are in file order, so joining their buffers gives the original file.
        if (m_urlType != Network || m_fileSize <= 0 || m_currentSize != m_fileSize)
            return false;
        bytes.reserve(static_cast<std::size_t>(m_fileSize));
        for (const auto& segment : m_segments) {
            auto buffer = segment->buffer();
            if (!buffer)
                return false;
            bytes.insert(bytes.end(), buffer->begin(), buffer->end());
        }
    }
    auto path = audio::Asset::localPath(fileURL);
    if (!path)
        return false;
    return fnd::files::writeAtomically(*path, bytes);
}

fnd::Value AudioStreamerCacheFile::encodeWithCoder() const
{
    fnd::LockGuard guard(m_lock);
    return encodeWithCoderLocked();
}

fnd::Value AudioStreamerCacheFile::encodeWithCoderLocked() const
{
    fnd::Array segments;
    segments.reserve(m_segments.size());
    // Unfinished segments are written as well, because initWithCoder demands a list without gaps.
    for (const auto& segment : m_segments)
        segments.push_back(segment->encodeWithCoder());
    fnd::Dictionary coder {{kArchiver, kArchiverName}, {kVersion, kArchiveVersion}, {kFileURL, m_url},
        {kFileCacheName, m_cacheName}, {kFileSize, m_fileSize}, {kFileCurrentSize, m_currentSize},
        {kFileSegments, std::move(segments)}, {kFilePathExtension, m_pathExtension},
        {kFileURLType, m_urlType}, {kFileByteRate, m_byteRate}};
    // The key is left out when no date is known, and decoding accepts its absence.
    if (m_lastModified)
        coder.emplace(kFileLastModified, *m_lastModified);
    return coder;
}

std::shared_ptr<AudioStreamerCacheFile> AudioStreamerCacheFile::initWithCoder(const fnd::Value& coder)
{
    auto integer = [&](const char* key) -> std::optional<std::int64_t> {
        const fnd::Value* value = coder.find(key);
        if (!value || !value->isInteger())
            return std::nullopt;
        return value->longLongValue();
    };
    auto text = [&](const char* key) -> const std::string* {
        const fnd::Value* value = coder.find(key);
        return value && value->isString() ? &value->string() : nullptr;
    };
    const std::string* archiver = text(kArchiver);
    const std::string* url = text(kFileURL);
    const std::string* name = text(kFileCacheName);
    const std::string* extension = text(kFilePathExtension);
    const auto version = integer(kVersion);
    const auto size = integer(kFileSize);
    const auto type = integer(kFileURLType);
    const auto byteRate = integer(kFileByteRate);
    const fnd::Value* segments = coder.find(kFileSegments);
    // A missing version is an empty optional, which compares unequal to the number and is refused
    // like a wrong one.
    if (!archiver || *archiver != kArchiverName || version != kArchiveVersion || !url || !name || !extension
        || !size || !type || !byteRate || !segments || !segments->isArray())
        return nullptr;
    // The limits are checked before the values are narrowed to 32 bits below. Computing the name
    // again from the address rejects an archive whose two fields do not belong together.
    if (*size < 0 || *size > kMaxFileSize || (*type != Network && *type != Asset) || *byteRate < 0
        || *byteRate > std::numeric_limits<std::int32_t>::max() || *name != generateCacheNameWithURL(*url))
        return nullptr;
    const fnd::Value* modified = coder.find(kFileLastModified);
    if (modified && !modified->isDate())
        return nullptr;

    auto cache = initWithURL(*url);
    fnd::LockGuard guard(cache->m_lock);
    cache->m_urlType = static_cast<std::int32_t>(*type);
    cache->m_byteRate = static_cast<std::int32_t>(*byteRate);
    cache->m_pathExtension = *extension;
    if (modified)
        cache->m_lastModified = modified->date();
    // Decoding touches no file: the media an archive names is opened only when work starts, and only
    // when it is a regular file (a FIFO would block the streamer for ever).
    if (cache->m_urlType == Asset) {
        // An asset has no segments; its current size equals its size, so it counts as finished
        // from the start.
        cache->m_fileSize = *size;
        cache->m_currentSize = *size;
        return cache;
    }
    // The segments must tile [0, size) exactly; the bytes held are counted again.
    std::int64_t next = 0;
    std::int64_t held = 0;
    for (const auto& item : segments->array()) {
        auto segment = AudioStreamerCacheFileSegment::initWithCoder(item);
        // Each segment must begin where the last one ended: after one of length 100, an offset of
        // 120 is refused. The length is compared with the space left, not added first, so that a
        // huge value cannot overflow.
        if (!segment || segment->offset() != next || segment->length() > *size - next)
            return nullptr;
        next += segment->length();
        if (segment->isFinished())
            held += segment->length();
        cache->m_segments.push_back(std::move(segment));
    }
    if (next != *size)
        return nullptr;
    cache->m_fileSize = *size;
    cache->m_currentSize = held;
    return cache;
}

// ---- Asset source ---------------------------------------------------------------------------------------

void AudioStreamerCacheFile::startAssetWork(std::int64_t position)
{
    if (!m_urlAsset)
        m_urlAsset = audio::Asset::create(m_url);
    double start = 0;
    // Turns a byte position into a time in proportion to the estimated size: position 1,000,000 of
    // 4,000,000 in an asset of 200 seconds starts at 50 seconds. Before the size is known reading
    // starts at 0.
    if (m_fileSize > 0 && m_urlAsset)
        start = m_urlAsset->duration() * static_cast<double>(position) / static_cast<double>(m_fileSize);
    if (resetAssetReaderWithURL(m_url, start))
        m_state = Working;
    else
        setStateLocked(Failed);
}

void AudioStreamerCacheFile::dropAssetReader()
{
    if (m_assetReader)
        m_assetReader->cancelReading();
    m_assetReader.reset();
    m_assetReaderOutput.reset();
    m_urlAsset.reset();
    m_assetReaderBuffer.clear();
    m_assetReaderBufferPosition = 0;
    m_assetReaderDrained = false;
}

bool AudioStreamerCacheFile::resetAssetReaderWithURL(const std::string& url, double start)
{
    // The asset already examined for this address is kept: examining opens the file.
    auto asset = m_urlAsset && m_urlAsset->url() == url ? m_urlAsset : audio::Asset::create(url);
    // This also resets m_urlAsset, which is why the asset to keep was taken into a local variable
    // before.
    dropAssetReader();
    m_urlAsset = std::move(asset);
    if (!m_urlAsset->isReadable())
        return false;
    const auto tracks = m_urlAsset->tracksWithMediaType(audio::MediaType::Audio);
    if (tracks.empty())
        return false;
    auto reader = audio::AssetReader::create(m_urlAsset);
    auto output = audio::AssetReaderTrackOutput::create(tracks.front());
    if (!reader || !output || !reader->addOutput(output))
        return false;
    reader->setTimeRange({std::max(start, 0.0), std::numeric_limits<double>::infinity()});
    if (!reader->startReading())
        return false;
    m_assetReader = std::move(reader);
    m_assetReaderOutput = std::move(output);
    // The first buffer is fetched at once, so that size, byte rate and extension are known when
    // work counts as started, and an asset without samples fails here.
    return nextAssetReaderBuffer();
}

bool AudioStreamerCacheFile::nextAssetReaderBuffer()
{
    if (!m_assetReader || !m_assetReaderOutput
        || m_assetReader->status() != audio::AssetReader::Status::Reading) {
        // From here on remainDataSize reports what is left in the buffer and no longer the
        // estimate.
        m_assetReaderDrained = true;
        return false;
    }
    auto buffer = m_assetReaderOutput->copyNextSampleBuffer();
    if (!buffer) {
        m_assetReaderDrained = true;
        return false;
    }
    // Replaces the old buffer, so the caller must have taken its remaining bytes before.
    m_assetReaderBuffer = std::move(buffer->data);
    m_assetReaderBufferPosition = 0;
    // The size is estimated once: 40,000 bytes lasting 0.25 seconds give 160,000 bytes a second,
    // and 200 seconds then give 32,000,000. Later buffers leave it alone, so positions keep their
    // meaning across seeks. A buffer without a duration gives 0, and the next one tries again.
    if (m_fileSize <= 0) {
        m_byteRate = buffer->outputDuration > 0 ? static_cast<std::int32_t>(
                         static_cast<double>(m_assetReaderBuffer.size()) / buffer->outputDuration)
                                                : 0;
        m_fileSize = static_cast<std::int64_t>(static_cast<double>(m_byteRate) * m_urlAsset->duration());
        m_currentSize = m_fileSize;
        const auto format = buffer->formatID();
        m_pathExtension = format == audio::format::AC3 || format == audio::format::AC3_60958 ? "ac3" : "";
    }
    return true;
}

std::int64_t AudioStreamerCacheFile::assetReaderBufferLeft() const
{
    return static_cast<std::int64_t>(m_assetReaderBuffer.size()) - m_assetReaderBufferPosition;
}

fnd::Data AudioStreamerCacheFile::assetDataWithLength(std::int64_t length)
{
    fnd::Data out;
    if (length <= 0)
        return out;
    const std::int64_t left = assetReaderBufferLeft();
    if (left > length) {
        append(out, m_assetReaderBuffer, m_assetReaderBufferPosition, length);
        m_assetReaderBufferPosition += length;
        return out;
    }
    if (left > 0)
        append(out, m_assetReaderBuffer, m_assetReaderBufferPosition, left);
    // Marks the old buffer as used up before asking for another; if none comes, its bytes are not
    // handed out twice.
    m_assetReaderBufferPosition = static_cast<std::int64_t>(m_assetReaderBuffer.size());
    const std::int64_t missing = length - left;
    // The next buffer is loaded even when nothing is missing, so the end is noticed along with the
    // last byte. At most one is loaded per call: with 300 bytes left, 1000 wanted and a new buffer
    // of 500, the result is 800 bytes although more may follow.
    if (nextAssetReaderBuffer() && missing > 0) {
        const std::int64_t count = std::min(missing, static_cast<std::int64_t>(m_assetReaderBuffer.size()));
        append(out, m_assetReaderBuffer, 0, count);
        m_assetReaderBufferPosition = count;
    }
    return out;
}
