/*
 * Converts the audio of a player item or a source file into AAC in an M4A file, or into linear PCM
 * or A-law in a WAVE file. Both routes prepare formats, converter, output file and buffers, then
 * run convertLoop, where the converter pulls source packets through EncoderDataProc and each
 * filled block is written out. cleanUp then closes or drops the output, and one finish or error
 * event follows. The mutex covers the stop flag and the two progress values; the rest of the state
 * belongs to the thread that converts.
 */
#include "maker/AudioConverter.h"

#include "audio/Asset.h"
#include "foundation/Files.h"

#include <algorithm>
#include <cstring>
#include <thread>

using audio::AudioConverterService;
using audio::StreamBasicDescription;

namespace {

constexpr audio::FourCC kAAC = audio::format::MPEG4AAC;
constexpr audio::FourCC kLinearPCM = audio::format::LinearPCM;
constexpr audio::FourCC kALaw = audio::format::ALaw;

// The phone path an address or path names; empty when it names no local file.
std::string pathOf(const std::string& url)
{
    return audio::Asset::localPath(url).value_or(std::string());
}

} // namespace

AudioConverter::AudioConverter() = default;

AudioConverter::~AudioConverter() = default;

std::shared_ptr<AudioConverter> AudioConverter::initWithAVPlayerItem(
    std::shared_ptr<audio::PlayerItem> item, audio::FourCC outputFormat, std::string outputURL)
{
    auto converter = std::make_shared<AudioConverter>();
    converter->m_inputAVPlayerItem = std::move(item);
    converter->m_outputFormat = outputFormat;
    converter->m_outputURL = std::move(outputURL);
    return converter;
}

std::shared_ptr<AudioConverter> AudioConverter::initWithSourceURL(
    std::string sourceURL, audio::FourCC format, std::string destinationURL)
{
    auto converter = std::make_shared<AudioConverter>();
    converter->m_inputFilePath = std::move(sourceURL);
    converter->m_outputFormat = format;
    converter->m_outputURL = std::move(destinationURL);
    return converter;
}

void AudioConverter::startConvertAsync()
{
    // The thread holds a shared pointer, so the converter lives until the run is over. Both
    // convert routes raise their own error event; the one here covers only a converter with no
    // source, which would otherwise end without any event.
    std::thread([self = shared_from_this()] {
        if (!self->startConvert() && !self->m_inputAVPlayerItem && !self->m_inputFilePath)
            self->zelTriggerEvent(EVENT_AUDIO_CONVERTER_ERROR);
    }).detach();
}

bool AudioConverter::startConvert()
{
    // The player item wins if both sources are set.
    if (m_inputAVPlayerItem)
        return convertWithAVPlayerItem();
    if (m_inputFilePath)
        return convertWithURL();
    return false;
}

void AudioConverter::stopConvert()
{
    fnd::LockGuard guard(m_mutex);
    // This only raises a flag, which convertLoop reads before each block. A block in progress is
    // still finished, and the stopped run then ends like a failure, with the error event.
    m_bShouldStop = true;
}

bool AudioConverter::isCancelled() const
{
    fnd::LockGuard guard(m_mutex);
    return m_bShouldStop;
}

double AudioConverter::currentProgress() const
{
    fnd::LockGuard guard(m_mutex);
    return m_currentProgress;
}

double AudioConverter::fullProgress() const
{
    fnd::LockGuard guard(m_mutex);
    return m_fullProgress;
}

void AudioConverter::setCurrentProgress(double value)
{
    fnd::LockGuard guard(m_mutex);
    m_currentProgress = value;
}

void AudioConverter::increaseCurrentProgress(double value)
{
    fnd::LockGuard guard(m_mutex);
    m_currentProgress += value;
}

void AudioConverter::setFullProgress(double value)
{
    fnd::LockGuard guard(m_mutex);
    m_fullProgress = value;
}

const ZelEventList& AudioConverter::zelGetEvents() const
{
    static const ZelEventList events {
        EVENT_AUDIO_CONVERTER_PROGRESS, EVENT_AUDIO_CONVERTER_FINISH, EVENT_AUDIO_CONVERTER_ERROR};
    return events;
}

