// The start-up animation: the program starts KrSetupLoading.exe from its own
// folder (through the tool locator), serves it a named pipe and feeds it one line per message
// ("state:<text>\n", "progress:<n>\n", "exit:\n") while the main window is
// prepared.
//
// Notes (ends of the animation):
//  - EXIT POINT hello: Start terminates an animation that has not greeted
//    within the budget (exit code 1).
//  - EXIT POINT exit: Exit asks it to end, waits at most exitWaitMs, then
//    terminates it.
//  - EXIT POINT job: the animation sits in a kill-on-close job, so it ends
//    with this process at the latest.
#pragma once

#include "app/ProcessLauncher.h"
#include "base/Handles.h"

#include <windows.h>

#include <string>

struct SetupLoadingOptions {
    // Parameters so that parallel runs never share a pipe or a job.
    std::wstring pipeName = L"\\\\.\\pipe\\OVSysRefitTeluroLy";
    std::wstring jobName = L"OVSysRefitTeluroLyLoading";
    DWORD helloBudgetMs = 5000;
    // How often the readiness is looked for: the main window waits at most
    // this long past the animation's "hello", on the start-up's critical path.
    DWORD pollMs = 5;
    DWORD exitWaitMs = 5000;
};

class CSetupLoading {
public:
    // The process-wide controller with the default names, made on first use.
    static CSetupLoading* Instance();

    // Creates the pipe.
    explicit CSetupLoading(SetupLoadingOptions options = {});
    // Closes the job, ends the animation, closes the pipe.
    ~CSetupLoading();
    CSetupLoading(const CSetupLoading&) = delete;
    CSetupLoading& operator=(const CSetupLoading&) = delete;

    // Starts the animation and waits for its "hello": 0 when it started,
    // kLaunchFileNotFound (-23) or kLaunchFailed (-22) otherwise.
    int Start();
    // One write each; the result is ignored (an animation that is gone
    // loses the lines).
    void SetState(const std::string& utf8Text);
    void SetProgress(int value);
    void Exit();

    HANDLE Process() const { return launcher_.Process(); }
    HANDLE Pipe() const { return pipe_.get(); }
    const std::wstring& CommandLine() const { return launcher_.CommandLine(); }
    // True when Start saw the animation's "hello".
    bool Greeted() const { return greeted_; }

    // The lines as they go into the pipe.
    static std::string StateLine(const std::string& utf8Text);
    static std::string ProgressLine(int value);

private:
    void WriteLine(const std::string& line);
    bool PollHello();

    SetupLoadingOptions options_;
    base::UniqueFileHandle pipe_;
    base::UniqueHandle job_;
    CProcessLauncher launcher_;
    bool greeted_ = false;
};
