// Step 0 of the online flow, work-tab page 0 "page_online_renew_select_work":
// the facts of the running system (its name, the system drive with a
// BitLocker mark, the partition style of the system disk and a vendor
// partition) and the image chosen for the reinstall. "btn_select_system"
// opens the image chooser; "btn_renew" moves on to the environment test.
//
// At start-up the step proposes an image of its own (UI/renew/SelectWorkStep.h).
//
// Threads: as every step's (UI/renew/WorkflowStep.h); its two tasks are the
// proposal and the blink that follows a refresh of the facts.
#pragma once

#include "UI/renew/SelectWorkStep.h"

class OnlineRenewHandler;

class OnlineRenewSelectWorkHandler : public SelectWorkStep {
public:
    explicit OnlineRenewSelectWorkHandler(OnlineRenewHandler& owner);
    ~OnlineRenewSelectWorkHandler() override;

    // Binds the page and the work tab, subscribes first to the work tab's
    // page changes, and shows the system's facts.
    void OnInit(SOUI::SHostWnd* host);
    virtual bool HandleEvent(SOUI::EventArgs* evt);
    // Page 0 selected: status page 0 and a refresh of the facts.
    bool OnWorkTabSelChanged(SOUI::EventArgs* evt);
    void RefreshSystemInfo();
    // Enables "btn_renew" exactly when an image is chosen and the system
    // drive is not BitLocker-encrypted.
    void UpdateRenewButton();
    void OnBtnSelectSystem();
    void OnBtnRenew();

private:
    void OnProposalTaken() override { UpdateRenewButton(); }
    int RefreshBlinkTask(const std::shared_ptr<task_scheduler::Context>& context);

    SOUI::STabCtrl* workTab_ = nullptr;
    OnlineRenewHandler& owner_;
};
