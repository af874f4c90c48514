/*
 * Turns bytes arriving in pieces of any size into audio packets for a callback. parseBytes()
 * buffers them and runs parse(), a state machine: sniff() recognises a container or locks on to
 * bare frames, walkChunks() reads chunks up to the audio, and a packet step then fills a batch for
 * flushPackets(). A step short of bytes sets wait and leaves them buffered for the next call.
 * Format, data offset and counts reach the listener before the first packet goes out. seek() maps
 * a packet number to a byte offset from which the next Discontinuity resumes.
 */
#include "audio/FileStream.h"

#include "audio/AdtsFramer.h"
#include "audio/Decoder.h"
#include "audio/WaveFormat.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

namespace audio {

namespace {

// frameAt() reads up to p[6] without checking, so its callers make sure this many bytes are there
// first.
constexpr std::size_t kHeaderProbe = 8; // bytes needed to judge any frame header
constexpr std::uint64_t kMaxHeaderChunk = 1 << 20; // format chunks larger than this are not read
// A larger "pakt" chunk is skipped like an unknown one. The packet table then stays empty, and a
// file with packets of varying size is refused when its data chunk comes.
constexpr std::uint64_t kMaxPacketTable = 16 << 20;

std::uint16_t be16(const std::uint8_t* p)
{
    return static_cast<std::uint16_t>(p[0] << 8 | p[1]);
}
// The casts come before the shifts because a byte promotes to int, and a top byte of 0x80 or more
// shifted by 24 would not fit in one. Going byte by byte also works at any alignment.
std::uint32_t be32(const std::uint8_t* p)
{
    return static_cast<std::uint32_t>(p[0]) << 24 | static_cast<std::uint32_t>(p[1]) << 16
        | static_cast<std::uint32_t>(p[2]) << 8 | p[3];
}
std::uint64_t be64(const std::uint8_t* p)
{
    return static_cast<std::uint64_t>(be32(p)) << 32 | be32(p + 4);
}
std::uint32_t le32(const std::uint8_t* p)
{
    return static_cast<std::uint32_t>(p[3]) << 24 | static_cast<std::uint32_t>(p[2]) << 16
        | static_cast<std::uint32_t>(p[1]) << 8 | p[0];
}
bool same4(const std::uint8_t* p, const char* id)
{
    return std::memcmp(p, id, 4) == 0;
}

// An 80-bit IEEE extended number (AIFF's sample rate).
double extended80(const std::uint8_t* p)
{
    // The exponent has 15 bits and a bias of 16383; the mantissa keeps its integer bit, hence the
    // further 63. For 44100 the bytes are 40 0E AC 44 and zeros: 0x400E is 16398, so the mantissa
    // is scaled by 2^-48, which leaves 0xAC44 = 44100.
    const int exponent = ((p[0] & 0x7F) << 8) | p[1];
    const std::uint64_t mantissa = be64(p + 2);
    if (exponent == 0 && mantissa == 0)
        return 0;
    const double value = std::ldexp(static_cast<double>(mantissa), exponent - 16383 - 63);
    return (p[0] & 0x80) ? -value : value;
}

// ---- MPEG audio, ADTS and AC-3 frame headers --------------------------------------------------------------

constexpr int kMpegBitrates[5][15] = {
    {0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448}, // MPEG-1 layer I
    {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384}, // MPEG-1 layer II
    {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320}, // MPEG-1 layer III
    {0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256}, // MPEG-2/2.5 layer I
    {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160}, // MPEG-2/2.5 layers II and III
};
// Rows are MPEG-1, MPEG-2 and MPEG-2.5; the column is the header's two-bit rate index, whose
// fourth value frameAt() refuses.
constexpr int kMpegRates[3][3] = {{44100, 48000, 32000}, {22050, 24000, 16000}, {11025, 12000, 8000}};
// Frame sizes in 16-bit words, by size code and then fscod, with columns in the order of
// kAc3Rates. Code 28 at 48 kHz is 768 words, a frame of 1536 bytes.
constexpr std::uint16_t kAc3FrameWords[38][3] = {{64, 69, 96}, {64, 70, 96}, {80, 87, 120}, {80, 88, 120},
    {96, 104, 144}, {96, 105, 144}, {112, 121, 168}, {112, 122, 168}, {128, 139, 192}, {128, 140, 192},
    {160, 174, 240}, {160, 175, 240}, {192, 208, 288}, {192, 209, 288}, {224, 243, 336}, {224, 244, 336},
    {256, 278, 384}, {256, 279, 384}, {320, 348, 480}, {320, 349, 480}, {384, 417, 576}, {384, 418, 576},
    {448, 487, 672}, {448, 488, 672}, {512, 557, 768}, {512, 558, 768}, {640, 696, 960}, {640, 697, 960},
    {768, 835, 1152}, {768, 836, 1152}, {896, 975, 1344}, {896, 976, 1344}, {1024, 1114, 1536},
    {1024, 1115, 1536}, {1152, 1253, 1728}, {1152, 1254, 1728}, {1280, 1393, 1920}, {1280, 1394, 1920}};
constexpr int kAc3Rates[3] = {48000, 44100, 32000};
// Full-range channels by acmod; the low-frequency channel is flagged apart and added by frameAt(),
// so acmod 7 with it set gives 6.
constexpr int kAc3Channels[8] = {2, 1, 2, 3, 3, 4, 4, 5};

int mpegTable(int version, int layer)
{
    return version == 1 ? layer - 1 : (layer == 1 ? 3 : 4);
}

int mpegFrameSize(int version, int layer, int bitrate, int rate, int padding)
{
    if (layer == 1)
        return (12 * bitrate / rate + padding) * 4;
    if (layer == 3 && version != 1)
        return 72 * bitrate / rate + padding;
    return 144 * bitrate / rate + padding;
}

// Reads from the highest bit of each byte down and does not know where the data ends; the caller
// must ask for no more than is there.
struct BitReader {
    const std::uint8_t* p;
    std::size_t bit {0};
    unsigned read(int n)
    {
        unsigned v = 0;
        for (int i = 0; i < n; ++i, ++bit)
            v = v << 1 | ((p[bit / 8] >> (7 - bit % 8)) & 1);
        return v;
    }
};

} // namespace

// What one frame header says. Some fields change meaning with the kind, so two frames can be
// compared only once their kinds agree.
struct FileStream::Frame {
    Kind kind {Kind::Unknown};
    int version {0}; // MPEG: 1, 2 or 25 (2.5); ADTS: the object type; AC-3: fscod
    int layer {0}; // MPEG layer; ADTS: the channel configuration
    int sampleRate {0};
    int channels {0};
    // Bytes from this header to the next one, so adding it to a frame's position finds the
    // following header.
    std::uint32_t size {0};
    // Samples per channel the frame decodes to, not a number of frames of the stream.
    std::uint32_t frames {0};
    int samplingIndex {0};
    int bitrate {0}; // bits per second (MPEG)
};

// Reads the header at an offset from the first unconsumed byte, or gives nothing if the bytes
// cannot be one. It needs kHeaderProbe bytes there but not the whole frame. A match is weak
// evidence, since audio data can imitate a sync word; the searches therefore check the headers
// that follow as well.
std::optional<FileStream::Frame> FileStream::frameAt(std::size_t at) const
{
    const std::uint8_t* p = m_pending.data() + m_pendingStart + at;
    Frame f;
    if (p[0] == 0x0B && p[1] == 0x77) {
        const int fscod = p[4] >> 6;
        const int sizeCode = p[4] & 0x3F;
        const int bsid = p[5] >> 3;
        // fscod 3 and size codes from 38 up would index past the tables.
        if (fscod == 3 || sizeCode >= 38 || bsid > 10)
            return std::nullopt;
        BitReader bits {p + 6};
        const int acmod = static_cast<int>(bits.read(3));
        // Which mix-level fields are present depends on acmod, and they must be stepped over to
        // reach the low-frequency flag. At most 3 + 2 + 2 + 1 = 8 bits are read, so all of it lies
        // in p[6].
        if ((acmod & 1) && acmod != 1)
            bits.read(2);
        if (acmod & 4)
            bits.read(2);
        if (acmod == 2)
            bits.read(2);
        const int lfe = static_cast<int>(bits.read(1));
        f.kind = Kind::Ac3;
        f.version = fscod;
        f.sampleRate = kAc3Rates[fscod];
        f.channels = kAc3Channels[acmod] + lfe;
        f.size = kAc3FrameWords[sizeCode][fscod] * 2u;
        f.frames = 1536;
        return f;
    }
    if (p[0] != 0xFF || (p[1] & 0xE0) != 0xE0)
        return std::nullopt;
    const int layerBits = (p[1] >> 1) & 3;
    // Layer bits of zero mean ADTS here, which shares the first eleven sync bits with MPEG audio.
    if (layerBits == 0) {
        // ADTS: a 12-bit sync word, so the 0xE0 check above was not all of it.
        if ((p[1] & 0xF0) != 0xF0)
            return std::nullopt;
        const int objectType = (p[2] >> 6) + 1;
        const int index = (p[2] >> 2) & 0xF;
        const int channels = ((p[2] & 1) << 2) | (p[3] >> 6);
        const auto length = static_cast<std::uint32_t>(((p[3] & 3) << 11) | (p[4] << 3) | (p[5] >> 5));
        // The header is two bytes longer when the protection bit is clear, for the checksum. A
        // length that leaves no payload after it is refused; since it must exceed the header, a
        // search that steps by it moves forward.
        const std::uint32_t header = (p[1] & 1) ? 7 : 9;
        if (index >= static_cast<int>(kAacSampleRates.size()) || length <= header)
            return std::nullopt;
        f.kind = Kind::Adts;
        f.version = objectType;
        f.layer = channels;
        f.samplingIndex = index;
        f.sampleRate = kAacSampleRates[index];
        // Configuration 7 means eight channels; the lower values are the channel count itself.
        f.channels = channels == 7 ? 8 : channels;
        f.size = length;
        // An ADTS frame can hold up to four raw blocks of 1024 samples: a field of 1 gives 2048.
        // emitPacket() marks such packets as differing from the stream's 1024.
        f.frames = 1024u * ((p[6] & 3) + 1u);
        return f;
    }
    const int versionBits = (p[1] >> 3) & 3;
    if (versionBits == 1)
        return std::nullopt;
    const int version = versionBits == 3 ? 1 : versionBits == 2 ? 2 : 25;
    // Layer bits count backwards: 3 is layer I, 2 is layer II and 1 is layer III.
    const int layer = 4 - layerBits;
    const int bitrateIndex = p[2] >> 4;
    const int rateIndex = (p[2] >> 2) & 3;
    // Bitrate index 0 is free format, where the header does not give a size to find the next frame
    // by; 15 and rate index 3 have no table entry.
    if (bitrateIndex == 0 || bitrateIndex == 15 || rateIndex == 3)
        return std::nullopt;
    f.kind = Kind::Mpeg;
    f.version = version;
    f.layer = layer;
    f.bitrate = kMpegBitrates[mpegTable(version, layer)][bitrateIndex] * 1000;
    f.sampleRate = kMpegRates[version == 1 ? 0 : version == 2 ? 1 : 2][rateIndex];
    f.channels = (p[3] >> 6) == 3 ? 1 : 2;
    f.size
        = static_cast<std::uint32_t>(mpegFrameSize(version, layer, f.bitrate, f.sampleRate, (p[2] >> 1) & 1));
    f.frames = layer == 1 ? 384 : (layer == 3 && version != 1 ? 576 : 1152);
    if (f.size < 21)
        return std::nullopt;
    return f;
}

// Tells a frame of the locked stream from chance sync words and foreign data. Bitrate, padding and
// MPEG channel mode are left out because they may change from frame to frame. For ADTS the layer
// field is the channel configuration, so a change of channels does count; for AC-3 the version is
// fscod, which stands for the sample rate.
bool FileStream::matchesStream(const Frame& f) const
{
    if (f.kind != m_kind)
        return false;
    switch (f.kind) {
    case Kind::Mpeg:
        return f.version == m_streamVersion && f.layer == m_streamLayer && f.sampleRate == m_streamSampleRate;
    case Kind::Adts:
        return f.version == m_streamVersion && f.layer == m_streamLayer && f.sampleRate == m_streamSampleRate;
    case Kind::Ac3:
        return f.version == m_streamVersion;
    default:
        return false;
    }
}

// ---- Life -------------------------------------------------------------------------------------------------

OSStatus FileStream::open(
    PropertyListener listener, PacketsProc packets, FileTypeID hint, std::unique_ptr<FileStream>& stream)
{
    // Checked before the caller's pointer is touched, so on failure it keeps what it held.
    if (!listener || !packets)
        return status::InvalidParameter;
    stream.reset(new FileStream);
    stream->m_listener = std::move(listener);
    stream->m_packetsProc = std::move(packets);
    stream->m_hint = hint;
    return noErr;
}

FileStream::~FileStream() = default;

// Bytes still waiting are dropped unparsed. Afterwards parseBytes(), seek() and a second close()
// return an error, while the property getters still answer.
OSStatus FileStream::close()
{
    if (m_closed)
        return status::InvalidParameter;
    m_closed = true;
    m_pending.clear();
    return noErr;
}

// ---- Parsing ----------------------------------------------------------------------------------------------

OSStatus FileStream::parseBytes(std::uint32_t size, const std::uint8_t* data, std::uint32_t flags)
{
    if (m_closed)
        return status::InvalidParameter;
    // The flag acts only if packets were produced or a seek was made since the last reset.
    // Repeating it on the next piece of the same jump therefore does not throw away bytes already
    // gathered.
    if ((flags & Discontinuity) && m_ready && m_jumpPending)
        resetAfterJump();
    if (size > 0 && data)
        m_pending.insert(m_pending.end(), data, data + size);
    // Packets are flushed even when parsing fails, so those found ahead of the bad bytes still
    // reach the callback. Consumed bytes are erased once at the end, rather than by each step, to
    // avoid moving the buffer for each packet.
    const OSStatus result = parse();
    flushPackets();
    m_pending.erase(m_pending.begin(), m_pending.begin() + static_cast<std::ptrdiff_t>(m_pendingStart));
    m_pendingStart = 0;
    return result;
}

// Only moves the read index, so pointers into m_pending stay valid across the call. A negative
// m_position means the place in the stream is unknown, and it must stay negative until a seek
// supplies one.
void FileStream::consume(std::size_t count)
{
    m_pendingStart += count;
    if (m_position >= 0)
        m_position += static_cast<std::int64_t>(count);
}

// Each round either makes progress (consumes bytes or changes state), reports an error or sets
// wait; a step that did none of these would loop for ever.
OSStatus FileStream::parse()
{
    for (;;) {
        const std::size_t avail = m_pending.size() - m_pendingStart;
        // Skips come first since they may span many calls: with 1000 to skip and 300 bytes there,
        // 700 are carried over. This lets a large tag or chunk pass without being buffered whole.
        if (m_skip > 0) {
            const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(m_skip, avail));
            consume(n);
            m_skip -= n;
            if (m_skip > 0)
                return noErr;
            continue;
        }
        bool wait = false;
        OSStatus result = noErr;
        if (m_kind == Kind::Unknown)
            result = sniff(wait);
        else if (!m_inData)
            result = walkChunks(wait);
        else if (m_kind == Kind::Mpeg || m_kind == Kind::Adts || m_kind == Kind::Ac3)
            result = parseFrames(wait);
        else if (m_format.bytesPerPacket == 0)
            result = parseTablePackets(wait);
        else
            result = parseConstantRate(wait);
        if (result != noErr)
            return result;
        if (wait)
            return noErr;
    }
}

