// The string-named resources of a module: what the program's resource
// scripts name (layouts, UI definitions, images), not the numbered ones
// that the tool chain adds (version, manifest, icons).
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace ov_test {

inline BOOL CALLBACK CollectStringName(LPWSTR name, LONG_PTR param)
{
    if (!IS_INTRESOURCE(name)) reinterpret_cast<std::vector<std::wstring>*>(param)->push_back(name);
    return TRUE;
}

// The string-named resources of that type.
inline std::vector<std::wstring> ResourceNamesOf(HMODULE module, const wchar_t* type)
{
    std::vector<std::wstring> names;
    ::EnumResourceNamesW(
        module, type, [](HMODULE, LPCWSTR, LPWSTR name, LONG_PTR param) { return CollectStringName(name, param); },
        reinterpret_cast<LONG_PTR>(&names));
    return names;
}

// The string-named resource types.
inline std::vector<std::wstring> ResourceTypesOf(HMODULE module)
{
    std::vector<std::wstring> types;
    ::EnumResourceTypesW(
        module, [](HMODULE, LPWSTR type, LONG_PTR param) { return CollectStringName(type, param); },
        reinterpret_cast<LONG_PTR>(&types));
    return types;
}

}  // namespace ov_test
