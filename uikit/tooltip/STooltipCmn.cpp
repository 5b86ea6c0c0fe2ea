/*
 * Runs one popup with two timers and two fields, the tip text and the tool rectangle. UpdateTip
 * stores both fields; a mouse move relayed afterwards starts the wait and parks the hidden window;
 * the show timer then calls Show and starts the hide timer. Hide empties both fields, so a new
 * UpdateTip is needed before a tip can appear again.
 */
#include "uikit/tooltip/STooltipCmn.h"

namespace SOUI {

namespace {

bool IsZero(const RECT& rc)
{
    return rc.left == 0 && rc.top == 0 && rc.right == 0 && rc.bottom == 0;
}

}  // namespace

STooltipCmn::STooltipCmn(LPCWSTR layoutId) : SDlgBaseWnd(layoutId)
{
}

STooltipCmn::~STooltipCmn() = default;

BOOL STooltipCmn::FilterMessage(MSG* pMsg)
{
    if (IsWindow()) RelayEvent(pMsg);
    return FALSE;  // the tooltip only watches
}

void STooltipCmn::UpdateTip(const TIPID&, RECT rcTool, LPCWSTR text, int)
{
    m_toolRect = rcTool;
    m_tipText = text;
    // A visible tip changes at once; a hidden one waits for the next relayed mouse move.
    if (IsWindow() && IsWindowVisible()) Show();
}

void STooltipCmn::ClearTip()
{
    Hide();
}

void STooltipCmn::RelayEvent(const MSG* pMsg)
{
    if (!pMsg || pMsg->message < WM_MOUSEMOVE || pMsg->message > WM_MBUTTONUP) return;
    switch (pMsg->message) {
    case WM_MOUSEMOVE: {
        // The casts keep the sign: a low word of 0xFFFB becomes -5, not 65531.
        POINT pt{static_cast<short>(LOWORD(pMsg->lParam)), static_cast<short>(HIWORD(pMsg->lParam))};
        // A rectangle that is all zeros or has no height sets no limit, so the pointer then counts
        // as inside everywhere.
        const bool outside = !IsZero(m_toolRect) && m_toolRect.bottom != m_toolRect.top && !::PtInRect(&m_toolRect, pt);
        if (outside) {
            Hide();
            KillTimer(kHideTimerId);
        } else if (!IsWindowVisible() && !m_tipText.IsEmpty()) {
            // Resting inside the tool: (re)start the wait and park the hidden
            // window where it will show.
            KillTimer(kShowTimerId);
            SetTimer(kShowTimerId, m_showDelayMs);
            ::ClientToScreen(pMsg->hwnd, &pt);
            // Show reads this position back from the window, so it is set before the timer fires:
            // a pointer at (100, 200) gives (100, 224).
            SetWindowPos(nullptr, pt.x, pt.y + kOffsetBelowPointer, 0, 0,
                         SWP_NOSENDCHANGING | SWP_NOACTIVATE | SWP_NOZORDER | SWP_NOSIZE);
        }
        break;
    }
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDBLCLK:
        break;
    default:
        Hide();
        KillTimer(kHideTimerId);
        break;
    }
}

void STooltipCmn::Show()
{
    if (m_tipText.IsEmpty() || !IsWindow()) return;
    if (m_textCtrl) m_textCtrl->SetWindowText(m_tipText);
    UpdateLayout();
    RECT rc{};
    GetWindowRect(&rc);
    MONITORINFO mi{};
    mi.cbSize = sizeof(mi);
    if (::GetMonitorInfoW(::MonitorFromRect(&rc, MONITOR_DEFAULTTONEAREST), &mi)) {
        // With a monitor edge at 1920, a tip spanning 1850 to 1970 moves by -50 to 1800 to 1920.
        if (rc.right > mi.rcMonitor.right) ::OffsetRect(&rc, mi.rcMonitor.right - rc.right, 0);
        if (rc.bottom > mi.rcMonitor.bottom) ::OffsetRect(&rc, 0, mi.rcMonitor.bottom - rc.bottom);
    }
    SetWindowPos(HWND_TOPMOST, rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top,
                 SWP_NOOWNERZORDER | SWP_SHOWWINDOW | SWP_NOACTIVATE);
}

void STooltipCmn::Hide()
{
    if (IsWindow()) ShowWindow(SW_HIDE);
    m_toolRect = RECT{0, 0, 0, 0};
    // Show returns early on empty text, so a show timer still pending brings up no window.
    m_tipText.Empty();
}

BOOL STooltipCmn::ProcessWindowMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lResult, DWORD)
{
    switch (uMsg) {
    case WM_TIMER:
        if (wParam == kShowTimerId) {
            // Windows timers repeat until killed, so each is stopped when it fires.
            KillTimer(kShowTimerId);
            Show();
            SetTimer(kHideTimerId, m_hideDelayMs);
        } else if (wParam == kHideTimerId) {
            Hide();
            KillTimer(kHideTimerId);
        }
        lResult = 0;
        return TRUE;
    case WM_INITDIALOG:
        m_textCtrl = FindChildByName(L"txt_tip");
        break;
    case WM_CREATE:
        // Before the kit's create asks the tooltip factory.
        ::SetWindowTextW(hWnd, kWindowTitle);
        break;
    // Swallowed, so a close request does not destroy the window and with it this object.
    case WM_CLOSE:
        lResult = 0;
        return TRUE;
    case WM_DESTROY:
        m_textCtrl = nullptr;
        break;
    default:
        break;
    }
    // The base reflects native notifications first thing.
    return SDlgBaseWnd::ProcessWindowMessage(hWnd, uMsg, wParam, lParam, lResult);
}

BOOL STooltipCmn::InitFromXml(SXmlNode xmlNode)
{
    const BOOL ok = SDlgBaseWnd::InitFromXml(xmlNode);
    if (IsWindow()) ::SetWindowTextW(m_hWnd, kWindowTitle);
    return ok;
}

void STooltipCmn::OnFinalMessage(HWND hWnd)
{
    SDlgBaseWnd::OnFinalMessage(hWnd);
    // Must stay last, as no member may be touched afterwards; it also requires the object to come
    // from new.
    delete this;
}

}  // namespace SOUI
