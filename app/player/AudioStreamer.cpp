/*
 * Plays one audio URL by moving bytes from a cache file through a stream parser into a ring of
 * output queue buffers. start spawns one thread whose run loop reads the cache; parsed packets
 * fill a buffer, which is queued, and the thread then blocks until the next one is free. The
 * queue's callbacks give buffers back and report when sound starts or ends. m_lock guards the
 * playback state, queueBuffersMutex the buffer flags and m_loopLock the loop pointer; m_lock may
 * be held while taking either of the others, never the reverse. Seeks are only requested from
 * outside and are carried out by the thread.
 */
#include "player/AudioStreamer.h"

#include "player/AudioStreamerCacheFile.h"

#include "audio/AudioSession.h"
#include "audio/FileStream.h"
#include "audio/OutputQueue.h"

#include "foundation/Bundle.h"
#include "foundation/NotificationCenter.h"
#include "foundation/ResetRegistry.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

namespace {

// The loop is turned in slices of this length, so that a seek and the buffering check run at least so often.
constexpr double kRunLoopSlice = 0.15;
// Reads run when bytes arrive and when a buffer comes back; this timer only catches the rest (an idle
// cache to restart, the end of play).
constexpr double kReadTimerInterval = 0.05;
// Stored as the bit rate when packets arrive and none was set. calculatedBitRateLocked returns it
// only while neither the format nor counted packets give a rate.
constexpr std::uint32_t kBitRatePlaceholder = 0xFFFFFFFFu;

// How long a cache may sit without a running fetch before handleReadFromCache starts one again;
// 0.3 s is six periods of the read timer.
constexpr double kIdleRestartSeconds = 0.3;

// A function-local static is built on first use, so code that runs during static initialisation
// can call this. It is atomic because streamer threads read it while another thread may set it.
std::atomic<double>& idleRestartSeconds()
{
    static std::atomic<double> seconds {kIdleRestartSeconds};
    return seconds;
}

// Tests start every case with the delay as it first was.
const fnd::RegisteredReset kSharedReset {
    fnd::ResetStage::Application, [] { idleRestartSeconds() = kIdleRestartSeconds; }};

// Holds streamers weakly, so being listed keeps none alive. The bare pointer beside each weak one
// is the key for removal: in the destructor the weak pointer has already expired and could not be
// matched.
struct Registry {
    fnd::Mutex lock;
    std::vector<std::pair<const AudioStreamer*, std::weak_ptr<AudioStreamer>>> streamers RT_GUARDED_BY(lock);
};

Registry& registry()
{
    static Registry instance;
    return instance;
}

bool onMainThread()
{
    return fnd::RunLoop::main().isCurrent();
}

void interruptionListener(std::uint32_t state)
{
    // Loops over strong references taken from the list. The registry's lock is free again by then,
    // so a streamer whose last reference is dropped here can still remove itself.
    for (const auto& streamer : AudioStreamer::audioStreamers())
        streamer->handleInterruptionChangeToState(state);
}

} // namespace

// ---- Class operations -----------------------------------------------------------------------------------

std::string AudioStreamer::stringForErrorCode(std::int32_t code)
{
    switch (code) {
    case AS_NO_ERROR:
        return "No error.";
    case AS_FILE_STREAM_GET_PROPERTY_FAILED:
        return "File stream get property failed.";
    case AS_FILE_STREAM_SEEK_FAILED:
        return "File stream seek failed.";
    case AS_FILE_STREAM_PARSE_BYTES_FAILED:
        return "Parse bytes failed.";
    case AS_FILE_STREAM_OPEN_FAILED:
        return "Open audio file stream failed.";
    case AS_FILE_STREAM_CLOSE_FAILED:
        return "Close audio file stream failed.";
    case AS_AUDIO_DATA_NOT_FOUND:
        return "No audio data found.";
    case AS_AUDIO_QUEUE_CREATION_FAILED:
        return "Audio queue creation failed.";
    case AS_AUDIO_QUEUE_BUFFER_ALLOCATION_FAILED:
        return "Audio buffer allocation failed.";
    case AS_AUDIO_QUEUE_ENQUEUE_FAILED:
        return "Queueing of audio buffer failed.";
    case AS_AUDIO_QUEUE_ADD_LISTENER_FAILED:
        return "Audio queue add listener failed.";
    case AS_AUDIO_QUEUE_REMOVE_LISTENER_FAILED:
        return "Audio queue remove listener failed.";
    case AS_AUDIO_QUEUE_START_FAILED:
        return "Audio queue start failed.";
    case AS_AUDIO_QUEUE_BUFFER_MISMATCH:
        return "Audio queue buffers don't match.";
    case AS_AUDIO_QUEUE_PAUSE_FAILED:
    case AS_AUDIO_QUEUE_DISPOSE_FAILED:
        return "Audio queue dispose failed.";
    case AS_AUDIO_QUEUE_STOP_FAILED:
        return "Audio queue stop failed.";
    case AS_AUDIO_QUEUE_FLUSH_FAILED:
        return "Audio queue flush failed.";
    case AS_GET_AUDIO_TIME_FAILED:
        return "Audio queue get current time failed.";
    case AS_AUDIO_BUFFER_TOO_SMALL:
        return "Audio packets are larger than kAQDefaultBufSize.";
    case AS_NETWORK_CONNECTION_FAILED:
        return "Network connection failed";
    default:
        return "Audio playback failed";
    }
}

// The match is case-sensitive and expects no dot: "mp3" gives MP3, while "MP3" falls through to
// the AAC hint. An empty extension gives 0, which names no type.
audio::FileTypeID AudioStreamer::hintForFileExtension(std::string_view extension)
{
    using namespace audio::fileType;
    if (extension == "mp3" || extension == "wma")
        return MP3;
    if (extension == "wav")
        return WAVE;
    if (extension == "aifc")
        return AIFC;
    if (extension == "aiff")
        return AIFF;
    if (extension == "m4a" || extension == "m4r")
        return M4A;
    if (extension == "mp4")
        return MPEG4;
    if (extension == "caf")
        return CAF;
    if (extension == "aac")
        return AAC_ADTS;
    if (extension == "ac3")
        return AC3;
    if (extension.empty())
        return 0;
    return AAC_ADTS;
}

void AudioStreamer::setIdleRestartDelay(double seconds)
{
    idleRestartSeconds() = seconds;
}

double AudioStreamer::idleRestartDelay()
{
    return idleRestartSeconds();
}

void AudioStreamer::addAudioStreamer(const std::shared_ptr<AudioStreamer>& streamer)
{
    auto& r = registry();
    fnd::LockGuard guard(r.lock);
    r.streamers.emplace_back(streamer.get(), streamer);
}

void AudioStreamer::removeAudioStreamer(const AudioStreamer* streamer)
{
    auto& r = registry();
    fnd::LockGuard guard(r.lock);
    std::erase_if(r.streamers, [&](const auto& entry) { return entry.first == streamer; });
}

std::vector<std::shared_ptr<AudioStreamer>> AudioStreamer::audioStreamers()
{
    auto& r = registry();
    std::vector<std::shared_ptr<AudioStreamer>> alive;
    fnd::LockGuard guard(r.lock);
    // Expired entries are skipped, not erased; each streamer's destructor takes its own entry out.
    for (const auto& entry : r.streamers) {
        if (auto streamer = entry.second.lock())
            alive.push_back(std::move(streamer));
    }
    return alive;
}

