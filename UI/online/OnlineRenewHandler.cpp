#include "UI/online/OnlineRenewHandler.h"

#include "kit/controls/STabCtrl.h"
#include "kit/core/SEvents.h"
#include "kit/host/SHostWnd.h"

void OnlineRenewMainHandler::OnInit(SOUI::SHostWnd* mainWindow)
{
    workTab_ = mainWindow ? mainWindow->FindChildByName2<SOUI::STabCtrl>(L"tabctrl_page_online_renew_work") : nullptr;
}

OnlineRenewHandler::OnlineRenewHandler()
    : main_(new OnlineRenewMainHandler), dashboard_(new OnlineRenewDashboardHandler)
{
}

OnlineRenewHandler::~OnlineRenewHandler()
{
    delete dashboard_;
    delete main_;
}

bool OnlineRenewHandler::HandleEvent(SOUI::EventArgs*)
{
    return false;
}

BOOL OnlineRenewHandler::HandleMessage(HWND, UINT, WPARAM, LPARAM, LRESULT&)
{
    return FALSE;
}

bool OnlineRenewHandler::OnMainTabSelChanged(SOUI::EventArgs* evt)
{
    auto* change = static_cast<SOUI::EventTabSelChanged*>(evt);
    if (change && change->uNewSel == 0 && tabRoot) tabRoot->SetCurSel(1);
    return false;
}

int OnlineRenewHandler::WorkPage() const
{
    return main_->WorkTab() ? main_->WorkTab()->GetCurSel() : 0;
}
