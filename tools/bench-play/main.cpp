// bench-play: how soon a preview is heard, against FFmpeg on the same address, over loopback. One time,
// the median of several runs of each side:
//   ours        from PlayUtil::play of a ring to the first decoded frame its sink is given (the signed
//               listen address, its redirect, the stream cache from nothing, the streamer's fifteen buffers);
//   in-process  a plain libavformat/libavcodec program in this process: from opening the same address to
//               its first decoded frame;
//   ffmpeg      `ffmpeg -i ADDRESS -frames:a 1 -f null -`, timed by its own log from "Opening an input file"
//               to its filter graph being set up for the first decoded frame (no process start counted).
// The preview is the stand-in's staircase MP3 (10 s, 128 kbit/s). Then one whole play in real time, for the
// processor time it costs per second of sound. Prints the medians and their ratios.
//
//   bench-play [--runs N]

#include "model/TrackInfo.h"
#include "player/AudioStreamer.h"
#include "player/AudioStreamerCacheFile.h"
#include "player/PlayUtil.h"

#include "CatalogueService.h"

#include "audio/OutputSink.h"
#include "device/DeviceRoot.h"
#include "foundation/Files.h"
#include "foundation/RunLoop.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/log.h>
}

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kRing = 1001;
constexpr audio::PcmFormat kOutput {44100, 2};