// ---- Life -----------------------------------------------------------------------------------------------

std::shared_ptr<AudioStreamer> AudioStreamer::initWithURL(const std::string& url)
{
    // The streamer must be owned by a shared_ptr before it is used, because start and setState
    // call shared_from_this.
    auto streamer = std::make_shared<AudioStreamer>(Token {}, url);
    streamer->cacheFile = AudioStreamerCacheFile::cacheFileWithURL(url);
    // The cache's lock is never taken under the streamer's (the read tick holds them the other way round).
    const std::int64_t size = streamer->cacheFile ? streamer->cacheFile->fileSize() : 0;
    {
        fnd::LockGuard guard(streamer->m_lock);
        streamer->fileLength = size;
    }
    addAudioStreamer(streamer);
    return streamer;
}

AudioStreamer::AudioStreamer(Token, std::string url)
    : m_url(std::move(url))
{
}

// The running thread holds its own reference, so when this runs the thread body has ended or never
// began, and stop has nothing to wait for. The last reference can be dropped on that very thread,
// and a thread cannot join itself.
AudioStreamer::~AudioStreamer()
{
    stop();
    removeAudioStreamer(this);
    if (internalThread.joinable()) {
        if (internalThread.get_id() == std::this_thread::get_id())
            internalThread.detach(); // the thread let go of the last reference on its way out
        else
            internalThread.join();
    }
}

// ---- Main-thread operations -----------------------------------------------------------------------------

void AudioStreamer::start()
{
    // Resuming waits until the lock is released, because pause takes m_lock itself.
    bool resume = false;
    {
        fnd::LockGuard guard(m_lock);
        if (m_state == AS_PAUSED) {
            resume = true;
        } else if (m_state == AS_INITIALIZED && !m_threadStarted) {
            // A streamer plays once: its cache and parser are gone after its thread.
            m_threadStarted = true;
            setState(AS_STARTING_FILE_THREAD);
            {
                // Set before the thread exists, so a stop that follows at once already waits for
                // it.
                fnd::LockGuard threadGuard(internalThreadMutex);
                m_threadRunning = true;
            }
            // The thread owns a reference to the streamer, so the object outlives startInternal
            // even if every other owner lets go.
            internalThread = std::thread([self = shared_from_this()] { self->startInternal(); });
        }
    }
    postPendingNotifications();
    if (resume)
        pause();
}

// A toggle: a playing streamer pauses, a paused one plays on, and other states are left alone.
// start and the end of an interruption use it to resume.
void AudioStreamer::pause()
{
    {
        fnd::LockGuard guard(m_lock);
        if (m_state == AS_PLAYING && audioQueue) {
            err = audioQueue->pause();
            if (err)
                failWithErrorCode(AS_AUDIO_QUEUE_PAUSE_FAILED);
            else
                setState(AS_PAUSED);
        } else if (m_state == AS_PAUSED && audioQueue) {
            err = audioQueue->start();
            if (err)
                failWithErrorCode(AS_AUDIO_QUEUE_START_FAILED);
            else
                setState(AS_PLAYING);
        }
    }
    postPendingNotifications();
    wakeThread();
}

// Ends playback from whatever state it is in and, unless called on the streamer's own thread,
// blocks until that thread has finished its teardown. Before a start it returns at once, as no
// thread is running.
void AudioStreamer::stop()
{
    {
        fnd::LockGuard guard(m_lock);
        if (m_state != AS_INITIALIZED) {
            // Whatever it was doing (playing out the end, failing), a stop ends it now.
            const bool queued = m_state == AS_WAITING_FOR_QUEUE_TO_START || m_state == AS_PLAYING
                || m_state == AS_BUFFERING || m_state == AS_PAUSED;
            if (audioQueue && queued) {
                // A user stop makes runLoopShouldExitLocked true in every state, so the thread
                // leaves without waiting for the queue to report that it has halted.
                setState(AS_STOPPING);
                stopReasonValue = AS_STOPPING_USER_ACTION;
                audioQueue->pause();
                audioQueue->stop(false);
            } else if (m_state == AS_STOPPING) {
                // Already stopping for a seek, the end or an error: only the reason changes, which
                // makes a seek's temporary stop final.
                stopReasonValue = AS_STOPPING_USER_ACTION;
            } else {
                // No queued sound to halt here. If the thread has not run yet, startInternal finds
                // that the state is no longer AS_STARTING_FILE_THREAD and does no work.
                setState(AS_STOPPED);
                stopReasonValue = AS_STOPPING_USER_ACTION;
            }
            if (cacheFile)
                cacheFile->setShouldStop(true);
        }
        // A seek still pending would overwrite the stop reason with AS_STOPPING_TEMPORARILY and
        // undo the stop, so it is dropped.
        seekWasRequested = false;
        // setState worked out the exit flag before the new reason was stored, so it is worked out
        // again.
        updateExitFlag();
    }
    {
        // The thread may be blocked in waitForFreeFillBuffer. Taking the mutex first means it
        // either sees the exit flag before it sleeps or is already asleep and gets the wake-up.
        fnd::LockGuard buffers(queueBuffersMutex);
        queueBufferReadyCondition.notify_all();
    }
    postPendingNotifications();
    wakeThread();
    // On the streamer's own thread the wait below could never end, because only that thread clears
    // m_threadRunning.
    if (m_threadID.load() == std::this_thread::get_id())
        return;
    fnd::UniqueLock wait(internalThreadMutex);
    // internalThreadLock is the condition variable, and internalThreadMutex is the mutex that
    // guards m_threadRunning.
    wait.wait(internalThreadLock, [&] {
        internalThreadMutex.assertHeld();
        return !m_threadRunning;
    });
}

// Only notes the request; runThreadLoop carries it out. Of several seeks made before the thread
// looks, the last one wins. Times out of range are accepted here, since internalSeekToTime limits
// the byte position.
void AudioStreamer::seekToTime(double newSeekTime)
{
    {
        fnd::LockGuard guard(m_lock);
        seekWasRequested = true;
        requestedSeekTime = newSeekTime;
    }
    wakeThread();
}

double AudioStreamer::progress()
{
    double result = 0;
    {
        fnd::LockGuard guard(m_lock);
        result = progressLocked();
    }
    // progressLocked can fail the streamer and so change its state; the notification goes out
    // here, once the lock is free.
    postPendingNotifications();
    return result;
}

// Needs m_lock. Outside the sounding states, or without a queue, it gives the last position that
// was read, so the value does not fall back to 0 during a wait.
double AudioStreamer::progressLocked()
{
    const bool reads
        = m_state == AS_PLAYING || m_state == AS_BUFFERING || m_state == AS_STOPPING || m_state == AS_PAUSED;
    if (sampleRate > 0 && (!isFinishingLocked() || m_state == AS_STOPPING) && reads && audioQueue) {
        audio::AudioTimeStamp queueTime;
        err = audioQueue->getCurrentTime(queueTime);
        // A stopped queue has no current time. That is not an error, so the last known position
        // stands.
        if (err == audio::status::QueueStopped)
            return lastProgress;
        if (err) {
            failWithErrorCode(AS_GET_AUDIO_TIME_FAILED);
            return lastProgress;
        }
        // A pending seek already shows its requested time, so the position does not jump back
        // first. Otherwise the queue's samples are added to the seek point: after a seek to 60 s,
        // 88200 samples at 44100 Hz give 62 s.
        double value = seekWasRequested ? requestedSeekTime : seekTime + queueTime.sampleTime / sampleRate;
        value = std::max(value, 0.0);
        lastProgress = value;
        return value;
    }
    return lastProgress;
}

