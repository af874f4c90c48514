/*
 * Plays a sound held in memory by feeding its packets to an output queue. The main thread makes
 * the queue, fills the first buffers and starts it; then the queue's thread hands back played
 * buffers, which are refilled under m_lock. When packets and loops run out, the queue is asked to
 * stop after what it holds, and its stop report is posted to the main thread, which tears the
 * queue down and tells the delegate. Stopping and seeking dispose of the queue, and the next start
 * builds a new one.
 */
#include "audio/AudioPlayer.h"

#include "audio/AudioSession.h"
#include "audio/Decoder.h"
#include "audio/MediaFile.h"

#include "foundation/RunLoop.h"

#include <cmath>
#include <cstring>

namespace audio {

namespace {

// Packets decoded at the start before bytes count as undecodable.
constexpr int kProbePackets = 64;

void fail(AudioPlayer::Error* error, OSStatus code, const char* text)
{
    if (error)
        *error = {code, text};
}

} // namespace

std::shared_ptr<AudioPlayer> AudioPlayer::initWithData(
    fnd::Data data, Error* error, std::shared_ptr<OutputSink> sink)
{
    auto bytes = std::make_shared<const fnd::Data>(std::move(data));
    auto file = MediaFile::openData(bytes);
    if (!file) {
        fail(error, status::UnsupportedFileType, "The data is not a sound file of a known type.");
        return nullptr;
    }
    const int stream = file->firstStream(MediaType::Audio);
    if (stream < 0) {
        fail(error, status::UnsupportedFileType, "The file holds no sound.");
        return nullptr;
    }
    const auto& info = file->streams()[static_cast<std::size_t>(stream)];
    if (!Decoder::canDecode(info.format)) {
        fail(error, status::UnsupportedDataFormat, "The sound is in a format that cannot be played.");
        return nullptr;
    }
    // A container's header is not proof: decode the start.
    auto decoder = Decoder::create(info.format, info.magicCookie,
        {info.format.sampleRate > 0 ? static_cast<int>(info.format.sampleRate) : 44100, 2});
    bool sounded = false;
    std::vector<float> pcm;
    MediaFile::Packet packet;
    // Stops at the first samples. Packets of other streams do not use up the 64 tries.
    for (int read = 0; decoder && read < kProbePackets && !sounded;) {
        const auto result = file->readPacket(packet);
        if (result != MediaFile::ReadStatus::Packet)
            break;
        if (packet.stream != stream)
            continue;
        ++read;
        decoder->decode(packet.bytes.data(), packet.bytes.size(), pcm);
        sounded = !pcm.empty();
    }
    // A decoder can hold back its first output, so a very short sound may give samples only when
    // drained.
    if (decoder && !sounded)
        decoder->drain(pcm);
    if (!decoder || (pcm.empty() && !sounded)) {
        fail(error, status::InvalidFile, "The sound's data cannot be decoded.");
        return nullptr;
    }
    if (!file->rewind()) {
        fail(error, status::InvalidFile, "The sound's data cannot be decoded.");
        return nullptr;
    }

    std::shared_ptr<AudioPlayer> player(new AudioPlayer);
    player->m_sink = sink ? std::move(sink) : OutputSink::shared();
    player->m_bytes = std::move(bytes);
    player->m_format = info.format;
    player->m_cookie = info.magicCookie;
    // Read before the file is moved away below.
    player->m_duration = file->duration() > 0 ? file->duration() : info.duration;
    {
        fnd::LockGuard guard(player->m_lock);
        player->m_file = std::move(file);
        player->m_stream = stream;
    }
    std::weak_ptr<AudioPlayer> weak = player;
    player->m_sessionObserver = AudioSession::shared().addInterruptionObserver([weak](std::uint32_t state) {
        if (auto self = weak.lock())
            self->interruption(state);
    });
    return player;
}

AudioPlayer::~AudioPlayer()
{
    AudioSession::shared().removeInterruptionObserver(m_sessionObserver);
    // The queue's callbacks hold a plain pointer to the player, so the queue must be gone before
    // the members are.
    destroyQueue();
}

// Builds the queue and its three buffers but fills none of them: they wait in m_idle until
// startFeeding() knows the position.
bool AudioPlayer::prepareToPlay()
{
    if (m_queue)
        return true;
    AudioPlayer* self = this;
    const OSStatus made = OutputQueue::newOutput(
        m_format, [self](OutputQueue&, QueueBuffer* buffer) { self->bufferDone(buffer); }, m_queue, m_sink);
    if (made != noErr || !m_queue)
        return false;
    if (!m_cookie.empty())
        m_queue->setMagicCookie(m_cookie);
    m_queue->setVolume(m_volume);
    m_queue->addPropertyListener(
        property::IsRunning, [self](OutputQueue& queue, PropertyID) { self->runningChanged(queue); });
    fnd::LockGuard guard(m_lock);
    m_feedQueue = m_queue.get();
    m_idle.clear();
    for (std::uint32_t i = 0; i < kBufferCount; ++i) {
        QueueBuffer* buffer = nullptr;
        if (m_queue->allocateBuffer(kBufferSize, &buffer) != noErr)
            return false;
        m_idle.push_back(buffer);
    }
    return true;
}

void AudioPlayer::destroyQueue()
{
    if (!m_queue)
        return;
    {
        // Buffers that come back during the dispose find m_feeding false and are parked instead of
        // refilled, and the stop report is ignored because m_userStopped is set.
        fnd::LockGuard guard(m_lock);
        m_feeding = false;
        m_userStopped = true;
        m_feedQueue = nullptr;
        m_carry.reset();
    }
    // No callback runs after dispose, and the queue's callbacks take m_lock: not held here.
    m_queue->dispose(true);
    m_queue.reset();
    fnd::LockGuard guard(m_lock);
    m_idle.clear();
}

bool AudioPlayer::startFeeding(double position)
{
    fnd::LockGuard guard(m_lock);
    if (!m_file->seek(m_stream, position))
        return false;
    m_feeding = true;
    m_endReached = false;
    m_started = false;
    m_stopIssued = false;
    m_carry.reset();
    m_userStopped = false;
    // The count is taken here, so a seek begins with the full number of loops again, and a change
    // made while playing does not reach the running feed.
    m_loopsLeft = m_numberOfLoops;
    m_startTime = position;
    ++m_run;
    // fill() may put a buffer back into m_idle, so the loop walks a list of its own.
    const auto idle = std::exchange(m_idle, {});
    for (QueueBuffer* buffer : idle)
        fill(buffer);
    return true;
}

bool AudioPlayer::play()
{
    if (m_playing)
        return true;
    if (!prepareToPlay())
        return false;
    // The paused queue still holds its buffers and its time line, so starting it is enough;
    // feeding again would go back to m_position.
    if (m_paused) {
        m_paused = false;
        m_playing = m_queue->start() == noErr;
        return m_playing;
    }
    if (!startFeeding(m_position))
        return false;
    m_playing = m_queue->start() == noErr;
    fnd::LockGuard guard(m_lock);
    // A short sound can reach its end while the buffers are first filled: 5 KB fit into one buffer
    // of 128 KB. The stop held back then is issued here.
    m_started = m_playing;
    stopAtEnd();
    return m_playing;
}

void AudioPlayer::pause()
{
    if (!m_playing || !m_queue)
        return;
    m_queue->pause();
    m_playing = false;
    m_paused = true;
}

void AudioPlayer::stop()
{
    // Must come first: once the flags are cleared, currentTime() gives back the old m_position.
    m_position = currentTime();
    m_playing = false;
    m_paused = false;
    destroyQueue();
}

double AudioPlayer::currentTime() const
{
    if (!m_queue || (!m_playing && !m_paused))
        return m_position;
    AudioTimeStamp time;
    if (m_queue->getCurrentTime(time) != noErr)
        return m_position;
    double start = 0;
    {
        fnd::LockGuard guard(m_lock);
        start = m_startTime;
    }
    // The queue counts from its own start, so the start position is added. With a duration of 10
    // s, a start at 4 s and 352800 samples at 44100 Hz, the sum is 12 s: 2 s into the next round
    // when looping, otherwise held at 10 s.
    double position = start + time.sampleTime / m_format.sampleRate;
    if (m_duration > 0 && position >= m_duration)
        position = m_numberOfLoops != 0 ? std::fmod(position, m_duration) : m_duration;
    return position;
}

void AudioPlayer::setCurrentTime(double seconds)
{
    const double position = std::clamp(seconds, 0.0, m_duration);
    const bool wasPlaying = m_playing;
    const bool wasPaused = m_paused;
    // The old queue holds packets from the old position, so it is replaced; a stopped player just
    // keeps the new position for the next play().
    destroyQueue();
    m_playing = false;
    m_paused = false;
    m_position = position;
    if (wasPlaying)
        play();
    else if (wasPaused && prepareToPlay() && startFeeding(position) && m_queue->start() == noErr) {
        // Started and paused at once, the queue is in the state play() expects when m_paused is
        // set, where it calls start() without feeding.
        m_queue->pause();
        fnd::LockGuard guard(m_lock);
        m_started = true;
        stopAtEnd();
        m_paused = true;
    }
}

void AudioPlayer::setVolume(float volume)
{
    m_volume = std::clamp(volume, 0.0f, 1.0f);
    if (m_queue)
        m_queue->setVolume(m_volume);
}

// ---- The queue's thread -----------------------------------------------------------------------------------

void AudioPlayer::fill(QueueBuffer* buffer)
{
    if (!m_feeding || m_endReached || !m_feedQueue) {
        m_idle.push_back(buffer);
        return;
    }
    std::vector<PacketDescription> packets;
    std::uint32_t used = 0;
    MediaFile::Packet packet;
    for (;;) {
        auto result = MediaFile::ReadStatus::Packet;
        if (m_carry)
            packet = std::move(*std::exchange(m_carry, std::nullopt));
        else
            result = m_file->readPacket(packet);
        if (result == MediaFile::ReadStatus::Packet) {
            if (packet.stream != m_stream || packet.bytes.empty())
                continue;
            if (packet.bytes.size() > buffer->audioDataBytesCapacity)
                continue; // no buffer holds it: a gap rather than a stall
            // With 126000 bytes used, a packet of 6000 would make 132000, past a capacity of
            // 131072. It has already been read, so dropping it would leave a gap.
            if (used + packet.bytes.size() > buffer->audioDataBytesCapacity) {
                // It goes first into the next buffer.
                m_carry = std::move(packet);
                break;
            }
            std::memcpy(buffer->audioData + used, packet.bytes.data(), packet.bytes.size());
            packets.push_back(
                {static_cast<std::int64_t>(used), 0, static_cast<std::uint32_t>(packet.bytes.size())});
            used += static_cast<std::uint32_t>(packet.bytes.size());
            if (used + 4096 > buffer->audioDataBytesCapacity)
                break;
            continue;
        }
        // The next round's packets follow in the same buffer. A count of 2 is lowered twice and
        // gives three rounds; a negative one is not lowered and does not run out. The rewind goes
        // to the start of the sound, not to where play() began.
        if (result == MediaFile::ReadStatus::End && m_loopsLeft != 0 && m_file->rewind()) {
            if (m_loopsLeft > 0)
                --m_loopsLeft;
            continue;
        }
        // A read error ends the sound here just as its true end does, and so does a rewind that
        // fails.
        m_endReached = true;
        break;
    }
    if (used > 0) {
        buffer->audioDataByteSize = used;
        m_feedQueue->enqueueBuffer(buffer, static_cast<std::uint32_t>(packets.size()), packets.data());
    } else {
        m_idle.push_back(buffer);
    }
    stopAtEnd();
}

void AudioPlayer::stopAtEnd()
{
    // Played out, then reported stopped: that is the end. A queue not started yet would hand everything
    // back unplayed, so the stop waits for the start.
    if (!m_endReached || m_stopIssued || !m_started || !m_feedQueue)
        return;
    // Both play() and fill() can get here, but the queue is asked once per feed.
    m_stopIssued = true;
    m_feedQueue->flush();
    m_feedQueue->stop(false);
}

void AudioPlayer::bufferDone(QueueBuffer* buffer)
{
    fnd::LockGuard guard(m_lock);
    fill(buffer);
}

void AudioPlayer::runningChanged(OutputQueue& queue)
{
    if (queue.isRunning())
        return;
    std::uint64_t run = 0;
    {
        fnd::LockGuard guard(m_lock);
        if (m_userStopped || !m_endReached)
            return;
        run = m_run;
    }
    const bool clean = queue.decodeErrors() == 0;
    fnd::RunLoop::main().post([weak = weak_from_this(), run, clean] {
        auto self = weak.lock();
        if (!self)
            return;
        {
            fnd::LockGuard guard(self->m_lock);
            // The sound may have been stopped and started again before this ran. A report from run
            // 4 then finds m_run at 5 and is dropped, so it does not end the new run.
            if (self->m_run != run || self->m_userStopped)
                return;
        }
        self->finished(clean);
    });
}

void AudioPlayer::finished(bool successfully)
{
    // The state is reset before the delegate is called, so the delegate may call play() at once
    // and hear the sound from the start.
    m_playing = false;
    m_paused = false;
    m_position = 0;
    destroyQueue();
    if (auto delegate = m_delegate.lock()) {
        if (!successfully)
            delegate->audioPlayerDecodeErrorDidOccur(*this, status::InvalidFile);
        delegate->audioPlayerDidFinishPlaying(*this, successfully);
    }
}

void AudioPlayer::interruption(std::uint32_t state)
{
    auto delegate = m_delegate.lock();
    if (state == AudioSession::BeginInterruption) {
        if (!m_playing)
            return;
        pause();
        if (delegate)
            delegate->audioPlayerBeginInterruption(*this);
        return;
    }
    // An interruption that ends after stop() has nothing to resume.
    if (!m_paused)
        return;
    if (delegate)
        delegate->audioPlayerEndInterruption(*this, ShouldResume);
}

} // namespace audio
