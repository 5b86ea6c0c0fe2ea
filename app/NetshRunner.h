// Runs the Windows tool netsh.exe with a time limit.
//
// netsh is always started from a full path (by default the System32 folder),
// never found through the search path: the program runs elevated, and a
// netsh.exe planted in its folder or the current folder would run with it.
// Tests point NetshOptions::exePath at a fake.
#pragma once

#include <windows.h>

#include <string>

namespace command_interaction {
class CommandInteractor;
}

// Long enough for netsh on a slow machine; a netsh that takes longer is hung.
inline constexpr DWORD kDefaultNetshTimeoutMs = 60000;

struct NetshOptions {
    std::wstring exePath;  // empty: DefaultNetshPath()
    DWORD timeoutMs = kDefaultNetshTimeoutMs;
};

// netsh.exe in the tool locator's System32 folder (ToolLocator.h). Where it
// is not there, the path it would have, so that the start fails; empty when
// the folder is unknown (RunNetsh then starts nothing).
std::wstring DefaultNetshPath();

struct NetshRunResult {
    bool started = false;
    bool timedOut = false;  // ended by us after the time limit
    DWORD exitCode = 0;     // meaningful when started and not timed out

    bool Succeeded() const { return started && !timedOut && exitCode == 0; }
};

// Starts "netsh " + arguments through `runner` (which collects and discards
// the output) and waits up to options.timeoutMs for it to end. A run that
// outlasts the limit is terminated and reported as timed out. The exit code
// (ERROR_TIMEOUT for a hung run) is also left as the thread's last error; a
// run that could not start leaves the reason there.
NetshRunResult RunNetsh(command_interaction::CommandInteractor& runner, const std::wstring& arguments,
                        const NetshOptions& options = {});