double seconds(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double>(to - from).count();
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// A device of our own that notes when it is first given a decoded frame. Like a sound card it takes a block
// as soon as a source is attached, then a block every block's time.
class StopwatchSink : public audio::OutputSink {
public:
    StopwatchSink()
        : m_thread([this] { run(); })
    {
    }
    ~StopwatchSink() override
    {
        {
            std::lock_guard guard(m_lock);
            m_quit = true;
        }
        m_changed.notify_all();
        m_thread.join();
    }
    audio::PcmFormat format() const override { return kOutput; }
    void attach(std::shared_ptr<audio::RenderSource> source) override
    {
        {
            std::lock_guard guard(m_lock);
            m_sources.push_back(std::move(source));
            ++m_attached;
        }
        m_changed.notify_all();
    }
    void detach(const audio::RenderSource* source) override
    {
        std::lock_guard guard(m_lock);
        std::erase_if(m_sources, [&](const auto& s) { return s.get() == source; });
    }
    double now() const override
    {
        return std::chrono::duration<double>(Clock::now().time_since_epoch()).count();
    }

    void reset()
    {
        std::lock_guard guard(m_lock);
        m_first.reset();
        m_frames = 0;
    }
    std::optional<Clock::time_point> firstFrame()
    {
        std::lock_guard guard(m_lock);
        return m_first;
    }
    std::uint64_t frames()
    {
        std::lock_guard guard(m_lock);
        return m_frames;
    }

private:
    static constexpr std::size_t kBlock = 1024;

    void run()
    {
        std::vector<float> block(kBlock * 2);
        std::unique_lock lock(m_lock);
        auto next = Clock::now();
        while (!m_quit) {
            if (m_sources.empty()) {
                m_changed.wait(lock, [&] { return m_quit || !m_sources.empty(); });
                next = Clock::now();
                continue;
            }
            std::fill(block.begin(), block.end(), 0.0f);
            std::size_t real = 0;
            for (const auto& source : m_sources)
                real = std::max(real, source->render(block.data(), kBlock));
            if (real > 0 && !m_first)
                m_first = Clock::now();
            m_frames += real;
            next += std::chrono::microseconds(kBlock * 1000000 / kOutput.sampleRate);
            // A source that is new (with none sounding before) is served at once, as an idle device would.
            const std::uint64_t attached = m_attached;
            m_changed.wait_until(lock, next, [&] { return m_quit || m_attached != attached; });
            if (m_attached != attached)
                next = Clock::now();
        }
    }

    std::mutex m_lock;
    std::condition_variable m_changed;
    std::vector<std::shared_ptr<audio::RenderSource>> m_sources;
    std::optional<Clock::time_point> m_first;
    std::uint64_t m_frames {0};
    std::uint64_t m_attached {0};
    bool m_quit {false};
    std::thread m_thread;
};

std::shared_ptr<TrackInfo> ring()
{
    auto track = std::make_shared<TrackInfo>();
    track->setTrkID(kRing);
    track->setTrkName("staircase");
    track->setRingsource(std::string("0"));
    return track;
}

// Ours: play, then turn the main loop until the sink has its first frame.
std::optional<double> oursRun(StopwatchSink& sink)
{
    AudioStreamerCacheFile::removeAllCache();
    sink.reset();
    auto& loop = fnd::RunLoop::main();
    const auto start = Clock::now();
    PlayUtil::play(ring());
    while (!sink.firstFrame() && seconds(start, Clock::now()) < 30)
        loop.runUntil(loop.now() + 0.0005);
    const auto first = sink.firstFrame();
    PlayUtil::stop();
    if (!first)
        return std::nullopt;
    return seconds(start, *first);
}

// A plain program on libavformat and libavcodec: open, find the stream, decode until a frame comes.
std::optional<double> inProcessRun(const std::string& url)
{
    const auto start = Clock::now();
    AVFormatContext* context = nullptr;
    if (avformat_open_input(&context, url.c_str(), nullptr, nullptr) < 0)
        return std::nullopt;
    std::optional<double> result;
    AVCodecContext* codec = nullptr;
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    if (avformat_find_stream_info(context, nullptr) >= 0) {
        const int stream = av_find_best_stream(context, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
        const AVCodec* decoder
            = stream >= 0 ? avcodec_find_decoder(context->streams[stream]->codecpar->codec_id) : nullptr;
        if (decoder) {
            codec = avcodec_alloc_context3(decoder);
            avcodec_parameters_to_context(codec, context->streams[stream]->codecpar);
            if (avcodec_open2(codec, decoder, nullptr) >= 0) {
                while (!result && av_read_frame(context, packet) >= 0) {
                    if (packet->stream_index == stream && avcodec_send_packet(codec, packet) >= 0
                        && avcodec_receive_frame(codec, frame) >= 0)
                        result = seconds(start, Clock::now());
                    av_packet_unref(packet);
                }
            }
        }
    }
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&codec);
    avformat_close_input(&context);
    return result;
}

// The ffmpeg command, timed by when its log lines arrive.
std::optional<double> ffmpegRun(const std::string& url)
{
    int pipes[2];
    if (::pipe(pipes) != 0)
        return std::nullopt;
    std::vector<std::string> args = {
        "ffmpeg", "-nostdin", "-hide_banner", "-v", "debug", "-i", url, "-frames:a", "1", "-f", "null", "-"};
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, pipes[1], 2);
    posix_spawn_file_actions_addclose(&actions, pipes[0]);
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, "ffmpeg", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipes[1]);
    if (spawned != 0) {
        ::close(pipes[0]);
        return std::nullopt;
    }
    std::optional<Clock::time_point> opening;
    std::optional<Clock::time_point> decoded;
    std::string line;
    char chunk[4096];
    for (;;) {
        const ssize_t n = ::read(pipes[0], chunk, sizeof chunk);
        if (n <= 0)
            break;
        const auto at = Clock::now();
        for (ssize_t i = 0; i < n; ++i) {
            if (chunk[i] != '\n') {
                line += chunk[i];
                continue;
            }
            if (!opening && line.find("Opening an input file") != std::string::npos)
                opening = at;
            if (!decoded && line.find("graph_0_in_0_0") != std::string::npos
                && line.find("tb:") != std::string::npos)
                decoded = at;
            line.clear();
        }
    }
    ::close(pipes[0]);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) { }
    if (!opening || !decoded)
        return std::nullopt;
    return seconds(*opening, *decoded);
}

double processSeconds()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
        + static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

} // namespace

