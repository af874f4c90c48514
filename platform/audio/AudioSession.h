#pragma once

// audio::AudioSession: the process's one audio session: its category, whether it is active, and the
// interruptions (a call coming in, an alarm) that take the sound away from it and give it back. The
// interruption listener given at initialize() and every observer hear each change on the session's run
// loop (the main loop unless initialize() named another), on a later turn than the one that caused it.
// Nothing on this machine interrupts by itself: tests and the runner fire beginInterruption() and
// endInterruption().

#include "audio/AudioTypes.h"

#include "foundation/ThreadSafety.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace fnd {
class RunLoop;
}

namespace audio {

class AudioSession {
public:
    enum InterruptionState : std::uint32_t { EndInterruption = 0, BeginInterruption = 1 };
    using InterruptionListener = std::function<void(std::uint32_t state)>;

    static AudioSession& shared();

    // The first call keeps the run loop (none: the main loop) and the listener; later calls change nothing
    // and answer AlreadyInitialized.
    OSStatus initialize(fnd::RunLoop* runLoop, InterruptionListener listener);
    // Only 'acat'.
    OSStatus setProperty(PropertyID property, std::uint32_t value);
    std::uint32_t category() const;
    OSStatus setActive(bool active);
    bool isActive() const;
    // Each call to setActive, in order (what tests read).
    std::vector<bool> activations() const;

    // Observers besides the listener (the whole-file players); the id removes one.
    std::uint64_t addInterruptionObserver(InterruptionListener observer);
    void removeInterruptionObserver(std::uint64_t id);

    // An interruption begins or ends: the session turns inactive at its start, and everyone hears of it.
    void beginInterruption();
    void endInterruption();
    bool isInterrupted() const;

    // Back to a session nobody has initialised (between tests).
    void resetForTests();

private:
    AudioSession() = default;
    void deliver(std::uint32_t state);

    mutable fnd::Mutex m_lock;
    bool m_initialized RT_GUARDED_BY(m_lock) {false};
    fnd::RunLoop* m_runLoop RT_GUARDED_BY(m_lock) {nullptr};
    InterruptionListener m_listener RT_GUARDED_BY(m_lock);
    std::vector<std::pair<std::uint64_t, InterruptionListener>> m_observers RT_GUARDED_BY(m_lock);
    std::uint64_t m_nextObserver RT_GUARDED_BY(m_lock) {1};
    std::uint32_t m_category RT_GUARDED_BY(m_lock) {sessionCategory::SoloAmbientSound};
    bool m_active RT_GUARDED_BY(m_lock) {false};
    bool m_interrupted RT_GUARDED_BY(m_lock) {false};
    std::vector<bool> m_activations RT_GUARDED_BY(m_lock);
    std::uint64_t m_epoch RT_GUARDED_BY(m_lock) {0}; // a reset drops deliveries already queued
};

} // namespace audio