double AudioStreamer::duration()
{
    fnd::LockGuard guard(m_lock);
    return durationLocked();
}

double AudioStreamer::durationLocked() const
{
    const std::uint32_t rate = calculatedBitRateLocked();
    if (rate == 0 || fileLength == 0)
        return 0;
    // Audio bytes over bytes per second: 4000000 bytes at 128000 bits per second (16000 bytes)
    // last 250 s. An unknown rate or length gives 0, which callers comparing it with the progress
    // read as already passed.
    return static_cast<double>(fileLength - dataOffset) / (rate / 8.0);
}

std::uint32_t AudioStreamer::calculatedBitRate()
{
    fnd::LockGuard guard(m_lock);
    return calculatedBitRateLocked();
}

// Takes the first rate it can get: from a constant-rate format, from the average counted packet,
// or the stored value. PCM with 4 bytes and 1 frame per packet at 44100 Hz gives 8 * 4 * 44100 =
// 1411200 bits per second.
std::uint32_t AudioStreamer::calculatedBitRateLocked() const
{
    // A constant-rate format (PCM) gives no packet descriptions to count: its rate is in its format.
    if (asbd.bytesPerPacket > 0 && asbd.framesPerPacket > 0 && asbd.sampleRate > 0)
        return static_cast<std::uint32_t>(8.0 * asbd.bytesPerPacket * asbd.sampleRate / asbd.framesPerPacket);
    // An average packet of 417 bytes holding 1152 frames at 44100 Hz lasts about 0.0261 s, which
    // gives 127706 bits per second. handleAudioPackets stops counting at a fixed number of
    // packets, so the estimate then settles.
    if (packetDuration > 0 && processedPacketsCount > 0) {
        const double averagePacket = static_cast<double>(processedPacketsSizeTotal / processedPacketsCount);
        return static_cast<std::uint32_t>(8.0 * averagePacket / packetDuration);
    }
    return bitRateValue;
}

bool AudioStreamer::isWaiting()
{
    fnd::LockGuard guard(m_lock);
    // A finishing streamer counts as waiting until teardown puts it back to AS_INITIALIZED, except
    // while it is in AS_STOPPING.
    if (isFinishingLocked())
        return m_state != AS_STOPPING;
    return m_state == AS_STARTING_FILE_THREAD || m_state == AS_WAITING_FOR_DATA
        || m_state == AS_WAITING_FOR_QUEUE_TO_START || m_state == AS_BUFFERING;
}

bool AudioStreamer::isFinishing()
{
    fnd::LockGuard guard(m_lock);
    return isFinishingLocked();
}

// True after an error or a final stop, until the state is AS_INITIALIZED again. A stop made for a
// seek does not count, so packets from the new position are still accepted.
bool AudioStreamer::isFinishingLocked() const
{
    if (errorCodeValue != AS_NO_ERROR)
        return m_state != AS_INITIALIZED;
    return (m_state == AS_STOPPING || m_state == AS_STOPPED) && stopReasonValue != AS_STOPPING_TEMPORARILY;
}

bool AudioStreamer::runLoopShouldExit()
{
    fnd::LockGuard guard(m_lock);
    return runLoopShouldExitLocked();
}

// Stricter than isFinishingLocked at the end of play: AS_STOPPING with an end-of-file reason keeps
// the loop running until the queue has halted and the state is AS_STOPPED. An error or a user stop
// ends the loop in any state.
bool AudioStreamer::runLoopShouldExitLocked() const
{
    if (errorCodeValue != AS_NO_ERROR)
        return true;
    if (m_state == AS_STOPPED)
        return stopReasonValue != AS_STOPPING_TEMPORARILY;
    return stopReasonValue == AS_STOPPING_USER_ACTION;
}

bool AudioStreamer::isAudioQueuePlaying()
{
    fnd::LockGuard guard(m_lock);
    // An unknown duration is 0, so this stays false until both a rate and a length are known.
    return audioQueue && m_state == AS_PLAYING && progressLocked() < durationLocked();
}

std::int32_t AudioStreamer::state()
{
    fnd::LockGuard guard(m_lock);
    return m_state;
}

std::int32_t AudioStreamer::stopReason()
{
    fnd::LockGuard guard(m_lock);
    return stopReasonValue;
}

std::int32_t AudioStreamer::errorCode()
{
    fnd::LockGuard guard(m_lock);
    return errorCodeValue;
}

// Leaves m_state as it is; any code but AS_NO_ERROR still makes the thread leave through the exit
// flag.
void AudioStreamer::setErrorCode(std::int32_t code)
{
    fnd::LockGuard guard(m_lock);
    errorCodeValue = code;
    updateExitFlag();
}

std::uint32_t AudioStreamer::bitRate()
{
    fnd::LockGuard guard(m_lock);
    return bitRateValue;
}

void AudioStreamer::setBitRate(std::uint32_t rate)
{
    fnd::LockGuard guard(m_lock);
    bitRateValue = rate;
}

// Counts the read ticks that found the cache without a running fetch; it goes back to 0 when the
// fetch is restarted.
std::int32_t AudioStreamer::waitCount()
{
    return m_waitCount;
}

void AudioStreamer::presentAlertWithTitle(const std::string& title, const std::string& message)
{
    // The posted alert does not keep the streamer alive. If the streamer is gone by then, the
    // alert is still shown, with a null delegate.
    std::weak_ptr<AudioStreamer> weak = weak_from_this();
    auto show = [weak, title, message] {
        auto self = weak.lock();
        ui::AlertView::create(title, message, self, fnd::L("OK"))->show();
    };
    if (onMainThread())
        show();
    else
        fnd::RunLoop::main().post(show);
}

void AudioStreamer::handleInterruptionChangeToState(std::uint32_t inInterruptionState)
{
    if (inInterruptionState == audio::AudioSession::BeginInterruption) {
        if (isPlaying()) {
            pause();
            fnd::LockGuard guard(m_lock);
            // Remembers that the interruption paused the sound, not the user. When the
            // interruption ends, only such a streamer is resumed.
            pausedByInterruption = true;
        }
        return;
    }
    audio::AudioSession::shared().setActive(true);
    bool resume = false;
    {
        fnd::LockGuard guard(m_lock);
        resume = m_state == AS_PAUSED && pausedByInterruption;
        if (resume)
            pausedByInterruption = false;
    }
    if (resume)
        pause();
}

// ---- State ----------------------------------------------------------------------------------------------