OSStatus FileStream::sniff(bool& wait)
{
    const std::size_t avail = m_pending.size() - m_pendingStart;
    const std::uint8_t* p = m_pending.data() + m_pendingStart;
    if (avail >= 3 && std::memcmp(p, "ID3", 3) == 0 && avail < 10) {
        wait = true;
        return noErr;
    }
    // Telling RIFF and AIFF types apart needs 12 bytes, but an ID3 header is complete with 10.
    if (avail < 12 && !(avail >= 10 && std::memcmp(p, "ID3", 3) == 0)) {
        wait = true;
        return noErr;
    }
    if (std::memcmp(p, "ID3", 3) == 0) {
        // ID3v2: a 28-bit size in four 7-bit bytes, plus a footer when flagged.
        if ((p[6] | p[7] | p[8] | p[9]) & 0x80)
            return status::InvalidFile;
        // With size bytes 00 00 02 01 this is 2 * 128 + 1 = 257, so 267 bytes are skipped, or 277
        // with a footer. The kind stays Unknown, so sniff() runs again on whatever follows the
        // tag, which may be another tag.
        const std::uint64_t size = (std::uint64_t {p[6]} << 21) | (p[7] << 14) | (p[8] << 7) | p[9];
        m_skip = 10 + size + ((p[5] & 0x10) ? 10 : 0);
        return noErr;
    }
    if (same4(p, "RIFF") && same4(p + 8, "WAVE")) {
        m_kind = Kind::Wave;
        m_fileType = fileType::WAVE;
        // Past the outer header and form type, so that walkChunks() starts on the first chunk;
        // CAF's file header below has 8 bytes instead.
        consume(12);
        return noErr;
    }
    if (same4(p, "FORM") && (same4(p + 8, "AIFF") || same4(p + 8, "AIFC"))) {
        m_kind = Kind::Aiff;
        m_fileType = same4(p + 8, "AIFC") ? fileType::AIFC : fileType::AIFF;
        consume(12);
        return noErr;
    }
    if (same4(p, "caff")) {
        m_kind = Kind::Caf;
        m_fileType = fileType::CAF;
        consume(8);
        return noErr;
    }
    // MP4-family files open this way. Refusing them here keeps the frame search from running
    // through their contents.
    if (same4(p + 4, "ftyp"))
        return status::UnsupportedFileType;

    // A stream of frames: the first header whose next two headers follow where its length says.
    for (std::size_t i = 0;; ++i) {
        if (avail - i < kHeaderProbe) {
            consume(i);
            // Counts dropped bytes across calls, so data with no frames in it fails after
            // kMaxSyncSearch instead of waiting for ever. Up to seven bytes stay, as a header may
            // be split between two pieces.
            m_searched += i;
            wait = true;
            return m_searched > kMaxSyncSearch ? status::InvalidFile : noErr;
        }
        const auto first = frameAt(i);
        if (!first)
            continue;
        std::size_t next = i + first->size;
        bool confirmed = true;
        for (int k = 0; k < 2 && confirmed; ++k) {
            // The third header must be readable before the first is believed. That also means the
            // first frame is wholly in the buffer when lockOn() runs, which readVbrHeader() and
            // the trial decoding rely on.
            if (avail < next + kHeaderProbe) {
                // Too few bytes to tell yet: keep from this candidate on.
                consume(i);
                m_searched += i;
                wait = true;
                return m_searched > kMaxSyncSearch ? status::InvalidFile : noErr;
            }
            const auto following = frameAt(next);
            confirmed = following && following->kind == first->kind && following->version == first->version
                && following->layer == first->layer && following->sampleRate == first->sampleRate;
            if (confirmed)
                next += following->size;
        }
        if (!confirmed)
            continue;
        consume(i);
        return lockOn(0, *first);
    }
}

