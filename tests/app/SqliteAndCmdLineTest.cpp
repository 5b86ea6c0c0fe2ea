/*
 * Checks the SQLite wrapper and the builder of command line switches. The fixture opens a database
 * with one table in a temporary folder, and its tests prepare, bind, execute and fetch through
 * SqlStatement, reading the rows back as variant cells. Failure shows up in two ways: preparing
 * and opening return false, while fetching throws. The command line tests build up one
 * CCmdLineParse step by step, so the expected text includes what earlier calls set.
 */
#include "app/CmdLineParse.h"
#include "app/SqliteHelper.h"

#include "tests/app/TestTempDir.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

// Gives each test its own database file with an empty table t. The column named extra has no
// declared type.
class SqliteTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The file name is Chinese, so the path has to reach SQLite without loss. If an assert
        // fails here the test body is skipped but TearDown still runs; sqlite3_close accepts null.
        ASSERT_TRUE(OpenDatabase(db_, temp_ / L"\u4EFB\u52A1.db"));
        ASSERT_NE(db_, nullptr);
        ASSERT_EQ(sqlite3_exec(db_, "CREATE TABLE t(id INTEGER, name TEXT, data BLOB, ratio REAL, extra)", nullptr,
                               nullptr, nullptr),
                  SQLITE_OK);
    }
    // Runs after the statements local to the test body have gone. sqlite3_close refuses with
    // SQLITE_BUSY while a prepared statement is left on the connection.
    void TearDown() override { sqlite3_close(db_); }

    TestTempDir temp_;
    // Has to start as null, because OpenDatabase leaves a slot that is already filled alone.
    sqlite3* db_ = nullptr;
};

TEST_F(SqliteTest, OpeningAnOpenSlotKeepsTheConnection)
{
    sqlite3* before = db_;
    // True here means that the slot holds a connection, not that the named file was opened;
    // other.db is never made.
    EXPECT_TRUE(OpenDatabase(db_, temp_ / L"other.db"));
    EXPECT_EQ(db_, before);
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(temp_ / L"\u4EFB\u52A1.db")));
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(temp_ / L"other.db")));
}

TEST_F(SqliteTest, BoundValuesComeBackAsTypedCells)
{
    {
        SqlStatement insert(db_);
        ASSERT_TRUE(insert.Prepare("INSERT INTO t VALUES(?, ?, ?, ?, ?)"));
        // Parameters count from 1. The value, 1099511627776, does not fit in 32 bits, so a
        // narrowing bind would show.
        ASSERT_TRUE(insert.Bind(1, int64_t{1} << 40));
        // A value that would break SQL built as text goes in unchanged.
        ASSERT_TRUE(insert.Bind(2, std::wstring(L"x'); DROP TABLE t; --\u4E2D")));
        ASSERT_TRUE(insert.Bind(3, std::vector<uint8_t>{0, 1, 255}));
        ASSERT_TRUE(insert.Bind(4, 0.5));
        ASSERT_TRUE(insert.BindNull(5));
        ASSERT_TRUE(insert.Execute());
    }
    {
        SqlStatement insert(db_);
        // The id is a literal here, so parameter 1 is the name column and parameter 2 the data.
        ASSERT_TRUE(insert.Prepare("INSERT INTO t VALUES(2, ?, ?, NULL, NULL)"));
        ASSERT_TRUE(insert.Bind(1, std::string("a\0b", 3)));
        ASSERT_TRUE(insert.Bind(2, std::vector<uint8_t>{}));
        ASSERT_TRUE(insert.Execute());
    }
    SqlStatement select(db_);
    ASSERT_TRUE(select.Prepare("SELECT id, name, data, ratio, extra FROM t ORDER BY rowid"));
    SqlResult rows;
    select.FetchAll(rows);
    ASSERT_EQ(rows.size(), 2u);
    ASSERT_EQ(rows[0].size(), 5u);
    EXPECT_EQ(std::get<int64_t>(rows[0][0]), int64_t{1} << 40);
    EXPECT_EQ(std::get<std::string>(rows[0][1]), "x'); DROP TABLE t; --\xE4\xB8\xAD");
    EXPECT_EQ(std::get<std::vector<uint8_t>>(rows[0][2]), (std::vector<uint8_t>{0, 1, 255}));
    EXPECT_EQ(std::get<double>(rows[0][3]), 0.5);
    EXPECT_TRUE(std::holds_alternative<std::monostate>(rows[0][4]));
    // A NULL cell holds std::monostate, so asking it for text throws; callers have to check the
    // type first.
    EXPECT_THROW((void)std::get<std::string>(rows[0][4]), std::bad_variant_access);
    // Text is cut at a zero byte; an empty blob reads as SQL NULL or empty bytes.
    EXPECT_EQ(std::get<std::string>(rows[1][1]), "a");
    if (auto* blob = std::get_if<std::vector<uint8_t>>(&rows[1][2])) {
        EXPECT_TRUE(blob->empty());
    }
}

