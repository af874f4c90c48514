/*
 * Tells registered handles when the content of their database file has changed, by comparing
 * digests of that content. File events on the folder reach onEvents(), which posts check() to the
 * main run loop; check() reads each file's digest, compares it with the one known for each handle
 * and calls back where they differ. save() enters its own digest through noteSaved(), so it is not
 * reported to the handle that made it. signalAll() takes a second path, deliverAll(), which calls
 * back without comparing. m_lock guards the shared state, but is let go before files are read or
 * callbacks run.
 */
#include "addressbook/ChangeMonitor.h"

#include "addressbook/Sqlite.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <array>

namespace ab::detail {

namespace {

// These two stand in for a digest and are compared like one, so a file that disappears or can no
// longer be read counts as a change too.
constexpr std::uint64_t missingDigest = 0;
constexpr std::uint64_t unreadableDigest = 1;
// A check waits this long for a writer to finish; a later file event checks again.
constexpr int checkBusyTimeoutMs = 200;

// Everything the address book shows, in a fixed order. Tone rows (property 16) are left out.
constexpr std::array<const char*, 6> contentQueries {
    "SELECT * FROM ABPerson ORDER BY ROWID",
    "SELECT UID, record_id, property, identifier, label, value FROM ABMultiValue WHERE property != 16"
    " ORDER BY UID",
    "SELECT parent_id, key, value FROM ABMultiValueEntry ORDER BY parent_id, key",
    "SELECT ROWID, value FROM ABMultiValueLabel ORDER BY ROWID",
    "SELECT record_id, data FROM ABFullSizeImage ORDER BY record_id",
    "SELECT record_id, data FROM ABThumbnailImage ORDER BY record_id",
};

// An FNV-1a hash: each byte is mixed in by xor and then multiplied, so the order of the bytes
// counts. Numbers go in as they lie in memory, which is enough for digests compared within one
// process.
class Fnv {
public:
    void add(const void* bytes, std::size_t size)
    {
        const auto* p = static_cast<const unsigned char*>(bytes);
        for (std::size_t i = 0; i < size; ++i)
            m_hash = (m_hash ^ p[i]) * 0x100000001b3ULL;
    }
    void add(std::uint64_t value) { add(&value, sizeof value); }
    // A hash of 0 becomes 2 and 1 becomes 3.
    std::uint64_t value() const { return m_hash < 2 ? m_hash + 2 : m_hash; } // never a sentinel

private:
    std::uint64_t m_hash {0xcbf29ce484222325ULL};
};

// "/data/book.db" gives "/data", "/book.db" gives "/", and a bare "book.db" gives ".".
std::string folderOf(const std::string& path)
{
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash == 0 ? 1 : slash);
}

} // namespace

ChangeMonitor& ChangeMonitor::shared()
{
    static ChangeMonitor* monitor = new ChangeMonitor; // lives to the end of the process
    return *monitor;
}

// None means that a lock prevented the reading and the caller should keep what it knows; another
// failure, such as a missing table, gives unreadableDigest. The connection must not be inside a
// transaction, or BEGIN fails.
std::optional<std::uint64_t> ChangeMonitor::digest(Connection& db)
{
    // One read transaction, so that the digest is of one state of the file.
    if (!db.exec("BEGIN"))
        return std::nullopt;
    Fnv hash;
    int failure = SQLITE_OK;
    for (const char* sql : contentQueries) {
        Statement query(db.handle(), sql);
        if (!query.isValid()) {
            failure = db.lastError() == SQLITE_BUSY ? SQLITE_BUSY : SQLITE_ERROR;
            break;
        }
        int rc;
        while ((rc = query.step()) == SQLITE_ROW) {
            for (int column = 0; column < query.columnCount(); ++column) {
                const int type = query.columnType(column);
                // The type goes in before the value, so the integer 1 and the text "1" differ.
                // Texts and blobs also add their length, so "ab","c" and "a","bc" do not run
                // together.
                hash.add(static_cast<std::uint64_t>(type));
                if (type == SQLITE_INTEGER) {
                    hash.add(static_cast<std::uint64_t>(query.integer(column)));
                } else if (type == SQLITE_FLOAT) {
                    const double real = query.real(column);
                    hash.add(&real, sizeof real);
                } else if (type != SQLITE_NULL) {
                    const std::string_view bytes = query.bytes(column);
                    hash.add(bytes.size());
                    hash.add(bytes.data(), bytes.size());
                }
            }
        }
        hash.add(0xffffffffffffffffULL); // the end of a table
        if (rc != SQLITE_DONE) {
            failure = rc;
            break;
        }
    }
    // Also reached after a failure, so that the read transaction does not stay open on the
    // connection.
    db.exec("COMMIT");
    if (failure == SQLITE_BUSY || failure == SQLITE_LOCKED)
        return std::nullopt;
    return failure == SQLITE_OK ? hash.value() : unreadableDigest;
}

