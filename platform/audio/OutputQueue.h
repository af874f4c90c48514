#pragma once

// audio::OutputQueue: plays a stream of compressed (or PCM) packets that its user hands over in buffers the
// queue allocated. Buffers play in the order enqueued; each is decoded (audio::Decoder) to the sink's
// format as soon as it arrives, and handed back through the output callback once the sink has played its
// last frame. A queue has a thread of its own: the output callback and the property listeners ('aqrn',
// "is running") are called there, never on the caller's thread.
//
// Running: start() runs it ('aqrn' fires when it was stopped), pause() holds it where it is, stop(false) on
// a running queue plays out what it holds and then reports stopped; stop(true), and stop(false) on a
// paused queue, hand every buffer back unplayed at once and report stopped. Stopping resets the time line:
// the next start counts from 0. The time line is the sink's frames counted at the stream's own sample rate
// while the queue runs, starved stretches included, paused time not; it reads 'stop' while stopped.
//
// Easy to get wrong: the listeners run on the queue's thread, so dispose() must not be called while
// holding a lock those listeners take, and never from inside them.

#include "audio/AudioTypes.h"
#include "audio/Decoder.h"
#include "audio/OutputSink.h"

#include "foundation/ThreadSafety.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <thread>
#include <vector>

namespace audio {

class OutputQueue {
public:
    using OutputCallback = std::function<void(OutputQueue& queue, QueueBuffer* buffer)>;
    using PropertyListener = std::function<void(OutputQueue& queue, PropertyID property)>;

    // A stopped queue for the format; none (with the status) when no decoder takes the format. The sink is
    // the shared output unless given.
    static OSStatus newOutput(const StreamBasicDescription& format, OutputCallback callback,
        std::unique_ptr<OutputQueue>& queue, std::shared_ptr<OutputSink> sink = nullptr);
    // Disposes of the queue at once.
    ~OutputQueue();
    OutputQueue(const OutputQueue&) = delete;
    OutputQueue& operator=(const OutputQueue&) = delete;

    // Only 'aqrn'.
    OSStatus addPropertyListener(PropertyID property, PropertyListener listener);
    OSStatus removePropertyListener(PropertyID property);
    // The buffer belongs to the queue and lives as long as it.
    OSStatus allocateBuffer(std::uint32_t capacity, QueueBuffer** buffer);
    // With no descriptions the bytes are one run of a constant-rate format (linear PCM).
    OSStatus enqueueBuffer(
        QueueBuffer* buffer, std::uint32_t packetCount, const PacketDescription* descriptions);
    // The codec's setup bytes ('aqmc'), for the buffers decoded after it.
    OSStatus setMagicCookie(const fnd::Data& cookie);

    OSStatus start();
    OSStatus pause();
    OSStatus stop(bool immediate);
    // The codec gives out what it holds once the buffers enqueued so far are decoded (end of the stream).
    OSStatus flush();
    // Stops the thread; no callback runs after it returns. Later calls answer Disposed.
    OSStatus dispose(bool immediate);

    OSStatus getCurrentTime(AudioTimeStamp& time) const;
    // The 'aqrn' value.
    bool isRunning() const;
    void setVolume(float volume) { m_volume = volume; }
    float volume() const { return m_volume; }

    const StreamBasicDescription& format() const { return m_format; }
    PcmFormat outputFormat() const { return m_output; }
    // Packets the decoder refused, since the queue was made.
    std::uint64_t decodeErrors() const { return m_decodeErrors; }

private:
    enum class RunState { Stopped, Running, Paused, Stopping };
    struct Storage;
    struct Input {
        QueueBuffer* buffer {nullptr}; // none for a flush mark
        std::vector<PacketDescription> packets;
        bool decoded {false};
        std::uint64_t endFrame {0}; // the absolute frame after its last decoded frame
    };
    class Source;
    friend class Source;

    OutputQueue(
        const StreamBasicDescription& format, OutputCallback callback, std::shared_ptr<OutputSink> sink);
    void run();
    // A stop's bookkeeping: every buffer handed back, the time line reset, 'aqrn' reported when it was on.
    void stopNow() RT_REQUIRES(m_lock);
    bool hasWork() const RT_REQUIRES(m_lock);
    std::size_t render(float* out, std::size_t frames);
    std::size_t readyFrames() const;
    void updateSink();
    // Decodes a buffer, handing its sound over packet by packet; false when a stop came meanwhile.
    bool decodeInput(const Input& input, const fnd::Data& bytes, std::uint64_t generation);
    bool publish(const std::vector<float>& pcm, std::uint64_t generation);

    const StreamBasicDescription m_format;
    const OutputCallback m_callback;
    const std::shared_ptr<OutputSink> m_sink;
    const PcmFormat m_output;
    std::shared_ptr<Source> m_source;

    mutable fnd::Mutex m_lock;
    std::condition_variable m_wake;
    std::vector<std::unique_ptr<Storage>> m_buffers RT_GUARDED_BY(m_lock);
    std::map<PropertyID, PropertyListener> m_listeners RT_GUARDED_BY(m_lock);
    fnd::Data m_cookie RT_GUARDED_BY(m_lock);
    bool m_cookieChanged RT_GUARDED_BY(m_lock) {false};
    RunState m_state RT_GUARDED_BY(m_lock) {RunState::Stopped};
    bool m_running RT_GUARDED_BY(m_lock) {false}; // the 'aqrn' value
    bool m_stopAfterResume RT_GUARDED_BY(m_lock) {false}; // paused while playing out: it goes on doing so
    std::deque<bool> m_runningReports RT_GUARDED_BY(m_lock); // 'aqrn' changes not yet reported
    std::deque<Input> m_inputs RT_GUARDED_BY(m_lock);
    std::vector<QueueBuffer*> m_done RT_GUARDED_BY(m_lock); // handed back, callback not yet called
    std::vector<float> m_pcm RT_GUARDED_BY(m_lock); // frames [m_read, m_written), from m_pcmOffset samples on
    std::size_t m_pcmOffset RT_GUARDED_BY(m_lock) {0};
    std::uint64_t m_read RT_GUARDED_BY(m_lock) {0};
    std::uint64_t m_written RT_GUARDED_BY(m_lock) {0};
    std::uint64_t m_timeline RT_GUARDED_BY(m_lock) {0}; // sink frames played while running
    std::uint64_t m_generation RT_GUARDED_BY(m_lock) {
        0}; // grows with every stop: decodes begun before are dropped
    bool m_resetDecoder RT_GUARDED_BY(m_lock) {false};
    bool m_attached RT_GUARDED_BY(m_lock) {false};
    bool m_disposed RT_GUARDED_BY(m_lock) {false};
    fnd::Mutex m_sinkLock; // serialises attaching and detaching; never taken inside render

    // The queue thread's own.
    std::unique_ptr<Decoder> m_decoder;
    std::thread m_thread;
    std::atomic<float> m_volume {1.0f};
    std::atomic<std::uint64_t> m_decodeErrors {0};
};

} // namespace audio
