/*
 * Makes media files on first request and hands back their paths, so that later calls find them in
 * the cache folder. The public getters pick a file name that holds the recipe version and the
 * inputs, plus a function that builds the content; make() then does the lookup, the locking and
 * the publishing. Audio and pictures come from runTool(), the update package from the zip helpers.
 * Ring and preview requests look at the overrides first. One mutex guards both maps, and a further
 * mutex per file name lets different files be built at the same time.
 */
#include "MediaStore.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zip.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <system_error>

extern char** environ;

namespace catsvc {

namespace fs = std::filesystem;

namespace {

// Bump when a recipe changes, so that old cache files are not served for the new recipe.
constexpr const char* kRecipe = "v1";

// 53 and 500 have no common factor, so the base runs through all 500 values from 262 to 761 Hz
// before it repeats. Id 1 gives 315 Hz, a fifth of 472 (945 / 2, rounded down) and a 3 Hz tremolo.
// The amplitudes add up to at most 0.75, so the mix cannot clip.
std::string toneExpression(int id)
{
    int base = 262 + (id * 53) % 500;
    int fifth = base * 3 / 2;
    int tremolo = 2 + id % 5;
    return "0.45*sin(2*PI*" + std::to_string(base) + "*t)+0.3*sin(2*PI*" + std::to_string(fifth)
        + "*t)*(0.5+0.5*sin(2*PI*" + std::to_string(tremolo) + "*t))";
}

// Gives only the input half of the command: the caller appends the encoder options and then the
// output path.
std::vector<std::string> toneArguments(int id, int seconds)
{
    std::string d = std::to_string(seconds);
    // The 0.4 s fade-out has to end with the tone: 30 seconds gives a start at 29.6. A tone of one
    // second or less fades out from its beginning.
    double fadeStart = seconds > 1 ? seconds - 0.4 : 0.0;
    char fade[96];
    std::snprintf(fade, sizeof fade, "afade=t=in:d=0.1,afade=t=out:st=%.1f:d=0.4", fadeStart);
    return {"ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
        "aevalsrc=exprs=" + toneExpression(id) + ":s=44100:d=" + d, "-af", fade, "-ac", "1"};
}

bool addZipEntry(zipFile zip, const std::string& name, const std::string& bytes)
{
    // Noon on 1 January 2024 (minizip counts months from 0). A fixed date keeps the clock out of
    // the archive's bytes.
    zip_fileinfo info {};
    info.tmz_date.tm_year = 2024;
    info.tmz_date.tm_mon = 0;
    info.tmz_date.tm_mday = 1;
    info.tmz_date.tm_hour = 12;
    if (zipOpenNewFileInZip64(
            zip, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, Z_DEFAULT_COMPRESSION, 0)
        != ZIP_OK)
        return false;
    // Empty bytes add an entry without data, which is how the folder entries (names ending in "/")
    // are made.
    bool written = bytes.empty()
        || zipWriteInFileInZip(zip, bytes.data(), static_cast<unsigned>(bytes.size())) == ZIP_OK;
    // The close stands left of the && so that it also runs after a failed write.
    return zipCloseFileInZip(zip) == ZIP_OK && written;
}

bool writeUpdatePackage(const std::string& path, const std::string& version)
{
    zipFile zip = zipOpen64(path.c_str(), APPEND_STATUS_CREATE);
    if (!zip)
        return false;
    std::string plist = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                        "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
                        "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
                        "<plist version=\"1.0\">\n<dict>\n\t<key>CFBundleVersion</key>\n\t<string>"
        + version + "</string>\n</dict>\n</plist>\n";
    // Incompressible filler keeps the package above the client's minimum package size.
    std::string payload(64 * 1024, '\0');
    // Xorshift with a fixed seed, so each build gets the same filler. The seed must not be 0: the
    // shifts would then yield nothing but zeros.
    uint32_t state = 2463534242u;
    for (char& byte : payload) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        byte = static_cast<char>(state & 0xFF);
    }
    bool ok = addZipEntry(zip, "Info.plist", plist) && addZipEntry(zip, "payload/", "")
        && addZipEntry(zip, "payload/readme.txt", "铃声客户端 " + version + " 更新包\n")
        && addZipEntry(zip, "payload/data/", "") && addZipEntry(zip, "payload/data/tones.bin", payload);
    // zipClose also frees the handle, so it has to run even when an entry failed; that is why ok
    // is tested second.
    return zipClose(zip, nullptr) == ZIP_OK && ok;
}

// One stat: file_size fails for anything but a regular file.
bool nonEmptyFile(const std::string& path)
{
    std::error_code error;
    auto size = fs::file_size(path, error);
    // On error the size is the largest value of its type, so without the error test a missing file
    // would pass as non-empty.
    return !error && size > 0;
}

} // namespace

