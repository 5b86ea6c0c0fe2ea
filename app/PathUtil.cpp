/*
 * Builds and checks path text, creates and deletes folders, and finds windows and brings them
 * forward. Creating and deleting take the drive path and send it through path_seam::ResolvePath
 * just before the file system is touched. Deleting first has to pass IsDeletablePath, which judges
 * the drive path both as written and with its dots resolved.
 */
#include "app/PathUtil.h"

#include "app/Log.h"
#include "app/PathSeam.h"

#include <shellapi.h>
#include <shlwapi.h>

#include <cerrno>
#include <cwctype>
#include <direct.h>
#include <io.h>
#include <vector>

void NormalizeSlashes(std::wstring& path)
{
    for (wchar_t& c : path)
        if (c == L'/') c = L'\\';
}

void EnsureTrailingSlash(std::wstring& path)
{
    // A backslash added to an empty path would turn it into the root of the current drive.
    if (path.empty()) return;
    const wchar_t last = path.back();
    if (last != L'\\' && last != L'/') path += L'\\';
    NormalizeSlashes(path);
}

std::wstring ModuleFileName(HMODULE module)
{
    // Grown until the name fits: a program folder may be longer than
    // MAX_PATH, and a cut name would point at another folder.
    std::wstring buffer(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetModuleFileNameW(module, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length == 0) return {};
        if (length < buffer.size()) {
            buffer.resize(length);
            return buffer;
        }
        // The sizes double from 260 up to 33280, so the last try has room for the longest path
        // Windows allows, about 32767 characters.
        if (buffer.size() >= 32768) return {};
        buffer.resize(buffer.size() * 2);
    }
}

bool GetModulePath(std::wstring& path)
{
    std::wstring name = ModuleFileName(nullptr);
    if (name.empty()) return false;
    path = std::move(name);
    return true;
}

bool GetModuleDir(std::wstring& dir)
{
    std::wstring path;
    if (!GetModulePath(path) || path.empty()) return false;
    const size_t slash = path.rfind(L'\\');
    if (slash == std::wstring::npos) return false;
    path.resize(slash);
    EnsureTrailingSlash(path);
    if (path.empty()) path = L"\\";
    dir = path;
    return true;
}

// Returns 0 when the folder exists at the end, 22 for a null path and -1 when a folder could not
// be made.
int MakeDirectories(const wchar_t* logicalPath)
{
    if (logicalPath == nullptr) return 22;
    const std::wstring resolved = path_seam::ResolvePath(logicalPath);
    const wchar_t* path = resolved.c_str();
    if (PathIsDirectoryW(path)) return 0;
    std::wstring copy(path);
    while (copy.size() > 1 && (copy.back() == L'\\' || copy.back() == L'/')) copy.pop_back();
    for (size_t i = 0; i < copy.size(); ++i) {
        if (copy[i] != L'\\' && copy[i] != L'/') continue;
        // Ending the string at this separator makes c_str() name just the part before it: for
        // C:\a\b the loop handles C: and then C:\a, and the call after the loop makes the last
        // folder.
        copy[i] = L'\0';
        const wchar_t* prefix = copy.c_str();
        if (_waccess(prefix, 0) != 0 && _wmkdir(prefix) != 0) return -1;
        copy[i] = L'/';
    }
    // A failed _wmkdir is accepted if the folder is there, as when another process has just made
    // it.
    if (_wmkdir(copy.c_str()) != 0 && !PathIsDirectoryW(copy.c_str())) return -1;
    return 0;
}

namespace {

// True for a fully qualified path that names something below a drive root
// or a share (the text itself, without resolving dots).
bool IsBelowRoot(std::wstring p)
{
    while (p.size() > 1 && p.back() == L'\\') p.pop_back();
    if (p.size() >= 2 && p[1] == L':') {
        // "C:" alone, "C:" + relative path, and "C:\" are refused.
        return p.size() > 3 && p[2] == L'\\' && p.find_first_not_of(L'\\', 3) != std::wstring::npos;
    }
    if (p.rfind(L"\\\\", 0) == 0) {
        // \\server\share is a root too; something must follow it.
        const size_t server = p.find(L'\\', 2);
        if (server == std::wstring::npos) return false;
        // \\s\t has no backslash after the share and is refused; \\s\t\x has one at index 5 with
        // text behind it and passes.
        const size_t share = p.find(L'\\', server + 1);
        return share != std::wstring::npos && share + 1 < p.size();
    }
    return false;  // relative, or rooted on the current drive
}

}  // namespace

bool IsDeletablePath(const std::wstring& path)
{
    if (path.empty()) return false;
    std::wstring p = path;
    NormalizeSlashes(p);
    // Drop a long-path prefix so that "\\?\C:\" counts as the root it is.
    if (p.rfind(L"\\\\?\\UNC\\", 0) == 0)
        p = L"\\\\" + p.substr(8);
    else if (p.rfind(L"\\\\?\\", 0) == 0)
        p = p.substr(4);
    if (p.find_first_of(L"*?") != std::wstring::npos) return false;
    // Tested before resolving, since GetFullPathNameW would complete a relative path with the
    // current folder and so let it pass.
    if (!IsBelowRoot(p)) return false;
    // "C:\a\.." names the root itself: judge the resolved path too.
    const DWORD need = GetFullPathNameW(p.c_str(), 0, nullptr, nullptr);
    if (need == 0) return false;
    std::wstring full(need, L'\0');
    const DWORD length = GetFullPathNameW(p.c_str(), need, full.data(), nullptr);
    // need counts the terminator but length does not, so a result that fits is shorter than need.
    if (length == 0 || length >= need) return false;
    full.resize(length);
    return IsBelowRoot(full);
}