const ZelEventCallbacks& AudioConverter::zelGetEventCallbacks() const
{
    static const ZelEventCallbacks callbacks;
    return callbacks;
}

// ---- Preparing ------------------------------------------------------------------------------------------

bool AudioConverter::initConvertInfoWithSample(const audio::SampleBuffer& sample)
{
    if (sample.format.formatID == 0)
        return false;
    m_srcFormat = sample.format;
    m_dstFormat = StreamBasicDescription {};
    // Progress on this route is counted in seconds. The first block's duration is not added, so
    // the running sum stays behind the full value until convertLoop sets it at the end.
    setFullProgress(m_inputAVPlayerItem->duration().seconds());
    setCurrentProgress(0);
    return prepareToConvert();
}

bool AudioConverter::initConvertInfoWithSourceFile()
{
    m_srcFileID = audio::AudioFileReader::open(pathOf(*m_inputFilePath));
    if (!m_srcFileID)
        return false;
    m_srcFormat = m_srcFileID->dataFormat();
    m_dstFormat = StreamBasicDescription {};
    // Progress on this route is counted in bytes: the file size is the goal and fileSourceData
    // adds the bytes of each read. An unknown size gives a goal of 0.
    setFullProgress(static_cast<double>(fnd::files::fileSize(pathOf(*m_inputFilePath)).value_or(0)));
    setCurrentProgress(0);
    return prepareToConvert();
}

bool AudioConverter::initDestinationFormat(
    StreamBasicDescription& destination, const StreamBasicDescription& source) const
{
    destination = StreamBasicDescription {};
    switch (m_outputFormat) {
    case kAAC:
        // Only the format, rate and channel count are set; fillFormatInfo has to complete the
        // rest, and its failure fails the preparation.
        destination.formatID = kAAC;
        destination.sampleRate = source.sampleRate;
        destination.channelsPerFrame = source.channelsPerFrame;
        return AudioConverterService::fillFormatInfo(destination);
    case kLinearPCM:
        destination = source;
        return true;
    case kALaw:
        destination.formatID = kALaw;
        destination.sampleRate = kAudioConverterALawSampleRate;
        destination.channelsPerFrame = 1;
        return AudioConverterService::fillFormatInfo(destination);
    default:
        return false;
    }
}

bool AudioConverter::createFileIDWithURL(const StreamBasicDescription& destination)
{
    const audio::FourCC type = m_outputFormat == kAAC ? audio::fileType::M4A : audio::fileType::WAVE;
    const std::string path = pathOf(m_outputURL);
    // A destination that names no local file gives no writer, which prepareToConvert reports as a
    // failure.
    m_dstFileID = path.empty() ? nullptr : audio::AudioFileWriter::create(path, type, destination);
    return m_dstFileID != nullptr;
}

