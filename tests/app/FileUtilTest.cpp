/*
 * Runs the scope guard and the path, folder, shell, shortcut, GUID and hash helpers against real
 * files and fixed expected values. Files come from WriteBytes, mostly below a TestTempDir. The
 * FileTreeTest cases start from one known tree, rebuilt by SetUp for each case, and compare
 * results with the root folder cut off. The cases need no order among themselves. The one setting
 * that outlives a call is the source of free drive space, which its own test has to put back.
 */
#include "app/FileUtil.h"
#include "app/PathUtil.h"
#include "app/ScopeGuard.h"
#include "app/StringUtil.h"

#include "tests/app/TestTempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <regex>
#include <shlobj.h>
#include <stdexcept>

namespace {

void WriteBytes(const std::wstring& path, size_t size, char fill = 'x')
{
    // The stream is a temporary, so it is flushed and closed at the end of this statement and the
    // bytes are on disk when the function returns. Binary mode keeps the size exact even for a
    // fill of '\n'.
    std::ofstream(std::filesystem::path(path), std::ios::binary) << std::string(size, fill);
}

std::string ReadAll(const std::wstring& path)
{
    // A file that cannot be opened reads as an empty string, so a comparison with known content
    // also fails when the file is missing.
    std::ifstream in(std::filesystem::path(path), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(CScopeGuard, RunsOnceOnExitOrUnwindUnlessDismissed)
{
    int calls = 0;
    {
        CScopeGuard guard([&] { ++calls; });
    }
    EXPECT_EQ(calls, 1);
    // The exception has to be caught here: without a handler, C++ does not promise to unwind the
    // stack and run the guard's destructor.
    try {
        CScopeGuard guard([&] { ++calls; });
        throw std::runtime_error("x");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(calls, 2);
    {
        CScopeGuard guard([&] { ++calls; });
        guard.Dismiss();
    }
    EXPECT_EQ(calls, 2);
}

TEST(FileUtil, LongPathForms)
{
    EXPECT_EQ(ToLongPath(L"\\\\?\\C:\\x"), L"\\\\?\\C:\\x");
    EXPECT_EQ(ToLongPath(L"C:\\x"), L"\\\\?\\C:\\x");
    EXPECT_EQ(ToLongPath(L"C:/x/y"), L"\\\\?\\C:\\x\\y");
    EXPECT_EQ(ToLongPath(L"\\\\server\\share\\x"), L"\\\\?\\UNC\\server\\share\\x");
    EXPECT_EQ(ToLongPath(L"\\\\.\\PhysicalDrive0"), L"\\\\.\\PhysicalDrive0");
    EXPECT_EQ(ToLongPath(L"relative\\x"), L"relative\\x");
}

TEST(FileUtil, ExistenceDirectoryDeleteAndSize)
{
    TestTempDir temp;
    const std::wstring file = temp / L"\u4E2D\u6587.bin";
    WriteBytes(file, 1234);
    EXPECT_TRUE(PathExistsNoRedirect(file));
    EXPECT_FALSE(IsDirectoryNoRedirect(file));
    EXPECT_TRUE(IsDirectoryNoRedirect(temp.str()));
    EXPECT_EQ(GetFileSizeByPath(file), 1234u);
    EXPECT_TRUE(DeleteFileNoRedirect(file));
    EXPECT_FALSE(PathExistsNoRedirect(file));
    EXPECT_FALSE(DeleteFileNoRedirect(file));
    // The size of a missing file is 0, the same as for an empty one, so a caller cannot tell the
    // two apart by this value.
    EXPECT_EQ(GetFileSizeByPath(file), 0u);
}

TEST(FileUtil, WellKnownFolders)
{
    const std::wstring exe = GetExeDir();
    std::wstring moduleDir;
    ASSERT_TRUE(GetModuleDir(moduleDir));
    // The two functions differ in form: GetExeDir has no backslash at the end and GetModuleDir has
    // one. Code that appends a file name must know which of them it holds.
    EXPECT_EQ(exe + L"\\", moduleDir);
    EXPECT_EQ(GetExeDir(), exe);

    const std::wstring programData = GetProgramDataDir();
    ASSERT_FALSE(programData.empty());
    EXPECT_NE(programData.back(), L'\\');
    EXPECT_EQ(GetSpecialFolderPath(CSIDL_COMMON_APPDATA), programData + L"\\");

    const std::wstring temp = GetProductTempDir();
    // 19 is the length of the expected ending, the backslash and the 18 characters after it. The
    // size test comes first because compare throws when its start lies beyond the end of the
    // string.
    EXPECT_TRUE(temp.size() > 19 && temp.compare(temp.size() - 19, 19, L"\\OVSysRefitTeluroLy") == 0)
        << WideToUtf8(temp);
    // The search for a doubled backslash starts at index 2, so the two that open a network path
    // would not count.
    EXPECT_EQ(temp.find(L"\\\\", 2), std::wstring::npos);
    EXPECT_TRUE(IsDirectoryNoRedirect(temp));
    EXPECT_EQ(GetProductIdentifier(), L"OVSysRefitTeluroLy");

    // Holds only on a machine whose Windows is installed on drive C.
    EXPECT_EQ(GetSystemDriveRoot(), L"C:\\");
    EXPECT_EQ(GetSystemDriveLetter(), 'C');
}

TEST(FileUtil, DriveFreeBytes)
{
    // A drive letter without its backslash is not accepted as a root, and neither is an empty
    // path; ok tells such a failure from a full drive.
    EXPECT_FALSE(GetDriveFreeBytes(L"C:").ok);
    EXPECT_FALSE(GetDriveFreeBytes(L"").ok);
    const DriveFreeBytes free = GetDriveFreeBytes(L"C:\\Windows");
    EXPECT_TRUE(free.ok);
    EXPECT_GT(free.bytes, 0u);

    // A source answers per root; the machine's answer comes back after it.
    std::vector<std::wstring> asked;
    DriveFreeBytesSource before = SetDriveFreeBytesSource([&](const std::wstring& root) {
        asked.push_back(root);
        return root == L"D:\\" ? DriveFreeBytes{5ull << 30, true} : DriveFreeBytes{};
    });
    EXPECT_EQ(GetDriveFreeBytes(L"D:\\$$work$$\\image").bytes, 5ull << 30);
    EXPECT_FALSE(GetDriveFreeBytes(L"E:\\").ok);
    // "D:" fails before the source is asked, which is why the list below holds two roots and not
    // three. The longer path on drive D was cut down to its root first.
    EXPECT_FALSE(GetDriveFreeBytes(L"D:").ok);
    EXPECT_EQ(asked, (std::vector<std::wstring>{L"D:\\", L"E:\\"}));
    // The lambda refers to the local vector, so it must not stay installed after this test
    // returns.
    SetDriveFreeBytesSource(before);
    EXPECT_TRUE(GetDriveFreeBytes(L"C:\\Windows").ok);
}

TEST(FileUtil, LowerCase)
{
    EXPECT_EQ(ToLowerNarrow("AbC.LNK"), "abc.lnk");
    EXPECT_EQ(ToLowerWide(L"AbC.LNK"), L"abc.lnk");
}

class FileTreeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // root: a.txt (10), b.xml (20), s1\c.xml (30), s1\deep\d.xml (40), s2\e.txt (50), s3\ (empty)
        root_ = temp_.str();
        // Missing parents are made as well: s1 does not exist before this call. A failed ASSERT in
        // SetUp keeps the test body from running on a partial tree.
        ASSERT_EQ(MakeDirectories(root_ + L"\\s1\\deep"), 0);
        ASSERT_EQ(MakeDirectories(root_ + L"\\s2"), 0);
        ASSERT_EQ(MakeDirectories(root_ + L"\\s3"), 0);
        WriteBytes(root_ + L"\\a.txt", 10);
        WriteBytes(root_ + L"\\b.xml", 20);
        WriteBytes(root_ + L"\\s1\\c.xml", 30);
        WriteBytes(root_ + L"\\s1\\deep\\d.xml", 40);
        WriteBytes(root_ + L"\\s2\\e.txt", 50);
    }
    // Cuts the root off each path and sorts the rest, so the expected lists need neither the
    // temporary folder's name nor the order in which the file system returns entries. The
    // backslash after the root stays.
    std::vector<std::wstring> Relative(std::vector<std::wstring> paths)
    {
        for (auto& p : paths) {
            EXPECT_EQ(p.rfind(root_, 0), 0u) << WideToUtf8(p);
            p = p.substr(root_.size());
        }
        std::sort(paths.begin(), paths.end());
        return paths;
    }

    TestTempDir temp_;
    std::wstring root_;
};

TEST_F(FileTreeTest, EnumerateOneLevel)
{
    std::vector<std::wstring> paths{L"kept"};
    EnumeratePaths(root_, paths, 1, L"*");
    // Results are appended to what the vector already holds. The extra entry is removed before
    // Relative sees it, as it does not begin with the root.
    ASSERT_EQ(paths.front(), L"kept");
    paths.erase(paths.begin());
    EXPECT_EQ(Relative(paths), (std::vector<std::wstring>{L"\\a.txt", L"\\b.xml", L"\\s1", L"\\s2", L"\\s3"}));

    paths.clear();
    EnumeratePaths(root_ + L"\\", paths, 0, L"*.xml");
    ASSERT_EQ(paths.size(), 1u);
    EXPECT_EQ(paths[0], root_ + L"\\\\b.xml");  // folder as passed in, then a backslash

    paths.clear();
    EnumeratePaths(root_ + L"\\missing", paths, 1, L"*");
    EXPECT_TRUE(paths.empty());
}

TEST_F(FileTreeTest, EnumerateDeeperLevels)
{
    std::vector<std::wstring> paths;
    EnumeratePaths(root_, paths, -1, L"*");
    EXPECT_EQ(Relative(paths),
              (std::vector<std::wstring>{L"\\a.txt", L"\\b.xml", L"\\s1", L"\\s1\\c.xml", L"\\s1\\deep",
                                         L"\\s1\\deep\\d.xml", L"\\s2", L"\\s2\\e.txt", L"\\s3"}));
    paths.clear();
    // The pattern applies to the first level only: everything inside a matching folder is listed,
    // such as s1\c.xml. Depth 2 ends above s1\deep\d.xml, while -1 in the call before had no
    // limit.
    EnumeratePaths(root_, paths, 2, L"s*");
    EXPECT_EQ(Relative(paths),
              (std::vector<std::wstring>{L"\\s1", L"\\s1\\c.xml", L"\\s1\\deep", L"\\s2", L"\\s2\\e.txt", L"\\s3"}));
    // The caller's pattern on every level: only folders matching it are entered.
    paths.clear();
    FindFilesRecursive(root_, paths, -1, L"*.xml");
    // c.xml and d.xml match the pattern but are not found, because the name s1 does not match it
    // and the folder is never entered.
    EXPECT_EQ(Relative(paths), (std::vector<std::wstring>{L"\\b.xml"}));
    paths.clear();
    FindFilesRecursive(root_, paths, -1, L"s*");
    EXPECT_EQ(Relative(paths), (std::vector<std::wstring>{L"\\s1", L"\\s2", L"\\s3"}));
}

TEST_F(FileTreeTest, FolderTotals)
{
    // 10 + 20 + 30 + 40 + 50 bytes; folders add nothing.
    EXPECT_EQ(GetDirectorySize(root_), 150);
    EXPECT_EQ(GetDirectorySize(root_ + L"\\"), 150);
    EXPECT_EQ(SumFolderBytes(root_), 150);
    EXPECT_EQ(SumFolderBytes(ToLongPath(root_)), 150);
    EXPECT_EQ(GetDirectorySize(root_ + L"\\missing"), 0);

    const PathSize whole = GetPathSize(root_);
    EXPECT_TRUE(whole.ok);
    EXPECT_EQ(whole.bytes, 150);
    // Here ok separates an empty folder from a missing one, where GetDirectorySize returns 0 for
    // both. A path to a file is not ok either.
    const PathSize empty = GetPathSize(root_ + L"\\s3");
    EXPECT_TRUE(empty.ok);
    EXPECT_EQ(empty.bytes, 0);
    EXPECT_FALSE(GetPathSize(root_ + L"\\a.txt").ok);
    EXPECT_FALSE(GetPathSize(root_ + L"\\missing").ok);
}

TEST_F(FileTreeTest, ShellCopyMoveDelete)
{
    // The target does not exist yet, so it becomes the copy of s1 itself and deep lies directly
    // below it.
    ASSERT_TRUE(ShellCopyPath(root_ + L"\\s1", root_ + L"\\copy"));
    EXPECT_EQ(ReadAll(root_ + L"\\copy\\deep\\d.xml"), std::string(40, 'x'));
    ASSERT_TRUE(ShellMovePath((root_ + L"\\a.txt").c_str(), (root_ + L"\\s3\\a.txt").c_str()));
    EXPECT_FALSE(PathExistsNoRedirect(root_ + L"\\a.txt"));
    EXPECT_TRUE(PathExistsNoRedirect(root_ + L"\\s3\\a.txt"));

    EXPECT_EQ(ShellDeletePath(root_ + L"\\copy"), 0);
    EXPECT_FALSE(PathExistsNoRedirect(root_ + L"\\copy"));
    EXPECT_NE(ShellDeletePath(root_ + L"\\copy"), 0);
}

TEST_F(FileTreeTest, ShellDeleteRefusesRootsRelativeAndWildcards)
{
    for (const wchar_t* path : {L"", L"C:\\", L"C:", L"a.txt", L"\\\\?\\C:\\"}) EXPECT_NE(ShellDeletePath(path), 0);
    // These patterns would match b.xml and s1, so the two checks at the end show that nothing was
    // expanded and deleted.
    EXPECT_NE(ShellDeletePath(root_ + L"\\*.xml"), 0);
    EXPECT_NE(ShellDeletePath(root_ + L"\\s?"), 0);
    EXPECT_TRUE(PathExistsNoRedirect(root_ + L"\\b.xml"));
    EXPECT_TRUE(PathExistsNoRedirect(root_ + L"\\s1"));
}

TEST_F(FileTreeTest, ShellCopyRefusesPathsThatDoNotFitTheBuffer)
{
    // 258 characters fit (with two terminating zeros in 260); 259 do not.
    const std::wstring base = root_ + L"\\";
    // The fill length is an unsigned subtraction, so the temporary root with its backslash has to
    // stay shorter than 258 characters.
    const std::wstring fits = base + std::wstring(258 - base.size(), L'f');
    const std::wstring tooLong = base + std::wstring(259 - base.size(), L'g');
    ASSERT_EQ(fits.size(), 258u);
    EXPECT_TRUE(ShellCopyPath(root_ + L"\\b.xml", fits));
    EXPECT_TRUE(PathExistsNoRedirect(fits));
    EXPECT_FALSE(ShellCopyPath(root_ + L"\\b.xml", tooLong));
    EXPECT_FALSE(ShellMovePath(tooLong.c_str(), (root_ + L"\\x").c_str()));
    EXPECT_FALSE(PathExistsNoRedirect(tooLong));
    EXPECT_FALSE(ShellCopyPath(static_cast<const wchar_t*>(nullptr), L"C:\\x"));
}

// Paths under MAX_PATH stay as they are; a deeper one comes back in a form
// under the limit that names the same file.
TEST_F(FileTreeTest, FittingPathOfADeepFile)
{
    EXPECT_EQ(ToFittingPath(root_ + L"\\a.txt"), root_ + L"\\a.txt");
    std::wstring deep = root_;
    // Each round adds 54 characters: a backslash, 50 letters, a blank and two Chinese characters.
    // The loop therefore ends with a length from 300 to 353, well beyond MAX_PATH.
    while (deep.size() < 300) {
        deep += L"\\" + std::wstring(50, L'd') + L" 目录";
        ASSERT_TRUE(CreateDirectoryW(ToLongPath(deep).c_str(), nullptr)) << GetLastError();
    }
    WriteBytes(ToLongPath(deep + L"\\f.bin"), 77);
    const std::wstring fitting = ToFittingPath(deep + L"\\f.bin");
    ASSERT_LT(fitting.size(), static_cast<size_t>(MAX_PATH)) << WideToUtf8(fitting);
    WIN32_FILE_ATTRIBUTE_DATA data{};
    // The fitting path is used without any prefix, as an ordinary caller would. The size of 77
    // bytes shows that it leads to the file written above.
    ASSERT_TRUE(GetFileAttributesExW(fitting.c_str(), GetFileExInfoStandard, &data)) << WideToUtf8(fitting);
    EXPECT_EQ(data.nFileSizeLow, 77u);
}

TEST(FileUtil, CreateShortcutNames)
{
    TestTempDir temp;
    // No file is created at this path; a shortcut can be made for a target that does not exist.
    const std::wstring target = GetExeDir() + L"\\target.exe";
    EXPECT_TRUE(CreateShortcut(target, temp.str(), L"Tool", L"desc"));
    EXPECT_TRUE(PathExistsNoRedirect(temp / L"Tool.lnk"));
    EXPECT_TRUE(CreateShortcut(target, temp.str() + L"\\", L"TOOL2.LNK", L""));
    // An extension already in the name is not added a second time, whatever its case. The lookup
    // in lower case works because Windows file names ignore case by default.
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(temp / L"tool2.lnk")));
    EXPECT_TRUE(CreateShortcut(target, temp.str(), L"\u5DE5\u5177", L"\u63CF\u8FF0"));
    EXPECT_TRUE(PathExistsNoRedirect(temp / L"\u5DE5\u5177.lnk"));

