// Step 1 of the online flow, work-tab page 1 "page_online_renew_env_test":
// the environment test. Its page holds no buttons, so it takes no event; it
// animates on the main window's timer 50.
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

class OnlineRenewEnvTestHandler {
public:
    explicit OnlineRenewEnvTestHandler(OnlineRenewHandler& owner);
    virtual ~OnlineRenewEnvTestHandler();
    OnlineRenewEnvTestHandler(const OnlineRenewEnvTestHandler&) = delete;
    OnlineRenewEnvTestHandler& operator=(const OnlineRenewEnvTestHandler&) = delete;

    // Binds the page and subscribes to the work tab's page changes.
    void OnInit(SOUI::SHostWnd* host);
    virtual bool HandleEvent(SOUI::EventArgs* evt);
    // Page 1 selected: status page 1, and the test starts.
    bool OnWorkTabSelChanged(SOUI::EventArgs* evt);
    // The main window's timers; takes timer 50 only.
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