void AudioStreamer::setState(std::int32_t state)
{
    if (m_state == state)
        return;
    m_state = state;
    updateExitFlag();
    // On the main thread the notification is only counted; start, pause, stop and progress send it
    // through postPendingNotifications after they have released m_lock.
    if (onMainThread()) {
        ++m_pendingMainPosts;
        return;
    }
    // Listeners read the state when the post arrives; the post keeps the streamer alive until then.
    fnd::RunLoop::main().post([self = shared_from_this()] {
        fnd::NotificationCenter::defaultCenter().post(ASStatusChangedNotification, self.get());
    });
}

void AudioStreamer::setStateQuietly(std::int32_t state)
{
    m_state = state;
    updateExitFlag();
}

void AudioStreamer::postPendingNotifications()
{
    int count = 0;
    {
        fnd::LockGuard guard(m_lock);
        // Takes the count and clears it in one step under the lock, so no notification is sent
        // twice. After several changes in a row, each post finds listeners reading the latest
        // state.
        count = std::exchange(m_pendingMainPosts, 0);
    }
    // Outside the lock: a listener reads the streamer.
    for (int i = 0; i < count; ++i)
        fnd::NotificationCenter::defaultCenter().post(ASStatusChangedNotification, this);
}

// Mirrors runLoopShouldExitLocked in an atomic flag, which can be read without m_lock. The wait in
// waitForFreeFillBuffer needs that: it holds queueBuffersMutex, and taking m_lock there would
// reverse the lock order.
void AudioStreamer::updateExitFlag()
{
    const bool exit = runLoopShouldExitLocked();
    // exchange returns the previous value, so waiters are woken only when the flag goes from false
    // to true.
    if (m_shouldExit.exchange(exit) == exit || !exit)
        return;
    fnd::LockGuard buffers(queueBuffersMutex);
    queueBufferReadyCondition.notify_all();
}

void AudioStreamer::failWithErrorCode(std::int32_t code)
{
    // The first error is kept; later ones are often its consequences and must not replace it.
    // Callers hold m_lock.
    if (errorCodeValue != AS_NO_ERROR)
        return;
    errorCodeValue = code;
    // Only a queue that plays or is held needs halting. In other states the error code alone ends
    // the loop, and teardown does the rest.
    if (m_state == AS_PLAYING || m_state == AS_BUFFERING || m_state == AS_PAUSED) {
        setState(AS_STOPPING);
        stopReasonValue = AS_STOPPING_ERROR;
        if (audioQueue) {
            audioQueue->pause();
            audioQueue->stop(false);
        }
    }
    updateExitFlag();
    wakeThread();
}

// ---- The streamer's thread ------------------------------------------------------------------------------

void AudioStreamer::startInternal()
{
    // Stored first, so that a stop called from this thread is recognised and does not wait for
    // itself.
    m_threadID = std::this_thread::get_id();
    auto& loop = fnd::RunLoop::current();
    bool proceed = false;
    {
        fnd::LockGuard guard(m_lock);
        proceed = m_state == AS_STARTING_FILE_THREAD;
        if (!proceed)
            setState(AS_INITIALIZED); // stopped before the thread ran
    }
    if (proceed) {
        auto& session = audio::AudioSession::shared();
        session.initialize(nullptr, &interruptionListener);
        session.setProperty(audio::property::AudioCategory, audio::sessionCategory::MediaPlayback);
        session.setActive(true);
        {
            // From here on scheduleTick can post to this loop; until now it returned without doing
            // anything.
            fnd::LockGuard guard(m_loopLock);
            m_loop = &loop;
        }
        // The timer captures a bare this: the thread's reference keeps the streamer alive, and
        // teardown invalidates the timer on the same thread.
        m_readTimer
            = loop.scheduleTimer(kReadTimerInterval, true, [this](fnd::Timer&) { handleReadFromCache(); });
        m_reading = true;
        if (cacheFile) {
            // The streamer owns the cache's shared pointer, so a strong reference back from the
            // observer would keep both alive for ever.
            std::weak_ptr<AudioStreamer> weak = weak_from_this();
            cacheFile->setDataObserver([weak] {
                if (auto self = weak.lock())
                    self->scheduleTick();
            });
            openCacheAtPosition(0);
        } else {
            // A local file no cache could be made for: nothing to play.
            fnd::LockGuard guard(m_lock);
            failWithErrorCode(AS_AUDIO_DATA_NOT_FOUND);
        }
        scheduleTick();
        runThreadLoop();
        teardown();
    }
    {
        // Cleared only after teardown, so when stop returns, the queue, the parser and the cache's
        // work have been let go.
        fnd::LockGuard threadGuard(internalThreadMutex);
        m_threadRunning = false;
    }
    internalThreadLock.notify_all();
}

void AudioStreamer::runThreadLoop()
{
    auto& loop = fnd::RunLoop::current();
    for (;;) {
        const bool ran = loop.runUntil(loop.now() + kRunLoopSlice);
        std::optional<std::int64_t> seekTo;
        {
            fnd::LockGuard guard(m_lock);
            if (seekWasRequested) {
                // The new byte position is worked out under m_lock, but the cache is opened after
                // the lock is released, because the cache's lock has to be taken first. Without a
                // known rate or length there is no position, and the request is dropped.
                seekTo = internalSeekToTime(requestedSeekTime);
                seekWasRequested = false;
            }
        }
        if (seekTo) {
            openCacheAtPosition(*seekTo);
            scheduleTick();
        }
        checkBuffering();
        if (m_shouldExit || !ran)
            return;
    }
}

// Sources of new work go first (timer, loop pointer, cache observer), then the parser and the
// queue. AS_INITIALIZED is set last, because it tells everyone else that the streamer is no longer
// busy.
void AudioStreamer::teardown()
{
    invalidateReadTimer();
    {
        // Queue and cache callbacks may still call scheduleTick; with no loop stored they post
        // nothing.
        fnd::LockGuard guard(m_loopLock);
        m_loop = nullptr;
    }
    if (cacheFile) {
        cacheFile->setDataObserver({});
        cacheFile->stopWork();
    }
    if (audioFileStream) {
        const audio::OSStatus closed = audioFileStream->close();
        if (closed) {
            fnd::LockGuard guard(m_lock);
            failWithErrorCode(AS_FILE_STREAM_CLOSE_FAILED);
        }
        audioFileStream.reset();
    }
    std::unique_ptr<audio::OutputQueue> queue;
    {
        fnd::LockGuard guard(m_lock);
        // Once the queue is moved out, pause and progressLocked find none and leave it alone while
        // it is being disposed.
        queue = std::move(audioQueue);
    }
    // Not under the lock: the queue's listeners take it, and dispose waits for them.
    if (queue && queue->dispose(true)) {
        fnd::LockGuard guard(m_lock);
        failWithErrorCode(AS_AUDIO_QUEUE_DISPOSE_FAILED);
    }
    queue.reset();
    audio::AudioSession::shared().setActive(false);
    fnd::LockGuard guard(m_lock);
    bytesFilled = 0;
    packetsFilled = 0;
    seekByteOffset = 0;
    packetBufferSize = 0;
    // The buffers belonged to the disposed queue, so their pointers must not be kept.
    audioQueueBuffer.fill(nullptr);
    // The data stopped short of the file: that is a failure, though what came was played.
    if (m_dataEndedEarly && errorCodeValue == AS_NO_ERROR)
        errorCodeValue = AS_NETWORK_CONNECTION_FAILED;
    setState(AS_INITIALIZED);
}

