#include "UI/online/OnlineRenewDownloadHandler.h"

#include "UI/online/OnlineRenewPages.h"
#include "UI/renew/PageEvents.h"
#include "kit/controls/STabCtrl.h"
#include "kit/core/SEvents.h"
#include "kit/host/SHostWnd.h"

#include <thread>

OnlineRenewDownloadHandler::OnlineRenewDownloadHandler(OnlineRenewHandler& owner)
    : owner_(owner), scheduler_(std::make_unique<task_scheduler::Scheduler>(std::thread::hardware_concurrency()))
{
}

OnlineRenewDownloadHandler::~OnlineRenewDownloadHandler()
{
    Shutdown();
}

void OnlineRenewDownloadHandler::OnInit(SOUI::SHostWnd* host)
{
    host_ = host;
    page_ = host ? host->FindChildByName(L"page_online_renew_download") : nullptr;
    if (SOUI::STabCtrl* work = online_renew::FindWorkTab(host))
        work->SubscribeEvent(SOUI::EVT_TAB_SELCHANGED,
                             SOUI::Subscriber(&OnlineRenewDownloadHandler::OnWorkTabSelChanged, this));
}

bool OnlineRenewDownloadHandler::HandleEvent(SOUI::EventArgs*)
{
    return false;
}

bool OnlineRenewDownloadHandler::OnWorkTabSelChanged(SOUI::EventArgs* evt)
{
    if (online_renew::NewTabPage(evt) == online_renew::kDownloadPage)
        online_renew::SelectStatusPage(host_, online_renew::kDownloadPage);
    return false;
}

BOOL OnlineRenewDownloadHandler::OnTimer(UINT_PTR id)
{
    return id == online_renew::kDownloadTimerId;
}

void OnlineRenewDownloadHandler::Shutdown()
{
    scheduler_->Shutdown();
}
