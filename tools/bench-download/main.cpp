// bench-download: how a large ring file fares through the download list (signed address, redirect, the
// body streamed to a temporary file that takes the ring's name) against `curl -o` of the same address,
// over loopback.
// The stand-in service runs in a child process so that its own copies of the file do not count against the
// downloader's memory. Prints the median times, the throughput ratio and the downloader's peak memory
// above the idle process.

#include "downloads/DownList.h"
#include "downloads/DownUtil.h"
#include "model/TrackInfo.h"

#include "CatalogueService.h"

#include "device/DeviceRoot.h"
#include "foundation/Files.h"
#include "foundation/RunLoop.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kRingId = 1001;

struct Options {
    int runs {7};
    long long bytes {20LL << 20};
};

std::optional<Options> parse(int argc, char** argv)
{
    Options options;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--runs" && i + 1 < argc)
            options.runs = std::max(1, std::atoi(argv[++i]));
        else if (arg == "--mib" && i + 1 < argc)
            options.bytes = std::max(1LL, std::atoll(argv[++i])) << 20;
        else
            return std::nullopt;
    }
    return options;
}

// Written in pieces, so that making the file leaves no peak in this process.
bool writeRandomFile(const std::string& path, long long bytes)
{
    std::ofstream out(path, std::ios::binary);
    std::mt19937_64 random(20240101);
    std::vector<std::uint64_t> block(8192);
    for (long long written = 0; written < bytes && out;) {
        for (auto& word : block)
            word = random();
        const long long n = std::min<long long>(bytes - written, static_cast<long long>(block.size() * 8));
        out.write(reinterpret_cast<const char*>(block.data()), n);
        written += n;
    }
    return static_cast<bool>(out);
}

// Runs the service in a child process until the parent closes the pipe; "port appid key" comes back.
struct Child {
    pid_t pid {-1};
    int toChild {-1};
    int port {0};
    std::string appId;
    std::string key;
};

std::optional<Child> startService(const std::string& ringFile, const std::string& mediaDir)
{
    int up[2], down[2];
    if (::pipe(up) != 0 || ::pipe(down) != 0)
        return std::nullopt;
    const pid_t pid = ::fork();
    if (pid < 0)
        return std::nullopt;
    if (pid == 0) {
        ::close(up[0]);
        ::close(down[1]);
        catsvc::Options options;
        options.mediaDir = mediaDir;
        catsvc::CatalogueService service(options);
        std::string error;
        if (!service.start(&error)) {
            std::fprintf(stderr, "bench-download: the service does not start: %s\n", error.c_str());
            ::_exit(1);
        }
        service.setRingFile(kRingId, ringFile);
        const std::string line
            = std::to_string(service.port()) + " " + service.appId() + " " + service.hashKey() + "\n";
        if (::write(up[1], line.data(), line.size()) < 0)
            ::_exit(1);
        char byte;
        while (::read(down[0], &byte, 1) > 0) { }
        service.stop();
        ::_exit(0);
    }
    ::close(up[1]);
    ::close(down[0]);
    std::string line;
    char c;
    while (::read(up[0], &c, 1) == 1 && c != '\n')
        line += c;
    ::close(up[0]);
    Child child;
    child.pid = pid;
    child.toChild = down[1];
    char appId[64] = {}, key[128] = {};
    if (std::sscanf(line.c_str(), "%d %63s %127s", &child.port, appId, key) != 3)
        return std::nullopt;
    child.appId = appId;
    child.key = key;
    return child;
}

// Kilobytes of a line of /proc/self/status ("VmHWM", "VmRSS").
long long statusKilobytes(const char* field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string prefix = std::string(field) + ":";
    while (std::getline(status, line))
        if (line.rfind(prefix, 0) == 0)
            return std::atoll(line.c_str() + prefix.size());
    return -1;
}

// Starts a new peak from the present (Linux resets VmHWM to VmRSS on "5").
bool resetPeak()
{
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
    clear.flush();
    return static_cast<bool>(clear);
}

double seconds(std::chrono::steady_clock::time_point from)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

struct Run {
    double seconds {0};
    bool ok {false};
    long long peakAboveIdleKiB {0};
};

Run downloadThroughList(long long bytes)
{
    auto track = std::make_shared<TrackInfo>();
    track->setTrkID(kRingId);
    track->setTrkName(std::string("bench"));
    const std::string file = DownList::getTrackPath(*track);
    fnd::files::remove(file);

    const bool reset = resetPeak();
    const long long idle = reset ? statusKilobytes("VmRSS") : statusKilobytes("VmHWM");
    auto& loop = fnd::RunLoop::main();
    const auto start = std::chrono::steady_clock::now();
    DownList::instance()->doAddDownItem(track);
    const double deadline = loop.now() + 120;
    while (track->downloadStatus() != 4 && track->downloadStatus() != 6 && loop.now() < deadline)
        if (!loop.runUntil(deadline))
            break;
    Run run;
    run.seconds = seconds(start);
    run.peakAboveIdleKiB = statusKilobytes("VmHWM") - idle;
    const auto size = fnd::files::fileSize(file);
    run.ok = track->downloadStatus() == 4 && size && static_cast<long long>(*size) == bytes;
    DownList::instance()->clearAllDownTrks();
    return run;
}