// May be called from any thread, with or without m_lock. At most one tick is pending, so a burst
// of wake-ups costs one read.
void AudioStreamer::scheduleTick()
{
    fnd::LockGuard guard(m_loopLock);
    if (!m_loop || m_tickPosted)
        return;
    m_tickPosted = true;
    std::weak_ptr<AudioStreamer> weak = weak_from_this();
    m_loop->post([weak] {
        auto self = weak.lock();
        if (!self)
            return;
        {
            // Cleared before the read, not after it: a wake-up that arrives while the read runs
            // then posts another tick and is not lost.
            fnd::LockGuard guard(self->m_loopLock);
            self->m_tickPosted = false;
        }
        self->handleReadFromCache();
    });
}

void AudioStreamer::wakeThread()
{
    scheduleTick();
}

void AudioStreamer::invalidateReadTimer()
{
    // Stopping the timer is not enough, since ticks posted by scheduleTick still arrive; this flag
    // makes handleReadFromCache ignore them.
    m_reading = false;
    if (m_readTimer) {
        m_readTimer->invalidate();
        m_readTimer.reset();
    }
}

void AudioStreamer::openCacheAtPosition(std::int64_t position)
{
    bool jump = false;
    {
        fnd::LockGuard guard(m_lock);
        // Only a seek makes seekByteOffset positive. The parser must then be told that the next
        // bytes do not follow the previous ones.
        jump = fileLength > 0 && seekByteOffset > 0;
    }
    if (cacheFile) {
        fnd::LockGuard cacheGuard(cacheFile->lock());
        // An asset is always reopened at the position. Other sources get a new fetch only if they
        // are incomplete and the server accepts ranges; otherwise the fetch is left as it is.
        if (cacheFile->urlType() == AudioStreamerCacheFile::Asset)
            cacheFile->startWorkWithPosition(position, true);
        else if (!cacheFile->isFinished() && cacheFile->isSupportRangeHeader())
            cacheFile->startWorkWithPosition(position, true);
    }
    cachePosition = position;
    m_idleSince.reset();
    fnd::LockGuard guard(m_lock);
    if (jump)
        discontinuous = true;
    // A stop that came meanwhile stays.
    const bool seeking
        = (m_state == AS_STOPPING || m_state == AS_STOPPED) && stopReasonValue == AS_STOPPING_TEMPORARILY;
    // Both stopping states are accepted, because the queue may already have reported its halt.
    // Once the state is AS_WAITING_FOR_DATA, a late report changes nothing in handleQueueRunning.
    if (m_state == AS_STARTING_FILE_THREAD || seeking)
        setState(AS_WAITING_FOR_DATA);
}

// One read step on the streamer's thread: take a block from the cache, open the parser if this is
// the first block, and parse it. A successful step schedules the next, so reading goes on until
// data or free buffers run out.
void AudioStreamer::handleReadFromCache()
{
    if (!m_reading || !cacheFile || m_shouldExit)
        return;
    auto& loop = fnd::RunLoop::current();
    bool initialized = false;
    bool failed = false;
    std::int64_t remain = 0;
    // Filled under the cache's lock but parsed after its release. Parsing can block until a buffer
    // has been played, and others who need the cache would have to wait as long.
    fnd::Data bytes;
    std::string extension;
    {
        fnd::LockGuard cacheGuard(cacheFile->lock());
        failed = cacheFile->state() == AudioStreamerCacheFile::Failed;
        // A cache with no fetch running that is neither complete nor failed gets one again after a while.
        if (!cacheFile->isWorkExecuting() && !cacheFile->isFinished() && !failed) {
            ++m_waitCount;
            const double now = loop.now();
            // The first idle tick only notes the time. With the default delay the fetch is
            // restarted on a tick at least 0.3 s later, and any tick that finds the fetch running
            // clears the note.
            if (!m_idleSince) {
                m_idleSince = now;
            } else if (now - *m_idleSince >= idleRestartSeconds()) {
                cacheFile->startWorkWithPosition(cachePosition, false);
                m_waitCount = 0;
                m_idleSince.reset();
            }
        } else {
            m_idleSince.reset();
        }
        initialized = cacheFile->isInitialized();
        if (initialized && !failed) {
            {
                fnd::LockGuard guard(m_lock);
                if (seekByteOffset == 0 && fileLength == 0) {
                    fileLength = cacheFile->fileSize();
                    // A read block becomes a quarter of a second of the asset: 32000 bytes per
                    // second gives 8000 bytes. Rates below 4 would round down to an empty block,
                    // so they are left out.
                    if (cacheFile->urlType() == AudioStreamerCacheFile::Asset
                        && cacheFile->byteRateOfAssert() >= 4)
                        defaultBufSize = cacheFile->byteRateOfAssert() / 4;
                }
            }
            remain = cacheFile->remainDataSize(cachePosition);
            if (remain > 0)
                bytes = cacheFile->dataWithPosition(cachePosition, defaultBufSize);
            extension = cacheFile->pathExtension();
        }
    }
    if (!initialized) {
        // Failed before anything could be read, so there is nothing to play out and the streamer
        // fails at once. A later failure goes through endOfData, which plays what has come.
        if (failed) {
            fnd::LockGuard guard(m_lock);
            failWithErrorCode(AS_NETWORK_CONNECTION_FAILED);
            invalidateReadTimer();
        }
        return;
    }
    if (failed) {
        endOfData(true);
        return;
    }
    // Nothing left past the read position means the end of the data. An empty block while
    // something remains only means that it has not arrived.
    if (remain <= 0) {
        endOfData(false);
        return;
    }
    if (bytes.empty())
        return; // not here yet: the fetch wakes the thread when it comes
    // Moves by what was really read, which can be less than the size asked for.
    cachePosition += static_cast<std::int64_t>(bytes.size());
    // Opened with the first bytes and then kept across seeks, so the format and offsets already
    // found stay known.
    if (!audioFileStream) {
        AudioStreamer* self = this;
        const audio::OSStatus opened
            = audio::FileStream::open([self](audio::FileStream&, audio::PropertyID property,
                                          std::uint32_t&) { self->handlePropertyChange(property); },
                [self](std::uint32_t numberBytes, std::uint32_t numberPackets, const std::uint8_t* data,
                    const audio::PacketDescription* descriptions) {
                    self->handleAudioPackets(data, numberBytes, numberPackets, descriptions);
                },
                hintForFileExtension(extension), audioFileStream);
        if (opened) {
            fnd::LockGuard guard(m_lock);
            failWithErrorCode(AS_FILE_STREAM_OPEN_FAILED);
            invalidateReadTimer();
            return;
        }
    }
    std::uint32_t flags = 0;
    {
        // Only the flag is read under the lock: parsing calls handlePropertyChange and
        // handleAudioPackets, which take m_lock themselves. The flag stays set until packets come
        // out, so each block before that carries it.
        fnd::LockGuard guard(m_lock);
        if (discontinuous)
            flags = audio::FileStream::Discontinuity;
    }
    const audio::OSStatus parsed
        = audioFileStream->parseBytes(static_cast<std::uint32_t>(bytes.size()), bytes.data(), flags);
    if (parsed) {
        fnd::LockGuard guard(m_lock);
        failWithErrorCode(AS_FILE_STREAM_PARSE_BYTES_FAILED);
        invalidateReadTimer();
        return;
    }
    // More may be there already.
    scheduleTick();
}