bool DeleteDirectoryTree(std::wstring path)
{
    NormalizeSlashes(path);
    if (!IsDeletablePath(path)) {
        OV_LOG_WARN(L"refused to delete \"{}\": not a fully qualified path below a root", path);
        return false;
    }
    // Resolved only after the check, so that the root of a mapped letter is refused although its
    // folder lies below a root.
    const std::wstring real = path_seam::ResolvePath(path);
    std::vector<wchar_t> from(real.begin(), real.end());
    // pFrom is a list of names closed by an empty one, hence two terminators; with one, the shell
    // would read on past the name.
    from.push_back(L'\0');
    from.push_back(L'\0');
    SHFILEOPSTRUCTW op = {};
    op.wFunc = FO_DELETE;
    op.pFrom = from.data();
    op.fFlags = FOF_NO_UI;
    return SHFileOperationW(&op) == 0;
}

namespace {

bool IsDeviceName(std::wstring name)
{
    // "CON.txt" opens the console as well: the part before the first dot counts.
    const size_t dot = name.find(L'.');
    if (dot != std::wstring::npos) name.resize(dot);
    while (!name.empty() && name.back() == L' ') name.pop_back();
    for (wchar_t& c : name) c = static_cast<wchar_t>(std::towupper(c));
    for (const wchar_t* device : {L"CON", L"PRN", L"AUX", L"NUL", L"CONIN$", L"CONOUT$"})
        if (name == device) return true;
    // COM1 is refused here, while COM0 and COM10 go through.
    if (name.size() == 4 && (name.compare(0, 3, L"COM") == 0 || name.compare(0, 3, L"LPT") == 0)) {
        // The superscript digits count as well.
        const wchar_t digit = name[3];
        return (digit >= L'1' && digit <= L'9') || digit == 0xB9 || digit == 0xB2 || digit == 0xB3;
    }
    return false;
}

}  // namespace

bool IsPlainFileName(const std::wstring& name)
{
    constexpr size_t kMaxNameLength = 255;
    if (name.empty() || name == L"." || name == L".." || name.size() > kMaxNameLength) return false;
    for (wchar_t c : name)
        if (c < 0x20 || c == 0x7F) return false;
    if (name.find_first_of(L"\\/:\"*?<>|") != std::wstring::npos) return false;
    // Windows drops a trailing dot or space, so such a name would open a different file.
    if (name.back() == L'.' || name.back() == L' ') return false;
    return !IsDeviceName(name);
}

std::wstring JoinPath(const std::wstring& folder, const std::wstring& name)
{
    if (folder.empty()) return name;
    if (name.empty()) return folder;
    std::wstring joined = folder;
    if (joined.back() == L'\\') joined.pop_back();
    if (name.front() != L'\\') joined += L'\\';
    joined += name;
    return joined;
}

std::wstring GetParentDir(const std::wstring& path)
{
    const size_t slash = path.rfind(L'\\');
    if (slash == std::wstring::npos || slash == 0) return {};
    return path.substr(0, slash);
}

HWND FindWindowWait(const std::wstring& windowClass, const std::wstring& title, uint32_t timeoutMs)
{
    const DWORD start = GetTickCount();
    for (;;) {
        HWND window =
            FindWindowW(windowClass.empty() ? nullptr : windowClass.c_str(), title.empty() ? nullptr : title.c_str());
        if (window) return window;
        // Unsigned subtraction stays right when the tick count wraps: 0x10 minus 0xFFFFFFF0 is
        // 0x20, or 32 ms. The test comes after the search, so a timeout of 0 still looks once.
        if (GetTickCount() - start >= timeoutMs) return nullptr;
        Sleep(100);
    }
}

void BringWindowToFront(HWND window)
{
    ShowWindow(window, SW_SHOW);
    if (IsIconic(window) == 1) {
        SendMessageW(window, WM_SYSCOMMAND, SC_RESTORE, 0);
        ShowWindow(window, SW_SHOW);
    }
    const DWORD foregroundThread = GetWindowThreadProcessId(GetForegroundWindow(), nullptr);
    const DWORD self = GetCurrentThreadId();
    if (foregroundThread == self || foregroundThread == 0) {
        SetForegroundWindow(window);
        return;
    }
    // Windows restricts SetForegroundWindow for background processes; sharing the foreground
    // thread's input state for the duration of the call helps it succeed.
    const BOOL attached = AttachThreadInput(foregroundThread, self, TRUE);
    SetForegroundWindow(window);
    // Threads left attached would keep sharing one input queue, and a hang in one could stall the
    // other.
    if (attached) AttachThreadInput(foregroundThread, self, FALSE);
}

void ActivateWindow(HWND window)
{
    BringWindowToFront(window);
    SetWindowPos(window, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
}
