#include "UI/online/OnlineRenewPages.h"

#include "kit/controls/STabCtrl.h"
#include "kit/core/SEvents.h"
#include "kit/host/SHostWnd.h"

namespace online_renew {

SOUI::STabCtrl* FindWorkTab(SOUI::SHostWnd* host)
{
    return host ? host->FindChildByName2<SOUI::STabCtrl>(kWorkTabName) : nullptr;
}

void SelectStatusPage(SOUI::SHostWnd* host, int page)
{
    if (auto* status = host ? host->FindChildByName2<SOUI::STabCtrl>(kStatusTabName) : nullptr) status->SetCurSel(page);
}

int NewTabPage(const SOUI::EventArgs* evt)
{
    if (!evt || evt->GetID() != SOUI::EVT_TAB_SELCHANGED) return -1;
    return static_cast<int>(static_cast<const SOUI::EventTabSelChanged*>(evt)->uNewSel);
}

}  // namespace online_renew
