// Thin helpers over SQLite: open a database file, keep a prepared statement
// in a guard that finalizes it, bind values, and read every row into typed
// cells. Values always go in through Bind, never into the SQL text.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

using SqlCell = std::variant<std::monostate, int64_t, std::string, std::vector<uint8_t>, double>;
using SqlRow = std::vector<SqlCell>;
using SqlResult = std::vector<SqlRow>;

// Opens (creating when missing) the database; true when `db` holds an open
// connection afterwards. A slot already open is kept as it is.
bool OpenDatabase(sqlite3*& db, const std::wstring& path);

class SqlStatement {
public:
    explicit SqlStatement(sqlite3*& db) : db_(db) {}
    ~SqlStatement();
    SqlStatement(const SqlStatement&) = delete;
    SqlStatement& operator=(const SqlStatement&) = delete;

    // Prepares the first statement of `sql` (a statement held before is
    // finalized); false on an SQL error.
    bool Prepare(const std::string& sql);
    // Binds parameter `index` (1-based); false when SQLite refuses.
    bool Bind(int index, int64_t value);
    bool Bind(int index, double value);
    bool Bind(int index, const std::string& utf8);
    bool Bind(int index, const std::wstring& text);
    bool Bind(int index, const std::vector<uint8_t>& bytes);
    bool BindNull(int index);
    // Runs a statement that yields no rows; false when a step fails.
    bool Execute();
    // Steps to the end, appending one row per result row; throws
    // std::runtime_error("database error") when a step fails.
    void FetchAll(SqlResult& result);

    sqlite3_stmt*& stmt() { return stmt_; }
    const char*& tail() { return tail_; }

private:
    const char* tail_ = nullptr;
    sqlite3_stmt* stmt_ = nullptr;
    sqlite3*& db_;
};
