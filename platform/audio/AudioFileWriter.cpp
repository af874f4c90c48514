/*
 * Writes audio packets to a temporary file that takes its final name in close(). create() checks
 * the format and picks a backend: WaveBackend writes samples as they arrive and rewrites its
 * header at the end, while Mpeg4Backend collects packets in memory and muxes them in finish().
 * AudioFileWriter itself keeps the packet and frame counts, and the m_failed and m_closed flags
 * that decide which calls are still accepted. During close(), finish() reads the packet table back
 * from the writer.
 */
#include "audio/AudioFileWriter.h"

#include "audio/Ffmpeg.h"
#include "audio/WaveFormat.h"
#include "foundation/Files.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
}

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace audio {

namespace {

// write may take only part of the data, so the pointer and size move on by what it took. A result
// of 0 counts as failure, which keeps the loop from spinning.
bool writeAll(int fd, const std::uint8_t* bytes, std::size_t size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, bytes, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        bytes += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

} // namespace

// Each backend owns the descriptor it is given and closes it in its destructor. The writer's
// setters fill cookie and layout, which only Mpeg4Backend reads.
struct AudioFileWriter::Backend {
    virtual ~Backend() = default;
    virtual bool write(const std::uint8_t* bytes, std::size_t size, const PacketDescription* descriptions,
        std::uint32_t count)
        = 0;
    // Writes what remains into the temporary file, which is then flushed and renamed by the writer.
    virtual bool finish(const AudioFileWriter& writer) = 0;
    fnd::Data cookie;
    AudioChannelLayout layout;
};

namespace {

// RIFF/WAVE: a header whose sizes are filled in at the end, then the samples as they come.
class WaveBackend : public AudioFileWriter::Backend {
public:
    WaveBackend(int fd, const StreamBasicDescription& format)
        : m_fd(fd)
        , m_format(format)
    {
    }
    ~WaveBackend() override { ::close(m_fd); }

    // Reserves the header's space with zero sizes. finish() writes over it in place, so the
    // header's length must not depend on the sizes.
    bool start() { return writeAll(m_fd, header(0, 0).data(), header(0, 0).size()); }

    bool write(
        const std::uint8_t* bytes, std::size_t size, const PacketDescription*, std::uint32_t count) override
    {
        // Packets have a fixed size here, so the byte count must match exactly: 100 packets of 4
        // bytes are 400 bytes.
        if (size != static_cast<std::size_t>(count) * m_format.bytesPerPacket)
            return false;
        // RIFF sizes are 32 bits.
        if (m_dataBytes + size + header(0, 0).size() > std::numeric_limits<std::uint32_t>::max() - 1)
            return false;
        if (!writeAll(m_fd, bytes, size))
            return false;
        m_dataBytes += size;
        m_frames += count;
        return true;
    }

    bool finish(const AudioFileWriter&) override
    {
        // RIFF chunks occupy an even number of bytes. The pad is not added to m_dataBytes, so the
        // header still gives the true data size.
        if (m_dataBytes % 2) {
            const std::uint8_t pad = 0;
            if (!writeAll(m_fd, &pad, 1))
                return false;
        }
        const auto head = header(m_dataBytes, m_frames);
        // pwrite goes to offset 0 although the descriptor stands at the end of the data. A short
        // write counts as failure.
        return ::pwrite(m_fd, head.data(), head.size(), 0) == static_cast<ssize_t>(head.size())
            && ::fsync(m_fd) == 0;
    }

private:
    std::vector<std::uint8_t> header(std::uint64_t dataBytes, std::uint64_t frames) const
    {
        return wave::header(m_format, dataBytes, frames);
    }

    int m_fd;
    StreamBasicDescription m_format;
    std::uint64_t m_dataBytes {0};
    std::uint64_t m_frames {0};
};

// AAC in MPEG-4: packets are kept, then muxed in one go.
class Mpeg4Backend : public AudioFileWriter::Backend {
public:
    Mpeg4Backend(int fd, std::string temp, const StreamBasicDescription& format)
        : m_fd(fd)
        , m_temp(std::move(temp))
        , m_format(format)
    {
    }
    ~Mpeg4Backend() override { ::close(m_fd); }

    // Packets are checked and stored one by one, so a bad description midway leaves the earlier
    // ones in place. writePackets then sets m_failed, and close() skips the muxing.
    bool write(const std::uint8_t* bytes, std::size_t size, const PacketDescription* descriptions,
        std::uint32_t count) override
    {
        if (!descriptions)
            return false;
        for (std::uint32_t i = 0; i < count; ++i) {
            const auto& d = descriptions[i];
            // The sum is made in 64 bits so that it cannot wrap at 32. With size 500, an offset of
            // 300 and a length of 201 are refused.
            if (d.startOffset < 0 || static_cast<std::uint64_t>(d.startOffset) + d.dataByteSize > size
                || d.dataByteSize == 0)
                return false;
            const std::uint32_t frames
                = d.variableFramesInPacket ? d.variableFramesInPacket : m_format.framesPerPacket;
            if (frames == 0)
                return false;
            // The size before the insert is this packet's offset. Offsets are stored rather than
            // pointers because m_bytes moves when it grows.
            m_packets.push_back({m_bytes.size(), d.dataByteSize, frames});
            m_bytes.insert(m_bytes.end(), bytes + d.startOffset, bytes + d.startOffset + d.dataByteSize);
        }
        return true;
    }

    bool finish(const AudioFileWriter& writer) override
    {
        quietLibraryLog();
        const PacketTableInfo table = writer.packetTableInfo();
        AVFormatContext* context = nullptr;
        if (avformat_alloc_output_context2(
                &context, av_guess_format("ipod", nullptr, nullptr), nullptr, nullptr)
            < 0)
            return false;
        // mux leaves the context and its pb to this method on every return, so they are released
        // once, here. If the output was never opened, pb is null and closed is false. The fsync
        // comes last because closing pb is what pushes libavformat's buffer into the file.
        const bool muxed = mux(context, table);
        const bool closed = context->pb ? avio_closep(&context->pb) >= 0 : false;
        avformat_free_context(context);
        return muxed && closed && ::fsync(m_fd) == 0;
    }

private:
    struct Packet {
        std::size_t offset;
        std::uint32_t size;
        std::uint32_t frames;
    };

    bool mux(AVFormatContext* context, const PacketTableInfo& table)
    {
        AVStream* stream = avformat_new_stream(context, nullptr);
        if (!stream)
            return false;
        const int rate = static_cast<int>(std::lround(m_format.sampleRate));
        AVCodecParameters* par = stream->codecpar;
        par->codec_type = AVMEDIA_TYPE_AUDIO;
        par->codec_id = AV_CODEC_ID_AAC;
        par->sample_rate = rate;
        par->frame_size = static_cast<int>(m_format.framesPerPacket);
        par->initial_padding = table.primingFrames;
        // Without a mask, libavutil's default layout for the channel count is used.
        if (layout.mask)
            av_channel_layout_from_mask(&par->ch_layout, layout.mask);
        else
            av_channel_layout_default(&par->ch_layout, static_cast<int>(m_format.channelsPerFrame));
        if (!setExtradata(*par, cookie))
            return false;
        std::int64_t totalFrames = 0;
        for (const auto& p : m_packets)
            totalFrames += p.frames;
        // The average rate over the whole stream: 16000 bytes in 48000 frames at 48000 Hz give
        // 128000 bits per second.
        par->bit_rate
            = totalFrames > 0 ? static_cast<std::int64_t>(m_bytes.size() * 8.0 * rate / totalFrames) : 0;
        stream->time_base = AVRational {1, rate};
        const std::string address = "file:" + m_temp;
        // libavformat opens the temporary file by name with a descriptor of its own. It is the
        // same file m_fd refers to, so syncing m_fd covers what is written here.
        if (avio_open(&context->pb, address.c_str(), AVIO_FLAG_WRITE) < 0)
            return false;
        if (avformat_write_header(context, nullptr) < 0)
            return false;

        AVPacket* packet = av_packet_alloc();
        if (!packet)
            return false;
        // Times count from the first real sample: the priming frames come before zero.
        std::int64_t time = -static_cast<std::int64_t>(table.primingFrames);
        bool ok = true;
        for (std::size_t i = 0; ok && i < m_packets.size(); ++i) {
            const auto& p = m_packets[i];
            ok = av_new_packet(packet, static_cast<int>(p.size)) >= 0;
            if (!ok)
                break;
            std::memcpy(packet->data, m_bytes.data() + p.offset, p.size);
            packet->stream_index = stream->index;
            // avformat_write_header may replace the stream's time base, so times are converted
            // from frames instead of being used as they are.
            packet->pts = packet->dts = av_rescale_q(time, AVRational {1, rate}, stream->time_base);
            std::int64_t duration = p.frames;
            // The last packet is shortened by the padding: 1024 frames with a remainder of 300
            // last 724. The duration never goes below 1.
            if (i + 1 == m_packets.size())
                duration = std::max<std::int64_t>(1, duration - table.remainderFrames);
            packet->duration = av_rescale_q(duration, AVRational {1, rate}, stream->time_base);
            packet->flags |= AV_PKT_FLAG_KEY;
            // av_write_frame leaves the packet with the caller, so it is unreferenced on each
            // round, also after a failure. Checking pb->error catches output errors the call
            // itself may not report.
            ok = av_write_frame(context, packet) >= 0 && context->pb->error >= 0;
            av_packet_unref(packet);
            time += p.frames;
        }
        av_packet_free(&packet);
        return ok && av_write_trailer(context) >= 0 && context->pb->error >= 0;
    }

    int m_fd; // holds the temporary file open, so it can be flushed to disk once libavformat is done with it
    std::string m_temp;
    StreamBasicDescription m_format;
    std::vector<Packet> m_packets;
    std::vector<std::uint8_t> m_bytes;
};

// A hidden temporary file beside the path: "<folder>/.<name>.XXXXXX".
int makeTemporary(const std::string& path, std::string& temp)
{
    // "/music/a.wav" becomes "/music/.a.wav." plus six characters that mkstemp fills in. Staying
    // in the same folder keeps both names on one file system, as a rename requires.
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return -1;
    temp = path.substr(0, slash + 1) + "." + path.substr(slash + 1) + ".XXXXXX";
    const int fd = ::mkstemp(temp.data());
    // mkstemp creates the file with mode 0600, and a rename would carry that over to the finished
    // file.
    if (fd >= 0)
        ::fchmod(fd, 0644);
    return fd;
}

} // namespace

std::unique_ptr<AudioFileWriter> AudioFileWriter::create(
    const std::string& path, FourCC type, const StreamBasicDescription& format)
{
    const std::string host = fnd::files::resolve(path);
    if (!fnd::files::isAbsolute(host) || fnd::files::isDirectory(host))
        return nullptr;
    // The format is checked before the temporary file is made, so a refused one leaves nothing on
    // disk.
    if (type == fileType::WAVE) {
        if (!wave::tagFor(format))
            return nullptr;
    } else if (type == fileType::M4A) {
        // The rounded sample rate becomes the denominator of the time base, so it must be at least
        // 1.
        if (format.formatID != format::MPEG4AAC || format.sampleRate < 1 || format.channelsPerFrame == 0
            || format.framesPerPacket == 0)
            return nullptr;
    } else {
        return nullptr;
    }

    std::unique_ptr<AudioFileWriter> writer(new AudioFileWriter);
    writer->m_path = host;
    writer->m_fileType = type;
    writer->m_format = format;
    const int fd = makeTemporary(host, writer->m_temp);
    if (fd < 0)
        return nullptr;
    if (type == fileType::WAVE) {
        auto backend = std::make_unique<WaveBackend>(fd, format);
        const bool started = backend->start();
        writer->m_backend = std::move(backend);
        if (!started)
            return nullptr; // the destructor removes the temporary file
    } else {
        writer->m_backend = std::make_unique<Mpeg4Backend>(fd, writer->m_temp, format);
    }
    return writer;
}

AudioFileWriter::~AudioFileWriter()
{
    // The backend goes first so that its descriptor is closed before the name is removed. An empty
    // m_temp means no temporary name was ever built.
    m_backend.reset();
    if (!m_closed && !m_temp.empty())
        ::unlink(m_temp.c_str());
}

bool AudioFileWriter::setMagicCookie(const fnd::Data& cookie)
{
    // close() destroys the backend, so the m_closed test also keeps the next line from using a
    // null pointer.
    if (m_fileType != fileType::M4A || m_closed)
        return false;
    m_backend->cookie = cookie;
    return true;
}

bool AudioFileWriter::setChannelLayout(const AudioChannelLayout& layout)
{
    if (m_fileType != fileType::M4A || m_closed || layout.channels != m_format.channelsPerFrame)
        return false;
    m_backend->layout = layout;
    return true;
}

PacketTableInfo AudioFileWriter::packetTableInfo() const
{
    PacketTableInfo info = m_table;
    // validFrames is worked out afresh on each call: 10 packets of 1024 frames with 2112 priming
    // and 256 remainder give 7872.
    info.validFrames = std::max<std::int64_t>(0, m_frames - m_table.primingFrames - m_table.remainderFrames);
    return info;
}

bool AudioFileWriter::setPacketTableInfo(const PacketTableInfo& info)
{
    // The three parts must add up to the frames written so far, so this belongs after the last
    // writePackets call.
    if (!isPacketTableInfoWritable() || m_closed || info.primingFrames < 0 || info.remainderFrames < 0
        || info.validFrames + info.primingFrames + info.remainderFrames != m_frames)
        return false;
    m_table = info;
    return true;
}

bool AudioFileWriter::writePackets(const std::uint8_t* bytes, std::size_t byteCount,
    const PacketDescription* descriptions, std::int64_t startPacket, std::uint32_t count)
{
    // Refusals here leave m_failed alone, so the caller may try again with correct arguments. A
    // failure in the backend is final, since part of the data may already be stored.
    if (m_closed || m_failed || startPacket != m_packets || (count > 0 && !bytes))
        return false;
    if (count == 0)
        return true;
    if (!m_backend->write(bytes, byteCount, descriptions, count)) {
        m_failed = true;
        return false;
    }
    m_packets += count;
    for (std::uint32_t i = 0; i < count; ++i)
        m_frames += descriptions && descriptions[i].variableFramesInPacket
            ? descriptions[i].variableFramesInPacket
            : m_format.framesPerPacket;
    return true;
}

bool AudioFileWriter::close()
{
    if (m_closed)
        return false;
    // finish() needs the backend's descriptor for its flush, so the backend is destroyed only
    // afterwards, and before the move.
    const bool written = !m_failed && m_backend->finish(*this);
    m_backend.reset();
    if (!written || !fnd::files::move(m_temp, m_path)) {
        ::unlink(m_temp.c_str());
        // A failed close is final too: later calls return false, and the destructor has nothing
        // left to remove.
        m_closed = true;
        return false;
    }
    m_closed = true;
    return true;
}

} // namespace audio
