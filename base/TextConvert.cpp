#include "base/TextConvert.h"

#include <windows.h>

#include <climits>

namespace base {

bool WideFromCodePage(unsigned codePage, std::string_view text, std::wstring& out)
{
    if (text.empty()) {
        out.clear();
        return true;
    }
    if (text.size() > INT_MAX) return false;
    const int length = static_cast<int>(text.size());
    const int n = MultiByteToWideChar(codePage, 0, text.data(), length, nullptr, 0);
    if (n <= 0) return false;
    std::wstring result(static_cast<size_t>(n), L'\0');
    if (MultiByteToWideChar(codePage, 0, text.data(), length, result.data(), n) != n) return false;
    out.swap(result);
    return true;
}

bool CodePageFromWide(unsigned codePage, std::wstring_view text, std::string& out)
{
    if (text.empty()) {
        out.clear();
        return true;
    }
    if (text.size() > INT_MAX) return false;
    const int length = static_cast<int>(text.size());
    const int n = WideCharToMultiByte(codePage, 0, text.data(), length, nullptr, 0, nullptr, nullptr);
    if (n <= 0) return false;
    std::string result(static_cast<size_t>(n), '\0');
    if (WideCharToMultiByte(codePage, 0, text.data(), length, result.data(), n, nullptr, nullptr) != n) return false;
    out.swap(result);
    return true;
}

std::wstring WideFromCodePage(unsigned codePage, std::string_view text)
{
    std::wstring out;
    return WideFromCodePage(codePage, text, out) ? out : std::wstring();
}

std::string CodePageFromWide(unsigned codePage, std::wstring_view text)
{
    std::string out;
    return CodePageFromWide(codePage, text, out) ? out : std::string();
}

std::string Utf8FromWide(std::wstring_view wide)
{
    return CodePageFromWide(CP_UTF8, wide);
}

std::wstring WideFromUtf8(std::string_view utf8)
{
    return WideFromCodePage(CP_UTF8, utf8);
}

}  // namespace base
