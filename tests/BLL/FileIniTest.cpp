/*
 * Runs the INI reader and writer against real files in a scratch folder made anew for each test.
 * SetFilePath comes first and creates the file if it is missing; SetSection then picks the section
 * that later GetString and WriteString calls use. Results are checked both through GetString and
 * as raw file bytes, so the encoding counts as well as the text. Failures show up as a false
 * return and a line in the program log.
 */
#include <gtest/gtest.h>

#include <string>

#include "BLL/access/FileIni.h"
#include "tests/fakes/ProgramLogFile.h"
#include "tests/fakes/TestScratch.h"
#include "base/Win32Error.h"

using ov_test::ReadFileBytes;
using ov_test::ScratchDir;

TEST(CFileIni, CreatesAMissingFileAsUtf16WithByteOrderMark)
{
    ScratchDir dir;
    const std::wstring path = dir.Join(L"config.ini");
    CFileIni ini;
    ini.SetFilePath(path);
    // SetFilePath alone has to leave the two bytes FF FE behind. Windows' profile functions write
    // Unicode only into a file that is already Unicode, so the mark must be there before the first
    // value.
    EXPECT_EQ(ReadFileBytes(path), std::string("\xFF\xFE"));
    EXPECT_EQ(ini.FilePath(), path);
}

TEST(CFileIni, AFileThatCannotBeCreatedIsLoggedWithItsPathAndReason)
{
    ov_test::ProgramLogFile log;
    ScratchDir dir;
    const std::wstring path = dir.Join(L"no-such-folder\\config.ini");
    CFileIni ini;
    ini.SetFilePath(path);
    EXPECT_EQ(GetFileAttributesW(path.c_str()), INVALID_FILE_ATTRIBUTES);
    // The source line number between "FileIni.cpp:" and "]" is left out, so edits to that file do
    // not break the match.
    EXPECT_EQ(log.LinesWith({"[warning][FileIni.cpp:", "] CreateFileW failed on '" + ov_test::ToUtf8(path) + "': ",
                             base::Win32ErrorText(ERROR_PATH_NOT_FOUND)})
                  .size(),
              1u);
    // A value that cannot be written is logged as well.
    ini.SetSection(L"App");
    EXPECT_FALSE(ini.WriteString(L"sid", L"1"));
    EXPECT_EQ(log.LinesWith({"[warning][FileIni.cpp:", "] WritePrivateProfileStringW(", ov_test::ToUtf8(path)}).size(),
              1u);
}

TEST(CFileIni, LeavesAnExistingFileAlone)
{
    ScratchDir dir;
    const std::wstring path = dir.Join(L"config.ini");
    ASSERT_TRUE(ov_test::WriteFileBytes(path, "[App]\r\nsid=123\r\n"));
    CFileIni ini;
    ini.SetFilePath(path);
    ini.SetSection(L"App");
    // The bytes are compared after the path and section are set: an existing file without a byte
    // order mark gets none added, and its value still reads.
    EXPECT_EQ(ReadFileBytes(path), "[App]\r\nsid=123\r\n");
    EXPECT_EQ(ini.GetString(L"sid", L"001"), L"123");
}

TEST(CFileIni, KeepsChineseTextInUnicode)
{
    ScratchDir dir;
    const std::wstring path = dir.Join(L"appset.ini");
    CFileIni ini;
    ini.SetFilePath(path);
    ini.SetSection(L"OnlineRenew");
    const std::wstring value = L"Windows 10 \u4e13\u4e1a\u7248 \U0001F600";
    ASSERT_TRUE(ini.WriteString(L"last_selected_image", value));
    EXPECT_EQ(ini.GetString(L"last_selected_image", L""), value);

    const std::string bytes = ReadFileBytes(path);
    ASSERT_GE(bytes.size(), 2u);
    EXPECT_EQ(bytes.substr(0, 2), "\xFF\xFE");
    const std::wstring key = L"last_selected_image";
    // A wchar_t is two bytes on Windows, so the 19 characters of the key become 38 bytes. Finding
    // that run proves UTF-16 storage; single-byte text would lack the zero bytes between the
    // letters.
    const std::string keyUtf16(reinterpret_cast<const char*>(key.data()), key.size() * 2);
    EXPECT_NE(bytes.find(keyUtf16), std::string::npos);

    // A second object on the same file sees the value; sections are separate.
    CFileIni other;
    other.SetFilePath(path);
    other.SetSection(L"UDiskRenew");
    EXPECT_EQ(other.GetString(L"last_selected_image", L"none"), L"none");
    other.SetSection(L"OnlineRenew");
    EXPECT_EQ(other.GetString(L"last_selected_image", L"none"), value);
}

TEST(CFileIni, FallsBackToTheDefault)
{
    ScratchDir dir;
    const std::wstring path = dir.Join(L"config.ini");
    CFileIni ini;
    ini.SetFilePath(path);
    ini.SetSection(L"App");
    ASSERT_TRUE(ini.WriteString(L"empty", L""));
    ASSERT_TRUE(ini.WriteString(L"sid", L"5"));
    // A stored empty value reads the same as an absent key: both give the caller's default.
    EXPECT_EQ(ini.GetString(L"empty", L"001"), L"001");
    EXPECT_EQ(ini.GetString(L"absent", L"001"), L"001");
    ini.SetSection(L"Other");
    EXPECT_EQ(ini.GetString(L"sid", L"001"), L"001");

    // A file that cannot be created (its folder is missing) reads as empty.
    CFileIni missing;
    missing.SetFilePath(dir.Join(L"no\\such\\folder\\config.ini"));
    missing.SetSection(L"App");
    EXPECT_FALSE(ov_test::FileExists(dir.Join(L"no\\such\\folder\\config.ini")));
    EXPECT_EQ(missing.GetString(L"sid", L"dflt"), L"dflt");
}

TEST(CFileIni, CutsLongValuesTo259Characters)
{
    ScratchDir dir;
    CFileIni ini;
    ini.SetFilePath(dir.Join(L"long.ini"));
    ini.SetSection(L"App");
    const std::wstring value(300, L'x');
    ASSERT_TRUE(ini.WriteString(L"long", value));
    // The write of 300 characters reports success, yet 41 of them are missing on reading, with no
    // sign to the caller.
    EXPECT_EQ(ini.GetString(L"long", L""), std::wstring(259, L'x'));
}

TEST(CFileIni, AValueWithALineBreakIsRefusedWithALogLineAndTheOldValueStays)
{
    ov_test::ProgramLogFile log;
    ScratchDir dir;
    const std::wstring path = dir.Join(L"appset.ini");
    CFileIni ini;
    ini.SetFilePath(path);
    ini.SetSection(L"OnlineRenew");
    ASSERT_TRUE(ini.WriteString(L"last_selected_image", L"old"));
    const std::string before = ReadFileBytes(path);
    // Covers CR LF, a lone LF, a lone CR and a value that is nothing but a break. Written as it
    // stands, the first would start a new section [Other] holding k=v.
    for (const wchar_t* value : {L"a\r\n[Other]\r\nk=v", L"a\nb", L"a\rb", L"\n"}) {
        EXPECT_FALSE(ini.WriteString(L"last_selected_image", value));
        EXPECT_EQ(ReadFileBytes(path), before);
        EXPECT_EQ(ini.GetString(L"last_selected_image", L""), L"old");
    }
    // One line for each of the four values above; a value added to that list raises this count.
    EXPECT_EQ(
        log.LinesWith({"[error]", "last_selected_image", "[OnlineRenew]", "refused: it holds a line break"}).size(),
        4u);
}