// Fixes the stream's identity for matchesStream() and fills in the format from its first frame.
// The order at the end matters: readVbrHeader() may consume that frame and learn the counts, the
// data offset is then taken from the new position, and the listener is told last.
OSStatus FileStream::lockOn(std::size_t at, const Frame& frame)
{
    m_kind = frame.kind;
    m_streamVersion = frame.version;
    m_streamLayer = frame.layer;
    m_streamSampleRate = frame.sampleRate;
    m_locked = true;
    StreamBasicDescription& f = m_format;
    f = {};
    f.sampleRate = frame.sampleRate;
    f.channelsPerFrame = static_cast<std::uint32_t>(frame.channels);
    f.framesPerPacket = frame.frames;
    switch (frame.kind) {
    case Kind::Mpeg: {
        m_fileType = fileType::MP3;
        f.formatID = frame.layer == 1 ? format::MPEGLayer1
            : frame.layer == 2        ? format::MPEGLayer2
                                      : format::MPEGLayer3;
        // Largest frame the stream could hold if its bitrate rose to the top of the table, padding
        // included: for MPEG-1 layer III at 44100 Hz, 1044 + 1 = 1045 bytes.
        const int top = kMpegBitrates[mpegTable(frame.version, frame.layer)][14] * 1000;
        m_packetBound
            = static_cast<std::uint32_t>(mpegFrameSize(frame.version, frame.layer, top, frame.sampleRate, 1));
        m_formatList = {{f, 0}};
        break;
    }
    case Kind::Adts: {
        m_fileType = fileType::AAC_ADTS;
        f.formatID = format::MPEG4AAC;
        f.framesPerPacket = 1024;
        // The largest value of the 13-bit length field.
        m_packetBound = 8191;
        // The AudioSpecificConfig of the core: object type, sampling index, channels.
        const int objectType = frame.version;
        // Packed as five bits, four bits and four bits, the sampling index straddling the two
        // bytes. Object type 2, index 4 (44100 Hz) and two channels give 12 10 in hex.
        m_cookie = {static_cast<std::uint8_t>(objectType << 3 | frame.samplingIndex >> 1),
            static_cast<std::uint8_t>((frame.samplingIndex & 1) << 7 | frame.layer << 3)};
        m_formatList = {{f, 0}};
        // HE-AAC says so only inside its frames: decode the first one and see what rate comes out.
        PcmFormat probeFormat {frame.sampleRate * 2, std::max(frame.channels, 1)};
        // If no decoder can be made, the stream is simply listed as plain AAC. The frame is
        // decoded from the buffer without being consumed, so it is still delivered as the first
        // packet.
        if (auto probe = Decoder::create(f, m_cookie, probeFormat)) {
            std::vector<float> pcm;
            probe->decode(m_pending.data() + m_pendingStart + at, frame.size, pcm);
            if (probe->decodedSampleRate() == frame.sampleRate * 2) {
                StreamBasicDescription he = f;
                // One channel in the header but two out of the decoder is the mark of parametric
                // stereo, which makes it version 2.
                const bool parametric = frame.channels == 1 && probe->decodedChannels() == 2;
                he.formatID = parametric ? format::MPEG4AAC_HE_V2 : format::MPEG4AAC_HE;
                he.sampleRate = frame.sampleRate * 2;
                // The doubled rate yields twice the samples from the same 1024-sample core packet.
                he.framesPerPacket = 2048;
                he.channelsPerFrame = static_cast<std::uint32_t>(probe->decodedChannels());
                // Goes ahead of the plain entry, while m_format keeps describing the core; a user
                // who wants the full rate has to take it from the list.
                m_formatList.insert(m_formatList.begin(), FormatListItem {he, 0});
            }
        }
        break;
    }
    case Kind::Ac3:
        m_fileType = fileType::AC3;
        f.formatID = format::AC3;
        // The largest entry of kAc3FrameWords, 1920 words, in bytes.
        m_packetBound = 3840;
        m_formatList = {{f, 0}};
        break;
    default:
        break;
    }
    m_inData = true;
    if (frame.kind == Kind::Mpeg)
        readVbrHeader(at, frame);
    m_dataOffset = std::max<std::int64_t>(m_position, 0);
    reportReady();
    return noErr;
}

