/*
 * Reads, writes, lists, moves and removes files with POSIX calls, after a replaceable mapper has
 * turned the caller's path into a host path. Functions that touch the disk resolve a path once,
 * check it with valid() or validFile(), and pass the host path to helpers that do not resolve
 * again. Replacing a file means filling a hidden temporary in the same folder, giving it owner and
 * mode, and renaming it over the target; AtomicWriter spreads these steps over its constructor,
 * append() and commit(). The installed mapper is the one piece of state that threads share here.
 */
#include "foundation/Files.h"

#include "foundation/ThreadSafety.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace fnd::files {

namespace {

// The C calls stop at the first NUL, so a path with one inside would act on a shorter path than
// the caller gave.
bool valid(std::string_view path)
{
    return isAbsolute(path) && path.find('\0') == std::string_view::npos;
}

// A path that can name a file (not a folder written with its trailing slash).
bool validFile(std::string_view path)
{
    // valid() must come first: it rejects the empty path, on which back() is undefined.
    return valid(path) && path.back() != '/';
}

// Without a slash, npos + 1 wraps to 0 and the whole string is the name; after a trailing slash
// the name is empty.
std::string nameOf(const std::string& path)
{
    return path.substr(path.find_last_of('/') + 1);
}

// Sole owner of a descriptor, with -1 for none. Moving from it, release() and close() leave -1
// behind, so the destructor cannot close a number that the system may have handed out again.
class Descriptor {
public:
    explicit Descriptor(int fd = -1)
        : m_fd(fd)
    {
    }
    ~Descriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Descriptor(Descriptor&& other) noexcept
        : m_fd(other.m_fd)
    {
        other.m_fd = -1;
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;

    int get() const { return m_fd; }
    bool valid() const { return m_fd >= 0; }
    int release()
    {
        int fd = m_fd;
        m_fd = -1;
        return fd;
    }
    // Closes early so that the result is seen, since close can report a late write error that the
    // destructor would drop. Holding no descriptor counts as success, so callers must also check
    // that the open worked.
    bool close()
    {
        int fd = m_fd;
        m_fd = -1;
        return fd < 0 || ::close(fd) == 0;
    }

private:
    int m_fd {-1};
};

// Retries an open broken off by a signal. O_CLOEXEC keeps the descriptor out of programs the
// process starts. After a failure errno still tells why, which createTemporary() relies on.
Descriptor openRetrying(const char* path, int flags, mode_t mode = 0)
{
    int fd;
    do
        fd = ::open(path, flags | O_CLOEXEC, mode);
    while (fd < 0 && errno == EINTR);
    return Descriptor(fd);
}

// write may take fewer bytes than offered, so the loop moves on by what was taken. A return of 0
// counts as failure, as retrying it could loop forever; empty input succeeds without a call.
bool writeAll(int fd, std::string_view bytes)
{
    const char* p = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        ssize_t n = ::write(fd, p, left);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    return true;
}

// A new or changed name lives in the folder, not in the file, so the folder needs its own flush to
// keep a rename or link across a crash. Callers ignore the result because the file is in place by
// then.
bool syncFolder(const std::string& folder)
{
    Descriptor fd = openRetrying(folder.c_str(), O_RDONLY | O_DIRECTORY);
    return fd.valid() && ::fsync(fd.get()) == 0;
}

// The mode a rewritten file must be given: its current one, or none for a new file (created 0644 less the
// umask). Owner-only files are always 0600.
std::optional<mode_t> keptMode(const std::string& path, Permissions permissions)
{
    if (permissions == Permissions::OwnerOnly)
        return 0600;
    struct stat st;
    // The mask keeps the permission, setuid, setgid and sticky bits and drops the file type:
    // 0100640 becomes 0640.
    if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode))
        return st.st_mode & 07777;
    return std::nullopt;
}

// A replacement keeps the owner and group of the file it replaces, so that a writer running as another user
// (the application may run as root) does not take the file away from the user whose file it is. A writer
// that may not give a file away keeps what it may: the group, if it is one of its own.
void keepOwner(int fd, const std::string& path)
{
    struct stat old;
    struct stat mine;
    if (::stat(path.c_str(), &old) != 0 || !S_ISREG(old.st_mode) || ::fstat(fd, &mine) != 0)
        return;
    // An id of -1 leaves the owner unchanged, so the second try sets the group alone. Its failure
    // is ignored: the replacement goes ahead under the writer's own ids.
    if ((mine.st_uid != old.st_uid || mine.st_gid != old.st_gid) && ::fchown(fd, old.st_uid, old.st_gid) != 0)
        static_cast<void>(::fchown(fd, static_cast<uid_t>(-1), old.st_gid));
}

