#pragma once

// AudioConverter: writes one audio file in a chosen format on a thread of its own, from the mixed audio of
// a player item (the maker's mix, read through a composition reader with the item's audio mix) or from an
// audio file:
//   'aac '  AAC at 96000 bit/s (within the encoder's range for the source) in an MPEG-4 file (".m4r");
//   'lpcm'  the source's own linear PCM in a WAVE file;
//   'alaw'  A-law, 8000 Hz mono, in a WAVE file.
// It posts "EVENT_AUDIO_CONVERTER_PROGRESS" after every output block and then exactly one of
// "EVENT_AUDIO_CONVERTER_FINISH" or "EVENT_AUDIO_CONVERTER_ERROR", all on the conversion's thread; the
// listener reads the numbers from the converter (seconds for a player item, bytes for a file).
//
// Easy to get wrong: FINISH means the whole file is in place. A source that fails while it is read, a
// packet or the file's closing that cannot be written, or a stop request ends with ERROR, and then no file
// is left under the output's name: the file is written under a temporary name and takes its own only once
// it is complete.

#include "kit/ZelEvent.h"

#include "audio/AudioConverterService.h"
#include "audio/AudioFileReader.h"
#include "audio/AudioFileWriter.h"
#include "audio/CompositionReader.h"
#include "audio/PlayerItem.h"
#include "foundation/ThreadSafety.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

inline constexpr const char* EVENT_AUDIO_CONVERTER_PROGRESS = "EVENT_AUDIO_CONVERTER_PROGRESS";
inline constexpr const char* EVENT_AUDIO_CONVERTER_FINISH = "EVENT_AUDIO_CONVERTER_FINISH";
inline constexpr const char* EVENT_AUDIO_CONVERTER_ERROR = "EVENT_AUDIO_CONVERTER_ERROR";

inline constexpr std::uint32_t kAudioConverterAACBitRate = 96000;
inline constexpr double kAudioConverterALawSampleRate = 8000;
inline constexpr std::size_t kAudioConverterBufferSize = 32768;

class AudioConverter : public ZelEvent, public std::enable_shared_from_this<AudioConverter> {
public:
    // Every field none or zero.
    AudioConverter();
    ~AudioConverter() override;

    // Nothing is opened until the conversion starts. URLs are file addresses or paths.
    static std::shared_ptr<AudioConverter> initWithAVPlayerItem(
        std::shared_ptr<audio::PlayerItem> item, audio::FourCC outputFormat, std::string outputURL);
    static std::shared_ptr<AudioConverter> initWithSourceURL(
        std::string sourceURL, audio::FourCC format, std::string destinationURL);

    // Runs startConvert() on a new thread and returns at once. With no source, posts the error event from
    // that thread, so a listener waiting for the end is not left waiting.
    void startConvertAsync();
    // The conversion, on the calling thread. False without a source (and no event), else whether it
    // succeeded.
    bool startConvert();
    void stopConvert();
    bool isCancelled() const;

    double currentProgress() const;
    double fullProgress() const;
    audio::FourCC outputFormat() const { return m_outputFormat; }

    const ZelEventList& zelGetEvents() const override;
    const ZelEventCallbacks& zelGetEventCallbacks() const override;

private:
    bool convertWithAVPlayerItem();
    bool convertWithURL();
    bool convertLoop();
    void cleanUp(bool& succeeded);

    bool initConvertInfoWithSample(const audio::SampleBuffer& sample);
    bool initConvertInfoWithSourceFile();
    bool prepareToConvert();
    bool initDestinationFormat(
        audio::StreamBasicDescription& destination, const audio::StreamBasicDescription& source) const;
    bool createFileIDWithURL(const audio::StreamBasicDescription& destination);
    void adjustSrcBuffer(std::size_t size);
    void writeDestinationChannelLayout();
    void writePacketTableInfo();
    void writeCookie();
    void setCurrentProgress(double value);
    void increaseCurrentProgress(double value);
    void setFullProgress(double value);

    // The source data the platform converter pulls (EncoderDataProc).
    bool EncoderDataProc(std::uint32_t wanted, audio::AudioConverterService::InputData& data);
    bool itemSourceData(std::uint32_t wanted, audio::AudioConverterService::InputData& data);
    bool fileSourceData(std::uint32_t wanted, audio::AudioConverterService::InputData& data);

    audio::FourCC m_outputFormat {0};
    std::string m_outputURL;
    std::shared_ptr<audio::PlayerItem> m_inputAVPlayerItem;
    std::optional<std::string> m_inputFilePath;

    std::shared_ptr<audio::CompositionReader> m_assetReader;
    std::shared_ptr<audio::AudioMixOutput> m_assetReaderOutput;
    std::unique_ptr<audio::AudioConverterService> m_converter;
    audio::StreamBasicDescription m_srcFormat;
    audio::StreamBasicDescription m_dstFormat;
    std::unique_ptr<audio::AudioFileReader> m_srcFileID;
    std::unique_ptr<audio::AudioFileWriter> m_dstFileID;
    std::int64_t m_srcFilePos {0};
    std::vector<std::uint8_t> m_srcBuffer;
    std::vector<std::uint8_t> m_dstBuffer;
    std::uint32_t m_srcSizePerPacket {0};
    std::uint32_t m_dstSizePerPacket {0};
    std::uint32_t m_srcNumPacketsPerRead {0};
    std::uint32_t m_dstNumPacketsPerWrite {0};
    std::vector<audio::PacketDescription> m_packetDescriptions;
    std::vector<audio::PacketDescription> m_outputPacketDescriptions;
    std::int64_t m_outputPacket {0};

    mutable fnd::Mutex m_mutex;
    double m_currentProgress RT_GUARDED_BY(m_mutex) {0};
    double m_fullProgress RT_GUARDED_BY(m_mutex) {0};
    bool m_bShouldStop RT_GUARDED_BY(m_mutex) {false};
};
