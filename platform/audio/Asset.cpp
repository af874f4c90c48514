/*
 * Resolves an address to a host file, opens that file once and copies what it learns into an
 * Asset. Each step that fails ends the work early and returns the asset as filled so far, so the
 * flags show how far it got: no path, a path, an existing file, a readable one, a playable one.
 * The open file is released when create() returns, and whoever reads the media later opens it
 * again.
 */
#include "audio/Asset.h"

#include "audio/MediaLibrary.h"
#include "foundation/Files.h"
#include "foundation/Strings.h"

namespace audio {

namespace {

constexpr std::string_view kFileScheme = "file:";

// The path of "file:///a/b", "file://localhost/a/b" or "file:/a/b", percent escapes decoded.
std::optional<std::string> filePath(std::string_view address)
{
    std::string_view rest = address.substr(kFileScheme.size());
    if (rest.substr(0, 2) == "//") {
        rest.remove_prefix(2);
        const std::size_t slash = rest.find('/');
        if (slash == std::string_view::npos)
            return std::nullopt;
        const std::string_view host = rest.substr(0, slash);
        if (!host.empty() && host != "localhost")
            return std::nullopt;
        rest.remove_prefix(slash);
    }
    // The query and fragment are cut before decoding, so an escaped question mark stays in the
    // name: "/a%3Fb?x" becomes "/a?b".
    rest = rest.substr(0, rest.find_first_of("?#"));
    auto path = fnd::percentDecode(rest);
    // Decoding can produce a NUL, which would end the path early in C file calls, so such paths
    // are refused along with relative ones.
    if (!path || path->empty() || path->front() != '/' || path->find('\0') != std::string::npos)
        return std::nullopt;
    return path;
}

} // namespace

// A plain path is returned without decoding, so "%20" in it stays three literal characters.
std::optional<std::string> Asset::localPath(std::string_view address)
{
    if (mediaLibrary::isLibraryURL(address))
        return mediaLibrary::pathForURL(address);
    if (address.size() >= kFileScheme.size() && fnd::hasPrefixIgnoringCase(address, kFileScheme))
        return filePath(address);
    if (!address.empty() && address.front() == '/')
        return std::string(address);
    return std::nullopt;
}

std::shared_ptr<Asset> Asset::create(std::string address)
{
    std::shared_ptr<Asset> asset(new Asset);
    asset->m_url = std::move(address);
    const auto path = localPath(asset->m_url);
    if (!path)
        return asset;
    asset->m_hostPath = fnd::files::resolve(*path);
    // Existence is recorded before the file is opened as media, so a file of another kind exists
    // without being readable.
    asset->m_exists = fnd::files::exists(asset->m_hostPath);
    const auto file = MediaFile::open(asset->m_hostPath);
    if (!file)
        return asset;

    asset->m_readable = true;
    asset->m_duration = file->duration();
    for (const auto& s : file->streams()) {
        AssetTrack track;
        track.trackID = s.trackID;
        track.streamIndex = s.index;
        track.mediaType = s.type;
        track.format = s.format;
        track.codecName = s.codecName;
        // A stream that gives no duration takes the file's, which may itself be 0.
        track.timeRange = {s.startTime, s.duration > 0 ? s.duration : asset->m_duration};
        track.estimatedDataRate = static_cast<double>(s.bitRate);
        track.decodable = s.decodable;
        track.magicCookie = s.magicCookie;
        // One decodable audio stream is enough; video alone does not make an asset playable.
        if (s.type == MediaType::Audio && s.decodable)
            asset->m_playable = true;
        asset->m_tracks.push_back(std::move(track));
    }
    return asset;
}

// Returns copies in file order, and an empty list when nothing matches.
std::vector<AssetTrack> Asset::tracksWithMediaType(MediaType type) const
{
    std::vector<AssetTrack> tracks;
    for (const auto& t : m_tracks) {
        if (t.mediaType == type)
            tracks.push_back(t);
    }
    return tracks;
}

} // namespace audio
