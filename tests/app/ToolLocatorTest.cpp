// The tool locator: which folder a tool is taken from, that the current
// folder, the search path and folders of the tool's name never count, and
// that the system folders follow the Windows folder's own name.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "app/NetshRunner.h"
#include "app/PathUtil.h"
#include "tests/fakes/TestScratch.h"
#include "app/ToolLocator.h"

namespace {

using namespace tool_locator;
using ov_test::ScratchDir;
using ov_test::WriteFileBytes;

// Ignores case by ordinal rules, independent of locale. Separators are not normalised, so both
// sides must agree on trailing backslashes.
bool SamePath(const std::wstring& a, const std::wstring& b)
{
    return CompareStringOrdinal(a.c_str(), -1, b.c_str(), -1, TRUE) == CSTR_EQUAL;
}

// Restores the current folder and PATH however a case ends.
class ProcessStateGuard {
public:
    ProcessStateGuard()
    {
        wchar_t cwd[MAX_PATH] = {};
        GetCurrentDirectoryW(MAX_PATH, cwd);
        cwd_ = cwd;
        // The first call returns the size including the terminator, the second the length without
        // it, so the string is resized twice and ends without a stray null.
        const DWORD n = GetEnvironmentVariableW(L"PATH", nullptr, 0);
        path_.resize(n);
        if (n) path_.resize(GetEnvironmentVariableW(L"PATH", path_.data(), n));
    }
    ~ProcessStateGuard()
    {
        SetCurrentDirectoryW(cwd_.c_str());
        SetEnvironmentVariableW(L"PATH", path_.c_str());
    }

private:
    std::wstring cwd_;
    std::wstring path_;
};

// The values index dirOf in the test below, so both lists must keep the same order.
enum Where { kNone, kProgram, kSys32, kWow64, kWin, kCwd, kPathDir };

// Each row places copies in some folders, asks for a set of folders and names the one that should
// win. Together the rows fix the order: program folder, System32, SysWOW64, Windows folder.
// Neither the order of the copies nor the order of the flags plays a part.
TEST(ToolLocator, TakesTheToolFromTheFirstNamedFolderThatHoldsIt)
{
    const unsigned dismFolders = kSystem32 | kSysWow64;
    const unsigned all = kProgramFolder | kSystem32 | kSysWow64 | kWindowsFolder;
    const struct {
        const char* what;
        std::vector<Where> copies;
        unsigned folders;
        Where expected;
    } cases[] = {
        {"in System32", {kSys32}, dismFolders, kSys32},
        {"only in SysWOW64", {kWow64}, dismFolders, kWow64},
        {"in both", {kWow64, kSys32}, dismFolders, kSys32},
        {"System32 alone is searched", {kWow64}, kSystem32, kNone},
        {"only in the program folder", {kProgram}, dismFolders, kNone},
        {"the program folder comes first", {kWin, kSys32, kProgram}, all, kProgram},
        {"the Windows folder comes last", {kWin, kWow64}, all, kWow64},
        {"in the Windows folder", {kWin}, kWindowsFolder | kSystem32, kWin},
        {"in the current folder", {kCwd}, all, kNone},
        {"in a folder of the search path", {kPathDir}, all, kNone},
        {"nowhere", {}, all, kNone},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Made before the current folder and PATH are changed, so each row hands back the values
        // it found.
        ProcessStateGuard state;
        // A new root per row, so a copy placed for one row cannot satisfy the next.
        ScratchDir root(L"locator");
        const std::wstring windows = root.Join(L"Win");
        const ToolFolders folders = MakeToolFolders(windows, root.Join(L"prog"));
        const std::wstring cwd = root.Join(L"cwd"), pathDir = root.Join(L"pathdir");
        // CreateDirectoryW makes only the last part of a path, so the Windows folder has to come
        // before the two system folders inside it.
        for (const std::wstring& dir : {folders.program, windows, folders.system32, folders.sysWow64, cwd, pathDir})
            ASSERT_TRUE(CreateDirectoryW(dir.c_str(), nullptr));
        const std::wstring dirOf[] = {L"", folders.program, folders.system32, folders.sysWow64, windows, cwd, pathDir};
        // The content only makes the file exist; nothing here starts it.
        for (Where w : c.copies) ASSERT_TRUE(WriteFileBytes(dirOf[w] + L"\\tool.exe", "MZ"));
        ASSERT_TRUE(SetCurrentDirectoryW(cwd.c_str()));
        // Both decoy folders are on the search path, so a lookup that fell back to it would find
        // their copies and fail the rows that expect nothing.
        ASSERT_TRUE(SetEnvironmentVariableW(L"PATH", (pathDir + L";" + cwd).c_str()));

        // Redirects the locator to the scratch folders until the end of this row.
        ScopedToolFoldersForTesting scoped(folders);
        const std::optional<std::wstring> found = LocateTool(L"tool.exe", c.folders);
        if (c.expected == kNone) {
            EXPECT_FALSE(found.has_value()) << ov_test::ToUtf8(found.value_or(L""));
        } else {
            ASSERT_TRUE(found.has_value());
            EXPECT_EQ(*found, dirOf[c.expected] + L"\\tool.exe");
        }
    }
}

TEST(ToolLocator, AFolderOfTheToolsNameOrAPathInTheNameIsNoTool)
{
    ScratchDir root(L"locator");
    const ToolFolders folders = MakeToolFolders(root.Join(L"Win"), root.Join(L"prog"));
    for (const std::wstring& dir : {folders.windows, folders.system32, folders.sysWow64})
        ASSERT_TRUE(CreateDirectoryW(dir.c_str(), nullptr));
    // A folder takes the tool's name in the place searched first, so the lookup has to pass over
    // it and go on to the real file in SysWOW64.
    ASSERT_TRUE(CreateDirectoryW((folders.system32 + L"\\dism.exe").c_str(), nullptr));
    ASSERT_TRUE(WriteFileBytes(folders.sysWow64 + L"\\dism.exe", "MZ"));
    ASSERT_TRUE(WriteFileBytes(folders.windows + L"\\other.exe", "MZ"));
    ScopedToolFoldersForTesting scoped(folders);
    EXPECT_EQ(LocateTool(L"dism.exe", kSystem32 | kSysWow64).value_or(L""), folders.sysWow64 + L"\\dism.exe");
    // From System32 this path leads to the other.exe written above, so the refusal is due to the
    // name and not to a missing file. The full path on the next line is refused for the same
    // reason.
    EXPECT_FALSE(LocateTool(L"..\\other.exe", kSystem32).has_value());
    EXPECT_FALSE(LocateTool(folders.windows + L"\\other.exe", kSystem32).has_value());
    // Joined to a folder, an empty name would lead to the folder itself.
    EXPECT_FALSE(LocateTool(L"", kSystem32 | kWindowsFolder).has_value());
}

TEST(ToolLocator, SystemFoldersFollowTheWindowsFoldersOwnName)
{
    // Plain path text, so neither drive has to exist. The trailing backslashes are dropped, or the
    // joined paths would contain two in a row.
    const ToolFolders winnt = MakeToolFolders(L"D:\\WINNT\\", L"E:\\Apps\\Refit\\");
    EXPECT_EQ(winnt.windows, L"D:\\WINNT");
    EXPECT_EQ(winnt.system32, L"D:\\WINNT\\System32");
    EXPECT_EQ(winnt.sysWow64, L"D:\\WINNT\\SysWOW64");
    EXPECT_EQ(winnt.program, L"E:\\Apps\\Refit");

    // This machine: from GetWindowsDirectoryW and the test's own folder.
    wchar_t windows[MAX_PATH] = {};
    ASSERT_GT(GetWindowsDirectoryW(windows, MAX_PATH), 0u);
    std::wstring moduleDir;
    ASSERT_TRUE(GetModuleDir(moduleDir));
    const ToolFolders machine = MachineToolFolders();
    EXPECT_EQ(machine.system32, std::wstring(windows) + L"\\System32");
    EXPECT_EQ(machine.sysWow64, std::wstring(windows) + L"\\SysWOW64");
    // GetModuleDir's result ends in a backslash and the locator's does not, so one is added before
    // comparing.
    EXPECT_TRUE(SamePath(machine.program + L"\\", moduleDir));
    // With no override in scope, the current folders are the machine's own.
    EXPECT_EQ(CurrentToolFolders().system32, machine.system32);
}

TEST(ToolLocator, NetshComesFromTheLocatorsSystem32)
{
    wchar_t system[MAX_PATH] = {};
    GetSystemDirectoryW(system, MAX_PATH);
    // Compared without regard to case, since Windows may report its system folder in a different
    // case from the locator's System32.
    EXPECT_TRUE(SamePath(DefaultNetshPath(), std::wstring(system) + L"\\netsh.exe"))
        << ov_test::ToUtf8(DefaultNetshPath());

    ScratchDir root(L"locator");
    ToolFolders folders = MakeToolFolders(root.Join(L"Win"), root.Join(L"prog"));
    ASSERT_TRUE(CreateDirectoryW(folders.windows.c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryW(folders.system32.c_str(), nullptr));
    // From here the default path must follow the override. It is the same before and after the
    // file is written, so it does not depend on the tool being present.
    ScopedToolFoldersForTesting scoped(folders);
    // Not there: the path it would have, so that starting it fails.
    EXPECT_EQ(DefaultNetshPath(), folders.system32 + L"\\netsh.exe");
    ASSERT_TRUE(WriteFileBytes(folders.system32 + L"\\netsh.exe", "MZ"));
    EXPECT_EQ(DefaultNetshPath(), folders.system32 + L"\\netsh.exe");

    // An unknown system folder must give an empty path; simply joining would give \netsh.exe,
    // which points at the root of the current drive.
    folders.system32.clear();
    // Takes over while the first override is still in scope; being declared later, it is undone
    // first.
    ScopedToolFoldersForTesting none(folders);
    EXPECT_EQ(DefaultNetshPath(), L"");
}

}  // namespace
