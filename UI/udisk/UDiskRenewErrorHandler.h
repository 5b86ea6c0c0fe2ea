// The USB page's error page, work-tab page 3 "page_udisk_renew_error": the
// report channel of the download and make steps. It shows one window per
// error kind (UDiskRenewPages.h) and keeps the kind until the next error,
// so that its retry button knows where to go: the need-space page back to
// the drive page (which refreshes the drives), the workspace and network
// pages to the download step again; the common page has no retry.
//
// Threads: as every step's (UI/renew/WorkflowStep.h); the page runs no task.
#pragma once

#include "UI/renew/WorkflowStep.h"

#include <string>

class UDiskRenewHandler;

class UDiskRenewErrorHandler : public WorkflowStep {
public:
    explicit UDiskRenewErrorHandler(UDiskRenewHandler& owner) : owner_(owner) {}
    ~UDiskRenewErrorHandler() override = default;

    void OnInit(SOUI::SHostWnd* host, SOUI::STabCtrl* workTab);
    // Clicks inside the error page: back home, retry, the tutorial links and
    // the advert button.
    virtual bool HandleEvent(SOUI::EventArgs* evt);

    // UI thread: the work tab on page 3, the window of `kind` in place of the
    // one shown before. Kind 4 shows `text`; kind 2 names the drive and the
    // space it needs.
    void Show(int kind, const std::wstring& text = {}, const std::wstring& drive = {},
              const std::wstring& needSpace = {});

    int Kind() const { return kind_; }
    SOUI::SWindow* Shown() const { return shown_; }

private:
    SOUI::STabCtrl* workTab_ = nullptr;
    UDiskRenewHandler& owner_;
    SOUI::SWindow* shown_ = nullptr;
    int kind_ = 0;
};
