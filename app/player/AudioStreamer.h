#pragma once

// AudioStreamer: plays one audio source while its bytes are still arriving. It runs a thread of its own
// with a run loop, reads the source's bytes from the stream cache (the only place it reads from), hands
// them to the push parser and queues the parsed packets into an output queue of 16 buffers; it keeps a
// state machine of ten states, a stop reason and a first error, and posts "ASStatusChangedNotification"
// (object: the streamer) on the main thread at every change of state. A streamer plays once: after it is
// back to idle its start() is refused, and the player controller makes a new one.
//
// Threads: the main thread starts, pauses, stops and asks for progress; the streamer's thread reads,
// parses, seeks and tears down; the queue's thread hands back played buffers and reports running. The
// streamer's lock guards the state and the fill; the buffer flags have their own mutex and condition, on
// which the streamer's thread waits outside its lock. stop() waits until the thread has torn down (except
// on that thread itself); the thread keeps the streamer alive while it runs.

#include "audio/AudioTypes.h"
#include "ui/AlertView.h"

#include "foundation/RunLoop.h"
#include "foundation/ThreadSafety.h"

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace audio {
class FileStream;
class OutputQueue;
} // namespace audio

class AudioStreamerCacheFile;

class AudioStreamer : public ui::AlertViewDelegate, public std::enable_shared_from_this<AudioStreamer> {
    struct Token { };

public:
    enum AudioStreamerState : std::int32_t {
        AS_INITIALIZED = 0,
        AS_STARTING_FILE_THREAD = 1,
        AS_WAITING_FOR_DATA = 2,
        AS_FLUSHING_EOF = 3,
        AS_WAITING_FOR_QUEUE_TO_START = 4,
        AS_PLAYING = 5,
        AS_BUFFERING = 6,
        AS_STOPPING = 7,
        AS_STOPPED = 8,
        AS_PAUSED = 9,
    };
    enum AudioStreamerStopReason : std::int32_t {
        AS_NO_STOP = 0,
        AS_STOPPING_EOF = 1,
        AS_STOPPING_USER_ACTION = 2,
        AS_STOPPING_ERROR = 3,
        AS_STOPPING_TEMPORARILY = 4,
    };
    enum AudioStreamerErrorCode : std::int32_t {
        AS_NO_ERROR = 0,
        AS_NETWORK_CONNECTION_FAILED = 1,
        AS_FILE_STREAM_GET_PROPERTY_FAILED = 2,
        AS_FILE_STREAM_SEEK_FAILED = 3,
        AS_FILE_STREAM_PARSE_BYTES_FAILED = 4,
        AS_FILE_STREAM_OPEN_FAILED = 5,
        AS_FILE_STREAM_CLOSE_FAILED = 6,
        AS_AUDIO_DATA_NOT_FOUND = 7,
        AS_AUDIO_QUEUE_CREATION_FAILED = 8,
        AS_AUDIO_QUEUE_BUFFER_ALLOCATION_FAILED = 9,
        AS_AUDIO_QUEUE_ENQUEUE_FAILED = 10,
        AS_AUDIO_QUEUE_ADD_LISTENER_FAILED = 11,
        AS_AUDIO_QUEUE_REMOVE_LISTENER_FAILED = 12,
        AS_AUDIO_QUEUE_START_FAILED = 13,
        AS_AUDIO_QUEUE_PAUSE_FAILED = 14,
        AS_AUDIO_QUEUE_BUFFER_MISMATCH = 15,
        AS_AUDIO_QUEUE_DISPOSE_FAILED = 16,
        AS_AUDIO_QUEUE_STOP_FAILED = 17,
        AS_AUDIO_QUEUE_FLUSH_FAILED = 18,
        AS_AUDIO_STREAMER_FAILED = 19,
        AS_GET_AUDIO_TIME_FAILED = 20,
        AS_AUDIO_BUFFER_TOO_SMALL = 21,
    };

    static constexpr const char* ASStatusChangedNotification = "ASStatusChangedNotification";
    static constexpr int kNumAQBufs = 16;
    static constexpr int kAQStartBuffers = 15; // queued buffers that start the queue
    static constexpr std::int64_t kAQDefaultBufSize = 4096;
    static constexpr int kAQMaxPacketDescs = 512;
    static constexpr std::uint64_t kBitRateEstimationMaxPackets = 5000;

