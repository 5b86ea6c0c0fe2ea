/*
 * Opens SQLite connections into a caller's slot and takes one statement at a time through prepare,
 * bind and step. SqlStatement refers to the connection slot itself, so the slot must outlive it
 * but may be filled after construction, as long as that is before Prepare. No method resets a
 * statement, so binding new values after a run takes a fresh Prepare or a reset through stmt().
 * Failures come back as false, except in FetchAll, which throws.
 */
#include "app/SqliteHelper.h"

#include "app/StringUtil.h"

#include <stdexcept>

bool OpenDatabase(sqlite3*& db, const std::wstring& path)
{
    if (db != nullptr) return true;
    sqlite3* opened = nullptr;
    const int status =
        sqlite3_open_v2(WideToUtf8(path).c_str(), &opened, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (status != SQLITE_OK) {
        // SQLite usually hands back a connection even when opening fails, and it must still be
        // closed; closing null does nothing.
        sqlite3_close(opened);
        db = nullptr;
        return false;
    }
    db = opened;
    return true;
}

SqlStatement::~SqlStatement()
{
    // Has to happen before the connection is closed, because sqlite3_close refuses while
    // statements are open.
    if (stmt_) sqlite3_finalize(stmt_);
}

bool SqlStatement::Prepare(const std::string& sql)
{
    if (stmt_) sqlite3_finalize(stmt_);
    stmt_ = nullptr;
    if (db_ == nullptr) return false;
    // SQL made only of blanks or comments prepares with SQLITE_OK but yields no statement, hence
    // the second test. `tail_` points into the caller's string and is valid only while that lives.
    return sqlite3_prepare_v2(db_, sql.c_str(), static_cast<int>(sql.size()), &stmt_, &tail_) == SQLITE_OK &&
        stmt_ != nullptr;
}

bool SqlStatement::Bind(int index, int64_t value)
{
    return stmt_ && sqlite3_bind_int64(stmt_, index, value) == SQLITE_OK;
}

bool SqlStatement::Bind(int index, double value)
{
    return stmt_ && sqlite3_bind_double(stmt_, index, value) == SQLITE_OK;
}

bool SqlStatement::Bind(int index, const std::string& utf8)
{
    // SQLITE_TRANSIENT has SQLite copy the bytes during the call, which lets the wide overload
    // pass a temporary.
    return stmt_ &&
        sqlite3_bind_text(stmt_, index, utf8.data(), static_cast<int>(utf8.size()), SQLITE_TRANSIENT) == SQLITE_OK;
}

bool SqlStatement::Bind(int index, const std::wstring& text)
{
    // The exact conversion keeps embedded nulls, where WideToUtf8 would stop at the first.
    return Bind(index, WideToUtf8Exact(text));
}

bool SqlStatement::Bind(int index, const std::vector<uint8_t>& bytes)
{
    return stmt_ &&
        sqlite3_bind_blob(stmt_, index, bytes.data(), static_cast<int>(bytes.size()), SQLITE_TRANSIENT) == SQLITE_OK;
}

bool SqlStatement::BindNull(int index)
{
    return stmt_ && sqlite3_bind_null(stmt_, index) == SQLITE_OK;
}

bool SqlStatement::Execute()
{
    if (stmt_ == nullptr) return false;
    int status;
    while ((status = sqlite3_step(stmt_)) == SQLITE_ROW) {}
    return status == SQLITE_DONE;
}

void SqlStatement::FetchAll(SqlResult& result)
{
    if (stmt_ == nullptr) throw std::runtime_error("database error");
    int status = sqlite3_step(stmt_);
    while (status == SQLITE_ROW) {
        // Rows are added behind those already in `result`, and those read before a failing step
        // stay there when the exception leaves.
        SqlRow& row = result.emplace_back();
        const int columns = sqlite3_column_count(stmt_);
        for (int i = 0; i < columns; ++i) {
            switch (sqlite3_column_type(stmt_, i)) {
            case SQLITE_INTEGER:
                row.emplace_back(static_cast<int64_t>(sqlite3_column_int64(stmt_, i)));
                break;
            case SQLITE_FLOAT:
                row.emplace_back(sqlite3_column_double(stmt_, i));
                break;
            case SQLITE_TEXT: {
                const unsigned char* text = sqlite3_column_text(stmt_, i);
                row.emplace_back(std::string(text ? reinterpret_cast<const char*>(text) : ""));
                break;
            }
            case SQLITE_BLOB: {
                const auto* data = static_cast<const uint8_t*>(sqlite3_column_blob(stmt_, i));
                const int size = sqlite3_column_bytes(stmt_, i);
                // A blob of length zero comes back as a null pointer; it becomes an empty vector,
                // distinct from the monostate cell of an SQL NULL.
                row.emplace_back(data && size > 0 ? std::vector<uint8_t>(data, data + size) : std::vector<uint8_t>());
                break;
            }
            default:
                row.emplace_back(std::monostate{});
                break;
            }
        }
        status = sqlite3_step(stmt_);
    }
    if (status != SQLITE_DONE) throw std::runtime_error("database error");
}