// A Xing, Info or VBRI header in the first frame: the frame carries no audio but the stream's size (and
// for VBR a table of contents); it is not a packet.
void FileStream::readVbrHeader(std::size_t at, const Frame& frame)
{
    const std::uint8_t* p = m_pending.data() + m_pendingStart + at;
    const bool mono = frame.channels == 1;
    // The tag follows the 4-byte header and the side information, whose length depends on version
    // and channels: offset 36 for MPEG-1 stereo, 21 for MPEG-1 mono or MPEG-2 stereo, 13 for
    // MPEG-2 mono.
    const std::size_t xingAt = 4 + (frame.version == 1 ? (mono ? 17 : 32) : (mono ? 9 : 17));
    std::optional<std::uint64_t> frames;
    std::optional<std::uint64_t> bytes;
    bool found = false;
    if (xingAt + 8 <= frame.size
        && (std::memcmp(p + xingAt, "Xing", 4) == 0 || std::memcmp(p + xingAt, "Info", 4) == 0)) {
        found = true;
        const std::uint32_t flags = be32(p + xingAt + 4);
        // The fields are optional and packed, so each one present moves the next. With all three
        // flags set, the frame count is at +8 from the tag, the byte count at +12 and the table at
        // +16.
        std::size_t at2 = xingAt + 8;
        if ((flags & 1) && at2 + 4 <= frame.size) {
            frames = be32(p + at2);
            at2 += 4;
        }
        if ((flags & 2) && at2 + 4 <= frame.size) {
            bytes = be32(p + at2);
            at2 += 4;
        }
        if ((flags & 4) && at2 + 100 <= frame.size)
            m_toc.assign(p + at2, p + at2 + 100);
    } else if (36 + 26 <= frame.size && std::memcmp(p + 36, "VBRI", 4) == 0) {
        found = true;
        bytes = be32(p + 36 + 10);
        frames = be32(p + 36 + 14);
    }
    if (!found)
        return;
    // Consumed here so that the frame is never emitted and the data offset lands on the first real
    // audio frame.
    consume(at + frame.size);
    // The stated size includes this frame, so it is taken off to match an offset that starts after
    // it. A size no larger than the frame, like a packet count of zero, is treated as not given.
    if (bytes && *bytes > frame.size)
        m_byteCount = *bytes - frame.size;
    if (frames && *frames > 0)
        m_packetCount = frames;
}

