/*
 * Reads registry strings through a key held by the object, choosing the 32-bit or 64-bit view from
 * the native processor and the key's path. The constructor or Key opens the key and GetSz then
 * reads the value named at construction. Failures are thrown as CRegistryExError, except that a
 * missing value reads as an empty string.
 */
#include "app/RegistryEx.h"

#include "app/StringUtil.h"
#include "base/ModuleLoad.h"

#include <cwctype>
#include <vector>

WORD NativeProcessorArchitecture()
{
    SYSTEM_INFO info = {};
    using GetNativeSystemInfoFn = void(WINAPI*)(LPSYSTEM_INFO);
    // Under WOW64 GetSystemInfo describes the emulated 32-bit processor, so it serves only when
    // the native call is not found.
    const auto fn = base::FindLoadedExport<GetNativeSystemInfoFn>(L"kernel32.dll", "GetNativeSystemInfo");
    if (fn)
        fn(&info);
    else
        GetSystemInfo(&info);
    return info.wProcessorArchitecture;
}

REGSAM AccessMaskFor(REGSAM mask, const std::wstring& subKey, bool use64View, WORD nativeArchitecture)
{
    if (!use64View) return mask;
    if (nativeArchitecture != PROCESSOR_ARCHITECTURE_AMD64 && nativeArchitecture != PROCESSOR_ARCHITECTURE_IA64)
        return mask;
    std::wstring lower = subKey;
    for (wchar_t& c : lower) c = static_cast<wchar_t>(std::towlower(c));
    // The searched name has 11 characters, so a shorter path cannot hold it. A path such as
    // SOFTWARE\WOW6432Node\X gets the 32-bit view, in any letter case.
    if (lower.size() > 10 && lower.find(L"wow6432node") != std::wstring::npos) return mask | KEY_WOW64_32KEY;
    return mask | KEY_WOW64_64KEY;
}

CRegistryEx::CRegistryEx(HKEY root, const std::wstring& subKey, const std::wstring& valueName, bool use64View)
    : root_(root), valueName_(valueName), use64View_(use64View)
{
    if (!subKey.empty()) Key(subKey);
}

CRegistryEx::~CRegistryEx()
{
    Close();
}

void CRegistryEx::Close()
{
    key_.reset();
}

REGSAM CRegistryEx::AccessMask(REGSAM mask, const std::wstring& subKey) const
{
    return AccessMaskFor(mask, subKey, use64View_, NativeProcessorArchitecture());
}

void CRegistryEx::Key(const std::wstring& subKey)
{
    // The old key goes first, so after a failed Key the object holds none and GetSz throws.
    Close();
    base::UniqueRegKey opened;
    LONG status = RegOpenKeyExW(root_, subKey.c_str(), 0, AccessMask(KEY_READ | KEY_WRITE, subKey), opened.put());
    // An account without write access can still read; the status thrown below is that of this
    // second try.
    if (status != ERROR_SUCCESS)
        status = RegOpenKeyExW(root_, subKey.c_str(), 0, AccessMask(KEY_READ, subKey), opened.put());
    if (status != ERROR_SUCCESS)
        throw CRegistryExError(
            FormatString("Err:%d,%s,%s", static_cast<int>(status), WideToOem(subKey).c_str(), "CRegistryEx::Key"));
    key_ = std::move(opened);
}

std::wstring CRegistryEx::GetSz()
{
    const std::string name = WideToOem(valueName_);
    if (!key_) throw CRegistryExError(FormatString("Err:hKey is null,%s,%s", name.c_str(), "CRegistryEx::GetSz"));
    DWORD type = 0;
    DWORD size = 0;
    LONG status = RegQueryValueExW(key_.get(), valueName_.c_str(), nullptr, &type, nullptr, &size);
    if (status == ERROR_FILE_NOT_FOUND) return {};
    if (status != ERROR_SUCCESS)
        throw CRegistryExError(
            FormatString("Err:%d,%s,%s", static_cast<int>(status), name.c_str(), "CRegistryEx::GetSz"));
    if (type != REG_SZ && type != REG_EXPAND_SZ && type != REG_MULTI_SZ)
        throw CRegistryExError(
            FormatString("Err:type not match(%d),%s,%s", static_cast<int>(type), name.c_str(), "CRegistryEx::GetSz"));
    // One spare character: stored strings need not be terminated.
    std::vector<wchar_t> data(size / 2 + 1, L'\0');
    // The spare character is left out of the size offered: a 10-byte value gets 6 characters of
    // buffer but only 10 bytes to fill. A value that grew since the size query fails here and
    // throws.
    DWORD bytes = static_cast<DWORD>((data.size() - 1) * sizeof(wchar_t));
    status =
        RegQueryValueExW(key_.get(), valueName_.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(data.data()), &bytes);
    if (status != ERROR_SUCCESS)
        throw CRegistryExError(
            FormatString("Err:%d,%s,%s", static_cast<int>(status), name.c_str(), "CRegistryEx::GetSz"));
    data.back() = L'\0';
    // Copying stops at the first zero, so a REG_MULTI_SZ value yields only its first string;
    // REG_EXPAND_SZ text comes back unexpanded.
    return std::wstring(data.data());
}
