#pragma once

// FileNames: the names of files made from service or user text (a ring's name, a singer, a recording's
// name). Every class that computes one of these names uses these functions, so that the file written, the
// file looked up and the file deleted are always the same one and never lie outside their folder. A name that
// needs no change keeps its exact form, so files written before stay findable.

#include <string>
#include <string_view>

class TrackInfo;

class FileNames {
public:
    FileNames() = delete;

    // The text as one path component: "/" and NUL become "_", and so do leading dots (no hidden name, no
    // "." or ".."). Everything else stays as it is.
    static std::string sanitized(std::string_view text);

    // "%@_%d.m4r": the ring's name and id, the name of a downloaded ring in the data folder.
    static std::string ringFileName(const TrackInfo& track);
    // "%@-%@.m4r": the ring's name and its singer's, the name of a ring fetched by its service id.
    static std::string artistRingFileName(const TrackInfo& track);
    // "%@.m4r": a recording's name in the data folder's "Record" folder.
    static std::string recordFileName(std::string_view name);
};
