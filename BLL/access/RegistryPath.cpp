#include "BLL/access/RegistryPath.h"

#include "base/Handles.h"
#include "base/SubsystemLog.h"

namespace {

struct RootName {
    const wchar_t* prefix;  // the name followed by a backslash
    HKEY root;
};

const RootName kRoots[] = {
    {L"HKEY_CLASSES_ROOT\\", HKEY_CLASSES_ROOT},     {L"HKEY_CURRENT_USER\\", HKEY_CURRENT_USER},
    {L"HKEY_LOCAL_MACHINE\\", HKEY_LOCAL_MACHINE},   {L"HKEY_USERS\\", HKEY_USERS},
    {L"HKEY_CURRENT_CONFIG\\", HKEY_CURRENT_CONFIG},
};

}  // namespace

RegistryPath ParseRegistryPath(const std::wstring& text)
{
    if (text.empty()) return {};
    std::wstring work = text;
    if (work.find(L'\\') == std::wstring::npos) work += L'\\';
    // Only a root at the very start counts: a sub-key that happens to be
    // named after another root must not move the path (and a deletion) there.
    for (const RootName& r : kRoots) {
        const std::wstring prefix = r.prefix;
        if (work.compare(0, prefix.size(), prefix) == 0) return {r.root, work.substr(prefix.size())};
    }
    return {};
}

RegistryPath MakeUserRegistryPath(HKEY root, const std::wstring& path, const std::wstring& userSid)
{
    if (userSid.empty()) return {root, path};
    // An empty path names the hive's root itself: no trailing separator.
    auto below = [&](const std::wstring& base) { return path.empty() ? base : base + L"\\" + path; };
    if (root == HKEY_CURRENT_USER) return {HKEY_USERS, below(userSid)};
    if (root == HKEY_CLASSES_ROOT) return {HKEY_USERS, below(userSid + L"\\Software\\Classes")};
    return {root, path};
}

LSTATUS OpenRegistryKey(HKEY root, const std::wstring& subKey, REGSAM access, HKEY* key, const std::wstring& userSid)
{
    *key = nullptr;
    if (!root) return ERROR_INVALID_HANDLE;
    const RegistryPath where = MakeUserRegistryPath(root, subKey, userSid);
    return RegOpenKeyExW(where.root, where.path.c_str(), 0, access, key);
}

bool RegistryKeyExists(HKEY root, const std::wstring& path, const std::wstring& userSid)
{
    base::UniqueRegKey key;
    return OpenRegistryKey(root, path, KEY_READ | KEY_WOW64_64KEY, key.put(), userSid) == ERROR_SUCCESS;
}

bool RegistryPathExists(const std::wstring& text, const std::wstring& userSid)
{
    const RegistryPath where = ParseRegistryPath(text);
    return RegistryKeyExists(where.root, where.path, userSid);
}

bool DeleteRegistryTree(const RegistryPath& location, const std::wstring& userSid)
{
    // "HKEY_LOCAL_MACHINE" alone parses to an empty path; deleting "the key"
    // would then empty the whole hive.
    if (!location.root || location.path.empty()) return false;

    base::UniqueRegKey key;
    if (OpenRegistryKey(location.root, location.path, KEY_ALL_ACCESS | KEY_WOW64_64KEY, key.put(), userSid) ==
        ERROR_SUCCESS) {
        OV_WIN32_STATUS(bll, warn, location.path, RegDeleteTreeW(key.get(), nullptr));
        key.reset();
    }

    base::UniqueRegKey parent;
    if (OpenRegistryKey(location.root, L"", KEY_ALL_ACCESS | KEY_WOW64_64KEY, parent.put(), userSid) != ERROR_SUCCESS)
        return false;
    const LSTATUS rc = static_cast<LSTATUS>(OV_WIN32_STATUS(
        net, debug, location.path, RegDeleteKeyExW(parent.get(), location.path.c_str(), KEY_WOW64_64KEY, 0)));
    // A predefined root handle is not ours to close; a redirected hive is.
    if (parent.get() == location.root) static_cast<void>(parent.release());
    return rc == ERROR_SUCCESS;
}

std::wstring RegistryRootName(HKEY root)
{
    for (const RootName& r : kRoots) {
        if (r.root == root) {
            std::wstring name = r.prefix;
            name.pop_back();
            return name;
        }
    }
    return {};
}
