// bench-stream-cache: how the stream cache compares with a plain in-process libcurl client on loopback,
// against the stand-in service serving a 5 MiB preview. Times, each the median of several runs:
//   first bytes  from opening the listen address to the first 32 KiB readable from the cache, against
//                libcurl fetching the range 0-32767, and against the first 32 KiB of libcurl's whole-file
//                fetch (the cache's first fetch asks for the whole file, its size being unknown);
//   whole file   from opening it to the whole file cached, against libcurl fetching the whole file into
//                memory reserved for it, as the cache reserves its buffer from the announced length.
// Both sides are stamped where the bytes are handed over: libcurl's in its write callback, the cache's in
// its data observer, on the fetch's thread, when they can be read from the cache. The reader the observer
// wakes is a thread hand-off on top, printed as a figure of its own: on a loaded machine the scheduler
// delays it by anything up to milliseconds.
// The cache starts from nothing each run (its folder is removed); libcurl starts each fetch on a new handle,
// so on a new connection, while the cache's fetch may find its pool thread's connection still open: that
// favours the cache, if anything (a kept connection saves libcurl a connect and the service a hand-off).
// Prints the medians and their ratios.
//
//   bench-stream-cache [--runs N] [--size BYTES]

#include "player/AudioStreamerCacheFile.h"
#include "player/URLConnAudioStreamer.h"

#include "CatalogueService.h"

#include "device/DeviceRoot.h"
#include "foundation/Files.h"
#include "foundation/RunLoop.h"

#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <random>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;
constexpr std::int64_t kFirstBytes = 32 * 1024;
constexpr int kRing = 1001;
double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

struct Times {
    double firstBytes {0};
    double wholeFile {0};
    double readerFirstBytes {0};
};

// What the cache's data observer sees on the fetch's thread, where the cache tells its reader of every chunk
// and of the end: the moments the first bytes and then the whole file became readable, stamped there as
// libcurl's side is stamped in its write callback. The reader sleeps until it is told, as the streamer does;
// its waking is a thread hand-off that the scheduler of a busy machine may delay by milliseconds, so it is
// a figure of its own.
class Arrivals {
public:
    Arrivals(AudioStreamerCacheFile& cache, Clock::time_point start)
        : m_cache(cache)
        , m_start(start)
    {
    }

    // On the fetch's thread (the cache outlives the call: the fetch holds it).
    void look()
    {
        const bool first
            = static_cast<std::int64_t>(m_cache.dataWithPosition(0, kFirstBytes).size()) == kFirstBytes;
        const bool whole = m_cache.isFinished();
        const bool failed = m_cache.state() == AudioStreamerCacheFile::Failed;
        {
            std::lock_guard guard(m_lock);
            if (first && m_times.firstBytes == 0)
                m_times.firstBytes = secondsSince(m_start);
            if (whole && m_times.wholeFile == 0)
                m_times.wholeFile = secondsSince(m_start);
            m_failed = m_failed || failed;
        }
        m_changed.notify_one();
    }

    // The reader: until the first bytes came (noting when it woke to them), then until the whole file.
    bool wait(Clock::time_point deadline, Times& times)
    {
        std::unique_lock lock(m_lock);
        const bool first
            = m_changed.wait_until(lock, deadline, [&] { return m_failed || m_times.firstBytes > 0; });
        if (!first || m_failed)
            return false;
        m_times.readerFirstBytes = secondsSince(m_start);
        if (!m_changed.wait_until(lock, deadline, [&] { return m_failed || m_times.wholeFile > 0; })
            || m_failed)
            return false;
        times = m_times;
        return true;
    }

private:
    AudioStreamerCacheFile& m_cache;
    const Clock::time_point m_start;
    std::mutex m_lock;
    std::condition_variable m_changed;
    Times m_times;
    bool m_failed {false};
};

// One run of the cache: open, start, and wait for the first bytes and then the whole file.
bool cacheRun(const std::string& url, std::int64_t size, Times& times)
{
    AudioStreamerCacheFile::removeAllCache();
    const auto start = Clock::now();
    auto cache = AudioStreamerCacheFile::cacheFileWithURL(url);
    auto arrivals = std::make_shared<Arrivals>(*cache, start);
    cache->setDataObserver([arrivals] { arrivals->look(); });
    cache->startWorkWithPosition(0, true);
    const bool ok = arrivals->wait(start + std::chrono::seconds(30), times);
    cache->stopWork();
    cache->setDataObserver({});
    return ok && cache->fileSize() == size;
}

// The goals: ratios of the cache's median time to libcurl's.
constexpr double kFirstBytesGoal = 1.2; // against libcurl's range fetch
constexpr double kFirstOfWholeGoal = 1.5; // against the first 32 KiB of libcurl's whole-file fetch
constexpr double kWholeFileGoal = 1.0;

struct Received {
    std::string body;
    Clock::time_point start;
    double firstBytes {0}; // when the first 32 KiB had come
};

size_t collect(char* bytes, size_t size, size_t count, void* into)
{
    auto& received = *static_cast<Received*>(into);
    received.body.append(bytes, size * count);
    if (received.firstBytes == 0 && static_cast<std::int64_t>(received.body.size()) >= kFirstBytes)
        received.firstBytes = secondsSince(received.start);
    return size * count;
}

