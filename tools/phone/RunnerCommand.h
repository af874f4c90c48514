#pragma once

// The runner's commands. Each command lives in a file of its own and registers itself with
// RT_RUNNER_COMMAND; main() opens the device root, prints what it holds, and hands the words after the
// command's name to it. A command prints its steps to stdout and returns the process's exit status.

#include "device/DeviceRoot.h"

#include <string>
#include <string_view>
#include <vector>

// The global options that shape how the application is shown and heard.
struct RunnerOptions {
    bool window {false}; // --window: an SDL2 window of 320 by 480 points
    int scale {1}; // --scale N: pixels per point in the window
    std::string audio {"default"}; // --audio sdl|null|wav:FILE (default: SDL2 when there is a device)
};

struct RunnerContext {
    dev::DeviceRoot& device;
    std::vector<std::string> args; // the words after the command's name
    RunnerOptions options {};
};

struct RunnerCommand {
    std::string_view name;
    std::string_view synopsis; // "play RINGID [--audio null|sdl|wav:FILE]"
    std::string_view
        help; // one or more lines, each starting with four spaces of indent and ending in a newline
    int (*run)(RunnerContext&);
};

// Every registered command, sorted by name.
const std::vector<RunnerCommand>& runnerCommands();
const RunnerCommand* findRunnerCommand(std::string_view name);

struct RunnerCommandRegistration {
    explicit RunnerCommandRegistration(RunnerCommand command);
};

#define RT_RUNNER_COMMAND_CAT2(a, b) a##b
#define RT_RUNNER_COMMAND_CAT(a, b) RT_RUNNER_COMMAND_CAT2(a, b)
// RT_RUNNER_COMMAND("play", "play RINGID", "  streams one ring ...\n", runPlay);
#define RT_RUNNER_COMMAND(...)                                                                               \
    static const RunnerCommandRegistration RT_RUNNER_COMMAND_CAT(runnerCommand_, __LINE__)(                  \
        RunnerCommand {__VA_ARGS__})
