/*
 * Sounds one ring at a time for the whole app. play makes a fresh controller and retires the one
 * before, then picks a source: an MP3 file or a network address goes to an AudioStreamer, another
 * kind of file is read whole into an audio player. Streamer notices, player callbacks and a
 * repeating timer come back to the controller, which passes them on to the listeners. What is
 * sounding sits in one static State, so a retired controller must have let go of it before the
 * next one starts anything.
 */
#include "player/PlayUtil.h"

#include "player/AudioStreamer.h"

#include "common/Notices.h"
#include "downloads/DownList.h"
#include "model/FileNames.h"
#include "model/Global.h"
#include "model/TrackInfo.h"
#include "network/CMDHelper.h"
#include "network/setUtil.h"

#include "foundation/Bundle.h"
#include "foundation/Files.h"
#include "foundation/Json.h"
#include "foundation/ResetRegistry.h"
#include "foundation/Strings.h"

#include <filesystem>
#include <utility>

// Tests start every case with this shared state as it first was.
static const fnd::RegisteredReset kSharedReset {
    fnd::ResetStage::Application, [] { PlayUtil::resetForTests(); }};

namespace {

constexpr const char* kAnalyticsCategory = "铃声播放";
constexpr double kProgressInterval = 0.2;
constexpr const char* kDataFolderName = "MirdalSetupF_Caches";

// streamer and g_Player are the two ways to sound g_Track, and starting one ends the other.
// currentTrackID is 0 before the first play and -1 after clearPlayTrk.
struct State {
    std::shared_ptr<PlayUtil> instance;
    std::unique_ptr<DelegateDictionary<PlayerDelegate>> listeners;
    std::int32_t currentTrackID {0};
    std::shared_ptr<fnd::Timer> progressTimer;
    std::optional<std::string> currentAddress;
    float pendingSeek {0};
    std::shared_ptr<TrackInfo> g_Track;
    std::shared_ptr<audio::AudioPlayer> g_Player;
    std::shared_ptr<AudioStreamer> streamer;
    bool retrying {false}; // the next play is doError's retry
};

State& s()
{
    static State state;
    return state;
}

bool isHttp(const std::optional<std::string>& address)
{
    // As the phone's prefix test: "https" matches too, "HTTP" does not.
    return address && address->starts_with("http");
}

void invalidateTimer()
{
    if (s().progressTimer) {
        s().progressTimer->invalidate();
        s().progressTimer.reset();
    }
}

} // namespace

// ---- Listeners ------------------------------------------------------------------------------------------

std::shared_ptr<PlayUtil> PlayUtil::instance()
{
    return s().instance;
}

void PlayUtil::addDelegate(const std::shared_ptr<PlayerDelegate>& listener, std::string_view mode)
{
    if (!s().listeners)
        s().listeners = std::make_unique<DelegateDictionary<PlayerDelegate>>();
    s().listeners->setObject(listener, mode);
}

void PlayUtil::removeDelegateForMode(std::string_view mode)
{
    if (s().listeners)
        s().listeners->removeObjectForKey(mode);
}

void PlayUtil::forEachListener(const std::function<void(PlayerDelegate&)>& call)
{
    if (s().listeners)
        s().listeners->forEach(call);
}

void PlayUtil::trackEvent(std::string_view action)
{
    Global::trackEvent(kAnalyticsCategory, action, Global::getCurrentSetupCategoryName());
}

void PlayUtil::delegateOnPlay(const std::shared_ptr<TrackInfo>& track)
{
    forEachListener([&](PlayerDelegate& listener) { listener.OnPlay(track); });
}

void PlayUtil::delegateOnEnd(const std::shared_ptr<TrackInfo>& track)
{
    forEachListener([&](PlayerDelegate& listener) { listener.OnEnd(track); });
}

void PlayUtil::delegateOnPlayFinished(const std::shared_ptr<TrackInfo>& track)
{
    forEachListener([&](PlayerDelegate& listener) { listener.OnPlayFinished(track); });
}

