// Helpers of the fake system tools (each its own console program): the
// folder of the running copy, whole-file reads and writes, UTF-8, the
// "key=value" mode file and the calls file beside the copy.
//
// Calls file "<stem>_calls.txt", one line per event, UTF-8:
//   start <tab> pid <tab> the whole command line, exactly as received
//   exit  <tab> pid <tab> the exit code
#pragma once

#include "app/PathSeam.h"
#include "tests/fakes/FakeHang.h"
#include "base/Handles.h"
#include "base/TextConvert.h"

#include <windows.h>
#include <shellapi.h>

#include <map>
#include <utility>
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
    Sleep(ov_test::kFakeHangMs);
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

// The path seam's map (app/PathSeam.h) from the mode file: its
// "map:X:=<folder>" lines send the product's drive paths to the test's
// folders, as the product's own file calls go there (a "map:" line that
// names a folder for itself keeps that folder as it is). Besides, a
// "map:<volume name>=<folder>" line gives a volume without a letter
// ("\\?\Volume{...}\") a folder.
struct PathMap {
    path_seam::DriveFolders drives;
    std::vector<std::pair<std::wstring, std::wstring>> prefixes;
};

inline PathMap ReadPathMap(const std::wstring& modeFile)
{
    PathMap map;
    const std::string text = ReadAll(modeFile);
    map.drives = path_seam::ParseDriveFolders(text);
    for (const auto& [key, value] : ReadModeFile(modeFile))
        if (key.size() > 4 && key.compare(0, 4, "map:") == 0) {
            std::wstring folder = FromUtf8(value);
            while (!folder.empty() && folder.back() == L'\\') folder.pop_back();
            std::wstring prefix = FromUtf8(key.substr(4));
            while (!prefix.empty() && prefix.back() == L'\\') prefix.pop_back();
            // Drive paths are the seam's own (it keeps its folders apart).
            if (!prefix.empty() && !(prefix.size() >= 2 && prefix[1] == L':'))
                map.prefixes.emplace_back(prefix, folder);
        }
    return map;
}

// Doubled backslashes (a runner that escapes them inside quotes) as single
// ones; the two that begin a "\\?\" or UNC path stay.
inline std::wstring CollapseBackslashes(const std::wstring& path)
{
    std::wstring out;
    for (size_t i = 0; i < path.size(); ++i) {
        if (path[i] == L'\\' && i > 1 && path[i - 1] == L'\\') continue;
        out += path[i];
    }
    return out;
}

// Where a path of a command line lives: below a volume prefix (the longest
// that matches, letter case ignored), else through the drive map.
inline std::wstring MapPath(const PathMap& map, const std::wstring& given)
{
    const std::wstring path = CollapseBackslashes(given);
    size_t best = 0;
    const std::wstring* folder = nullptr;
    for (const auto& [prefix, target] : map.prefixes) {
        if (prefix.size() > path.size() || prefix.size() <= best) continue;
        if (CompareStringOrdinal(path.c_str(), static_cast<int>(prefix.size()), prefix.c_str(), -1, TRUE) != CSTR_EQUAL)
            continue;
        if (path.size() > prefix.size() && path[prefix.size()] != L'\\') continue;
        best = prefix.size();
        folder = &target;
    }
    if (folder) return *folder + path.substr(best);
    return path_seam::MapPath(map.drives, path);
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
    const base::UniqueLocalMemory<LPWSTR*> argv(CommandLineToArgvW(GetCommandLineW(), &argc));
    const std::vector<std::wstring> args(argv.get(), argv.get() + (argv ? argc : 0));
    return RecordExit(calls, run(args, mode, dir));
}

}  // namespace fake_tool
