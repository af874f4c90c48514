/*
 * Opens a file or a block of memory through libavformat, copies what it says about each stream
 * into plain records, and then hands out packets with times in seconds. Both ways of opening end
 * in the same loading step, which differs only in where the bytes come from. Seeking reads ahead
 * to find the packet that covers the target and queues what it must not lose; packet reads empty
 * that queue before going back to the demuxer.
 */
#include "audio/MediaFile.h"

#include "audio/Ffmpeg.h"
#include "foundation/Files.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>

namespace audio {

namespace {

// The containers an asset may be: audio files and the MPEG-4 family. Leaving out playlists and other
// demuxers that open further files keeps a file's contents from choosing what else gets read.
constexpr const char* kContainers = "mp3,mov,aac,ac3,eac3,wav,w64,aiff,caf,flac,ogg,amr,au,matroska";

// A missing timestamp becomes 0; otherwise ticks are scaled by the time base, so 1152 ticks of
// 1/48000 give 0.024 s.
double seconds(std::int64_t ts, AVRational base)
{
    return ts == AV_NOPTS_VALUE ? 0 : static_cast<double>(ts) * av_q2d(base);
}

} // namespace

// The source behind a custom AVIOContext, which gets this object as its opaque pointer. It shares
// ownership of the bytes, so they outlive every read the demuxer makes.
struct MediaFile::Memory {
    std::shared_ptr<const fnd::Data> bytes;
    std::int64_t position {0};

