// What the stand-ins of Windows' own tools (dism, bcdedit, netsh, shutdown)
// share. The run command places them where Windows keeps those tools, in
// its prefix's System32, so that the program finds them as on a PC; each
// does for the program's commands what the tool does, on the files a
// demo's machine has, and nothing that would touch the host.
//
// Every start is recorded in "<name>.standin.log" in the stand-ins' folder
// (standins/common/StandinFiles.h), one JSON line at the start and one at
// the end:
//   {"start": <pid>, "cmd": "<the whole command line as received>"}
//   {"exit": <pid>, "code": N}
// Without that folder nothing is recorded.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace system_tool {

// The command line split as the C runtime splits it; [0] is the program.
std::vector<std::wstring> Arguments();

// Case-insensitive comparison of a whole argument, and of its start.
bool Is(const std::wstring& argument, const wchar_t* word);
bool StartsWith(const std::wstring& argument, const wchar_t* prefix);

// Writes to standard output at once: the caller reads it through a pipe
// while the tool runs.
void Print(const std::string& bytes);
// The text in the console's code page (the OEM one), as Windows' tools
// print it into a pipe.
void PrintText(const std::wstring& text);

// Records the start, runs `run` and records its exit code, which it returns.
int RunRecorded(const wchar_t* name, const std::function<int(const std::vector<std::wstring>&)>& run);

}  // namespace system_tool
