#pragma once

// PlayUtil: the application's one player of rings. Pages and cells use it only through its class
// operations, over one current track: a ring on the device plays whole from its file (the whole-file
// player), any other streams from the service's signed listen address through the stream cache (an
// AudioStreamer). Listeners register under their page's name and hear PlayerDelegate calls; a 0.2 s timer
// reports progress; the player shows the shared notices and reports analytics ("铃声播放").
//
// A new controller object is made for every play, and the end of the old one stops what it played, so
// nothing from an earlier play (its timer, its streamer's notifications) reaches the new one. Main thread
// only; stopping a stream waits for its thread.

#include "player/PlayerDelegate.h"

#include "downloads/DelegateDictionary.h"

#include "audio/AudioPlayer.h"
#include "foundation/NotificationCenter.h"
#include "foundation/RunLoop.h"
#include "foundation/Value.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

class AudioStreamer;
class TrackInfo;

class PlayUtil : public audio::AudioPlayerDelegate, public std::enable_shared_from_this<PlayUtil> {
    struct Token { };

public:
    // Directory kinds of getCachePath.
    static constexpr int kDocumentDirectory = 9;
    static constexpr int kCachesDirectory = 13;
    // A local copy smaller than this counts as absent.
    static constexpr std::uint64_t kMinimumCachedFileSize = 51201;

    // ---- Class operations -----------------------------------------------------------------------------

    // The controller object; none before the first play.
    static std::shared_ptr<PlayUtil> instance();
    static void addDelegate(const std::shared_ptr<PlayerDelegate>& listener, std::string_view mode);
    static void removeDelegateForMode(std::string_view mode);

    // Plays a track (the address and the bytes are not used).
    static void play(const std::shared_ptr<TrackInfo>& track,
        const std::optional<std::string>& url = std::nullopt,
        const std::optional<fnd::Data>& data = std::nullopt);
    // Plays the track's own file (targetFilePath, else trkSysFilePath) whole; the same track again toggles.
    static void playOnFile(const std::shared_ptr<TrackInfo>& track);
    static void playFile(const std::string& path);
    static void playOrPause();
    static void pause();
    static void stop();
    // As stop, without OnEnd; then every listener hears OnStateChange(true) and progress 100.0, 0.1.
    static void stopWithDIY();
    static bool isPlaying();
    static void clearPlayTrk();
    static std::int32_t getTrackID();
    static std::optional<std::string> getTrackRecordID();
    static std::optional<std::string> getTrackSpid();
    // Seeks to the time once the stream plays; with startImmediately a stream that is not playing plays.
    static void seekPlayTime(double seconds, bool startImmediately);
    // Seeks to a percentage (0 to 100) of the stream.
    static void setCurrentTime(float percent);

    // Local copies: the data folder; a file of at least kMinimumCachedFileSize bytes under a directory
    // kind; where a track's copy would be; whether it is there.
    static std::string getIFile();
    static std::optional<std::string> getCachePath(int directoryKind, const std::string& fileName);
    static std::optional<std::string> getCacheFileName(const TrackInfo& track);
    static bool existCacheWithTrack(const TrackInfo& track);

    // What plays now (the runner and tests look at it).
    static std::shared_ptr<AudioStreamer> currentStreamer();
    static std::shared_ptr<audio::AudioPlayer> currentPlayer();
    static const std::shared_ptr<TrackInfo>& currentTrack();
    // Forgets everything, stopping what plays (between tests).
    static void resetForTests();

    // ---- The controller object ------------------------------------------------------------------------

    explicit PlayUtil(Token) { }
    ~PlayUtil() override;
    PlayUtil(const PlayUtil&) = delete;
    PlayUtil& operator=(const PlayUtil&) = delete;

    void createStreamer(const std::string& url, bool isFile);
    void destroyStreamer();
    void playbackStateChanged(const fnd::Notification& notification);
    void tryDoPlay(const fnd::Data& data);
    void creatTimer();
    void onTimerUpdate();
    void doError();
    // The signed listen address of a ring ("get_listen").
    static std::string getTrkUrl(const std::string& ringid, const std::string& source);
    static std::string getTrkUrl(const std::string& ringid);

    void delegateOnPlay(const std::shared_ptr<TrackInfo>& track);
    void delegateOnEnd(const std::shared_ptr<TrackInfo>& track);
    void delegateOnPlayFinished(const std::shared_ptr<TrackInfo>& track);
    void delegateOnUpdateProgress(double duration, double currentValue);

    // The whole-file player's delegate.
    void audioPlayerDidFinishPlaying(audio::AudioPlayer& player, bool successfully) override;
    void audioPlayerBeginInterruption(audio::AudioPlayer& player) override;
    void audioPlayerEndInterruption(audio::AudioPlayer& player, std::uint32_t flags) override;

    std::int32_t c_trkID() const { return m_trkID; }
    void setC_trkID(std::int32_t id) { m_trkID = id; }
    const std::shared_ptr<TrackInfo>& c_trk() const { return m_trk; }
    void setC_trk(std::shared_ptr<TrackInfo> track) { m_trk = std::move(track); }
    double c_playTime() const { return m_playTime; }
    void setC_playTime(double time) { m_playTime = time; }
    const std::optional<std::string>& cacheFileName() const { return m_cacheFileName; }
    void setCacheFileName(std::optional<std::string> path) { m_cacheFileName = std::move(path); }

private:
    // The end of this object's turn: what it played stops.
    void retire();
    void endPlayer();
    void failed();
    static std::shared_ptr<PlayUtil> renewInstance();
    static void forEachListener(const std::function<void(PlayerDelegate&)>& call);
    static void trackEvent(std::string_view action);
    // Ends the streamer and the file player, each counted as a stop when there was one.
    static void endStreamerAndPlayer();

    std::int32_t m_trkID {0};
    std::shared_ptr<TrackInfo> m_trk;
    double m_playTime {0};
    std::optional<std::string> m_cacheFileName;
    bool m_isRetry {false}; // this play is doError's one retry
    const AudioStreamer* m_idleHandled {nullptr}; // the streamer whose end was already told
};