bool AudioConverter::prepareToConvert()
{
    // 1. The destination stream.
    if (!initDestinationFormat(m_dstFormat, m_srcFormat))
        return false;

    // 2. The converter, and the descriptions as it completed them.
    const fnd::Data cookie = m_srcFileID ? m_srcFileID->magicCookie() : fnd::Data();
    m_converter = AudioConverterService::create(m_srcFormat, m_dstFormat, cookie);
    if (!m_converter)
        return false;
    // The packet sizes below are computed from these descriptions, so they must be read back
    // before any buffer is laid out.
    m_srcFormat = m_converter->currentInputStreamDescription();
    m_dstFormat = m_converter->currentOutputStreamDescription();

    // 3. The bit rate, within what the encoder takes for this source (a low-rate or mono source has a
    // lower ceiling than 96000 bit/s).
    if (m_outputFormat == kAAC) {
        double rate = kAudioConverterAACBitRate;
        const auto ranges = m_converter->applicableEncodeBitRates();
        // The rate is held between the lowest minimum and the highest maximum, taking the list as
        // ascending. If the encoder's ceiling is 64000, a wanted 96000 becomes 64000; with an
        // empty list the wanted rate is tried as it is.
        if (!ranges.empty())
            rate = std::clamp(rate, ranges.front().minimum, ranges.back().maximum);
        if (m_converter->setEncodeBitRate(static_cast<std::uint32_t>(rate))
            != AudioConverterService::Error::None)
            return false;
    }

    // 4. The output file.
    if (!createFileIDWithURL(m_dstFormat))
        return false;

    // 5. The source buffer and its packets.
    if (m_srcBuffer.empty())
        adjustSrcBuffer(kAudioConverterBufferSize);
    m_packetDescriptions.clear();
    // An empty description list stands for packets of one fixed size, and EncoderDataProc then
    // passes a null pointer on. Player item blocks are always treated this way.
    if (m_inputAVPlayerItem || m_srcFormat.bytesPerPacket > 0) {
        m_srcSizePerPacket = m_srcFormat.bytesPerPacket;
    } else {
        // Packets of varying size are planned by their upper bound, so a full read still fits. A
        // buffer of 32768 bytes and a bound of 1024 give 32 packets and 32 descriptions.
        m_srcSizePerPacket = m_srcFileID->packetSizeUpperBound();
        if (m_srcSizePerPacket > 0)
            m_packetDescriptions.resize(m_srcBuffer.size() / m_srcSizePerPacket);
    }
    // A size of zero would divide by zero below, and a buffer smaller than one packet would make
    // each read ask for no packets.
    if (m_srcSizePerPacket == 0 || m_srcBuffer.size() < m_srcSizePerPacket)
        return false;
    m_srcNumPacketsPerRead = static_cast<std::uint32_t>(m_srcBuffer.size() / m_srcSizePerPacket);

    // 6. The output buffer and its packets.
    m_dstBuffer.assign(std::max(m_srcBuffer.size(), kAudioConverterBufferSize), 0);
    m_outputPacketDescriptions.clear();
    // Zero bytes per packet means the output packets vary in size, so the converter's largest
    // packet is used for planning. With 32768 bytes and a largest packet of 1536, one write takes
    // up to 21 packets, each needing its own description.
    m_dstSizePerPacket = m_dstFormat.bytesPerPacket > 0 ? m_dstFormat.bytesPerPacket
                                                        : m_converter->maximumOutputPacketSize();
    if (m_dstSizePerPacket == 0)
        return false;
    m_dstNumPacketsPerWrite = static_cast<std::uint32_t>(m_dstBuffer.size() / m_dstSizePerPacket);
    if (m_dstFormat.bytesPerPacket == 0)
        m_outputPacketDescriptions.resize(m_dstNumPacketsPerWrite);

    // 7. Channel layout and setup bytes.
    writeDestinationChannelLayout();
    // The setup bytes are written here and once more when the stream ends, by which time the
    // converter may have changed them.
    writeCookie();
    return true;
}

void AudioConverter::adjustSrcBuffer(std::size_t size)
{
    // The vector's size must match the block exactly, not just be large enough, because
    // itemSourceData works out the packets left from it.
    if (m_srcBuffer.size() != size)
        m_srcBuffer.assign(size, 0);
    else
        std::fill(m_srcBuffer.begin(), m_srcBuffer.end(), 0);
}

void AudioConverter::writeDestinationChannelLayout()
{
    // Mono and stereo need no layout. For more channels the converter's own output layout is
    // preferred, and the source file's is used if there is none.
    if (m_srcFormat.channelsPerFrame <= 2 || !m_dstFileID)
        return;
    auto layout = m_converter->outputChannelLayout();
    if (!layout && m_srcFileID)
        layout = m_srcFileID->channelLayout();
    if (layout)
        m_dstFileID->setChannelLayout(*layout);
}

void AudioConverter::writePacketTableInfo()
{
    if (!m_dstFileID->isPacketTableInfoWritable())
        return;
    const auto prime = m_converter->primeInfo();
    audio::PacketTableInfo table = m_dstFileID->packetTableInfo();
    // The total frame count stays the same and only its split changes. With 10240 frames in all,
    // 2112 leading and 960 trailing, 7168 remain valid, so a player can skip the encoder's
    // padding.
    const std::int64_t total = table.validFrames + table.primingFrames + table.remainderFrames;
    table.primingFrames = static_cast<std::int32_t>(prime.leadingFrames);
    table.remainderFrames = static_cast<std::int32_t>(prime.trailingFrames);
    table.validFrames = total - prime.leadingFrames - prime.trailingFrames;
    m_dstFileID->setPacketTableInfo(table);
}

