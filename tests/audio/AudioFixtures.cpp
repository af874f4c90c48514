/*
 * Creates test files by running ffmpeg with a recipe looked up by file name, and questions files
 * by running ffprobe or ffmpeg on them. Each command goes through capture(), which yields its
 * output or nothing on failure, and most callers turn nothing into an empty result. The packets
 * listed by probePackets() can be passed to packetBytes() to cut the same bytes out of a file
 * already in memory.
 */
#include "audio/AudioFixtures.h"

#include "foundation/Files.h"

#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>

namespace audiotest {

namespace {

// The quotes make the shell take a path with spaces as one word.
std::string quoted(const std::string& path)
{
    return "'" + path + "'";
}

// Standard output of a command; none when it could not run or exited with a failure.
std::optional<std::string> capture(const std::string& command)
{
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return std::nullopt;
    std::string out;
    char chunk[4096];
    std::size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, pipe)) > 0)
        out.append(chunk, n);
    // pclose() waits for the command and returns its exit status, so output collected before a
    // failure is dropped.
    return pclose(pipe) == 0 ? std::optional<std::string>(out) : std::nullopt;
}

const std::map<std::string, std::string>& recipes()
{
    // The string ends at "sample_rate=", so each recipe starts with its rate: "44100:duration=3"
    // completes the filter as a 3-second tone at 44.1 kHz.
    const std::string tone = "-f lavfi -i sine=frequency=440:sample_rate=";
    static const std::map<std::string, std::string> table = {
        {"plain.mp3", tone + "44100:duration=3 -c:a libmp3lame -b:a 128k -write_xing 0 -id3v2_version 0"},
        {"tagged.mp3",
            tone
                + "44100:duration=3 -c:a libmp3lame -b:a 128k -metadata title=Tone -metadata artist=Test "
                  "-write_id3v1 1"},
        {"tone.m4r", tone + "44100:duration=3 -c:a aac -b:a 96k -f ipod"},
        {"tone.aac", tone + "44100:duration=3 -c:a aac -b:a 96k -f adts"},
        {"tone.ac3", tone + "48000:duration=3 -ac 2 -c:a ac3 -b:a 192k"},
        {"ac3.m4a", tone + "48000:duration=3 -ac 2 -c:a ac3 -b:a 192k -f mp4"},
        {"tone.wav", tone + "22050:duration=3 -c:a pcm_s16le"},
        {"vbr.mp3", tone + "44100:duration=3 -c:a libmp3lame -q:a 4"},
        {"tone.aiff", tone + "22050:duration=3 -c:a pcm_s16be -f aiff"},
        {"tone.caf", tone + "44100:duration=3 -ac 2 -c:a pcm_s24le -f caf"},
        {"tone.ogg", tone + "48000:duration=3 -c:a libopus -b:a 64k"},
    };
    return table;
}

} // namespace

std::string makeFixture(const std::string& folder, const std::string& name)
{
    const std::string path = folder + "/" + name;
    // An existing file is reused as it is, so a changed recipe takes effect only once the old file
    // is gone.
    if (fnd::files::exists(path))
        return path;
    if (!fnd::files::createDirectories(folder))
        return {};
    if (name == "notes.txt")
        return fnd::files::write(path, std::string_view("These are notes, not a song.\n")) ? path : "";
    const auto recipe = recipes().find(name);
    if (recipe == recipes().end())
        return {};
    // -nostdin keeps ffmpeg from reading the terminal and -y from asking before it overwrites.
    // Messages are redirected into the captured output, where they are discarded, because only the
    // exit status matters here.
    const std::string command
        = "ffmpeg -nostdin -hide_banner -loglevel error -y " + recipe->second + " " + quoted(path) + " 2>&1";
    return capture(command) ? path : "";
}

std::vector<ProbedPacket> probePackets(const std::string& path)
{
    const auto out = capture("ffprobe -v error -select_streams a:0 -show_entries "
                             "packet=pts_time,duration_time,size,pos -of csv=p=0 "
        + quoted(path));
    std::vector<ProbedPacket> packets;
    if (!out)
        return packets;
    std::istringstream lines(*out);
    std::string line;
    while (std::getline(lines, line)) {
        ProbedPacket p;
        char comma;
        std::istringstream fields(line);
        // A line with a missing or non-numeric field, such as N/A, stops the extraction and is
        // skipped. A good line looks like "0.000000,0.026122,417,0".
        if (fields >> p.time >> comma >> p.duration >> comma >> p.size >> comma >> p.position)
            packets.push_back(p);
    }
    return packets;
}

std::optional<double> probeDuration(const std::string& path)
{
    const auto out = capture("ffprobe -v error -show_entries format=duration -of csv=p=0 " + quoted(path));
    if (!out || out->empty())
        return std::nullopt;
    return std::strtod(out->c_str(), nullptr);
}

std::string probeStream(const std::string& path, const std::string& entry)
{
    const auto out = capture("ffprobe -v error -select_streams a:0 -show_entries stream=" + entry
        + " -of csv=p=0 " + quoted(path));
    if (!out)
        return {};
    std::string value = *out;
    // ffprobe ends its line with a newline and may leave a trailing comma, so "44100\n" becomes
    // "44100".
    while (!value.empty() && (value.back() == '\n' || value.back() == ','))
        value.pop_back();
    return value;
}

std::optional<std::string> decodeErrors(const std::string& path)
{
    // The null output decodes everything and writes no file. ffmpeg reports on standard error, so
    // the redirection is what makes its messages the result.
    return capture("ffmpeg -nostdin -hide_banner -v error -i " + quoted(path) + " -f null - 2>&1");
}

fnd::Data packetBytes(const fnd::Data& file, const std::vector<ProbedPacket>& packets)
{
    fnd::Data joined;
    for (const auto& p : packets) {
        const auto begin = static_cast<std::size_t>(p.position);
        // One packet with a negative place or an end past the file empties the whole result, so a
        // partial join is not returned. A packet that ends exactly at file.size() is accepted.
        if (p.position < 0 || begin + p.size > file.size())
            return {};
        joined.insert(joined.end(), file.begin() + static_cast<std::ptrdiff_t>(begin),
            file.begin() + static_cast<std::ptrdiff_t>(begin + p.size));
    }
    return joined;
}

} // namespace audiotest
