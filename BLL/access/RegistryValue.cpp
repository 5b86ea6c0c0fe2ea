#include "BLL/access/RegistryValue.h"

#include <vector>

namespace {

// Reads a string value without expansion. The buffer gets room for one more
// character than stored, so a value written without its terminating null
// still reads.
bool ReadRawString(HKEY key, const std::wstring& name, DWORD storedBytes, DWORD flags, std::wstring& out)
{
    std::vector<wchar_t> buffer(storedBytes / sizeof(wchar_t) + 2, L'\0');
    DWORD bytes = static_cast<DWORD>(buffer.size() * sizeof(wchar_t));
    if (RegGetValueW(key, nullptr, name.c_str(), flags, nullptr, buffer.data(), &bytes) != ERROR_SUCCESS) return false;
    out.assign(buffer.data());
    return true;
}

}  // namespace

CRegistryValue::CRegistryValue(HKEY key, std::wstring name) : key_(key), name_(std::move(name))
{
}

bool CRegistryValue::Exists() const
{
    return RegGetValueW(key_, nullptr, name_.c_str(), RRF_RT_ANY, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
}

int32_t CRegistryValue::GetDword() const
{
    DWORD value = 0;
    DWORD size = sizeof(value);
    if (RegGetValueW(key_, nullptr, name_.c_str(), RRF_RT_REG_DWORD, nullptr, &value, &size) != ERROR_SUCCESS)
        return -1;
    return static_cast<int32_t>(value);
}

std::wstring CRegistryValue::GetString() const
{
    DWORD type = 0;
    DWORD bytes = 0;
    if (RegQueryValueExW(key_, name_.c_str(), nullptr, &type, nullptr, &bytes) != ERROR_SUCCESS) return {};

    std::wstring text;
    if (type == REG_SZ) {
        if (!ReadRawString(key_, name_, bytes, RRF_RT_REG_SZ, text)) return {};
        return text;
    }
    if (type != REG_EXPAND_SZ) return {};

    // Read it unexpanded and expand here: letting RegGetValueW expand would
    // need a buffer of the unknown expanded size.
    if (!ReadRawString(key_, name_, bytes, RRF_RT_REG_EXPAND_SZ | RRF_NOEXPAND, text)) return {};
    const DWORD needed = ExpandEnvironmentStringsW(text.c_str(), nullptr, 0);
    if (needed == 0) return text;
    std::vector<wchar_t> expanded(needed + 1, L'\0');
    const DWORD written = ExpandEnvironmentStringsW(text.c_str(), expanded.data(), needed + 1);
    if (written == 0 || written > needed + 1) return text;
    return expanded.data();
}