    static int read(void* opaque, std::uint8_t* buffer, int size)
    {
        auto* memory = static_cast<Memory*>(opaque);
        const auto left = static_cast<std::int64_t>(memory->bytes->size()) - memory->position;
        // The end must be reported as AVERROR_EOF, since libavformat doesn't take a return of 0 as
        // the end of the data.
        if (left <= 0)
            return AVERROR_EOF;
        const auto count = static_cast<int>(std::min<std::int64_t>(left, size));
        std::memcpy(buffer, memory->bytes->data() + memory->position, static_cast<std::size_t>(count));
        memory->position += count;
        return count;
    }
    static std::int64_t seek(void* opaque, std::int64_t offset, int whence)
    {
        auto* memory = static_cast<Memory*>(opaque);
        const auto size = static_cast<std::int64_t>(memory->bytes->size());
        // AVSEEK_SIZE asks for the total length and must leave the position alone.
        if (whence & AVSEEK_SIZE)
            return size;
        std::int64_t target = offset;
        if ((whence & ~AVSEEK_FORCE) == SEEK_CUR)
            target = memory->position + offset;
        else if ((whence & ~AVSEEK_FORCE) == SEEK_END)
            target = size + offset;
        // A target equal to the size is allowed; the next read then reports the end.
        if (target < 0 || target > size)
            return -1;
        memory->position = target;
        return target;
    }
};

std::unique_ptr<MediaFile> MediaFile::openData(std::shared_ptr<const fnd::Data> bytes)
{
    if (!bytes || bytes->empty())
        return nullptr;
    quietLibraryLog();
    std::unique_ptr<MediaFile> file(new MediaFile);
    // Held on the heap because the I/O context keeps its raw address for as long as the file is
    // open.
    file->m_memory = std::make_unique<Memory>();
    file->m_memory->bytes = std::move(bytes);
    constexpr int kBufferSize = 32 * 1024;
    // libavformat may free or replace this buffer, so it has to come from av_malloc.
    auto* buffer = static_cast<unsigned char*>(av_malloc(kBufferSize));
    if (!buffer)
        return nullptr;
    file->m_io = avio_alloc_context(
        buffer, kBufferSize, 0, file->m_memory.get(), &Memory::read, nullptr, &Memory::seek);
    // The context takes over the buffer only on success, so here it must still be freed by hand.
    // Later failures leave the cleanup to the destructor.
    if (!file->m_io) {
        av_free(buffer);
        return nullptr;
    }
    if (!file->load())
        return nullptr;
    return file;
}

std::unique_ptr<MediaFile> MediaFile::open(const std::string& hostPath)
{
    // Only a regular file: opening a FIFO or a device would block or read without end.
    const auto attributes = fnd::files::attributes(hostPath);
    if (!attributes || attributes->kind != fnd::files::Attributes::Kind::RegularFile)
        return nullptr;
    quietLibraryLog();
    std::unique_ptr<MediaFile> file(new MediaFile);
    file->m_path = hostPath;
    if (!file->load())
        return nullptr;
    return file;
}

MediaFile::~MediaFile()
{
    // The demuxer goes first because it still refers to m_io. Closing it doesn't release a custom
    // I/O context, which is why that is freed separately, through m_io->buffer since the library
    // may have swapped the original buffer.
    if (m_context)
        avformat_close_input(&m_context);
    if (m_io) {
        av_freep(&m_io->buffer);
        avio_context_free(&m_io);
    }
}

bool MediaFile::load()
{
    AVDictionary* options = nullptr;
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    av_dict_set(&options, "format_whitelist", kContainers, 0);
    // The "file:" prefix keeps a path with a colon in it from being taken for another protocol.
    const std::string address = m_io ? "" : "file:" + m_path;
    if (m_io) {
        // Memory input needs a context made in advance, so that pb is set before
        // avformat_open_input starts probing.
        m_context = avformat_alloc_context();
        if (!m_context) {
            av_dict_free(&options);
            return false;
        }
        m_context->pb = m_io;
        m_context->flags |= AVFMT_FLAG_CUSTOM_IO;
    }
    const int opened = avformat_open_input(&m_context, address.c_str(), nullptr, &options);
    // Opening leaves the options it didn't use in the dictionary, so it is freed on success and
    // failure alike.
    av_dict_free(&options);
    if (opened < 0) {
        // avformat_open_input has already freed the context on failure, including one passed in,
        // so the destructor must not see it.
        m_context = nullptr;
        return false;
    }
    if (avformat_find_stream_info(m_context, nullptr) < 0)
        return false;

    double longest = 0;
    for (unsigned i = 0; i < m_context->nb_streams; ++i) {
        const AVStream* st = m_context->streams[i];
        const AVCodecParameters& par = *st->codecpar;
        Stream s;
        s.index = static_cast<int>(i);
        // A stream without a positive container id gets a number from 1 upwards: index 0 becomes
        // track 1.
        s.trackID = st->id > 0 ? st->id : s.index + 1;
        if (par.codec_type == AVMEDIA_TYPE_AUDIO)
            s.type = MediaType::Audio;
        else if (par.codec_type == AVMEDIA_TYPE_VIDEO && !(st->disposition & AV_DISPOSITION_ATTACHED_PIC))
            s.type = MediaType::Video; // cover art is a picture, not a track
        s.codecName = avcodec_get_name(par.codec_id);
        // The library returns a placeholder name for an unknown codec; clearing it keeps the rule
        // that empty means unknown.
        if (par.codec_id == AV_CODEC_ID_NONE)
            s.codecName.clear();
        s.format = describe(par);
        s.startTime = seconds(st->start_time, st->time_base);
        s.duration = seconds(st->duration, st->time_base);
        s.bitRate = par.bit_rate > 0 ? par.bit_rate : 0;
        s.decodable = avcodec_find_decoder(par.codec_id) != nullptr;
        if (par.extradata && par.extradata_size > 0)
            s.magicCookie.assign(par.extradata, par.extradata + par.extradata_size);
        longest = std::max(longest, s.duration);
        // Streams of every type are kept, so a position in m_streams is also the libavformat
        // index. seek() and codecParameters() use one number for both.
        m_streams.push_back(std::move(s));
    }
    // The container's total is in units of 1/AV_TIME_BASE, so 5250000 means 5.25 s.
    m_duration = m_context->duration != AV_NOPTS_VALUE && m_context->duration > 0
        ? static_cast<double>(m_context->duration) / AV_TIME_BASE
        : longest;
    return true;
}

std::string MediaFile::containerName() const
{
    return m_context && m_context->iformat ? m_context->iformat->name : "";
}

int MediaFile::firstStream(MediaType type) const
{
    for (const auto& s : m_streams) {
        if (s.type == type)
            return s.index;
    }
    return -1;
}

const AVCodecParameters* MediaFile::codecParameters(int stream) const
{
    if (stream < 0 || stream >= static_cast<int>(m_streams.size()))
        return nullptr;
    return m_context->streams[stream]->codecpar;
}

MediaFile::ReadStatus MediaFile::readPacket(Packet& packet)
{
    // Queued packets were read ahead by seek() and come before the demuxer's current position, so
    // they must go out first to keep file order.
    if (!m_pending.empty()) {
        packet = std::move(m_pending.front());
        m_pending.pop_front();
        return ReadStatus::Packet;
    }
    return readFromFile(packet);
}

MediaFile::ReadStatus MediaFile::readFromFile(Packet& packet)
{
    AVPacket* raw = av_packet_alloc();
    if (!raw)
        return ReadStatus::Error;
    const int read = av_read_frame(m_context, raw);
    if (read < 0) {
        av_packet_free(&raw);
        return read == AVERROR_EOF ? ReadStatus::End : ReadStatus::Error;
    }
    const AVRational base = m_context->streams[raw->stream_index]->time_base;
    packet.stream = raw->stream_index;
    // The bytes are copied because the raw packet is released before returning.
    packet.bytes.assign(raw->data, raw->data + raw->size);
    packet.time = seconds(raw->pts != AV_NOPTS_VALUE ? raw->pts : raw->dts, base);
    packet.duration = raw->duration > 0 ? seconds(raw->duration, base) : 0;
    packet.position = raw->pos;
    av_packet_free(&raw);
    return ReadStatus::Packet;
}

bool MediaFile::rewind()
{
    // Packets queued by an earlier seek belong to the old position and would otherwise be handed
    // out before the first one.
    m_pending.clear();
    return avformat_seek_file(m_context, -1, INT64_MIN, INT64_MIN, INT64_MIN, 0) >= 0;
}

bool MediaFile::seek(int stream, double target)
{
    if (stream < 0 || stream >= static_cast<int>(m_streams.size()))
        return false;
    if (target <= 0 || target <= m_streams[stream].startTime + kTimeEpsilon)
        return rewind();

    // The demuxer lands at or before the target on most containers; the packets up to the one that holds
    // the target are then skipped. Where it overshoots, the file is read from its start instead.
    m_pending.clear();
    const AVRational base = m_context->streams[stream]->time_base;
    // Rounding down keeps the tick from falling after the target: 1.2345 s in a 1/1000 base
    // becomes 1234.
    const auto ts = static_cast<std::int64_t>(std::floor(target / av_q2d(base)));
    // fromStart records that reading began at the start of the file. It limits the fallback below
    // to one rewind, so the loop can't restart forever.
    bool fromStart = av_seek_frame(m_context, stream, ts, AVSEEK_FLAG_BACKWARD) < 0;
    if (fromStart && !rewind())
        return false;

    std::optional<Packet> candidate; // the last packet of unknown length that began at or before the target
    for (;;) {
        Packet p;
        const ReadStatus status = readFromFile(p);
        if (status == ReadStatus::Error)
            return false;
        if (status == ReadStatus::End) {
            // A last packet of unknown length may reach the target, so it is queued. Without one
            // the seek still succeeds and the next read reports the end.
            if (candidate)
                m_pending.push_back(std::move(*candidate));
            return true;
        }
        if (p.stream != stream)
            continue;
        if (p.time > target + kTimeEpsilon) {
            // The first packet seen past the target, with nothing before it that could hold it,
            // means the demuxer overshot or the stream has a gap there. After a read from the
            // start, the later packet is accepted.
            if (!candidate && !fromStart) {
                if (!rewind())
                    return false;
                fromStart = true;
                continue;
            }
            // Both are queued, earlier first, because p has already left the demuxer and would be
            // lost. With packets of unknown length at 0, 0.5 and 1.0 s and a target of 0.7, those
            // at 0.5 and 1.0 are queued.
            if (candidate)
                m_pending.push_back(std::move(*candidate));
            m_pending.push_back(std::move(p));
            return true;
        }
        // With 0.024 s packets and a target of 0.05, the one from 0.024 to 0.048 is skipped and
        // the one from 0.048 to 0.072 is queued. A skipped packet also rules out any earlier
        // candidate.
        if (p.duration > 0 && p.time + p.duration <= target + kTimeEpsilon) {
            candidate.reset();
            continue;
        }
        if (p.duration > 0) {
            m_pending.push_back(std::move(p));
            return true;
        }
        candidate = std::move(p);
    }
}

} // namespace audio
