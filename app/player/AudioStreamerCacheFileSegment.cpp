/*
 * Holds one range of a cached file in memory and turns it into a keyed value and back. Bytes come
 * in through writeData, which copies them, or setBuffer, which takes them over; a single pointer
 * swap under the lock publishes them, so a reader on another thread sees all of them or none.
 * encodeWithCoder writes an MD5 digest next to the bytes, and initWithCoder attaches stored bytes
 * only when digest and size both match.
 */
#include "player/AudioStreamerCacheFileSegment.h"

#include "foundation/Crypto.h"

#include <cstdio>
#include <string_view>

namespace {

constexpr const char* kOffset = "SegmentOffset";
constexpr const char* kLength = "SegmentLength";
constexpr const char* kBuffer = "SegmentBuffer";
// Not one of the phone's keys: our archive's check that the bytes came back as they were written.
constexpr const char* kDigest = "SegmentDigest";

std::string digestOf(const fnd::Data& bytes)
{
    return fnd::md5Hex(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

} // namespace

std::shared_ptr<AudioStreamerCacheFileSegment> AudioStreamerCacheFileSegment::segmentWithOffset(
    std::int64_t offset, std::int64_t length)
{
    return std::make_shared<AudioStreamerCacheFileSegment>(offset, length);
}

AudioStreamerCacheFileSegment::AudioStreamerCacheFileSegment(std::int64_t offset, std::int64_t length)
    : m_offset(offset)
    , m_length(length)
{
}

bool AudioStreamerCacheFileSegment::isFinished() const
{
    fnd::LockGuard guard(m_lock);
    return m_buffer != nullptr;
}

bool AudioStreamerCacheFileSegment::writeData(const fnd::Data& bytes, std::int64_t dataOffset)
{
    // With length 100 and dataOffset 50 the bytes must number at least 150. Negative values are
    // turned away first because the comparison is unsigned.
    if (dataOffset < 0 || m_length < 0 || static_cast<std::uint64_t>(dataOffset + m_length) > bytes.size())
        return false;
    // The copy is made before the lock is taken, so isFinished() and buffer() wait only for the
    // pointer swap.
    auto copy = std::make_shared<const fnd::Data>(
        bytes.begin() + dataOffset, bytes.begin() + dataOffset + m_length);
    fnd::LockGuard guard(m_lock);
    m_buffer = std::move(copy);
    return true;
}

std::shared_ptr<const fnd::Data> AudioStreamerCacheFileSegment::buffer() const
{
    fnd::LockGuard guard(m_lock);
    return m_buffer;
}

bool AudioStreamerCacheFileSegment::setBuffer(std::shared_ptr<const fnd::Data> buffer)
{
    // Null passes and makes the segment unfinished again.
    if (buffer && static_cast<std::int64_t>(buffer->size()) != m_length)
        return false;
    fnd::LockGuard guard(m_lock);
    m_buffer = std::move(buffer);
    return true;
}

std::string AudioStreamerCacheFileSegment::description() const
{
    char text[160];
    std::snprintf(text, sizeof text,
        "<AudioStreamerCacheFileSegment: %p> offset:%lld; length:%lld; isFinished:%d",
        static_cast<const void*>(this), static_cast<long long>(m_offset), static_cast<long long>(m_length),
        isFinished() ? 1 : 0);
    return text;
}

fnd::Value AudioStreamerCacheFileSegment::encodeWithCoder() const
{
    fnd::Dictionary coder {{kOffset, m_offset}, {kLength, m_length}};
    // One snapshot serves both entries, so a write in between can't pair one buffer's digest with
    // another's bytes.
    if (auto bytes = buffer()) {
        coder.emplace(kDigest, digestOf(*bytes));
        coder.emplace(kBuffer, *bytes);
    }
    return coder;
}

std::shared_ptr<AudioStreamerCacheFileSegment> AudioStreamerCacheFileSegment::initWithCoder(
    const fnd::Value& coder)
{
    if (!coder.isDictionary())
        return nullptr;
    const auto& keys = coder.dictionary();
    auto offset = keys.find(kOffset);
    auto length = keys.find(kLength);
    if (offset == keys.end() || length == keys.end() || !offset->second.isInteger()
        || !length->second.isInteger())
        return nullptr;
    auto segment = segmentWithOffset(offset->second.longLongValue(), length->second.longLongValue());
    // A length of 0 is refused here, though the constructor takes it.
    if (segment->offset() < 0 || segment->length() <= 0)
        return nullptr;
    auto buffer = keys.find(kBuffer);
    // A form without bytes is valid: it is how an unfinished segment is encoded.
    if (buffer == keys.end())
        return segment;
    auto digest = keys.find(kDigest);
    if (!buffer->second.isData() || digest == keys.end() || !digest->second.isString())
        return nullptr;
    auto bytes = std::make_shared<const fnd::Data>(buffer->second.data());
    // The digest test has to run first, since setBuffer takes the pointer.
    if (digestOf(*bytes) != digest->second.string() || !segment->setBuffer(std::move(bytes)))
        return nullptr;
    return segment;
}
