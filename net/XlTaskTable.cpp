/*
 * Stores and finds the engine's task ids in a small SQLite table. A caller opens a
 * SqliteConnection with OpenTaskDatabase and passes it to the insert, delete and find functions,
 * each of which prepares its own statement with bound values. The connection closes when the
 * holder goes out of scope, so the holder must outlive the work done through it.
 */
#include "net/XlTaskTable.h"

#include "app/ProductSettings.h"
#include "app/SqliteHelper.h"

#include <stdexcept>

namespace {

// The UNIQUE constraint is what makes the INSERT OR REPLACE below overwrite the row of the same
// file, folder and URL instead of adding a second one.
constexpr char kCreateTable[] = R"(CREATE TABLE IF NOT EXISTS tb_task_info (
    file_name TEXT NOT NULL,
    save_path TEXT NOT NULL,
    file_url TEXT NOT NULL,
    task_id INTEGER NOT NULL,
    UNIQUE(file_name, save_path, file_url)
))";
constexpr char kInsert[] =
    "INSERT OR REPLACE INTO `tb_task_info` (file_name, save_path, file_url, task_id) VALUES(?, ?, ?, ?)";
constexpr char kDelete[] = "DELETE FROM `tb_task_info` WHERE task_id = ?";
constexpr char kFind[] =
    "SELECT file_name, save_path, file_url, task_id FROM tb_task_info WHERE file_name = ? and save_path = ? and "
    "file_url = ?";

void PrepareOrThrow(SqlStatement& statement, const char* sql)
{
    if (!statement.Prepare(sql)) throw std::runtime_error("failed to prepare statement");
}

// A cell that holds no text, such as a NULL or a number, reads as an empty string.
std::string CellText(const SqlCell& cell)
{
    const std::string* text = std::get_if<std::string>(&cell);
    return text ? *text : std::string();
}

}  // namespace

SqliteConnection::~SqliteConnection()
{
    // sqlite3_close refuses while prepared statements are unfinalized, so none may outlive the
    // holder.
    if (db != nullptr) sqlite3_close(db);
}

bool OpenTaskDatabase(SqliteConnection& holder)
{
    return OpenTaskDatabase(holder, GetProgramDataFolder());
}

bool OpenTaskDatabase(SqliteConnection& holder, const std::wstring& dataFolder)
{
    std::wstring path = dataFolder;
    // Adds a separator only where one is missing: "C:\data" and "C:\data\" both give
    // "C:\data\xldk.dat". An empty folder gives the bare file name, relative to the current
    // directory.
    if (!path.empty() && path.back() != L'\\' && path.back() != L'/') path += L'\\';
    path += kXlTaskDatabaseName;
    if (!OpenDatabase(holder.db, path)) return false;
    sqlite3_exec(holder.db, kCreateTable, nullptr, nullptr, nullptr);
    return true;
}

bool InsertTaskRecord(SqliteConnection& holder, const XlTaskRecord& record)
{
    SqlStatement statement(holder.db);
    PrepareOrThrow(statement, kInsert);
    statement.Bind(1, record.file_name);
    statement.Bind(2, record.save_path);
    statement.Bind(3, record.file_url);
    statement.Bind(4, record.task_id);
    return statement.Execute();
}

bool DeleteTaskRecord(SqliteConnection& holder, int64_t taskId)
{
    SqlStatement statement(holder.db);
    PrepareOrThrow(statement, kDelete);
    statement.Bind(1, taskId);
    return statement.Execute();
}

std::optional<XlTaskRecord> FindTaskRecord(SqliteConnection& holder, std::string_view fileName,
                                           std::string_view savePath, std::string_view fileUrl)
{
    SqlStatement statement(holder.db);
    PrepareOrThrow(statement, kFind);
    statement.Bind(1, std::string(fileName));
    statement.Bind(2, std::string(savePath));
    statement.Bind(3, std::string(fileUrl));
    SqlResult rows;
    statement.FetchAll(rows);
    // No match is an ordinary result and gives nullopt; the size check guards the four indexed
    // reads below.
    if (rows.empty() || rows.front().size() < 4) return std::nullopt;
    const SqlRow& row = rows.front();
    XlTaskRecord record;
    record.file_name = CellText(row[0]);
    record.save_path = CellText(row[1]);
    record.file_url = CellText(row[2]);
    // An id that is not an integer leaves task_id at 0, which GetTaskID treats as no task.
    if (const int64_t* id = std::get_if<int64_t>(&row[3])) record.task_id = *id;
    return record;
}
