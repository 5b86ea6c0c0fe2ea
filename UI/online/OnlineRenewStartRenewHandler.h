// Step 3 of the online flow, work-tab page 3 "page_online_renew_start_renew":
// everything is ready for the reinstall. The page names the image, reports
// one usage event per entry, and offers "稍后重启" (the program ends and the
// user restarts later) and "立即重启" (the computer restarts after three
// seconds).
//
// Notes (ends of the step):
//  - EXIT POINT later: WM_QUIT is posted to the main window at once.
//  - EXIT POINT restart: with the shutdown privilege enabled, the log is
//    flushed, the UI thread pauses 3 s (the program clock) and shutdown.exe,
//    found by the tool locator, restarts the computer. Without the
//    privilege nothing happens.
// Whichever way, the boot entry that the download step wrote stays: the
// computer starts WinPE at its next start.
//
// Threads: as every step's (UI/renew/WorkflowStep.h); the step runs no task.
#pragma once

#include "UI/renew/WorkflowStep.h"

#include <string>

class OnlineRenewHandler;

class OnlineRenewStartRenewHandler : public WorkflowStep {
public:
    static constexpr DWORD kRestartDelayMs = 3000;
    static constexpr wchar_t kRestartCommandLine[] = L"shutdown /r /f /t 0";

    explicit OnlineRenewStartRenewHandler(OnlineRenewHandler& owner);
    ~OnlineRenewStartRenewHandler() override = default;

    void OnInit(SOUI::SHostWnd* host);
    virtual bool HandleEvent(SOUI::EventArgs* evt);
    // Page 3 selected: status page 3 and OnStart.
    bool OnWorkTabSelChanged(SOUI::EventArgs* evt);
    // The image's name on the page, and the step's usage event.
    void OnStart();
    void OnBtnRestartLate();
    void OnBtnRestartImmediately();
    // The main window closes while this page shows: nothing to do here.
    void OnAppQuit() {}

private:
    SOUI::STabCtrl* workTab_ = nullptr;
    OnlineRenewHandler& owner_;
};

// Enables SeShutdownPrivilege in this process's token (through the
// environment's privilege seam); false, logged, when it is not enabled,
// also when the token does not hold it (ERROR_NOT_ALL_ASSIGNED).
bool EnableShutdownPrivilege();
// Starts shutdown.exe from the tool locator's folders (program folder,
// System32, the Windows folder) with `commandLine` and waits for it; false,
// logged, when it is not found or does not start.
bool RunShutdownTool(const std::wstring& commandLine);
