// An opened registry key in the 64-bit view, optionally in one user's hive.
//
// This is the one registry helper that throws: opening a key that cannot be
// opened raises std::runtime_error("failed to open key! error_code: N").
// Callers that treat a missing key as "absent" catch it.
#pragma once

#include <windows.h>

#include "base/Handles.h"

#include <set>
#include <string>

class CRegistryKey {
public:
    // Opens root\subKey with KEY_READ | KEY_WOW64_64KEY | extraRights (pass
    // KEY_WRITE to write). Throws std::runtime_error when it cannot be opened;
    // the text ends in the Win32 error code (2 for a missing key).
    CRegistryKey(HKEY root, const std::wstring& subKey, REGSAM extraRights = 0, const std::wstring& userSid = {});
    ~CRegistryKey();

    CRegistryKey(const CRegistryKey&) = delete;
    CRegistryKey& operator=(const CRegistryKey&) = delete;
    CRegistryKey(CRegistryKey&& other) noexcept;
    CRegistryKey& operator=(CRegistryKey&&) = delete;

    // The child parent.subKey\child under the same root, opened read-only.
    // Throws as the constructor does.
    static CRegistryKey FromParent(const CRegistryKey& parent, const std::wstring& child,
                                   const std::wstring& userSid = {});

    // The names of the direct sub-keys, ordered by UTF-16 code unit.
    std::set<std::wstring> EnumSubKeys() const;

    // "HKEY_LOCAL_MACHINE\<sub-key>"; the root part is empty for a handle that
    // is not one of the predefined roots.
    std::wstring GetFullPath() const;

    // A string value: REG_SZ as stored, REG_EXPAND_SZ expanded; empty when the
    // value is missing or of another type.
    std::wstring GetStringValue(const std::wstring& name) const;

    HKEY Root() const { return root_; }
    const std::wstring& SubKey() const { return subKey_; }
    // Borrowed: valid while this object lives.
    HKEY Handle() const { return key_.get(); }

private:
    HKEY root_;
    std::wstring subKey_;
    base::UniqueRegKey key_;
};
