#pragma once

// audio::NullSink: an output device with no speaker. It plays at its sample rate on a clock (the main run
// loop's, so the virtual clock in tests and the steady clock otherwise): whenever the clock moves it pulls
// exactly the frames that time has made due, one period ahead as a device's buffer would, and records
// them. A test that advances the clock by a second hears a second of audio, starved stretches as silence,
// and can read back every frame it was given, in order.
//
// The sink has a thread of its own with a run loop on that clock; sources render on it.

#include "audio/OutputSink.h"

#include "foundation/RunLoop.h"
#include "foundation/ThreadSafety.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace audio {

class NullSink : public OutputSink, public std::enable_shared_from_this<NullSink> {
public:
    struct Options {
        PcmFormat format {};
        std::shared_ptr<fnd::Clock> clock; // none: the main run loop's clock
        std::size_t periodFrames {1024};
        bool keepRecording {true}; // false: nothing is kept (a tap still sees every block)
        // How often it looks at the clock (seconds; 0: once a period). Tests that move the virtual clock in
        // small steps look every millisecond, so that each step is played before the next.
        double pollInterval {0};
    };
    // Called on the sink's thread with every block it played, mixed.
    using Tap = std::function<void(const float* samples, std::size_t frames)>;

    static std::shared_ptr<NullSink> create(Options options);
    static std::shared_ptr<NullSink> create() { return create(Options {}); }
    ~NullSink() override;
    NullSink(const NullSink&) = delete;
    NullSink& operator=(const NullSink&) = delete;

    PcmFormat format() const override { return m_options.format; }
    void attach(std::shared_ptr<RenderSource> source) override;
    void detach(const RenderSource* source) override;
    double now() const override { return m_clock->now(); }

    void setTap(Tap tap);

    // What it played, mixed and interleaved; starved stretches are silence.
    std::vector<float> recording() const;
    std::uint64_t playedFrames() const;
    // Frames played while no source had audio for them.
    std::uint64_t silentFrames() const;
    // The most sources that gave audio for one block.
    int maxSimultaneousSources() const;
    // Frames the attached sources could give now; whether any source is attached.
    std::size_t readyFrames() const;
    bool isPlaying() const;
    // It has played everything its clock has made due (true while nothing is attached).
    bool caughtUp() const;
    void clearRecording();

protected:
    explicit NullSink(Options options);
    void startThread();

private:
    // Plays what is due; the clock's time it went by.
    double pump();
    void renderBlock(std::size_t frames) RT_REQUIRES(m_lock);

    const Options m_options;
    const std::shared_ptr<fnd::Clock> m_clock;
    mutable fnd::Mutex m_lock;
    std::vector<std::shared_ptr<RenderSource>> m_sources RT_GUARDED_BY(m_lock);
    bool m_running RT_GUARDED_BY(m_lock) {false};
    double m_runStart RT_GUARDED_BY(m_lock) {0};
    std::uint64_t m_runStartFrames RT_GUARDED_BY(m_lock) {0};
    std::uint64_t m_played RT_GUARDED_BY(m_lock) {0};
    std::uint64_t m_silent RT_GUARDED_BY(m_lock) {0};
    int m_maxSources RT_GUARDED_BY(m_lock) {0};
    std::vector<float> m_recording RT_GUARDED_BY(m_lock);
    std::vector<float> m_block RT_GUARDED_BY(m_lock);
    Tap m_tap RT_GUARDED_BY(m_lock);

    std::thread m_thread;
    std::atomic<fnd::RunLoop*> m_loop {nullptr};
    std::atomic<bool> m_quit {false};
};

} // namespace audio
