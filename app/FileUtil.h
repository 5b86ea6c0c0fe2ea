// File-system and shell utilities shared by every subsystem. Free functions
// on wide (UTF-16) paths; failure is reported by the result, never by an
// exception. WOW64 file-system redirection is switched off around the
// "NoRedirect" calls and the listings (it matters only in a 32-bit process).
// The calls on files and folders go through the path seam (app/PathSeam.h);
// listings hand back paths in the caller's form.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// --- paths and folders -----------------------------------------------------

// "\\?\" + path for a drive path ("\\?\UNC\server\share" for a UNC path);
// unchanged when already in that form or relative (the long form has no
// relative paths). Slashes become backslashes, as the long form requires.
std::wstring ToLongPath(const std::wstring& path);
// A path of MAX_PATH characters or more, which CreateProcessW and the
// current directory cannot take, in its short (8.3) form; the path itself
// when it is shorter, or when the volume gives no short form that fits.
std::wstring ToFittingPath(const std::wstring& path);
bool PathExistsNoRedirect(const std::wstring& path);
bool IsDirectoryNoRedirect(const std::wstring& path);
// A file of its own: not a folder, not a link or junction, not a device.
bool IsRegularFileNoRedirect(const std::wstring& path);
bool DeleteFileNoRedirect(const std::wstring& path);
// One folder (its parent must exist); false with the last error set.
bool CreateDirectoryNoRedirect(const std::wstring& path);
// GetFileAttributesW / SetFileAttributesW (INVALID_FILE_ATTRIBUTES, false on
// failure, with the last error set).
DWORD GetAttributesNoRedirect(const std::wstring& path);
bool SetAttributesNoRedirect(const std::wstring& path, DWORD attributes);
// Size from the C runtime's 64-bit stat; 0 when it cannot be read.
uint64_t GetFileSizeByPath(const std::wstring& path);

// Folder of the running executable, no trailing backslash (read once).
std::wstring GetExeDir();
// The known folder ProgramData, no trailing backslash; empty on failure.
std::wstring GetProgramDataDir();
// SHGetFolderPathW(csidl) with a trailing backslash; empty on failure.
std::wstring GetSpecialFolderPath(int csidl);
// %TEMP%\OVSysRefitTeluroLy (made when missing), no trailing backslash.
std::wstring GetProductTempDir();
// "OVSysRefitTeluroLy".
std::wstring GetProductIdentifier();
// "C:\" for a system folder of C:\Windows\system32; empty when unknown.
std::wstring GetSystemDriveRoot();
// First character of the Windows folder ('C').
char GetSystemDriveLetter();

struct DriveFreeBytes {
    uint64_t bytes = 0;
    bool ok = false;
};
// Free bytes of the volume whose root is the path's first three characters
// (the whole volume's figure, not the caller's quota).
DriveFreeBytes GetDriveFreeBytes(const std::wstring& path);
// Where GetDriveFreeBytes asks for a root ("D:\"); empty: GetDiskFreeSpaceExW.
// Start-up points it at the disk layer, whose seam a test can answer per
// drive. Returns the source in force before.
using DriveFreeBytesSource = std::function<DriveFreeBytes(const std::wstring& root)>;
DriveFreeBytesSource SetDriveFreeBytesSource(DriveFreeBytesSource source);

std::string ToLowerNarrow(const std::string& text);
std::wstring ToLowerWide(const std::wstring& text);

// --- listings and totals -----------------------------------------------------

// Appends folder + "\" + name of every entry matching `pattern` (files and
// folders); descends into folders while depth (taken unsigned) is above 1,
// with "*" on the deeper levels. A negative depth has no limit.
void EnumeratePaths(const std::wstring& folder, std::vector<std::wstring>& paths, int depth,
                    const std::wstring& pattern);
// As EnumeratePaths, but the deeper levels keep the caller's pattern.
void FindFilesRecursive(const std::wstring& folder, std::vector<std::wstring>& paths, int depth,
                        const std::wstring& pattern);

// Total bytes of all files below the folder; what cannot be read adds 0.
int64_t SumFolderBytes(const std::wstring& folder);
int64_t GetDirectorySize(const std::wstring& folder);
struct PathSize {
    int64_t bytes = 0;
    bool ok = false;  // only for an existing directory
};
PathSize GetPathSize(const std::wstring& folder);

// --- shell operations (no UI, no recycle bin) ------------------------------

// FO_DELETE of a file or folder tree: 0 on success, else the shell's code.
// Refuses (returns ERROR_INVALID_PARAMETER, logs a line) an empty or
// relative path, a drive root and a path with a wildcard.
int ShellDeletePath(const std::wstring& path);
// FO_COPY / FO_MOVE. A path longer than 258 characters is refused (false).
bool ShellCopyPath(const std::wstring& source, const std::wstring& destination);
bool ShellCopyPath(const wchar_t* source, const wchar_t* destination);
bool ShellMovePath(const std::wstring& source, const std::wstring& destination);
bool ShellMovePath(const wchar_t* source, const wchar_t* destination);
// Writes folder\name(.lnk) pointing at target. Uses COM on the calling
// thread (apartment-threaded); false when that thread is already MTA.
bool CreateShortcut(const std::wstring& target, const std::wstring& folder, const std::wstring& name,
                    const std::wstring& description);

// --- identifiers and digests -------------------------------------------------

// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}", upper case.
std::wstring NewGuidString();
// A new GUID through FormatString(format, Data1, Data2, Data3,
// Data4[0..1] as one number, Data4[2..7] as one 64-bit number); e.g.
// "%08X-%04X-%04X-%04X-%012llX". Empty on failure.
std::wstring NewGuidText(const std::wstring& format);
// Base64 of the bytes, no line breaks; empty on failure.
std::string CryptBase64Encode(const std::string& bytes);
// 32 upper-case hex digits.
std::string Md5HexOfBytes(const std::string& bytes);
// MD5 of a file in 8192-byte blocks; `progress(done, total)` after each
// block may answer false to stop (result false, `hex` untouched).
bool Md5FileWithProgress(const std::wstring& path, std::string& hex,
                         const std::function<bool(int64_t done, int64_t total)>& progress);
