/*
 * Runs a shell command through a pipe and reads its output to the end before closing, so the
 * command cannot stall on a full pipe.
 */
#include "support/CommandOutput.h"

#include <cstdio>

namespace support {

CommandResult runCommand(const std::string& command)
{
    CommandResult result;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe)
        return result;
    char buffer[4096];
    std::size_t n;
    // Appending by count keeps any zero bytes in the output.
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        result.output.append(buffer, n);
    result.status = ::pclose(pipe);
    return result;
}

} // namespace support