void PlayUtil::delegateOnUpdateProgress(double duration, double currentValue)
{
    // Values near 0 and past the end are dropped, not clamped: with a duration of 30, neither 0
    // nor 30.2 reaches the listeners.
    if (currentValue < 0.001 || currentValue > duration)
        return;
    forEachListener([&](PlayerDelegate& listener) { listener.OnUpdateProgress(duration, currentValue); });
}

// ---- Playing --------------------------------------------------------------------------------------------

std::shared_ptr<PlayUtil> PlayUtil::renewInstance()
{
    // The new controller is in place before the old one retires. retire works on the shared State,
    // so it has to finish before anything of the new play is put there, or it would end the new
    // sound.
    auto previous = std::exchange(s().instance, std::make_shared<PlayUtil>(Token {}));
    if (previous)
        previous->retire();
    return s().instance;
}

PlayUtil::~PlayUtil() = default;

void PlayUtil::retire()
{
    destroyStreamer();
    // destroyStreamer ends the timer only when there was a streamer, so the timer of a whole-file
    // player is ended here.
    invalidateTimer();
    s().currentAddress.reset();
    m_cacheFileName.reset();
    endPlayer();
}

void PlayUtil::endPlayer()
{
    if (auto player = std::exchange(s().g_Player, nullptr)) {
        // The delegate goes before the stop, so nothing the stop reports can come back to this
        // controller.
        player->setDelegate({});
        player->stop();
    }
}

void PlayUtil::play(const std::shared_ptr<TrackInfo>& track, const std::optional<std::string>& /*url*/,
    const std::optional<fnd::Data>& /*data*/)
{
    // 1. The ring that already streams goes on.
    if (track && s().streamer && s().streamer->isPlaying() && s().currentTrackID == track->trkID())
        return;
    // 2. A new controller; the old one stops what it played.
    const auto self = renewInstance();
    // Taking the mark also clears it, so it counts for this one play; doError sets it just before
    // calling.
    self->m_isRetry = std::exchange(s().retrying, false);
    // 3.
    if (track != s().g_Track) {
        // Objects are compared here, not ids, so a new TrackInfo of the same ring takes the old
        // one's place.
        s().g_Track = track;
        s().currentTrackID = track ? track->trkID() : 0;
    }
    // 4.
    invalidateTimer();
    self->m_playTime = 0;
    // 5. Before anything can fail for want of the network.
    self->delegateOnPlay(s().g_Track);
    const auto current = s().g_Track;
    if (current) {
        // 6. A ring on the device plays from its file: an MP3 as a stream, anything else whole.
        const std::string path = DownList::getTrackPath(*current);
        // The path is remembered because doError may delete just this file.
        if (fnd::files::exists(path))
            self->m_cacheFileName = path;
        if (self->m_cacheFileName) {
            // The ending is matched by exact letters: "a.mp3" streams, "a.MP3" is read whole.
            if (self->m_cacheFileName->ends_with("mp3")) {
                self->createStreamer(fnd::fileURLWithPath(*self->m_cacheFileName), true);
            } else {
                const auto bytes = fnd::files::read(*self->m_cacheFileName);
                // An unreadable file goes on as empty bytes, so that tryDoPlay decides whether
                // there is anything to play.
                self->tryDoPlay(bytes.value_or(fnd::Data()));
            }
        } else {
            // 7. Otherwise from the service.
            const std::string address
                = getTrkUrl(fnd::format("%d", current->trkID()), current->ringsource().value_or(""));
            if (isHttp(address)) {
                if (!setUtil::canConnectNet()) {
                    Notices::showLoading(false, fnd::L("当前处于离线状态"), true);
                    return;
                }
                self->createStreamer(address, false);
            } else {
                self->createStreamer(fnd::fileURLWithPath(address), true);
            }
        }
    }
    // 9.
    if (s().streamer)
        s().streamer->start();
}

