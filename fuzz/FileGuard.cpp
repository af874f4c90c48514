/*
 * Judges each wrapped file call against one process-wide mode before passing it on. A `__wrap_`
 * function classes its call as a look or a change and hands the path to `check`; it reaches its
 * `__real_` twin only if `check` returns, since a refusal aborts. Mode and folder are plain
 * globals without a lock and last until the next setter call, so a guard covers wrapped calls on
 * every thread, not just the one that set it.
 */
#include "FileGuard.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <vector>

extern "C" {
// The linker binds these names to the original functions and sends ordinary calls to the `__wrap_`
// ones; C linkage keeps the names unmangled so that they match.
int __real_open(const char* path, int flags, ...);
int __real_openat(int dir, const char* path, int flags, ...);
int __real_creat(const char* path, mode_t mode);
FILE* __real_fopen(const char* path, const char* mode);
int __real_stat(const char* path, struct stat* info);
int __real_lstat(const char* path, struct stat* info);
int __real_mkdir(const char* path, mode_t mode);
char* __real_mkdtemp(char* pattern);
int __real_rename(const char* from, const char* to);
int __real_unlink(const char* path);
int __real_rmdir(const char* path);
}

namespace fuzzguard {

namespace {

enum class Mode { Anything, Nothing, ChangeUnder };
Mode s_mode = Mode::Anything;
std::string s_folder;

// The path with "." and ".." taken out as text (absolute paths only; others count as outside).
std::string normalised(std::string_view path)
{
    std::vector<std::string_view> parts;
    std::size_t at = 0;
    while (at < path.size()) {
        std::size_t end = path.find('/', at);
        if (end == std::string_view::npos)
            end = path.size();
        const std::string_view part = path.substr(at, end - at);
        if (part == "..") {
            // At the root ".." has nothing to remove and is dropped: "/a/../../b" gives "/b".
            if (!parts.empty())
                parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        at = end + 1;
    }
    std::string out;
    for (auto part : parts)
        out.append("/").append(part);
    // No trailing slash except for "/" itself; `check` relies on this when it looks for the
    // separator right after the folder.
    return out.empty() ? "/" : out;
}

[[noreturn]] void refuse(const char* call, const char* path)
{
    std::fprintf(stderr, "file guard: %s(\"%s\") is not allowed here\n", call, path ? path : "(null)");
    s_mode = Mode::Anything; // so that libFuzzer can keep the input
    std::abort();
}

void check(const char* call, const char* path, bool changes)
{
    if (s_mode == Mode::Anything)
        return;
    if (s_mode == Mode::Nothing)
        refuse(call, path);
    if (!changes)
        return;
    const std::string where = path && path[0] == '/' ? normalised(path) : std::string();
    // The size test comes first so that the index below stays in range; it also refuses the folder
    // itself and the empty string a relative or null path gives. With folder "/tmp/f/out" (10
    // characters), "/tmp/f/out/a" has '/' at index 10 and passes, "/tmp/f/outer" has 'e' there and
    // is refused, and "/tmp/f/out/../x" is already "/tmp/f/x", too short.
    if (where.size() <= s_folder.size() || where.compare(0, s_folder.size(), s_folder) != 0
        || where[s_folder.size()] != '/')
        refuse(call, path);
}

bool writes(int flags)
{
    // O_CREAT and O_TRUNC can alter the disk even when combined with O_RDONLY, so they count as
    // changes too.
    return (flags & O_ACCMODE) != O_RDONLY || (flags & (O_CREAT | O_TRUNC)) != 0;
}

} // namespace

void touchNothing()
{
    s_mode = Mode::Nothing;
}

void changeOnlyUnder(const std::string& folder)
{
    // Needs an absolute folder: a relative "out" would become "/out" and match the wrong place.
    s_folder = normalised(folder);
    s_mode = Mode::ChangeUnder;
}

void touchAnything()
{
    s_mode = Mode::Anything;
}

} // namespace fuzzguard

using fuzzguard::check;

extern "C" {

int __wrap_open(const char* path, int flags, ...)
{
    mode_t mode = 0;
    if (flags & (O_CREAT | O_TMPFILE)) {
        va_list args;
        va_start(args, flags);
        mode = static_cast<mode_t>(va_arg(args, int));
        va_end(args);
    }
    check("open", path, fuzzguard::writes(flags));
    return __real_open(path, flags, mode);
}

int __wrap_openat(int dir, const char* path, int flags, ...)
{
    mode_t mode = 0;
    if (flags & (O_CREAT | O_TMPFILE)) {
        va_list args;
        va_start(args, flags);
        mode = static_cast<mode_t>(va_arg(args, int));
        va_end(args);
    }
    // A path relative to a folder descriptor cannot be placed: any change through one is refused.
    check("openat", path && path[0] == '/' ? path : "", fuzzguard::writes(flags));
    return __real_openat(dir, path, flags, mode);
}

int __wrap_creat(const char* path, mode_t mode)
{
    check("creat", path, true);
    return __real_creat(path, mode);
}

FILE* __wrap_fopen(const char* path, const char* mode)
{
    check("fopen", path, mode && mode[0] != 'r');
    return __real_fopen(path, mode);
}

int __wrap_stat(const char* path, struct stat* info)
{
    check("stat", path, false);
    return __real_stat(path, info);
}

int __wrap_lstat(const char* path, struct stat* info)
{
    check("lstat", path, false);
    return __real_lstat(path, info);
}

int __wrap_mkdir(const char* path, mode_t mode)
{
    check("mkdir", path, true);
    return __real_mkdir(path, mode);
}

char* __wrap_mkdtemp(char* pattern)
{
    // Checked before the X's are filled in, which is enough because they only alter the end of the
    // last name.
    check("mkdtemp", pattern, true);
    return __real_mkdtemp(pattern);
}

int __wrap_rename(const char* from, const char* to)
{
    // A rename also removes the old name, so both ends must lie under the folder.
    check("rename", from, true);
    check("rename", to, true);
    return __real_rename(from, to);
}

int __wrap_unlink(const char* path)
{
    check("unlink", path, true);
    return __real_unlink(path);
}

int __wrap_rmdir(const char* path)
{
    check("rmdir", path, true);
    return __real_rmdir(path);
}

} // extern "C"
