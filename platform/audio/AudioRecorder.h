#pragma once

// audio::AudioRecorder: records the microphone into a CAF file of linear PCM (16-bit integers, little-endian,
// interleaved) as it goes, and meters the level: averagePowerForChannel and peakPowerForChannel give, in
// dBFS (0 at full scale, -160 for silence), the RMS and the peak of the samples since the last
// updateMeters(). The microphone is the one the setting "MicrophoneSource" names unless one is given.
//
// Recording needs an audio session whose category records (PlayAndRecord or RecordAudio). A thread of its
// own moves the captured sound into the file every 50 ms of the main loop's clock; updateMeters() and
// stop() first move what is due, so a test on the virtual clock meters and records exactly the time it
// advanced. stop() finishes the file and tells the delegate at once, on the calling thread, before it
// returns; encoding errors (the file cannot be written) and interruptions reach the delegate on the main
// thread. An interruption pauses the recording.
//
// The delegate is not owned. isRecording(), currentTime(), updateMeters() and the meters may be called from
// any thread; the rest belongs to the main thread. stop() never waits for the main thread.

#include "audio/AudioTypes.h"
#include "audio/Microphone.h"

#include "foundation/ThreadSafety.h"

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace fnd {
class RunLoop;
}

namespace audio {

struct AudioRecorderSettings {
    FourCC formatID {format::LinearPCM};
    double sampleRate {44100};
    std::uint32_t numberOfChannels {2};
    std::uint32_t bitDepth {16};
    bool bigEndian {false};
    bool isFloat {false};
};

struct AudioRecorderError {
    OSStatus code {noErr};
    std::string description;
    std::string failureReason;
};

class AudioRecorder;

class AudioRecorderDelegate {
public:
    virtual ~AudioRecorderDelegate() = default;
    virtual void audioRecorderDidFinishRecording(AudioRecorder& /*recorder*/, bool /*successfully*/) { }
    virtual void audioRecorderEncodeErrorDidOccur(
        AudioRecorder& /*recorder*/, const AudioRecorderError& /*error*/)
    {
    }
    virtual void audioRecorderBeginInterruption(AudioRecorder& /*recorder*/) { }
    virtual void audioRecorderEndInterruption(AudioRecorder& /*recorder*/, std::uint32_t /*flags*/) { }
};

class AudioRecorder : public std::enable_shared_from_this<AudioRecorder> {
public:
    static constexpr std::uint32_t ShouldResume = 1;
    static constexpr OSStatus kUnsupportedSettings = statusCode("fmt?");
    static constexpr OSStatus kCannotWrite = statusCode("wrt?");

    // None, with the error, for settings it cannot record (anything but 16-bit little-endian integer PCM of
    // one or two channels). The address is a file address or a path; nothing is created yet.
    static std::shared_ptr<AudioRecorder> initWithURL(std::string url, const AudioRecorderSettings& settings,
        AudioRecorderError* error = nullptr, std::unique_ptr<Microphone> microphone = nullptr);
    ~AudioRecorder();
    AudioRecorder(const AudioRecorder&) = delete;
    AudioRecorder& operator=(const AudioRecorder&) = delete;

    const std::string& url() const { return m_url; }
    const AudioRecorderSettings& settings() const { return m_settings; }
    void setDelegate(std::weak_ptr<AudioRecorderDelegate> delegate) { m_delegate = std::move(delegate); }
    std::shared_ptr<AudioRecorderDelegate> delegate() const { return m_delegate.lock(); }

    bool isMeteringEnabled() const { return m_metering; }
    void setMeteringEnabled(bool enabled) { m_metering = enabled; }

    // Creates the file (replacing one of that name) with its header. False when it cannot (a missing folder).
    bool prepareToRecord();
    // Prepares when needed and starts (or goes on) recording. False when the session does not record, the
    // microphone cannot start or the file cannot be made.
    bool record();
    // Holds the recording; record() goes on in the same file.
    void pause();
    // Finishes the file, then tells the delegate (successfully: the file is whole). Nothing when it was
    // never prepared or is stopped already.
    void stop();
    bool isRecording() const { return m_recording; }
    // Seconds recorded.
    double currentTime() const;

    void updateMeters();
    float averagePowerForChannel(std::size_t channel) const;
    float peakPowerForChannel(std::size_t channel) const;

private:
    class CafFile;
    AudioRecorder(
        std::string url, const AudioRecorderSettings& settings, std::unique_ptr<Microphone> microphone);
    void startPump();
    void stopPump();
    // Moves what the microphone has into the file and the meters; false when the file could not take it.
    bool pumpLocked() RT_REQUIRES(m_lock);
    void failed(const std::string& reason);
    void interruption(std::uint32_t state);

    const std::string m_url;
    const AudioRecorderSettings m_settings;
    std::weak_ptr<AudioRecorderDelegate> m_delegate;
    std::uint64_t m_sessionObserver {0};
    std::atomic<bool> m_metering {false};
    std::atomic<bool> m_recording {false};

    mutable fnd::Mutex m_lock;
    std::unique_ptr<Microphone> m_microphone RT_GUARDED_BY(m_lock);
    std::unique_ptr<CafFile> m_file RT_GUARDED_BY(m_lock);
    bool m_prepared RT_GUARDED_BY(m_lock) {false};
    bool m_writeFailed RT_GUARDED_BY(m_lock) {false};
    std::uint64_t m_frames RT_GUARDED_BY(m_lock) {0};
    std::vector<std::int16_t> m_block RT_GUARDED_BY(m_lock);
    // Since the last updateMeters, per channel.
    std::vector<double> m_sumSquares RT_GUARDED_BY(m_lock);
    std::vector<double> m_peak RT_GUARDED_BY(m_lock);
    std::uint64_t m_meterFrames RT_GUARDED_BY(m_lock) {0};
    std::vector<float> m_average RT_GUARDED_BY(m_lock);
    std::vector<float> m_peakPower RT_GUARDED_BY(m_lock);

    std::thread m_pump; // main thread
    fnd::Mutex m_pumpLock;
    fnd::RunLoop* m_pumpLoop RT_GUARDED_BY(m_pumpLock) {nullptr};
    std::atomic<bool> m_quit {false};
};

} // namespace audio