void PlayUtil::playOnFile(const std::shared_ptr<TrackInfo>& track)
{
    if (!track)
        return;
    std::string file = track->targetFilePath().value_or("");
    if (file.empty())
        file = track->trkSysFilePath().value_or("");
    if (file.empty() || !fnd::files::exists(file)) {
        stop();
        Notices::showLoading(false, fnd::L("歌曲播放失败"), true);
        trackEvent("失败");
        return;
    }
    if (!s().instance)
        s().instance = std::make_shared<PlayUtil>(Token {});
    // The same object again means toggle. playFile makes a new TrackInfo for each call, so it
    // starts the file afresh.
    if (track == s().g_Track) {
        playOrPause();
        return;
    }
    // Stopped before g_Track changes, so OnEnd names the ring that was on.
    stop();
    s().g_Track = track;
    s().currentTrackID = track->trkID();
    const auto bytes = fnd::files::read(file);
    s().instance->tryDoPlay(bytes.value_or(fnd::Data()));
    s().instance->delegateOnPlay(track);
}

void PlayUtil::playFile(const std::string& path)
{
    auto track = std::make_shared<TrackInfo>();
    track->setTrkID(0);
    track->setTargetFilePath(path);
    playOnFile(track);
}

void PlayUtil::tryDoPlay(const fnd::Data& data)
{
    // Whatever sounded ends before the bytes are tried, so bytes that can't be decoded leave
    // silence and a message.
    destroyStreamer();
    Notices::hiddeLoad_anyway();
    endPlayer();
    audio::AudioPlayer::Error error;
    auto player = audio::AudioPlayer::initWithData(data, &error);
    if (!player) {
        // Bytes no player can decode: say so, rather than play nothing.
        failed();
        return;
    }
    player->setDelegate(weak_from_this());
    player->prepareToPlay();
    player->setVolume(1.0f);
    player->setNumberOfLoops(0);
    s().g_Player = player;
    player->play();
    creatTimer();
}

void PlayUtil::failed()
{
    Notices::showLoading(false, fnd::L("歌曲播放失败"), true);
    trackEvent("失败");
}

void PlayUtil::creatTimer()
{
    invalidateTimer();
    std::weak_ptr<PlayUtil> weak = weak_from_this();
    s().progressTimer = fnd::RunLoop::main().scheduleTimer(kProgressInterval, true, [weak](fnd::Timer&) {
        if (auto self = weak.lock())
            self->onTimerUpdate();
    });
}

void PlayUtil::createStreamer(const std::string& url, bool /*isFile*/)
{
    destroyStreamer();
    if (s().g_Track)
        s().currentTrackID = s().g_Track->trkID();
    auto streamer = AudioStreamer::initWithURL(url);
    s().streamer = streamer;
    s().currentAddress = url;
    if (!s().progressTimer)
        creatTimer();
    std::weak_ptr<PlayUtil> weak = weak_from_this();
    // The observer is in place before play starts the streamer, so the first status isn't missed.
    // It listens to this streamer only, and destroyStreamer removes it under the same controller
    // pointer.
    fnd::NotificationCenter::defaultCenter().addObserver(this, AudioStreamer::ASStatusChangedNotification,
        streamer.get(), [weak](const fnd::Notification& notification) {
            if (auto self = weak.lock())
                self->playbackStateChanged(notification);
        });
}

void PlayUtil::destroyStreamer()
{
    if (!s().streamer)
        return;
    // The streamer is unsubscribed and taken out of State before its stop, so a status posted
    // while it stops isn't taken for the end of the ring.
    fnd::NotificationCenter::defaultCenter().removeObserver(this, AudioStreamer::ASStatusChangedNotification);
    invalidateTimer();
    // Waits for the streamer's thread: nothing of it plays on under the next sound.
    auto streamer = std::exchange(s().streamer, nullptr);
    streamer->stop();
}

