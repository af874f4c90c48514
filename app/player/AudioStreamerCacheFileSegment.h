#pragma once

// AudioStreamerCacheFileSegment: one byte range of a cached file; it is finished exactly when it holds its
// bytes. Offset and length never change: a range that is filled in part is replaced by smaller segments.
// The bytes are shared and never changed in place, so a reader may keep them after the segment's lock.

#include "foundation/ThreadSafety.h"
#include "foundation/Value.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

class AudioStreamerCacheFileSegment {
public:
    static std::shared_ptr<AudioStreamerCacheFileSegment> segmentWithOffset(
        std::int64_t offset, std::int64_t length);
    AudioStreamerCacheFileSegment(std::int64_t offset, std::int64_t length);

    bool isFinished() const;
    // Keeps a copy of length() bytes of the bytes from dataOffset, replacing earlier ones; false (nothing
    // kept) when the bytes hold fewer.
    bool writeData(const fnd::Data& bytes, std::int64_t dataOffset);
    std::int64_t offset() const { return m_offset; }
    std::int64_t length() const { return m_length; }
    std::shared_ptr<const fnd::Data> buffer() const;
    // A buffer of another size than length() is refused.
    bool setBuffer(std::shared_ptr<const fnd::Data> buffer);
    std::string description() const;

    // The keyed form: "SegmentOffset", "SegmentLength" and, when finished, "SegmentBuffer".
    fnd::Value encodeWithCoder() const;
    // None for a damaged form (negative or missing numbers, a buffer of another size).
    static std::shared_ptr<AudioStreamerCacheFileSegment> initWithCoder(const fnd::Value& coder);

private:
    const std::int64_t m_offset;
    const std::int64_t m_length;
    mutable fnd::Mutex m_lock;
    std::shared_ptr<const fnd::Data> m_buffer RT_GUARDED_BY(m_lock);
};
