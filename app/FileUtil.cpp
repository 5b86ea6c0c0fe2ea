/*
 * Wraps Win32, shell, COM and C runtime calls for paths, folders, listings, sizes, shortcuts,
 * GUIDs and MD5 digests. Most file calls first map the caller's path through
 * path_seam::ResolvePath, and many then put it in the long form with ToLongPath just before the
 * system call. Listings and size totals walk the tree by recursion in ListLevel and
 * DirectoryBytes, while copy, move and delete meet in ShellOperation. The state kept between calls
 * is the executable's folder, computed once, and the replaceable source of free-space figures,
 * which a mutex guards.
 */
#include "app/FileUtil.h"

#include "app/Base64Ex.h"
#include "app/Log.h"
#include "app/PathSeam.h"
#include "app/PathUtil.h"
#include "app/ScopeGuard.h"
#include "app/StringUtil.h"
#include "app/Wow64RedirectionOff.h"
#include "base/Com.h"
#include "base/Handles.h"
#include "base/SubsystemLog.h"

#include <knownfolders.h>
#include <objbase.h>
#include <shellapi.h>
#include <shlobj.h>
#include <shlwapi.h>
#include <wincrypt.h>

#include <cctype>
#include <cstdio>
#include <cwctype>
#include <mutex>
#include <sys/stat.h>

namespace {

constexpr wchar_t kProductIdentifier[] = L"OVSysRefitTeluroLy";
constexpr size_t kShellPathLimit = 258;  // path + two terminating zeros in 260

// Lets callers append a backslash and a pattern without doubling the separator: "\\?\C:\" becomes
// "\\?\C:", and the search then reads "\\?\C:\*".
std::wstring WithoutOneTrailingBackslash(std::wstring path)
{
    if (!path.empty() && path.back() == L'\\') path.pop_back();
    return path;
}

bool IsDots(const wchar_t* name)
{
    return (name[0] == L'.' && name[1] == L'\0') || (name[0] == L'.' && name[1] == L'.' && name[2] == L'\0');
}

// The entries keep the caller's form of the folder; only the search goes
// through the path seam.
void ListLevel(const std::wstring& folder, std::vector<std::wstring>& paths, unsigned depth,
               const std::wstring& pattern, bool keepPattern)
{
    const std::wstring real = path_seam::ResolvePath(folder);
    if (!PathFileExistsW(real.c_str())) return;
    // The pattern filters folders as well as files, so a folder whose name does not match is
    // neither listed nor entered. With "*.txt" kept on the deeper levels, a subfolder "docs" is
    // skipped together with its contents.
    const std::wstring search = WithoutOneTrailingBackslash(ToLongPath(real)) + L"\\" + pattern;
    WIN32_FIND_DATAW data;
    base::UniqueFindHandle find(FindFirstFileW(search.c_str(), &data));
    if (!find) return;
    do {
        if (IsDots(data.cFileName)) continue;
        const std::wstring entry = folder + L"\\" + data.cFileName;
        paths.push_back(entry);
        // Depth 1 lists just the folder itself, and 0 acts the same. Depth 2 adds one level of
        // subfolders, since each recursion passes depth - 1.
        if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && depth > 1)
            ListLevel(entry, paths, depth - 1, keepPattern ? pattern : L"*", keepPattern);
    } while (FindNextFileW(find.get(), &data));
}

// Returns 0 for a folder that cannot be opened, so an unreadable subfolder lowers the total
// without stopping the walk. The path must already be resolved, as the seam is not applied here.
int64_t DirectoryBytes(const std::wstring& folder)
{
    const std::wstring search = WithoutOneTrailingBackslash(ToLongPath(folder)) + L"\\*";
    WIN32_FIND_DATAW data;
    base::UniqueFindHandle find(FindFirstFileW(search.c_str(), &data));
    if (!find) return 0;
    int64_t total = 0;
    do {
        if (IsDots(data.cFileName)) continue;
        if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            // Reparse points (junctions) are not followed: they can loop.
            if (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) continue;
            // A drive root keeps its backslash, so "C:\" gives "C:\name" where plain joining would
            // give "C:\\name". The long form is passed on without clean-up by Windows, so a
            // doubled separator would matter there.
            const std::wstring child =
                (!folder.empty() && folder.back() == L'\\') ? folder + data.cFileName : folder + L"\\" + data.cFileName;
            total += DirectoryBytes(child);
        } else {
            // The high half is widened before the shift, because shifting a 32-bit value by 32 is
            // undefined. High 1 and low 5 give 4294967301 bytes.
            total += static_cast<int64_t>((static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow);
        }
    } while (FindNextFileW(find.get(), &data));
    return total;
}

