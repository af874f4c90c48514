/*
 * Turns a library address into the path of a song file. The address goes through a scheme check,
 * then the id is cut out of its query, then the index property list is searched under that id, and
 * the path found there is joined to the music folder. A step that fails ends the lookup with no
 * result, and no state is kept between calls.
 */
#include "audio/MediaLibrary.h"

#include "foundation/PropertyList.h"
#include "foundation/Strings.h"

#include <cctype>

namespace audio::mediaLibrary {

namespace {

constexpr std::string_view kScheme = "ipod-library:";
constexpr std::size_t kMaxIDLength = 20; // a 64-bit number in decimal

bool isNumber(std::string_view text)
{
    // The sign goes before the length test, so it does not count towards the limit, and a lone "-"
    // ends up empty and is refused.
    if (!text.empty() && text.front() == '-')
        text.remove_prefix(1);
    if (text.empty() || text.size() > kMaxIDLength)
        return false;
    for (char c : text) {
        if (!std::isdigit(static_cast<unsigned char>(c)))
            return false;
    }
    return true;
}

// A relative path whose every component names something inside the folder.
bool staysInside(std::string_view path)
{
    if (path.empty() || path.front() == '/')
        return false;
    std::size_t start = 0;
    // A trailing slash gives one last empty part at start == size. ".." is refused wherever it
    // stands, so "F00/../a.mp3" fails although it would resolve inside the folder, while "a..b"
    // passes.
    while (start <= path.size()) {
        std::size_t slash = path.find('/', start);
        if (slash == std::string_view::npos)
            slash = path.size();
        const std::string_view part = path.substr(start, slash - start);
        if (part == "..")
            return false;
        start = slash + 1;
    }
    return path.find('\0') == std::string_view::npos;
}

} // namespace

bool isLibraryURL(std::string_view address)
{
    return address.size() >= kScheme.size() && fnd::hasPrefixIgnoringCase(address, kScheme);
}

std::optional<std::string> persistentID(std::string_view address)
{
    if (!isLibraryURL(address))
        return std::nullopt;
    // The fragment is cut first, so that a '?' or "id=" behind the '#' is not taken for the query.
    const std::size_t hash = address.find('#');
    if (hash != std::string_view::npos)
        address = address.substr(0, hash);
    const std::size_t question = address.find('?');
    if (question == std::string_view::npos)
        return std::nullopt;
    std::string_view query = address.substr(question + 1);
    while (!query.empty()) {
        const std::size_t amp = query.find('&');
        const std::string_view pair = query.substr(0, amp);
        if (pair.substr(0, 3) == "id=") {
            const std::string_view value = pair.substr(3);
            // The first "id=" pair decides: when its value is no number, a later "id=" is not
            // tried.
            return isNumber(value) ? std::optional<std::string>(value) : std::nullopt;
        }
        if (amp == std::string_view::npos)
            break;
        query.remove_prefix(amp + 1);
    }
    return std::nullopt;
}

std::optional<std::string> pathForURL(std::string_view address)
{
    const auto id = persistentID(address);
    if (!id)
        return std::nullopt;
    const auto index = fnd::plist::readFile(std::string(kIndexFile));
    if (!index)
        return std::nullopt;
    const fnd::Value* item = (*index)["Items"].find(*id);
    if (!item)
        return std::nullopt;
    const fnd::Value& path = (*item)["Path"];
    if (!path.isString() || !staysInside(path.string()))
        return std::nullopt;
    return std::string(kMusicFolder) + "/" + path.string();
}

} // namespace audio::mediaLibrary
