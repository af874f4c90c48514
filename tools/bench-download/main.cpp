// bench-download: how a large ring file fares through the download list (signed address, redirect, the
// body streamed to a temporary file that takes the ring's name) against an in-process libcurl easy transfer
// of the same address into a file, over loopback. Each side starts its fetches in this process, so neither
// pays a process start the other does not; libcurl's own time_total is printed beside its wall time.
// The stand-in service runs in a child process so that its own copies of the file do not count against the
// downloader's memory. Prints, per file size, the median times, the throughput ratio and the download
// list's peak memory above the idle process.
//
//   bench-download [--runs N] [--mib M]...     (default: 20 MiB and 64 MiB, the ring downloader's cap)

#include "downloads/DownList.h"
#include "downloads/DownUtil.h"
#include "model/TrackInfo.h"

#include "CatalogueService.h"

#include "device/DeviceRoot.h"
#include "foundation/Files.h"
#include "foundation/RunLoop.h"

#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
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

// The goals: the download list keeps up with libcurl and its memory does not grow with the file.
constexpr double kThroughputGoal = 0.95;
constexpr double kMemoryGoalMiB = 8;

struct Options {
    int runs {7};
    std::vector<long long> sizes;
};

std::optional<Options> parse(int argc, char** argv)
{
    Options options;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--runs" && i + 1 < argc)
            options.runs = std::max(1, std::atoi(argv[++i]));
        else if (arg == "--mib" && i + 1 < argc)
            options.sizes.push_back(std::max(1LL, std::atoll(argv[++i])) << 20);
        else
            return std::nullopt;
    }
    if (options.sizes.empty())
        options.sizes = {20LL << 20, DownUtil::kMaxBodyBytes};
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

size_t writeToFile(char* bytes, size_t size, size_t count, void* fd)
{
    const size_t total = size * count;
    size_t written = 0;
    while (written < total) {
        const ssize_t n = ::write(*static_cast<int*>(fd), bytes + written, total - written);
        if (n <= 0)
            return 0;
        written += static_cast<size_t>(n);
    }
    return total;
}

// One libcurl easy transfer into a file, following the redirect as the download list does. The handle is
// kept from run to run, so that it keeps its connections as the download list's connections do.
struct CurlRun {
    Run run;
    double totalTime {0}; // libcurl's own CURLINFO_TOTAL_TIME_T
};

CurlRun downloadWithCurl(CURL* easy, const std::string& address, const std::string& file, long long bytes)
{
    std::filesystem::remove(file);
    CurlRun result;
    const auto start = std::chrono::steady_clock::now();
    int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    curl_easy_setopt(easy, CURLOPT_URL, address.c_str());
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &writeToFile);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &fd);
    const CURLcode code = fd >= 0 ? curl_easy_perform(easy) : CURLE_WRITE_ERROR;
    const bool closed = fd >= 0 && ::close(fd) == 0;
    result.run.seconds = seconds(start);
    curl_off_t total = 0;
    curl_easy_getinfo(easy, CURLINFO_TOTAL_TIME_T, &total);
    result.totalTime = static_cast<double>(total) / 1e6;
    std::error_code ec;
    result.run.ok = code == CURLE_OK && closed
        && static_cast<long long>(std::filesystem::file_size(file, ec)) == bytes && !ec;
    return result;
}

