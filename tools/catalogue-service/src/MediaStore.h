#pragma once

#include "Catalogue.h"

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace catsvc {

// The files the service hands out, made at first use with the ffmpeg command (audio, pictures) and
// minizip (the update package) into a cache folder that outlives the process. A file appears under its
// final name only once complete (written under a temporary name, then renamed), so processes that share
// the folder never serve a half-written one.
class MediaStore {
public:
    enum class Kind { Ring, Preview };

    explicit MediaStore(std::string folder);

    static std::string defaultFolder();
    const std::string& folder() const { return _folder; }

    std::optional<std::string> ringFile(const RingMedia&); // AAC in MPEG-4 (".m4r")
    std::optional<std::string> previewFile(const RingMedia&); // MP3
    // The staircase: ten seconds of pure tones, a new one each second (staircaseFrequency), as MP3 at a
    // constant 128 kbit/s or at a variable rate, so that what a client played can be checked second by
    // second.
    std::optional<std::string> staircaseFile(bool variableRate);
    static constexpr int kStaircaseSeconds = 10;
    static int staircaseFrequency(int second) { return 400 + 100 * second; }
    std::optional<std::string> picture(const std::string& kind, int id, int width, int height, bool jpeg);
    std::optional<std::string> updatePackage(const std::string& version);

    // Serves the given file in place of the generated one for a ring id.
    void setFile(Kind, int id, std::string path);

private:
    std::optional<std::string> audioFile(Kind, int id, int seconds, const std::vector<std::string>& encoding);
    std::optional<std::string> make(
        const std::string& name, const std::function<bool(const std::string&)>& build);
    std::optional<std::string> overrideFor(Kind, int id);

    std::string _folder;
    std::mutex _mutex;
    std::map<std::string, std::shared_ptr<std::mutex>> _building;
    std::map<std::pair<Kind, int>, std::string> _overrides;
};

// Runs a program (found on PATH) with the arguments, no shell, output discarded; true on exit status 0.
bool runTool(const std::vector<std::string>& argv);

} // namespace catsvc
