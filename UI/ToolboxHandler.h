// The toolbox page of the main window; the tool list fills it.
#pragma once

#include "app/TaskScheduler.h"

#include <memory>

namespace SOUI {
class SHostWnd;
class SWindow;
struct EventArgs;
}  // namespace SOUI

class ToolboxHandler {
public:
    // workers: one per processor.
    explicit ToolboxHandler(unsigned workers);
    ~ToolboxHandler();
    ToolboxHandler(const ToolboxHandler&) = delete;
    ToolboxHandler& operator=(const ToolboxHandler&) = delete;

    void SetOwner(SOUI::SHostWnd* owner) { owner_ = owner; }
    void SetPageRoot(SOUI::SWindow* root) { pageRoot_ = root; }
    SOUI::SWindow* PageRoot() const { return pageRoot_; }

    // Loads the page; runs at start and at every switch to the page.
    void OnStart();
    bool OnScrollViewHover(SOUI::EventArgs* evt);
    bool HandleEvent(SOUI::EventArgs* evt);

    int StartCount() const { return startCount_; }
    task_scheduler::Scheduler& Scheduler() { return *scheduler_; }
    // Cancels and joins the page's tasks; later calls do nothing.
    void Shutdown() { scheduler_->Shutdown(); }

private:
    SOUI::SHostWnd* owner_ = nullptr;
    SOUI::SWindow* pageRoot_ = nullptr;
    int startCount_ = 0;
    std::unique_ptr<task_scheduler::Scheduler> scheduler_;
};