// Blocks until the program ends. argv needs at least the program's name, because args[0] is what
// is looked up on PATH.
bool runTool(const std::vector<std::string>& argv)
{
    std::vector<char*> args;
    for (const auto& arg : argv)
        args.push_back(const_cast<char*>(arg.c_str()));
    // The argument list has no length of its own; this null ends it.
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    int spawned = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return false;
    int status = 0;
    // A signal can interrupt the wait. Giving up then would leave the child running and still
    // writing its output.
    while (waitpid(pid, &status, 0) < 0)
        if (errno != EINTR)
            return false;
    // A program killed by a signal has no exit status and counts as failed.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

MediaStore::MediaStore(std::string folder)
    : _folder(std::move(folder))
{
}

// The user id keeps users of one machine in separate folders, so that none meets files it may not
// write: id 501 under /tmp gives /tmp/catalogue-service-media-501.
std::string MediaStore::defaultFolder()
{
    std::error_code error;
    fs::path temp = fs::temp_directory_path(error);
    if (error)
        temp = "/tmp";
    return (temp / ("catalogue-service-media-" + std::to_string(getuid()))).string();
}

// The format is named with -f because make() has the tool write to a name ending in ".tmp-...",
// from which ffmpeg could not tell it. With faststart the index comes before the audio, so a
// client can start playing before it has the whole file.
std::optional<std::string> MediaStore::ringFile(const RingMedia& ring)
{
    return audioFile(Kind::Ring, ring.id, ring.ringSeconds,
        {"-c:a", "aac", "-b:a", "96k", "-f", "ipod", "-movflags", "+faststart"});
}

std::optional<std::string> MediaStore::previewFile(const RingMedia& ring)
{
    return audioFile(
        Kind::Preview, ring.id, ring.previewSeconds, {"-c:a", "libmp3lame", "-b:a", "64k", "-f", "mp3"});
}

std::optional<std::string> MediaStore::audioFile(
    Kind kind, int id, int seconds, const std::vector<std::string>& encoding)
{
    // An override is returned as it stands, with no test that the file exists.
    if (auto path = overrideFor(kind, id))
        return path;
    bool ring = kind == Kind::Ring;
    // The length is part of the name, so a ring whose seconds change gets a new file: id 7 at 30
    // seconds is "ring-v1-7-30.m4r".
    std::string name = std::string(ring ? "ring-" : "preview-") + kRecipe + "-" + std::to_string(id) + "-"
        + std::to_string(seconds) + (ring ? ".m4r" : ".mp3");
    return make(name, [&](const std::string& out) {
        auto args = toneArguments(id, seconds);
        args.insert(args.end(), encoding.begin(), encoding.end());
        args.push_back(out);
        return runTool(args);
    });
}

// The phase is frequency times total time, so at each whole second both the old and the new tone
// have done whole cycles and join without a click: at t = 3, 600 Hz has done 1800 and 700 Hz
// starts from 2100.
std::optional<std::string> MediaStore::staircaseFile(bool variableRate)
{
    const std::string name = std::string("staircase-") + kRecipe + (variableRate ? "-vbr" : "-cbr") + ".mp3";
    return make(name, [&](const std::string& out) {
        // The tone of second k is 400 + 100 k Hz: a whole number of cycles in every 10 ms.
        std::vector<std::string> args
            = {"ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                "aevalsrc=exprs=0.5*sin(2*PI*(" + std::to_string(staircaseFrequency(0))
                    + "+100*floor(t))*t):s=44100:d=" + std::to_string(kStaircaseSeconds),
                "-ac", "1", "-c:a", "libmp3lame"};
        if (variableRate)
            args.insert(args.end(), {"-q:a", "2"});
        else
            args.insert(args.end(), {"-b:a", "128k"});
        args.insert(args.end(), {"-f", "mp3", out});
        return runTool(args);
    });
}

// The kind only separates the cache names; it does not alter the drawing. As 7 and 12 have no
// common factor, twelve ids in a row get twelve different colours: id 5 takes 35 % 12 = 11, the
// last. The id must not be negative.
std::optional<std::string> MediaStore::picture(
    const std::string& kind, int id, int width, int height, bool jpeg)
{
    static constexpr const char* colours[] = {"0xE53935", "0x8E24AA", "0x3949AB", "0x039BE5", "0x00897B",
        "0x7CB342", "0xFDD835", "0xFB8C00", "0x6D4C41", "0x546E7A", "0xD81B60", "0x1E88E5"};
    std::string size = std::to_string(width) + "x" + std::to_string(height);
    std::string name = std::string("pic-") + kRecipe + "-" + kind + "-" + std::to_string(id) + "-" + size
        + (jpeg ? ".jpg" : ".png");
    return make(name, [&](const std::string& out) {
        std::vector<std::string> args = {"ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-y",
            "-f", "lavfi", "-i", std::string("color=c=") + colours[(id * 7) % 12] + ":s=" + size + ":d=1",
            "-vf", "drawbox=x=iw/4:y=ih/4:w=iw/2:h=ih/2:color=white@0.6:t=fill", "-frames:v", "1", "-f",
            "image2"};
        if (jpeg)
            args.insert(args.end(), {"-c:v", "mjpeg", "-pix_fmt", "yuvj420p"});
        else
            args.insert(args.end(), {"-c:v", "png"});
        args.push_back(out);
        return runTool(args);
    });
}

std::optional<std::string> MediaStore::updatePackage(const std::string& version)
{
    std::string name = std::string("update-") + kRecipe + "-" + version + ".zip";
    return make(name, [&](const std::string& out) { return writeUpdatePackage(out, version); });
}

void MediaStore::setFile(Kind kind, int id, std::string path)
{
    std::lock_guard lock(_mutex);
    _overrides[{kind, id}] = std::move(path);
}

// Returns a copy, so the path stays valid after the lock is released, even if setFile() replaces
// it.
std::optional<std::string> MediaStore::overrideFor(Kind kind, int id)
{
    std::lock_guard lock(_mutex);
    auto found = _overrides.find({kind, id});
    if (found == _overrides.end())
        return std::nullopt;
    return found->second;
}

// Returns the cached file or builds it. A failed build leaves nothing under the final name, so the
// next call tries again.
std::optional<std::string> MediaStore::make(
    const std::string& name, const std::function<bool(const std::string&)>& build)
{
    std::shared_ptr<std::mutex> building;
    {
        std::lock_guard lock(_mutex);
        auto& slot = _building[name];
        if (!slot)
            slot = std::make_shared<std::mutex>();
        // The shared pointer is copied out so that _mutex is held only for the lookup, not during
        // a slow build.
        building = slot;
    }
    std::lock_guard lock(*building);
    std::string path = (fs::path(_folder) / name).string();
    // Tested only under the name's lock: a thread that waited for another's build finds the file
    // here and does not build it again.
    if (nonEmptyFile(path))
        return path;
    std::error_code error;
    // The error is not read: if the folder is missing, the build fails and that is reported.
    fs::create_directories(_folder, error);
    static std::atomic<unsigned> counter {0};
    // The process id and the counter keep builders apart. The same folder means the same file
    // system, which link() needs.
    std::string temp = path + ".tmp-" + std::to_string(getpid()) + "-" + std::to_string(counter++);
    bool built = build(temp) && nonEmptyFile(temp);
    // Services in other processes share the folder: the first file in place stays (linked, never renamed
    // over), so that what a running client was served does not change its bytes or its date under it.
    if (built)
        built = ::link(temp.c_str(), path.c_str()) == 0 || errno == EEXIST;
    // After a successful link this drops only the second name; the content stays under the final
    // one.
    fs::remove(temp, error);
    if (!built)
        return std::nullopt;
    return path;
}

} // namespace catsvc
