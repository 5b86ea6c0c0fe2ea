#include "UI/udisk/UDiskRenewHandler.h"

#include "kit/controls/STabCtrl.h"
#include "kit/host/SHostWnd.h"

void UDiskRenewHandler::OnInit(SOUI::SHostWnd* mainWindow)
{
    workTab_ = mainWindow ? mainWindow->FindChildByName2<SOUI::STabCtrl>(L"tabctrl_page_udisk_renew_work") : nullptr;
}

bool UDiskRenewHandler::HandleEvent(SOUI::EventArgs*)
{
    return false;
}

BOOL UDiskRenewHandler::HandleMessage(HWND, UINT, WPARAM, LPARAM, LRESULT&)
{
    return FALSE;
}

int UDiskRenewHandler::WorkPage() const
{
    return workTab_ ? workTab_->GetCurSel() : 0;
}
