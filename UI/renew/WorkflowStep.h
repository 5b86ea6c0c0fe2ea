// What every step handler of the two reinstall workflows stands on: its page,
// found by name under the main window; the main window's handle and whether
// that window still lives; the step's own task scheduler; the main window's
// timers of the step, set and killed one way; and the one way a task's result
// reaches the page.
//
// Threads. Everything of a step but its tasks runs on the UI thread: the
// events, timers and messages that the main window hands on, every control
// of the page, and the state of the step that the page shows. A task runs on
// a worker of the step's scheduler (or on a job it starts) and touches no
// control: it works on copies taken on the UI thread when it was queued, and
// shares with the UI thread only atomics and members under a mutex of the
// step. A task's result reaches the page through ShowUnlessCancelled, which
// hands the change to the UI thread with RunOnMainWindow and waits until it
// has run there; nothing is handed over once the task is cancelled (checked
// before the hand-over and again on the UI thread), since then the program
// is closing and the UI thread may be joining the workers.
//
// Notes on ending: Shutdown cancels the step's tasks and joins its workers;
// the main window calls it while it still answers sent messages. A step's
// destructor calls it first, before the step's own members go: the scheduler
// lives in this base, which outlives them.
#pragma once

#include "app/TaskScheduler.h"

#include <windows.h>

#include <functional>
#include <memory>

namespace SOUI {
class SHostWnd;
class SWindow;
class STabCtrl;
struct EventArgs;
}  // namespace SOUI

class WorkflowStep {
public:
    WorkflowStep(const WorkflowStep&) = delete;
    WorkflowStep& operator=(const WorkflowStep&) = delete;

    // Cancels the step's tasks and joins its workers; later calls do nothing
    // more.
    virtual void Shutdown();

    task_scheduler::Scheduler& Scheduler() { return *scheduler_; }
    SOUI::SWindow* Page() const { return page_; }

protected:
    WorkflowStep();
    virtual ~WorkflowStep();

    // Keeps the main window and finds the step's page under it by name; both
    // null without a main window.
    void BindPage(SOUI::SHostWnd* host, const wchar_t* pageName);
    HWND MainWindow() const;
    // The main window exists and is still a window.
    bool HostAlive() const;
    bool IsShutDown() const { return shutDown_; }
    // The main window's timer `id`, which it hands back to the step; nothing
    // once the window is gone.
    void SetMainTimer(UINT_PTR id, UINT elapseMs);
    void KillMainTimer(UINT_PTR id);
    // Worker: runs `show` on the UI thread and waits for it, unless the task
    // of `context` (none: never) is cancelled or the main window is gone.
    void ShowUnlessCancelled(const std::shared_ptr<task_scheduler::Context>& context,
                             const std::function<void()>& show);

    SOUI::SHostWnd* host_ = nullptr;
    SOUI::SWindow* page_ = nullptr;

private:
    bool shutDown_ = false;
    std::unique_ptr<task_scheduler::Scheduler> scheduler_;
};