std::optional<std::uint64_t> ChangeMonitor::digestOfFile(const std::string& path)
{
    auto db = Connection::open(path, true, checkBusyTimeoutMs);
    if (!db)
        return ::access(path.c_str(), F_OK) == 0 ? unreadableDigest : missingDigest;
    return digest(*db);
}

std::uint64_t ChangeMonitor::add(std::shared_ptr<AddressBook> book, Callback callback)
{
    // The digest the handle starts from is that of the file as it is now.
    const std::uint64_t start = digestOfFile(book->filePath()).value_or(missingDigest);
    fnd::LockGuard guard(m_lock);
    const std::uint64_t id = m_nextId++;
    // A second callback on the same handle keeps the digest already known; a newer one could hide
    // a change the first callback has not heard of.
    m_digests.try_emplace(book.get(), start);
    watchFolderLocked(folderOf(book->filePath()));
    m_registrations.push_back({id, std::move(book), std::make_shared<Callback>(std::move(callback))});
    return id;
}

void ChangeMonitor::remove(std::uint64_t id)
{
    std::shared_ptr<AddressBook> released; // let go of outside the lock: its destructor takes the book lock
    fnd::LockGuard guard(m_lock);
    const auto it = std::find_if(
        m_registrations.begin(), m_registrations.end(), [&](const Registration& r) { return r.id == id; });
    if (it == m_registrations.end())
        return;
    released = std::move(it->book);
    m_registrations.erase(it);
    // The digest is shared by the registrations of one handle and goes with the last of them. Its
    // key is a plain pointer, so it must not outlast the handle.
    if (std::none_of(m_registrations.begin(), m_registrations.end(),
            [&](const Registration& r) { return r.book == released; }))
        m_digests.erase(released.get());
    if (m_registrations.empty())
        stopWatchingLocked();
}

bool ChangeMonitor::watches(const AddressBook* book)
{
    fnd::LockGuard guard(m_lock);
    return m_digests.contains(book);
}

void ChangeMonitor::noteSaved(const AddressBook* book, std::uint64_t digest)
{
    fnd::LockGuard guard(m_lock);
    // The handle may have lost its last registration since save() asked watches(). Its entry is
    // then not made again.
    if (auto it = m_digests.find(book); it != m_digests.end())
        it->second = digest;
}

void ChangeMonitor::signalAll()
{
    // Posted even from the main thread, so a callback does not run inside the call that signals.
    fnd::RunLoop::main().post([this] { deliverAll(); });
}

// Watches the folder rather than the file, so that a file created, deleted or moved into place is
// noticed as well. If inotify is not to be had, registrations remain and still hear signalAll().
void ChangeMonitor::watchFolderLocked(const std::string& folder)
{
    if (m_inotify < 0) {
        m_inotify = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (m_inotify < 0)
            return;
        m_source = fnd::RunLoop::main().addFdSource(
            m_inotify, fnd::FdEvents::Read, [this](fnd::FdEvents) { onEvents(); });
    }
    const int wd = inotify_add_watch(
        m_inotify, folder.c_str(), IN_MODIFY | IN_CLOSE_WRITE | IN_MOVED_TO | IN_CREATE | IN_DELETE);
    // inotify gives the same descriptor for a folder already watched, so handles in one folder
    // share an entry.
    if (wd >= 0)
        m_folders[wd] = folder;
}