    EXPECT_FALSE(CreateShortcut(L"", temp.str(), L"x", L""));
    EXPECT_FALSE(CreateShortcut(target, L"", L"x", L""));
    EXPECT_FALSE(CreateShortcut(target, temp.str(), L"", L""));
    // A missing destination folder makes the call fail, as do an empty target, folder or name
    // above. An empty description is accepted.
    EXPECT_FALSE(CreateShortcut(target, temp / L"missing", L"x", L""));
}

TEST(FileUtil, GuidTexts)
{
    const std::wstring guid = NewGuidString();
    EXPECT_TRUE(std::regex_match(WideToUtf8(guid),
                                 std::regex(R"(\{[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\})")))
        << WideToUtf8(guid);
    // The caller's format has to take five values in this order; the last is 64 bits wide and
    // prints as 12 digits, hence llX.
    const std::wstring text = NewGuidText(L"%08X-%04X-%04X-%04X-%012llX");
    EXPECT_TRUE(std::regex_match(WideToUtf8(text),
                                 std::regex(R"([0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12})")))
        << WideToUtf8(text);
    EXPECT_NE(NewGuidText(L"%08X-%04X-%04X-%04X-%012llX"), text);
}

TEST(FileUtil, Base64AndMd5OfBytes)
{
    EXPECT_EQ(CryptBase64Encode(""), "");
    EXPECT_EQ(CryptBase64Encode("fo"), "Zm8=");
    // 100 bytes encode to 136 characters, long enough for line breaks to appear if the encoder
    // were allowed to insert them.
    EXPECT_EQ(CryptBase64Encode(std::string(100, 'a')).find('\n'), std::string::npos);
    EXPECT_EQ(Md5HexOfBytes(""), "D41D8CD98F00B204E9800998ECF8427E");
    EXPECT_EQ(Md5HexOfBytes(std::string("a\0b", 3)), Md5HexOfBytes(std::string("a\0b", 3)));
    // The length is passed explicitly to keep the zero byte inside the string. A hash that stopped
    // at that byte would give the same result as "a".
    EXPECT_NE(Md5HexOfBytes(std::string("a\0b", 3)), Md5HexOfBytes("a"));
    EXPECT_EQ(Md5HexOfBytes("abc"), "900150983CD24FB0D6963F7D28E17F72");
}