void PlayUtil::playbackStateChanged(const fnd::Notification& notification)
{
    const auto streamer = s().streamer;
    // A notice from a streamer that has since been replaced must not act on the new one.
    if (!streamer || notification.object != streamer.get())
        return;
    const bool http = isHttp(s().currentAddress);
    const std::int32_t error = streamer->errorCode();
    // A local file that can't be opened or parsed gets a second chance through doError. The same
    // errors from a network address go on to the idle branch below and are told as a failure.
    if ((error == AudioStreamer::AS_FILE_STREAM_PARSE_BYTES_FAILED
            || error == AudioStreamer::AS_FILE_STREAM_OPEN_FAILED)
        && !http && streamer->isIdle()) {
        destroyStreamer();
        doError();
        return;
    }
    if (streamer->isWaiting()) {
        if (http) {
            Notices::showLoading(true, fnd::L("歌曲正在缓冲"), false);
            // With a streamer in use g_Player is empty, so buffering reaches the listeners as not
            // playing.
            const bool playing = s().g_Player && s().g_Player->isPlaying();
            forEachListener([&](PlayerDelegate& listener) { listener.OnStateChange(playing); });
        }
    } else if (streamer->isPlaying()) {
        // A seek asked for before the sound runs waits here for a playing status. It is then
        // cleared, so that later statuses don't jump to the same time again.
        if (s().pendingSeek > 0) {
            streamer->seekToTime(s().pendingSeek);
            s().pendingSeek = 0;
        }
        Notices::hiddeLoad_anyway();
    } else if (streamer->isPaused()) {
        Notices::hiddeLoad_anyway();
    } else if (streamer->isIdle()) {
        // Several posts can read the same end: it is told once.
        if (m_idleHandled == streamer.get())
            return;
        m_idleHandled = streamer.get();
        if (error != AudioStreamer::AS_NO_ERROR)
            failed();
        else
            delegateOnPlayFinished(s().g_Track);
    }
}

void PlayUtil::onTimerUpdate()
{
    if (!s().g_Player) {
        const auto streamer = s().streamer;
        // A stopping streamer still reports progress, matching isPlaying(), which counts it as
        // playing. Without a bit rate or a duration nothing is sent.
        if (streamer && streamer->bitRate() != 0 && (streamer->isPlaying() || streamer->isStoping())) {
            const double duration = streamer->duration();
            if (duration > 0)
                delegateOnUpdateProgress(duration, streamer->progress());
        }
    } else if (s().g_Player->isPlaying()) {
        delegateOnUpdateProgress(s().g_Player->duration(), s().g_Player->currentTime());
    }
}

std::string PlayUtil::getTrkUrl(const std::string& ringid, const std::string& source)
{
    // The service's text, in its order; the values are written as JSON strings, so no value can change the
    // command's other arguments.
    return CMDHelper::getVelquinCMDUri("get_listen",
        fnd::json::writeOrdered({{"ringid", ringid}, {"filetype", "1"}, {"type", "0"}, {"source", source}}));
}

std::string PlayUtil::getTrkUrl(const std::string& ringid)
{
    return getTrkUrl(ringid, "0");
}

// Gives a failing local file one more try. The first time m_isRetry is false: the copy is deleted
// if it lies in the data folder, and play makes a new controller that carries the retry mark. With
// the file gone that play turns to the service. If the copy stayed and fails again, the new
// controller finds its mark set and reports the failure instead of trying on without end.
void PlayUtil::doError()
{
    const auto track = s().g_Track;
    if (!track)
        return;
    if (m_isRetry) {
        // Played again once already: the copy is gone and it still fails.
        failed();
        return;
    }
    // Only the file that failed, and only inside the data folder.
    bool removed = false;
    if (m_cacheFileName && fnd::files::exists(*m_cacheFileName)) {
        const auto normal = [](const std::string& path) {
            return std::filesystem::path(fnd::files::resolve(path)).lexically_normal().string();
        };
        // Both paths are normalised and the folder gets a closing slash, so for the folder
        // "/data/Docs" neither "/data/Docs/../x.mp3" nor "/data/Docs2/x.mp3" counts as inside.
        if (normal(*m_cacheFileName).starts_with(normal(getIFile()) + "/"))
            removed = fnd::files::remove(*m_cacheFileName);
    }
    s().retrying = true;
    // play retires this controller, so only the locals track and removed are used after it.
    play(track);
    if (removed)
        DownList::instance()->doAddDownItem(track);
}

// ---- Toggling and stopping ------------------------------------------------------------------------------