TEST_F(SqliteTest, EmptyResultAndFailingStep)
{
    SqlStatement select(db_);
    ASSERT_TRUE(select.Prepare("SELECT * FROM t WHERE id = ?"));
    ASSERT_TRUE(select.Bind(1, int64_t{99}));
    SqlResult rows;
    select.FetchAll(rows);
    EXPECT_TRUE(rows.empty());

    SqlStatement bad(db_);
    EXPECT_FALSE(bad.Prepare("SELECT * FROM no_such_table"));
    // A failed Prepare leaves nothing to run, and fetching reports that by throwing instead of
    // giving an empty result.
    EXPECT_THROW(bad.FetchAll(rows), std::runtime_error);

    ASSERT_EQ(sqlite3_exec(db_, "CREATE TABLE u(v INTEGER UNIQUE)", nullptr, nullptr, nullptr), SQLITE_OK);
    SqlStatement insert(db_);
    ASSERT_TRUE(insert.Prepare("INSERT INTO u VALUES(1)"));
    EXPECT_TRUE(insert.Execute());
    SqlStatement again(db_);
    // RETURNING makes the insert a statement that gives rows, so it can go through FetchAll. The
    // duplicate is found when the statement runs, which is why Prepare still succeeds.
    ASSERT_TRUE(again.Prepare("INSERT INTO u VALUES(1) RETURNING v"));
    try {
        again.FetchAll(rows);
        FAIL() << "expected database error";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "database error");
    }
}

// SQLite creates a missing file but not missing folders. It usually hands back a handle even when
// opening fails, so the slot has to be cleared by OpenDatabase.
TEST(OpenDatabase, FailureLeavesTheSlotEmpty)
{
    TestTempDir temp;
    sqlite3* db = nullptr;
    EXPECT_FALSE(OpenDatabase(db, temp / L"missing\\folder\\x.db"));
    EXPECT_EQ(db, nullptr);
}

TEST(CCmdLineParse, SwitchesInKeyOrder)
{
    CCmdLineParse parse;
    std::wstring text = L"old";
    // The output text is replaced, not appended to, even when there are no switches.
    parse.ToString(text);
    EXPECT_EQ(text, L"");

    EXPECT_TRUE(parse.Set(L"/b", L"x"));
    EXPECT_TRUE(parse.Set(L"/a", L"y"));
    parse.ToString(text);
    EXPECT_EQ(text, L"/a=\"y\" /b=\"x\"");

    // Setting a key again replaces its value. One pair of quotes around the value is taken off
    // before ToString adds its own, so "\"\"" becomes an empty value.
    EXPECT_TRUE(parse.Set(L"/b", L"\"quoted\""));
    EXPECT_TRUE(parse.Set(L"/c", L"\"\""));
    EXPECT_TRUE(parse.Set(L"/d", L"C:\\Program Files\\\u7A0B\u5E8F"));
    parse.ToString(text);
    EXPECT_EQ(text, L"/a=\"y\" /b=\"quoted\" /c=\"\" /d=\"C:\\Program Files\\\u7A0B\u5E8F\"");
}

// A quote inside the value would end it early and let the rest read as another switch. A refused
// Set leaves the earlier value in place, and a key with a space is refused as well.
TEST(CCmdLineParse, QuoteInsideAValueIsRefused)
{
    CCmdLineParse parse;
    EXPECT_TRUE(parse.Set(L"/url", L"ok"));
    EXPECT_FALSE(parse.Set(L"/url", L"x\" /evil=\"1"));
    EXPECT_FALSE(parse.Set(L"/k", L"a\"b"));
    EXPECT_FALSE(parse.Set(L"/k k", L"v"));
    // Searching backwards from position 0 can match only at the start, so this tests for the
    // prefix.
    EXPECT_EQ(std::wstring(parse.GetErrorText()).rfind(L"Err:", 0), 0u);
    std::wstring text;
    parse.ToString(text);
    EXPECT_EQ(text, L"/url=\"ok\"");
}

}  // namespace
