/*
 * Holds the command list that static registration objects fill as the program starts, kept sorted
 * by name on each insertion, for listing and lookup by exact name.
 */
#include "RunnerCommand.h"

#include <algorithm>

namespace {

std::vector<RunnerCommand>& registry()
{
    // Built on first use, so registrations in other files work whatever order their statics are
    // initialised in.
    static std::vector<RunnerCommand> commands;
    return commands;
}

} // namespace

RunnerCommandRegistration::RunnerCommandRegistration(RunnerCommand command)
{
    auto& commands = registry();
    const auto at = std::lower_bound(commands.begin(), commands.end(), command,
        [](const RunnerCommand& a, const RunnerCommand& b) { return a.name < b.name; });
    commands.insert(at, command);
}

const std::vector<RunnerCommand>& runnerCommands()
{
    return registry();
}

const RunnerCommand* findRunnerCommand(std::string_view name)
{
    for (const auto& command : registry())
        if (command.name == name)
            return &command;
    return nullptr;
}