// One file size, served by its own child service.
bool benchSize(const std::string& work, long long bytes, int runs, CURL* easy, const Child* child)
{
    const std::string base = "http://127.0.0.1:" + std::to_string(child->port);
    const auto device = dev::DeviceRoot::open(work + "/device",
        {{"ServiceAddress", base}, {"ApplicationID", child->appId}, {"RequestHashKey", child->key}});
    if (!device) {
        std::fputs("bench-download: cannot open a device root\n", stderr);
        return false;
    }
    const std::string curlFile = work + "/curl.m4r";
    std::vector<double> listTimes, curlTimes, curlTotals;
    long long peakKiB = 0;
    bool allOk = true;
    // One warm-up of each, not counted.
    downloadThroughList(bytes);
    downloadWithCurl(easy, DownUtil::getTrkUrl(std::to_string(kRingId), true), curlFile, bytes);
    for (int i = 0; i < runs; ++i) {
        // Each download starts with the disk idle, not writing back the file of the one before; the two
        // sides take turns at going first.
        const auto list = [&] {
            ::sync();
            return downloadThroughList(bytes);
        };
        const auto curl = [&] {
            ::sync();
            return downloadWithCurl(
                easy, DownUtil::getTrkUrl(std::to_string(kRingId), true), curlFile, bytes);
        };
        Run listRun;
        CurlRun curlRun;
        if (i % 2) {
            curlRun = curl();
            listRun = list();
        } else {
            listRun = list();
            curlRun = curl();
        }
        allOk = allOk && listRun.ok && curlRun.run.ok;
        listTimes.push_back(listRun.seconds);
        curlTimes.push_back(curlRun.run.seconds);
        curlTotals.push_back(curlRun.totalTime);
        peakKiB = std::max(peakKiB, listRun.peakAboveIdleKiB);
    }
    DownList::resetForTests();
    dev::DeviceRoot::close();

    const double mib = static_cast<double>(bytes) / (1 << 20);
    const double listMedian = median(listTimes), curlMedian = median(curlTimes);
    const double ratio = curlMedian / listMedian;
    const double peakMiB = static_cast<double>(peakKiB) / 1024;
    std::printf("file: %.0f MiB over loopback, %d runs (median)\n", mib, runs);
    std::printf("  download list:      %8.1f ms (%5.0f MiB/s)\n", listMedian * 1000, mib / listMedian);
    std::printf("  libcurl into a file: %7.1f ms (%5.0f MiB/s); its own time_total %.1f ms\n",
        curlMedian * 1000, mib / curlMedian, median(curlTotals) * 1000);
    std::printf("  throughput ratio (download list / libcurl): %.2f (goal >= %.2f: %s)\n", ratio,
        kThroughputGoal, ratio >= kThroughputGoal ? "met" : "missed");
    std::printf("  peak memory above idle: %.1f MiB (goal <= %.0f MiB whatever the size: %s)\n", peakMiB,
        kMemoryGoalMiB, peakMiB <= kMemoryGoalMiB ? "met" : "missed");
    std::fflush(stdout);
    if (!allOk)
        std::fputs("bench-download: a download failed\n", stderr);
    std::error_code ec;
    std::filesystem::remove_all(work + "/device", ec);
    std::filesystem::remove(curlFile, ec);
    return allOk;
}

} // namespace

int main(int argc, char** argv)
{
    const auto options = parse(argc, argv);
    if (!options) {
        std::fputs("usage: bench-download [--runs N] [--mib M]...\n", stderr);
        return 2;
    }
    char pattern[] = "/tmp/bench-download-XXXXXX";
    if (!::mkdtemp(pattern)) {
        std::perror("bench-download: mkdtemp");
        return 1;
    }
    const std::string work = pattern;
    // Every service starts before any thread of this process exists.
    std::vector<std::optional<Child>> children;
    for (const long long bytes : options->sizes) {
        if (bytes > DownUtil::kMaxBodyBytes) {
            children.emplace_back();
            continue;
        }
        const std::string ringFile = work + "/ring-" + std::to_string(bytes >> 20) + ".m4r";
        if (!writeRandomFile(ringFile, bytes)) {
            std::fputs("bench-download: cannot write the ring file\n", stderr);
            return 1;
        }
        children.push_back(startService(ringFile, work + "/media"));
        if (!children.back()) {
            std::fputs("bench-download: the service did not start\n", stderr);
            return 1;
        }
    }
    curl_global_init(CURL_GLOBAL_DEFAULT);
    CURL* easy = curl_easy_init();
    bool ok = true;
    for (std::size_t i = 0; i < options->sizes.size(); ++i) {
        const long long bytes = options->sizes[i];
        if (!children[i]) {
            std::printf("file: %lld MiB: beyond the ring downloader's cap of %lld MiB, which refuses it\n",
                bytes >> 20, static_cast<long long>(DownUtil::kMaxBodyBytes >> 20));
            continue;
        }
        ok = benchSize(work, bytes, options->runs, easy, &*children[i]) && ok;
    }
    curl_easy_cleanup(easy);
    // Newest first: a child holds copies of the pipes of the children made before it.
    for (auto child = children.rbegin(); child != children.rend(); ++child) {
        if (!*child)
            continue;
        ::close((*child)->toChild);
        int status = 0;
        ::waitpid((*child)->pid, &status, 0);
    }
    std::error_code ec;
    std::filesystem::remove_all(work, ec);
    return ok ? 0 : 1;
}
