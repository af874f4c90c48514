/*
 * Opens an audio file and hands out its packets through one of two paths, chosen once at opening.
 * The RIFF/WAVE parse is tried first and MediaFile second; from then on a non-null m_media is what
 * sends reads to the MediaFile path. WAVE reads turn the packet index into a file position, so
 * they may start anywhere. MediaFile reads are sequential: m_nextPacket holds the start they
 * expect, and m_held a packet that did not fit the previous buffer.
 */
#include "audio/AudioFileReader.h"

#include "audio/WaveFormat.h"
#include "foundation/Files.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace audio {

namespace {

// A compressed packet of any codec this layer meets fits in this (AAC: 6144 bits per channel at most).
constexpr std::uint32_t kCompressedPacketBound = 1 << 16;

// Goes from the last byte down, so the first byte ends up lowest: the bytes 24 08 00 00 (hex) give
// 0x824. The result holds four bytes at most.
std::uint32_t le(const std::uint8_t* p, int bytes)
{
    std::uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i)
        v = (v << 8) | p[i];
    return v;
}

// Reaching the end of the file is not a failure here: the result is true with got below size, so
// callers must compare the two. False means a read error, with got counting what arrived before
// it.
bool readAt(int fd, std::uint64_t offset, std::uint8_t* out, std::size_t size, std::size_t& got)
{
    got = 0;
    while (got < size) {
        const ssize_t n = ::pread(fd, out + got, size - got, static_cast<off_t>(offset + got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    return true;
}

} // namespace

std::unique_ptr<AudioFileReader> AudioFileReader::open(const std::string& path)
{
    std::unique_ptr<AudioFileReader> reader(new AudioFileReader);
    reader->m_path = fnd::files::resolve(path);
    if (!fnd::files::isAbsolute(reader->m_path) || fnd::files::isDirectory(reader->m_path))
        return nullptr;
    reader->m_fd = ::open(reader->m_path.c_str(), O_RDONLY | O_CLOEXEC);
    if (reader->m_fd < 0)
        return nullptr;
    // A WAVE file with a format chunk but no data chunk leaves m_format set when openWave gives
    // up; openMedia overwrites it from the stream it picks.
    if (reader->openWave() || reader->openMedia())
        return reader;
    return nullptr;
}

AudioFileReader::~AudioFileReader()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

bool AudioFileReader::openWave()
{
    std::uint8_t head[12];
    std::size_t got = 0;
    if (!readAt(m_fd, 0, head, sizeof head, got) || got != sizeof head || std::memcmp(head, "RIFF", 4) != 0
        || std::memcmp(head + 8, "WAVE", 4) != 0)
        return false;
    std::uint64_t at = 12;
    bool haveFormat = false;
    for (;;) {
        std::uint8_t chunk[8];
        if (!readAt(m_fd, at, chunk, sizeof chunk, got) || got != sizeof chunk)
            return false;
        const std::uint32_t size = le(chunk + 4, 4);
        if (std::memcmp(chunk, "fmt ", 4) == 0) {
            // The format chunk's known part is at most 40 bytes (the extensible form); the rest is not read.
            std::uint8_t fmt[40] = {};
            // got tells readFormatChunk how much of the array is real: a 16-byte chunk gives 16,
            // and the other 24 bytes stay zero.
            if (!readAt(m_fd, at + 8, fmt, std::min<std::size_t>(size, sizeof fmt), got)
                || wave::readFormatChunk(fmt, got, m_format) != noErr)
                return false;
            haveFormat = true;
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            if (!haveFormat)
                return false;
            m_dataOffset = at + 8;
            // Drops a partial last frame: a size of 1003 with 4-byte frames leaves 1000. The size
            // is only the header's claim; readWave finds out whether the file holds that much.
            m_dataBytes = size - size % m_format.bytesPerFrame;
            m_packetSizeUpperBound = m_format.bytesPerPacket;
            m_layout = AudioChannelLayout {m_format.channelsPerFrame, 0};
            return true;
        }
        at += 8 + size + size % 2;
    }
}

bool AudioFileReader::openMedia()
{
    m_media = MediaFile::open(m_path);
    if (!m_media)
        return false;
    for (const auto& s : m_media->streams()) {
        if (s.type == MediaType::Audio && s.decodable && s.format.formatID != 0 && s.format.sampleRate > 0) {
            m_stream = s.index;
            m_format = s.format;
            m_cookie = s.magicCookie;
            m_packetSizeUpperBound
                = m_format.bytesPerPacket ? m_format.bytesPerPacket : kCompressedPacketBound;
            m_layout = AudioChannelLayout {m_format.channelsPerFrame, 0};
            return true;
        }
    }
    m_media.reset();
    return false;
}

AudioFileReader::ReadResult AudioFileReader::readPackets(std::int64_t startPacket, std::uint32_t& packets,
    std::uint8_t* buffer, std::size_t& bytes, PacketDescription* descriptions)
{
    if (startPacket < 0 || !buffer) {
        packets = 0;
        bytes = 0;
        return ReadResult::Error;
    }
    return m_media ? readMedia(startPacket, packets, buffer, bytes, descriptions)
                   : readWave(startPacket, packets, buffer, bytes);
}

AudioFileReader::ReadResult AudioFileReader::readWave(
    std::int64_t start, std::uint32_t& packets, std::uint8_t* buffer, std::size_t& bytes)
{
    const std::uint32_t frameBytes = m_format.bytesPerFrame;
    const std::uint64_t offset = static_cast<std::uint64_t>(start) * frameBytes;
    // A start at or past the end of the data leaves 0, which ends as EndOfFile with no packets.
    const std::uint64_t left = offset < m_dataBytes ? m_dataBytes - offset : 0;
    // The smallest of three limits, each in whole frames. With 4-byte frames, 40 bytes left, 20
    // packets asked for and a 50-byte buffer, it is min(40, 80, 48) = 40.
    const std::uint64_t wanted = std::min<std::uint64_t>(
        {left, std::uint64_t {packets} * frameBytes, bytes / frameBytes * frameBytes});
    std::size_t got = 0;
    const bool read = readAt(m_fd, m_dataOffset + offset, buffer, wanted, got);
    packets = static_cast<std::uint32_t>(got / frameBytes);
    bytes = packets * std::size_t {frameBytes};
    if (!read || got < wanted)
        return ReadResult::Error; // the file ends before its data does
    // The read that takes the last bytes already reports EndOfFile; there is no extra empty read
    // first.
    return wanted == left ? ReadResult::EndOfFile : ReadResult::Ok;
}

AudioFileReader::ReadResult AudioFileReader::readMedia(std::int64_t start, std::uint32_t& packets,
    std::uint8_t* buffer, std::size_t& bytes, PacketDescription* descriptions)
{
    // Both counts are input and output, so the limits are saved before zeroing. From here on they
    // describe what has been delivered, whichever return is taken.
    const std::uint32_t wanted = packets;
    const std::size_t room = bytes;
    packets = 0;
    bytes = 0;
    if (start != m_nextPacket || !descriptions)
        return ReadResult::Error;
    while (packets < wanted) {
        MediaFile::Packet packet;
        if (m_held) {
            packet = std::move(*m_held);
            m_held.reset();
        } else {
            const auto status = m_media->readPacket(packet);
            if (status == MediaFile::ReadStatus::Error)
                return ReadResult::Error;
            if (status == MediaFile::ReadStatus::End)
                return ReadResult::EndOfFile;
            if (packet.stream != m_stream)
                continue;
        }
        if (bytes + packet.bytes.size() > room) {
            if (packets == 0)
                return ReadResult::Error; // a packet larger than the whole buffer
            // The packet has already left m_media, so it is kept for the next call. m_nextPacket
            // does not count it yet, so that call must start at this very packet.
            m_held = std::move(packet);
            break;
        }
        std::memcpy(buffer + bytes, packet.bytes.data(), packet.bytes.size());
        // Offsets are relative to buffer: packets of 300 and 200 bytes get 0 and 300.
        descriptions[packets] = PacketDescription {
            static_cast<std::int64_t>(bytes), 0, static_cast<std::uint32_t>(packet.bytes.size())};
        bytes += packet.bytes.size();
        ++packets;
        ++m_nextPacket;
    }
    return ReadResult::Ok;
}

} // namespace audio
