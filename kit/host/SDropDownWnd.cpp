/*
 * Opens a popup that watches its message loop as a filter and dismisses itself through
 * EndDropDown. Both ways out, EndDropDown and a destroy from elsewhere, pass through OnDestroy,
 * and m_bEnding makes sure that the owner is told once. OnFinalMessage then deletes the object, so
 * a pointer to it must not be used after the window has gone.
 */
#include "kit/host/SDropDownWnd.h"

namespace SOUI {

SDropDownWnd::SDropDownWnd(ISDropDownOwner* owner, LPCWSTR layoutId) : SHostWnd(layoutId), m_owner(owner)
{
}

SDropDownWnd::~SDropDownWnd()
{
    if (m_loop) m_loop->RemoveMessageFilter(this);
}

HWND SDropDownWnd::CreateDropDown(const RECT& rc, DWORD style, DWORD exStyle)
{
    HWND owner = m_owner ? m_owner->GetDropDownOwnerHwnd() : nullptr;
    if (!Create(owner, style, exStyle, rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top)) {
        return nullptr;
    }
    m_loop = GetMsgLoop();
    m_loop->AddMessageFilter(this);
    if (m_owner) m_owner->OnCreateDropDown(this);
    ShowWindow(SW_SHOWNOACTIVATE);
    return m_hWnd;
}

void SDropDownWnd::EndDropDown(UINT code)
{
    if (m_bEnding || !m_hWnd) return;
    // Set before the owner is told, so a nested EndDropDown from its callback returns at once.
    m_bEnding = true;
    m_nExitCode = code;
    if (m_owner) m_owner->OnDestroyDropDown(this);
    // The object may be deleted through OnFinalMessage during this call, so no member is touched
    // after it.
    DestroyWindow();
}

BOOL SDropDownWnd::FilterMessage(MSG* pMsg)
{
    if (!m_hWnd || m_bEnding) return FALSE;
    switch (pMsg->message) {
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
    case WM_NCLBUTTONDOWN:
    case WM_NCRBUTTONDOWN:
    case WM_NCMBUTTONDOWN: {
        if (pMsg->hwnd == m_hWnd) break;
        // Client messages carry client coordinates, non-client ones screen.
        POINT pt{static_cast<short>(LOWORD(pMsg->lParam)), static_cast<short>(HIWORD(pMsg->lParam))};
        // The WM_NC* button messages are numbered below WM_MOUSEFIRST, so only client points are
        // converted. The short casts keep negative coordinates, as on a monitor left of the
        // primary one.
        if (pMsg->message >= WM_MOUSEFIRST && pMsg->hwnd) ::ClientToScreen(pMsg->hwnd, &pt);
        RECT rc;
        GetWindowRect(&rc);
        if (!::PtInRect(&rc, pt)) EndDropDown(IDCANCEL);
        break;
    }
    case WM_KEYDOWN:
        if (pMsg->wParam == VK_ESCAPE) {
            EndDropDown(IDCANCEL);
            return TRUE;
        }
        break;
    case WM_ACTIVATEAPP:
        if (!pMsg->wParam) EndDropDown(IDCANCEL);
        break;
    default:
        break;
    }
    return FALSE;
}

void SDropDownWnd::OnDestroy()
{
    if (m_loop) m_loop->RemoveMessageFilter(this);
    m_loop = nullptr;
    // Destroyed by someone else: the owner must still hear of it.
    if (!m_bEnding) {
        m_bEnding = true;
        if (m_owner) m_owner->OnDestroyDropDown(this);
    }
    SetMsgHandled(FALSE);
}

void SDropDownWnd::OnFinalMessage(HWND)
{
    delete this;
}

}  // namespace SOUI
