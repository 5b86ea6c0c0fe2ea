// One named value of an opened key.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

class CRegistryValue {
public:
    // `key` is borrowed (usually CRegistryKey::Handle()) and must outlive
    // this object. An empty name is the key's default value.
    CRegistryValue(HKEY key, std::wstring name);

    // True when the value exists, whatever its type.
    bool Exists() const;
    // The REG_DWORD value; -1 when it is missing or of another type.
    int32_t GetDword() const;
    // REG_SZ as stored (up to its first null), REG_EXPAND_SZ with its
    // environment variables expanded; empty for other types or a failed read.
    std::wstring GetString() const;

private:
    HKEY key_;
    std::wstring name_;
};