// Runs on each read tick that finds no more data, so it must cope with being repeated. It first
// queues a partly filled buffer, then makes sure that queued sound is really playing.
void AudioStreamer::endOfData(bool cacheFailed)
{
    bool waiting = false;
    {
        fnd::LockGuard guard(m_lock);
        waiting = bytesFilled > 0 && !isFinishingLocked();
        // AS_FLUSHING_EOF lets enqueueBuffer start the queue with a single buffer; a very short
        // file would otherwise never reach the usual start count.
        if (waiting && m_state == AS_WAITING_FOR_DATA)
            setState(AS_FLUSHING_EOF);
    }
    if (waiting)
        enqueueBuffer();
    std::int32_t used = 0;
    {
        fnd::LockGuard buffers(queueBuffersMutex);
        used = buffersUsed;
    }
    fnd::LockGuard guard(m_lock);
    // Checked again because enqueueBuffer released the lock and may have failed or waited, and a
    // stop can have come meanwhile.
    if (isFinishingLocked() || runLoopShouldExitLocked())
        return;
    if (!audioQueue) {
        // Bytes that never made a packet were not sound.
        failWithErrorCode(AS_AUDIO_DATA_NOT_FOUND);
        invalidateReadTimer();
        return;
    }
    if (cacheFailed)
        m_dataEndedEarly = true;
    if (used > 0) {
        // What is queued plays: a queue that has not started (fewer than its start count came) or was held
        // for buffering starts now.
        if (m_state == AS_BUFFERING) {
            err = audioQueue->start();
            if (err) {
                failWithErrorCode(AS_AUDIO_QUEUE_START_FAILED);
                return;
            }
            setState(AS_PLAYING);
        } else if (m_state == AS_WAITING_FOR_DATA || m_state == AS_FLUSHING_EOF
            || (m_state == AS_STOPPED && stopReasonValue == AS_STOPPING_TEMPORARILY)) {
            setState(AS_WAITING_FOR_QUEUE_TO_START);
            err = audioQueue->start();
            if (err) {
                failWithErrorCode(AS_AUDIO_QUEUE_START_FAILED);
                return;
            }
        }
        if (cacheFailed) {
            // No more is coming: play out what is held, then stop (the error is kept for the end).
            err = audioQueue->flush();
            if (err) {
                failWithErrorCode(AS_AUDIO_QUEUE_FLUSH_FAILED);
                return;
            }
            // Set before the queue is told to stop, so that handleQueueRunning finds AS_STOPPING
            // when the queue halts and moves on to AS_STOPPED.
            setState(AS_STOPPING);
            stopReasonValue = AS_STOPPING_EOF;
            err = audioQueue->stop(false);
            if (err)
                failWithErrorCode(AS_AUDIO_QUEUE_STOP_FAILED);
        }
        return;
    }
    if (cacheFailed) {
        setState(AS_STOPPED);
        stopReasonValue = AS_STOPPING_EOF;
        // The reason was stored after setState had worked out the flag, so the thread would not
        // learn from setState alone that it may leave.
        updateExitFlag();
        invalidateReadTimer();
        return;
    }
    // Everything played: the end, once the time line has passed the duration (see checkBuffering).
    if (m_state != AS_PLAYING && m_state != AS_WAITING_FOR_QUEUE_TO_START)
        invalidateReadTimer();
}

// Runs once per loop slice. If the queue has no buffer left while the state is still AS_PLAYING,
// it pauses the queue and moves to AS_BUFFERING.
void AudioStreamer::checkBuffering()
{
    std::int32_t used = 0;
    {
        fnd::LockGuard buffers(queueBuffersMutex);
        used = buffersUsed;
    }
    if (used > 0 || !cacheFile)
        return;
    // The cache is asked before m_lock is taken, to keep the order of the two locks.
    const bool more = cacheFile->remainDataSize(cachePosition) > 0;
    const bool finished = cacheFile->isFinished();
    fnd::LockGuard guard(m_lock);
    if (m_state != AS_PLAYING)
        return;
    // Nothing more to read, but the time line is still short of the duration: the last sound may
    // not be over, so the state stays AS_PLAYING.
    if (!more && audioQueue && progressLocked() < durationLocked())
        return;
    // The queue is held, not stopped; enqueueBuffer starts it again when enough buffers have been
    // filled.
    if (audioQueue) {
        err = audioQueue->pause();
        if (err) {
            failWithErrorCode(AS_AUDIO_QUEUE_PAUSE_FAILED);
            return;
        }
    }
    // At the end of a complete file this is the end of play, not a wait: nobody is told.
    if (finished && !more)
        setStateQuietly(AS_BUFFERING);
    else
        setState(AS_BUFFERING);
    // The tick brings endOfData to see the new state, and with no buffer in use it then ends the
    // read timer.
    if (!more)
        scheduleTick();
}

// Called by the parser while it works through a block. The format, the data offset and the byte
// count come as separate properties, and each is stored when it is reported.
void AudioStreamer::handlePropertyChange(audio::PropertyID property)
{
    fnd::LockGuard guard(m_lock);
    if (isFinishingLocked())
        return;
    audio::OSStatus status = audio::noErr;
    switch (property) {
    case audio::property::ReadyToProducePackets:
        discontinuous = true;
        break;
    case audio::property::DataFormat:
        // A rate of 0 means that no format is known yet. A format already stored, such as the one
        // picked from the format list, is not overwritten.
        if (asbd.sampleRate == 0)
            status = audioFileStream->dataFormat(asbd);
        break;
    case audio::property::DataOffset: {
        std::int64_t offset = 0;
        status = audioFileStream->dataOffset(offset);
        if (!status) {
            dataOffset = offset;
            // Offset and byte count may come in either order; whichever is second completes the
            // length. An offset of 4096 with 1000000 audio bytes gives 1004096.
            if (audioDataByteCount)
                fileLength = dataOffset + static_cast<std::int64_t>(audioDataByteCount);
        }
        break;
    }
    case audio::property::AudioDataByteCount: {
        std::uint64_t count = 0;
        status = audioFileStream->audioDataByteCount(count);
        if (!status) {
            audioDataByteCount = count;
            fileLength = dataOffset + static_cast<std::int64_t>(audioDataByteCount);
        }
        break;
    }
    case audio::property::FormatList: {
        std::vector<audio::FormatListItem> list;
        status = audioFileStream->formatList(list);
        if (!status) {
            // A stream can offer several formats for the same data; the first high-efficiency AAC
            // entry, if there is one, replaces the plain format.
            for (const auto& item : list) {
                if (item.asbd.formatID == audio::format::MPEG4AAC_HE) {
                    asbd = item.asbd;
                    break;
                }
            }
        }
        break;
    }
    default:
        break;
    }
    if (status)
        failWithErrorCode(AS_FILE_STREAM_GET_PROPERTY_FAILED);
}

