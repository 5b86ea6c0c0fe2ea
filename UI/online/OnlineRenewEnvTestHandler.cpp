#include "UI/online/OnlineRenewEnvTestHandler.h"

#include "UI/online/OnlineRenewPages.h"
#include "UI/renew/PageEvents.h"
#include "kit/controls/STabCtrl.h"
#include "kit/core/SEvents.h"
#include "kit/host/SHostWnd.h"

#include <thread>

OnlineRenewEnvTestHandler::OnlineRenewEnvTestHandler(OnlineRenewHandler& owner)
    : owner_(owner), scheduler_(std::make_unique<task_scheduler::Scheduler>(std::thread::hardware_concurrency()))
{
}

OnlineRenewEnvTestHandler::~OnlineRenewEnvTestHandler()
{
    Shutdown();
}

void OnlineRenewEnvTestHandler::OnInit(SOUI::SHostWnd* host)
{
    host_ = host;
    page_ = host ? host->FindChildByName(L"page_online_renew_env_test") : nullptr;
    if (SOUI::STabCtrl* work = online_renew::FindWorkTab(host))
        work->SubscribeEvent(SOUI::EVT_TAB_SELCHANGED,
                             SOUI::Subscriber(&OnlineRenewEnvTestHandler::OnWorkTabSelChanged, this));
}

bool OnlineRenewEnvTestHandler::HandleEvent(SOUI::EventArgs*)
{
    return false;
}

bool OnlineRenewEnvTestHandler::OnWorkTabSelChanged(SOUI::EventArgs* evt)
{
    if (online_renew::NewTabPage(evt) == online_renew::kEnvTestPage)
        online_renew::SelectStatusPage(host_, online_renew::kEnvTestPage);
    return false;
}

BOOL OnlineRenewEnvTestHandler::OnTimer(UINT_PTR id)
{
    return id == online_renew::kEnvTestTimerId;
}

void OnlineRenewEnvTestHandler::Shutdown()
{
    scheduler_->Shutdown();
}
