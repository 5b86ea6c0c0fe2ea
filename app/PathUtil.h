// Path, folder and window helpers. Paths are wide strings; backslash and
// slash both count as separators on input, normalised output uses
// backslashes only. Failure is reported by the result. MakeDirectories and
// DeleteDirectoryTree reach the files through the path seam (app/PathSeam.h).
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

// Every slash becomes a backslash.
void NormalizeSlashes(std::wstring& path);
// Appends a separator unless the path is empty or already ends in one, then
// normalises the slashes.
void EnsureTrailingSlash(std::wstring& path);

// The full file name of a module (null: the running executable), of any
// length; empty when it cannot be read.
std::wstring ModuleFileName(HMODULE module);
// Full path of the running executable; false (path untouched) on failure.
bool GetModulePath(std::wstring& path);
// Folder of the running executable with one trailing backslash.
bool GetModuleDir(std::wstring& dir);

// Creates every missing folder of the path: 0 on success, 22 for a null path,
// -1 on failure.
int MakeDirectories(const wchar_t* path);
inline int MakeDirectories(const std::wstring& path)
{
    return MakeDirectories(path.c_str());
}

// Deletes a file, or a folder with everything below it, permanently and
// without any user interface. Refuses (false, and a log line) an empty or
// relative path, a drive root and a path with a wildcard.
bool DeleteDirectoryTree(std::wstring path);
// True when DeleteDirectoryTree / ShellDeletePath would accept the path: a
// fully qualified path below a drive root or share, without wildcards.
bool IsDeletablePath(const std::wstring& path);

// Whether a name that a web service supplies may be used as a file or
// folder name: not empty, not "." or "..", and without a backslash, slash,
// colon or double quote (so it cannot leave its folder or name a stream);
// nor a wildcard (* ? < > |), a control character, a trailing dot or
// blank (which Windows drops, so the name would mean another file), or a
// device name (CON, PRN, AUX, NUL, CONIN$, CONOUT$, COM1-9, LPT1-9, also
// with an extension); at most 255 characters.
bool IsPlainFileName(const std::wstring& name);

// Folder and name joined by exactly one backslash (only backslashes count).
std::wstring JoinPath(const std::wstring& folder, const std::wstring& name);
// The text before the last backslash; empty when there is none or it is the
// first character.
std::wstring GetParentDir(const std::wstring& path);

// The first top-level window of that class and title (empty = any), polled
// every 100 ms; null after the time-out (0 looks once).
HWND FindWindowWait(const std::wstring& windowClass, const std::wstring& title, uint32_t timeoutMs);
// Shows, restores and activates the window.
void BringWindowToFront(HWND window);
// BringWindowToFront, then to the top of the z-order.
void ActivateWindow(HWND window);
