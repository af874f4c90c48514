#pragma once

// Readers the shell's tests use from outside the process.

#include "support/CommandOutput.h"

#include <string>

namespace shelltest {

// The property list at a host path as plistutil prints it in XML ("" when it cannot read it).
inline std::string plistAsXml(const std::string& hostPath)
{
    const std::string command = "plistutil -f xml -i '" + hostPath + "' 2>/dev/null";
    return support::commandOutput(command);
}

} // namespace shelltest
