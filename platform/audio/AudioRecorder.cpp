/*
 * Records the microphone into a file that grows as it goes. A pump thread wakes about every 50 ms,
 * reads the samples that have gathered, appends them to the file and adds them to the meters;
 * updateMeters(), pause() and stop() also pump once themselves. The pump takes m_lock for each
 * round, so whoever joins it must not hold that lock. Pausing keeps the file open for the next
 * record(), while stop() closes it and tells the delegate.
 */
#include "audio/AudioRecorder.h"

#include "audio/Asset.h"
#include "audio/AudioSession.h"

#include "foundation/Files.h"
#include "foundation/RunLoop.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <unistd.h>

namespace audio {

namespace {

constexpr double kPumpInterval = 0.05;
constexpr float kSilence = -160.0f;

// A ratio of 1 gives 0 dB and 0.5 about -6 dB; 1e-9 would give -180 and is held at -160. Zero has
// no logarithm and counts as silence.
float decibels(double ratio)
{
    return ratio > 0 ? std::clamp(static_cast<float>(20.0 * std::log10(ratio)), kSilence, 0.0f) : kSilence;
}

void putBigEndian(std::vector<std::uint8_t>& out, std::uint64_t value, int bytes)
{
    for (int i = bytes - 1; i >= 0; --i)
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

} // namespace

// A CAF file of 16-bit little-endian integer PCM, written as it grows: its data chunk's size reads
// "unknown" (-1, allowed for the last chunk) until finish() writes the real one.
class AudioRecorder::CafFile {
public:
    static std::unique_ptr<CafFile> create(
        const std::string& hostPath, double sampleRate, std::uint32_t channels)
    {
        std::FILE* file = std::fopen(hostPath.c_str(), "wb");
        if (!file)
            return nullptr;
        // Owned from here on, so a failed header write below closes the file through the
        // destructor.
        std::unique_ptr<CafFile> caf(new CafFile(file));
        std::vector<std::uint8_t> header;
        for (char c : std::string_view("caff"))
            header.push_back(static_cast<std::uint8_t>(c));
        putBigEndian(header, 1, 2); // version
        putBigEndian(header, 0, 2); // flags
        for (char c : std::string_view("desc"))
            header.push_back(static_cast<std::uint8_t>(c));
        putBigEndian(header, 32, 8);
        putBigEndian(header, std::bit_cast<std::uint64_t>(sampleRate), 8);
        for (char c : std::string_view("lpcm"))
            header.push_back(static_cast<std::uint8_t>(c));
        putBigEndian(header, 2, 4); // little-endian integers
        putBigEndian(header, 2 * channels, 4); // bytes per packet
        putBigEndian(header, 1, 4); // frames per packet
        putBigEndian(header, channels, 4);
        putBigEndian(header, 16, 4);
        for (char c : std::string_view("data"))
            header.push_back(static_cast<std::uint8_t>(c));
        // The header is 56 bytes long at this point, so finish() writes the size at offset 56; a
        // field added above moves it along.
        caf->m_sizeOffset = static_cast<long>(header.size());
        putBigEndian(header, ~std::uint64_t {0}, 8);
        putBigEndian(header, 0, 4); // edit count
        if (std::fwrite(header.data(), 1, header.size(), file) != header.size())
            return nullptr;
        return caf;
    }

    ~CafFile()
    {
        if (m_file)
            std::fclose(m_file);
    }

    // count is in samples, not frames. Each sample is split by shifts, low byte first, so the file
    // does not depend on the machine's byte order: -2 is written as FE FF.
    bool append(const std::int16_t* samples, std::size_t count)
    {
        m_bytes.resize(count * 2);
        for (std::size_t i = 0; i < count; ++i) {
            const auto v = static_cast<std::uint16_t>(samples[i]);
            m_bytes[2 * i] = static_cast<std::uint8_t>(v);
            m_bytes[2 * i + 1] = static_cast<std::uint8_t>(v >> 8);
        }
        if (std::fwrite(m_bytes.data(), 1, m_bytes.size(), m_file) != m_bytes.size())
            return false;
        m_dataBytes += m_bytes.size();
        return true;
    }

    // Writes the data size and closes; false when the file is not whole.
    bool finish()
    {
        std::vector<std::uint8_t> size;
        // The chunk's size includes the 4 bytes of the edit count: one second of mono at 44100 Hz
        // is 88200 bytes of samples and gives 88204.
        putBigEndian(size, 4 + m_dataBytes, 8);
        // fflush() hands the library's buffer to the system and fsync() then asks the system to
        // store it; in the other order the last bytes could be left behind.
        bool ok = std::fseek(m_file, m_sizeOffset, SEEK_SET) == 0
            && std::fwrite(size.data(), 1, size.size(), m_file) == size.size() && std::fflush(m_file) == 0
            && ::fsync(::fileno(m_file)) == 0;
        // The close stands first so that it happens even after an earlier step failed; the null
        // pointer then keeps the destructor from closing again.
        ok = std::fclose(m_file) == 0 && ok;
        m_file = nullptr;
        return ok;
    }

private:
    explicit CafFile(std::FILE* file)
        : m_file(file)
    {
    }