// One libcurl fetch on a new handle (its own connection); the time to its end.
bool curlRun(const std::string& url, const char* range, std::int64_t expected, double& seconds,
    double* firstBytes = nullptr)
{
    // Timed from the handle's making, as the cache's time includes making and configuring its fetch.
    Received received;
    received.start = Clock::now();
    CURL* easy = curl_easy_init();
    received.body.reserve(static_cast<std::size_t>(expected));
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy, CURLOPT_RANGE, range);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &collect);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &received);
    const CURLcode result = curl_easy_perform(easy);
    seconds = secondsSince(received.start);
    curl_easy_cleanup(easy);
    if (firstBytes)
        *firstBytes = received.firstBytes;
    return result == CURLE_OK && static_cast<std::int64_t>(received.body.size()) == expected;
}

} // namespace

int main(int argc, char** argv)
{
    int runs = 21;
    std::int64_t size = 5 * 1024 * 1024;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--runs") == 0)
            runs = std::max(1, std::atoi(argv[i + 1]));
        else if (std::strcmp(argv[i], "--size") == 0)
            size = std::max<std::int64_t>(kFirstBytes, std::atoll(argv[i + 1]));
    }

    fnd::RunLoop::main(); // this thread is the main thread
    char folder[] = "/tmp/bench-stream-cache-XXXXXX";
    if (!::mkdtemp(folder)) {
        std::fprintf(stderr, "cannot make a temporary folder\n");
        return 1;
    }
    const std::string root = folder;
    auto device = dev::DeviceRoot::open(root + "/device");
    if (!device) {
        std::fprintf(stderr, "cannot open a device root\n");
        return 1;
    }
    // The bytes are opaque to the cache: a random file of the preview's size.
    fnd::Data preview(static_cast<std::size_t>(size));
    std::mt19937 random(1);
    for (auto& byte : preview)
        byte = static_cast<std::uint8_t>(random());
    const std::string previewPath = root + "/preview.mp3";
    fnd::files::write(previewPath, preview);

    catsvc::CatalogueService service;
    std::string error;
    if (!service.start(&error)) {
        std::fprintf(stderr, "cannot start the service: %s\n", error.c_str());
        return 1;
    }
    service.setPreviewFile(kRing, previewPath);
    const std::string url = service.baseAddress() + "/media/get_listen/" + std::to_string(kRing) + ".mp3";

    curl_global_init(CURL_GLOBAL_DEFAULT);
    std::vector<double> cacheFirst, cacheWhole, readerFirst, curlFirst, curlWhole, curlWholeFirst;
    bool ok = true;
    // One warm-up run of each, not counted: the service reads its file and both sides connect.
    for (int i = -1; i < runs && ok; ++i) {
        Times times;
        double first = 0;
        double whole = 0;
        double wholeFirst = 0;
        // Turn about, so that neither side always meets the service right after the other.
        auto curlRuns = [&] {
            return curlRun(url, "0-32767", kFirstBytes, first)
                && curlRun(url, nullptr, size, whole, &wholeFirst);
        };
        ok = i % 2 ? curlRuns() && cacheRun(url, size, times) : cacheRun(url, size, times) && curlRuns();
        if (i < 0)
            continue;
        cacheFirst.push_back(times.firstBytes);
        cacheWhole.push_back(times.wholeFile);
        readerFirst.push_back(times.readerFirstBytes);
        curlFirst.push_back(first);
        curlWhole.push_back(whole);
        curlWholeFirst.push_back(wholeFirst);
    }
    service.stop();
    fnd::files::remove(root);
    if (!ok) {
        std::fprintf(stderr, "a run failed\n");
        return 1;
    }

    const auto verdict = [](double ratio, double goal) { return ratio <= goal ? "met" : "missed"; };
    const double firstRatio = median(cacheFirst) / median(curlFirst);
    const double firstOfWholeRatio = median(cacheFirst) / median(curlWholeFirst);
    const double wholeRatio = median(cacheWhole) / median(curlWhole);
    std::printf("stream cache vs libcurl over loopback, %lld bytes, median of %d runs\n",
        static_cast<long long>(size), runs);
    std::printf("  first 32 KiB  cache %8.3f ms  curl range fetch %8.3f ms  ratio %.2f (goal <= %.1f: %s)\n",
        median(cacheFirst) * 1e3, median(curlFirst) * 1e3, firstRatio, kFirstBytesGoal,
        verdict(firstRatio, kFirstBytesGoal));
    std::printf("  first 32 KiB  cache %8.3f ms  curl whole fetch %8.3f ms  ratio %.2f (goal <= %.1f: %s)\n",
        median(cacheFirst) * 1e3, median(curlWholeFirst) * 1e3, firstOfWholeRatio, kFirstOfWholeGoal,
        verdict(firstOfWholeRatio, kFirstOfWholeGoal));
    std::printf("  whole file    cache %8.3f ms  curl whole fetch %8.3f ms  ratio %.2f (goal <= %.1f: %s)\n",
        median(cacheWhole) * 1e3, median(curlWhole) * 1e3, wholeRatio, kWholeFileGoal,
        verdict(wholeRatio, kWholeFileGoal));
    std::printf(
        "  the reader, woken by the cache, had the first 32 KiB after %.3f ms\n", median(readerFirst) * 1e3);
    return 0;
}
