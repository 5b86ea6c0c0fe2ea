/*
 * Two helpers for the USB tabs: one selects a page of the step strip, the other reads a tab
 * event's new page, -1 for other events.
 */
#include "UI/udisk/UDiskRenewPages.h"

#include "kit/controls/STabCtrl.h"
#include "kit/core/SEvents.h"
#include "kit/host/SHostWnd.h"

namespace udisk_renew {

void SelectStatusPage(SOUI::SHostWnd* host, int page)
{
    if (!host) return;
    if (auto* status = host->FindChildByName2<SOUI::STabCtrl>(kStatusTabName)) status->SetCurSel(page);
}

int NewTabPage(const SOUI::EventArgs* evt)
{
    if (!evt || evt->GetID() != SOUI::EVT_TAB_SELCHANGED) return -1;
    return static_cast<int>(static_cast<const SOUI::EventTabSelChanged*>(evt)->uNewSel);
}

}  // namespace udisk_renew
