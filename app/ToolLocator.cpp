/*
 * Builds the list of folders a tool may come from and returns the first full path in it that names
 * an existing file. LocateTool takes the folders from CurrentToolFolders, which prefers the
 * override set by the scoped guard and otherwise asks the system anew on each call. The override
 * is the only shared state and is read and written under one lock.
 */
#include "app/ToolLocator.h"

#include <mutex>

#include "app/PathUtil.h"
#include "app/Wow64RedirectionOff.h"

namespace tool_locator {

namespace {

std::mutex g_lock;
std::optional<ToolFolders> g_override;  // guarded by g_lock

std::wstring WithoutTrailingSlash(std::wstring path)
{
    while (path.size() > 1 && (path.back() == L'\\' || path.back() == L'/')) path.pop_back();
    return path;
}

bool IsFile(const std::wstring& path)
{
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

}  // namespace

ToolFolders MakeToolFolders(const std::wstring& windowsDir, const std::wstring& programDir)
{
    ToolFolders folders;
    folders.program = WithoutTrailingSlash(programDir);
    folders.windows = WithoutTrailingSlash(windowsDir);
    // Without this test an unknown Windows directory would give "\System32", a path on the current
    // drive's root.
    if (!folders.windows.empty()) {
        folders.system32 = folders.windows + L"\\System32";
        folders.sysWow64 = folders.windows + L"\\SysWOW64";
    }
    return folders;
}

ToolFolders MachineToolFolders()
{
    std::wstring windows;
    wchar_t buffer[MAX_PATH] = {};
    const UINT n = GetWindowsDirectoryW(buffer, MAX_PATH);
    // When the buffer is too small the call returns the size it needs, so a result of MAX_PATH or
    // more is no path length.
    if (n > 0 && n < MAX_PATH) windows.assign(buffer, n);
    std::wstring program;
    if (!GetModuleDir(program)) program.clear();
    return MakeToolFolders(windows, program);
}

ToolFolders CurrentToolFolders()
{
    {
        std::lock_guard<std::mutex> lock(g_lock);
        if (g_override) return *g_override;
    }
    return MachineToolFolders();
}

std::optional<std::wstring> LocateTool(const std::wstring& fileName, unsigned folders)
{
    // A bare name only: "..\x.exe" or "D:x.exe" would lead out of the chosen folders.
    if (fileName.empty() || fileName.find_first_of(L"\\/:") != std::wstring::npos) return std::nullopt;
    const ToolFolders current = CurrentToolFolders();
    const struct {
        ToolFolder bit;
        const std::wstring& path;
    } order[] = {{kProgramFolder, current.program},
                 {kSystem32, current.system32},
                 {kSysWow64, current.sysWow64},
                 {kWindowsFolder, current.windows}};
    // Must live through the whole search; otherwise a 32-bit process on 64-bit Windows would see
    // SysWOW64 when it asks for System32.
    CWow64RedirectionOff redirection;
    for (const auto& folder : order) {
        if (!(folders & folder.bit) || folder.path.empty()) continue;
        const std::wstring candidate = folder.path + L"\\" + fileName;
        if (IsFile(candidate)) return candidate;
    }
    return std::nullopt;
}

ScopedToolFoldersForTesting::ScopedToolFoldersForTesting(const ToolFolders& folders)
{
    std::lock_guard<std::mutex> lock(g_lock);
    previous_ = g_override;
    g_override = folders;
}

ScopedToolFoldersForTesting::~ScopedToolFoldersForTesting()
{
    std::lock_guard<std::mutex> lock(g_lock);
    // Guards must end in reverse order of creation; when the outermost one ends, the empty value
    // brings the machine's folders back.
    g_override = previous_;
}

}  // namespace tool_locator
