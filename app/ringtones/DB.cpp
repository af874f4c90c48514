/*
 * Wraps one SQLite connection and a cache of its prepared statements. Queries and updates both go
 * through prepared(), which finds or compiles the statement for a text, rewinds it and binds the
 * values; the caller then steps it to the end and resets it. Cached statements belong to the open
 * connection, so closing finalizes them first. Without a connection statements fail quietly
 * instead of opening one.
 */
#include "ringtones/DB.h"

#include "foundation/Files.h"

#include <sys/stat.h>

// Each cell is stored twice, as integer and as text, so a text cell can be read here too: SQLite
// converts "12ab" to 12 and "ab" to 0. A result of 0 therefore does not prove that the column held
// a number; stringForColumn tells NULL from 0.
std::int64_t DB::Row::intForColumn(std::string_view column) const
{
    const auto it = m_integers.find(column);
    return it == m_integers.end() ? 0 : it->second;
}

std::optional<std::string> DB::Row::stringForColumn(std::string_view column) const
{
    const auto it = m_values.find(column);
    return it == m_values.end() ? std::nullopt : it->second;
}

DB::~DB()
{
    closeDatabase();
}

bool DB::initDatabase(const std::string& path)
{
    const std::string file = fnd::files::resolve(path);
    struct stat info { };
    // Tested before closeDatabase(), so a path without a regular file leaves the present
    // connection and its statements usable.
    if (file.empty() || ::stat(file.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return false;
    closeDatabase();
    // Read and write, and never create: a missing file stays missing.
    if (sqlite3_open_v2(file.c_str(), &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_FULLMUTEX, nullptr)
        != SQLITE_OK) {
        // SQLite usually hands back a handle even when opening fails, and it must be closed or it
        // leaks.
        sqlite3_close(m_db);
        m_db = nullptr;
        return false;
    }
    sqlite3_busy_timeout(m_db, BusyTimeoutMs);
    return true;
}

sqlite3* DB::getDatabase(const std::string& path)
{
    // A connection already held wins: the path is then ignored, even if it names another file.
    if (!m_db)
        initDatabase(path);
    return m_db;
}

void DB::closeDatabase()
{
    // Finalize before closing: sqlite3_close refuses with SQLITE_BUSY while statements remain, and
    // the connection would leak. Closing a null handle does nothing, so repeated calls are
    // harmless.
    for (auto& [sql, statement] : m_statements)
        sqlite3_finalize(statement);
    m_statements.clear();
    sqlite3_close(m_db);
    m_db = nullptr;
}

// The returned statement stays owned by m_statements and must not be finalized by the caller. Two
// calls with the same text share one statement, so the first must be stepped to its end before the
// second begins.
sqlite3_stmt* DB::prepared(std::string_view sql, const std::vector<Bind>& binds)
{
    if (!m_db)
        return nullptr;
    auto it = m_statements.find(sql);
    if (it == m_statements.end()) {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(m_db, sql.data(), static_cast<int>(sql.size()), &statement, nullptr)
            != SQLITE_OK) {
            sqlite3_finalize(statement);
            return nullptr;
        }
        it = m_statements.emplace(std::string(sql), statement).first;
    }
    sqlite3_stmt* statement = it->second;
    // A reset keeps old bindings, and binding is refused on a statement still being stepped; hence
    // reset, then clear, then bind.
    sqlite3_reset(statement);
    sqlite3_clear_bindings(statement);
    // A count that differs from the placeholders is refused, since an unbound "?" would silently
    // act as NULL.
    if (static_cast<std::size_t>(sqlite3_bind_parameter_count(statement)) != binds.size())
        return nullptr;
    for (std::size_t i = 0; i < binds.size(); ++i) {
        // SQLite numbers parameters from 1, so binds[0] goes to index 1.
        const int index = static_cast<int>(i) + 1;
        if (const auto* number = std::get_if<std::int64_t>(&binds[i]))
            sqlite3_bind_int64(statement, index, *number);
        else if (const auto* text = std::get_if<std::string>(&binds[i]))
            sqlite3_bind_text64(statement, index, text->data(), text->size(), SQLITE_TRANSIENT, SQLITE_UTF8);
        else
            sqlite3_bind_null(statement, index);
    }
    return statement;
}

std::optional<std::vector<DB::Row>> DB::executeQuery(std::string_view sql, const std::vector<Bind>& binds)
{
    sqlite3_stmt* statement = prepared(sql, binds);
    if (!statement)
        return std::nullopt;
    std::vector<Row> rows;
    int rc;
    while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
        Row row;
        for (int column = 0; column < sqlite3_column_count(statement); ++column) {
            std::string name = sqlite3_column_name(statement, column);
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
            // emplace keeps the first of two result columns with the same name.
            row.m_integers.emplace(name, sqlite3_column_int64(statement, column));
            row.m_values.emplace(std::move(name),
                text ? std::optional<std::string>(
                    std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(statement, column))))
                     : std::nullopt);
        }
        rows.push_back(std::move(row));
    }
    // Reset at once, so that no read lock is held between calls.
    sqlite3_reset(statement);
    // An error midway, such as a busy database, discards the rows already read: callers get a full
    // result or none.
    if (rc != SQLITE_DONE)
        return std::nullopt;
    return rows;
}

bool DB::executeUpdate(std::string_view sql, const std::vector<Bind>& binds)
{
    sqlite3_stmt* statement = prepared(sql, binds);
    if (!statement)
        return false;
    int rc;
    // Rows that an update may return are stepped over, because the statement finishes only at
    // SQLITE_DONE. An UPDATE or DELETE that matches no row also ends there and counts as success;
    // changes() tells the difference.
    while ((rc = sqlite3_step(statement)) == SQLITE_ROW) { }
    sqlite3_reset(statement);
    return rc == SQLITE_DONE;
}

int DB::changes() const
{
    return m_db ? sqlite3_changes(m_db) : 0;
}
