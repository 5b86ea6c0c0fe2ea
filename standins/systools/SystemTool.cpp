/*
 * RunRecorded hands the split command line to a tool's function between two log lines; that
 * function matches arguments with Is and StartsWith and answers through PrintText, which converts
 * the text to bytes for Print.
 */
#include "standins/systools/SystemTool.h"

#include "base/Handles.h"
#include "base/TextConvert.h"
#include "standins/common/StandinFiles.h"

#include <windows.h>
#include <shellapi.h>

namespace system_tool {

std::vector<std::wstring> Arguments()
{
    int count = 0;
    // The pointers and their strings share one allocation, so they are copied out before argv
    // goes.
    const base::UniqueLocalMemory<LPWSTR*> argv(::CommandLineToArgvW(::GetCommandLineW(), &count));
    if (!argv) return {};
    return std::vector<std::wstring>(argv.get(), argv.get() + count);
}

bool Is(const std::wstring& argument, const wchar_t* word)
{
    return ::CompareStringOrdinal(argument.c_str(), -1, word, -1, TRUE) == CSTR_EQUAL;
}

bool StartsWith(const std::wstring& argument, const wchar_t* prefix)
{
    const int length = static_cast<int>(wcslen(prefix));
    // The size test comes first: with the prefix "folder=" (7), a 3-character argument fails
    // before 7 characters are compared.
    return argument.size() >= static_cast<size_t>(length) &&
        ::CompareStringOrdinal(argument.c_str(), length, prefix, length, TRUE) == CSTR_EQUAL;
}

void Print(const std::string& bytes)
{
    DWORD written = 0;
    ::WriteFile(::GetStdHandle(STD_OUTPUT_HANDLE), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
}

void PrintText(const std::wstring& text)
{
    Print(base::CodePageFromWide(::GetOEMCP(), text));
}

int RunRecorded(const wchar_t* name, const std::function<int(const std::vector<std::wstring>&)>& run)
{
    const DWORD pid = ::GetCurrentProcessId();
    // Logged before run, so a tool that never returns still leaves its start; the pid pairs both
    // lines.
    standin::LogJson(name, {{"start", pid}, {"cmd", standin::ToUtf8(::GetCommandLineW())}});
    const int code = run(Arguments());
    standin::LogJson(name, {{"exit", pid}, {"code", code}});
    return code;
}

}  // namespace system_tool