    std::FILE* m_file {nullptr};
    long m_sizeOffset {0};
    std::uint64_t m_dataBytes {0};
    std::vector<std::uint8_t> m_bytes;
};

std::shared_ptr<AudioRecorder> AudioRecorder::initWithURL(std::string url,
    const AudioRecorderSettings& settings, AudioRecorderError* error, std::unique_ptr<Microphone> microphone)
{
    const bool supported = settings.formatID == format::LinearPCM && settings.bitDepth == 16
        && !settings.isFloat && !settings.bigEndian
        && (settings.numberOfChannels == 1 || settings.numberOfChannels == 2) && settings.sampleRate >= 8000
        && settings.sampleRate <= 192000;
    // Refusing an address without a local path here lets prepareToRecord() use the path unchecked.
    if (!supported || !Asset::localPath(url)) {
        if (error)
            *error = {kUnsupportedSettings, "The recording could not be set up.",
                supported ? "The address names no file."
                          : "Only 16-bit integer PCM of one or two channels is recorded."};
        return nullptr;
    }
    std::shared_ptr<AudioRecorder> recorder(
        new AudioRecorder(std::move(url), settings, std::move(microphone)));
    std::weak_ptr<AudioRecorder> weak = recorder;
    recorder->m_sessionObserver = AudioSession::shared().addInterruptionObserver([weak](std::uint32_t state) {
        if (auto self = weak.lock())
            self->interruption(state);
    });
    return recorder;
}

AudioRecorder::AudioRecorder(
    std::string url, const AudioRecorderSettings& settings, std::unique_ptr<Microphone> microphone)
    : m_url(std::move(url))
    , m_settings(settings)
    , m_microphone(std::move(microphone))
{
    m_average.assign(settings.numberOfChannels, kSilence);
    m_peakPower.assign(settings.numberOfChannels, kSilence);
    m_sumSquares.assign(settings.numberOfChannels, 0);
    m_peak.assign(settings.numberOfChannels, 0);
}

AudioRecorder::~AudioRecorder()
{
    AudioSession::shared().removeInterruptionObserver(m_sessionObserver);
    fnd::RunLoop::main().cancelPerforms(this);
    // The pump uses this object through a plain pointer and takes m_lock, so it is joined before
    // the lock is taken and before the members go.
    stopPump();
    fnd::LockGuard guard(m_lock);
    if (m_microphone)
        m_microphone->stop();
    // A recorder dropped while recording leaves the file whole as far as it got.
    if (m_file)
        m_file->finish();
}

bool AudioRecorder::prepareToRecord()
{
    fnd::LockGuard guard(m_lock);
    // After a pause the open file is kept, so recording goes on at its end. Opening it again would
    // empty it.
    if (m_prepared)
        return true;
    m_file = CafFile::create(
        fnd::files::resolve(*Asset::localPath(m_url)), m_settings.sampleRate, m_settings.numberOfChannels);
    m_prepared = m_file != nullptr;
    m_writeFailed = false;
    m_frames = 0;
    return m_prepared;
}

bool AudioRecorder::record()
{
    const std::uint32_t category = AudioSession::shared().category();
    if (category != sessionCategory::PlayAndRecord && category != sessionCategory::RecordAudio)
        return false;
    if (m_recording)
        return true;
    if (!prepareToRecord())
        return false;
    {
        fnd::LockGuard guard(m_lock);
        if (!m_microphone)
            m_microphone = Microphone::fromSettings();
        const PcmFormat format {
            static_cast<int>(m_settings.sampleRate), static_cast<int>(m_settings.numberOfChannels)};
        if (!m_microphone || !m_microphone->start(format))
            return false;
        m_recording = true;
    }
    // Outside the lock, because startPump() first joins an old pump that may be waiting for it.
    startPump();
    return true;
}

void AudioRecorder::pause()
{
    stopPump();
    fnd::LockGuard guard(m_lock);
    if (!m_recording)
        return;
    // Fetches what the microphone has gathered since the pump's last round, before it is stopped.
    pumpLocked();
    m_microphone->stop();
    m_recording = false;
}

void AudioRecorder::stop()
{
    stopPump();
    bool successfully = false;
    {
        fnd::LockGuard guard(m_lock);
        // A second stop() finds no file and does not call the delegate again.
        if (!m_file)
            return;
        if (m_recording) {
            pumpLocked();
            m_microphone->stop();
        }
        m_recording = false;
        // finish() stands first so that the file is closed even when an earlier write failed.
        successfully = m_file->finish() && !m_writeFailed;
        m_file.reset();
        m_prepared = false;
    }
    // Outside the lock: the delegate may read the recorder again.
    if (auto delegate = m_delegate.lock())
        delegate->audioRecorderDidFinishRecording(*this, successfully);
}

double AudioRecorder::currentTime() const
{
    fnd::LockGuard guard(m_lock);
    // Counts the frames written, not the clock, so pauses add nothing: 22050 frames at 44100 Hz
    // are 0.5 s.
    return static_cast<double>(m_frames) / m_settings.sampleRate;
}

// Called with m_lock held. False means that a write has failed, now or earlier; not recording, or
// having nothing to read, counts as success.
bool AudioRecorder::pumpLocked()
{
    if (!m_recording || m_writeFailed)
        return !m_writeFailed;
    m_block.clear();
    m_microphone->read(m_block);
    const std::size_t channels = m_settings.numberOfChannels;
    const std::size_t frames = m_block.size() / channels;
    if (frames == 0)
        return true;
    if (!m_file->append(m_block.data(), frames * channels)) {
        // The flag outlasts this call: when updateMeters() meets the failure, the pump's next
        // round still sees it and reports it.
        m_writeFailed = true;
        return false;
    }
    m_frames += frames;
    if (m_metering) {
        for (std::size_t i = 0; i < frames * channels; ++i) {
            // The channels' samples alternate, so with two channels the even ones count for
            // channel 0. Dividing by 32768 maps -32768 to -1 and 16384 to 0.5.
            const double v = m_block[i] / 32768.0;
            m_sumSquares[i % channels] += v * v;
            m_peak[i % channels] = std::max(m_peak[i % channels], std::abs(v));
        }
        m_meterFrames += frames;
    }
    return true;
}

void AudioRecorder::updateMeters()
{
    fnd::LockGuard guard(m_lock);
    if (!pumpLocked())
        return;
    for (std::size_t c = 0; c < m_average.size(); ++c) {
        // The root of the mean square since the last call: a steady level of 0.5 reads about -6
        // dB. Without new frames the meter shows silence.
        m_average[c] = m_meterFrames
            ? decibels(std::sqrt(m_sumSquares[c] / static_cast<double>(m_meterFrames)))
            : kSilence;
        m_peakPower[c] = m_meterFrames ? decibels(m_peak[c]) : kSilence;
        m_sumSquares[c] = 0;
        m_peak[c] = 0;
    }
    m_meterFrames = 0;
}

float AudioRecorder::averagePowerForChannel(std::size_t channel) const
{
    fnd::LockGuard guard(m_lock);
    return m_metering && channel < m_average.size() ? m_average[channel] : kSilence;
}

float AudioRecorder::peakPowerForChannel(std::size_t channel) const
{
    fnd::LockGuard guard(m_lock);
    return m_metering && channel < m_peakPower.size() ? m_peakPower[channel] : kSilence;
}

void AudioRecorder::startPump()
{
    // A pump that ended by itself after a failure must still be joined: assigning to a joinable
    // std::thread ends the program.
    stopPump();
    m_quit = false;
    m_pump = std::thread([this] {
        auto& loop = fnd::RunLoop::current();
        // Keeps the loop from running dry; the waits below pace the pump.
        const auto keepAlive = loop.scheduleTimer(3600, true, [](fnd::Timer&) {});
        {
            fnd::LockGuard guard(m_pumpLock);
            m_pumpLoop = &loop;
        }
        while (!m_quit) {
            bool written = false;
            {
                fnd::LockGuard guard(m_lock);
                written = pumpLocked();
            }
            if (!written) {
                failed("The recording could not be written to its file.");
                break;
            }
            // Waits in the run loop rather than sleeping, so that stopPump() can cut the wait
            // short.
            loop.runUntil(loop.now() + kPumpInterval);
        }
        keepAlive->invalidate();
        fnd::LockGuard guard(m_pumpLock);
        m_pumpLoop = nullptr;
    });
}

// Must not run on the pump thread, which cannot join itself, nor under m_lock, which the pump may
// be waiting for.
void AudioRecorder::stopPump()
{
    m_quit = true;
    {
        // The loop lives as long as its thread: it is stopped only while the thread still names it.
        fnd::LockGuard guard(m_pumpLock);
        if (m_pumpLoop)
            m_pumpLoop->stop();
    }
    if (m_pump.joinable())
        m_pump.join();
}

// Runs on the pump thread, so the delegate is told through the main loop. The file stays open: a
// later stop() closes it and reports false, since m_writeFailed is set.
void AudioRecorder::failed(const std::string& reason)
{
    {
        fnd::LockGuard guard(m_lock);
        if (m_microphone)
            m_microphone->stop();
    }
    m_recording = false;
    std::weak_ptr<AudioRecorder> weak = weak_from_this();
    fnd::RunLoop::main().performAfter(this, "encodeErrorDidOccur", 0, [weak, reason] {
        auto self = weak.lock();
        if (!self)
            return;
        if (auto delegate = self->m_delegate.lock())
            delegate->audioRecorderEncodeErrorDidOccur(
                *self, {kCannotWrite, "The recording stopped.", reason});
    });
}

void AudioRecorder::interruption(std::uint32_t state)
{
    if (state == AudioSession::BeginInterruption) {
        // The file stays prepared, so a delegate that calls record() when the interruption ends
        // carries on in the same file.
        pause();
        if (auto delegate = m_delegate.lock())
            delegate->audioRecorderBeginInterruption(*this);
    } else if (auto delegate = m_delegate.lock()) {
        delegate->audioRecorderEndInterruption(*this, ShouldResume);
    }
}

} // namespace audio
