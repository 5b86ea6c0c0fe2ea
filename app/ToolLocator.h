// Finds the tools the program starts (dism, bcdedit, netsh, and the
// program's own helpers) by full path.
//
// The program runs elevated: a tool found through the current folder or the
// search path could be a planted copy that would run with its rights. So a
// tool is looked for only in the folders its caller names, always in this
// order: the program folder, System32, SysWOW64, the Windows folder. The
// system folders are made from the Windows directory itself, which need not
// be "C:\Windows".
//
// Tests replace the folders (ScopedToolFoldersForTesting) with scratch
// folders holding copies of the fakes; product code never does.
#pragma once

#include <windows.h>

#include <optional>
#include <string>

namespace tool_locator {

// Folders a tool may be found in; combine with |. The search order is fixed
// (the order of the values), whatever the combination.
enum ToolFolder : unsigned {
    kProgramFolder = 1u << 0,
    kSystem32 = 1u << 1,
    kSysWow64 = 1u << 2,
    kWindowsFolder = 1u << 3,
};

// Full paths without a trailing backslash; an empty one is never searched.
struct ToolFolders {
    std::wstring program;
    std::wstring system32;
    std::wstring sysWow64;
    std::wstring windows;
};

// The system folders below `windowsDir`, and `programDir`.
ToolFolders MakeToolFolders(const std::wstring& windowsDir, const std::wstring& programDir);
// This machine's folders (GetWindowsDirectoryW) and this process's folder.
ToolFolders MachineToolFolders();
// The folders in force: the machine's unless a test replaced them.
ToolFolders CurrentToolFolders();

// The full path of `fileName` in the first of `folders` that holds it as a
// file (a folder of that name does not count); none when no folder does.
// Looks with the WOW64 file-system redirection switched off, as the tool
// will be started.
std::optional<std::wstring> LocateTool(const std::wstring& fileName, unsigned folders);

// For tests: the folders every lookup of the process uses while the guard
// lives. Guards nest; the previous folders come back on destruction.
class ScopedToolFoldersForTesting {
public:
    explicit ScopedToolFoldersForTesting(const ToolFolders& folders);
    ~ScopedToolFoldersForTesting();
    ScopedToolFoldersForTesting(const ScopedToolFoldersForTesting&) = delete;
    ScopedToolFoldersForTesting& operator=(const ScopedToolFoldersForTesting&) = delete;

private:
    std::optional<ToolFolders> previous_;
};

}  // namespace tool_locator