Run downloadWithCurl(const std::string& address, const std::string& file, long long bytes)
{
    std::filesystem::remove(file);
    const std::string command = "curl -s -L -o '" + file + "' '" + address + "'";
    const auto start = std::chrono::steady_clock::now();
    const int status = std::system(command.c_str());
    Run run;
    run.seconds = seconds(start);
    std::error_code ec;
    run.ok = status == 0 && static_cast<long long>(std::filesystem::file_size(file, ec)) == bytes && !ec;
    return run;
}

} // namespace

int main(int argc, char** argv)
{
    const auto options = parse(argc, argv);
    if (!options) {
        std::fputs("usage: bench-download [--runs N] [--mib M]\n", stderr);
        return 2;
    }
    char pattern[] = "/tmp/bench-download-XXXXXX";
    if (!::mkdtemp(pattern)) {
        std::perror("bench-download: mkdtemp");
        return 1;
    }
    const std::string work = pattern;
    const std::string ringFile = work + "/ring.m4r";
    if (!writeRandomFile(ringFile, options->bytes)) {
        std::fputs("bench-download: cannot write the ring file\n", stderr);
        return 1;
    }
    // Before any thread of this process exists.
    auto child = startService(ringFile, work + "/media");
    if (!child) {
        std::fputs("bench-download: the service did not start\n", stderr);
        return 1;
    }
    const std::string base = "http://127.0.0.1:" + std::to_string(child->port);
    const auto device = dev::DeviceRoot::open(work + "/device",
        {{"ServiceAddress", base}, {"ApplicationID", child->appId}, {"RequestHashKey", child->key}});
    if (!device) {
        std::fputs("bench-download: cannot open a device root\n", stderr);
        return 1;
    }

    std::vector<double> listTimes, curlTimes;
    long long peakKiB = 0;
    bool allOk = true;
    // One warm-up of each, not counted.
    downloadThroughList(options->bytes);
    downloadWithCurl(DownUtil::getTrkUrl(std::to_string(kRingId), true), work + "/curl.m4r", options->bytes);
    for (int i = 0; i < options->runs; ++i) {
        // Each download starts with the disk idle, not writing back the file of the one before.
        ::sync();
        const Run list = downloadThroughList(options->bytes);
        ::sync();
        const Run curl = downloadWithCurl(
            DownUtil::getTrkUrl(std::to_string(kRingId), true), work + "/curl.m4r", options->bytes);
        allOk = allOk && list.ok && curl.ok;
        listTimes.push_back(list.seconds);
        curlTimes.push_back(curl.seconds);
        peakKiB = std::max(peakKiB, list.peakAboveIdleKiB);
        std::printf("run %d: download list %.1f ms, curl %.1f ms%s\n", i + 1, list.seconds * 1000,
            curl.seconds * 1000, list.ok && curl.ok ? "" : " (a download failed)");
    }

    const double mib = static_cast<double>(options->bytes) / (1 << 20);
    const double listMedian = median(listTimes), curlMedian = median(curlTimes);
    const double ratio = curlMedian / listMedian;
    const double memoryRatio = static_cast<double>(peakKiB) * 1024 / static_cast<double>(options->bytes);
    std::printf("file: %.0f MiB over loopback, %d runs (median)\n", mib, options->runs);
    std::printf("download list: %.1f ms (%.0f MiB/s)\n", listMedian * 1000, mib / listMedian);
    std::printf("curl -o:       %.1f ms (%.0f MiB/s)\n", curlMedian * 1000, mib / curlMedian);
    std::printf("throughput ratio (download list / curl): %.2f (goal >= 0.80: %s)\n", ratio,
        ratio >= 0.8 ? "met" : "missed");
    std::printf("peak memory above idle: %.1f MiB = %.2f x the file (goal <= 2: %s)\n",
        static_cast<double>(peakKiB) / 1024, memoryRatio, memoryRatio <= 2 ? "met" : "missed");

    DownList::resetForTests();
    ::close(child->toChild);
    int status = 0;
    ::waitpid(child->pid, &status, 0);
    std::error_code ec;
    std::filesystem::remove_all(work, ec);
    if (!allOk) {
        std::fputs("bench-download: a download failed\n", stderr);
        return 1;
    }
    return 0;
}
