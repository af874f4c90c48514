/*
 * Makes a uniquely named folder for a test and deletes it with its contents when the object goes
 * away. An empty path marks a folder that could not be made, which also fails the running test.
 */
#include "support/TemporaryFolder.h"

#include "foundation/Files.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace support {

TemporaryFolder::TemporaryFolder(std::string_view prefix)
{
    std::error_code ec;
    std::filesystem::path base = std::filesystem::temp_directory_path(ec);
    if (ec)
        base = "/tmp";
    std::string pattern = (base / (std::string(prefix) + "-XXXXXX")).string();
    // mkdtemp() replaces the X's in place, so the pattern must be writable and afterwards holds
    // the folder's name.
    if (::mkdtemp(pattern.data())) {
        // The real path, so that paths the code under test resolves start with it.
        m_path = std::filesystem::canonical(pattern, ec).string();
        // A failed canonical() returns an empty path, so the unresolved name is used instead.
        if (ec)
            m_path = pattern;
    }
    if (m_path.empty())
        ADD_FAILURE() << "cannot make a temporary folder like " << pattern;
}

TemporaryFolder::~TemporaryFolder()
{
    // Nothing was made, so there is nothing to delete.
    if (m_path.empty())
        return;
    std::error_code ec;
    std::filesystem::remove_all(m_path, ec);
}

std::string TemporaryFolder::file(std::string_view relative) const
{
    return m_path + "/" + std::string(relative);
}

std::optional<std::string> TemporaryFolder::write(std::string_view relative, std::string_view bytes) const
{
    const std::string path = file(relative);
    // Parent folders are made first, so a nested relative path works.
    if (!fnd::files::createDirectories(fnd::files::folderOf(path)) || !fnd::files::write(path, bytes))
        return std::nullopt;
    return path;
}

} // namespace support
