// What a window tree needs of the host that carries it. The host window
// implements it; headless tests use a fake.
#pragma once

#include <windows.h>

#include "kit/core/SGeometry.h"

namespace SOUI {

class SWindow;
struct EventArgs;
using SWND = DWORD;

struct ISwndContainer {
    virtual HWND GetHostHwnd() = 0;
    // A rectangle of the host (host client coordinates) needs painting.
    virtual void OnRedraw(const CRect& rc) = 0;
    // Paint what needs painting now rather than at the next paint message.
    virtual void OnUpdateNow()
    {
        if (HWND h = GetHostHwnd()) ::UpdateWindow(h);
    }
    // Some window's size or position may change: lay the tree out again
    // soon (the host coalesces requests).
    virtual void OnRelayoutRequested(SWindow* wnd) = 0;
    // Events that bubbled up from the tree; true when the host took it.
    virtual bool OnFireEvent(EventArgs* evt) = 0;

    virtual SWND OnSetSwndCapture(SWND swnd) = 0;  // returns the previous capture
    virtual bool OnReleaseSwndCapture() = 0;
    virtual SWND OnGetSwndCapture() = 0;
    virtual void OnSetSwndFocus(SWND swnd) = 0;
    virtual SWND GetFocus() = 0;

    virtual BOOL SetControlTimer(SWND swnd, UINT id, UINT elapseMs) = 0;
    virtual BOOL KillControlTimer(SWND swnd, UINT id) = 0;

    // The window's tip text changed (the host refreshes a shown tip).
    virtual void OnTipTextChanged(SWindow* wnd) = 0;
    // Accelerators of buttons (ParseAccelerator codes).
    virtual void RegisterAccel(DWORD accel, SWindow* wnd) = 0;
    virtual void UnregisterAccel(DWORD accel, SWindow* wnd) = 0;
    // The window goes away: drop every reference to it (hover, capture,
    // focus, tips, accelerators).
    virtual void OnWindowDestroying(SWindow* wnd) = 0;

protected:
    ~ISwndContainer() = default;
};

}  // namespace SOUI
