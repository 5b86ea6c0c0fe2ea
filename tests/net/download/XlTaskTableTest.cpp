// The download task table in a scratch data folder.
#include "net/XlTaskTable.h"

#include "app/SqliteHelper.h"
#include "tests/fakes/TestScratch.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

// Runs the task table functions against real SQLite files in scratch folders. The first test
// writes rows through one connection, lets it close, then reads, counts and deletes through a
// second one, so the results must come from the file. The second test covers a database that
// cannot be opened and a table whose columns do not match. Each test has its own folders, so
// neither sees the other's rows.
TEST(XlTaskTable, FirstOpenMakesTheFileAndTableThenRowsReplaceAndDelete)
{
    ov_test::ScratchDir data(L"xltable");
    const std::wstring file = data.Join(kXlTaskDatabaseName);
    {
        SqliteConnection table;
        ASSERT_TRUE(OpenTaskDatabase(table, data.Path()));
        EXPECT_NE(GetFileAttributesW(file.c_str()), INVALID_FILE_ATTRIBUTES);
        EXPECT_FALSE(FindTaskRecord(table, "a.wim", "C:\\A", "http://h/a.wim").has_value());

        EXPECT_TRUE(InsertTaskRecord(table, {"a.wim", "C:\\A", "http://h/a.wim", 5}));
        // The same three texts with a new id: 7 has to take the place of 5, not stand beside it.
        EXPECT_TRUE(InsertTaskRecord(table, {"a.wim", "C:\\A", "http://h/a.wim", 7}));
        // Texts are compared exactly: another letter case of the folder is another row.
        EXPECT_TRUE(InsertTaskRecord(table, {"a.wim", "c:\\a", "http://h/a.wim", 9}));
    }
    // A second connection sees what the first one wrote.
    SqliteConnection table;
    // The trailing backslash must still lead to the same file, or the lookups below would find
    // nothing.
    ASSERT_TRUE(OpenTaskDatabase(table, data.Path() + L"\\"));
    auto upper = FindTaskRecord(table, "a.wim", "C:\\A", "http://h/a.wim");
    ASSERT_TRUE(upper.has_value());
    EXPECT_EQ(upper->task_id, 7);
    EXPECT_EQ(upper->file_name, "a.wim");
    EXPECT_EQ(upper->save_path, "C:\\A");
    EXPECT_EQ(upper->file_url, "http://h/a.wim");
    auto lower = FindTaskRecord(table, "a.wim", "c:\\a", "http://h/a.wim");
    ASSERT_TRUE(lower.has_value());
    EXPECT_EQ(lower->task_id, 9);

    // A lookup returning 7 would not prove that the old row is gone, so rows with id 5 are counted
    // directly.
    SqlResult rows;
    SqlStatement count(table.db);
    ASSERT_TRUE(count.Prepare("SELECT COUNT(*) FROM tb_task_info WHERE task_id = 5"));
    count.FetchAll(rows);
    EXPECT_EQ(std::get<int64_t>(rows.at(0).at(0)), 0) << "the row holds the latest id only";

    // Deletion goes by id alone: row 7 goes, while row 9, which differs only in letter case,
    // stays.
    EXPECT_TRUE(DeleteTaskRecord(table, 7));
    EXPECT_FALSE(FindTaskRecord(table, "a.wim", "C:\\A", "http://h/a.wim").has_value());
    EXPECT_TRUE(FindTaskRecord(table, "a.wim", "c:\\a", "http://h/a.wim").has_value());
}

TEST(XlTaskTable, UnusableDatabaseFailsWithoutAConnectionAndStatementsThrow)
{
    ov_test::ScratchDir data(L"xltable");
    // A folder where the database file would be cannot be opened as one.
    CreateDirectoryW(data.Join(kXlTaskDatabaseName).c_str(), nullptr);
    SqliteConnection table;
    EXPECT_FALSE(OpenTaskDatabase(table, data.Path()));
    // The handle stays null after the failed open, so both calls below run without a connection.
    EXPECT_EQ(table.db, nullptr);
    EXPECT_THROW(InsertTaskRecord(table, {"a", "b", "c", 1}), std::runtime_error);
    EXPECT_THROW(FindTaskRecord(table, "a", "b", "c"), std::runtime_error);

    // A table of another shape: the statements cannot be prepared.
    ov_test::ScratchDir other(L"xltable");
    SqliteConnection odd;
    // Opened with the plain helper, so that the test can create the table itself with the wrong
    // columns.
    ASSERT_TRUE(OpenDatabase(odd.db, other.Join(kXlTaskDatabaseName)));
    sqlite3_exec(odd.db, "CREATE TABLE tb_task_info (x TEXT)", nullptr, nullptr, nullptr);
    try {
        FindTaskRecord(odd, "a", "b", "c");
        ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "failed to prepare statement");
    }
}

}  // namespace
