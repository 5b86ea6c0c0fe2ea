// Helpers of the fake system tools (each its own console program): the
// folder of the running copy, whole-file reads and writes, UTF-8, the
// "key=value" mode file and the calls file beside the copy.
//
// Calls file "<stem>_calls.txt", one line per event, UTF-8:
//   start <tab> pid <tab> the whole command line, exactly as received
//   exit  <tab> pid <tab> the exit code
#pragma once

#include "base/Handles.h"
#include "base/TextConvert.h"

#include <windows.h>
#include <shellapi.h>

#include <map>
#include <string>
#include <vector>

namespace fake_tool {

inline std::wstring ExeDir()
{
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring dir = path;
    return dir.substr(0, dir.find_last_of(L'\\'));
}

// "hang=1": stays until the caller ends it. A caller that never does finds
// it gone after two minutes, past every test's own limit, with code 124.
[[noreturn]] inline void HangUntilEnded()
{
    Sleep(120000);
    ExitProcess(124);
}

inline std::string ToUtf8(const std::wstring& text)
{
    return base::Utf8FromWide(text);
}

inline std::wstring FromUtf8(const std::string& text)
{
    return base::WideFromUtf8(text);
}

inline bool WriteAll(const std::wstring& path, const std::string& bytes, bool append)
{
    const base::UniqueFileHandle f(CreateFileW(path.c_str(), append ? FILE_APPEND_DATA : GENERIC_WRITE,
                                               FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                               append ? OPEN_ALWAYS : CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!f) return false;
    DWORD written = 0;
    const BOOL ok = WriteFile(f.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    return ok && written == bytes.size();
}

inline std::string ReadAll(const std::wstring& path)
{
    const base::UniqueFileHandle f(CreateFileW(path.c_str(), GENERIC_READ,
                                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                               OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!f) return {};
    std::string data;
    char buf[4096];
    DWORD got = 0;
    while (ReadFile(f.get(), buf, sizeof(buf), &got, nullptr) && got > 0) data.append(buf, got);
    return data;
}

// "key=value" lines of the mode file beside the copy (CR and trailing
// blanks dropped); a missing file gives no keys.
inline std::map<std::string, std::string> ReadModeFile(const std::wstring& path)
{
    std::map<std::string, std::string> mode;
    const std::string text = ReadAll(path);
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(pos, end - pos);
        pos = end + 1;
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
        const size_t eq = line.find('=');
        if (eq != std::string::npos) mode[line.substr(0, eq)] = line.substr(eq + 1);
    }
    return mode;
}

inline void RecordStart(const std::wstring& callsFile)
{
    WriteAll(callsFile, "start\t" + std::to_string(GetCurrentProcessId()) + "\t" + ToUtf8(GetCommandLineW()) + "\n",
             true);
}

inline int RecordExit(const std::wstring& callsFile, int code)
{
    WriteAll(callsFile, "exit\t" + std::to_string(GetCurrentProcessId()) + "\t" + std::to_string(code) + "\n", true);
    return code;
}

// Writes to standard output at once (the caller reads it through a pipe).
inline void Print(const std::string& bytes)
{
    DWORD written = 0;
    const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    WriteFile(out, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
}

// The frame of a fake's wmain: records the start, reads "<stem>_mode.txt",
// splits the command line and records the exit code that run(args, mode,
// folder of the copy) returns. args[0] is the program (empty for a command
// line that starts with blanks).
template <typename Run> int RunFake(const std::wstring& stem, const Run& run)
{
    const std::wstring dir = ExeDir();
    const std::wstring calls = dir + L"\\" + stem + L"_calls.txt";
    RecordStart(calls);
    const std::map<std::string, std::string> mode = ReadModeFile(dir + L"\\" + stem + L"_mode.txt");
    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    std::vector<std::wstring> args(argv, argv + argc);
    LocalFree(argv);
    return RecordExit(calls, run(args, mode, dir));
}

}  // namespace fake_tool