void ChangeMonitor::stopWatchingLocked()
{
    if (m_inotify < 0)
        return;
    // The source is removed before the descriptor is closed, so the run loop does not poll a
    // closed or reused number.
    fnd::RunLoop::main().removeFdSource(m_source);
    ::close(m_inotify);
    m_inotify = -1;
    m_source = 0;
    m_folders.clear();
    m_checkPending = false;
}

void ChangeMonitor::onEvents()
{
    fnd::LockGuard guard(m_lock);
    if (m_inotify < 0)
        return;
    std::set<std::string> files;
    for (const auto& registration : m_registrations)
        files.insert(registration.book->filePath());
    alignas(inotify_event) char buffer[4096];
    bool relevant = false;
    ssize_t length;
    // Reads until the queue is empty, which ends the loop only because the descriptor is
    // non-blocking. One read can return several events, each followed by a name of event->len
    // bytes.
    while ((length = ::read(m_inotify, buffer, sizeof buffer)) > 0) {
        for (char* p = buffer; p < buffer + length;) {
            const auto* event = reinterpret_cast<const inotify_event*>(p);
            p += sizeof(inotify_event) + event->len;
            const auto folder = m_folders.find(event->wd);
            if (folder == m_folders.end() || event->len == 0)
                continue;
            std::string name = event->name;
            // SQLite may write to its side files first, so they count as the database:
            // "book.db-wal" becomes "book.db".
            for (const char* suffix : {"-journal", "-wal"})
                if (name.size() > std::string_view(suffix).size() && name.ends_with(suffix))
                    name.resize(name.size() - std::string_view(suffix).size());
            relevant = relevant || files.contains(folder->second + "/" + name);
        }
    }
    // A burst of events leads to one check, as long as that check has not started.
    if (relevant && !m_checkPending) {
        m_checkPending = true;
        fnd::RunLoop::main().post([this] { check(); });
    }
}

void ChangeMonitor::check()
{
    std::vector<Registration> registrations;
    {
        fnd::LockGuard guard(m_lock);
        // Cleared before the files are read, so an event that comes during the reading posts
        // another check.
        m_checkPending = false;
        registrations = m_registrations;
    }
    std::map<std::string, std::uint64_t> digests;
    for (const auto& registration : registrations) {
        const std::string& path = registration.book->filePath();
        if (digests.contains(path))
            continue;
        // A file that is busy gets no digest and its handles are passed over this time; their
        // known digests stay.
        if (auto digest = digestOfFile(path))
            digests.emplace(path, *digest);
    }
    std::vector<Registration> told;
    {
        fnd::LockGuard guard(m_lock);
        std::set<const AddressBook*> changed;
        for (const auto& registration : m_registrations) {
            const auto now = digests.find(registration.book->filePath());
            auto known = m_digests.find(registration.book.get());
            if (now != digests.end() && known != m_digests.end() && now->second != known->second) {
                // Once updated, the digest matches for the handle's next registration. The set
                // remembers the handle, so that all its callbacks are told.
                known->second = now->second;
                changed.insert(registration.book.get());
            }
        }
        for (const auto& registration : registrations)
            if (changed.contains(registration.book.get()))
                told.push_back(registration);
    }
    // Called without the lock, so a callback may add or remove registrations. The copies keep
    // handle and callback alive even if it ends its own.
    for (const auto& registration : told)
        (*registration.callback)(*registration.book);
}

void ChangeMonitor::deliverAll()
{
    std::vector<Registration> registrations;
    {
        fnd::LockGuard guard(m_lock);
        registrations = m_registrations;
    }
    // Whatever the file held before the signal is known to every handle now.
    std::map<std::string, std::optional<std::uint64_t>> digests;
    for (const auto& registration : registrations)
        if (!digests.contains(registration.book->filePath()))
            digests.emplace(registration.book->filePath(), digestOfFile(registration.book->filePath()));
    {
        fnd::LockGuard guard(m_lock);
        for (const auto& registration : registrations) {
            const auto& now = digests[registration.book->filePath()];
            // Taking over the digest keeps a later check() from reporting the same content again.
            // A busy file gives none, and the known digest stays.
            if (auto known = m_digests.find(registration.book.get()); now && known != m_digests.end())
                known->second = *now;
        }
    }
    for (const auto& registration : registrations)
        (*registration.callback)(*registration.book);
}

} // namespace ab::detail
