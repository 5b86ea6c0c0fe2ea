/*
 * Creates and frees the managers of host windows, choosing by the window text at call time, so the
 * tooltip window must carry its title before it asks.
 */
#include "uikit/tooltip/ToolTipFactory.h"

#include <shlwapi.h>

#include "uikit/tooltip/SMgrTooltip.h"
#include "uikit/tooltip/STooltipCmn.h"

SOUI::IToolTip* ToolTipFactory::CreateToolTip(HWND hHost)
{
    wchar_t title[261] = {};
    ::GetWindowTextW(hHost, title, 260);
    if (::StrCmpW(title, SOUI::STooltipCmn::kWindowTitle) == 0) return nullptr;
    return new SOUI::SMgrTooltip;
}

void ToolTipFactory::DestroyToolTip(SOUI::IToolTip* tip)
{
    if (auto* mgr = dynamic_cast<SOUI::SMgrTooltip*>(tip)) delete mgr;
}
