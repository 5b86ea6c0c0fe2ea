/*
 * Sorts the window events offered to a page's handlers and moves the status strip. The query
 * functions accept a null event, whereas TakeEvent needs a real one, so a handler asks first and
 * takes afterwards.
 */
#include "UI/renew/PageEvents.h"

#include "kit/controls/STabCtrl.h"
#include "kit/core/SEvents.h"
#include "kit/core/SWindow.h"
#include "kit/host/SHostWnd.h"

bool IsEventFromPage(const SOUI::SWindow* page, const SOUI::EventArgs* evt)
{
    if (!page || !evt) return false;
    // A sender that is no window casts to null and so belongs to no page.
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

int NewTabPage(const SOUI::EventArgs* evt)
{
    if (!evt || evt->GetID() != SOUI::EVT_TAB_SELCHANGED) return -1;
    // The event ID checked above is what makes this downcast valid.
    return static_cast<int>(static_cast<const SOUI::EventTabSelChanged*>(evt)->uNewSel);
}

void SelectStatusPage(SOUI::SHostWnd* host, const wchar_t* tabName, int page)
{
    if (auto* status = host ? host->FindChildByName2<SOUI::STabCtrl>(tabName) : nullptr) status->SetCurSel(page);
}
