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

// Names that a command line carries: only a form that is the same name in
// the code page passes. Best fit would turn U+FF02 into a quote that ends
// the argument, U+2002 into a blank before "-sdel", U+2216 into a backslash
// that makes "..\\".
TEST(TextConvert, ExactFormOnlyWhereEveryCharacterHasItsOwn)
{
    const struct {
        const wchar_t* text;
        unsigned codePage;
        const char* exact;  // null: refused
    } cases[] = {
        {L"OVWinPE_v2.3_online.wim", 936, "OVWinPE_v2.3_online.wim"},
        {L"OVWinPE_v2.3_online.wim", 1252, "OVWinPE_v2.3_online.wim"},
        {L"D:\\软件\\淺.wim", 936, "D:\\\xC8\xED\xBC\xFE\\\x9C\x5C.wim"},
        {L"D:\\软件.wim", 1252, nullptr},
        {L"caf\u00E9.wim", 1252, "caf\xE9.wim"},
        {L"OVWinPE_\u0E01.wim", 936, nullptr},
        {L"OVWinPE_\u0E01.wim", 1252, nullptr},
        {L"a\uFF02\u2002-sdel\u2002\uFF02.wim", 1252, nullptr},
        {L"a\uFF02.wim", 936, "a\xA3\xA2.wim"},  // GBK has the full-width quote itself
        {L"\u2216..\u2216x.wim", 1252, nullptr},
        {L"x\xD800.wim", 936, nullptr},  // half a surrogate pair
        {L"\U0001F600.wim", CP_UTF8, "\xF0\x9F\x98\x80.wim"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "code page " << c.codePage << " case " << (&c - cases));
        std::string out = "kept";
        EXPECT_EQ(base::ExactCodePageFromWide(c.codePage, c.text, out), c.exact != nullptr);
        EXPECT_EQ(out, c.exact ? c.exact : "kept");
    }
    // The ANSI code page is the prefix's 936.
    std::string out;
    EXPECT_TRUE(base::ExactCodePageFromWide(CP_ACP, L"系统.wim", out));
    EXPECT_FALSE(base::ExactCodePageFromWide(CP_ACP, L"\u0E01.wim", out));
    EXPECT_TRUE(base::ExactCodePageFromWide(CP_ACP, L"", out));
    EXPECT_EQ(out, "");
}

// A lead byte that starts no character takes nothing after it with it.
TEST(TextConvert, ByCharacterABrokenLeadByteStandsAlone)
{
    const struct {
        std::string bytes;
        std::wstring text;
    } cases[] = {
        {"REM note\x81\nEXEC run.exe\n", L"REM note\xFFFD\nEXEC run.exe\n"},
        {"a\xFE\r\nb", L"a\xFFFD\r\nb"},
        {"a\x81 b", L"a\xFFFD b"},
        {"a\x81", L"a\xFFFD"},
        {"\xCF\xB5\xCD\xB3\r\n", L"系统\r\n"},
        {"\x81\x40", L"\x4E02"},  // a valid pair whose trail byte is ASCII
        {std::string("A\0B", 3), std::wstring(L"A\0B", 3)},
        {"", L""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(base::WideFromCodePageByCharacter(936, c.bytes), c.text) << testing::PrintToString(c.bytes);
        EXPECT_EQ(base::WideFromCodePageByCharacter(CP_ACP, c.bytes), c.text) << testing::PrintToString(c.bytes);
    }
    EXPECT_EQ(base::WideFromCodePageByCharacter(CP_UTF8, "a\xE7\nb"), L"a\xFFFD\nb");
}

}  // namespace
