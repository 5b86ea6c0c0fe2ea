#include "app/CommandLineQuote.h"
#include "base/Handles.h"
#include "base/TextConvert.h"

#include <windows.h>
#include <shellapi.h>

#include <gtest/gtest.h>

using command_interaction::QuoteArgument;

namespace {

// What Windows' own splitter makes of "x <quoted>" as the second word.
std::wstring ParsedBack(const std::wstring& quoted)
{
    std::wstring line = L"x " + quoted;
    int argc = 0;
    const base::UniqueLocalMemory<LPWSTR*> argv(CommandLineToArgvW(line.c_str(), &argc));
    return argc == 2 ? argv.get()[1] : L"<" + std::to_wstring(argc) + L" words>";
}

}  // namespace

TEST(QuoteArgument, KnownForms)
{
    struct Case {
        const wchar_t* argument;
        const wchar_t* quoted;
    } cases[] = {
        {L"plain", L"plain"},
        {L"C:\\dir\\file.wim", L"C:\\dir\\file.wim"},
        {L"", L"\"\""},
        {L"with blank", L"\"with blank\""},
        {L"tab\there", L"\"tab\there\""},
        {L"C:\\Program Files\\", L"\"C:\\Program Files\\\\\""},
        {L"say \"hi\"", L"\"say \\\"hi\\\"\""},
        {L"a\\\"b", L"\"a\\\\\\\"b\""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(QuoteArgument(std::wstring_view(c.argument)), c.quoted) << "argument [" << c.argument << "]";
}

TEST(QuoteArgument, WindowsSplitterGivesTheArgumentBack)
{
    const wchar_t* arguments[] = {
        L"with blank",         L"\\\\server\\share\\", L"quote\"inside", L"\\\"", L"trailing\\\\",
        L"  lead and trail  ", L"中文 路径\\",         L"a\\\\b c",      L"\"",
    };
    for (const wchar_t* a : arguments) EXPECT_EQ(ParsedBack(QuoteArgument(std::wstring_view(a))), a);
}

// Code page 936 has double-byte characters whose second byte is 0x5C; the
// narrow form must not double it as if it were a backslash.
TEST(QuoteArgument, NarrowFormKeepsDoubleByteCharacters)
{
    const wchar_t wide[] = L"D:\\软件 淺";  // 淺 is 9C 5C in code page 936
    ASSERT_EQ(GetACP(), 936u) << "the test prefix runs with the Chinese code page";
    const std::string ansi = base::CodePageFromWide(CP_ACP, wide);

    std::string quoted = QuoteArgument(ansi);
    const std::wstring back = base::WideFromCodePage(CP_ACP, quoted);
    EXPECT_EQ(back, QuoteArgument(std::wstring_view(wide)));
    EXPECT_EQ(QuoteArgument(std::string("plain")), "plain");
}
