/*
 * Gives tests folders and registry keys of their own and the small file, registry and text helpers
 * to check results with. The scratch classes build their names with UniqueName, create the object
 * in the constructor or throw, and delete it in the destructor through RemoveTree or the registry
 * calls. The registry helpers work in the 64-bit view throughout, so what one creates another can
 * find. The read helpers report failure by their result and do not throw on a missing value.
 */
#include "tests/fakes/TestScratch.h"
#include "base/Handles.h"
#include "base/ModuleLoad.h"
#include "base/TextConvert.h"
#include "tests/fakes/FakeToolCommon.h"

#include <atomic>
#include <stdexcept>
#include <vector>

namespace ov_test {

std::wstring UniqueName(const std::wstring& tag)
{
    // The atomic counter separates names made in the same clock tick, also across threads; the
    // process id separates test processes that run at once.
    static std::atomic<unsigned> counter{0};
    return tag + L"-" + std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(GetTickCount64()) + L"-" +
        std::to_wstring(++counter);
}

ScratchDir::ScratchDir(const std::wstring& tag)
{
    wchar_t temp[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, temp);
    std::wstring base = temp;
    // GetTempPathW ends its result with a backslash, which would double up with the one added
    // below.
    if (!base.empty() && base.back() == L'\\') base.pop_back();
    path_ = base + L"\\ovtest-" + UniqueName(tag);
    // CreateDirectoryW also fails when the folder exists, so a scratch folder never starts with
    // old content. After a throw here the destructor does not run, and nothing is deleted.
    if (!CreateDirectoryW(path_.c_str(), nullptr)) throw std::runtime_error("cannot create a scratch folder");
}

ScratchDir::ScratchDir(const ScratchDir& parent, const std::wstring& name) : path_(parent.Join(name))
{
    if (!CreateDirectoryW(path_.c_str(), nullptr)) throw std::runtime_error("cannot create a scratch folder");
}

ScratchDir::~ScratchDir()
{
    RemoveTree(path_);
}

ScratchRegistryKey::ScratchRegistryKey(const std::wstring& tag)
    : subKey_(L"Software\\OVSysRefitTests\\" + UniqueName(tag))
{
    // Missing parent keys are created along the way, so the shared key above needs no setup.
    if (RegCreateKeyExW(HKEY_CURRENT_USER, subKey_.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                        KEY_ALL_ACCESS | KEY_WOW64_64KEY, nullptr, key_.put(), nullptr) != ERROR_SUCCESS)
        throw std::runtime_error("cannot create a scratch registry key");
}

ScratchRegistryKey::~ScratchRegistryKey()
{
    // The handle is closed first, since a deleted key lingers until its last handle is closed.
    // RegDeleteKeyExW refuses a key that has subkeys, so the tree is emptied before it.
    key_.reset();
    RegDeleteTreeW(HKEY_CURRENT_USER, subKey_.c_str());
    RegDeleteKeyExW(HKEY_CURRENT_USER, subKey_.c_str(), KEY_WOW64_64KEY, 0);
}

std::string ReadFileBytes(const std::wstring& path)
{
    return fake_tool::ReadAll(path);
}

bool WriteFileBytes(const std::wstring& path, const std::string& bytes)
{
    // Share mode 0 keeps others from opening the file while it is half written. CREATE_ALWAYS
    // drops the old content, so shorter bytes leave no tail of the previous text.
    base::UniqueFileHandle f(
        CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!f) return false;
    DWORD written = 0;
    const BOOL ok = WriteFile(f.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    return ok && written == bytes.size();
}

bool FileExists(const std::wstring& path)
{
    const DWORD a = GetFileAttributesW(path.c_str());
    return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

std::vector<std::wstring> FolderNames(const std::wstring& folder)
{
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW found{};
    const base::UniqueFindHandle find(FindFirstFileW((folder + L"\\*").c_str(), &found));
    if (!find) return names;
    // FindFirstFileW has already delivered the first entry, hence the test at the end of the loop.
    do {
        if (wcscmp(found.cFileName, L".") != 0 && wcscmp(found.cFileName, L"..") != 0) names.push_back(found.cFileName);
    } while (FindNextFileW(find.get(), &found));
    return names;
}

bool DirExists(const std::wstring& path)
{
    const DWORD a = GetFileAttributesW(path.c_str());
    // INVALID_FILE_ATTRIBUTES is 0xFFFFFFFF and has the directory bit set, so without the first
    // test a missing path would count as a folder.
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

bool RemoveTree(const std::wstring& path)
{
    WIN32_FIND_DATAW fd;
    base::UniqueFindHandle find(FindFirstFileW((path + L"\\*").c_str(), &fd));
    if (find) {
        do {
            const std::wstring name = fd.cFileName;
            if (name == L"." || name == L"..") continue;
            const std::wstring child = path + L"\\" + name;
            if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
                RemoveTree(child);
            } else {
                // DeleteFileW refuses a read-only file, so the attribute is cleared first.
                SetFileAttributesW(child.c_str(), FILE_ATTRIBUTE_NORMAL);
                DeleteFileW(child.c_str());
            }
        } while (FindNextFileW(find.get(), &fd));
        // An open search handle keeps the folder in use, and RemoveDirectoryW below would not get
        // rid of it.
        find.reset();
    }
    SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);  // a read-only folder too
    RemoveDirectoryW(path.c_str());
    // Failures on single entries are not tracked: an entry left behind keeps its folder from being
    // removed, which shows here. A path that never existed gives true.
    return GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES;
}

std::string ToUtf8(const std::wstring& text)
{
    return base::Utf8FromWide(text);
}

std::wstring FromUtf8(const std::string& text)
{
    return base::WideFromUtf8(text);
}

bool ReadRegString(HKEY root, const std::wstring& subKey, const std::wstring& name, std::wstring& value)
{
    DWORD bytes = 0;
    if (RegGetValueW(root, subKey.c_str(), name.c_str(), RRF_RT_REG_SZ | RRF_SUBKEY_WOW6464KEY, nullptr, nullptr,
                     &bytes) != ERROR_SUCCESS)
        return false;
    // The first call only asks for the size in bytes, terminator included: "ab" needs 6, which
    // makes 3 + 1 elements.
    std::vector<wchar_t> buf(bytes / sizeof(wchar_t) + 1, L'\0');
    if (RegGetValueW(root, subKey.c_str(), name.c_str(), RRF_RT_REG_SZ | RRF_SUBKEY_WOW6464KEY, nullptr, buf.data(),
                     &bytes) != ERROR_SUCCESS)
        return false;
    value = buf.data();
    return true;
}

bool ReadRegDword(HKEY root, const std::wstring& subKey, const std::wstring& name, DWORD& value)
{
    DWORD size = sizeof(value);
    // A value of another registry type fails here and is not converted.
    return RegGetValueW(root, subKey.c_str(), name.c_str(), RRF_RT_REG_DWORD | RRF_SUBKEY_WOW6464KEY, nullptr, &value,
                        &size) == ERROR_SUCCESS;
}

bool RegKeyExists(HKEY root, const std::wstring& subKey)
{
    base::UniqueRegKey key;
    return RegOpenKeyExW(root, subKey.c_str(), 0, KEY_READ | KEY_WOW64_64KEY, key.put()) == ERROR_SUCCESS;
}

std::vector<std::wstring> SplitLines(const std::wstring& text)
{
    std::vector<std::wstring> lines;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find(L'\n', pos);
        if (end == std::wstring::npos) end = text.size();
        // Empty lines are kept, unlike in StandinFolder::LogLines: "a\n\nb" gives three. A final
        // LF adds no empty line, and a CR stays on its line.
        lines.push_back(text.substr(pos, end - pos));
        pos = end + 1;
    }
    return lines;
}

std::wstring HostPathToDos(const std::string& hostPath)
{
    using ToDos = wchar_t*(__cdecl*)(const char*);
    // Wine's kernel32 exports this function, which knows the prefix's drive mappings. Its result
    // comes from the process heap, so it is copied and then freed with HeapFree.
    const auto toDos = base::FindLoadedExport<ToDos>(L"kernel32.dll", "wine_get_dos_file_name");
    if (toDos) {
        if (wchar_t* dos = toDos(hostPath.c_str())) {
            std::wstring path = dos;
            HeapFree(GetProcessHeap(), 0, dos);
            return path;
        }
    }
    // Without an answer from Wine the path is taken to lie on drive Z:, so "/tmp/a" becomes
    // "Z:\tmp\a".
    std::wstring path = L"Z:" + FromUtf8(hostPath);
    for (wchar_t& c : path)
        if (c == L'/') c = L'\\';
    return path;
}

}  // namespace ov_test
