#pragma once

// Reference tools run in a process of their own (python3, sqlite3, plistutil ...): what they print is what
// a test compares the system's own answer with.

#include <string>

namespace support {

struct CommandResult {
    std::string output; // standard output only
    int status {-1}; // as pclose() gives it; -1 when the command could not be started
};

// Runs the shell command and reads its standard output to the end.
CommandResult runCommand(const std::string& command);

// What the shell command prints on its standard output; empty when it could not be started.
inline std::string commandOutput(const std::string& command)
{
    return runCommand(command).output;
}

} // namespace support
