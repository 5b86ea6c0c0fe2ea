// Stand-in of Windows' dism.exe for the two commands the program gives it,
// on the images a demo's machine has: ZIP archives
// (standins/common/ZipArchive.h), as the service emulator's small WinPE
// image is.
//
//   /mount-image /imagefile:W /index:1 /mountdir:D
//       unpacks W into the empty folder D and registers the mount where
//       dism does, as a sub-key of HKLM\SOFTWARE\Microsoft\WIMMount\Mounted
//       Images with its "Mount Path", "Image Path" and "Image Index";
//   /unmount-image /mountdir:D /commit (or /discard)
//       with /commit packs D back into its image as the image's whole new
//       content, then empties D and removes the registration.
//
// It prints what dism prints: the banner, a heading per phase, the progress
// bar redrawn after carriage returns (the commit's two phases, saving and
// unmounting, each up to 100 %), and the closing line; a failure prints
// "Error: N" and its text and ends with N.
#include "standins/systools/SystemTool.h"

#include "base/Handles.h"
#include "standins/common/ZipArchive.h"

#include <windows.h>
#include <objbase.h>

#include <cstdio>
#include <optional>

namespace {

using system_tool::Is;
using system_tool::StartsWith;

constexpr wchar_t kMountedImages[] = L"SOFTWARE\\Microsoft\\WIMMount\\Mounted Images";

void Piece(const std::string& text)
{
    system_tool::Print(text);
    // The reader sees the output come in pieces, as from the real tool.
    Sleep(20);
}

// The bar as dism draws it: 58 cells, "=" up to the percentage, the number
// right-aligned in the middle.
std::string Bar(double percent)
{
    std::string cells(58, ' ');
    const int filled = static_cast<int>(58 * percent / 100.0 + 0.5);
    for (int i = 0; i < filled && i < 58; ++i) cells[i] = '=';
    char number[16];
    snprintf(number, sizeof number, "%.1f%%", percent);
    const std::string text = number;
    cells.replace(32 - text.size(), text.size(), text);
    return "[" + cells + "]";
}

void Progress(std::initializer_list<double> steps)
{
    for (double p : steps) Piece("\r" + Bar(p));
    Piece("\r\n");
}

int Error(int code, const char* text)
{
    Piece("\r\nError: " + std::to_string(code) + "\r\n\r\n" + text + "\r\n");
    return code;
}

std::wstring Value(const std::vector<std::wstring>& args, const wchar_t* prefix)
{
    for (const std::wstring& a : args)
        if (StartsWith(a, prefix)) return a.substr(wcslen(prefix));
    return {};
}

bool Has(const std::vector<std::wstring>& args, const wchar_t* word)
{
    for (const std::wstring& a : args)
        if (Is(a, word)) return true;
    return false;
}

std::wstring WithoutTrailingSlash(std::wstring path)
{
    while (path.size() > 3 && path.back() == L'\\') path.pop_back();
    return path;
}

std::wstring RegText(HKEY key, const wchar_t* name)
{
    wchar_t buffer[MAX_PATH * 2] = {};
    DWORD bytes = sizeof buffer - sizeof(wchar_t);
    DWORD type = 0;
    if (::RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &bytes) != ERROR_SUCCESS ||
        type != REG_SZ)
        return {};
    return buffer;
}

void SetRegText(HKEY key, const wchar_t* name, const std::wstring& value)
{
    ::RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                     static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
}

struct Mount {
    std::wstring key;  // the sub-key's name
    std::wstring image;
};

// The registered mount at `folder`, if any.
std::optional<Mount> FindMount(const std::wstring& folder)
{
    base::UniqueRegKey root;
    if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, kMountedImages, 0, KEY_READ | KEY_WOW64_64KEY, root.put()) != ERROR_SUCCESS)
        return std::nullopt;
    wchar_t name[256];
    for (DWORD i = 0;; ++i) {
        DWORD length = 256;
        if (::RegEnumKeyExW(root.get(), i, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
        base::UniqueRegKey mount;
        if (::RegOpenKeyExW(root.get(), name, 0, KEY_READ | KEY_WOW64_64KEY, mount.put()) != ERROR_SUCCESS) continue;
        if (Is(WithoutTrailingSlash(RegText(mount.get(), L"Mount Path")), folder.c_str()))
            return Mount{name, RegText(mount.get(), L"Image Path")};
    }
    return std::nullopt;
}

bool RegisterMount(const std::wstring& folder, const std::wstring& image)
{
    GUID guid{};
    wchar_t name[40] = {};
    if (FAILED(::CoCreateGuid(&guid)) || ::StringFromGUID2(guid, name, 40) == 0) return false;
    base::UniqueRegKey mount;
    if (::RegCreateKeyExW(HKEY_LOCAL_MACHINE, (std::wstring(kMountedImages) + L"\\" + name).c_str(), 0, nullptr, 0,
                          KEY_WRITE | KEY_WOW64_64KEY, nullptr, mount.put(), nullptr) != ERROR_SUCCESS)
        return false;
    SetRegText(mount.get(), L"Mount Path", folder);
    SetRegText(mount.get(), L"Image Path", image);
    const DWORD index = 1;
    ::RegSetValueExW(mount.get(), L"Image Index", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&index), sizeof index);
    return true;
}

