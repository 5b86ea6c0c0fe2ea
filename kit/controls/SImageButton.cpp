#include "kit/controls/SImageButton.h"

namespace SOUI {

SButton::SButton()
{
}

void SButton::OnClick()
{
    if (IsDisabled(true)) return;
    FireCommand();
}

void SCheckBox::OnClick()
{
    if (IsDisabled(true)) return;
    SetCheck(!IsChecked());
    FireCommand();
}

BOOL SCaption::ProcessSwndMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lResult)
{
    HWND host = GetHostHwnd();
    if (host && uMsg == WM_LBUTTONDOWN) {
        // The system's own move loop drags the window.
        ::ReleaseCapture();
        ::SendMessageW(host, WM_SYSCOMMAND, SC_MOVE | HTCAPTION, 0);
        lResult = 0;
        return TRUE;
    }
    if (host && uMsg == WM_LBUTTONDBLCLK) {
        if (::GetWindowLongPtrW(host, GWL_STYLE) & WS_THICKFRAME) {
            ::ShowWindow(host, ::IsZoomed(host) ? SW_RESTORE : SW_MAXIMIZE);
        }
        lResult = 0;
        return TRUE;
    }
    return SWindow::ProcessSwndMessage(uMsg, wParam, lParam, lResult);
}

}  // namespace SOUI
