/*
 * These helpers drive shell tools and move bytes in and out of the fixture's device root. Both
 * outside readers build one command line, pass every path through shellQuoted and take the answer
 * from runCommand's captured output. The fixture methods accept phone paths and map them with
 * host() before they touch the disk. snapshot() uses root-relative names instead, so two of its
 * maps can be compared directly.
 */
#include "app/ringtones/RingtoneTesting.h"

#include "ringtones/RingtonesManager.h"

#include "foundation/Files.h"
#include "foundation/Json.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace ringtest {

std::string runCommand(const std::string& command)
{
    std::string out;
    if (std::FILE* pipe = ::popen(command.c_str(), "r")) {
        char buf[4096];
        // fread returns 0 at end of output, which ends the loop. The exit status is dropped, so a
        // command that fails without printing looks the same as one with nothing to say.
        while (std::size_t n = std::fread(buf, 1, sizeof buf, pipe))
            out.append(buf, n);
        ::pclose(pipe);
    }
    return out;
}

std::string shellQuoted(const std::string& path)
{
    std::string quoted = "'";
    for (char c : path)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    // A quote inside the path closes the word, adds an escaped quote and reopens it: a'b becomes
    // 'a'\''b'.
    return quoted + "'";
}

fnd::Value readWithPlistlib(const std::string& hostPath)
{
    const std::string script = "import json, plistlib, sys\n"
                               "with open(sys.argv[1], 'rb') as f:\n"
                               "    print(json.dumps(plistlib.load(f), default=str))\n";
    const auto parsed = fnd::json::parse(
        runCommand("python3 -c " + shellQuoted(script) + " " + shellQuoted(hostPath) + " 2>/dev/null"));
    return parsed ? *parsed : fnd::Value();
}

std::map<std::string, double> probedDurations(const std::vector<std::string>& hostPaths)
{
    std::string names;
    for (const auto& path : hostPaths)
        names += " " + shellQuoted(path);
    std::map<std::string, double> durations;
    // Zeroing first gives each requested path an entry and lets count() below reject lines that
    // name anything else.
    for (const auto& path : hostPaths)
        durations[path] = 0;
    std::istringstream lines(runCommand("printf '%s\\0'" + names
        + " | xargs -0 -P 8 -I{} ffprobe -v error -show_entries format=filename,duration -of csv=p=0 {} "
          "2>/dev/null"));
    // The processes run in parallel, so lines may come in any order and are matched by path. Text
    // after the last comma that is not a number becomes 0 through atof.
    for (std::string line; std::getline(lines, line);)
        if (const auto comma = line.rfind(',');
            comma != std::string::npos && durations.count(line.substr(0, comma)))
            durations[line.substr(0, comma)] = std::atof(line.c_str() + comma + 1);
    return durations;
}

void ToneTest::SetUp()
{
    support::DeviceTest::SetUp();
    RingtonesManager::clearDefaultGUID();
}

void ToneTest::TearDown()
{
    // The kept GUID is process-wide, so it is cleared on both sides of a test.
    RingtonesManager::clearDefaultGUID();
    support::DeviceTest::TearDown();
}

std::string ToneTest::source(const std::string& name, const std::string& bytes)
{
    const std::string path = "/var/mobile/Documents/" + name;
    put(path, bytes);
    return path;
}

std::optional<std::string> ToneTest::bytesOf(const std::string& phonePath)
{
    return fnd::files::readText(host(phonePath));
}

void ToneTest::put(const std::string& phonePath, const std::string& bytes)
{
    std::filesystem::create_directories(std::filesystem::path(host(phonePath)).parent_path());
    std::ofstream(host(phonePath), std::ios::binary) << bytes;
}

std::map<std::string, std::string> ToneTest::snapshot()
{
    std::map<std::string, std::string> files;
    for (const auto& relative : fnd::files::listRecursive(root().path())) {
        const std::string path = root().path() + "/" + relative;
        // symlink_status looks at the link itself, so a link is skipped even when it points at a
        // regular file.
        if (std::filesystem::is_regular_file(std::filesystem::symlink_status(path)))
            files.emplace(relative, fnd::files::readText(path).value_or("<unreadable>"));
    }
    return files;
}

} // namespace ringtest
