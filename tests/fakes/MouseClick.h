#pragma once
// A click as a user makes it on a control of the UI kit: the mouse moved
// onto the middle of the control, pressed and released there, posted as
// window messages to its host window, whose hit test finds the control as
// it does for the real mouse. Nothing calls the control directly.

#include <windows.h>

#include "kit/core/SWindow.h"

namespace ov_test {

// False when the control has no host window or no area to click.
inline bool PostMouseClick(SOUI::SWindow* control)
{
    if (control == nullptr) return false;
    const HWND host = control->GetHostHwnd();
    const SOUI::CRect rect = control->GetWindowRect();
    if (host == nullptr || rect.IsRectEmpty()) return false;
    const SOUI::CPoint at = rect.CenterPoint();
    const LPARAM where = MAKELPARAM(at.x, at.y);
    return ::PostMessageW(host, WM_MOUSEMOVE, 0, where) && ::PostMessageW(host, WM_LBUTTONDOWN, MK_LBUTTON, where) &&
        ::PostMessageW(host, WM_LBUTTONUP, 0, where);
}

}  // namespace ov_test