    // Keeps the address, takes its cache (none for a local file that cannot be played: the thread then
    // fails at once with error 7) and registers the streamer for interruptions.
    static std::shared_ptr<AudioStreamer> initWithURL(const std::string& url);
    explicit AudioStreamer(Token, std::string url);
    ~AudioStreamer() override;
    AudioStreamer(const AudioStreamer&) = delete;
    AudioStreamer& operator=(const AudioStreamer&) = delete;

    void start();
    void pause();
    void stop();
    void seekToTime(double newSeekTime);
    double progress();
    double duration();
    std::uint32_t calculatedBitRate();

    bool isPlaying() { return state() == AS_PLAYING; }
    bool isPaused() { return state() == AS_PAUSED; }
    bool isWaiting();
    bool isIdle() { return state() == AS_INITIALIZED; }
    bool isStoped() { return state() == AS_STOPPED; }
    bool isStoping() { return state() == AS_STOPPING; }
    bool isFinishing();
    bool runLoopShouldExit();
    bool isAudioQueuePlaying();

    std::int32_t state();
    std::int32_t errorCode();
    void setErrorCode(std::int32_t code);
    std::uint32_t bitRate();
    void setBitRate(std::uint32_t rate);
    const std::string& url() const { return m_url; }
    std::int32_t stopReason();

    static std::string stringForErrorCode(std::int32_t code);
    static audio::FileTypeID hintForFileExtension(std::string_view extension);
    void presentAlertWithTitle(const std::string& title, const std::string& message);

    // Called by the audio session's listener for every live streamer.
    void handleInterruptionChangeToState(std::uint32_t inInterruptionState);
    // The streamers alive now.
    static std::vector<std::shared_ptr<AudioStreamer>> audioStreamers();

    // How long the cache may sit with no fetch running, neither finished nor failed, before the reader
    // starts a fetch again (seconds on the run loop's clock; 0.3 unless set, e.g. by tests).
    static void setIdleRestartDelay(double seconds);
    static double idleRestartDelay();
    // Read ticks that found no fetch running since the last restart.
    std::int32_t waitCount();

private:
    // The thread.
    void startInternal();
    void runThreadLoop();
    void teardown();
    void scheduleTick();
    void wakeThread();

    // Reading and parsing.
    void openCacheAtPosition(std::int64_t position);
    void handleReadFromCache();
    void endOfData(bool cacheFailed);
    void invalidateReadTimer();
    void handlePropertyChange(audio::PropertyID property);
    void handleAudioPackets(const std::uint8_t* data, std::uint32_t numberBytes, std::uint32_t numberPackets,
        const audio::PacketDescription* descriptions);
    void createQueue() RT_REQUIRES(m_lock);
    void enqueueBuffer();
    void waitForFreeFillBuffer();
    std::optional<std::int64_t> internalSeekToTime(double newSeekTime) RT_REQUIRES(m_lock);
    void checkBuffering();

    // The queue's thread.
    void handleBufferComplete(audio::QueueBuffer* buffer);
    void handleQueueRunning(audio::OutputQueue& queue);

    // State.
    void setState(std::int32_t state) RT_REQUIRES(m_lock);
    void setStateQuietly(std::int32_t state) RT_REQUIRES(m_lock);
    // Keeps m_shouldExit in step with runLoopShouldExit, and wakes a fill waiting for a buffer when it turns.
    void updateExitFlag() RT_REQUIRES(m_lock);
    void failWithErrorCode(std::int32_t code) RT_REQUIRES(m_lock);
    void postPendingNotifications();
    bool isFinishingLocked() const RT_REQUIRES(m_lock);
    bool runLoopShouldExitLocked() const RT_REQUIRES(m_lock);
    double progressLocked() RT_REQUIRES(m_lock);
    std::uint32_t calculatedBitRateLocked() const RT_REQUIRES(m_lock);
    double durationLocked() const RT_REQUIRES(m_lock);

    static void addAudioStreamer(const std::shared_ptr<AudioStreamer>& streamer);
    static void removeAudioStreamer(const AudioStreamer* streamer);

    const std::string m_url;
    std::shared_ptr<AudioStreamerCacheFile> cacheFile; // set at init; the cache's own lock guards it

