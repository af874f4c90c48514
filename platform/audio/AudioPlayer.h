#pragma once

// audio::AudioPlayer: plays one whole sound held in memory (a downloaded ring, a recording), whatever its
// name says: the container is found from the bytes (MPEG-4 AAC ".m4r"/".m4a", MP3, WAVE, CAF, AIFF, ADTS).
// initWithData() refuses bytes it cannot decode, with the reason, so that a caller can say so at once
// instead of playing silence. Playing goes through an output queue (so through the shared decoder and
// the shared sink); the delegate hears of the end, of decoding trouble and of interruptions on the main
// thread. The player pauses itself when an interruption begins and lets its delegate decide at the end.
//
// Main thread only, apart from the delegate calls it posts there.

#include "audio/AudioTypes.h"
#include "audio/MediaFile.h"
#include "audio/OutputQueue.h"
#include "audio/OutputSink.h"

#include "foundation/ThreadSafety.h"
#include "foundation/Value.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace audio {

class AudioPlayer;

class AudioPlayerDelegate {
public:
    virtual ~AudioPlayerDelegate() = default;
    // The end of the sound (after its loops); successfully is false when packets could not be decoded.
    virtual void audioPlayerDidFinishPlaying(AudioPlayer& /*player*/, bool /*successfully*/) { }
    virtual void audioPlayerDecodeErrorDidOccur(AudioPlayer& /*player*/, OSStatus /*error*/) { }
    virtual void audioPlayerBeginInterruption(AudioPlayer& /*player*/) { }
    // flags: ShouldResume when the sound may go on.
    virtual void audioPlayerEndInterruption(AudioPlayer& /*player*/, std::uint32_t /*flags*/) { }
};

class AudioPlayer : public std::enable_shared_from_this<AudioPlayer> {
public:
    static constexpr std::uint32_t ShouldResume = 1;
    struct Error {
        OSStatus code {noErr};
        std::string description;
    };

    // None, with the reason, when the bytes are not a sound it can decode.
    static std::shared_ptr<AudioPlayer> initWithData(
        fnd::Data data, Error* error = nullptr, std::shared_ptr<OutputSink> sink = nullptr);
    ~AudioPlayer();
    AudioPlayer(const AudioPlayer&) = delete;
    AudioPlayer& operator=(const AudioPlayer&) = delete;

    void setDelegate(std::weak_ptr<AudioPlayerDelegate> delegate) { m_delegate = std::move(delegate); }

    // Makes the queue and decodes the first buffers, so that play() starts at once.
    bool prepareToPlay();
    bool play();
    void pause();
    // Stops and lets go of the queue; the position stays.
    void stop();
    bool isPlaying() const { return m_playing; }

    double duration() const { return m_duration; }
    double currentTime() const;
    void setCurrentTime(double seconds);
    float volume() const { return m_volume; }
    void setVolume(float volume);
    // 0 plays once, n plays n + 1 times, a negative number until stopped.
    int numberOfLoops() const { return m_numberOfLoops; }
    void setNumberOfLoops(int loops) { m_numberOfLoops = loops; }
    const StreamBasicDescription& format() const { return m_format; }

private:
    static constexpr std::uint32_t kBufferCount = 3;
    static constexpr std::uint32_t kBufferSize = 128 * 1024;

    AudioPlayer() = default;
    bool startFeeding(double position);
    void fill(QueueBuffer* buffer) RT_REQUIRES(m_lock);
    void bufferDone(QueueBuffer* buffer);
    void runningChanged(OutputQueue& queue);
    void finished(bool successfully);
    void interruption(std::uint32_t state);
    void destroyQueue();

    std::shared_ptr<OutputSink> m_sink;
    std::shared_ptr<const fnd::Data> m_bytes;
    std::weak_ptr<AudioPlayerDelegate> m_delegate;
    StreamBasicDescription m_format;
    fnd::Data m_cookie;
    double m_duration {0};
    std::uint64_t m_sessionObserver {0};

    // Main thread.
    std::unique_ptr<OutputQueue> m_queue;
    bool m_playing {false};
    bool m_paused {false};
    double m_position {0}; // where play() starts while no queue runs
    float m_volume {1.0f};
    int m_numberOfLoops {0};

    // Shared with the queue's thread.
    mutable fnd::Mutex m_lock;
    std::unique_ptr<MediaFile> m_file RT_GUARDED_BY(m_lock);
    OutputQueue* m_feedQueue RT_GUARDED_BY(m_lock) {nullptr};
    std::optional<MediaFile::Packet> m_carry RT_GUARDED_BY(m_lock); // read, but for the next buffer
    int m_stream RT_GUARDED_BY(m_lock) {-1};
    std::vector<QueueBuffer*> m_idle RT_GUARDED_BY(m_lock);
    bool m_feeding RT_GUARDED_BY(m_lock) {false};
    bool m_endReached RT_GUARDED_BY(m_lock) {false};
    bool m_started RT_GUARDED_BY(m_lock) {false}; // the queue was started for this feed
    bool m_stopIssued RT_GUARDED_BY(m_lock) {false}; // asked to stop after what it holds
    void stopAtEnd() RT_REQUIRES(m_lock);
    bool m_userStopped RT_GUARDED_BY(m_lock) {false};
    int m_loopsLeft RT_GUARDED_BY(m_lock) {0};
    double m_startTime RT_GUARDED_BY(m_lock) {0}; // the position the queue's time line starts at
    std::uint64_t m_run RT_GUARDED_BY(m_lock) {0}; // grows with every start: an old end is not this one's
};

} // namespace audio