void PlayUtil::playOrPause()
{
    const auto streamer = s().streamer;
    if (streamer) {
        if (streamer->isPlaying()) {
            streamer->pause();
            trackEvent("暂停");
        } else if (streamer->isIdle()) {
            // Played to its end (or failed): a play of its own, which picks the file or the network anew.
            trackEvent("开始");
            play(s().g_Track);
        } else {
            // The same pause() call is used to go on again, and is counted as a start.
            streamer->pause();
            trackEvent("开始");
        }
    } else if (!s().g_Player) {
        if (!s().g_Track)
            return;
        play(s().g_Track);
    } else if (s().g_Player->isPlaying()) {
        s().g_Player->pause();
        trackEvent("暂停");
    } else {
        s().g_Player->play();
        trackEvent("开始");
    }
    const bool playing = s().g_Player && s().g_Player->isPlaying();
    forEachListener([&](PlayerDelegate& listener) { listener.OnStateChange(playing); });
}

void PlayUtil::pause()
{
    // The isPlaying() test matters: pause() on a streamer that isn't playing is how playOrPause
    // goes on, and this method must not resume anything.
    if (s().streamer && s().streamer->isPlaying())
        s().streamer->pause();
    else if (s().g_Player)
        s().g_Player->pause();
    const bool playing = s().g_Player && s().g_Player->isPlaying();
    forEachListener([&](PlayerDelegate& listener) { listener.OnStateChange(playing); });
}

void PlayUtil::endStreamerAndPlayer()
{
    if (s().streamer) {
        if (s().instance)
            s().instance->destroyStreamer();
        trackEvent("停止");
    }
    if (s().g_Player) {
        if (s().instance)
            s().instance->endPlayer();
        trackEvent("停止");
    }
}

void PlayUtil::stop()
{
    Notices::hiddeLoad_anyway();
    // Listeners hear OnEnd before the sound ends, and also when nothing was playing. Without a
    // controller they are reached directly, with the same ring. g_Track stays set, so playOrPause
    // can start it again.
    if (s().instance)
        s().instance->delegateOnEnd(s().g_Track);
    else
        forEachListener([&](PlayerDelegate& listener) { listener.OnEnd(s().g_Track); });
    endStreamerAndPlayer();
}

void PlayUtil::stopWithDIY()
{
    Notices::hiddeLoad_anyway();
    endStreamerAndPlayer();
    // There is no OnEnd here: the listeners get fixed values, a playing state and 0.1 of 100,
    // whatever was on. The calls go straight to them, past the range check of
    // delegateOnUpdateProgress.
    forEachListener([](PlayerDelegate& listener) {
        listener.OnStateChange(true);
        listener.OnUpdateProgress(100.0, 0.1);
    });
}

bool PlayUtil::isPlaying()
{
    // While there is a streamer, it decides alone. One that is stopping, or stopped but not
    // finishing, counts as playing.
    if (const auto& streamer = s().streamer)
        return streamer->isPlaying() || streamer->isStoping()
            || (streamer->isStoped() && !streamer->isFinishing());
    return s().g_Player && s().g_Player->isPlaying();
}

void PlayUtil::clearPlayTrk()
{
    // The sound goes on; only the ring is forgotten. The id -1 keeps play from taking the next
    // ring for the one that still streams.
    s().g_Track.reset();
    s().currentTrackID = -1;
}

std::int32_t PlayUtil::getTrackID()
{
    return s().currentTrackID;
}

std::optional<std::string> PlayUtil::getTrackRecordID()
{
    return s().g_Track ? s().g_Track->trkRecordID() : std::nullopt;
}

std::optional<std::string> PlayUtil::getTrackSpid()
{
    return s().g_Track ? s().g_Track->trkSpid() : std::nullopt;
}

// ---- Seeking --------------------------------------------------------------------------------------------

void PlayUtil::seekPlayTime(double seconds, bool startImmediately)
{
    // Kept for playbackStateChanged, which applies it once a streamer plays. With startImmediately
    // false nothing else happens here, and the time waits for a streamed play.
    s().pendingSeek = static_cast<float>(seconds);
    if (!startImmediately)
        return;
    const auto streamer = s().streamer;
    if (streamer && streamer->isIdle()) {
        // A streamer plays once: an ended one makes way for a new play.
        play(s().g_Track);
    } else if (streamer) {
        if (!streamer->isPlaying())
            streamer->start();
    } else {
        play(s().g_Track);
    }
}

