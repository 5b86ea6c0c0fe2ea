/*
 * Checks the path helpers with tables of inputs, the directory helpers on real files in a
 * temporary folder, and the search for a window by class and title. The small helpers at the top
 * ask the system directly, so the result of a function under test is not judged by another
 * function of the same module. The deletion tests matter most: they list the spellings of roots
 * and relative paths that must be refused, and keep a file as witness that nothing was removed.
 */
#include "app/PathUtil.h"
#include "app/StringUtil.h"

#include "tests/app/TestTempDir.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {

bool IsDir(const std::wstring& path)
{
    const DWORD attributes = GetFileAttributesW(path.c_str());
    // INVALID_FILE_ATTRIBUTES has all bits set, so the directory bit alone would report a missing
    // path as a folder.
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool Exists(const std::wstring& path)
{
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

void WriteFile(const std::wstring& path, const char* text)
{
    std::ofstream(std::filesystem::path(path), std::ios::binary) << text;
}

TEST(PathUtil, SlashesAndTrailingSeparator)
{
    std::wstring path = L"C:/a/b";
    EnsureTrailingSlash(path);
    // All slashes are turned, not just the last one, and a single backslash is added. A path that
    // already ends in a slash gets no second one.
    EXPECT_EQ(path, L"C:\\a\\b\\");
    path = L"C:/a/";
    EnsureTrailingSlash(path);
    EXPECT_EQ(path, L"C:\\a\\");
    path.clear();
    EnsureTrailingSlash(path);
    // An empty path stays empty; adding a backslash would turn it into the root of the current
    // drive.
    EXPECT_EQ(path, L"");
}

TEST(PathUtil, ModulePathAndDir)
{
    std::wstring path, dir;
    ASSERT_TRUE(GetModulePath(path));
    ASSERT_TRUE(GetModuleDir(dir));
    EXPECT_EQ(dir.back(), L'\\');
    // A result of 0 means the path begins with the folder. With no backslash left after that
    // prefix, the rest is the bare file name.
    EXPECT_EQ(path.rfind(dir, 0), 0u);
    EXPECT_EQ(path.find(L'\\', dir.size()), std::wstring::npos);
}

TEST(PathUtil, JoinPathTable)
{
    // An empty side gives the other one alone. One separator is shared between "C:\a\" and "\b",
    // but a doubled one inside the folder stays, and "C:/a" keeps its forward slash, unlike in
    // EnsureTrailingSlash.
    const struct {
        const wchar_t* folder;
        const wchar_t* name;
        const wchar_t* joined;
    } cases[] = {
        {L"", L"n", L"n"},
        {L"f", L"", L"f"},
        {L"C:\\a", L"b", L"C:\\a\\b"},
        {L"C:\\a\\", L"\\b", L"C:\\a\\b"},
        {L"C:\\a\\\\", L"b", L"C:\\a\\\\b"},
        {L"C:/a", L"b", L"C:/a\\b"},
    };
    for (const auto& c : cases) EXPECT_EQ(JoinPath(c.folder, c.name), c.joined);
}

TEST(PathUtil, PlainFileNamesFromAService)
{
    for (const wchar_t* name : {L"boot.sdi", L"D41D8CD9.iso", L"..x", L"a b", L"\u4E2D.7z"})
        EXPECT_TRUE(IsPlainFileName(name)) << WideToUtf8(name);
    // Refused are names that could leave the folder, name a stream, act as wildcards or open a
    // device. "x." and "x " are refused too, since Windows strips the ending and would reach
    // another file, and a device name counts in any case and with an extension.
    for (const wchar_t* name :
         {L"",    L".",   L"..",        L"..\\x", L"a/b", L"C:x", L"a:stream", L"\"q\"",   L"\\",   L"a*",       L"a?b",
          L"<a>", L"a|b", L"tab\tname", L"x.",    L"x ",  L"CON", L"nul.txt",  L"ConOut$", L"LPT1", L"COM\u00B9"})
        EXPECT_FALSE(IsPlainFileName(name)) << WideToUtf8(name);
    EXPECT_TRUE(IsPlainFileName(L"COM0"));
    // 255 characters is the longest name a single path component may have, so the limit is tested
    // on both sides.
    EXPECT_TRUE(IsPlainFileName(std::wstring(255, L'n')));
    EXPECT_FALSE(IsPlainFileName(std::wstring(256, L'n')));
}

TEST(PathUtil, ParentDirTable)
{
    EXPECT_EQ(GetParentDir(L"C:\\a\\b.txt"), L"C:\\a");
    // The cut is made before the last backslash, so a file in the root gives "C:" without a slash.
    // Callers must not take that for the root folder.
    EXPECT_EQ(GetParentDir(L"C:\\b.txt"), L"C:");
    EXPECT_EQ(GetParentDir(L"b.txt"), L"");
    EXPECT_EQ(GetParentDir(L"\\b.txt"), L"");
}

TEST(PathUtil, MakeDirectories)
{
    TestTempDir temp;
    // A null pointer has its own result, apart from the -1 of a folder that cannot be made.
    EXPECT_EQ(MakeDirectories(static_cast<const wchar_t*>(nullptr)), 22);
    // A folder that already exists counts as success.
    EXPECT_EQ(MakeDirectories(temp.str()), 0);

    const std::wstring deep = temp / L"\u4E2D\\b/c\\";
    EXPECT_EQ(MakeDirectories(deep), 0);
    EXPECT_TRUE(IsDir(temp / L"\u4E2D\\b\\c"));

    WriteFile(temp / L"file", "x");
    // A file stands where a parent folder is needed, so creation fails below it.
    EXPECT_EQ(MakeDirectories(temp / L"file\\sub"), -1);
    EXPECT_EQ(MakeDirectories(L"\\\\no-such-server-xyz\\share\\x"), -1);
}

TEST(PathUtil, DeleteDirectoryTreeRemovesEverything)
{
    TestTempDir temp;
    const std::wstring tree = temp / L"tree";
    ASSERT_EQ(MakeDirectories(tree + L"\\a\\b"), 0);
    WriteFile(tree + L"\\a\\b\\f.txt", "data");
    WriteFile(tree + L"\\g.txt", "data");
    EXPECT_TRUE(DeleteDirectoryTree(tree));
    EXPECT_FALSE(Exists(tree));
    EXPECT_FALSE(DeleteDirectoryTree(tree));  // missing now
}

TEST(PathUtil, DeleteDirectoryTreeRefusesDangerousPaths)
{
    TestTempDir temp;
    WriteFile(temp / L"keep.txt", "x");
    // The entries are empty and relative paths, drive and share roots in several spellings, and
    // paths whose dot parts lead back to a root, as "C:\a\.." does to "C:\".
    const wchar_t* refused[] = {L"",
                                L"keep.txt",
                                L".",
                                L"C:",
                                L"C:\\",
                                L"C:/",
                                L"c:\\\\",
                                L"C:relative",
                                L"\\rooted",
                                L"\\\\?\\C:\\",
                                L"\\\\server\\share",
                                L"\\\\server\\share\\",
                                L"C:\\a\\..",
                                L"C:\\a\\..\\",
                                L"C:\\.",
                                L"\\\\server\\share\\x\\.."};
    for (const wchar_t* path : refused) {
        EXPECT_FALSE(IsDeletablePath(path)) << WideToUtf8(path);
        EXPECT_FALSE(DeleteDirectoryTree(path)) << WideToUtf8(path);
    }
    // Both patterns match keep.txt, so a delete that expanded wildcards would remove it, and the
    // check after them would fail.
    EXPECT_FALSE(DeleteDirectoryTree(temp / L"*.txt"));
    EXPECT_FALSE(DeleteDirectoryTree(temp / L"kee?.txt"));
    EXPECT_TRUE(Exists(temp / L"keep.txt"));
    // The shortest accepted paths lie one level below a drive or share root.
    EXPECT_TRUE(IsDeletablePath(L"C:\\a"));
    EXPECT_TRUE(IsDeletablePath(L"\\\\server\\share\\x"));
    EXPECT_TRUE(IsDeletablePath(L"\\\\?\\C:\\a"));
}

LRESULT CALLBACK TestWndProc(HWND w, UINT m, WPARAM wp, LPARAM lp)
{
    return DefWindowProcW(w, m, wp, lp);
}

TEST(PathUtil, FindWindowWaitAndActivate)
{
    // Time-out 0 looks once.
    const DWORD start = GetTickCount();
    EXPECT_EQ(FindWindowWait(L"OvNoSuchClass_7f3a", L"", 0), nullptr);
    // Unsigned subtraction gives the right span even if the tick count wraps in between.
    EXPECT_LT(GetTickCount() - start, 1000u);

    WNDCLASSW wc = {};
    wc.lpfnWndProc = TestWndProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"OvPathUtilTestClass";
    ASSERT_NE(RegisterClassW(&wc), 0);
    HWND window = CreateWindowExW(0, wc.lpszClassName, L"\u6807\u9898", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr,
                                  nullptr, wc.hInstance, nullptr);
    ASSERT_NE(window, nullptr);
    // The window starts minimized so that ActivateWindow has something to restore.
    ShowWindow(window, SW_MINIMIZE);
    EXPECT_EQ(FindWindowWait(L"OvPathUtilTestClass", L"", 0), window);
    // An empty class or title matches anything, but when both are given both must fit, so the
    // wrong title finds nothing even with the right class.
    EXPECT_EQ(FindWindowWait(L"", L"\u6807\u9898", 0), window);
    EXPECT_EQ(FindWindowWait(L"OvPathUtilTestClass", L"other", 150), nullptr);
    ActivateWindow(window);
    EXPECT_FALSE(IsIconic(window));
    EXPECT_TRUE(IsWindowVisible(window));
    DestroyWindow(window);
}

}  // namespace