mode_t creationMode(Permissions permissions)
{
    return permissions == Permissions::OwnerOnly ? 0600 : 0644;
}

// A new hidden file next to `path` ("<folder>/.<name><suffix>.<random>"), open for writing.
Descriptor createTemporary(const std::string& path, const char* suffix, mode_t mode, std::string& tempPath)
{
    static constexpr char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    // One generator per thread, so drawing names needs no lock.
    thread_local std::mt19937_64 random {std::random_device {}()};
    std::string base = folderOf(path) + "/." + nameOf(path) + suffix + ".";
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string candidate = base;
        // sizeof counts the terminating NUL, so 1 is taken off to pick among the 62 real
        // characters.
        for (int i = 0; i < 8; ++i)
            candidate += letters[random() % (sizeof letters - 1)];
        // O_EXCL makes the open fail with EEXIST if the name is taken, even by a symbolic link,
        // instead of opening what is there. Only that error is worth another name; others, such as
        // a missing folder, would just repeat.
        Descriptor fd = openRetrying(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL, mode);
        if (fd.valid()) {
            tempPath = candidate;
            return fd;
        }
        if (errno != EEXIST)
            break;
    }
    tempPath.clear();
    return Descriptor();
}

// Writes the bytes to a new flushed file next to `finalPath` and renames it over `finalPath`.
bool replaceWith(const std::string& finalPath, std::string_view bytes, Permissions permissions)
{
    std::string temp;
    // The temporary sits in the target's own folder because rename cannot cross file systems.
    Descriptor fd = createTemporary(finalPath, "", creationMode(permissions), temp);
    if (!fd.valid())
        return false;
    auto mode = keptMode(finalPath, permissions);
    // Owner first: a change of owner may clear mode bits.
    keepOwner(fd.get(), finalPath);
    // The flush comes before the rename, or a crash could leave the final name on a file whose
    // bytes never reached the disk.
    bool ok
        = (!mode || ::fchmod(fd.get(), *mode) == 0) && writeAll(fd.get(), bytes) && ::fsync(fd.get()) == 0;
    // close() stands first so that it runs even when ok is already false.
    ok = fd.close() && ok;
    ok = ok && ::rename(temp.c_str(), finalPath.c_str()) == 0;
    if (!ok) {
        ::unlink(temp.c_str());
        return false;
    }
    syncFolder(folderOf(finalPath));
    return true;
}

std::string_view asText(const Data& bytes)
{
    return std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// Nanoseconds count forward even before 1970: -1 s and 500000000 ns give -0.5.
Date dateOf(std::int64_t seconds, std::uint32_t nanoseconds)
{
    return Date {static_cast<double>(seconds) + nanoseconds / 1e9};
}

// Deletes depth first, because a folder must be empty before it can go. Each step works relative
// to an open parent descriptor and does not follow links: a symbolic link is itself unlinked and
// its target left alone. One failing entry does not stop its siblings but makes the result false.
bool removeTree(int parentFd, const char* name)
{
    struct stat st;
    if (::fstatat(parentFd, name, &st, AT_SYMLINK_NOFOLLOW) != 0)
        return false;
    if (!S_ISDIR(st.st_mode))
        return ::unlinkat(parentFd, name, 0) == 0;
    int fd = ::openat(parentFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    // On success the stream owns fd and closedir closes it; only when fdopendir fails must fd be
    // closed by hand.
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
        ::close(fd);
        return false;
    }
    bool ok = true;
    while (dirent* entry = ::readdir(dir)) {
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0)
            continue;
        // The recursive call stands before ok, so an earlier failure does not skip the remaining
        // entries.
        ok = removeTree(fd, entry->d_name) && ok;
    }
    ::closedir(dir);
    return ::unlinkat(parentFd, name, AT_REMOVEDIR) == 0 && ok;
}

// The helpers below take host paths that resolve() has produced already.

