#pragma once

// DB: one connection to an existing SQLite file of the device (never made here: the system's databases are
// the system's), with its prepared statements kept for reuse. Every value reaches a statement as a bound
// parameter; rows are read by column name. A statement that meets a database another connection holds waits
// for it with short pauses up to BusyTimeoutMs, then fails like any other error.

#include <sqlite3.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

class DB {
public:
    static constexpr int BusyTimeoutMs = 1000;

    // A bound parameter: NULL, an integer or a text.
    using Bind = std::variant<std::monostate, std::int64_t, std::string>;

    // One result row, by column name.
    class Row {
    public:
        bool has(std::string_view column) const { return m_values.find(column) != m_values.end(); }
        // 0 for a missing or NULL column.
        std::int64_t intForColumn(std::string_view column) const;
        // None for a missing or NULL column.
        std::optional<std::string> stringForColumn(std::string_view column) const;

    private:
        friend class DB;
        std::map<std::string, std::optional<std::string>, std::less<>> m_values;
        std::map<std::string, std::int64_t, std::less<>> m_integers;
    };

    DB() = default;
    ~DB();
    DB(const DB&) = delete;
    DB& operator=(const DB&) = delete;

    // False when no file exists at the (phone) path; otherwise drops any connection held, opens the file and
    // answers whether that succeeded.
    bool initDatabase(const std::string& path);
    // The open connection (opening the path when none is held), or none.
    sqlite3* getDatabase(const std::string& path);
    void closeDatabase();
    bool isOpen() const { return m_db != nullptr; }

    // The rows of a query; none on any error (no connection, a busy database, a bad statement).
    std::optional<std::vector<Row>> executeQuery(std::string_view sql, const std::vector<Bind>& binds = {});
    // Whether the statement ran to its end.
    bool executeUpdate(std::string_view sql, const std::vector<Bind>& binds = {});
    // Rows the last update changed.
    int changes() const;

private:
    // The kept statement for the text, reset and bound; none when it does not prepare.
    sqlite3_stmt* prepared(std::string_view sql, const std::vector<Bind>& binds);

    sqlite3* m_db {nullptr};
    std::map<std::string, sqlite3_stmt*, std::less<>> m_statements;
};
