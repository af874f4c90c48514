/*
 * Stands in for an audio device: a thread with its own run loop watches a clock and renders the
 * attached sources in blocks as fast as that clock says they would be played. The blocks can be
 * recorded and passed to a tap, and counters tell what was played. m_lock guards the sources,
 * counters and recording, m_loopLock the pointer to the thread's loop, and the two are not held
 * together. One sink is shared by the process, made on first use and replaceable.
 */
#include "audio/NullSink.h"
#include "foundation/ResetRegistry.h"

#include <algorithm>
#include <cmath>

// Tests start every case with this shared state as it first was.
static const fnd::RegisteredReset kSharedReset {
    fnd::ResetStage::Platform, [] { audio::OutputSink::setShared(nullptr); }};

namespace audio {

namespace {

fnd::Mutex& sharedLock()
{
    // A local static is built on first use, so the lock is ready even for a caller that runs
    // during static initialisation.
    static fnd::Mutex lock;
    return lock;
}

std::shared_ptr<OutputSink>& sharedSink()
{
    static std::shared_ptr<OutputSink> sink;
    return sink;
}

} // namespace

std::shared_ptr<OutputSink> OutputSink::shared()
{
    // Held while the sink is made, so two first callers cannot make one each.
    fnd::LockGuard guard(sharedLock());
    auto& sink = sharedSink();
    if (!sink)
        sink = NullSink::create();
    return sink;
}

void OutputSink::setShared(std::shared_ptr<OutputSink> sink)
{
    // Declared before the guard so that it is destroyed after it: if this was the last owner, the
    // old sink's destructor joins its thread with the shared lock already released.
    std::shared_ptr<OutputSink> previous;
    fnd::LockGuard guard(sharedLock());
    previous = std::exchange(sharedSink(), std::move(sink));
}

std::shared_ptr<NullSink> NullSink::create(Options options)
{
    std::shared_ptr<NullSink> sink(new NullSink(std::move(options)));
    // Started once the constructor is done, so the thread sees a complete object. It holds a plain
    // this and does not keep the sink alive; the destructor joins it instead.
    sink->startThread();
    return sink;
}

NullSink::NullSink(Options options)
    : m_options(std::move(options))
    , m_clock(m_options.clock ? m_options.clock : fnd::RunLoop::main().clock())
{
}

void NullSink::startThread()
{
    m_thread = std::thread([this] {
        auto& loop = fnd::RunLoop::current();
        loop.setClock(m_clock);
        // Without an interval of its own the sink looks once per period: 1024 frames at 44100 Hz
        // make about 23 ms.
        const double interval = m_options.pollInterval > 0
            ? m_options.pollInterval
            : static_cast<double>(m_options.periodFrames) / static_cast<double>(m_options.format.sampleRate);
        // Keeps the loop from running dry; the waits below are what pace the sink.
        const auto keepAlive = loop.scheduleTimer(3600, true, [](fnd::Timer&) {});
        {
            fnd::LockGuard guard(m_loopLock);
            m_loop = &loop;
        }
        while (!m_quit) {
            // The next look is due one interval after the time this one saw, so that a clock moved just after
            // it is still noticed.
            const double seen = pump();
            loop.runUntil(seen + interval);
        }
        keepAlive->invalidate();
        // Cleared under the lock, so attach and the destructor cannot reach for the loop once the
        // thread is leaving.
        fnd::LockGuard guard(m_loopLock);
        m_loop = nullptr;
    });
}

NullSink::~NullSink()
{
    {
        fnd::LockGuard guard(m_loopLock);
        // Set even when the thread has not published its loop yet; it then finds the flag before
        // its first round. The lock must be released before the join, because the thread takes it
        // once more on its way out.
        m_quit = true;
        if (m_loop)
            m_loop->stop();
    }
    if (m_thread.joinable())
        m_thread.join();
}

void NullSink::attach(std::shared_ptr<RenderSource> source)
{
    {
        fnd::LockGuard guard(m_lock);
        // Attaching the same source twice has no effect, so it is not rendered twice per block.
        if (std::find(m_sources.begin(), m_sources.end(), source) != m_sources.end())
            return;
        m_sources.push_back(std::move(source));
    }
    // A device takes its first block at once: the sink's loop wakes and looks.
    fnd::LockGuard guard(m_loopLock);
    if (m_loop)
        m_loop->post([] {});
}

void NullSink::detach(const RenderSource* source)
{
    // pump holds this lock while it renders, so once detach returns the source is not rendered
    // again unless it is reattached.
    fnd::LockGuard guard(m_lock);
    std::erase_if(m_sources, [&](const auto& s) { return s.get() == source; });
    // Ends the run, so the time without sources is not made up when the next one is attached.
    if (m_sources.empty())
        m_running = false;
}

void NullSink::setTap(Tap tap)
{
    fnd::LockGuard guard(m_lock);
    m_tap = std::move(tap);
}

double NullSink::pump()
{
    fnd::LockGuard guard(m_lock);
    const double now = m_clock->now();
    if (m_sources.empty()) {
        m_running = false;
        return now;
    }
    if (!m_running) {
        m_running = true;
        m_runStart = now;
        // A new run counts on from the frames already played, while its time starts at now.
        m_runStartFrames = m_played;
    }
    const auto elapsed = static_cast<std::uint64_t>(
        std::floor(std::max(0.0, now - m_runStart) * m_options.format.sampleRate + 1e-6));
    // One period is rendered ahead of the clock. At 44100 Hz with 1024-frame periods the first
    // look renders 1024; 0.1 s later due is 4410 + 1024 = 5434, which takes four full blocks and
    // one of 314.
    const std::uint64_t due = m_runStartFrames + elapsed + m_options.periodFrames;
    while (m_played < due && !m_sources.empty())
        renderBlock(
            static_cast<std::size_t>(std::min<std::uint64_t>(m_options.periodFrames, due - m_played)));
    return now;
}

// Called from pump with m_lock held. The sources get the same zeroed block one after another.
void NullSink::renderBlock(std::size_t frames)
{
    const auto channels = static_cast<std::size_t>(m_options.format.channels);
    m_block.assign(frames * channels, 0.0f);
    int sounding = 0;
    std::size_t audible = 0;
    for (const auto& source : m_sources) {
        const std::size_t real = source->render(m_block.data(), frames);
        if (real > 0)
            ++sounding;
        audible = std::max(audible, real);
    }
    m_maxSources = std::max(m_maxSources, sounding);
    // A frame is silent when no source filled it: if two sources give 1000 and 600 of 1024 frames,
    // 24 are added.
    m_silent += frames - audible;
    if (m_options.keepRecording)
        m_recording.insert(m_recording.end(), m_block.begin(), m_block.end());
    if (m_tap)
        m_tap(m_block.data(), frames);
    m_played += frames;
}

std::vector<float> NullSink::recording() const
{
    fnd::LockGuard guard(m_lock);
    return m_recording;
}

std::uint64_t NullSink::playedFrames() const
{
    fnd::LockGuard guard(m_lock);
    return m_played;
}

std::uint64_t NullSink::silentFrames() const
{
    fnd::LockGuard guard(m_lock);
    return m_silent;
}

int NullSink::maxSimultaneousSources() const
{
    fnd::LockGuard guard(m_lock);
    return m_maxSources;
}

std::size_t NullSink::readyFrames() const
{
    fnd::LockGuard guard(m_lock);
    std::size_t ready = 0;
    for (const auto& source : m_sources)
        ready = std::max(ready, source->readyFrames());
    return ready;
}

bool NullSink::caughtUp() const
{
    fnd::LockGuard guard(m_lock);
    if (m_sources.empty())
        return true;
    // There are sources, but no pump has begun their run yet, so their first block is still to
    // come.
    if (!m_running)
        return false;
    // The same sum as in pump, and the two must change together, or this would report a wrong
    // state.
    const auto elapsed = static_cast<std::uint64_t>(
        std::floor(std::max(0.0, m_clock->now() - m_runStart) * m_options.format.sampleRate + 1e-6));
    return m_played >= m_runStartFrames + elapsed + m_options.periodFrames;
}

bool NullSink::isPlaying() const
{
    fnd::LockGuard guard(m_lock);
    // Tells that a source is attached, even one that renders nothing.
    return !m_sources.empty();
}

void NullSink::clearRecording()
{
    fnd::LockGuard guard(m_lock);
    m_recording.clear();
    m_played = 0;
    m_silent = 0;
    m_maxSources = 0;
    // Makes the next pump begin a new run at the current time. With m_played back at 0 and the old
    // run kept, it would render the whole time since that run began again.
    m_running = false;
}

} // namespace audio
