// The download task table: which engine task belongs to which file, so that
// an interrupted download continues in the same task after a restart.
// One SQLite database, "xldk.dat" in the data folder, opened without a key;
// each piece of work opens its own connection and closes it at its end.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

struct XlTaskRecord {
    std::string file_name;  // UTF-8
    std::string save_path;  // UTF-8
    std::string file_url;
    int64_t task_id = 0;
};

// Holds one connection; destroying it closes the connection.
struct SqliteConnection {
    SqliteConnection() = default;
    ~SqliteConnection();
    SqliteConnection(const SqliteConnection&) = delete;
    SqliteConnection& operator=(const SqliteConnection&) = delete;

    sqlite3* db = nullptr;
};

inline constexpr wchar_t kXlTaskDatabaseName[] = L"xldk.dat";

// Opens (creating when missing) <data folder>\xldk.dat and makes sure the
// table exists; false leaves the holder without a connection. The default
// data folder is the product folder under ProgramData.
bool OpenTaskDatabase(SqliteConnection& holder);
bool OpenTaskDatabase(SqliteConnection& holder, const std::wstring& dataFolder);

// Insert-or-replace: one row per (file name, save path, URL) holding the
// latest id. False when the statement did not run to completion. A statement
// that cannot be prepared throws std::runtime_error("failed to prepare
// statement"), as the find does.
bool InsertTaskRecord(SqliteConnection& holder, const XlTaskRecord& record);
// Removes every row with that id.
bool DeleteTaskRecord(SqliteConnection& holder, int64_t taskId);
// The first row matching the three texts exactly (byte for byte); throws
// std::runtime_error("database error") when a step fails.
std::optional<XlTaskRecord> FindTaskRecord(SqliteConnection& holder, std::string_view fileName,
                                           std::string_view savePath, std::string_view fileUrl);