void FileStream::report(PropertyID property)
{
    std::uint32_t flags = 0;
    m_listener(*this, property, flags);
}

// Announces what is already known and ends with readiness. A listener may query each property from
// inside its callback, so the members must be filled in before this is called. Counts are
// announced only when known.
void FileStream::reportReady()
{
    report(property::DataFormat);
    if (!m_formatList.empty())
        report(property::FormatList);
    report(property::DataOffset);
    if (m_byteCount)
        report(property::AudioDataByteCount);
    if (m_packetCount)
        report(property::AudioDataPacketCount);
    // Set before the last report, so a listener can already seek() from that callback; during the
    // earlier ones seek() still answers DataUnavailable.
    m_ready = true;
    report(property::ReadyToProducePackets);
}

// In step, a frame is accepted on its own header alone, so the last one of a stream comes out with
// nothing after it. Out of step, a frame needs a matching successor before it is believed.
OSStatus FileStream::parseFrames(bool& wait)
{
    const std::size_t avail = m_pending.size() - m_pendingStart;
    if (!m_needsResync) {
        if (avail < kHeaderProbe) {
            wait = true;
            return noErr;
        }
        const auto frame = frameAt(0);
        if (frame && matchesStream(*frame)) {
            if (avail < frame->size) {
                wait = true;
                return noErr;
            }
            emitPacket(0, frame->size, frame->frames);
            consume(frame->size);
            return noErr;
        }
        // Lost step (a tag at the end, damage): find the next frame that the one after it confirms.
        m_needsResync = true;
    }
    for (std::size_t i = 0;; ++i) {
        if (avail - i < kHeaderProbe) {
            // Bytes that cannot start a frame are dropped as the search goes. A 128-byte tag at
            // the end, with no header in it, shrinks to 7 bytes that wait for more.
            consume(i);
            wait = true;
            return noErr;
        }
        const auto frame = frameAt(i);
        if (!frame || !matchesStream(*frame))
            continue;
        const std::size_t next = i + frame->size;
        if (avail < next + kHeaderProbe) {
            consume(i);
            wait = true;
            return noErr;
        }
        const auto following = frameAt(next);
        if (!following || !matchesStream(*following))
            continue;
        // Nothing is emitted here; the next round of parse() finds the stream in step and takes
        // the frame by the short path.
        consume(i);
        m_needsResync = false;
        return noErr;
    }
}

// Moves as many whole packets as are there in one go. With 4-byte packets and 10 bytes, 8 go to
// the batch and 2 wait. No descriptions are added, which is how flushPackets() recognises
// constant-rate data.
OSStatus FileStream::parseConstantRate(bool& wait)
{
    const std::size_t avail = m_pending.size() - m_pendingStart;
    std::uint64_t usable = avail;
    // Stops at the end of the data chunk, so the chunks behind it are not delivered as sound. With
    // the length unknown, everything that arrives counts as audio.
    if (m_dataLeft)
        usable = std::min<std::uint64_t>(usable, *m_dataLeft);
    const std::uint32_t frameBytes = m_format.bytesPerPacket;
    const std::uint64_t whole = usable / frameBytes * frameBytes;
    if (whole == 0) {
        if (m_dataLeft && *m_dataLeft < frameBytes) {
            // Past the audio: what follows (trailing chunks) is not sound.
            consume(avail);
            m_dataLeft = 0;
        }
        wait = true;
        return noErr;
    }
    const std::uint8_t* p = m_pending.data() + m_pendingStart;
    m_batch.insert(m_batch.end(), p, p + whole);
    m_packetsSeen += whole / frameBytes;
    m_packetBytesSeen += whole;
    m_jumpPending = true;
    consume(static_cast<std::size_t>(whole));
    if (m_dataLeft)
        *m_dataLeft -= whole;
    return noErr;
}

OSStatus FileStream::parseTablePackets(bool& wait)
{
    const std::size_t avail = m_pending.size() - m_pendingStart;
    // The table is used up, so whatever follows the last packet is discarded.
    if (m_tableNext >= m_tablePacketSizes.size()) {
        consume(avail);
        wait = true;
        return noErr;
    }
    const std::uint32_t size = m_tablePacketSizes[m_tableNext];
    if (avail < size) {
        wait = true;
        return noErr;
    }
    // The frames table is filled only when the format leaves frames per packet at 0. Otherwise 0
    // is passed, and the description says that the packet does not vary.
    const std::uint32_t frames = m_tablePacketFrames.empty() ? 0 : m_tablePacketFrames[m_tableNext];
    emitPacket(0, size, frames);
    consume(size);
    ++m_tableNext;
    return noErr;
}

// The caller must have checked that the whole packet is buffered, and must consume it afterwards:
// the recorded position assumes the read index has not moved yet.
void FileStream::emitPacket(std::size_t at, std::uint32_t size, std::uint32_t frames)
{
    const std::uint8_t* p = m_pending.data() + m_pendingStart + at;
    PacketDescription d;
    // Relative to the batch handed to the callback, not to the stream.
    d.startOffset = static_cast<std::int64_t>(m_batch.size());
    d.dataByteSize = size;
    d.variableFramesInPacket = frames == m_format.framesPerPacket ? 0 : frames;
    m_batch.insert(m_batch.end(), p, p + size);
    m_batchPackets.push_back(d);
    // The index in this list is the packet number, which holds only while the stream is read from
    // its start without a jump. seek() can then return exact offsets for packets already passed.
    if (m_continuous && m_position >= 0)
        m_packetOffsets.push_back(m_position + static_cast<std::int64_t>(at) - m_dataOffset);
    m_maxPacket = std::max(m_maxPacket, size);
    ++m_packetsSeen;
    m_packetBytesSeen += size;
    m_jumpPending = true;
}

// Hands the batch over in one call. Constant-rate packets are counted by dividing the bytes and
// come with null descriptions, since their places follow from the packet size.
void FileStream::flushPackets()
{
    if (m_batch.empty())
        return;
    const bool constantRate = m_batchPackets.empty();
    const std::uint32_t count = constantRate
        ? static_cast<std::uint32_t>(m_batch.size() / std::max<std::uint32_t>(m_format.bytesPerPacket, 1))
        : static_cast<std::uint32_t>(m_batchPackets.size());
    // Handed over and then forgotten, so that a callback that parses more starts from an empty batch.
    const fnd::Data batch = std::exchange(m_batch, {});
    const auto packets = std::exchange(m_batchPackets, {});
    m_packetsProc(static_cast<std::uint32_t>(batch.size()), count, batch.data(),
        constantRate ? nullptr : packets.data());
}

