#include "network/LyricUtil.h"

#include "model/Global.h"
#include "model/TrackInfo.h"
#include "network/CMDHelper.h"

#include "device/DeviceRoot.h"
#include "foundation/Files.h"
#include "foundation/PropertyList.h"
#include "foundation/RunLoop.h"
#include "foundation/Strings.h"

#include <unicode/regex.h>
#include <unicode/unistr.h>

#include <map>

namespace {

constexpr std::string_view kService = "A.S.3";
constexpr std::size_t kShortestLyric = 19;

void replaceAll(std::string& text, std::string_view from, std::string_view to)
{
    std::size_t at = 0;
    while ((at = text.find(from, at)) != std::string::npos) {
        text.replace(at, from.size(), to);
        at += to.size();
    }
}

std::string utf8(const icu::UnicodeString& text)
{
    std::string out;
    text.toUTF8String(out);
    return out;
}

// The two expressions, compiled once; a compiled pattern may serve several matchers at once.
struct LyricPatterns {
    std::unique_ptr<icu::RegexPattern> line;
    std::unique_ptr<icu::RegexPattern> tag;

    static const LyricPatterns& shared()
    {
        static const LyricPatterns patterns;
        return patterns;
    }

private:
    LyricPatterns()
    {
        UErrorCode status = U_ZERO_ERROR;
        // "." is any character but a line end (so "\r" stays out of the line text), not only a dot.
        line.reset(icu::RegexPattern::compile(u"(\\[(\\d+):(\\d+.?\\d+)\\])+(.*)", UREGEX_MULTILINE, status));
        if (U_FAILURE(status))
            line.reset();
        status = U_ZERO_ERROR;
        tag.reset(icu::RegexPattern::compile(u"(\\[(\\d+):(\\d+.?\\d+)\\])", 0, status));
        if (U_FAILURE(status))
            tag.reset();
    }
};

const fnd::Value& lyricTextOf(const fnd::Value& reply)
{
    const fnd::Value* list = reply.find("list");
    if (!list || !list->isArray() || list->size() == 0)
        return fnd::Value::null();
    const fnd::Value& first = (*list)[0];
    const fnd::Value* time = first.find("time");
    return time ? *time : fnd::Value::null();
}

} // namespace

std::shared_ptr<LyricUtil> LyricUtil::init(const std::shared_ptr<CMDDelegate>& delegate)
{
    auto fetcher = std::make_shared<LyricUtil>(Token {});
    fetcher->m_delegate = delegate;
    return fetcher;
}

LyricUtil::~LyricUtil()
{
    if (m_lrcHelper)
        m_lrcHelper->cancelConnect();
}

// ---- Fetching -------------------------------------------------------------------------------------------

void LyricUtil::GetLyric(const std::shared_ptr<TrackInfo>& track)
{
    // One lyric at a time: whatever the previous track still had coming is dropped.
    cancelConnect();
    if (!track)
        return;
    m_track = track;
    m_cacheFileName = getCacheFileName(*track);
    if (fnd::files::exists(*m_cacheFileName)) {
        // Read on a later turn, holding the fetcher until then.
        const std::uint64_t generation = m_generation;
        fnd::RunLoop::main().post([self = shared_from_this(), generation] { self->readCache(generation); });
        return;
    }
    requestLyric();
}

void LyricUtil::requestLyric()
{
    m_requestCacheFile = m_cacheFileName.value_or("");
    m_lrcHelper = CMDHelper::create();
    m_lrcHelper->Call(std::string(kService),
        fnd::format("{'objIDs':'%d','objType':0,'outs':'time'}", m_track->trkID()), shared_from_this(), true,
        true);
}

void LyricUtil::cancelConnect()
{
    ++m_generation;
    if (auto helper = std::move(m_lrcHelper))
        helper->cancelConnect();
}