bool existsAt(const std::string& path)
{
    // stat follows symbolic links, so a link whose target is gone counts as not existing.
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

bool isDirectoryAt(const std::string& path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Sorted by byte value, since readdir promises no order. A folder that cannot be opened gives the
// same empty list as an empty one.
std::vector<std::string> namesIn(const std::string& folder)
{
    std::vector<std::string> names;
    DIR* dir = ::opendir(folder.c_str());
    if (!dir)
        return names;
    while (dirent* entry = ::readdir(dir)) {
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
            names.emplace_back(entry->d_name);
    }
    ::closedir(dir);
    std::sort(names.begin(), names.end());
    return names;
}

// Lists a folder just before its contents: folder "a" holding "b" gives "a", "a/b". lstat does not
// follow symbolic links, so they are left out and a link back to a parent cannot cause endless
// recursion.
void listInto(const std::string& folder, const std::string& prefix, std::vector<std::string>& out)
{
    for (const std::string& name : namesIn(folder)) {
        std::string path = folder + "/" + name;
        struct stat st;
        if (::lstat(path.c_str(), &st) != 0)
            continue;
        if (S_ISREG(st.st_mode)) {
            out.push_back(prefix + name);
        } else if (S_ISDIR(st.st_mode)) {
            out.push_back(prefix + name);
            listInto(path, prefix + name + "/", out);
        }
    }
}

// Reads straight into the result, grown as the file turns out longer than its size said.
template<typename Bytes> std::optional<Bytes> readWhole(const std::string& path)
{
    Descriptor fd = openRetrying(path.c_str(), O_RDONLY);
    struct stat st;
    if (!fd.valid() || ::fstat(fd.get(), &st) != 0 || S_ISDIR(st.st_mode))
        return std::nullopt;
    // One byte more than the size, so that the end is seen without growing.
    Bytes out(static_cast<std::size_t>(std::max<off_t>(st.st_size, 0)) + 1, 0);
    std::size_t used = 0;
    for (;;) {
        // A 10-byte file starts with 11 bytes: the first read takes 10 and the next returns 0 in
        // the spare one. A file that reports size 0 yet has content, as under /proc, grows through
        // 1, 2, 4 and so on.
        if (used == out.size())
            out.resize(out.size() * 2);
        ssize_t n = ::read(fd.get(), out.data() + used, out.size() - used);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return std::nullopt;
        if (n == 0)
            break;
        used += static_cast<std::size_t>(n);
    }
    out.resize(used);
    return out;
}

// rename replaces a file already at `to` and fails across file systems; there is no fallback to
// copying.
bool renameAt(const std::string& from, const std::string& to)
{
    if (::rename(from.c_str(), to.c_str()) != 0)
        return false;
    syncFolder(folderOf(to));
    return true;
}

// Built on first use, so it is ready even for a caller that runs during static initialisation.
Guarded<std::shared_ptr<const PathMapper>>& installedMapper()
{
    static Guarded<std::shared_ptr<const PathMapper>> mapper;
    return mapper;
}

} // namespace

void setPathMapper(PathMapper mapper)
{
    // An empty function is stored as a null pointer, which makes resolve() return paths unchanged.
    auto installed = mapper ? std::make_shared<const PathMapper>(std::move(mapper)) : nullptr;
    installedMapper().withLocked(
        [&](std::shared_ptr<const PathMapper>& kept) { kept = std::move(installed); });
}

std::string resolve(std::string_view path)
{
    // The copied pointer keeps the mapper alive while it runs, even if another thread installs a
    // new one meanwhile. Relative paths skip the mapper and are later turned down by valid().
    const std::shared_ptr<const PathMapper> mapper = installedMapper().copy();
    return mapper && isAbsolute(path) ? (*mapper)(path) : std::string(path);
}

bool isAbsolute(std::string_view path)
{
    return !path.empty() && path[0] == '/';
}

// "/a/b" gives "/a" and "/a" gives "/", not the empty string. A path without a slash comes back
// whole.
std::string folderOf(const std::string& path)
{
    auto slash = path.find_last_of('/');
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

bool exists(const std::string& pathIn)
{
    const std::string path = resolve(pathIn);
    return valid(path) && existsAt(path);
}

bool isDirectory(const std::string& pathIn)
{
    const std::string path = resolve(pathIn);
    return valid(path) && isDirectoryAt(path);
}

bool createDirectories(const std::string& pathIn)
{
    const std::string path = resolve(pathIn);
    if (!valid(path))
        return false;
    if (isDirectoryAt(path))
        return true;
    std::size_t pos = 0;
    // Creates each prefix in turn: "/a/b" makes "/a", then, when no slash is left and pos is npos,
    // "/a/b". Prefixes ending in a slash, from doubled or trailing slashes, are skipped.
    while (pos != std::string::npos) {
        pos = path.find('/', pos + 1);
        std::string part = path.substr(0, pos);
        if (part.empty() || part.back() == '/')
            continue;
        // EEXIST is expected for the parents and when another process gets there first. It also
        // covers a plain file in the way, which the final isDirectoryAt() catches.
        if (::mkdir(part.c_str(), 0755) != 0 && errno != EEXIST)
            return false;
    }
    return isDirectoryAt(path);
}

std::optional<Attributes> attributes(const std::string& pathIn)
{
    const std::string path = resolve(pathIn);
    if (!valid(path))
        return std::nullopt;
    struct statx st;
    if (::statx(AT_FDCWD, path.c_str(), 0, STATX_BASIC_STATS | STATX_BTIME, &st) != 0)
        return std::nullopt;
    Attributes a;
    if (S_ISREG(st.stx_mode))
        a.kind = Attributes::Kind::RegularFile;
    else if (S_ISDIR(st.stx_mode))
        a.kind = Attributes::Kind::Directory;
    a.size = st.stx_size;
    a.modified = dateOf(st.stx_mtime.tv_sec, st.stx_mtime.tv_nsec);
    // Not every file system records a creation time; the returned mask tells, and the modification
    // time stands in otherwise.
    a.created = (st.stx_mask & STATX_BTIME) ? dateOf(st.stx_btime.tv_sec, st.stx_btime.tv_nsec) : a.modified;
    return a;
}

// The path goes on unresolved because attributes() resolves it; mapping it twice could lead
// elsewhere.
std::optional<std::uint64_t> fileSize(const std::string& path)
{
    auto a = attributes(path);
    if (!a)
        return std::nullopt;
    return a->size;
}

std::vector<std::string> list(const std::string& folderIn)
{
    const std::string folder = resolve(folderIn);
    return valid(folder) ? namesIn(folder) : std::vector<std::string> {};
}

std::vector<std::string> listRecursive(const std::string& folderIn)
{
    const std::string folder = resolve(folderIn);
    std::vector<std::string> out;
    if (valid(folder) && isDirectoryAt(folder))
        listInto(folder, "", out);
    return out;
}

bool remove(const std::string& pathIn)
{
    const std::string path = resolve(pathIn);
    // Refuses the root itself, however many slashes it is written with.
    if (!valid(path) || path.find_first_not_of('/') == std::string::npos)
        return false;
    // "/a/b/" must become "/a/b" so that it splits into parent "/a" and name "b"; with the slash
    // kept the name would be empty.
    std::string trimmed = path;
    while (trimmed.size() > 1 && trimmed.back() == '/')
        trimmed.pop_back();
    Descriptor parent = openRetrying(folderOf(trimmed).c_str(), O_RDONLY | O_DIRECTORY);
    return parent.valid() && removeTree(parent.get(), nameOf(trimmed).c_str());
}

std::optional<Data> read(const std::string& pathIn)
{
    const std::string path = resolve(pathIn);
    return valid(path) ? readWhole<Data>(path) : std::nullopt;
}

std::optional<std::string> readText(const std::string& pathIn)
{
    const std::string path = resolve(pathIn);
    return valid(path) ? readWhole<std::string>(path) : std::nullopt;
}

// Truncates and rewrites the file itself, so a failure midway leaves it short; writeAtomically()
// leaves the old content in that case.
bool write(const std::string& pathIn, std::string_view bytes, Permissions permissions)
{
    const std::string path = resolve(pathIn);
    if (!valid(path))
        return false;
    Descriptor fd = openRetrying(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, creationMode(permissions));
    if (!fd.valid())
        return false;
    // The mode given to open applies only to a file it creates, so an existing one is narrowed to
    // 0600 before any byte is written.
    bool ok = (permissions != Permissions::OwnerOnly || ::fchmod(fd.get(), 0600) == 0)
        && writeAll(fd.get(), bytes);
    return fd.close() && ok;
}

bool write(const std::string& path, const Data& bytes, Permissions permissions)
{
    return write(path, asText(bytes), permissions);
}

bool writeAtomically(const std::string& pathIn, std::string_view bytes, Permissions permissions)
{
    const std::string path = resolve(pathIn);
    return validFile(path) && replaceWith(path, bytes, permissions);
}

bool writeAtomically(const std::string& path, const Data& bytes, Permissions permissions)
{
    return writeAtomically(path, asText(bytes), permissions);
}

// Resolves the path once, so a mapper installed later does not move the target. A constructor that
// gets no temporary leaves m_fd untouched; append() and commit() return false while it is
// negative.
AtomicWriter::AtomicWriter(const std::string& pathIn, Permissions permissions, Durability durability)
    : m_path(resolve(pathIn))
    , m_permissions(permissions)
    , m_durability(durability)
{
    if (!validFile(m_path))
        return;
    Descriptor fd = createTemporary(m_path, "", creationMode(permissions), m_temp);
    if (fd.valid())
        m_fd = fd.release();
}

// Discards a temporary that was not committed. After commit() both m_fd and m_temp are reset, so
// nothing is left to do.
AtomicWriter::~AtomicWriter()
{
    abort();
}

bool AtomicWriter::append(std::string_view bytes)
{
    if (m_fd < 0)
        return false;
    if (!writeAll(m_fd, bytes)) {
        // Giving up the temporary here makes a later commit() fail too, so a file with a gap
        // cannot replace the target.
        abort();
        return false;
    }
    // Start writing back what has come so far, without waiting for it, so that commit()'s flush has
    // little left to wait for.
    m_written += bytes.size();
    constexpr std::uint64_t kWriteBackStep = 4 * 1024 * 1024;
    // Two appends of 3 MiB show the step: after the first, 3 MiB is below 4 and nothing happens;
    // after the second, all 6 MiB start on their way. m_writtenBack marks what was started, not
    // what has reached the disk.
    if (m_written - m_writtenBack >= kWriteBackStep) {
        ::sync_file_range(m_fd, static_cast<off_t>(m_writtenBack),
            static_cast<off_t>(m_written - m_writtenBack), SYNC_FILE_RANGE_WRITE);
        m_writtenBack = m_written;
    }
    return true;
}

bool AtomicWriter::append(const Data& bytes)
{
    return append(asText(bytes));
}

bool AtomicWriter::commit()
{
    if (m_fd < 0)
        return false;
    auto mode = keptMode(m_path, m_permissions);
    // The owner is set before the mode, since changing the owner may clear mode bits.
    keepOwner(m_fd, m_path);
    const bool flush = m_durability == Durability::Flushed;
    // Length 0 means up to the end of the file. This only starts the writing and does not wait, so
    // it gives no promise about a crash.
    if (!flush && m_written > m_writtenBack)
        ::sync_file_range(m_fd, static_cast<off_t>(m_writtenBack), 0, SYNC_FILE_RANGE_WRITE);
    bool ok = (!mode || ::fchmod(m_fd, *mode) == 0) && (!flush || ::fsync(m_fd) == 0);
    ok = ::close(m_fd) == 0 && ok;
    // Reset whatever close returned: Linux frees the number even on an error, and abort() must not
    // close it again.
    m_fd = -1;
    ok = ok && ::rename(m_temp.c_str(), m_path.c_str()) == 0;
    if (!ok) {
        ::unlink(m_temp.c_str());
        m_temp.clear();
        return false;
    }
    m_temp.clear();
    if (flush)
        syncFolder(folderOf(m_path));
    return true;
}

void AtomicWriter::abort()
{
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    if (!m_temp.empty()) {
        ::unlink(m_temp.c_str());
        m_temp.clear();
    }
}

std::optional<std::string> temporaryTarget(std::string_view name)
{
    // createTemporary's names: ".<name><suffix>.<8 letters or digits>", the suffix "" or ".copy".
    constexpr std::size_t randomPart = 8;
    // The shortest match has 11 characters, such as ".a.12345678".
    if (name.size() < 1 + 1 + 1 + randomPart || name.front() != '.'
        || name[name.size() - randomPart - 1] != '.')
        return std::nullopt;
    for (char c : name.substr(name.size() - randomPart))
        if (!std::isalnum(static_cast<unsigned char>(c)))
            return std::nullopt;
    // ".notes.txt.aB3dE6gH" has 19 characters, so 19 - 8 - 2 = 9 are taken after the leading dot:
    // "notes.txt".
    std::string_view target = name.substr(1, name.size() - randomPart - 2);
    // More than 5 characters are required so that a target named just ".copy" is not cut to
    // nothing.
    if (target.size() > 5 && target.ends_with(".copy"))
        target.remove_suffix(5);
    return std::string(target);
}

// "/a/b" gives "/a/.b.saving". The name is fixed, not random, so a copy left by a broken save can
// be found from the file's path alone. The path is used as given, without resolve().
std::string inPlaceSideCopyPath(const std::string& path)
{
    return folderOf(path) + "/." + nameOf(path) + ".saving";
}

bool writeInPlace(const std::string& pathIn, std::string_view bytes)
{
    const std::string path = resolve(pathIn);
    if (!validFile(path))
        return false;
    // 1. The complete new bytes reach the disk beside the file before the file is touched.
    std::string side = inPlaceSideCopyPath(path);
    if (!replaceWith(side, bytes, Permissions::OwnerOnly))
        return false;
    // 2. The file itself is overwritten from its start, cut to the new length and flushed.
    Descriptor fd = openRetrying(path.c_str(), O_WRONLY | O_CREAT, creationMode(Permissions::Default));
    // The cut follows the writing: 3 new bytes over a 10-byte file leave 7 old ones, which
    // ftruncate removes. The flush must succeed before the side copy may go.
    bool ok = fd.valid() && writeAll(fd.get(), bytes)
        && ::ftruncate(fd.get(), static_cast<off_t>(bytes.size())) == 0 && ::fsync(fd.get()) == 0;
    ok = fd.close() && ok;
    if (!ok)
        return false; // the side copy stays: it is now the only complete copy
    // 3. The side copy is no longer needed.
    ::unlink(side.c_str());
    syncFolder(folderOf(path));
    return true;
}

// "/a/b" becomes "/a/b.bad", replacing one left from an earlier time.
bool moveAside(const std::string& pathIn)
{
    const std::string path = resolve(pathIn);
    return validFile(path) && existsAt(path) && renameAt(path, path + ".bad");
}

bool move(const std::string& fromIn, const std::string& toIn)
{
    const std::string from = resolve(fromIn);
    const std::string to = resolve(toIn);
    return valid(from) && valid(to) && renameAt(from, to);
}

bool copy(const std::string& fromIn, const std::string& toIn)
{
    const std::string from = resolve(fromIn);
    const std::string to = resolve(toIn);
    if (!valid(from) || !validFile(to))
        return false;
    Descriptor in = openRetrying(from.c_str(), O_RDONLY);
    struct stat st;
    if (!in.valid() || ::fstat(in.get(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    // The copy is built under a hidden name and linked into place only when complete, so that a failure
    // leaves nothing at `to` and an existing file there is never touched.
    std::string temp;
    Descriptor out = createTemporary(to, ".copy", 0600, temp);
    if (!out.valid())
        return false;
    // Sets the source's mode explicitly, because the umask would reduce a mode passed to open.
    bool ok = ::fchmod(out.get(), st.st_mode & 07777) == 0;
    char buf[65536];
    while (ok) {
        ssize_t n = ::read(in.get(), buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            ok = false;
        // At the end of the source ok stays true; after a read error it is false, and the steps
        // below only tidy up.
        if (n <= 0)
            break;
        ok = writeAll(out.get(), std::string_view(buf, static_cast<std::size_t>(n)));
    }
    ok = ok && ::fsync(out.get()) == 0;
    ok = out.close() && ok;
    // link fails if `to` exists, where rename would replace it. On success the file has two names
    // until the hidden one is unlinked.
    ok = ok && ::link(temp.c_str(), to.c_str()) == 0;
    ::unlink(temp.c_str());
    if (ok)
        syncFolder(folderOf(to));
    return ok;
}

} // namespace fnd::files