void FileStream::resetAfterJump()
{
    // Packets from before the jump go out first, and leftover bytes are then dropped so that they
    // are not joined to data from elsewhere.
    flushPackets();
    m_pending.clear();
    m_pendingStart = 0;
    m_skip = 0;
    m_continuous = false;
    m_jumpPending = false;
    // Taken from the last seek() and used up; a jump without one leaves the position unknown.
    m_position = m_seekPosition.value_or(-1);
    m_seekPosition.reset();
    // The new bytes may begin in the middle of a frame, above all after an estimated offset, so
    // the next frame needs confirming.
    if (m_kind == Kind::Mpeg || m_kind == Kind::Adts || m_kind == Kind::Ac3) {
        m_needsResync = true;
        return;
    }
    // Without a position there is nothing to realign by, and the new bytes are taken to begin with
    // the next packet.
    if (m_position < 0 || m_dataOffset < 0)
        return;
    const std::int64_t into = m_position - m_dataOffset;
    // Restores the limit that keeps trailing chunks out: with 1000 bytes of audio and a jump to
    // 400, 600 are left. A jump past the end leaves 0.
    if (m_byteCount)
        m_dataLeft = *m_byteCount > static_cast<std::uint64_t>(std::max<std::int64_t>(into, 0))
            ? *m_byteCount - static_cast<std::uint64_t>(std::max<std::int64_t>(into, 0))
            : 0;
    if (m_format.bytesPerPacket > 0) {
        // Back in step with the frames.
        const std::int64_t off = into % m_format.bytesPerPacket;
        if (off > 0)
            m_skip = static_cast<std::uint64_t>(m_format.bytesPerPacket - off);
        return;
    }
    std::int64_t at = 0;
    // Finds the first packet starting at or after the new position. With sizes 100, 200 and 150
    // and a jump to 300, that is packet 2 with nothing to skip. If there is none, the index stays
    // at the end and parseTablePackets() discards the rest.
    m_tableNext = m_tablePacketSizes.size();
    for (std::size_t i = 0; i < m_tablePacketSizes.size(); ++i) {
        if (at >= into) {
            m_tableNext = i;
            m_skip = static_cast<std::uint64_t>(at - into);
            break;
        }
        at += m_tablePacketSizes[i];
    }
}

// The offset is counted from the first audio byte, so the caller adds the data offset to find its
// place in the file. Exact sources are tried first: fixed packet size, packet table, then offsets
// already seen. After those come two estimates, which set OffsetIsEstimated.
OSStatus FileStream::seek(std::int64_t packetOffset, std::int64_t& dataByteOffset, std::uint32_t& ioFlags)
{
    if (m_closed || packetOffset < 0)
        return status::InvalidPacketOffset;
    if (!m_ready)
        return status::DataUnavailable;
    ioFlags = 0;
    if (m_format.bytesPerPacket > 0) {
        dataByteOffset = packetOffset * m_format.bytesPerPacket;
    } else if (!m_tablePacketSizes.empty()) {
        if (static_cast<std::size_t>(packetOffset) >= m_tablePacketSizes.size())
            return status::InvalidPacketOffset;
        dataByteOffset = 0;
        for (std::int64_t i = 0; i < packetOffset; ++i)
            dataByteOffset += m_tablePacketSizes[static_cast<std::size_t>(i)];
    } else if (static_cast<std::size_t>(packetOffset) < m_packetOffsets.size()) {
        dataByteOffset = m_packetOffsets[static_cast<std::size_t>(packetOffset)];
    } else if (m_toc.size() == 100 && m_packetCount && m_byteCount) {
        // The table of contents: byte position per percent of the packets.
        const double percent = std::min(
            99.999, 100.0 * static_cast<double>(packetOffset) / static_cast<double>(*m_packetCount));
        const auto index = static_cast<std::size_t>(percent);
        // Entries are 256ths of the audio, interpolated between neighbours. For packet 255 of
        // 1000, percent is 25.5; entries 60 and 64 around it give 62 / 256, which of 1024000 bytes
        // is 248000.
        const double low = m_toc[index];
        const double high = index < 99 ? m_toc[index + 1] : 256.0;
        const double fraction = (low + (high - low) * (percent - static_cast<double>(index))) / 256.0;
        dataByteOffset = static_cast<std::int64_t>(fraction * static_cast<double>(*m_byteCount));
        ioFlags = OffsetIsEstimated;
    } else if (m_packetsSeen > 0) {
        // Last resort, assuming that packets to come are like those seen: an average of 417.5
        // bytes puts packet 1000 at 417500.
        const double average = static_cast<double>(m_packetBytesSeen) / static_cast<double>(m_packetsSeen);
        dataByteOffset = static_cast<std::int64_t>(average * static_cast<double>(packetOffset));
        ioFlags = OffsetIsEstimated;
    } else {
        return status::DataUnavailable;
    }
    // Kept as an absolute position and applied only when parseBytes() is called with
    // Discontinuity; until then parsing goes on from the old place.
    m_seekPosition = m_dataOffset + dataByteOffset;
    m_jumpPending = true;
    return noErr;
}

// ---- Containers -------------------------------------------------------------------------------------------