int main(int argc, char** argv)
{
    int runs = 15;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--runs") == 0)
            runs = std::max(11, std::atoi(argv[i + 1]));
    }
    fnd::RunLoop::main(); // this thread is the main thread
    av_log_set_level(AV_LOG_QUIET);
    avformat_network_init();
    char folder[] = "/tmp/bench-play-XXXXXX";
    if (!::mkdtemp(folder)) {
        std::fprintf(stderr, "cannot make a temporary folder\n");
        return 1;
    }
    const std::string root = folder;
    catsvc::CatalogueService service;
    std::string error;
    if (!service.start(&error)) {
        std::fprintf(stderr, "cannot start the service: %s\n", error.c_str());
        return 1;
    }
    const auto staircase = service.staircaseFilePath(false);
    if (!staircase) {
        std::fprintf(stderr, "cannot make the staircase\n");
        return 1;
    }
    service.setPreviewFile(kRing, *staircase);
    auto device = dev::DeviceRoot::open(root + "/device",
        {{"ServiceAddress", service.baseAddress()}, {"ApplicationID", service.appId()},
            {"RequestHashKey", service.hashKey()}});
    if (!device) {
        std::fprintf(stderr, "cannot open a device root\n");
        return 1;
    }
    auto sink = std::make_shared<StopwatchSink>();
    audio::OutputSink::setShared(sink);

    std::vector<double> ours, inProcess, command;
    bool ok = true;
    // One warm-up run of each, not counted.
    for (int i = -1; i < runs && ok; ++i) {
        // The same kind of address for all: signed now, answered with a redirect to the file.
        const std::string url = PlayUtil::getTrkUrl(std::to_string(kRing), "0");
        std::optional<double> a, b, c;
        // Turn about, so that no side always meets the service right after another.
        switch ((i + 3) % 3) {
        case 0:
            a = oursRun(*sink), b = inProcessRun(url), c = ffmpegRun(url);
            break;
        case 1:
            b = inProcessRun(url), c = ffmpegRun(url), a = oursRun(*sink);
            break;
        default:
            c = ffmpegRun(url), a = oursRun(*sink), b = inProcessRun(url);
            break;
        }
        ok = a && b && c;
        if (i < 0 || !ok)
            continue;
        ours.push_back(*a);
        inProcess.push_back(*b);
        command.push_back(*c);
    }
    if (!ok) {
        std::fprintf(stderr, "a run failed\n");
        return 1;
    }

    // A whole play in real time, for its processor time.
    const double cpuBefore = processSeconds();
    const auto playStart = Clock::now();
    sink->reset();
    PlayUtil::play(ring());
    auto& loop = fnd::RunLoop::main();
    while (seconds(playStart, Clock::now()) < 30) {
        loop.runUntil(loop.now() + 0.1);
        const auto streamer = PlayUtil::currentStreamer();
        if (streamer && streamer->isIdle() && sink->frames() > 0)
            break;
    }
    const double cpu = processSeconds() - cpuBefore;
    const double played = static_cast<double>(sink->frames()) / kOutput.sampleRate;
    PlayUtil::resetForTests();
    audio::OutputSink::setShared(nullptr);
    sink.reset();
    service.stop();
    fnd::files::remove(root);

    std::printf(
        "preview to its first decoded frame over loopback (staircase MP3, 128 kbit/s), median of %d runs\n",
        runs);
    std::printf("  ours        %8.3f ms\n", median(ours) * 1e3);
    std::printf("  in-process  %8.3f ms   ours / in-process %.2f (goal 1.2)\n", median(inProcess) * 1e3,
        median(ours) / median(inProcess));
    std::printf("  ffmpeg      %8.3f ms   ours / ffmpeg     %.2f\n", median(command) * 1e3,
        median(ours) / median(command));
    std::printf("processor time while playing %.2f s of sound: %.3f s, %.2f %% of one core per second of "
                "sound (goal 2 %%)\n",
        played, cpu, played > 0 ? 100.0 * cpu / played : 0.0);
    return 0;
}
