#pragma once

// A thin owner of SQLite connections and prepared statements for the address book. Values are always bound,
// never written into statement text.

#include "foundation/Value.h"

#include <sqlite3.h>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace ab::detail {

class Statement {
public:
    Statement() = default;
    Statement(sqlite3* db, std::string_view sql);
    ~Statement();
    Statement(Statement&& other) noexcept;
    Statement& operator=(Statement&& other) noexcept;
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    bool isValid() const { return m_stmt != nullptr; }

    // Parameters count from 1. A null Value binds NULL, a date its seconds since 1970, data a blob.
    Statement& bind(int index, const fnd::Value& value);
    Statement& bind(int index, std::int64_t value);
    Statement& bind(int index, std::string_view text);
    Statement& bindBlob(int index, const fnd::Data& bytes);
    Statement& bindNull(int index);

    // SQLITE_ROW, SQLITE_DONE or the error code.
    int step();
    // Steps to the end; true when the statement completed.
    bool run();
    // Ready for new bindings and another run.
    void reset();

    int columnCount() const;
    // SQLITE_INTEGER, SQLITE_FLOAT, SQLITE_TEXT, SQLITE_BLOB or SQLITE_NULL.
    int columnType(int column) const;
    bool isNull(int column) const;
    std::int64_t integer(int column) const;
    double real(int column) const;
    std::optional<std::string> text(int column) const;
    fnd::Data blob(int column) const;
    // The stored bytes of a text or blob column, valid until the next step.
    std::string_view bytes(int column) const;

private:
    sqlite3_stmt* m_stmt {nullptr};
};

// A cached statement in use: reset when the use ends, so that a read stopped early holds no lock.
class StatementUse {
public:
    explicit StatementUse(Statement& statement)
        : m_statement(statement)
    {
    }
    ~StatementUse() { m_statement.reset(); }
    StatementUse(const StatementUse&) = delete;
    StatementUse& operator=(const StatementUse&) = delete;
    Statement* operator->() const { return &m_statement; }
    Statement& operator*() const { return m_statement; }

private:
    Statement& m_statement;
};

class Connection {
public:
    // Opens an existing file only; none when it is missing or cannot be opened.
    static std::unique_ptr<Connection> open(const std::string& path, bool readOnly, int busyTimeoutMs);
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    sqlite3* handle() const { return m_db; }
    // A prepared statement kept for the connection's life, with no bindings; reset again when the use ends.
    StatementUse cached(const std::string& sql);
    bool exec(const char* sql);
    std::int64_t lastInsertRowid() const;
    int lastError() const;
    std::string lastMessage() const;

private:
    explicit Connection(sqlite3* db)
        : m_db(db)
    {
    }
    sqlite3* m_db;
    std::map<std::string, Statement, std::less<>> m_statements;
};

} // namespace ab::detail
