/*
 * Formats ring and recording names from track or user text, then passes each result through one
 * cleaning step. Cleaning comes after formatting, so it covers the finished name.
 */
#include "model/FileNames.h"

#include "foundation/Strings.h"
#include "model/TrackInfo.h"

#include <optional>

namespace {

// An unset text shows as "(null)", as it always did in these names.
std::string textOrNull(const std::optional<std::string>& text)
{
    return text ? *text : std::string("(null)");
}

} // namespace

std::string FileNames::sanitized(std::string_view text)
{
    std::string name(text);
    for (char& c : name)
        if (c == '/' || c == '\0')
            c = '_';
    // Stops at the first character that is not a dot, so later dots survive: "../x.m4r" is
    // ".._x.m4r" by now and ends as "___x.m4r".
    for (char& c : name) {
        if (c != '.')
            break;
        c = '_';
    }
    return name;
}

std::string FileNames::ringFileName(const TrackInfo& track)
{
    return sanitized(fnd::format("%@_%d.m4r", textOrNull(track.trkName()), track.trkID()));
}

std::string FileNames::artistRingFileName(const TrackInfo& track)
{
    return sanitized(fnd::format("%@-%@.m4r", textOrNull(track.trkName()), textOrNull(track.artName())));
}

std::string FileNames::recordFileName(std::string_view name)
{
    return sanitized(fnd::format("%@.m4r", name));
}