// Called with m_lock held when the first packets arrive, as the format is known by then. It
// returns nothing: the caller looks at errorCodeValue to learn whether it worked.
void AudioStreamer::createQueue()
{
    sampleRate = asbd.sampleRate;
    packetDuration = sampleRate > 0 ? asbd.framesPerPacket / sampleRate : 0;
    AudioStreamer* self = this;
    err = audio::OutputQueue::newOutput(
        asbd, [self](audio::OutputQueue&, audio::QueueBuffer* buffer) { self->handleBufferComplete(buffer); },
        audioQueue);
    if (err) {
        // Bytes the queue cannot play: the next attempt fetches them fresh.
        if (cacheFile)
            AudioStreamerCacheFile::removeCacheFile(cacheFile->cacheName());
        failWithErrorCode(AS_AUDIO_QUEUE_CREATION_FAILED);
        return;
    }
    err = audioQueue->addPropertyListener(audio::property::IsRunning,
        [self](audio::OutputQueue& queue, audio::PropertyID) { self->handleQueueRunning(queue); });
    if (err) {
        failWithErrorCode(AS_AUDIO_QUEUE_ADD_LISTENER_FAILED);
        return;
    }
    // Buffers should hold the largest packet, so the parser's upper bound is asked for first, then
    // the largest packet found. With the default size, a bigger packet ends in
    // AS_AUDIO_BUFFER_TOO_SMALL.
    std::uint32_t size = 0;
    if (audioFileStream->packetSizeUpperBound(size) == audio::noErr && size > 0)
        packetBufferSize = size;
    else if (audioFileStream->maximumPacketSize(size) == audio::noErr && size > 0)
        packetBufferSize = size;
    else
        packetBufferSize = static_cast<std::uint32_t>(defaultBufSize);
    for (auto& buffer : audioQueueBuffer) {
        err = audioQueue->allocateBuffer(packetBufferSize, &buffer);
        if (err) {
            failWithErrorCode(AS_AUDIO_QUEUE_BUFFER_ALLOCATION_FAILED);
            return;
        }
    }
    fnd::Data cookie;
    // Some formats need this decoder setup data and others have none, so a missing cookie is no
    // error.
    if (audioFileStream->magicCookie(cookie) == audio::noErr && !cookie.empty())
        audioQueue->setMagicCookie(cookie);
}

// Copies parsed audio into the current buffer and queues it when full. With descriptions, packets
// vary in size and are kept whole; without them the bytes are a plain run that may be split
// between buffers. The lock is released around each enqueueBuffer call, which takes it itself and
// may block.
void AudioStreamer::handleAudioPackets(const std::uint8_t* data, std::uint32_t numberBytes,
    std::uint32_t numberPackets, const audio::PacketDescription* descriptions)
{
    {
        fnd::LockGuard guard(m_lock);
        if (isFinishingLocked())
            return;
        if (bitRateValue == 0)
            bitRateValue = kBitRatePlaceholder; // packets have been seen
        discontinuous = false;
        if (!audioQueue) {
            createQueue();
            if (errorCodeValue != AS_NO_ERROR)
                return;
        }
    }
    if (descriptions) {
        for (std::uint32_t i = 0; i < numberPackets; ++i) {
            const auto& d = descriptions[i];
            bool enqueueFirst = false;
            {
                fnd::LockGuard guard(m_lock);
                if (runLoopShouldExitLocked())
                    return;
                // Only the first packets are counted; they feed the average in
                // calculatedBitRateLocked.
                if (processedPacketsCount < kBitRateEstimationMaxPackets) {
                    processedPacketsSizeTotal += d.dataByteSize;
                    ++processedPacketsCount;
                }
                if (d.dataByteSize > packetBufferSize) {
                    failWithErrorCode(AS_AUDIO_BUFFER_TOO_SMALL);
                    return;
                }
                // A packet is not split: with a 2048-byte buffer filled to 1800, a packet of 417
                // bytes does not fit in the remaining 248, so the buffer is queued first.
                enqueueFirst = packetBufferSize - bytesFilled < d.dataByteSize;
            }
            if (enqueueFirst)
                enqueueBuffer();
            bool full = false;
            {
                fnd::LockGuard guard(m_lock);
                // The lock was free in between and enqueueBuffer may have waited a long time, so a
                // stop or an error can have come since the last check.
                if (isFinishingLocked() || runLoopShouldExitLocked())
                    return;
                // enqueueBuffer empties the buffer only when it succeeds. If there is still no
                // room, copying would run past its end.
                if (bytesFilled + d.dataByteSize > packetBufferSize)
                    return;
                audio::QueueBuffer* fill = audioQueueBuffer[fillBufferIndex];
                std::memcpy(fill->audioData + bytesFilled, data + d.startOffset, d.dataByteSize);
                packetDescs[packetsFilled] = d;
                // The parser counts offsets from the start of its block, but the queue needs them
                // from the start of this buffer.
                packetDescs[packetsFilled].startOffset = bytesFilled;
                bytesFilled += d.dataByteSize;
                ++packetsFilled;
                // A buffer also counts as full when the description array is, even with bytes to
                // spare; the next packet would be written past the array's end.
                full = packetsFilled >= kAQMaxPacketDescs;
            }
            if (full)
                enqueueBuffer();
        }
        return;
    }
    std::uint32_t offset = 0;
    while (numberBytes > 0) {
        bool enqueueFirst = false;
        {
            fnd::LockGuard guard(m_lock);
            if (isFinishingLocked())
                return;
            const auto limit = std::min<std::int64_t>(defaultBufSize, packetBufferSize);
            // With a limit of 2048 and 1500 bytes filled, a block of 1000 does not fit in the
            // remaining 548, so the buffer is queued first.
            enqueueFirst = limit - static_cast<std::int64_t>(bytesFilled) < numberBytes;
        }
        if (enqueueFirst)
            enqueueBuffer();
        fnd::LockGuard guard(m_lock);
        if (isFinishingLocked() || runLoopShouldExitLocked())
            return;
        const auto limit = std::min<std::int64_t>(defaultBufSize, packetBufferSize);
        const std::int64_t space = limit - static_cast<std::int64_t>(bytesFilled);
        if (space <= 0)
            return; // overfull
        const auto copy = static_cast<std::uint32_t>(std::min<std::int64_t>(space, numberBytes));
        audio::QueueBuffer* fill = audioQueueBuffer[fillBufferIndex];
        std::memcpy(fill->audioData + bytesFilled, data + offset, copy);
        bytesFilled += copy;
        // Zero packets tells enqueueBuffer to pass the buffer on without descriptions.
        packetsFilled = 0;
        numberBytes -= copy;
        offset += copy;
    }
}

