#pragma once

// PlayList: a shared play list of rings in two orders, the sequence in which they were added and a shuffle
// order of the same rings. The play mode (2 shuffle, anything else sequence) picks the order that the
// current index walks; stepping wraps around, and in shuffle mode a wrap deals a new shuffle. It can start
// the player on a ring, tells one delegate when its content changes, and keeps its state with a few
// settings in "playlist.json" (a property list) and the password in the keychain item "loginpw".
//
// A list never holds two entries with one ring id, and the shuffle order always holds exactly the rings
// of the sequence. The random source can be replaced (tests). Main thread only.

#include "foundation/Value.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class TrackInfo;

class PlaylistDelegate {
public:
    virtual ~PlaylistDelegate() = default;
    virtual void OnPlaylistChange() { }
};

class PlayList {
    struct Token { };

public:
    using Track = std::shared_ptr<TrackInfo>;
    static constexpr std::int32_t kShuffleMode = 2;

    static PlayList& instance();
    // A fresh shared list, the class-wide counters reset and the random source back to the default.
    static void resetForTests();
    // Uniform 32-bit numbers for the shuffle; none: the default source.
    static void setRandomSource(std::function<std::uint32_t()> source);

    explicit PlayList(Token);

    void setDelegate(std::weak_ptr<PlaylistDelegate> delegate) { _delegate = std::move(delegate); }
    std::int32_t getCurrentIndex() const { return currentIndex; }
    void setCurrentIndex(std::int32_t index) { currentIndex = index; }
    std::int32_t playMode() const { return _playMode; }
    std::int32_t listMode() const { return _listMode; }
    const std::optional<std::string>& LoginName() const { return _LoginName; }
    void setLoginName(std::optional<std::string> name) { _LoginName = std::move(name); }
    const std::optional<std::string>& LoginPassword() const { return _LoginPassword; }
    void setLoginPassword(std::optional<std::string> password) { _LoginPassword = std::move(password); }
    void setLogin(std::optional<std::string> name, std::optional<std::string> password);
    const std::optional<std::string>& load_LoginName() const { return _LoginName; }
    const std::optional<std::string>& load_LoginPassword() const { return _LoginPassword; }
    static std::int32_t newTagSuffix();
    static std::int32_t setTagSuffix();
    // The guide flag, and noting that the guide was shown.
    std::int32_t hasGuide() const { return hasGuideImage; }
    void noGuide() { hasGuideImage = 1; }
    static std::int32_t objID();
    bool is3G() const { return _3G; }
    void set3G(bool on) { _3G = on; }
    bool isWIFI() const { return _WIFI; }
    void setWIFI(bool on) { _WIFI = on; }

    // Adding.
    void appendTrack(const Track& track);
    void appendTracks(const std::vector<Track>& tracks, bool isPlay);
    void insertTrack(const Track& track);
    void insertTrack(const Track& track, bool isPlay);
    void insertTracks(const std::vector<Track>& tracks);
    void insertTracks(
        const std::vector<Track>& tracks, std::int32_t listID, std::int32_t objID, std::int32_t playIndex);
    void addRandomTrack(const Track& track);
    std::int32_t doAddRandomTrack(const Track& track);
    void removeRandomTrack(const Track& /*track*/) { }
    void importIPodTracks(const std::vector<Track>& /*tracks*/) { }

    // Removing.
    void tryMoveTrk(const Track& track);
    void removeTrackArray(const std::vector<Track>& tracks);
    void clear();

    // Finding.
    bool existTrack(std::int32_t trkID) const;
    static std::int32_t indexOf(const std::vector<Track>& list, std::int32_t trkID);
    // -10 when the id is not listed.
    std::int32_t trackIndex(std::int32_t trkID) const;
    Track getTrack(std::int32_t trkID) const;
    const std::vector<Track>& getTracks() const;
    const std::vector<Track>& getTracksOfSequence() const { return _Tracks; }
    const std::vector<Track>& getTracksOfShuffle() const { return _Tracks2; }
    std::int32_t getTracksCount() const { return static_cast<std::int32_t>(_Tracks.size()); }
    Track getTrackAtIndex(std::int32_t index) const;

    // Stepping.
    Track getCurrent();
    Track getNext(std::int32_t n) const;
    Track getPrav(std::int32_t n) const;
    void goNext();
    void goPrev();
    void setPlayMode(std::int32_t mode);
    void setListMode(std::int32_t mode);
    void replaceTrk(const Track& track);

    // Chapters.
    void setDictionary(const fnd::Value& object, const std::string& cId);
    const fnd::Dictionary& chapterDic() const { return _ChapterDict; }
    std::int32_t trkTochapter(std::int32_t trkID) const;

    // Files: "<Library>/MirdalSetupF_Caches/Local/playlist.json".
    static std::string getIFile();
    static std::string listFilePath();
    void loadLocalData();
    bool saveLocalData();

private:
    bool isShuffle() const { return _playMode == kShuffleMode; }
    const std::vector<Track>& modeList() const { return isShuffle() ? _Tracks2 : _Tracks; }
    void notifyChange();
    void reshuffle();
    // The shuffle order holds exactly the sequence's rings again (after a removal or a replacement).
    void keepShuffleInStep();

    std::vector<Track> _Tracks;
    std::vector<Track> _Tracks2;
    std::weak_ptr<PlaylistDelegate> _delegate;
    std::int32_t currentIndex {0};
    std::int32_t _playMode {0};
    std::int32_t _listMode {0};
    bool isInitByDisk {false};
    bool IS_LOCK {false};
    std::optional<std::string> _LoginName;
    std::optional<std::string> _LoginPassword;
    std::int32_t hasGuideImage {0};
    bool _3G {false};
    bool _WIFI {false};
    fnd::Dictionary _ChapterDict;
};