void UnregisterMount(const Mount& mount)
{
    ::RegDeleteKeyExW(HKEY_LOCAL_MACHINE, (std::wstring(kMountedImages) + L"\\" + mount.key).c_str(), KEY_WOW64_64KEY,
                      0);
}

bool IsEmptyFolder(const std::wstring& folder)
{
    WIN32_FIND_DATAW found;
    const base::UniqueFindHandle find(::FindFirstFileW((folder + L"\\*").c_str(), &found));
    if (!find) return true;
    do {
        const std::wstring name = found.cFileName;
        if (name != L"." && name != L"..") return false;
    } while (::FindNextFileW(find.get(), &found));
    return true;
}

int MountImage(const std::vector<std::wstring>& args)
{
    const std::wstring image = Value(args, L"/imagefile:");
    const std::wstring folder = WithoutTrailingSlash(Value(args, L"/mountdir:"));
    const std::wstring index = Value(args, L"/index:");
    if (image.empty() || folder.empty() || (!index.empty() && index != L"1"))
        return Error(87, "The parameter is incorrect.");
    if (!zip_archive::IsFile(image)) return Error(2, "The system cannot find the file specified.");
    std::string bytes, why;
    std::vector<zip_archive::Entry> entries;
    if (!zip_archive::ReadFile(image, bytes) || !zip_archive::ReadArchive(bytes, entries, why))
        return Error(11, "An attempt was made to load a program with an incorrect format.");
    if (!zip_archive::IsFolder(folder)) return Error(3, "The system cannot find the path specified.");
    if (FindMount(folder)) return Error(183, "The mount folder is in use already.");
    if (!IsEmptyFolder(folder)) return Error(145, "The directory is not empty.");
    Piece("Mounting image\r\n");
    Progress({5.0, 27.4, 61.7, 100.0});
    for (const zip_archive::Entry& e : entries)
        if (!zip_archive::ExtractEntry(e, folder)) return Error(5, "Access is denied.");
    if (!RegisterMount(folder, image)) return Error(5, "Access is denied.");
    Piece("The operation completed successfully.\r\n");
    return 0;
}

int UnmountImage(const std::vector<std::wstring>& args)
{
    const std::wstring folder = WithoutTrailingSlash(Value(args, L"/mountdir:"));
    const bool commit = Has(args, L"/commit");
    if (folder.empty() || commit == Has(args, L"/discard")) return Error(87, "The parameter is incorrect.");
    if (!zip_archive::IsFolder(folder)) return Error(3, "The system cannot find the path specified.");
    const std::optional<Mount> mount = FindMount(folder);
    if (!mount) return Error(87, "No image is mounted at the specified folder.");
    if (commit) {
        Piece("Saving image\r\n");
        Progress({12.3, 38.9, 100.0});
        std::vector<zip_archive::Entry> entries;
        if (!zip_archive::CollectFolder(folder, "", entries) ||
            !zip_archive::WriteFile(mount->image, zip_archive::WriteArchive(entries)))
            return Error(5, "Access is denied.");
    }
    Piece("Unmounting image\r\n");
    Progress({25.0, 73.1, 100.0});
    zip_archive::EmptyFolder(folder);
    UnregisterMount(*mount);
    Piece("The operation completed successfully.\r\n");
    return 0;
}

int Run(const std::vector<std::wstring>& args)
{
    Piece("\r\nDeployment Image Servicing and Management tool\r\n");
    Piece("Version: 10.0.19041.3636\r\n\r\n");
    if (Has(args, L"/mount-image") || Has(args, L"/mount-wim")) return MountImage(args);
    if (Has(args, L"/unmount-image") || Has(args, L"/unmount-wim")) return UnmountImage(args);
    return Error(87, "The option is unknown.");
}

}  // namespace

int wmain()
{
    return system_tool::RunRecorded(L"dism", Run);
}
