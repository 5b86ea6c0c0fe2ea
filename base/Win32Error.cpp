/*
 * Builds log text for Windows error codes and names for ShellExecuteW's failures. Win32ErrorText
 * picks a message source, asks FormatMessageW for English text and puts the full code in front, so
 * even a code without a message can be identified.
 */
#include "base/Win32Error.h"

#include "base/TextConvert.h"

#include <shellapi.h>

#include <cstdio>

namespace base {

namespace {

// Codes of a few system components carry their text in the component's own
// module rather than the system table.
HMODULE MessageModule(DWORD code)
{
    // The mask drops the top three bits, so 0x80042405 gives 0x00040000 and matches.
    // GetModuleHandleW finds a module only if it is already loaded; otherwise null leaves the
    // system table as the one source.
    if ((code & 0x1FFF0000) == 0x00040000) return GetModuleHandleW(L"vdsutil.dll");
    if ((code & 0x1FFF0000) == 0x01420000) return GetModuleHandleW(L"wimgapi.dll");
    if ((code & 0x1FFF0000) == 0 && code >= 12000 && code <= 12190) return GetModuleHandleW(L"wininet.dll");
    return nullptr;
}

std::string Prefix(DWORD code)
{
    char prefix[16];
    snprintf(prefix, sizeof(prefix), "[0x%08lX]", static_cast<unsigned long>(code));
    return prefix;
}

}  // namespace

std::string Win32ErrorText(DWORD code)
{
    // Must come before the lookups, which can change the last error; its destructor restores the
    // value on every return path.
    LastErrorKeeper keep;
    HMODULE module = MessageModule(code);
    wchar_t message[256];
    const DWORD flags =
        FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS | (module ? FORMAT_MESSAGE_FROM_HMODULE : 0);
    // Only the low 16 bits are looked up: 0x80070005 finds the text of error 5, while the prefix
    // still shows the whole code.
    const DWORD got = FormatMessageW(flags, module, code & 0xFFFF, MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US),
                                     message, 256, nullptr);
    if (got == 0) {
        const DWORD why = GetLastError();
        if (why == ERROR_SUCCESS) return Prefix(code) + " (No Windows Error String)";
        if (why == ERROR_MR_MID_NOT_FOUND || why == ERROR_MUI_FILE_NOT_FOUND || why == ERROR_MUI_FILE_NOT_LOADED)
            return Prefix(code) + " (NB: This system was unable to provide an English error message)";
        // Characters 1 to 10 of the prefix are the number without its brackets, as in 0x0000007A.
        return Prefix(code) + " (FormatMessage error code " + Prefix(why).substr(1, 10) + ")";
    }
    std::string text = Prefix(code) + " " + Utf8FromWide(std::wstring_view(message, got));
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.pop_back();
    return text;
}

// The names are string literals, so the caller may keep the pointer and must not free it.
const char* ShellExecuteAnswerName(INT_PTR answer) noexcept
{
    switch (answer) {
    case 0:
        return "out of memory or resources";
    case SE_ERR_FNF:
        return "SE_ERR_FNF";
    case SE_ERR_PNF:
        return "SE_ERR_PNF";
    case ERROR_BAD_FORMAT:
        return "ERROR_BAD_FORMAT";
    case SE_ERR_ACCESSDENIED:
        return "SE_ERR_ACCESSDENIED";
    case SE_ERR_OOM:
        return "SE_ERR_OOM";
    case SE_ERR_SHARE:
        return "SE_ERR_SHARE";
    case SE_ERR_ASSOCINCOMPLETE:
        return "SE_ERR_ASSOCINCOMPLETE";
    case SE_ERR_DDETIMEOUT:
        return "SE_ERR_DDETIMEOUT";
    case SE_ERR_DDEFAIL:
        return "SE_ERR_DDEFAIL";
    case SE_ERR_DDEBUSY:
        return "SE_ERR_DDEBUSY";
    case SE_ERR_NOASSOC:
        return "SE_ERR_NOASSOC";
    case SE_ERR_DLLNOTFOUND:
        return "SE_ERR_DLLNOTFOUND";
    default:
        return "unknown answer";
    }
}

}  // namespace base
