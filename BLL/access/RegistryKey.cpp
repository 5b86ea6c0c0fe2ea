/*
 * Opens one key in the constructor and reads sub-key names and string values through that handle.
 * The object stores the root and path as they were asked for, not the location a user SID
 * redirects to. GetFullPath therefore shows the unredirected path, and FromParent needs the SID
 * again to stay in the same user's hive.
 */
#include "BLL/access/RegistryKey.h"

#include "BLL/access/RegistryPath.h"
#include "BLL/access/RegistryValue.h"

#include <iterator>
#include <stdexcept>

CRegistryKey::CRegistryKey(HKEY root, const std::wstring& subKey, REGSAM extraRights, const std::wstring& userSid)
    : root_(root), subKey_(subKey)
{
    const LSTATUS rc = OpenRegistryKey(root, subKey, KEY_READ | KEY_WOW64_64KEY | extraRights, key_.put(), userSid);
    if (rc != ERROR_SUCCESS) {
        key_.reset();
        throw std::runtime_error("failed to open key! error_code: " + std::to_string(rc));
    }
}

CRegistryKey::CRegistryKey(CRegistryKey&& other) noexcept = default;

CRegistryKey::~CRegistryKey() = default;

CRegistryKey CRegistryKey::FromParent(const CRegistryKey& parent, const std::wstring& child,
                                      const std::wstring& userSid)
{
    return CRegistryKey(parent.root_, parent.subKey_ + L"\\" + child, 0, userSid);
}

std::set<std::wstring> CRegistryKey::EnumSubKeys() const
{
    std::set<std::wstring> names;
    // 255 characters is the longest key name the registry allows.
    wchar_t name[257];
    for (DWORD index = 0;; ++index) {
        // The call replaces length with the name's length without its null, so the full buffer
        // size has to be set again each round.
        DWORD length = static_cast<DWORD>(std::size(name));
        if (RegEnumKeyExW(key_.get(), index, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
        names.emplace(name, length);
    }
    return names;
}

std::wstring CRegistryKey::GetFullPath() const
{
    return RegistryRootName(root_) + L"\\" + subKey_;
}

std::wstring CRegistryKey::GetStringValue(const std::wstring& name) const
{
    return CRegistryValue(key_.get(), name).GetString();
}
