#include "UI/udisk/UDiskRenewPages.h"

#include "kit/controls/STabCtrl.h"
#include "kit/core/SEvents.h"
#include "kit/host/SHostWnd.h"

namespace udisk_renew {

bool IsEventFromPage(const SOUI::SWindow* page, const SOUI::EventArgs* evt)
{
    if (!page || !evt) return false;
    const auto* sender = dynamic_cast<const SOUI::SWindow*>(evt->sender);
    return sender && (sender == page || sender->IsDescendantOf(page));
}

bool IsClickFromPage(const SOUI::SWindow* page, const SOUI::EventArgs* evt)
{
    return evt && evt->GetID() == SOUI::EVT_CMD && IsEventFromPage(page, evt);
}

bool TakeEvent(SOUI::EventArgs* evt)
{
    evt->bubbleUp = false;
    return true;
}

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
