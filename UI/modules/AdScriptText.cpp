#include "UI/modules/AdScriptText.h"

#include <cwchar>

std::wstring EscapeJsString(const std::wstring& text)
{
    std::wstring out;
    out.reserve(text.size());
    for (wchar_t c : text) {
        switch (c) {
        case L'\\':
            out += L"\\\\";
            break;
        case L'\'':
            out += L"\\'";
            break;
        case L'"':
            out += L"\\\"";
            break;
        case L'\n':
            out += L"\\n";
            break;
        case L'\r':
            out += L"\\r";
            break;
        case L'\t':
            out += L"\\t";
            break;
        default:
            // Other control characters, the two line separators JavaScript
            // also ends a line at, and "<" (no "</script>" in a page).
            if (c < 0x20 || c == 0x2028 || c == 0x2029 || c == L'<' || c == L'>') {
                wchar_t escape[8];
                std::swprintf(escape, 8, L"\\u%04x", static_cast<unsigned>(c));
                out += escape;
            } else {
                out += c;
            }
        }
    }
    return out;
}

std::wstring AdStatusScript(const std::wstring& text)
{
    return L"adStatus('" + EscapeJsString(text) + L"')";
}

std::wstring AdTaskStatusScript(int id, const std::wstring& text)
{
    return L"adStatus('" + std::to_wstring(id) + L";" + EscapeJsString(text) + L"')";
}