OSStatus FileStream::walkChunks(bool& wait)
{
    const std::size_t avail = m_pending.size() - m_pendingStart;
    const std::uint8_t* p = m_pending.data() + m_pendingStart;
    // A four-character id and then the size, which takes 64 bits in CAF and 32 in the others.
    const std::size_t headerSize = m_kind == Kind::Caf ? 12 : 8;
    if (avail < headerSize) {
        wait = true;
        return noErr;
    }
    char id[5] = {static_cast<char>(p[0]), static_cast<char>(p[1]), static_cast<char>(p[2]),
        static_cast<char>(p[3]), 0};
    std::uint64_t size = 0;
    bool sizeKnown = true;
    if (m_kind == Kind::Wave) {
        size = le32(p + 4);
    } else if (m_kind == Kind::Aiff) {
        size = be32(p + 4);
    } else {
        // CAF's size is signed, and a negative one means unknown. That is accepted for the data
        // chunk alone, since without a size no other chunk can be stepped over.
        const auto raw = static_cast<std::int64_t>(be64(p + 4));
        sizeKnown = raw >= 0;
        size = sizeKnown ? static_cast<std::uint64_t>(raw) : 0;
    }
    const bool isData = (m_kind == Kind::Wave && std::strcmp(id, "data") == 0)
        || (m_kind == Kind::Aiff && std::strcmp(id, "SSND") == 0)
        || (m_kind == Kind::Caf && std::strcmp(id, "data") == 0);
    if (isData) {
        // Packet sizes come from the format, so it must be known before the audio begins.
        if (!m_haveFormatChunk)
            return status::InvalidFile;
        if (m_kind == Kind::Wave) {
            consume(8);
            // A stream written before its length was known says 0 or all ones.
            const bool unknown = size == 0 || size == 0xFFFFFFFFu;
            beginData(m_position, unknown ? std::nullopt : std::optional<std::uint64_t>(size));
        } else if (m_kind == Kind::Aiff) {
            if (avail < 16) {
                wait = true;
                return noErr;
            }
            const std::uint32_t offset = be32(p + 8);
            // The 8-byte chunk header plus the offset and block-size fields. The latter two are
            // part of the chunk's size, so the audio is size - 8 - offset: 1000 bytes for a size
            // of 1008 and no offset. parse() skips the offset bytes before the first packet.
            consume(16);
            m_skip = offset;
            const std::int64_t start = m_position >= 0 ? m_position + offset : offset;
            beginData(
                start, size >= 8u + offset ? std::optional<std::uint64_t>(size - 8 - offset) : std::nullopt);
        } else {
            if (avail < 16) {
                wait = true;
                return noErr;
            }
            // Packets of varying size can only be found through a table that comes before them.
            if (m_format.bytesPerPacket == 0 && m_tablePacketSizes.empty())
                return status::UnsupportedDataFormat;
            consume(16); // the header and the edit count
            beginData(
                m_position, sizeKnown && size >= 4 ? std::optional<std::uint64_t>(size - 4) : std::nullopt);
        }
        return noErr;
    }
    if (!sizeKnown)
        return status::InvalidFile;
    const bool wanted = m_kind == Kind::Wave ? std::strcmp(id, "fmt ") == 0
        : m_kind == Kind::Aiff
        ? std::strcmp(id, "COMM") == 0
        : (std::strcmp(id, "desc") == 0 || std::strcmp(id, "kuki") == 0 || std::strcmp(id, "pakt") == 0);
    // RIFF and AIFF chunks start on even bytes but leave the pad byte out of the size: a 15-byte
    // chunk takes 16. CAF does not pad.
    const std::uint64_t padded = m_kind == Kind::Caf ? size : size + (size & 1);
    const std::uint64_t limit = std::strcmp(id, "pakt") == 0 ? kMaxPacketTable : kMaxHeaderChunk;
    if (!wanted || size > limit) {
        consume(headerSize);
        m_skip = padded;
        return noErr;
    }
    // The readers need the whole body in one piece; the limit above bounds how much is buffered
    // while waiting for it.
    if (avail < headerSize + size) {
        wait = true;
        return noErr;
    }
    const std::uint8_t* body = p + headerSize;
    const OSStatus result = m_kind == Kind::Wave ? readWaveChunk(id, body, size)
        : m_kind == Kind::Aiff                   ? readAiffChunk(id, body, size)
                                                 : readCafChunk(id, body, size);
    if (result != noErr)
        return result;
    consume(headerSize + static_cast<std::size_t>(size));
    m_skip = padded - size;
    return noErr;
}

OSStatus FileStream::readWaveChunk(const char* /*id*/, const std::uint8_t* b, std::uint64_t size)
{
    const OSStatus read = wave::readFormatChunk(b, static_cast<std::size_t>(size), m_format);
    if (read == noErr)
        m_haveFormatChunk = true;
    return read;
}

OSStatus FileStream::readAiffChunk(const char* /*id*/, const std::uint8_t* b, std::uint64_t size)
{
    // The fields end with the ten-byte rate at offset 8, hence 18 bytes; AIFC adds a four-byte
    // compression type after it, hence 22.
    if (size < 18)
        return status::InvalidFile;
    const std::uint32_t channels = be16(b);
    const std::uint32_t bits = be16(b + 6);
    const double rate = extended80(b + 8);
    // Written as a negation so that a rate that is not a number is refused too.
    if (channels == 0 || !(rate > 0) || bits == 0 || bits > 64)
        return status::InvalidFile;
    FourCC compression = fourCC("NONE");
    if (m_fileType == fileType::AIFC) {
        if (size < 22)
            return status::InvalidFile;
        compression = be32(b + 18);
    }
    // Plain AIFF arrives here as "NONE", big-endian signed integers. The floating-point types fix
    // the sample width themselves, whatever bit depth the header gives.
    if (compression == fourCC("NONE") || compression == fourCC("twos"))
        m_format = linearPCM(rate, channels, bits, formatFlag::IsSignedInteger | formatFlag::IsBigEndian);
    else if (compression == fourCC("sowt"))
        m_format = linearPCM(rate, channels, bits, formatFlag::IsSignedInteger);
    else if (compression == fourCC("fl32") || compression == fourCC("FL32"))
        m_format = linearPCM(rate, channels, 32, formatFlag::IsFloat | formatFlag::IsBigEndian);
    else if (compression == fourCC("fl64") || compression == fourCC("FL64"))
        m_format = linearPCM(rate, channels, 64, formatFlag::IsFloat | formatFlag::IsBigEndian);
    else if (compression == fourCC("alaw") || compression == fourCC("ALAW"))
        m_format = companded(format::ALaw, rate, channels);
    else if (compression == fourCC("ulaw") || compression == fourCC("ULAW"))
        m_format = companded(format::ULaw, rate, channels);
    else
        return status::UnsupportedDataFormat;
    m_haveFormatChunk = true;
    return noErr;
}

