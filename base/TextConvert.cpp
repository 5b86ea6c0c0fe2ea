/*
 * Converts text between UTF-16 and Windows code pages, with a first call that measures the result
 * and a second that fills a buffer of that size. ToWide does the reading into UTF-16 for all the
 * functions here, and the forms that return a string are thin layers over the bool forms. A result
 * is built in a local string and swapped into `out` last, so a failure halfway leaves the caller's
 * text alone.
 */
#include "base/TextConvert.h"

#include <windows.h>

#include <climits>

namespace base {

namespace {

bool ToWide(unsigned codePage, DWORD flags, std::string_view text, std::wstring& out)
{
    // Windows fails a conversion of length zero, so without this branch empty text would count as
    // refused.
    if (text.empty()) {
        out.clear();
        return true;
    }
    if (text.size() > INT_MAX) return false;
    const int length = static_cast<int>(text.size());
    // The length is passed because a view need not end in a null; n therefore counts no
    // terminator.
    const int n = MultiByteToWideChar(codePage, flags, text.data(), length, nullptr, 0);
    if (n <= 0) return false;
    std::wstring result(static_cast<size_t>(n), L'\0');
    if (MultiByteToWideChar(codePage, flags, text.data(), length, result.data(), n) != n) return false;
    out.swap(result);
    return true;
}

// Turns the two aliases into a real number, so that a comparison with CP_UTF8 also holds where the
// system's ANSI code page is UTF-8: CP_ACP is 0, but GetACP() then gives 65001.
unsigned ActualCodePage(unsigned codePage)
{
    if (codePage == CP_ACP) return GetACP();
    if (codePage == CP_OEMCP) return GetOEMCP();
    return codePage;
}

}  // namespace

bool WideFromCodePage(unsigned codePage, std::string_view text, std::wstring& out)
{
    return ToWide(codePage, 0, text, out);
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

bool ExactCodePageFromWide(unsigned codePage, std::wstring_view text, std::string& out)
{
    if (text.empty()) {
        out.clear();
        return true;
    }
    if (text.size() > INT_MAX) return false;
    const unsigned actual = ActualCodePage(codePage);
    // The Unicode forms take neither the flag nor the default-character
    // report; every character has its own form there.
    const bool unicode = actual == CP_UTF8 || actual == CP_UTF7;
    const DWORD flags = unicode ? 0 : WC_NO_BEST_FIT_CHARS;
    BOOL usedDefault = FALSE;
    BOOL* const reportDefault = unicode ? nullptr : &usedDefault;
    const int length = static_cast<int>(text.size());
    const int n = WideCharToMultiByte(actual, flags, text.data(), length, nullptr, 0, nullptr, reportDefault);
    if (n <= 0 || usedDefault) return false;
    std::string result(static_cast<size_t>(n), '\0');
    if (WideCharToMultiByte(actual, flags, text.data(), length, result.data(), n, nullptr, reportDefault) != n ||
        usedDefault)
        return false;
    // The flag does not reach every look-alike in every code page: only
    // bytes that read back as the same text are the same name.
    std::wstring back;
    // This also covers UTF-8, where no default character is reported: a lone surrogate U+D800 is
    // written as EF BF BD, reads back as U+FFFD and is refused.
    if (!ToWide(actual, 0, result, back) || back != text) return false;
    out.swap(result);
    return true;
}

std::wstring WideFromCodePageByCharacter(unsigned codePage, std::string_view text)
{
    std::wstring out;
    if (ToWide(codePage, MB_ERR_INVALID_CHARS, text, out)) return out;
    const unsigned actual = ActualCodePage(codePage);
    // The system's UTF-8 reader already replaces a bad sequence without
    // taking the byte after it.
    if (actual == CP_UTF8) return WideFromUtf8(text);
    out.clear();
    out.reserve(text.size());
    for (size_t at = 0; at < text.size();) {
        // A lead byte at the very end has no partner, so it is tried alone, fails and becomes
        // U+FFFD.
        const bool lead = at + 1 < text.size() && IsDBCSLeadByteEx(actual, static_cast<BYTE>(text[at]));
        const size_t length = lead ? 2 : 1;
        std::wstring one;
        // In code page 936 the bytes 81 0A are tried as a pair and refused; 81 gives U+FFFD, `at`
        // moves by one, and 0A is then read as a line feed.
        if (ToWide(actual, MB_ERR_INVALID_CHARS, text.substr(at, length), one)) {
            out += one;
            at += length;
        } else {
            out += L'\xFFFD';
            ++at;
        }
    }
    return out;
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