void PlayUtil::setCurrentTime(float percent)
{
    const auto streamer = s().streamer;
    if (!streamer)
        return;
    const bool http = isHttp(s().currentAddress);
    const double duration = streamer->duration();
    if (!streamer->isPlaying()) {
        // Worked out before the streamer goes: 25 percent of 200 gives 50. seekPlayTime then finds
        // no streamer, so it plays g_Track anew while the time waits in pendingSeek. At 0 percent
        // there is no seek and the ring starts from its beginning, as only values above 0 are
        // applied.
        const double at = percent / 100.0 * duration;
        if (s().instance)
            s().instance->destroyStreamer();
        if (http)
            Notices::showLoading(true, fnd::L("歌曲正在缓冲"), false);
        seekPlayTime(at, true);
        return;
    }
    if (duration <= 0)
        return;
    const double at = percent / 100.0 * duration;
    if (at > duration)
        return;
    if (http)
        Notices::showLoading(true, fnd::L("歌曲正在缓冲"), false);
    streamer->seekToTime(at);
}

// ---- The whole-file player's delegate -------------------------------------------------------------------

void PlayUtil::audioPlayerDidFinishPlaying(audio::AudioPlayer& /*player*/, bool successfully)
{
    if (!successfully) {
        // A decoding failure is not the end of the ring.
        failed();
        return;
    }
    delegateOnPlayFinished(s().g_Track);
}

void PlayUtil::audioPlayerBeginInterruption(audio::AudioPlayer& /*player*/)
{
}

void PlayUtil::audioPlayerEndInterruption(audio::AudioPlayer& /*player*/, std::uint32_t /*flags*/)
{
    playOrPause();
}

// ---- Local copies ---------------------------------------------------------------------------------------

std::string PlayUtil::getIFile()
{
    return Global::getDocumentFile();
}

std::optional<std::string> PlayUtil::getCachePath(int directoryKind, const std::string& fileName)
{
    std::string base;
    if (directoryKind == kDocumentDirectory)
        base = getIFile();
    else if (directoryKind == kCachesDirectory)
        base = Global::getIFile();
    else
        return std::nullopt;
    const std::string path = base + "/" + fileName;
    // A file below the minimum size counts as no copy, the same as a missing one.
    const auto size = fnd::files::fileSize(path);
    if (!size || *size < kMinimumCachedFileSize)
        return std::nullopt;
    return path;
}

std::optional<std::string> PlayUtil::getCacheFileName(const TrackInfo& track)
{
    const auto listed = DownList::instance()->getTrackAtID(track.trkID());
    // Status 4 picks the file named by FileNames in the document folder. A ring that isn't listed
    // or has another status is looked for by number: ring 7 as
    // "MirdalSetupF_Caches/Cache/Music/7.mp3" under Global::getIFile().
    if (listed && listed->downloadStatus() == 4)
        return getCachePath(kDocumentDirectory, FileNames::ringFileName(track));
    return getCachePath(kCachesDirectory,
        fnd::format("%@/Music/%d.mp3", fnd::format("%@/Cache", kDataFolderName), track.trkID()));
}

bool PlayUtil::existCacheWithTrack(const TrackInfo& track)
{
    return getCacheFileName(track).has_value();
}

// ---- For the runner and tests ---------------------------------------------------------------------------

std::shared_ptr<AudioStreamer> PlayUtil::currentStreamer()
{
    return s().streamer;
}

std::shared_ptr<audio::AudioPlayer> PlayUtil::currentPlayer()
{
    return s().g_Player;
}

const std::shared_ptr<TrackInfo>& PlayUtil::currentTrack()
{
    return s().g_Track;
}

void PlayUtil::resetForTests()
{
    // retire ends streamer, player and timer when there is a controller; the steps after it do the
    // same without one. They must come before State is replaced, which would drop the pointers to
    // a sound or timer still running.
    if (auto current = s().instance)
        current->retire();
    if (auto streamer = std::exchange(s().streamer, nullptr))
        streamer->stop();
    if (auto player = std::exchange(s().g_Player, nullptr)) {
        player->setDelegate({});
        player->stop();
    }
    invalidateTimer();
    s() = State {};
}