// On the paths as the file system sees them (the path seam already applied).
int ShellOperation(UINT function, const std::wstring& from, const std::wstring* to)
{
    // The shell reads a list of zero-terminated names that ends with one more zero. Without the
    // second zero it would read past the buffer for further names. The vectors must stay alive
    // until SHFileOperationW returns, since the structure holds bare pointers to them.
    std::vector<wchar_t> source(from.begin(), from.end());
    source.push_back(L'\0');
    source.push_back(L'\0');
    std::vector<wchar_t> target;
    if (to) {
        target.assign(to->begin(), to->end());
        target.push_back(L'\0');
        target.push_back(L'\0');
    }
    SHFILEOPSTRUCTW op = {};
    op.wFunc = function;
    op.pFrom = source.data();
    op.pTo = to ? target.data() : nullptr;
    op.fFlags = FOF_NO_UI;
    return SHFileOperationW(&op);
}

bool CopyOrMove(UINT function, const wchar_t* source, const wchar_t* destination)
{
    // The pointer overloads can bring null here; the std::wstring overloads cannot.
    if (source == nullptr || destination == nullptr) return false;
    // The length test below applies to the resolved paths, as these are what the shell gets; a
    // seam that lengthens a path can therefore cause a refusal.
    const std::wstring from = path_seam::ResolvePath(source);
    const std::wstring to = path_seam::ResolvePath(destination);
    // The list buffers hold 260 characters: a longer path is refused rather
    // than cut (a cut path names another file).
    if (from.empty() || to.empty() || from.size() > kShellPathLimit || to.size() > kShellPathLimit) {
        OV_LOG_WARN(L"shell {} refused: path too long or empty (\"{}\" -> \"{}\")",
                    function == FO_COPY ? L"copy" : L"move", from, to);
        return false;
    }
    return ShellOperation(function, from, &to) == 0;
}

}  // namespace

// --- paths and folders -----------------------------------------------------

std::wstring ToLongPath(const std::wstring& path)
{
    // An existing prefix is tested first, which makes the function safe to apply twice;
    // DirectoryBytes relies on this when SumFolderBytes hands it a path already in long form.
    if (path.rfind(L"\\\\?\\", 0) == 0) return path;
    std::wstring normal = path;
    NormalizeSlashes(normal);
    if (normal.rfind(L"\\\\", 0) == 0) {
        if (normal.size() > 2 && (normal[2] == L'.' || normal[2] == L'?')) return path;  // device namespace
        // The two leading backslashes are replaced by the UNC prefix: "\\server\share\f" becomes
        // "\\?\UNC\server\share\f".
        return L"\\\\?\\UNC\\" + normal.substr(2);
    }
    // The backslash after the colon is required. "C:/a/b" becomes "\\?\C:\a\b", but "C:a" depends
    // on the current folder of the drive and is returned as it came.
    if (normal.size() >= 3 && normal[1] == L':' && normal[2] == L'\\') return L"\\\\?\\" + normal;
    return path;
}