    // The streamer's lock and what it guards.
    fnd::Mutex m_lock;
    std::int32_t m_state RT_GUARDED_BY(m_lock) {AS_INITIALIZED};
    std::int32_t stopReasonValue RT_GUARDED_BY(m_lock) {AS_NO_STOP};
    std::int32_t errorCodeValue RT_GUARDED_BY(m_lock) {AS_NO_ERROR};
    audio::OSStatus err RT_GUARDED_BY(m_lock) {audio::noErr};
    bool discontinuous RT_GUARDED_BY(m_lock) {false};
    std::uint32_t bitRateValue RT_GUARDED_BY(m_lock) {0};
    std::int64_t dataOffset RT_GUARDED_BY(m_lock) {0};
    std::int64_t fileLength RT_GUARDED_BY(m_lock) {0};
    std::int64_t seekByteOffset RT_GUARDED_BY(m_lock) {0};
    std::uint64_t audioDataByteCount RT_GUARDED_BY(m_lock) {0};
    std::uint64_t processedPacketsCount RT_GUARDED_BY(m_lock) {0};
    std::uint64_t processedPacketsSizeTotal RT_GUARDED_BY(m_lock) {0};
    double seekTime RT_GUARDED_BY(m_lock) {0};
    bool seekWasRequested RT_GUARDED_BY(m_lock) {false};
    double requestedSeekTime RT_GUARDED_BY(m_lock) {0};
    double sampleRate RT_GUARDED_BY(m_lock) {0};
    double packetDuration RT_GUARDED_BY(m_lock) {0};
    double lastProgress RT_GUARDED_BY(m_lock) {0};
    bool pausedByInterruption RT_GUARDED_BY(m_lock) {false};
    audio::StreamBasicDescription asbd RT_GUARDED_BY(m_lock);
    std::unique_ptr<audio::OutputQueue> audioQueue RT_GUARDED_BY(m_lock);
    std::array<audio::QueueBuffer*, kNumAQBufs> audioQueueBuffer RT_GUARDED_BY(m_lock) {};
    std::uint32_t fillBufferIndex RT_GUARDED_BY(m_lock) {0};
    std::uint32_t packetBufferSize RT_GUARDED_BY(m_lock) {0};
    std::uint32_t bytesFilled RT_GUARDED_BY(m_lock) {0};
    std::uint32_t packetsFilled RT_GUARDED_BY(m_lock) {0};
    std::array<audio::PacketDescription, kAQMaxPacketDescs> packetDescs RT_GUARDED_BY(m_lock) {};
    bool m_threadStarted RT_GUARDED_BY(m_lock) {false}; // a thread was started once: no second play
    bool m_dataEndedEarly RT_GUARDED_BY(m_lock) {false}; // the cache failed after data began
    int m_pendingMainPosts RT_GUARDED_BY(m_lock) {0}; // changes made on the main thread, not yet posted
    std::atomic<bool> m_shouldExit {false}; // runLoopShouldExit, readable without the lock

    // The streamer's thread's own.
    std::int64_t cachePosition {0};
    std::int64_t defaultBufSize {kAQDefaultBufSize};
    std::atomic<std::int32_t> m_waitCount {0};
    std::optional<double> m_idleSince;
    std::unique_ptr<audio::FileStream> audioFileStream;
    std::shared_ptr<fnd::Timer> m_readTimer;
    bool m_reading {false}; // the read timer is valid

    // The buffer flags.
    fnd::Mutex queueBuffersMutex;
    std::condition_variable queueBufferReadyCondition;
    std::array<bool, kNumAQBufs> inuse RT_GUARDED_BY(queueBuffersMutex) {};
    std::int32_t buffersUsed RT_GUARDED_BY(queueBuffersMutex) {0};

    // The thread's life: finished is broadcast on internalThreadLock as the thread's last act.
    fnd::Mutex internalThreadMutex;
    std::condition_variable internalThreadLock;
    bool m_threadRunning RT_GUARDED_BY(internalThreadMutex) {false};
    std::thread internalThread;
    std::atomic<std::thread::id> m_threadID {};

    // Waking the thread's loop from other threads.
    fnd::Mutex m_loopLock;
    fnd::RunLoop* m_loop RT_GUARDED_BY(m_loopLock) {nullptr};
    bool m_tickPosted RT_GUARDED_BY(m_loopLock) {false};
};
