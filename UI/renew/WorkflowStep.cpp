/*
 * Ties a step's background tasks and timers to the life of the main window. Tasks run on the
 * scheduler made in the constructor and send page changes through ShowUnlessCancelled, which, like
 * the timer calls, does nothing once HostAlive fails. BindPage has to come first, as host_ is null
 * until then.
 */
#include "UI/renew/WorkflowStep.h"

#include "app/MainThreadDispatcher.h"
#include "kit/host/SHostWnd.h"

WorkflowStep::WorkflowStep()
    : scheduler_(std::make_unique<task_scheduler::Scheduler>(task_scheduler::DefaultWorkerCount()))
{
}

WorkflowStep::~WorkflowStep()
{
    // Inside the destructor only this base version can run; a derived class with its own Shutdown
    // has to call it from its own destructor.
    WorkflowStep::Shutdown();
}

void WorkflowStep::Shutdown()
{
    if (shutDown_) return;
    shutDown_ = true;
    scheduler_->Shutdown();
}

void WorkflowStep::BindPage(SOUI::SHostWnd* host, const wchar_t* pageName)
{
    host_ = host;
    page_ = host ? host->FindChildByName(pageName) : nullptr;
}

HWND WorkflowStep::MainWindow() const
{
    return host_ ? host_->GetHostHwnd() : nullptr;
}

bool WorkflowStep::HostAlive() const
{
    const HWND window = MainWindow();
    return window && IsWindow(window);
}

void WorkflowStep::SetMainTimer(UINT_PTR id, UINT elapseMs)
{
    if (HostAlive()) ::SetTimer(MainWindow(), id, elapseMs, nullptr);
}

void WorkflowStep::KillMainTimer(UINT_PTR id)
{
    if (HostAlive()) ::KillTimer(MainWindow(), id);
}

void WorkflowStep::ShowUnlessCancelled(const std::shared_ptr<task_scheduler::Context>& context,
                                       const std::function<void()>& show)
{
    if ((context && context->IsCancelled()) || !HostAlive()) return;
    RunOnMainWindow(MainWindow(), [&] {
        if (!context || !context->IsCancelled()) show();
    });
}
