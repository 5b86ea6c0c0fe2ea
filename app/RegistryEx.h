// Reads string values of a registry key opened in an explicit 32-bit or
// 64-bit view. Failures throw CRegistryExError, whose what() is a narrow
// (OEM code page) text beginning with "Err:".
#pragma once

#include <windows.h>

#include "base/Handles.h"

#include <stdexcept>
#include <string>

class CRegistryExError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class CRegistryEx {
public:
    // Opens `subKey` at once when it is not empty.
    CRegistryEx(HKEY root, const std::wstring& subKey, const std::wstring& valueName, bool use64View);
    virtual ~CRegistryEx();
    CRegistryEx(const CRegistryEx&) = delete;
    CRegistryEx& operator=(const CRegistryEx&) = delete;

    // Opens `subKey` below the root (read-write, else read-only); throws.
    void Key(const std::wstring& subKey);
    // The REG_SZ / REG_EXPAND_SZ (unexpanded) / first REG_MULTI_SZ string of
    // the value named by valueName(); empty when the value is missing; throws.
    std::wstring GetSz();
    // `mask` plus the view flag the subkey needs (see AccessMaskFor).
    REGSAM AccessMask(REGSAM mask, const std::wstring& subKey) const;

    void SetValueName(const std::wstring& name) { valueName_ = name; }
    const std::wstring& valueName() const { return valueName_; }
    HKEY key() const { return key_.get(); }

private:
    void Close();

    base::UniqueRegKey key_;
    HKEY root_ = HKEY_LOCAL_MACHINE;
    std::wstring valueName_;
    bool use64View_ = true;
};

// The view rule, apart from the machine: with the switch off or on a 32-bit
// processor (`nativeArchitecture` other than AMD64 or IA-64) the mask is
// unchanged; a subkey longer than 10 characters naming wow6432node (any case)
// gets KEY_WOW64_32KEY, any other KEY_WOW64_64KEY.
REGSAM AccessMaskFor(REGSAM mask, const std::wstring& subKey, bool use64View, WORD nativeArchitecture);
// The native processor architecture (PROCESSOR_ARCHITECTURE_*).
WORD NativeProcessorArchitecture();