TEST(FileUtil, Md5OfFilesWithProgress)
{
    TestTempDir temp;
    std::string hex = "untouched";
    int calls = 0;
    const auto count = [&](int64_t, int64_t) {
        ++calls;
        return true;
    };

    WriteBytes(temp / L"empty", 0);
    ASSERT_TRUE(Md5FileWithProgress(temp / L"empty", hex, count));
    EXPECT_EQ(hex, "D41D8CD98F00B204E9800998ECF8427E");
    // An empty file has no blocks, so the progress callable is not called even once, yet the hash
    // is still delivered.
    EXPECT_EQ(calls, 0);

    // 20000 bytes: blocks of 8192, 8192 and 3616.
    const std::string data(20000, 'q');
    WriteBytes(temp / L"data", data.size(), 'q');
    std::vector<std::pair<int64_t, int64_t>> seen;
    ASSERT_TRUE(Md5FileWithProgress(temp / L"data", hex, [&](int64_t done, int64_t total) {
        seen.emplace_back(done, total);
        return true;
    }));
    EXPECT_EQ(hex, Md5HexOfBytes(data));
    // Progress is reported after each block with the running sum: 8192, then 16384, then 16384 +
    // 3616 = 20000, which equals the total.
    EXPECT_EQ(seen, (std::vector<std::pair<int64_t, int64_t>>{{8192, 20000}, {16384, 20000}, {20000, 20000}}));
    // No callable: still hashed.
    std::string again;
    ASSERT_TRUE(Md5FileWithProgress(temp / L"data", again, nullptr));
    EXPECT_EQ(again, hex);

    // Cancelled after the first block: false, output untouched.
    std::string cancelled = "untouched";
    EXPECT_FALSE(Md5FileWithProgress(temp / L"data", cancelled, [](int64_t, int64_t) { return false; }));
    EXPECT_EQ(cancelled, "untouched");
    EXPECT_FALSE(Md5FileWithProgress(temp / L"missing", cancelled, nullptr));
    EXPECT_EQ(cancelled, "untouched");
}

}  // namespace
