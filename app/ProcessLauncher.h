// Starts one program visibly and, when destroyed, waits a bounded time for it
// to end before letting it go.
//
//     CProcessLauncher launcher;
//     int rc = launcher.Run(L"KrSetupLoading.exe", {L"--pid", std::to_wstring(pid)});
//     // 0 started, kLaunchFileNotFound (-23), kLaunchFailed (-22)
//
// The command line is the path and the arguments joined by single blanks,
// unquoted: pass a path or an argument that may hold a blank through
// command_interaction::QuoteArgument (CommandLineQuote.h) first. The program
// is found by the usual process-creation search, which starts in this
// program's folder; the application-name form names the file by full path
// instead and keeps the command line as it is.
#pragma once

#include <windows.h>

#include "base/Handles.h"

#include <string>
#include <vector>

constexpr int kLaunchFileNotFound = -23;
constexpr int kLaunchFailed = -22;

class CProcessLauncher {
public:
    // How long the destructor waits for the started program by default.
    static constexpr DWORD kDefaultReleaseWaitMs = 2000;

    CProcessLauncher() = default;
    // Waits at most the release wait for the started program to end, then
    // closes its handles; the program itself runs on.
    ~CProcessLauncher();
    CProcessLauncher(const CProcessLauncher&) = delete;
    CProcessLauncher& operator=(const CProcessLauncher&) = delete;

    // The child's standard input, and its standard output and error; the
    // handles must be inheritable and stay owned by the caller. Null (the
    // default) gives the child none.
    void SetStdHandles(HANDLE input, HANDLE output);

    // 0 on success; -23 when the program file does not exist; -22 on any
    // other failure or when the command line reaches 32,768 characters.
    int Run(const std::wstring& path, const std::vector<std::wstring>& arguments);
    // The same, starting the file at applicationPath (a full path; no search)
    // with the command line built from path and arguments unchanged.
    int Run(const std::wstring& applicationPath, const std::wstring& path, const std::vector<std::wstring>& arguments);

    void SetReleaseWait(DWORD milliseconds) { releaseWaitMs_ = milliseconds; }

    const std::wstring& CommandLine() const { return commandLine_; }
    HANDLE Process() const { return process_.get(); }
    HANDLE Thread() const { return thread_.get(); }

    // The command line Run starts: path and arguments joined by single blanks.
    static std::wstring BuildCommandLine(const std::wstring& path, const std::vector<std::wstring>& arguments);

private:
    void Release();

    std::wstring commandLine_;
    HANDLE stdInput_ = nullptr;
    HANDLE stdOutput_ = nullptr;
    base::UniqueHandle process_;
    base::UniqueHandle thread_;
    DWORD releaseWaitMs_ = kDefaultReleaseWaitMs;
};
