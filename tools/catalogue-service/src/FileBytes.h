#pragma once

// The bytes of the files the service serves, read once and shared by every reply while the file stays the
// same (size and modification time), so that a reply does not start with a copy of the whole file.

#include <sys/stat.h>

#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>

namespace catsvc {

class FileBytes {
public:
    std::shared_ptr<const std::string> read(const std::string& path, const struct stat& info)
    {
        std::lock_guard guard(m_lock);
        Entry& entry = m_entries[path];
        if (entry.bytes && entry.size == info.st_size && entry.modified == info.st_mtim.tv_sec
            && entry.modifiedNs == info.st_mtim.tv_nsec)
            return entry.bytes;
        std::ifstream in(path, std::ios::binary);
        if (!in) {
            m_entries.erase(path);
            return nullptr;
        }
        std::ostringstream text;
        text << in.rdbuf();
        entry = {std::make_shared<const std::string>(std::move(text).str()), info.st_size,
            info.st_mtim.tv_sec, info.st_mtim.tv_nsec};
        return entry.bytes;
    }

private:
    struct Entry {
        std::shared_ptr<const std::string> bytes;
        off_t size {0};
        time_t modified {0};
        long modifiedNs {0};
    };
    std::mutex m_lock;
    std::map<std::string, Entry> m_entries;
};

} // namespace catsvc