OSStatus FileStream::readCafChunk(const char* id, const std::uint8_t* b, std::uint64_t size)
{
    if (std::strcmp(id, "desc") == 0) {
        if (size < 32)
            return status::InvalidFile;
        double rate = 0;
        // Assembled as an integer first to get the byte order right; its bits are then copied into
        // the double, as a cast would convert the value instead.
        const std::uint64_t bits = be64(b);
        std::memcpy(&rate, &bits, sizeof rate);
        StreamBasicDescription f;
        f.sampleRate = rate;
        f.formatID = be32(b + 8);
        const std::uint32_t flags = be32(b + 12);
        f.bytesPerPacket = be32(b + 16);
        f.framesPerPacket = be32(b + 20);
        f.channelsPerFrame = be32(b + 24);
        f.bitsPerChannel = be32(b + 28);
        if (!(rate > 0) || f.channelsPerFrame == 0)
            return status::InvalidFile;
        if (f.formatID == format::LinearPCM) {
            // The file's flags: bit 0 floating point, bit 1 little-endian.
            const bool isFloat = flags & 1;
            f = linearPCM(rate, f.channelsPerFrame, f.bitsPerChannel,
                (isFloat ? formatFlag::IsFloat : formatFlag::IsSignedInteger)
                    | (flags & 2 ? 0u : formatFlag::IsBigEndian));
            // The format was rebuilt as linearPCM() lays it out. If the file states another packet
            // size its samples are arranged differently, and reading on would split them in the
            // wrong places.
            if (f.bytesPerPacket != be32(b + 16))
                return status::UnsupportedDataFormat;
        } else if (f.formatID == format::ALaw || f.formatID == format::ULaw) {
            f = companded(f.formatID, rate, f.channelsPerFrame);
        } else {
            f.bytesPerFrame = 0;
        }
        m_format = f;
        m_haveFormatChunk = true;
        return noErr;
    }
    if (std::strcmp(id, "kuki") == 0) {
        m_cookie.assign(b, b + size);
        return noErr;
    }
    // "pakt": the size (and frame count) of every packet, as variable-length numbers.
    if (size < 24)
        return status::InvalidFile;
    const std::uint64_t packets = be64(b);
    std::size_t at = 24;
    // Seven bits a byte, highest first, the top bit saying that more follow: 82 10 in hex is 2 *
    // 128 + 16 = 272. Five bytes can carry 35 bits, so the value is gathered in 64 and checked
    // against the bound. It fails at the end of the chunk or when the fifth byte still promises
    // more.
    auto number = [&](std::uint32_t& out) {
        std::uint64_t value = 0;
        for (int i = 0; i < 5; ++i) {
            if (at >= size)
                return false;
            const std::uint8_t byte = b[at++];
            value = value << 7 | (byte & 0x7F);
            if (!(byte & 0x80)) {
                out = static_cast<std::uint32_t>(value);
                return value <= kMaxPacketSizeBound;
            }
        }
        return false;
    };
    m_tablePacketSizes.clear();
    m_tablePacketFrames.clear();
    for (std::uint64_t i = 0; i < packets; ++i) {
        std::uint32_t bytes = m_format.bytesPerPacket;
        std::uint32_t frames = m_format.framesPerPacket;
        if (m_format.bytesPerPacket == 0 && !number(bytes))
            return status::InvalidFile;
        if (m_format.framesPerPacket == 0 && !number(frames))
            return status::InvalidFile;
        m_tablePacketSizes.push_back(bytes);
        if (m_format.framesPerPacket == 0)
            m_tablePacketFrames.push_back(frames);
        // Known from the table before any packet is parsed, so beginData() can offer it as the
        // upper bound.
        m_maxPacket = std::max(m_maxPacket, bytes);
    }
    m_packetCount = packets;
    return noErr;
}

// Switches parse() from chunks to packets. Without a byte count, neither the end of the audio nor
// the number of constant-rate packets is known, and both stay unset. The listener is called last
// because it may query everything set here.
void FileStream::beginData(std::int64_t dataStart, std::optional<std::uint64_t> byteCount)
{
    m_dataOffset = std::max<std::int64_t>(dataStart, 0);
    m_byteCount = byteCount;
    m_dataLeft = byteCount;
    m_inData = true;
    if (m_format.bytesPerPacket > 0) {
        // Rounds down, as parseConstantRate() does not deliver a partial packet at the end.
        if (byteCount)
            m_packetCount = *byteCount / m_format.bytesPerPacket;
    } else {
        m_packetBound = m_maxPacket;
    }
    m_formatList = {{m_format, 0}};
    reportReady();
}

// ---- Properties -------------------------------------------------------------------------------------------

OSStatus FileStream::readyToProducePackets(bool& ready) const
{
    ready = m_ready;
    return noErr;
}

// Answers before the stream is ready too, once a format chunk has set a sample rate.
OSStatus FileStream::dataFormat(StreamBasicDescription& format) const
{
    if (!m_ready && m_format.sampleRate == 0)
        return status::UnsupportedProperty;
    format = m_format;
    return noErr;
}

OSStatus FileStream::dataOffset(std::int64_t& offset) const
{
    // Negative until the start of the audio has been found.
    if (m_dataOffset < 0)
        return status::UnsupportedProperty;
    offset = m_dataOffset;
    return noErr;
}

OSStatus FileStream::audioDataByteCount(std::uint64_t& count) const
{
    if (!m_byteCount)
        return status::UnsupportedProperty;
    count = *m_byteCount;
    return noErr;
}

OSStatus FileStream::audioDataPacketCount(std::uint64_t& count) const
{
    if (!m_packetCount)
        return status::UnsupportedProperty;
    count = *m_packetCount;
    return noErr;
}

OSStatus FileStream::formatList(std::vector<FormatListItem>& list) const
{
    if (m_formatList.empty())
        return status::UnsupportedProperty;
    list = m_formatList;
    return noErr;
}

// A limit known before the packets are seen: from the header fields for frame streams, from the
// packet table for CAF. Constant-rate formats leave it unset.
OSStatus FileStream::packetSizeUpperBound(std::uint32_t& size) const
{
    if (m_packetBound == 0)
        return status::UnsupportedProperty;
    size = std::min(m_packetBound, kMaxPacketSizeBound);
    return noErr;
}

// The largest packet met so far, so for frame streams it can grow while parsing goes on; with a
// packet table it covers the whole file from the start.
OSStatus FileStream::maximumPacketSize(std::uint32_t& size) const
{
    if (m_format.bytesPerPacket > 0 || m_maxPacket == 0)
        return status::UnsupportedProperty;
    size = std::min(m_maxPacket, kMaxPacketSizeBound);
    return noErr;
}

// Setup bytes for a decoder: built from the first header for ADTS, copied from the "kuki" chunk
// for CAF.
OSStatus FileStream::magicCookie(fnd::Data& cookie) const
{
    if (m_cookie.empty())
        return status::UnsupportedProperty;
    cookie = m_cookie;
    return noErr;
}

} // namespace audio
