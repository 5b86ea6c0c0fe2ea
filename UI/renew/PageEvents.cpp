#include "UI/renew/PageEvents.h"

#include "kit/core/SEvents.h"
#include "kit/core/SWindow.h"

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
