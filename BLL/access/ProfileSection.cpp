#include "BLL/access/ProfileSection.h"

#include <windows.h>

namespace {

// What the profile functions strip around keys and values.
bool IsProfileBlank(wchar_t c)
{
    return c == L' ' || c == L'\t' || c == L'\r' || c == L'\n' || c == L'\v' || c == L'\f' || c == 0x1A;
}

std::wstring TrimProfileBlanks(const std::wstring& text)
{
    size_t begin = 0, end = text.size();
    while (begin < end && IsProfileBlank(text[begin])) ++begin;
    while (end > begin && IsProfileBlank(text[end - 1])) --end;
    return text.substr(begin, end - begin);
}

std::wstring WithoutEnclosingQuotes(std::wstring value)
{
    if (value.size() >= 2 && (value.front() == L'"' || value.front() == L'\'') && value.back() == value.front())
        return value.substr(1, value.size() - 2);
    return value;
}

// The section's "key=value" lines, one after the other, each ended by a NUL.
std::wstring SectionText(const std::wstring& path, const wchar_t* section)
{
    // The call cuts a section that does not fit and then returns size - 2.
    for (DWORD size = 32 * 1024; size <= 16 * 1024 * 1024; size *= 4) {
        std::wstring buffer(size, L'\0');
        const DWORD length = GetPrivateProfileSectionW(section, buffer.data(), size, path.c_str());
        if (length + 2 < size) {
            buffer.resize(length);
            return buffer;
        }
    }
    return {};
}

}  // namespace

CProfileSection::CProfileSection(const std::wstring& path, const wchar_t* section)
{
    const std::wstring text = SectionText(path, section);
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find(L'\0', at);
        if (end == std::wstring::npos) end = text.size();
        const std::wstring line = text.substr(at, end - at);
        at = end + 1;
        const size_t equals = line.find(L'=');
        if (equals == std::wstring::npos) {
            // A key without "=": there, but without a value, which hides a
            // later line of the same key as it does from the key's own read.
            entries_.emplace_back(TrimProfileBlanks(line), std::nullopt);
            continue;
        }
        std::wstring key = TrimProfileBlanks(line.substr(0, equals));
        // GetPrivateProfileString's answer fits its caller's 8192 characters.
        std::wstring value = WithoutEnclosingQuotes(TrimProfileBlanks(line.substr(equals + 1))).substr(0, 8191);
        entries_.emplace_back(std::move(key), std::move(value));
    }
}

std::optional<std::wstring> CProfileSection::Value(const wchar_t* key) const
{
    for (const auto& [name, value] : entries_)
        if (CompareStringOrdinal(name.c_str(), static_cast<int>(name.size()), key, -1, TRUE) == CSTR_EQUAL)
            return value;
    return std::nullopt;
}
