/*
 * Keeps the process-wide audio session state behind one mutex and reports interruptions to the
 * listener and the observers. Setting the category or the active flag needs initialize() first,
 * while the getters, the observer list and interruptions work without it. An interruption changes
 * the flags under the lock, then deliver() posts a task to the run loop, which copies the
 * callbacks and calls them unlocked. resetForTests() moves an epoch number on, so tasks queued
 * before it do nothing.
 */
#include "audio/AudioSession.h"

#include "foundation/ResetRegistry.h"
#include "foundation/RunLoop.h"

#include <algorithm>

// Tests start every case with this shared state as it first was.
static const fnd::RegisteredReset kSharedReset {
    fnd::ResetStage::Platform, [] { audio::AudioSession::shared().resetForTests(); }};

namespace audio {

AudioSession& AudioSession::shared()
{
    static AudioSession session;
    return session;
}

OSStatus AudioSession::initialize(fnd::RunLoop* runLoop, InterruptionListener listener)
{
    fnd::LockGuard guard(m_lock);
    if (m_initialized)
        return status::AlreadyInitialized;
    m_initialized = true;
    m_runLoop = runLoop;
    m_listener = std::move(listener);
    return noErr;
}

// The property is checked before the initialized state, so an unknown one answers InvalidParameter
// even on a fresh session. The value is stored as given, without comparing it with the known
// categories.
OSStatus AudioSession::setProperty(PropertyID property, std::uint32_t value)
{
    if (property != property::AudioCategory)
        return status::InvalidParameter;
    fnd::LockGuard guard(m_lock);
    if (!m_initialized)
        return status::NotInitialized;
    m_category = value;
    return noErr;
}

std::uint32_t AudioSession::category() const
{
    fnd::LockGuard guard(m_lock);
    return m_category;
}

OSStatus AudioSession::setActive(bool active)
{
    fnd::LockGuard guard(m_lock);
    if (!m_initialized)
        return status::NotInitialized;
    m_active = active;
    m_activations.push_back(active);
    return noErr;
}

bool AudioSession::isActive() const
{
    fnd::LockGuard guard(m_lock);
    return m_active;
}

std::vector<bool> AudioSession::activations() const
{
    fnd::LockGuard guard(m_lock);
    return m_activations;
}

std::uint64_t AudioSession::addInterruptionObserver(InterruptionListener observer)
{
    fnd::LockGuard guard(m_lock);
    // Ids start at 1 and only count up, even across resetForTests(), so an old id cannot remove a
    // later observer.
    const std::uint64_t id = m_nextObserver++;
    m_observers.emplace_back(id, std::move(observer));
    return id;
}

void AudioSession::removeInterruptionObserver(std::uint64_t id)
{
    fnd::LockGuard guard(m_lock);
    std::erase_if(m_observers, [&](const auto& entry) { return entry.first == id; });
}

void AudioSession::beginInterruption()
{
    {
        fnd::LockGuard guard(m_lock);
        // A second begin without an end between them is ignored, so listeners hear one delivery
        // per change.
        if (m_interrupted)
            return;
        m_interrupted = true;
        m_active = false;
    }
    // deliver() takes m_lock itself, so the guard's block has to close first.
    deliver(BeginInterruption);
}

void AudioSession::endInterruption()
{
    {
        fnd::LockGuard guard(m_lock);
        if (!m_interrupted)
            return;
        // m_active stays false here: the session becomes active again only through
        // setActive(true).
        m_interrupted = false;
    }
    deliver(EndInterruption);
}

bool AudioSession::isInterrupted() const
{
    fnd::LockGuard guard(m_lock);
    return m_interrupted;
}

void AudioSession::deliver(std::uint32_t state)
{
    fnd::RunLoop* loop = nullptr;
    std::uint64_t epoch = 0;
    {
        fnd::LockGuard guard(m_lock);
        loop = m_runLoop ? m_runLoop : &fnd::RunLoop::main();
        epoch = m_epoch;
    }
    // The state travels by value, so each task reports its own change even if m_interrupted has
    // moved on before it runs.
    loop->post([this, state, epoch] {
        InterruptionListener listener;
        std::vector<InterruptionListener> observers;
        {
            fnd::LockGuard guard(m_lock);
            if (epoch != m_epoch)
                return;
            listener = m_listener;
            // The copies are taken when the task runs: an observer removed before then hears
            // nothing, but one removed by an earlier callback of this same delivery is still
            // called.
            for (const auto& entry : m_observers)
                observers.push_back(entry.second);
        }
        // Outside the lock: a listener may add or remove observers, or fire the next change.
        if (listener)
            listener(state);
        for (const auto& observer : observers)
            observer(state);
    });
}

void AudioSession::resetForTests()
{
    fnd::LockGuard guard(m_lock);
    m_initialized = false;
    m_runLoop = nullptr;
    m_listener = {};
    m_observers.clear();
    m_category = sessionCategory::SoloAmbientSound;
    m_active = false;
    m_interrupted = false;
    m_activations.clear();
    ++m_epoch;
}

} // namespace audio