std::wstring ToFittingPath(const std::wstring& path)
{
    // MAX_PATH counts the terminating zero, so 259 characters still fit and 260 do not.
    if (path.size() < MAX_PATH) return path;
    const std::wstring longForm = ToLongPath(path);
    // With no buffer the call returns the size including the terminating zero; the second call
    // returns the length without it. A second result of at least `needed` thus means the name did
    // not fit, for instance because it changed in between, and the original path is returned.
    const DWORD needed = GetShortPathNameW(longForm.c_str(), nullptr, 0);
    if (needed == 0) {
        OV_LOG_LAST_ERROR(app, warn, "GetShortPathNameW", path);
        return path;
    }
    std::wstring shortForm(needed, L'\0');
    const DWORD length = GetShortPathNameW(longForm.c_str(), shortForm.data(), needed);
    if (length == 0 || length >= needed) return path;
    shortForm.resize(length);
    // The UNC prefix is tested first because it also starts with "\\?\". Cutting its 8 characters
    // and adding two backslashes turns "\\?\UNC\srv\s" into "\\srv\s"; a drive path just loses 4
    // characters.
    if (shortForm.rfind(L"\\\\?\\UNC\\", 0) == 0)
        shortForm = L"\\\\" + shortForm.substr(8);
    else if (shortForm.rfind(L"\\\\?\\", 0) == 0)
        shortForm.erase(0, 4);
    return shortForm.size() < MAX_PATH ? shortForm : path;
}

// The redirection guard is a local object that lasts until the function returns, so it covers the
// system call in the return statement. The other NoRedirect functions work the same way.
bool PathExistsNoRedirect(const std::wstring& path)
{
    CWow64RedirectionOff off;
    return PathFileExistsW(ToLongPath(path_seam::ResolvePath(path)).c_str()) != FALSE;
}

bool IsDirectoryNoRedirect(const std::wstring& path)
{
    CWow64RedirectionOff off;
    return PathIsDirectoryW(ToLongPath(path_seam::ResolvePath(path)).c_str()) != FALSE;
}

