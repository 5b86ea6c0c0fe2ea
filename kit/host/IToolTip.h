#pragma once
// The tooltip protocol between a host and the tooltip it owns.
//
// The host calls UpdateTip when the pointer comes over a control with a tip
// (and again when that control's tip text changes while it is hovered) and
// ClearTip when nothing under the pointer has one. Mouse messages reach the
// tooltip as a filter of the host's message loop (a tooltip that is also an
// IMessageFilter is added to the filters of the host's loop), which is where
// RelayEvent is called from; the host never calls it itself.

#include <windows.h>

#include "kit/core/SObjRef.h"
#include "kit/host/SMessageLoop.h"

namespace SOUI {

// Identifies the tool: dwHi is the key a tooltip manager routes by (the
// control's handle for controls); dwLow tells items of one control apart.
struct TIPID {
    DWORD dwHi = 0;
    DWORD dwLow = 0;
    BOOL bNonClient = FALSE;
};

struct IToolTip {
    // rcTool is in the host's client coordinates; scale in percent.
    virtual void UpdateTip(const TIPID& id, RECT rcTool, LPCWSTR text, int scale) = 0;
    virtual void ClearTip() = 0;
    virtual void RelayEvent(const MSG* pMsg) = 0;
    virtual ~IToolTip() = default;
};

struct IToolTipFactory : IObjRef {
    // One tooltip per host window, or null for none.
    virtual IToolTip* CreateToolTip(HWND hHost) = 0;
    virtual void DestroyToolTip(IToolTip* tip) = 0;
};

}  // namespace SOUI
