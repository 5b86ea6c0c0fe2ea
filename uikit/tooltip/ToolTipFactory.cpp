#include "tooltip/ToolTipFactory.h"

#include <shlwapi.h>

#include "tooltip/SMgrTooltip.h"
#include "tooltip/STooltipCmn.h"

SOUI::IToolTip* ToolTipFactory::CreateToolTip(HWND hHost) {
  wchar_t title[261] = {};
  ::GetWindowTextW(hHost, title, 260);
  if (::StrCmpW(title, SOUI::STooltipCmn::kWindowTitle) == 0) return nullptr;
  return new SOUI::SMgrTooltip;
}

void ToolTipFactory::DestroyToolTip(SOUI::IToolTip* tip) {
  if (auto* mgr = dynamic_cast<SOUI::SMgrTooltip*>(tip)) delete mgr;
}
