#include "base/TextConvert.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(TextConvert, CodePagesRoundTripAndARefusalLeavesTheOutputAlone)
{
    const std::wstring chinese = L"D:\\软件 淺";  // 淺 is 9C 5C in code page 936
    const std::string cp936 = base::CodePageFromWide(936, chinese);
    EXPECT_EQ(cp936, "D:\\\xC8\xED\xBC\xFE \x9C\x5C");
    EXPECT_EQ(base::WideFromCodePage(936, cp936), chinese);
    EXPECT_EQ(base::WideFromUtf8(base::Utf8FromWide(chinese)), chinese);
    EXPECT_EQ(base::Utf8FromWide(L"U\x76D8"), "U\xE7\x9B\x98");

    // A bad UTF-8 byte is kept as U+FFFD, not dropped.
    EXPECT_EQ(base::WideFromUtf8("a\xFF"
                                 "b"),
              L"a\xFFFD"
              L"b");

    std::wstring wide = L"kept";
    std::string narrow = "kept";
    EXPECT_FALSE(base::WideFromCodePage(54321, "text", wide));
    EXPECT_FALSE(base::CodePageFromWide(54321, L"text", narrow));
    EXPECT_EQ(wide, L"kept");
    EXPECT_EQ(narrow, "kept");
    EXPECT_EQ(base::WideFromCodePage(54321, "text"), L"");

    EXPECT_TRUE(base::WideFromCodePage(CP_OEMCP, "", wide));
    EXPECT_TRUE(wide.empty());
    // Embedded null characters are text like any other.
    EXPECT_EQ(base::Utf8FromWide(std::wstring(L"a\0b", 3)), std::string("a\0b", 3));
}

}  // namespace
