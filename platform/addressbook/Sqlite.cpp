/*
 * Ties SQLite handles and prepared statements to C++ lifetimes. A connection opens an existing
 * file and keeps its statements by their SQL text; a user binds parameters counted from 1, steps,
 * and reads columns counted from 0. A statement that could not be prepared stays empty and fails
 * when it is stepped, so callers can leave error handling to that point. Statements must be
 * finalized before their connection closes.
 */
#include "addressbook/Sqlite.h"

#include <sys/stat.h>

#include <utility>

namespace ab::detail {

Statement::Statement(sqlite3* db, std::string_view sql)
{
    if (sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &m_stmt, nullptr) != SQLITE_OK) {
        sqlite3_finalize(m_stmt);
        m_stmt = nullptr;
    }
}

Statement::~Statement()
{
    sqlite3_finalize(m_stmt);
}

// The source is left null, and finalizing null does nothing, so the statement is finalized once.
Statement::Statement(Statement&& other) noexcept
    : m_stmt(std::exchange(other.m_stmt, nullptr))
{
}

Statement& Statement::operator=(Statement&& other) noexcept
{
    // Without this test, assigning a statement to itself would finalize it and then keep the dead
    // pointer.
    if (this != &other) {
        sqlite3_finalize(m_stmt);
        m_stmt = std::exchange(other.m_stmt, nullptr);
    }
    return *this;
}

Statement& Statement::bind(int index, const fnd::Value& value)
{
    // SQLite has no boolean or date type, so a flag goes in as an integer and a date as a real
    // number of seconds since 1970.
    switch (value.type()) {
    case fnd::Value::Type::Bool:
    case fnd::Value::Type::Integer:
        return bind(index, value.longLongValue());
    case fnd::Value::Type::Real:
        sqlite3_bind_double(m_stmt, index, value.doubleValue());
        return *this;
    case fnd::Value::Type::Date:
        sqlite3_bind_double(m_stmt, index, value.date().secondsSince1970);
        return *this;
    case fnd::Value::Type::String:
        return bind(index, std::string_view(value.string()));
    case fnd::Value::Type::Data:
        return bindBlob(index, value.data());
    // Null ends here, and so does a value without a column form, such as a dictionary.
    default:
        return bindNull(index);
    }
}

Statement& Statement::bind(int index, std::int64_t value)
{
    sqlite3_bind_int64(m_stmt, index, value);
    return *this;
}

Statement& Statement::bind(int index, std::string_view text)
{
    // SQLITE_TRANSIENT makes SQLite copy the text, so the view may end before the statement is
    // stepped.
    sqlite3_bind_text64(m_stmt, index, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
    return *this;
}

Statement& Statement::bindBlob(int index, const fnd::Data& bytes)
{
    sqlite3_bind_blob64(m_stmt, index, bytes.data(), bytes.size(), SQLITE_TRANSIENT);
    return *this;
}

Statement& Statement::bindNull(int index)
{
    sqlite3_bind_null(m_stmt, index);
    return *this;
}

int Statement::step()
{
    // SQLITE_MISUSE is neither a row nor done, so run() reports false for a statement that was not
    // prepared.
    return m_stmt ? sqlite3_step(m_stmt) : SQLITE_MISUSE;
}

bool Statement::run()
{
    // Rows are stepped over and dropped. A busy database or a broken constraint ends the loop with
    // another code and gives false.
    int rc = step();
    while (rc == SQLITE_ROW)
        rc = step();
    return rc == SQLITE_DONE;
}

void Statement::reset()
{
    if (!m_stmt)
        return;
    sqlite3_reset(m_stmt);
    // sqlite3_reset keeps the bound values; without this call a parameter not bound next time
    // would repeat the old one.
    sqlite3_clear_bindings(m_stmt);
}

int Statement::columnCount() const
{
    return sqlite3_column_count(m_stmt);
}

int Statement::columnType(int column) const
{
    return sqlite3_column_type(m_stmt, column);
}

std::string_view Statement::bytes(int column) const
{
    // The view points into SQLite's memory and ends with the next step, reset or conversion of the
    // column. NULL and an empty blob both give an empty view; isNull tells them apart.
    const auto* data = static_cast<const char*>(sqlite3_column_blob(m_stmt, column));
    return data ? std::string_view(data, static_cast<std::size_t>(sqlite3_column_bytes(m_stmt, column)))
                : std::string_view();
}

bool Statement::isNull(int column) const
{
    return sqlite3_column_type(m_stmt, column) == SQLITE_NULL;
}

std::int64_t Statement::integer(int column) const
{
    return sqlite3_column_int64(m_stmt, column);
}

double Statement::real(int column) const
{
    return sqlite3_column_double(m_stmt, column);
}

std::optional<std::string> Statement::text(int column) const
{
    // Asked for before the size, because the call may convert the column and the byte count must
    // be that of the UTF-8 text. NULL gives none, empty text an empty string.
    const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, column));
    if (!bytes)
        return std::nullopt;
    return std::string(bytes, static_cast<std::size_t>(sqlite3_column_bytes(m_stmt, column)));
}

fnd::Data Statement::blob(int column) const
{
    const auto* bytes = static_cast<const std::uint8_t*>(sqlite3_column_blob(m_stmt, column));
    const auto size = static_cast<std::size_t>(sqlite3_column_bytes(m_stmt, column));
    return bytes ? fnd::Data(bytes, bytes + size) : fnd::Data();
}

std::unique_ptr<Connection> Connection::open(const std::string& path, bool readOnly, int busyTimeoutMs)
{
    // SQLite would make a missing file; the system's databases are never made here.
    struct stat info { };
    if (path.empty() || ::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return nullptr;
    sqlite3* db = nullptr;
    // SQLITE_OPEN_FULLMUTEX lets several threads use the connection, with SQLite taking their
    // calls one at a time.
    const int flags = (readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE) | SQLITE_OPEN_FULLMUTEX;
    if (sqlite3_open_v2(path.c_str(), &db, flags, nullptr) != SQLITE_OK) {
        // SQLite usually gives a handle even when opening fails, and it has to be closed as well.
        sqlite3_close(db);
        return nullptr;
    }
    // A locked database is tried again for about this long before a call returns SQLITE_BUSY.
    sqlite3_busy_timeout(db, busyTimeoutMs);
    return std::unique_ptr<Connection>(new Connection(db));
}

Connection::~Connection()
{
    // Goes first, because sqlite3_close refuses to close while statements are left and the handle
    // would leak.
    m_statements.clear();
    sqlite3_close(m_db);
}

// The same SQL text gives the same statement, so a nested use of it would share the outer one's
// cursor. One that failed to prepare stays in the map and is tried again on the next request.
StatementUse Connection::cached(const std::string& sql)
{
    auto it = m_statements.find(sql);
    if (it == m_statements.end())
        it = m_statements.emplace(sql, Statement(m_db, sql)).first;
    else if (!it->second.isValid())
        it->second = Statement(m_db, sql); // preparing reads the schema, which a busy database may refuse
    return StatementUse(it->second);
}

bool Connection::exec(const char* sql)
{
    return sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

std::int64_t Connection::lastInsertRowid() const
{
    // Holds for the latest insert on this connection, so read it before inserting again.
    return sqlite3_last_insert_rowid(m_db);
}

int Connection::lastError() const
{
    // Tells of the latest call on the connection; another call in between can replace it.
    return sqlite3_errcode(m_db);
}

std::string Connection::lastMessage() const
{
    // Copied into a string, since SQLite may overwrite its own text on the next call.
    return sqlite3_errmsg(m_db);
}

} // namespace ab::detail
