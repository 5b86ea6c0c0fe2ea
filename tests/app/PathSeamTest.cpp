/*
 * Checks how paths on a drive letter are sent to a folder assigned to that letter, first as plain
 * string work and then through the real file functions. A DriveFolders value holds a folder per
 * letter and a list of kept folders whose paths must not move. The string tests hand the map to
 * MapPath directly, while the last two tests install it for the program with ScopedDriveFolders,
 * whose destruction brings the earlier map back. The map also has a text form, which is read back
 * by two separate readers and compared by what the resulting maps do.
 */
#include "app/FileUtil.h"
#include "app/PathSeam.h"
#include "app/PathUtil.h"
#include "app/StringUtil.h"
#include "app/WifiProfiles.h"

#include "tests/app/TestTempDir.h"
#include "tests/fakes/FakeToolCommon.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

namespace {

using path_seam::DriveFolders;
using path_seam::FormatDriveFolders;
using path_seam::MapPath;

// The binary mode keeps the file at exactly the asked size, which the size checks later compare.
// The stream opens the path as given, without the seam, so callers must pass the real folder and
// not a mapped drive path.
void WriteBytes(const std::wstring& path, size_t size)
{
    std::ofstream(std::filesystem::path(path), std::ios::binary) << std::string(size, 'x');
}

TEST(PathSeam, MapsOnlyDrivePathsOfMappedLetters)
{
    DriveFolders folders;
    // The keys are upper case, yet "e:/a/b.txt" must become "C:\t\E\a\b.txt": the letter is
    // matched without regard to case and forward slashes are turned.
    folders.letters[L'E'] = L"C:\\t\\E";
    // Mapping C to a folder on C itself is the hard case. If the mapped folders were not exempt,
    // "C:\t\E\x" would be mapped again to "C:\t\C\t\E\x".
    folders.letters[L'C'] = L"C:\\t\\C";
    // The second entry has a small letter, forward slashes and a trailing slash, and must still
    // match "C:\data\config.ini".
    folders.kept = {L"C:\\prog", L"c:/data/"};
    struct Case {
        const wchar_t* path;
        const wchar_t* mapped;
    };
    const Case cases[] = {
        {L"E:\\$$OVSysRefitTeluroLy$$\\pe", L"C:\\t\\E\\$$OVSysRefitTeluroLy$$\\pe"},
        {L"e:/a/b.txt", L"C:\\t\\E\\a\\b.txt"},
        {L"E:\\", L"C:\\t\\E\\"},
        {L"E:", L"C:\\t\\E"},
        {L"\\\\?\\E:\\x", L"\\\\?\\C:\\t\\E\\x"},
        {L"C:\\$$OVSysRefitTeluroLyPE$$", L"C:\\t\\C\\$$OVSysRefitTeluroLyPE$$"},
        // Drive-relative, relative, device, UNC and unmapped paths stay.
        {L"E:x", L"E:x"},
        {L"x\\y", L"x\\y"},
        {L"\\\\.\\E:", L"\\\\.\\E:"},
        {L"\\\\server\\share\\E", L"\\\\server\\share\\E"},
        {L"F:\\a", L"F:\\a"},
        // Kept folders, the mapped folders themselves, and only on a whole
        // name: "C:\program" is not below "C:\prog".
        {L"C:\\prog\\logs\\OVLog.log", L"C:\\prog\\logs\\OVLog.log"},
        {L"C:\\PROG", L"C:\\PROG"},
        {L"C:\\data\\config.ini", L"C:\\data\\config.ini"},
        {L"C:\\program\\x", L"C:\\t\\C\\program\\x"},
        {L"c:\\T\\e\\x", L"c:\\T\\e\\x"},
    };
    for (const Case& c : cases) {
        const std::wstring mapped = MapPath(folders, c.path);
        EXPECT_EQ(mapped, c.mapped) << WideToUtf8(c.path);
        // Mapping must be idempotent, because a path that was already mapped can pass through a
        // second function that maps it again.
        EXPECT_EQ(MapPath(folders, mapped), mapped) << "twice: " << WideToUtf8(c.path);
    }
    EXPECT_EQ(MapPath(DriveFolders{}, L"E:\\x"), L"E:\\x");
}

TEST(PathSeam, TextFormRoundTripsAndSharesAModeFile)
{
    DriveFolders folders;
    folders.letters[L'D'] = L"C:\\users\\\u4E2D\\D";
    folders.letters[L'E'] = L"Z:\\tmp\\E";
    folders.kept = {L"C:\\prog"};
    const std::string text = path_seam::FormatDriveFolders(folders);
    // The letters come first in order, then each mapped folder as a line onto itself, then the
    // kept folders in the same self-mapping form. The text is UTF-8, so U+4E2D appears as the
    // bytes E4 B8 AD.
    EXPECT_EQ(text,
              "map:D:=C:\\users\\\xE4\xB8\xAD\\D\n"
              "map:E:=Z:\\tmp\\E\n"
              "map:C:\\users\\\xE4\xB8\xAD\\D=C:\\users\\\xE4\xB8\xAD\\D\n"
              "map:Z:\\tmp\\E=Z:\\tmp\\E\n"
              "map:C:\\prog=C:\\prog\n");

    // Beside other keys of a mode file; a volume name and a folder mapped
    // elsewhere are no business of the program's seam.
    const DriveFolders read = path_seam::ParseDriveFolders(
        "exit=3\r\n" + text +
        "map:\\\\?\\Volume{1}\\=C:\\esp\nmap:C:\\a=C:\\b\nmap:f:\\=C:\\f\\\r\nmap:G:=\nmap:1:=C:\\y\n");
    // Of the added lines only "f:" counts, which makes three letters with D and E. G has no folder
    // and "1" is no letter, so both are dropped.
    EXPECT_EQ(read.letters.size(), 3u);
    EXPECT_EQ(read.letters.at(L'D'), folders.letters.at(L'D'));
    EXPECT_EQ(read.letters.at(L'E'), L"Z:\\tmp\\E");
    // The small letter is stored as F, and both the trailing backslash and the carriage return are
    // gone from the folder.
    EXPECT_EQ(read.letters.at(L'F'), L"C:\\f");
    // Three kept folders come back where one was set, since the self-mapping lines of the two
    // letter folders are read as kept ones. "C:\a=C:\b" is left out because its sides differ.
    EXPECT_EQ(read.kept, (std::vector<std::wstring>{folders.letters.at(L'D'), folders.letters.at(L'E'), L"C:\\prog"}));
    // The two maps differ in their kept lists, so they are compared by the paths they produce.
    for (const wchar_t* path : {L"D:\\x", L"C:\\prog\\y", L"Z:\\tmp\\E\\z", L"E:"})
        EXPECT_EQ(MapPath(read, path), MapPath(folders, path)) << WideToUtf8(path);
}

// The fake tools read the text from their mode files with a reader of
// their own: both must put a path in the same place.
TEST(PathSeam, TheFakeToolsReadTheSameMap)
{
    TestTempDir temp;
    DriveFolders folders;
    folders.letters[L'C'] = temp / L"C";
    folders.letters[L'E'] = temp / L"E";
    folders.kept = {L"C:\\users\\prog"};
    const std::wstring modeFile = temp / L"dism_mode.txt";
    // The stream is a temporary and closes at the end of this statement, so the text is on disk
    // before ReadPathMap opens the file.
    std::ofstream(std::filesystem::path(modeFile), std::ios::binary) << "exit=0\n" << FormatDriveFolders(folders);
    const fake_tool::PathMap fakeMap = fake_tool::ReadPathMap(modeFile);
    // The paths cover a mapped letter, a kept folder under a mapped letter, a path already inside
    // a mapped folder and an unmapped letter.
    for (const std::wstring& path :
         {std::wstring(L"E:\\$$OVSysRefitTeluroLy$$\\pe\\a.wim"), std::wstring(L"C:\\$$OVSysRefitTeluroLyPE$$"),
          std::wstring(L"C:\\users\\prog\\OVSysRefitTeluroLy.exe"), temp / L"E\\x", std::wstring(L"F:\\y")})
        EXPECT_EQ(fake_tool::MapPath(fakeMap, path), MapPath(folders, path)) << WideToUtf8(path);
}

TEST(PathSeam, GuardsNestAndRestore)
{
    // The test starts from no active map; a guard left over from elsewhere would make the last
    // check below meaningless.
    EXPECT_TRUE(path_seam::CurrentDriveFolders().empty());
    {
        DriveFolders outer;
        outer.letters[L'E'] = L"C:\\outer";
        path_seam::ScopedDriveFolders first(outer);
        {
            DriveFolders inner;
            inner.letters[L'E'] = L"C:\\inner";
            path_seam::ScopedDriveFolders second(inner);
            // While both guards live, the inner folder wins for E. Leaving the block brings back
            // the outer one, and leaving the next block leaves the path unmapped.
            EXPECT_EQ(path_seam::ResolvePath(L"E:\\a"), L"C:\\inner\\a");
        }
        EXPECT_EQ(path_seam::ResolvePath(L"E:\\a"), L"C:\\outer\\a");
    }
    EXPECT_EQ(path_seam::ResolvePath(L"E:\\a"), L"E:\\a");
}

// The file functions on drive paths reach the letter's folder and nothing
// else; listings answer in drive paths.
TEST(PathSeam, FileFunctionsReachTheLetterFolder)
{
    TestTempDir temp;
    const std::wstring q = temp / L"Q";
    // The letter's folder has to exist first, because the directory call below creates a single
    // level only.
    ASSERT_TRUE(CreateDirectoryW(q.c_str(), nullptr));
    DriveFolders folders;
    folders.letters[L'Q'] = q;
    // Declared after the temporary folder, the guard is destroyed before it, so the map is gone by
    // the time that folder's destructor runs.
    path_seam::ScopedDriveFolders seam(folders);

    const std::wstring work = L"Q:\\$$OVSysRefitTeluroLy$$";
    EXPECT_FALSE(PathExistsNoRedirect(work));
    ASSERT_TRUE(CreateDirectoryNoRedirect(work));
    // The same folder is looked up by its real path, which the map leaves alone, to prove where
    // the drive path went.
    EXPECT_TRUE(IsDirectoryNoRedirect(q + L"\\$$OVSysRefitTeluroLy$$"));
    ASSERT_TRUE(SetAttributesNoRedirect(work, FILE_ATTRIBUTE_HIDDEN));
    EXPECT_EQ(GetAttributesNoRedirect(work), static_cast<DWORD>(FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_DIRECTORY));
    EXPECT_FALSE(CreateDirectoryNoRedirect(work));
    // The error code must survive the wrapper, so it is read before any other call can change it.
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));

    ASSERT_EQ(MakeDirectories(work + L"\\pe\\deep"), 0);
    WriteBytes(q + L"\\$$OVSysRefitTeluroLy$$\\pe\\a.wim", 300);
    EXPECT_TRUE(PathExistsNoRedirect(work + L"\\pe\\a.wim"));
    EXPECT_EQ(GetFileSizeByPath(work + L"\\pe\\a.wim"), 300u);
    EXPECT_EQ(SumFolderBytes(work), 300);
    EXPECT_TRUE(GetPathSize(work).ok);
    std::string md5;
    EXPECT_TRUE(Md5FileWithProgress(work + L"\\pe\\a.wim", md5, {}));
    // An MD5 sum is 16 bytes, which gives 32 hexadecimal digits.
    EXPECT_EQ(md5.size(), 32u);

    std::vector<std::wstring> listed;
    EnumeratePaths(work, listed, 3, L"*");
    // The order of a listing is not part of the check, so it is sorted before comparing.
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(listed, (std::vector<std::wstring>{work + L"\\pe", work + L"\\pe\\a.wim", work + L"\\pe\\deep"}));

    EXPECT_TRUE(ShellCopyPath(work + L"\\pe\\a.wim", L"Q:\\b.wim"));
    EXPECT_EQ(GetFileSizeByPath(q + L"\\b.wim"), 300u);
    EXPECT_TRUE(ShellMovePath(L"Q:\\b.wim", work + L"\\c.wim"));
    EXPECT_TRUE(PathExistsNoRedirect(q + L"\\$$OVSysRefitTeluroLy$$\\c.wim"));
    EXPECT_TRUE(DeleteFileNoRedirect(work + L"\\c.wim"));

    EXPECT_TRUE(CreateWifiBackupFolder(work + L"\\wifi_backup"));
    EXPECT_TRUE(IsDirectoryNoRedirect(q + L"\\$$OVSysRefitTeluroLy$$\\wifi_backup"));

    // The drive root itself is never deleted, mapped or not.
    EXPECT_NE(ShellDeletePath(L"Q:\\"), 0);
    // This function reports success as true, while ShellDeletePath returns 0 for it, so the two
    // refusals are checked in opposite ways.
    EXPECT_FALSE(DeleteDirectoryTree(L"Q:\\"));
    EXPECT_EQ(ShellDeletePath(work + L"\\pe"), 0);
    EXPECT_TRUE(DeleteDirectoryTree(work));
    EXPECT_FALSE(PathExistsNoRedirect(q + L"\\$$OVSysRefitTeluroLy$$"));
    // Deleting the work folder must stop there and leave the folder that serves as the drive root.
    EXPECT_TRUE(IsDirectoryNoRedirect(q));
}

}  // namespace