void LyricUtil::readCache(std::uint64_t generation)
{
    if (generation != m_generation || !m_cacheFileName)
        return;
    const auto stored = fnd::plist::readFile(*m_cacheFileName);
    if (!stored || !stored->isDictionary()) {
        // A file that cannot be read would block this lyric for good: it goes and the lyric is asked for.
        fnd::files::remove(*m_cacheFileName);
        requestLyric();
        return;
    }
    CMDCallback(nullptr, *stored, std::string());
}

void LyricUtil::CMDCallback(CMDHelper* helper, const fnd::Value& data, const std::string& cmd)
{
    const auto self = shared_from_this();
    // Only the running request answers; the file it may write is the one of the track it asked for.
    if (helper && helper != m_lrcHelper.get())
        return;
    const std::string cacheFile = helper ? m_requestCacheFile : std::string();
    m_lrcHelper.reset();

    const fnd::Value& lyric = lyricTextOf(data);
    const bool usable = lyric.isString() && fnd::utf16Length(lyric.string()) > kShortestLyric
        && lyric.string().size() <= kMaxLyricBytes;
    if (!usable) {
        answer(fnd::Value(), fnd::Value());
        return;
    }
    if (helper && !cmd.empty() && !cacheFile.empty()) {
        fnd::files::createDirectories(fnd::files::folderOf(cacheFile));
        fnd::plist::writeFile(cacheFile, data);
    }
    const fnd::Value parsed = lyricParase(lyric.string());
    answer(parsed[0], parsed[1]);
}

void LyricUtil::answer(const fnd::Value& lyricAry, const fnd::Value& timeAry)
{
    if (const auto delegate = m_delegate.lock())
        delegate->Cache_GetLyric(this, lyricAry, timeAry, std::string());
}

// ---- Files ----------------------------------------------------------------------------------------------

std::string LyricUtil::getIFile()
{
    if (Global::hasChangePath())
        return "/var/mobile/Library/MirdalSetupF_Caches";
    return dev::DeviceRoot::current().documentsPath();
}

std::string LyricUtil::getCacheFileName(const TrackInfo& track)
{
    const std::string folder = getIFile() + "/MirdalSetupF_Caches/Cache";
    fnd::files::createDirectories(folder);
    return fnd::format("%@/%d.lrc", folder, track.trkID());
}

// ---- Parsing --------------------------------------------------------------------------------------------

fnd::Value LyricUtil::lyricParase(std::string text)
{
    // Every group of adjacent time tags starts a line of its own, its tags kept together.
    replaceAll(text, "][", ">$$<");
    replaceAll(text, "[", "\r\n[");
    replaceAll(text, ">$$<", "][");

    std::map<std::string, std::string> lines;
    const auto& patterns = LyricPatterns::shared();
    if (patterns.line && patterns.tag) {
        const icu::UnicodeString input = icu::UnicodeString::fromUTF8(text);
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::RegexMatcher> lineMatcher(patterns.line->matcher(input, status));
        while (U_SUCCESS(status) && lineMatcher->find(status)) {
            const icu::UnicodeString whole = lineMatcher->group(status);
            const std::string line = utf8(lineMatcher->group(4, status));
            std::unique_ptr<icu::RegexMatcher> tagMatcher(patterns.tag->matcher(whole, status));
            while (U_SUCCESS(status) && tagMatcher->find(status)) {
                const float seconds
                    = static_cast<float>(fnd::intValue(utf8(tagMatcher->group(2, status)))) * 60
                    + fnd::Value(utf8(tagMatcher->group(3, status))).floatValue();
                // A later line with the same time replaces the earlier one.
                lines.insert_or_assign(fnd::format("%6.2f", seconds), line);
            }
        }
    }

    // The keys in plain text order (a std::map's), which the width-6 form keeps numeric below 1000 s.
    fnd::Value dict {fnd::Dictionary {}};
    fnd::Array keys;
    for (auto& [key, line] : lines) {
        keys.emplace_back(key);
        dict.set(key, std::move(line));
    }
    return fnd::Value::array({std::move(dict), fnd::Value(std::move(keys))});
}
