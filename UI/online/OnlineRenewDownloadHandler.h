// Step 2 of the online flow, work-tab page 2 "page_online_renew_download":
// the downloads, the WinPE preparation and the boot entry. Its page holds no
// buttons, so it takes no event; its progress moves on the main window's
// timer 58.
#pragma once

#include "app/TaskScheduler.h"

#include <windows.h>

#include <memory>

namespace SOUI {
class SHostWnd;
class SWindow;
struct EventArgs;
}  // namespace SOUI

class OnlineRenewHandler;

class OnlineRenewDownloadHandler {
public:
    explicit OnlineRenewDownloadHandler(OnlineRenewHandler& owner);
    virtual ~OnlineRenewDownloadHandler();
    OnlineRenewDownloadHandler(const OnlineRenewDownloadHandler&) = delete;
    OnlineRenewDownloadHandler& operator=(const OnlineRenewDownloadHandler&) = delete;

    // Binds the page and subscribes to the work tab's page changes.
    void OnInit(SOUI::SHostWnd* host);
    virtual bool HandleEvent(SOUI::EventArgs* evt);
    // Page 2 selected: status page 2, and the downloads start.
    bool OnWorkTabSelChanged(SOUI::EventArgs* evt);
    // The main window's timers; takes timer 58 only.
    BOOL OnTimer(UINT_PTR id);
    // Cancels the step's tasks and joins its workers.
    void Shutdown();

    SOUI::SWindow* Page() const { return page_; }

private:
    SOUI::SHostWnd* host_ = nullptr;
    SOUI::SWindow* page_ = nullptr;
    OnlineRenewHandler& owner_;
    std::unique_ptr<task_scheduler::Scheduler> scheduler_;
};
