// Step 3 of the USB page, work-tab page 2 "page_udisk_renew_start_renew":
// the make of the boot drive (UDiskMakeTask.h) with its progress, then one
// of three result windows: the drive missing, failed with a reason, or
// finished (which reports a usage event).
//
// Threads: as every step's (UI/renew/WorkflowStep.h). Entering the page
// starts one make on the step's scheduler (a fresh task id), which hands each
// status and result to the page. The two percents are the only state it
// shares with the page, read by timer 61 every 50 ms: shown = stage / 2 +
// copy / 2.
#pragma once

#include "UI/renew/WorkflowStep.h"
#include "UI/udisk/UDiskMakeRun.h"

#include <string>

class UDiskRenewHandler;

class UDiskRenewStartRenewHandler : public WorkflowStep {
public:
    // Result kinds of the page.
    enum ResultKind : int { kMaking = 0, kDriveMissing = 1, kFailed = 3, kFinished = 4 };
    static constexpr UINT kProgressTimerMs = 50;

    explicit UDiskRenewStartRenewHandler(UDiskRenewHandler& owner);
    ~UDiskRenewStartRenewHandler() override;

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
    int StagePercent() const { return progress_.stagePercent.load(); }
    int CopyPercent() const { return progress_.copyPercent.load(); }
    // For tests of the display: the percents the make would write.
    void SetPercents(int stage, int copy);

private:
    class MakeHost;

    void ShowResult(int kind, const std::wstring& reason = {});
    udisk_make::UDiskMakeInput MakeInput() const;

    SOUI::STabCtrl* workTab_ = nullptr;
    UDiskRenewHandler& owner_;
    int resultKind_ = kMaking;
    SOUI::SWindow* shown_ = nullptr;
    udisk_make::MakeProgress progress_;
};