bool IsRegularFileNoRedirect(const std::wstring& path)
{
    CWow64RedirectionOff off;
    // GetFileAttributesW describes a symbolic link itself and not its target, so a link to an
    // ordinary file has the reparse bit and gives false.
    const DWORD attributes = GetFileAttributesW(ToLongPath(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES &&
        !(attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE));
}

bool DeleteFileNoRedirect(const std::wstring& path)
{
    CWow64RedirectionOff off;
    return DeleteFileW(ToLongPath(path_seam::ResolvePath(path)).c_str()) != FALSE;
}

bool CreateDirectoryNoRedirect(const std::wstring& path)
{
    CWow64RedirectionOff off;
    return CreateDirectoryW(ToLongPath(path_seam::ResolvePath(path)).c_str(), nullptr) != FALSE;
}

DWORD GetAttributesNoRedirect(const std::wstring& path)
{
    CWow64RedirectionOff off;
    return GetFileAttributesW(ToLongPath(path_seam::ResolvePath(path)).c_str());
}

bool SetAttributesNoRedirect(const std::wstring& path, DWORD attributes)
{
    CWow64RedirectionOff off;
    return SetFileAttributesW(ToLongPath(path_seam::ResolvePath(path)).c_str(), attributes) != FALSE;
}

uint64_t GetFileSizeByPath(const std::wstring& path)
{
    struct _stat64 info = {};
    // A missing file and an empty one both give 0; a caller that must tell them apart has to test
    // for existence too.
    if (_wstat64(path_seam::ResolvePath(path).c_str(), &info) != 0) return 0;
    return static_cast<uint64_t>(info.st_size);
}

std::wstring GetExeDir()
{
    // Filled once, safely even when two threads make the first call.
    static const std::wstring dir = [] {
        const std::wstring path = ModuleFileName(nullptr);
        const size_t sep = path.find_last_of(L"\\/");
        return sep == std::wstring::npos ? path : path.substr(0, sep);
    }();
    return dir;
}

std::wstring GetProgramDataDir()
{
    base::UniqueCoTaskMemory<wchar_t> path;
    // The shell allocates the string and `path` frees it. The trimming below stops at three
    // characters so that a root such as "D:\" keeps its backslash.
    if (FAILED(SHGetKnownFolderPath(FOLDERID_ProgramData, 0, nullptr, path.put())) || !path) return {};
    std::wstring dir(path.get());
    while (dir.size() > 3 && dir.back() == L'\\') dir.pop_back();
    return dir;
}

std::wstring GetSpecialFolderPath(int csidl)
{
    wchar_t buffer[MAX_PATH] = {};
    if (FAILED(SHGetFolderPathW(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, buffer))) return {};
    std::wstring dir(buffer);
    if (dir.empty()) return {};
    if (dir.back() != L'\\') dir += L'\\';
    return dir;
}

std::wstring GetProductTempDir()
{
    wchar_t buffer[MAX_PATH + 1] = {};
    const DWORD length = GetTempPathW(MAX_PATH + 1, buffer);
    // A length above MAX_PATH is the size the call would have needed, with no usable path in the
    // buffer. That case and failure (0) both fall back to the ProgramData folder.
    const std::wstring base = (length == 0 || length > MAX_PATH) ? GetProgramDataDir() : std::wstring(buffer, length);
    const std::wstring dir = JoinPath(base, kProductIdentifier);
    // Creates missing parent folders too. The result is not examined, so the path comes back even
    // when the folder could not be made.
    if (!IsDirectoryNoRedirect(dir)) SHCreateDirectoryExW(nullptr, dir.c_str(), nullptr);
    return dir;
}

std::wstring GetProductIdentifier()
{
    return kProductIdentifier;
}

std::wstring GetSystemDriveRoot()
{
    wchar_t buffer[MAX_PATH] = {};
    const UINT length = GetSystemDirectoryW(buffer, MAX_PATH);
    // A too small buffer yields the needed size, which is mapped to an empty string here and so to
    // an empty result. Normally the first backslash is at index 2 and three characters are
    // returned.
    const std::wstring dir(buffer, length < MAX_PATH ? length : 0);
    const size_t slash = dir.find(L'\\');
    return slash == std::wstring::npos ? std::wstring() : dir.substr(0, slash + 1);
}

char GetSystemDriveLetter()
{
    wchar_t buffer[MAX_PATH] = {};
    if (GetWindowsDirectoryW(buffer, MAX_PATH) == 0) return 0;
    return static_cast<char>(buffer[0]);
}

namespace {

// Guards g_freeBytesSource, which one thread may replace while another asks for free space.
std::mutex g_freeBytesLock;
DriveFreeBytesSource g_freeBytesSource;

}  // namespace

DriveFreeBytesSource SetDriveFreeBytesSource(DriveFreeBytesSource source)
{
    std::lock_guard<std::mutex> guard(g_freeBytesLock);
    // After the swap the parameter holds the former source, so returning it lets the caller put it
    // back later.
    std::swap(g_freeBytesSource, source);
    return source;
}

DriveFreeBytes GetDriveFreeBytes(const std::wstring& path)
{
    DriveFreeBytes result;
    // At least three characters are needed for a root: "D:" gives ok = false, while "D:\data" is
    // asked about as "D:\".
    if (path.size() <= 2) return result;
    const std::wstring root = path.substr(0, 3);
    DriveFreeBytesSource source;
    {
        std::lock_guard<std::mutex> guard(g_freeBytesLock);
        // The source is copied under the lock and called after its release. A source that itself
        // calls SetDriveFreeBytesSource would otherwise deadlock on this non-recursive mutex, and
        // a slow one would hold up other threads.
        source = g_freeBytesSource;
    }
    if (source) return source(root);
    ULARGE_INTEGER totalFree = {};
    if (!GetDiskFreeSpaceExW(root.c_str(), nullptr, nullptr, &totalFree)) return result;
    result.bytes = totalFree.QuadPart;
    result.ok = true;
    return result;
}

std::string ToLowerNarrow(const std::string& text)
{
    std::string lower = text;
    // std::tolower is undefined for negative values other than EOF, which a signed char above 0x7F
    // would become without the cast.
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower;
}

std::wstring ToLowerWide(const std::wstring& text)
{
    std::wstring lower = text;
    for (wchar_t& c : lower) c = static_cast<wchar_t>(std::towlower(c));
    return lower;
}

// --- listings and totals -----------------------------------------------------

void EnumeratePaths(const std::wstring& folder, std::vector<std::wstring>& paths, int depth,
                    const std::wstring& pattern)
{
    // One guard here covers the whole recursion, as ListLevel does not switch redirection off
    // itself.
    CWow64RedirectionOff off;
    // The cast turns -1 into 4294967295, which is how a negative depth comes to mean no practical
    // limit.
    ListLevel(folder, paths, static_cast<unsigned>(depth), pattern, false);
}

void FindFilesRecursive(const std::wstring& folder, std::vector<std::wstring>& paths, int depth,
                        const std::wstring& pattern)
{
    CWow64RedirectionOff off;
    ListLevel(folder, paths, static_cast<unsigned>(depth), pattern, true);
}

int64_t GetDirectorySize(const std::wstring& folder)
{
    return DirectoryBytes(path_seam::ResolvePath(folder));
}

int64_t SumFolderBytes(const std::wstring& folder)
{
    // Gives the same total as GetDirectorySize, because DirectoryBytes applies ToLongPath anyway.
    return DirectoryBytes(ToLongPath(path_seam::ResolvePath(folder)));
}

PathSize GetPathSize(const std::wstring& folder)
{
    PathSize result;
    // Sets ok apart from the count, so an existing folder with 0 bytes can be told from a path
    // that is missing or is a file.
    if (!PathExistsNoRedirect(folder) || !IsDirectoryNoRedirect(folder)) return result;
    result.bytes = DirectoryBytes(path_seam::ResolvePath(folder));
    result.ok = true;
    return result;
}

// --- shell operations --------------------------------------------------------

int ShellDeletePath(const std::wstring& path)
{
    // The test comes before the shell call because SHFileOperationW expands wildcards in the
    // source name and would take a relative path from the current folder. It judges the path as
    // the caller gave it, before the seam maps it.
    if (!IsDeletablePath(path)) {
        OV_LOG_WARN(L"refused to delete \"{}\": not a fully qualified path below a root", path);
        return ERROR_INVALID_PARAMETER;
    }
    return ShellOperation(FO_DELETE, path_seam::ResolvePath(path), nullptr);
}

bool ShellCopyPath(const std::wstring& source, const std::wstring& destination)
{
    return CopyOrMove(FO_COPY, source.c_str(), destination.c_str());
}

bool ShellCopyPath(const wchar_t* source, const wchar_t* destination)
{
    return CopyOrMove(FO_COPY, source, destination);
}

bool ShellMovePath(const std::wstring& source, const std::wstring& destination)
{
    return CopyOrMove(FO_MOVE, source.c_str(), destination.c_str());
}

bool ShellMovePath(const wchar_t* source, const wchar_t* destination)
{
    return CopyOrMove(FO_MOVE, source, destination);
}

bool CreateShortcut(const std::wstring& target, const std::wstring& folder, const std::wstring& name,
                    const std::wstring& description)
{
    // The emptiness test on the folder also protects folder.back() below, which is undefined for
    // an empty string.
    if (target.empty() || folder.empty() || name.empty() || !PathIsDirectoryW(folder.c_str())) return false;
    const std::wstring lower = ToLowerWide(name);
    // The extension is compared without regard to case. "Tool" becomes "Tool.lnk", while a name
    // that already has the extension is used in lower case: "Tool.LNK" becomes "tool.lnk".
    const std::wstring fileName =
        (lower.size() >= 4 && lower.compare(lower.size() - 4, 4, L".lnk") == 0) ? lower : name + L".lnk";
    const std::wstring filePath = (folder.back() == L'\\' ? folder : folder + L"\\") + fileName;

    // Must be declared before the two interface pointers: locals are destroyed in reverse order,
    // so the pointers are released while COM is still initialised.
    const base::ComInitialization com(COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    if (FAILED(com.result())) {
        OV_LOG_WIN32_CODE(app, warn, "CoInitializeEx", filePath, com.result());
        return false;
    }
    base::ComPtr<IShellLinkW> link;
    HRESULT hr = CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW, link.put_void());
    if (FAILED(hr)) {
        OV_LOG_WIN32_CODE(app, warn, "CoCreateInstance(CLSID_ShellLink)", filePath, hr);
        return false;
    }
    link->SetPath(target.c_str());
    link->SetDescription(description.c_str());
    base::ComPtr<IPersistFile> file;
    // The same shell link object offers both interfaces: IShellLinkW takes the target and
    // description, IPersistFile writes them to disk.
    hr = link.QueryInto(IID_IPersistFile, file);
    if (FAILED(hr)) {
        OV_LOG_WIN32_CODE(app, warn, "QueryInterface(IID_IPersistFile)", filePath, hr);
        return false;
    }
    hr = file->Save(filePath.c_str(), TRUE);
    if (FAILED(hr)) OV_LOG_WIN32_CODE(app, warn, "IPersistFile::Save", filePath, hr);
    return true;
}

// --- identifiers and digests -------------------------------------------------

std::wstring NewGuidString()
{
    GUID guid = {};
    if (FAILED(CoCreateGuid(&guid))) return {};
    base::UniqueCoTaskMemory<wchar_t> text;
    if (FAILED(StringFromCLSID(guid, text.put())) || !text) return {};
    // The std::wstring result is built before `text` frees the COM string.
    return text.get();
}

std::wstring NewGuidText(const std::wstring& format)
{
    GUID guid = {};
    if (FAILED(CoCreateGuid(&guid))) return {};
    // The 48-bit node with Data4[2] as its lowest byte.
    uint64_t node = 0;
    // Starting at index 7 leaves Data4[2] lowest: bytes 01 02 03 04 05 06 in Data4[2..7] give
    // 0x060504030201. The node digits therefore come out in the reverse byte order of the usual
    // GUID text from NewGuidString.
    for (int i = 7; i >= 2; --i) node = (node << 8) | guid.Data4[i];
    // The format must have four 32-bit conversions followed by one 64-bit conversion. Data4[0] and
    // Data4[1] keep their usual order: 0x8A and 0x2B give 0x8A2B.
    return FormatString(format.c_str(), static_cast<unsigned>(guid.Data1), static_cast<unsigned>(guid.Data2),
                        static_cast<unsigned>(guid.Data3), static_cast<unsigned>(guid.Data4[0] * 256 + guid.Data4[1]),
                        static_cast<unsigned long long>(node));
}

std::string CryptBase64Encode(const std::string& bytes)
{
    return CBase64Ex().Base64Encode(bytes.data(), bytes.size());
}

std::string Md5HexOfBytes(const std::string& bytes)
{
    Md5Context context;
    Md5Update(context, bytes.data(), bytes.size());
    uint8_t digest[16];
    Md5Final(digest, context);
    std::string hex;
    // The zero padding keeps two digits per byte, 0x0A as "0A", so that 16 bytes make exactly 32
    // digits.
    for (uint8_t b : digest) hex += FormatString("%02X", static_cast<unsigned>(b));
    return hex;
}

bool Md5FileWithProgress(const std::wstring& path, std::string& hex,
                         const std::function<bool(int64_t done, int64_t total)>& progress)
{
    FILE* file = _wfopen(path_seam::ResolvePath(path).c_str(), L"rb");
    if (file == nullptr) return false;
    // Closes the file on every return below, including a stop by the callback and a read error.
    CScopeGuard closeFile([file] { std::fclose(file); });
    // Measured once before reading, and 0 if the size cannot be read, so `done` can pass `total`
    // when the file grows meanwhile. The callback should not divide by it unchecked.
    const int64_t total = static_cast<int64_t>(GetFileSizeByPath(path));
    Md5Context context;
    int64_t done = 0;
    std::vector<char> block(8192);
    for (;;) {
        const size_t read = std::fread(block.data(), 1, block.size(), file);
        // fread returns 0 both at the end and on an error; the ferror test after the loop
        // separates the two, so a partly read file does not yield a digest.
        if (read == 0) break;
        Md5Update(context, block.data(), read);
        done += static_cast<int64_t>(read);
        // A file of 20000 bytes reports 8192, 16384 and 20000. An empty file makes no call and
        // still gets the digest of empty input.
        if (progress && !progress(done, total)) return false;
    }
    if (std::ferror(file)) return false;
    uint8_t digest[16];
    Md5Final(digest, context);
    std::string result;
    for (uint8_t b : digest) result += FormatString("%02X", static_cast<unsigned>(b));
    // Assigned only after the whole file was read, so a failed or stopped run leaves the caller's
    // earlier value in place.
    hex = result;
    return true;
}
