/*
 * Turns enqueued buffers into float PCM on the queue's own thread and mixes that PCM into the sink
 * on the sink's thread. enqueueBuffer() appends to m_inputs; run() decodes the first undecoded
 * input, and publish() appends its sound to m_pcm, which render() consumes. Both sides count
 * frames since the last stop in m_written and m_read, and an input is finished once m_read reaches
 * its endFrame. m_lock guards this shared state and is released while decoding, calling back into
 * user code, or attaching to and detaching from the sink. A stop raises m_generation, which makes
 * a decode still under way discard its result.
 */
#include "audio/OutputQueue.h"

#include <algorithm>
#include <cstring>

namespace audio {

// A buffer together with the bytes it points into. It is held by unique_ptr, so the QueueBuffer
// address given to the user stays the same when m_buffers grows.
struct OutputQueue::Storage {
    explicit Storage(std::uint32_t capacity)
        : bytes(capacity)
        , buffer(capacity, bytes.data())
    {
    }
    // Must be declared before buffer, whose constructor is given bytes.data(): members are built
    // in declaration order.
    std::vector<std::uint8_t> bytes;
    QueueBuffer buffer;
    // Set by enqueueBuffer() and cleared just before the output callback, so a buffer cannot be in
    // m_inputs twice.
    bool enqueued {false};
};

// What the sink holds of the queue: rendering goes through it, so the sink never keeps the queue itself.
class OutputQueue::Source : public RenderSource {
public:
    explicit Source(OutputQueue* queue)
        : m_queue(queue)
    {
    }
    std::size_t render(float* out, std::size_t frames) override { return m_queue->render(out, frames); }
    std::size_t readyFrames() const override { return m_queue->readyFrames(); }

private:
    // A plain pointer, because dispose() detaches this source before the queue goes away, and
    // after that no render() reaches it.
    OutputQueue* m_queue;
};

// Every check comes before the queue is built, so a refused call starts no thread and leaves the
// caller's pointer as it was.
OSStatus OutputQueue::newOutput(const StreamBasicDescription& format, OutputCallback callback,
    std::unique_ptr<OutputQueue>& queue, std::shared_ptr<OutputSink> sink)
{
    if (!callback || format.sampleRate <= 0)
        return status::InvalidParameter;
    if (!Decoder::canDecode(format))
        return status::UnsupportedDataFormat;
    if (!sink)
        sink = OutputSink::shared();
    queue.reset(new OutputQueue(format, std::move(callback), std::move(sink)));
    return noErr;
}

OutputQueue::OutputQueue(
    const StreamBasicDescription& format, OutputCallback callback, std::shared_ptr<OutputSink> sink)
    : m_format(format)
    , m_callback(std::move(callback))
    , m_sink(std::move(sink))
    , m_output(m_sink->format())
    , m_source(std::make_shared<Source>(this))
{
    // Made now rather than at the first buffer: the first sound should not wait for it (a cookie set later
    // makes a new one).
    m_decoder = Decoder::create(m_format, {}, m_output);
    // Started last, in the constructor's body: run() uses m_decoder without a lock, so the decoder
    // and all other members must be in place first.
    m_thread = std::thread([this] { run(); });
}

OutputQueue::~OutputQueue()
{
    dispose(true);
}

OSStatus OutputQueue::addPropertyListener(PropertyID property, PropertyListener listener)
{
    if (property != property::IsRunning || !listener)
        return status::InvalidParameter;
    fnd::LockGuard guard(m_lock);
    if (m_disposed)
        return status::Disposed;
    m_listeners[property] = std::move(listener);
    return noErr;
}

// The thread calls a copy of the listener taken under the lock, so a round already in progress can
// still call it after this returns.
OSStatus OutputQueue::removePropertyListener(PropertyID property)
{
    fnd::LockGuard guard(m_lock);
    if (m_disposed)
        return status::Disposed;
    return m_listeners.erase(property) ? noErr : status::InvalidParameter;
}

OSStatus OutputQueue::allocateBuffer(std::uint32_t capacity, QueueBuffer** buffer)
{
    if (!buffer || capacity == 0)
        return status::InvalidParameter;
    fnd::LockGuard guard(m_lock);
    if (m_disposed)
        return status::Disposed;
    m_buffers.push_back(std::make_unique<Storage>(capacity));
    *buffer = &m_buffers.back()->buffer;
    return noErr;
}

OSStatus OutputQueue::enqueueBuffer(
    QueueBuffer* buffer, std::uint32_t packetCount, const PacketDescription* descriptions)
{
    fnd::LockGuard guard(m_lock);
    if (m_disposed)
        return status::Disposed;
    // The pointer is only compared with the queue's own buffers; its fields are read after a
    // match. A null or foreign pointer therefore answers InvalidBuffer without being followed.
    const auto found = std::find_if(
        m_buffers.begin(), m_buffers.end(), [&](const auto& s) { return &s->buffer == buffer; });
    if (found == m_buffers.end() || (*found)->enqueued
        || buffer->audioDataByteSize > buffer->audioDataBytesCapacity)
        return status::InvalidBuffer;
    if (packetCount > 0 && !descriptions)
        return status::InvalidParameter;
    Input input;
    input.buffer = buffer;
    for (std::uint32_t i = 0; i < packetCount; ++i) {
        const auto& d = descriptions[i];
        // With 100 bytes of data, offset 60 and size 40 pass, while size 41 is refused. The buffer
        // is marked enqueued only after the whole list has passed, so a refused call leaves it
        // free to be enqueued again.
        if (d.startOffset < 0 || d.startOffset + d.dataByteSize > buffer->audioDataByteSize)
            return status::InvalidParameter;
        input.packets.push_back(d);
    }
    (*found)->enqueued = true;
    m_inputs.push_back(std::move(input));
    m_wake.notify_all();
    return noErr;
}

OSStatus OutputQueue::setMagicCookie(const fnd::Data& cookie)
{
    fnd::LockGuard guard(m_lock);
    if (m_disposed)
        return status::Disposed;
    m_cookie = cookie;
    m_cookieChanged = true;
    return noErr;
}

OSStatus OutputQueue::start()
{
    {
        fnd::LockGuard guard(m_lock);
        if (m_disposed)
            return status::Disposed;
        if (m_state == RunState::Stopped && !m_running) {
            m_running = true;
            m_runningReports.push_back(true);
        }
        // A queue paused while playing out goes back to Stopping. In any other case the state
        // becomes Running, so start() during a play-out cancels the pending stop.
        m_state = std::exchange(m_stopAfterResume, false) ? RunState::Stopping : RunState::Running;
        m_wake.notify_all();
    }
    updateSink();
    return noErr;
}

OSStatus OutputQueue::pause()
{
    {
        fnd::LockGuard guard(m_lock);
        if (m_disposed)
            return status::Disposed;
        // Pausing a stopped or already paused queue changes nothing, so a second pause() keeps the
        // remembered play-out.
        if (m_state == RunState::Running || m_state == RunState::Stopping) {
            m_stopAfterResume = m_state == RunState::Stopping;
            m_state = RunState::Paused;
        }
    }
    updateSink();
    return noErr;
}

OSStatus OutputQueue::stop(bool immediate)
{
    {
        fnd::LockGuard guard(m_lock);
        if (m_disposed)
            return status::Disposed;
        // Only a running queue can play out, since a paused or stopped one is not rendered and
        // would never reach the end. In Stopping, run() calls stopNow() once the inputs and the
        // sound are used up.
        if (immediate || m_state == RunState::Paused || m_state == RunState::Stopped)
            stopNow();
        else
            m_state = RunState::Stopping;
        m_wake.notify_all();
    }
    updateSink();
    return noErr;
}

void OutputQueue::stopNow()
{
    for (auto& input : m_inputs) {
        if (input.buffer)
            m_done.push_back(input.buffer);
    }
    m_inputs.clear();
    m_pcm.clear();
    m_pcmOffset = 0;
    // Both counters restart together. The endFrame values that referred to the old count went with
    // m_inputs, so none is left to compare with the new one.
    m_read = m_written = 0;
    m_timeline = 0;
    // run() may be decoding without the lock right now; the new number makes publish() refuse that
    // sound, which would otherwise open the next run.
    ++m_generation;
    m_resetDecoder = true;
    m_state = RunState::Stopped;
    m_stopAfterResume = false;
    if (m_running) {
        m_running = false;
        m_runningReports.push_back(false);
    }
}

OSStatus OutputQueue::flush()
{
    fnd::LockGuard guard(m_lock);
    if (m_disposed)
        return status::Disposed;
    // The mark keeps its place among the buffers, so the decoder is drained after those before it
    // and ahead of those enqueued later. With no buffer in it, it causes no callback.
    m_inputs.push_back(Input {});
    m_wake.notify_all();
    return noErr;
}

OSStatus OutputQueue::dispose(bool /*immediate*/)
{
    {
        fnd::LockGuard guard(m_lock);
        if (m_disposed)
            return status::Disposed;
        m_disposed = true;
        m_state = RunState::Stopped;
        m_wake.notify_all();
    }
    // run() leaves as soon as it sees m_disposed, so buffers still queued get no callback. The
    // join needs m_lock free, because the thread takes it to wake up.
    if (m_thread.joinable())
        m_thread.join();
    // Waits for an updateSink() that has already decided to attach, so that this detach comes
    // after it. A later updateSink() sees m_disposed and attaches nothing.
    fnd::LockGuard sinkGuard(m_sinkLock);
    m_sink->detach(m_source.get());
    return noErr;
}

OSStatus OutputQueue::getCurrentTime(AudioTimeStamp& time) const
{
    fnd::LockGuard guard(m_lock);
    if (m_disposed)
        return status::Disposed;
    if (!m_running)
        return status::QueueStopped;
    // Converts sink frames to stream frames: 96000 frames at a 48000 Hz sink are 2 seconds, which
    // reads 88200 for a 44100 Hz stream.
    time.sampleTime
        = static_cast<double>(m_timeline) * m_format.sampleRate / static_cast<double>(m_output.sampleRate);
    time.hostTime = m_sink->now();
    return noErr;
}

bool OutputQueue::isRunning() const
{
    fnd::LockGuard guard(m_lock);
    return m_running;
}

// ---- The sink side --------------------------------------------------------------------------------------

std::size_t OutputQueue::render(float* out, std::size_t frames)
{
    fnd::LockGuard guard(m_lock);
    if (m_state != RunState::Running && m_state != RunState::Stopping)
        return 0;
    const auto channels = static_cast<std::size_t>(m_output.channels);
    // When 1024 frames are asked for and 300 are held, 300 are mixed and returned, yet the time
    // line below moves by 1024.
    const auto count = static_cast<std::size_t>(std::min<std::uint64_t>(frames, m_written - m_read));
    const float gain = m_volume;
    const float* from = m_pcm.data() + m_pcmOffset;
    for (std::size_t i = 0; i < count * channels; ++i)
        out[i] += from[i] * gain;
    m_pcmOffset += count * channels;
    m_read += count;
    m_timeline += frames;
    // Used samples are dropped only when they are more than half of m_pcm, which keeps the moving
    // cheap. At offset 70000, a size of 150000 is left alone, while 130000 is cut to 60000.
    if (m_pcmOffset > 65536 && m_pcmOffset * 2 > m_pcm.size()) {
        m_pcm.erase(m_pcm.begin(), m_pcm.begin() + static_cast<std::ptrdiff_t>(m_pcmOffset));
        m_pcmOffset = 0;
    }
    // Progress matters to the thread only if a buffer may now be finished or a play-out may have
    // ended.
    if (!m_inputs.empty() || m_state == RunState::Stopping)
        m_wake.notify_all();
    return count;
}

std::size_t OutputQueue::readyFrames() const
{
    fnd::LockGuard guard(m_lock);
    return static_cast<std::size_t>(m_written - m_read);
}

void OutputQueue::updateSink()
{
    // Held from the decision to the sink call, so that two threads cannot carry out an attach and
    // a detach in the opposite order to their decisions.
    fnd::LockGuard sinkGuard(m_sinkLock);
    bool attach = false;
    bool detach = false;
    {
        fnd::LockGuard guard(m_lock);
        const bool playing = !m_disposed && (m_state == RunState::Running || m_state == RunState::Stopping);
        // The sink is joined once there is sound to give, or nothing is left to decode (a starved queue
        // still runs its time line).
        const bool decoding
            = std::any_of(m_inputs.begin(), m_inputs.end(), [](const Input& i) { return !i.decoded; });
        if (playing && !m_attached && (m_written > m_read || !decoding)) {
            m_attached = true;
            attach = true;
        } else if (!playing && m_attached) {
            m_attached = false;
            detach = true;
        }
    }
    // m_lock is free again by now. The sink calls render() with its own lock held and render()
    // takes m_lock, so calling the sink under m_lock could deadlock.
    if (attach)
        m_sink->attach(m_source);
    if (detach)
        m_sink->detach(m_source.get());
}

// ---- The queue's thread ---------------------------------------------------------------------------------

bool OutputQueue::hasWork() const
{
    if (m_disposed || !m_done.empty() || !m_runningReports.empty())
        return true;
    if (!m_inputs.empty()) {
        const Input& front = m_inputs.front();
        if (front.decoded && m_read >= front.endFrame)
            return true;
        // The run state is not asked, so buffers enqueued before start() or during a pause are
        // decoded ahead.
        if (std::any_of(m_inputs.begin(), m_inputs.end(), [](const Input& i) { return !i.decoded; }))
            return true;
    }
    if (m_state == RunState::Stopping && m_inputs.empty() && m_read == m_written)
        return true;
    const bool playing = m_state == RunState::Running || m_state == RunState::Stopping;
    // The sink does not match the run state yet. The updateSink() in run() settles this, so the
    // thread does not spin on it.
    return playing != m_attached;
}

void OutputQueue::run()
{
    for (;;) {
        std::vector<QueueBuffer*> done;
        std::deque<bool> reports;
        std::optional<Input> next;
        fnd::Data bytes;
        std::uint64_t generation = 0;
        bool resetDecoder = false;
        std::optional<fnd::Data> cookie;
        PropertyListener listener;
        {
            fnd::UniqueLock lock(m_lock);
            lock.wait(m_wake, [&] {
                m_lock.assertHeld();
                return hasWork();
            });
            if (m_disposed)
                return;
            // Played buffers, in order.
            while (!m_inputs.empty() && m_inputs.front().decoded && m_read >= m_inputs.front().endFrame) {
                if (m_inputs.front().buffer)
                    m_done.push_back(m_inputs.front().buffer);
                m_inputs.pop_front();
            }
            if (m_state == RunState::Stopping && m_inputs.empty() && m_read == m_written)
                stopNow();
            // Cleared before the callbacks run, so that a callback can refill and enqueue the very
            // buffer it is given.
            for (QueueBuffer* buffer : m_done) {
                for (auto& storage : m_buffers) {
                    if (&storage->buffer == buffer)
                        storage->enqueued = false;
                }
            }
            done = std::exchange(m_done, {});
            reports = std::exchange(m_runningReports, {});
            // Reports are taken out whether or not a listener is set; a change that finds none is
            // not kept for a later one.
            if (auto found = m_listeners.find(property::IsRunning); found != m_listeners.end())
                listener = found->second;
            resetDecoder = std::exchange(m_resetDecoder, false);
            if (m_cookieChanged) {
                cookie = m_cookie;
                m_cookieChanged = false;
            }
            for (const auto& input : m_inputs) {
                if (!input.decoded) {
                    // The entry and its bytes are copied because decoding runs without the lock,
                    // while render() and the user's calls go on.
                    next = input;
                    if (input.buffer)
                        bytes.assign(input.buffer->audioData,
                            input.buffer->audioData + input.buffer->audioDataByteSize);
                    break;
                }
            }
            // Read in the same locked section as the input, so a stop at any later moment shows up
            // as a different number.
            generation = m_generation;
        }

        updateSink();
        // Called without m_lock, so the callback may call enqueueBuffer(), stop() and other
        // methods that take it.
        for (QueueBuffer* buffer : done)
            m_callback(*this, buffer);
        if (listener) {
            for (std::size_t i = 0; i < reports.size(); ++i)
                listener(*this, property::IsRunning);
        }
        // The old decoder was set up with the old cookie. The next input makes a new one; if that
        // fails, each later input tries again.
        if (cookie)
            m_decoder.reset();
        if (resetDecoder && m_decoder)
            m_decoder->reset();
        if (!next)
            continue;

        if (!m_decoder) {
            fnd::Data currentCookie;
            {
                fnd::LockGuard guard(m_lock);
                currentCookie = m_cookie;
            }
            m_decoder = Decoder::create(m_format, currentCookie, m_output);
        }
        if (!decodeInput(*next, bytes, generation))
            continue; // stopped meanwhile: the buffer went back unplayed
        {
            fnd::LockGuard guard(m_lock);
            // A stop may fall between the last publish() and here. The same buffer could then be
            // enqueued again, and would be marked decoded with an endFrame that is not its own.
            if (generation != m_generation)
                continue;
            for (auto& input : m_inputs) {
                if (!input.decoded && input.buffer == next->buffer) {
                    input.decoded = true;
                    // If two buffers decode to 1000 and 500 frames, their ends are 1000 and 1500.
                    // One that gave no sound ends where its predecessor does and is handed back
                    // along with it.
                    input.endFrame = m_written;
                    break;
                }
            }
        }
        // An input without sound triggers no attach in publish(), but once nothing is left to
        // decode the sink is joined anyway.
        updateSink();
    }
}

bool OutputQueue::publish(const std::vector<float>& pcm, std::uint64_t generation)
{
    bool first = false;
    {
        fnd::LockGuard guard(m_lock);
        if (generation != m_generation)
            return false;
        m_pcm.insert(m_pcm.end(), pcm.begin(), pcm.end());
        m_written += pcm.size() / static_cast<std::size_t>(m_output.channels);
        first = !m_attached && !pcm.empty();
    }
    // The first sound goes to the sink as soon as it is there, not once its whole buffer is decoded.
    if (first)
        updateSink();
    return true;
}

bool OutputQueue::decodeInput(const Input& input, const fnd::Data& bytes, std::uint64_t generation)
{
    std::vector<float> pcm;
    // Without a decoder the input still counts as decoded, so its buffer is handed back. Three
    // packets add three errors; a flush mark or an undivided run adds one.
    if (!m_decoder) {
        m_decodeErrors += std::max<std::size_t>(input.packets.size(), 1);
        return true;
    }
    if (!input.buffer) {
        m_decoder->drain(pcm);
        return publish(pcm, generation);
    }
    // Only the growth during this call is added, so the total stays right when a new cookie
    // replaces the decoder.
    const std::uint64_t before = m_decoder->errorCount();
    bool kept = true;
    if (input.packets.empty()) {
        m_decoder->decode(bytes.data(), bytes.size(), pcm);
        kept = publish(pcm, generation);
    } else {
        for (const auto& packet : input.packets) {
            pcm.clear();
            m_decoder->decode(bytes.data() + packet.startOffset, packet.dataByteSize, pcm);
            // A packet may yield nothing yet, which is no failure. A refused publish() means a
            // stop came, and the remaining packets are skipped.
            if (!pcm.empty() && !(kept = publish(pcm, generation)))
                break;
        }
    }
    m_decodeErrors += m_decoder->errorCount() - before;
    return kept;
}

} // namespace audio
