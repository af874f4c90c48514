// Cold start of the runner to the root page shown, headless: `phone --device ROOT --service URL drive EMPTY`
// starts the application through its delegate and prints the script's head line once the root page is
// shown; the time is taken there (the peak RSS over the whole run, saves at the end included). Its peer in
// the same run is the runner that opens the same device root and stops before the application starts (`drive`
// of a missing script), so the difference is the application's own start. Each is run 11 times (after one
// warm-up that makes the device root); the medians of the wall time and of the CPU time (user and system,
// over the whole run: steadier than the wall time on a busy machine) and the largest peak RSS are printed.
// Goal: at most 150 ms and 60 MB.
//
// Usage: bench-cold-start [PHONE]

#include "CatalogueService.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

struct Run {
    double seconds {0};
    double cpuSeconds {0}; // user + sys over the whole run
    long peakKiB {0};
    int status {0};
};

// Runs the runner; the time is taken when its output shows the marker line (the whole run without one).
Run runOnce(const std::vector<std::string>& words, const std::string& marker)
{
    std::vector<char*> argv;
    for (const auto& w : words)
        argv.push_back(const_cast<char*>(w.c_str()));
    argv.push_back(nullptr);
    int out[2];
    Run run;
    if (pipe(out) != 0) {
        run.status = -1;
        return run;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    if (spawned != 0) {
        close(out[0]);
        run.status = -1;
        return run;
    }
    std::string text;
    bool marked = false;
    char buffer[4096];
    ssize_t n;
    while ((n = read(out[0], buffer, sizeof buffer)) > 0) {
        text.append(buffer, static_cast<std::size_t>(n));
        if (!marked && !marker.empty() && text.find(marker) != std::string::npos) {
            marked = true;
            run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        }
    }
    close(out[0]);
    struct rusage usage { };
    int status = 0;
    wait4(pid, &status, 0, &usage);
    if (!marked)
        run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    run.cpuSeconds = seconds(usage.ru_utime) + seconds(usage.ru_stime);
    run.peakKiB = usage.ru_maxrss;
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return run;
}

struct Figures {
    double medianMs {0};
    double medianCpuMs {0};
    double peakMiB {0};
    bool ok {true};
};

Figures measure(const std::vector<std::string>& words, const std::string& marker, int expectedStatus)
{
    std::vector<double> times, cpu;
    long peak = 0;
    Figures figures;
    runOnce(words, marker); // warm-up: page cache, and the device root made on the first run
    for (int i = 0; i < 11; ++i) {
        const Run run = runOnce(words, marker);
        figures.ok = figures.ok && run.status == expectedStatus;
        times.push_back(run.seconds * 1000);
        cpu.push_back(run.cpuSeconds * 1000);
        peak = std::max(peak, run.peakKiB);
    }
    std::sort(times.begin(), times.end());
    std::sort(cpu.begin(), cpu.end());
    figures.medianMs = times[5];
    figures.medianCpuMs = cpu[5];
    figures.peakMiB = peak / 1024.0;
    return figures;
}

} // namespace

int main(int argc, char** argv)
{
    const std::string phone = argc > 1 ? argv[1] : RT_PHONE;
    catsvc::CatalogueService service;
    std::string error;
    if (!service.start(&error)) {
        std::fprintf(stderr, "bench-cold-start: the stand-in service did not start: %s\n", error.c_str());
        return 1;
    }
    const auto work
        = std::filesystem::temp_directory_path() / ("bench-cold-start-" + std::to_string(getpid()));
    std::filesystem::create_directories(work);
    const std::string root = (work / "root").string();
    const std::string empty = (work / "empty.drive").string();
    std::ofstream(empty) << "# starts, shows the root page, ends\n";
    const std::string missing = (work / "missing.drive").string();

    const Figures app = measure(
        {phone, "--device", root, "--service", service.baseAddress(), "drive", empty}, "drive " + empty, 0);
    const Figures base
        = measure({phone, "--device", root, "--service", service.baseAddress(), "drive", missing}, "", 2);
    service.stop();
    std::filesystem::remove_all(work);

    std::printf("cold start to the root page, headless, median of 11 runs:\n");
    std::printf("  %-30s %11s %16s %10s\n", "", "to the page", "CPU, whole run", "peak RSS");
    const auto row = [](const char* label, double ms, double cpuMs, double peakMiB, bool ok) {
        std::printf("  %-30s %8.1f ms %13.1f ms %6.1f MiB%s\n", label, ms, cpuMs, peakMiB,
            ok ? "" : "   (a run failed)");
    };
    row("runner with the application", app.medianMs, app.medianCpuMs, app.peakMiB, app.ok);
    row("runner without it (its peer)", base.medianMs, base.medianCpuMs, base.peakMiB, base.ok);
    std::printf("  %-30s %8.1f ms %13.1f ms\n", "the application's own start", app.medianMs - base.medianMs,
        app.medianCpuMs - base.medianCpuMs);
    std::printf("goal: at most 150 ms and 60 MB: %s\n",
        app.ok && app.medianMs <= 150 && app.peakMiB <= 60 ? "met" : "NOT met");
    return app.ok && base.ok ? 0 : 1;
}
