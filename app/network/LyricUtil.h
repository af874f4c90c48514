#pragma once

// LyricUtil: the time-tagged lyric of one track from the service ("A.S.3"), kept as the whole reply in a
// lyric cache file ("<trkID>.lrc", a property list) and handed to the delegate parsed: a dictionary from
// time keys ("%6.2f" seconds, e.g. " 12.50") to lines, and the keys in order (Cache_GetLyric).
//
// What is easy to get wrong: a new GetLyric ends the fetch before it (its request and any cache read on
// its way), and a reply is written only to the cache file of the track it was asked for, so two tracks
// never share a file. A cache file that cannot be read is removed and fetched again. Lyric texts above
// 1 MiB are refused. The fetcher keeps itself while it answers. Main thread only.

#include "network/CMDDelegate.h"

#include "foundation/Value.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

class CMDHelper;
class TrackInfo;

class LyricUtil : public CMDDelegate, public std::enable_shared_from_this<LyricUtil> {
    struct Token { };

public:
    static constexpr std::size_t kMaxLyricBytes = 1024 * 1024;

    // A new fetcher that answers the delegate (not owned).
    static std::shared_ptr<LyricUtil> init(const std::shared_ptr<CMDDelegate>& delegate);
    explicit LyricUtil(Token) { }
    ~LyricUtil() override;
    LyricUtil(const LyricUtil&) = delete;
    LyricUtil& operator=(const LyricUtil&) = delete;

    void GetLyric(const std::shared_ptr<TrackInfo>& track);
    // Ends a running request (and a cache read on its way).
    void cancelConnect();

    // The lyric text parsed: an array of the time-key dictionary and the sorted keys.
    static fnd::Value lyricParase(std::string text);

    // The reply of "A.S.3" (or, with no request, the cached reply).
    void CMDCallback(CMDHelper* helper, const fnd::Value& data, const std::string& cmd) override;

    // The Documents folder, or "/var/mobile/Library/MirdalSetupF_Caches" under the system layout.
    static std::string getIFile();
    // "<getIFile>/MirdalSetupF_Caches/Cache/<trkID>.lrc"; makes the folder.
    static std::string getCacheFileName(const TrackInfo& track);

    std::shared_ptr<CMDDelegate> _delegate() const { return m_delegate.lock(); }
    void set_delegate(const std::shared_ptr<CMDDelegate>& delegate) { m_delegate = delegate; }
    const std::optional<std::string>& cacheFileName() const { return m_cacheFileName; }
    void setCacheFileName(std::optional<std::string> name) { m_cacheFileName = std::move(name); }
    const std::shared_ptr<CMDHelper>& lrcHelper() const { return m_lrcHelper; }

private:
    void requestLyric();
    void readCache(std::uint64_t generation);
    void answer(const fnd::Value& lyricAry, const fnd::Value& timeAry);

    std::weak_ptr<CMDDelegate> m_delegate;
    std::optional<std::string> m_cacheFileName;
    std::shared_ptr<CMDHelper> m_lrcHelper;
    std::shared_ptr<TrackInfo> m_track;

    // The cache file of the running request's track.
    std::string m_requestCacheFile;
    // Counts fetches, so that a cache read queued for an earlier one does nothing.
    std::uint64_t m_generation {0};
};
