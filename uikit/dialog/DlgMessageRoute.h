// The one Win32 message map of the two window bases (SDlgBase and
// SDlgBaseWnd). The steps both share are written once; where the bases
// differ, the step names the base it belongs to:
//
//   step                     modal dialog (SHostDialog)      host window (SHostWnd)
//   WM_INITDIALOG first      -                               flush held UI-thread work
//   reflect, WM_CREATE       same                            same
//   WM_DESTROY               tooltip removal, continues      tooltip removal, kit destroy, handled
//   WM_INITDIALOG            mask follower timer, continues  -
//   WM_DISPLAYCHANGE,
//   WM_COPYDATA, WM_COMMAND  same                            same
//   WM_TIMER                 mask follower first, parts      parts
//   31027                    -                               the dispatcher's task message
//   >= WM_USER, kit, DPI     same                            same
#pragma once

#include <windows.h>

#include <type_traits>

#include "app/MainThreadDispatcher.h"
#include "app/MgrMainThreadTask.h"
#include "uikit/dialog/DlgBaseCommon.h"
#include "kit/host/SHostDialog.h"

namespace SOUI {
namespace dlgbase {

template <typename Host>
BOOL RouteMessage(Host& host, HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lResult)
{
    constexpr bool kModal = std::is_base_of_v<SHostDialog, Host>;
    if constexpr (!kModal) {
        if (uMsg == WM_INITDIALOG) CMainThreadDispatcher::Instance()->FlushPending();
    }

    BOOL reflected = FALSE;
    lResult = host.ReflectNotifications(uMsg, wParam, lParam, reflected);
    if (reflected) return TRUE;

    switch (uMsg) {
    case WM_CREATE:
        lResult = host.OnCreate(reinterpret_cast<LPCREATESTRUCT>(lParam));
        SwapInToolTipManager(host.m_pTipCtrl, host.GetMsgLoop());
        return TRUE;
    case WM_DESTROY:
        if constexpr (kModal) {
            RemoveToolTipManager(host.m_pTipCtrl, {host.GetMsgLoop(), host.GetModalLoop(), SMessageLoop::MainLoop()});
            break;
        } else {
            RemoveToolTipManager(host.m_pTipCtrl, {host.GetMsgLoop(), SMessageLoop::MainLoop()});
            host.OnDestroy();
            lResult = 0;
            return TRUE;
        }
    case WM_INITDIALOG:
        if constexpr (kModal) host.SetTimer(Host::kMaskFollowTimerId, Host::kMaskFollowMs);
        break;
    case WM_DISPLAYCHANGE:
        RefitToDisplay(host, lParam);
        lResult = 0;
        return TRUE;
    case WM_TIMER:
        if constexpr (kModal) {
            if (wParam == Host::kMaskFollowTimerId && host.m_maskWnd) {
                host.FollowParent();
                lResult = 0;
                return TRUE;
            }
        }
        [[fallthrough]];
    case WM_COPYDATA:
    case WM_COMMAND:
        if (ForwardToParts(host.m_parts, uMsg, wParam, lParam)) {
            lResult = 0;
            return TRUE;
        }
        break;
    case kMainThreadTaskMessage:
        if constexpr (!kModal) {
            CMainThreadDispatcher::Instance()->OnTaskMessage(hWnd, uMsg, wParam, lParam);
            lResult = 0;
            return TRUE;
        }
        [[fallthrough]];
    default:
        if (uMsg >= WM_USER && ForwardToParts(host.m_parts, uMsg, wParam, lParam)) {
            lResult = 0;
            return TRUE;
        }
        break;
    }
    if (host.Host::KitBase::ProcessWindowMessage(hWnd, uMsg, wParam, lParam, lResult, 0)) return TRUE;
    if (DpiScalingOn()) host.OnDpiMessage(hWnd, uMsg, wParam, lParam, &lResult);
    return FALSE;
}

}  // namespace dlgbase
}  // namespace SOUI