// Hands the current buffer to the queue, starts the queue when enough is waiting, moves to the
// next buffer of the ring and blocks until that one is free.
void AudioStreamer::enqueueBuffer()
{
    {
        fnd::LockGuard guard(m_lock);
        if (isFinishingLocked() || runLoopShouldExitLocked() || !audioQueue)
            return;
        {
            // Marked before the queue gets the buffer, because it may come back on another thread
            // at once, and its return must find it marked and counted.
            fnd::LockGuard buffers(queueBuffersMutex);
            inuse[fillBufferIndex] = true;
            ++buffersUsed;
        }
        audio::QueueBuffer* fill = audioQueueBuffer[fillBufferIndex];
        fill->audioDataByteSize = bytesFilled;
        err = packetsFilled ? audioQueue->enqueueBuffer(fill, packetsFilled, packetDescs.data())
                            : audioQueue->enqueueBuffer(fill, 0, nullptr);
        if (err) {
            failWithErrorCode(AS_AUDIO_QUEUE_ENQUEUE_FAILED);
            return;
        }
        const bool startable = m_state == AS_WAITING_FOR_DATA || m_state == AS_FLUSHING_EOF
            || m_state == AS_BUFFERING
            || (m_state == AS_STOPPED && stopReasonValue == AS_STOPPING_TEMPORARILY);
        if (startable) {
            std::int32_t used = 0;
            {
                fnd::LockGuard buffers(queueBuffersMutex);
                used = buffersUsed;
            }
            // Sound starts only when kAQStartBuffers are queued, so it does not run dry at once;
            // the last piece of a file cannot wait for more and starts straight away.
            if (m_state == AS_FLUSHING_EOF || used >= kAQStartBuffers) {
                if (m_state == AS_BUFFERING) {
                    err = audioQueue->start();
                    if (err) {
                        failWithErrorCode(AS_AUDIO_QUEUE_START_FAILED);
                        return;
                    }
                    setState(AS_PLAYING);
                } else {
                    // A first start goes through this waiting state until the queue reports that
                    // it runs, while a queue held for buffering goes back to AS_PLAYING directly.
                    // It is set before the start so that handleQueueRunning finds it.
                    setState(AS_WAITING_FOR_QUEUE_TO_START);
                    err = audioQueue->start();
                    if (err) {
                        failWithErrorCode(AS_AUDIO_QUEUE_START_FAILED);
                        return;
                    }
                }
            }
        }
        if (++fillBufferIndex >= kNumAQBufs)
            fillBufferIndex = 0;
        bytesFilled = 0;
        packetsFilled = 0;
    }
    // Must run without m_lock: handleBufferComplete needs that lock to give a buffer back, so
    // waiting with it held would block both threads for ever.
    waitForFreeFillBuffer();
}

void AudioStreamer::waitForFreeFillBuffer()
{
    std::uint32_t index = 0;
    {
        fnd::LockGuard guard(m_lock);
        if (runLoopShouldExitLocked())
            return;
        index = fillBufferIndex;
    }
    fnd::UniqueLock wait(queueBuffersMutex);
    // Returns at once if the buffer is already free. The exit flag is part of the condition, so a
    // stop or an error ends the wait even when no buffer comes back.
    wait.wait(queueBufferReadyCondition, [&] {
        queueBuffersMutex.assertHeld();
        return !inuse[index] || m_shouldExit.load();
    });
}

// Called with m_lock held on the streamer's thread. Turns a time into the byte position to read
// from and stops the queue for the change; gives nothing, and changes nothing, while the rate or
// the length is unknown.
std::optional<std::int64_t> AudioStreamer::internalSeekToTime(double newSeekTime)
{
    if (calculatedBitRateLocked() == 0 || fileLength <= 0)
        return std::nullopt;
    const double length = static_cast<double>(fileLength - dataOffset);
    const double total = durationLocked();
    // A share of the time is taken as the same share of the bytes: 50 s of 250 s in 4000000 audio
    // bytes that begin at 4096 gives 804096.
    auto offset = static_cast<std::int64_t>(
        static_cast<double>(dataOffset) + (total > 0 ? newSeekTime / total : 0) * length);
    // Never before the audio data, and never so near the end that nothing is left to play.
    const std::int64_t highest
        = std::max(dataOffset, fileLength - 2 * static_cast<std::int64_t>(packetBufferSize));
    // highest is at least dataOffset, as std::clamp requires, even for a file shorter than two
    // buffers.
    seekByteOffset = std::clamp(offset, dataOffset, highest);
    seekTime = newSeekTime;
    if (packetDuration > 0 && calculatedBitRateLocked() > 0 && audioFileStream) {
        // Asks the parser for the exact start of a packet: at 1152 frames and 44100 Hz, 50 s falls
        // in packet 1914. An offset that is only estimated is no better than the share above and
        // is ignored.
        const auto packet = static_cast<std::int64_t>(std::floor(newSeekTime / packetDuration));
        std::int64_t packetOffset = 0;
        std::uint32_t ioFlags = 0;
        const audio::OSStatus found = audioFileStream->seek(packet, packetOffset, ioFlags);
        if (!found && !(ioFlags & audio::FileStream::OffsetIsEstimated)) {
            // Moves the time by as much as the position moves: if the packet starts 2000 bytes
            // earlier, at 128000 bits per second that is 0.125 s, so 50 s becomes 49.875 s.
            seekTime -= static_cast<double>((seekByteOffset - dataOffset) - packetOffset) * 8.0
                / calculatedBitRateLocked();
            seekByteOffset = dataOffset + packetOffset;
        }
    }
    setState(AS_STOPPING);
    // The temporary reason keeps this from counting as the end: isFinishingLocked stays false and
    // the loop goes on to open the cache at the new place.
    stopReasonValue = AS_STOPPING_TEMPORARILY;
    updateExitFlag();
    // The queue object is kept; enqueueBuffer starts it again once the new position has filled
    // enough buffers.
    if (audioQueue) {
        err = audioQueue->pause();
        err = audioQueue->stop(false);
    }
    // What was being filled belongs to the old place.
    bytesFilled = 0;
    packetsFilled = 0;
    return seekByteOffset;
}

// ---- The queue's thread ---------------------------------------------------------------------------------

void AudioStreamer::handleBufferComplete(audio::QueueBuffer* buffer)
{
    // Once the thread is leaving, buffers need no accounting; the waiter is only woken so that it
    // can go.
    if (!m_shouldExit) {
        int index = -1;
        {
            // The buffer is found by its pointer under m_lock, and its flag is cleared afterwards
            // under the other mutex. A pointer that matches none is an error, and no count is
            // changed for it.
            fnd::LockGuard guard(m_lock);
            for (int i = 0; i < kNumAQBufs; ++i) {
                if (audioQueueBuffer[static_cast<std::size_t>(i)] == buffer)
                    index = i;
            }
            if (index < 0)
                failWithErrorCode(AS_AUDIO_QUEUE_BUFFER_MISMATCH);
        }
        if (index >= 0) {
            fnd::LockGuard buffers(queueBuffersMutex);
            inuse[static_cast<std::size_t>(index)] = false;
            --buffersUsed;
            queueBufferReadyCondition.notify_all();
        }
    } else {
        fnd::LockGuard buffers(queueBuffersMutex);
        queueBufferReadyCondition.notify_all();
    }
    // Lets the thread go on reading, or lets endOfData see that one more buffer has been played.
    scheduleTick();
}

void AudioStreamer::handleQueueRunning(audio::OutputQueue& queue)
{
    const bool running = queue.isRunning();
    {
        fnd::LockGuard guard(m_lock);
        // Only two changes matter: a starting queue that now runs, and a stopping one that has
        // halted. The stop reason stays as it was, so AS_STOPPED ends the thread after the end of
        // play but not during a seek.
        if (m_state == AS_WAITING_FOR_QUEUE_TO_START && running)
            setState(AS_PLAYING);
        else if (m_state == AS_STOPPING && !running)
            setState(AS_STOPPED);
    }
    scheduleTick();
}
