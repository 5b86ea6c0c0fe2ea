// Process utilities: starting a program as the user at the console, waiting
// for a program and everything it starts, and two version probes.
//
//     HANDLE process = CreateProcessAsConsoleUser(L"\"C:\\tools\\x.exe\" /y");
//     if (!process)
//         return GetLastError();
//     // on a worker thread: blocks until the tool and its descendants end
//     bool allEnded = WaitProcessTreeInJob(process, [&] { return !cancelled; });
//
// WaitProcessTreeInJob takes ownership of the handle. When the keep-waiting
// callable answers false, the wait gives up and every process of the tree
// still running is ended.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// The system calls behind CreateProcessAsConsoleUser, replaceable by tests
// (the console user's token cannot be had under test).
struct ConsoleUserApi {
    std::function<DWORD()> activeConsoleSessionId;
    std::function<BOOL(ULONG session, HANDLE* token)> queryUserToken;
    std::function<BOOL(void** environment, HANDLE token, BOOL inherit)> createEnvironmentBlock;
    std::function<BOOL(void* environment)> destroyEnvironmentBlock;
    std::function<BOOL(HANDLE token, wchar_t* commandLine, DWORD flags, void* environment, STARTUPINFOW* startup,
                       PROCESS_INFORMATION* info)>
        createProcessAsUser;
};

// WTSGetActiveConsoleSessionId, WTSQueryUserToken, CreateEnvironmentBlock,
// DestroyEnvironmentBlock and CreateProcessAsUserW.
const ConsoleUserApi& SystemConsoleUserApi();

// Starts `commandLine` as the user at the console, with that user's own
// token (not its elevated linked token) and environment; without that token
// or environment, as this program's user with this program's environment.
// Returns the process handle (the caller owns it), or null with GetLastError
// left as the failing call set it.
HANDLE CreateProcessAsConsoleUser(const std::wstring& commandLine);
HANDLE CreateProcessAsConsoleUser(const std::wstring& commandLine, const ConsoleUserApi& api);

// Puts the process into a new kill-on-close job and waits until the job is
// empty: true when every process of the tree has ended; false when the
// handle is null, no job could be made, or `keepWaiting` (asked about once a
// second) answered false. Closes the process handle. Closing the job on the
// way out ends whatever still runs in it.
bool WaitProcessTreeInJob(HANDLE process, const std::function<bool()>& keepWaiting);

// Appends the ids of the processes in the job; returns how many there are,
// 0 when none or when the query fails. The list is as long as it needs to be.
int GetJobProcessIds(HANDLE job, std::vector<uint32_t>& ids);

// The major version RtlGetVersion reports (10 on Windows 10 and 11); 0 when
// the entry point is missing.
int GetOsMajorVersion();
// 64 on AMD64 and IA64, else 32 (ARM64 included).
int GetOsBitness();
int BitnessOfArchitecture(WORD processorArchitecture);
