#pragma once

// The file operations of the application and the platform, on absolute host paths only: every operation
// refuses a relative (or empty) path, and nothing here changes the current folder. Folders are listed in
// byte order of their names so that listings are the same on every host.

#include "foundation/Value.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace fnd::files {

// The application names files by their phone paths ("/var/mobile/Documents/..."). While a device root is
// open, the device layer installs a mapper that takes such paths under the root; every operation here
// resolves its paths through it, and code that hands a path to a C library calls resolve() first.
// Without a mapper every path is its own host path.
using PathMapper = std::function<std::string(std::string_view)>;
void setPathMapper(PathMapper mapper);
std::string resolve(std::string_view path);

bool isAbsolute(std::string_view path);
// The folder part of a path, as text: "/a/b" gives "/a", "/a" gives "/".
std::string folderOf(const std::string& path);

// Both follow symbolic links.
bool exists(const std::string& path);
bool isDirectory(const std::string& path);

// mkdir -p (mode 0755). True when the folder exists afterwards.
bool createDirectories(const std::string& path);

struct Attributes {
    enum class Kind { RegularFile, Directory, Other };
    Kind kind {Kind::Other};
    std::uint64_t size {0};
    Date modified;
    Date created; // the birth time where the file system keeps one, else the modification time
};
// Follows symbolic links. None when the path does not exist.
std::optional<Attributes> attributes(const std::string& path);
std::optional<std::uint64_t> fileSize(const std::string& path);

// Names directly inside a folder ("." and ".." left out); empty when it is missing or not a folder.
std::vector<std::string> list(const std::string& folder);
// Paths relative to the folder ("a", "a/b.txt") of every regular file and folder below it. Symbolic links
// are neither listed nor followed.
std::vector<std::string> listRecursive(const std::string& folder);

// Removes a file, a link (not what it points to) or a whole folder tree. False when nothing was there or
// something could not be removed.
bool remove(const std::string& path);

std::optional<Data> read(const std::string& path);
std::optional<std::string> readText(const std::string& path);

enum class Permissions {
    Default, // 0644 for a new file (less the umask); an existing file keeps its mode
    OwnerOnly, // 0600
};

// Plain write: truncates and writes the file where it is. A failure may leave it half written.
bool write(const std::string& path, std::string_view bytes, Permissions = Permissions::Default);
bool write(const std::string& path, const Data& bytes, Permissions = Permissions::Default);

// Whole-file replace: a temporary file in the same folder is written and flushed to disk, renamed over the
// path, and the folder is flushed. Readers see the old file or the new one, never a mix; a failure leaves the
// old file as it was and no temporary file behind. The new file keeps the owner, group and mode of the one it
// replaces (as far as the writer may give them). The folder must exist.
bool writeAtomically(const std::string& path, std::string_view bytes, Permissions = Permissions::Default);
bool writeAtomically(const std::string& path, const Data& bytes, Permissions = Permissions::Default);

// When commit() lets the new file take its name.
enum class Durability {
    Flushed, // once its bytes are on the disk: after a power cut the name shows the old file or the new one
    // At once; the bytes are on their way to the disk already (write-back starts as they come). For files
    // that can be fetched again, where waiting for a large file's bytes would cost more than the transfer:
    // after a power cut soon after the commit, the name may show an empty or incomplete file.
    Eventual,
};

// A whole-file replace written piece by piece, for bodies that arrive in pieces: the pieces go to a hidden
// temporary file beside `path` as they come, and commit() renames it over `path`. Until then nothing is seen
// at `path`, and a running process never sees a partial file there; a writer destroyed or aborted before
// commit() removes its temporary file.
class AtomicWriter {
public:
    explicit AtomicWriter(
        const std::string& path, Permissions = Permissions::Default, Durability = Durability::Flushed);
    ~AtomicWriter();
    AtomicWriter(const AtomicWriter&) = delete;
    AtomicWriter& operator=(const AtomicWriter&) = delete;

    // False when the temporary file could not be made, or a write failed.
    bool isOpen() const { return m_fd >= 0; }
    bool append(std::string_view bytes);
    bool append(const Data& bytes);
    bool commit();
    void abort();

private:
    std::string m_path;
    std::string m_temp;
    int m_fd {-1};
    Permissions m_permissions;
    Durability m_durability;
    std::uint64_t m_written {0};
    std::uint64_t m_writtenBack {0};
};

// The name of the file that a hidden temporary of writeAtomically, AtomicWriter or copy was made for
// (".a.m4r.Xy3k9QzP" and ".a.m4r.copy.Xy3k9QzP" give "a.m4r"), none for any other name. A temporary outlives
// its writer only when the process died, so whoever owns a folder may remove those it finds there at start.
std::optional<std::string> temporaryTarget(std::string_view name);

// Rewrites the file itself (same inode, mode and links) but first keeps the new bytes, flushed to disk, in a
// side copy (inPlaceSideCopyPath) that is removed once the file is complete. A crash while the file is being
// rewritten leaves the complete new bytes in the side copy, which readers may fall back on when the file
// itself is damaged. The folder must exist.
bool writeInPlace(const std::string& path, std::string_view bytes);
std::string inPlaceSideCopyPath(const std::string& path); // "<folder>/.<name>.saving"

// Renames a damaged file to "<path>.bad" (replacing an earlier one) so that it is kept and not overwritten.
bool moveAside(const std::string& path);

// Renames within one file system; replaces an existing file at `to`.
bool move(const std::string& from, const std::string& to);
// Copies a regular file's bytes and mode. Fails when `to` already exists (remove it first to replace it).
bool copy(const std::string& from, const std::string& to);

} // namespace fnd::files
