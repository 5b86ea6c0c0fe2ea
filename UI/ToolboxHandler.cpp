/*
 * Owns the toolbox page's task scheduler, counts the page's starts and returns false from both
 * event handlers; destruction shuts the scheduler down first.
 */
#include "UI/ToolboxHandler.h"

ToolboxHandler::ToolboxHandler(unsigned workers) : scheduler_(std::make_unique<task_scheduler::Scheduler>(workers)) {}

ToolboxHandler::~ToolboxHandler()
{
    scheduler_->Shutdown();
}

void ToolboxHandler::OnStart()
{
    ++startCount_;
}

bool ToolboxHandler::OnScrollViewHover(SOUI::EventArgs*)
{
    return false;
}

bool ToolboxHandler::HandleEvent(SOUI::EventArgs*)
{
    return false;
}
