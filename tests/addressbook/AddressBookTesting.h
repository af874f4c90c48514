#pragma once

// Test helpers for the address book and the application's SQL on it: the sqlite3 command-line tool as the
// independent reader and writer of the device's databases.

#include "addressbook/AddressBook.h"
#include "foundation/Files.h"
#include "support/CommandOutput.h"

#include <memory>
#include <string>

namespace abtest {

inline std::string shellQuoted(const std::string& text)
{
    std::string quoted = "'";
    for (char c : text)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// What the sqlite3 tool prints for the statements (rows on lines, columns joined by "|"); it runs in a
// process of its own, as the phone's own services would.
inline std::string sqlite(const std::string& hostPath, const std::string& sql)
{
    const std::string command = "sqlite3 -batch " + shellQuoted(hostPath) + " " + shellQuoted(sql) + " 2>&1";
    return support::commandOutput(command);
}

// Host paths of the device's databases under the current device root.
inline std::string addressBookFile()
{
    return fnd::files::resolve(ab::AddressBook::DatabasePath);
}

inline std::string callHistoryFile()
{
    return fnd::files::resolve(ab::AddressBook::CallHistoryPath);
}

} // namespace abtest
