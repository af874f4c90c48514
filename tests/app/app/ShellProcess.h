#pragma once

// Readers the shell's tests use from outside the process.

#include <cstdio>
#include <string>

namespace shelltest {

// The property list at a host path as plistutil prints it in XML ("" when it cannot read it).
inline std::string plistAsXml(const std::string& hostPath)
{
    const std::string command = "plistutil -f xml -i '" + hostPath + "' 2>/dev/null";
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[4096];
        std::size_t n;
        while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
            out.append(buffer, n);
        pclose(pipe);
    }
    return out;
}

} // namespace shelltest
