#pragma once

// A fresh folder under the system's temporary folder for one test, removed with everything in it when the
// helper goes. Names are unique per process and call, so tests may run in parallel processes.

#include <optional>
#include <string>
#include <string_view>

namespace support {

class TemporaryFolder {
public:
    // `prefix` names the folder ("<tmp>/<prefix>-XXXXXX") so that a leftover shows whose it was.
    explicit TemporaryFolder(std::string_view prefix = "rt-test");
    ~TemporaryFolder();
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;

    // False when no folder could be made (the constructor has recorded a test failure).
    bool isValid() const { return !m_path.empty(); }
    const std::string& path() const { return m_path; }
    // "<folder>/<relative>".
    std::string file(std::string_view relative) const;
    // Writes a file below the folder, making the folders on its way; its path, or none when it failed.
    std::optional<std::string> write(std::string_view relative, std::string_view bytes) const;

private:
    std::string m_path;
};

} // namespace support
