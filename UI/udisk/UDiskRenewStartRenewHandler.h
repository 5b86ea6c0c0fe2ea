// Step 3 of the USB page, work-tab page 2 "page_udisk_renew_start_renew":
// the make of the boot drive (UDiskMakeTask.h) with its progress, then one
// of three result windows: the drive missing, failed with a reason, or
// finished (which reports a usage event).
//
// Threads: the page, timer 61 and every window change run on the UI
// thread. Entering the page starts one make on the step's own scheduler
// (a fresh task id); the make hands each status and result to the UI thread
// with RunOnMainWindow and waits, and shows nothing once it is cancelled.
// The two percents are the only state it shares with the page, read by
// timer 61 every 50 ms: shown = stage / 2 + copy / 2.
//
// Notes on ending: the main window shuts the scheduler down (cancelling the
// make and joining its workers) while it still answers sent messages; the
// destructor does the same again.
#pragma once

#include "UI/udisk/UDiskMakeRun.h"
#include "app/TaskScheduler.h"

#include <windows.h>

#include <memory>
#include <string>

namespace SOUI {
class SHostWnd;
class SWindow;
class STabCtrl;
struct EventArgs;
}  // namespace SOUI

class UDiskRenewHandler;

class UDiskRenewStartRenewHandler {
public:
    // Result kinds of the page.
    enum ResultKind : int { kMaking = 0, kDriveMissing = 1, kFailed = 3, kFinished = 4 };
    static constexpr UINT kProgressTimerMs = 50;

    explicit UDiskRenewStartRenewHandler(UDiskRenewHandler& owner);
    virtual ~UDiskRenewStartRenewHandler();
    UDiskRenewStartRenewHandler(const UDiskRenewStartRenewHandler&) = delete;
    UDiskRenewStartRenewHandler& operator=(const UDiskRenewStartRenewHandler&) = delete;

    void OnInit(SOUI::SHostWnd* host, SOUI::STabCtrl* workTab);
    // "btn_back_home" and "btn_help" of the result windows, inside the page.
    virtual bool HandleEvent(SOUI::EventArgs* evt);
    // Page 2 selected: a new make. Never handled (the other steps see it too).
    bool OnWorkTabSelChanged(SOUI::EventArgs* evt);
    // UI thread: status page 2, both percents 0, the making window, timer 61
    // and the make queued.
    void OnStart();
    // Timer 61: the shown percent; the timer ends at 100.
    void OnTimer(UINT_PTR id);

    // The make's reports, on the UI thread.
    void ShowStatus(udisk_make::MakeStatus status);
    void OnUDiskMissing();
    void OnMakeFailure(udisk_make::MakeFailure failure);
    void ShowFinish();
    void ShowExceptionError(const std::wstring& text);

    int ResultKind() const { return resultKind_; }
    SOUI::SWindow* ResultWindow() const { return shown_; }
    SOUI::SWindow* Page() const { return page_; }
    int StagePercent() const { return progress_.stagePercent.load(); }
    int CopyPercent() const { return progress_.copyPercent.load(); }
    // For tests of the display: the percents the make would write.
    void SetPercents(int stage, int copy);
    task_scheduler::Scheduler& Scheduler() { return *scheduler_; }

    // Cancels and joins the make; later calls do nothing more.
    void Shutdown();

private:
    class MakeHost;

    HWND MainWindow() const;
    bool HostAlive() const;
    void ShowResult(int kind, const std::wstring& reason = {});
    udisk_make::UDiskMakeInput MakeInput() const;

    SOUI::SHostWnd* host_ = nullptr;
    SOUI::SWindow* page_ = nullptr;
    SOUI::STabCtrl* workTab_ = nullptr;
    UDiskRenewHandler& owner_;
    int resultKind_ = kMaking;
    SOUI::SWindow* shown_ = nullptr;
    udisk_make::MakeProgress progress_;
    bool shutDown_ = false;
    // Last: its workers use the members above until Shutdown has joined them.
    std::unique_ptr<task_scheduler::Scheduler> scheduler_;
};
