// The boot drive's WinPE start-up script in its one encoding: the product
// line first, then the old script from each encoding it may come in.
#include "UI/udisk/PeStartupScript.h"

#include <windows.h>

#include <gtest/gtest.h>

namespace {

std::string Utf16(const std::wstring& text)
{
    return std::string(reinterpret_cast<const char*>(text.data()), text.size() * 2);
}

const std::string kHead = "\xFF\xFE" + Utf16(L"SET OvProductName=Osvin一键系统重装(联运版)\r\n");

TEST(PeStartupScript, TheProductLineThenTheOldScriptAsUtf16)
{
    ASSERT_EQ(GetACP(), 936u) << "the test prefix runs in code page 936";
    const std::wstring old = L"EXEC !%SystemRoot%\\系统\\x.exe\r\nLOGO 1\r\n";
    const struct {
        const char* what;
        std::string bytes;
        std::string expected;
    } cases[] = {
        {"none (a WIM without a script)", "", kHead},
        {"UTF-16LE with its mark", "\xFF\xFE" + Utf16(old), kHead + Utf16(old)},
        {"UTF-16LE, an odd last byte kept", "\xFF\xFE" + Utf16(L"A") + "\x42", kHead + Utf16(L"A") + "\x42"},
        {"UTF-8 with its mark",
         "\xEF\xBB\xBF"
         "EXEC !%SystemRoot%\\\xE7\xB3\xBB\xE7\xBB\x9F\\x.exe\r\nLOGO 1\r\n",
         kHead + Utf16(old)},
        {"code page 936 without a mark", "EXEC !%SystemRoot%\\\xCF\xB5\xCD\xB3\\x.exe\r\nLOGO 1\r\n",
         kHead + Utf16(old)},
        {"a zero byte in ANSI text", std::string("A\0B", 3), kHead + Utf16(std::wstring(L"A\0B", 3))},
        {"a mark alone", "\xFF\xFE", kHead},
        // A lead byte that starts no character is one U+FFFD: the line break
        // or blank after it stays, so no command joins a comment.
        {"a stray lead byte before LF", "REM note\x81\nEXEC run.exe\n",
         kHead + Utf16(L"REM note\xFFFD\nEXEC run.exe\n")},
        {"a stray lead byte before CR LF", "REM \xFE\r\nEXEC run.exe\r\n",
         kHead + Utf16(L"REM \xFFFD\r\nEXEC run.exe\r\n")},
        {"a stray lead byte before a blank", "EXEC\x81 run.exe", kHead + Utf16(L"EXEC\xFFFD run.exe")},
        {"a lead byte at the end", "LOGO 1\r\n\x81", kHead + Utf16(L"LOGO 1\r\n\xFFFD")},
    };
    for (const auto& c : cases) EXPECT_EQ(pe_startup_script::WithProductLine(c.bytes), c.expected) << c.what;
}

TEST(PeStartupScript, BadUtf8IsKeptAsReplacementCharacters)
{
    const std::wstring text = pe_startup_script::ReadScriptText("\xEF\xBB\xBF"
                                                                "a\xFF"
                                                                "b");
    EXPECT_EQ(text,
              L"a\xFFFD"
              L"b");
}

}  // namespace
