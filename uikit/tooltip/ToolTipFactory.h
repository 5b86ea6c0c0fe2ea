// The application's tooltip factory: every host window gets a tooltip
// manager, except the tooltip window itself.
#pragma once

#include <windows.h>

#include "kit/core/SObjRef.h"
#include "kit/host/IToolTip.h"

class ToolTipFactory : public SOUI::TObjRefImpl<SOUI::IToolTipFactory> {
public:
    // Null for the tooltip window (its window text is
    // "template_stooltipcmn"), else a new SMgrTooltip.
    SOUI::IToolTip* CreateToolTip(HWND hHost) override;
    // Deletes managers it made; any other tooltip is left alone.
    void DestroyToolTip(SOUI::IToolTip* tip) override;
};
