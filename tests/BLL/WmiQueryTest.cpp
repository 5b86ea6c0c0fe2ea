/*
 * Checks the escaping of backslashes for WQL text and the life of a query object: connect,
 * execute, take rows with Next, read properties from a row. The escaping and the unconnected calls
 * need nothing from the system, while the last test queries the WMI service of the machine it runs
 * on. A failed step shows as false or as an empty row, so callers can go on without a null check.
 */
#include <gtest/gtest.h>

#include <string>

#include "BLL/access/WmiQuery.h"

TEST(EscapeWqlBackslashes, DoublesEveryBackslashOnly)
{
    EXPECT_EQ(EscapeWqlBackslashes(L"C:\\Windows"), L"C:\\\\Windows");
    // Four backslashes go in and eight come out; the question mark, colon and letter are left
    // alone.
    EXPECT_EQ(EscapeWqlBackslashes(L"\\\\?\\C:\\"), L"\\\\\\\\?\\\\C:\\\\");
    EXPECT_EQ(EscapeWqlBackslashes(L"SELECT Caption FROM Win32_OperatingSystem"),
              L"SELECT Caption FROM Win32_OperatingSystem");
    EXPECT_EQ(EscapeWqlBackslashes(L""), L"");
}

TEST(CWmiQuery, NothingWorksBeforeConnect)
{
    CWmiQuery query;
    EXPECT_FALSE(query.IsConnected());
    EXPECT_FALSE(query.ExecQuery(L"SELECT Caption FROM Win32_OperatingSystem"));
    // Without a result Next still returns an object, an empty one, and reading from it fails
    // without writing to the output string.
    CWmiObject row = query.Next();
    EXPECT_TRUE(row.IsEmpty());
    std::wstring text = L"untouched";
    EXPECT_FALSE(row.GetString(L"Caption", text));
    EXPECT_EQ(text, L"untouched");
}

TEST(CWmiQuery, ReadsStringsAndRefusesOtherTypes)
{
    CWmiQuery query;
    ASSERT_TRUE(query.Connect());
    EXPECT_TRUE(query.Connect());  // already connected
    ASSERT_TRUE(query.ExecQuery(L"SELECT * FROM Win32_OperatingSystem"));
    CWmiObject row = query.Next();
    ASSERT_FALSE(row.IsEmpty());

    std::wstring caption;
    EXPECT_TRUE(row.GetString(L"Caption", caption));
    EXPECT_FALSE(caption.empty());

    // The preset text shows that a refused read leaves the caller's string as it was, for a wrong
    // type as well as for a missing property.
    std::wstring text = L"untouched";
    EXPECT_FALSE(row.GetString(L"OSType", text));          // a number
    EXPECT_FALSE(row.GetString(L"NoSuchProperty", text));  // missing
    EXPECT_EQ(text, L"untouched");

    EXPECT_TRUE(query.Next().IsEmpty());              // one operating system
    EXPECT_FALSE(query.ExecQuery(L"SELECT * FROM"));  // refused; the old result stays harmless
}