void AudioConverter::writeCookie()
{
    const fnd::Data cookie = m_converter->compressionMagicCookie();
    if (!cookie.empty())
        m_dstFileID->setMagicCookie(cookie);
}

// ---- Converting -----------------------------------------------------------------------------------------

bool AudioConverter::convertWithAVPlayerItem()
{
    bool succeeded = false;
    m_assetReader = audio::CompositionReader::create(m_inputAVPlayerItem->asset());
    if (m_assetReader) {
        m_assetReaderOutput = audio::AudioMixOutput::create(
            m_inputAVPlayerItem->asset()->tracksWithMediaType(audio::MediaType::Audio));
        m_assetReaderOutput->setAudioMix(m_inputAVPlayerItem->audioMix());
        if (m_assetReader->addOutput(m_assetReaderOutput) && m_assetReader->startReading()) {
            // The first block sizes the source buffer and tells the source format; it is kept to the end.
            if (!isCancelled()) {
                if (auto first = m_assetReaderOutput->copyNextSampleBuffer()) {
                    // The block must be in the buffer before the preparation runs, because
                    // prepareToConvert keeps a buffer that is not empty and derives the packets
                    // per read from its size.
                    adjustSrcBuffer(first->data.size());
                    std::memcpy(m_srcBuffer.data(), first->data.data(), first->data.size());
                    // On this route the position counts packets within the current block; on the
                    // file route it counts packets within the whole file.
                    m_srcFilePos = 0;
                    if (initConvertInfoWithSample(*first))
                        succeeded = convertLoop();
                }
            }
        }
    }
    // cleanUp takes the result by reference and turns it to false if the output cannot be closed.
    // The event is therefore chosen afterwards, when a finish event means the file is complete.
    cleanUp(succeeded);
    zelTriggerEvent(succeeded ? EVENT_AUDIO_CONVERTER_FINISH : EVENT_AUDIO_CONVERTER_ERROR);
    return succeeded;
}

bool AudioConverter::convertWithURL()
{
    // If the preparation fails the loop is skipped, but cleanUp still releases whatever had been
    // opened by then.
    bool succeeded = initConvertInfoWithSourceFile() && convertLoop();
    cleanUp(succeeded);
    zelTriggerEvent(succeeded ? EVENT_AUDIO_CONVERTER_FINISH : EVENT_AUDIO_CONVERTER_ERROR);
    return succeeded;
}

bool AudioConverter::convertLoop()
{
    const AudioConverterService::InputProc input
        = [this](std::uint32_t wanted, AudioConverterService::InputData& data) {
              return EncoderDataProc(wanted, data);
          };
    // Index in the output file of the next packet to write; it grows by the packets actually
    // produced, so the blocks follow each other without gaps.
    m_outputPacket = 0;
    for (;;) {
        if (isCancelled())
            return false;
        auto* descriptions = m_outputPacketDescriptions.empty() ? nullptr : m_outputPacketDescriptions.data();
        const auto result = m_converter->fillComplexBuffer(
            input, m_dstNumPacketsPerWrite, m_dstBuffer.data(), m_dstBuffer.size(), descriptions);
        // Sent after each fill, even a failed one, so a listener may get a progress event right
        // before the error event.
        zelTriggerEvent(EVENT_AUDIO_CONVERTER_PROGRESS);
        if (result.error != AudioConverterService::Error::None)
            return false;
        // No packets and no error mean that the source is used up and the converter is drained.
        if (result.packets == 0) {
            // Compressed formats such as AAC have zero bits per channel, and only they get a
            // packet table; linear PCM and A-law skip it.
            if (m_dstFormat.bitsPerChannel == 0)
                writePacketTableInfo();
            writeCookie();
            // The running sum need not reach the goal exactly, so it is set to the full value
            // before the last progress event.
            setCurrentProgress(fullProgress());
            zelTriggerEvent(EVENT_AUDIO_CONVERTER_PROGRESS);
            return true;
        }
        // Every write is checked: a full disk ends the conversion, never a short file reported whole.
        if (!m_dstFileID->writePackets(
                m_dstBuffer.data(), result.bytes, descriptions, m_outputPacket, result.packets))
            return false;
        m_outputPacket += result.packets;
        std::fill(m_dstBuffer.begin(), m_dstBuffer.begin() + static_cast<std::ptrdiff_t>(result.bytes), 0);
    }
}

