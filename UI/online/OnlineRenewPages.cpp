/*
 * Looks up the flow's work tab by name; a null host gives a null tab.
 */
#include "UI/online/OnlineRenewPages.h"

#include "kit/controls/STabCtrl.h"
#include "kit/host/SHostWnd.h"

namespace online_renew {

SOUI::STabCtrl* FindWorkTab(SOUI::SHostWnd* host)
{
    return host ? host->FindChildByName2<SOUI::STabCtrl>(kWorkTabName) : nullptr;
}

}  // namespace online_renew
