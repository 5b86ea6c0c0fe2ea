// The DPI mix-in of the window bases: at WM_INITDIALOG the window takes the
// scale of the monitor it opens on, enlarged about its centre, and it
// follows WM_DPICHANGED when it is moved to another monitor or the user
// changes the scale.
//
// The host class T derives from SOUI::SHostWnd (and from this class); its
// message map calls OnDpiMessage for every message, which never reports one
// handled, so the host's own processing goes on. The hosts only do so when
// the kit's default layout unit is dp.
#pragma once

#include <windows.h>

#include <algorithm>

#include "kit/host/SHostWnd.h"
#include "uikit/dpi/DpiScale.h"

namespace SOUI {

template <class T> class SDpiHandler {
public:
    virtual ~SDpiHandler() = default;

    // Rescales the host to `scale` percent (a normalised step): sends it the
    // set-scale message and resizes the window in the ratio of the new scale
    // to the old, never below the host's minimum size at the new scale, with
    // its top-left corner at pos->left, pos->top. Nothing when the host is
    // already at that scale.
    virtual void ApplyScale(int scale, const RECT* pos)
    {
        T* host = static_cast<T*>(this);
        const int current = host->GetScale();
        if (scale == current || current <= 0) return;
        RECT rc{};
        ::GetWindowRect(host->m_hWnd, &rc);
        const float ratio = static_cast<float>(scale) / static_cast<float>(current);
        int width = static_cast<int>(static_cast<float>(rc.right - rc.left) * ratio);
        int height = static_cast<int>(static_cast<float>(rc.bottom - rc.top) * ratio);
        ::SendMessageW(host->m_hWnd, UM_SETSCALE, static_cast<WPARAM>(scale), 0);
        const SIZE minSize = host->GetMinSize(scale);
        width = std::max<int>(width, minSize.cx);
        height = std::max<int>(height, minSize.cy);
        ::SetWindowPos(host->m_hWnd, nullptr, pos->left, pos->top, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
    }

    // WM_INITDIALOG and WM_DPICHANGED; *result is set to 0 and FALSE is
    // returned for every message.
    BOOL OnDpiMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT* result)
    {
        if (result) *result = 0;
        if (uMsg == WM_INITDIALOG) {
            const int scale = dpi_scale::NormalizeScale(GetWindowDpiScale(hWnd));
            RECT rc{};
            ::GetWindowRect(hWnd, &rc);
            const int width = rc.right - rc.left, height = rc.bottom - rc.top;
            RECT scaled{};
            scaled.left = (rc.left + rc.right) / 2 - width * scale / 200;
            scaled.right = scaled.left + width * scale / 100;
            scaled.top = (rc.top + rc.bottom) / 2 - height * scale / 200;
            scaled.bottom = scaled.top + height * scale / 100;
            ApplyScale(scale, &scaled);
        } else if (uMsg == WM_DPICHANGED) {
            const int scale = dpi_scale::NormalizeScale(HIWORD(wParam) * 100 / 96);
            const RECT* suggested = reinterpret_cast<const RECT*>(lParam);
            if (suggested) ApplyScale(scale, suggested);
        }
        return FALSE;
    }
};

}  // namespace SOUI