void AudioConverter::cleanUp(bool& succeeded)
{
    // The converter goes first, as it draws its input from the readers released below.
    m_converter.reset();
    // Closing the output gives it its name; a writer dropped unclosed takes its partial file with it.
    if (m_dstFileID && succeeded)
        succeeded = m_dstFileID->close();
    m_dstFileID.reset();
    m_srcFileID.reset();
    if (m_assetReader)
        m_assetReader->cancelReading();
    m_assetReaderOutput.reset();
    m_assetReader.reset();
}

bool AudioConverter::EncoderDataProc(std::uint32_t wanted, AudioConverterService::InputData& data)
{
    // False tells the converter that the source failed; true with zero packets tells it that the
    // source has ended.
    const bool given = m_inputAVPlayerItem ? itemSourceData(wanted, data) : fileSourceData(wanted, data);
    data.descriptions
        = m_packetDescriptions.empty() || data.packets == 0 ? nullptr : m_packetDescriptions.data();
    return given;
}

bool AudioConverter::itemSourceData(std::uint32_t wanted, AudioConverterService::InputData& data)
{
    // Cleared first, so that the early return below hands over zero packets.
    data = {};
    // True once every packet of the block has been handed out. Only then may the buffer be
    // refilled, since data.bytes points into it and nothing is copied for the converter.
    if (static_cast<std::uint64_t>(m_srcFilePos) * m_srcSizePerPacket >= m_srcBuffer.size()) {
        std::optional<audio::SampleBuffer> next;
        if (m_assetReader->status() == audio::CompositionReader::Status::Reading)
            next = m_assetReaderOutput->copyNextSampleBuffer();
        if (!next) {
            // No further buffer is the end only when the reader completed; a failed source is an error.
            return m_assetReader->status() == audio::CompositionReader::Status::Completed;
        }
        adjustSrcBuffer(next->data.size());
        std::memcpy(m_srcBuffer.data(), next->data.data(), next->data.size());
        increaseCurrentProgress(next->outputDuration);
        m_srcFilePos = 0;
    }
    const auto left = static_cast<std::uint32_t>(
        m_srcBuffer.size() / m_srcSizePerPacket - static_cast<std::size_t>(m_srcFilePos));
    // A block of 8192 bytes with 4-byte packets holds 2048 packets. If 1500 are wanted each time,
    // the first call gives 1500, the second the remaining 548, and the third fetches a new block.
    const std::uint32_t packets = std::min(wanted, left);
    data.bytes = m_srcBuffer.data() + static_cast<std::size_t>(m_srcFilePos) * m_srcSizePerPacket;
    data.byteCount = std::size_t {packets} * m_srcSizePerPacket;
    data.packets = packets;
    m_srcFilePos += packets;
    return true;
}

bool AudioConverter::fileSourceData(std::uint32_t wanted, AudioConverterService::InputData& data)
{
    data = {};
    // The limit keeps the read within both the buffer and the description list, which were sized
    // for this many packets.
    std::uint32_t packets = std::min(wanted, m_srcNumPacketsPerRead);
    // Goes in as the room in the buffer and is used after the read as the number of bytes
    // delivered, just as packets goes from wanted to delivered.
    std::size_t bytes = m_srcBuffer.size();
    const auto read = m_srcFileID->readPackets(m_srcFilePos, packets, m_srcBuffer.data(), bytes,
        m_packetDescriptions.empty() ? nullptr : m_packetDescriptions.data());
    if (read == audio::AudioFileReader::ReadResult::Error)
        return false;
    data.bytes = m_srcBuffer.data();
    data.byteCount = bytes;
    data.packets = packets;
    // Advances by the packets delivered, not by those wanted, so a short read leaves none out.
    m_srcFilePos += packets;
    increaseCurrentProgress(static_cast<double>(bytes));
    return true;
}
