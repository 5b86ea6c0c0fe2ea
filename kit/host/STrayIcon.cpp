/*
 * Shows a notification-area icon through a hidden window of its own, which receives the shell's
 * callbacks. Create stores the owner, icon and tip, makes the window, then adds the icon; Notify
 * rebuilds the shell data from those fields each time. Mouse callbacks either bring the owner
 * forward or open m_menu, whose commands go to the owner. The icon handle is not destroyed here,
 * so it must stay valid while in use.
 */
#include "kit/host/STrayIcon.h"

#include <cwchar>

namespace SOUI {

STrayIcon::~STrayIcon()
{
    Destroy();
}

BOOL STrayIcon::Create(HWND owner, HICON icon, LPCWSTR tip)
{
    if (m_hWnd) return FALSE;
    m_owner = owner;
    m_icon = icon;
    m_tip = tip ? tip : L"";
    m_taskbarCreated = ::RegisterWindowMessageW(L"TaskbarCreated");
    // A top-level hidden window: message-only windows do not get the shell's
    // "TaskbarCreated" broadcast.
    if (!CreateNative(L"", WS_POPUP, WS_EX_TOOLWINDOW, 0, 0, 0, 0, nullptr)) return FALSE;
    // The window survives a refused add, so a later TaskbarCreated message can still bring the
    // icon up.
    m_bShown = Notify(NIM_ADD) != FALSE;
    return m_bShown;
}

void STrayIcon::Destroy()
{
    // The shell identifies the icon by window and id, so it is removed while the window still
    // exists.
    if (m_bShown) Notify(NIM_DELETE);
    m_bShown = false;
    if (IsWindow()) DestroyWindow();
}

BOOL STrayIcon::Notify(DWORD action)
{
    NOTIFYICONDATAW nid{};
    nid.cbSize = sizeof(nid);
    nid.hWnd = m_hWnd;
    nid.uID = kIconId;
    if (action != NIM_DELETE) {
        nid.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
        nid.uCallbackMessage = kCallbackMsg;
        nid.hIcon = m_icon;
        // Copies at most one character less than the buffer holds; the zeroed structure supplies
        // the terminator for a longer tip.
        wcsncpy(nid.szTip, m_tip.c_str(), sizeof(nid.szTip) / sizeof(nid.szTip[0]) - 1);
    }
    return ::Shell_NotifyIconW(action, &nid);
}

BOOL STrayIcon::SetIcon(HICON icon)
{
    m_icon = icon;
    // Without a shown icon the new handle is still stored, and the next add uses it, although the
    // result is FALSE.
    return m_bShown ? Notify(NIM_MODIFY) : FALSE;
}

BOOL STrayIcon::SetTip(LPCWSTR tip)
{
    m_tip = tip ? tip : L"";
    return m_bShown ? Notify(NIM_MODIFY) : FALSE;
}

void STrayIcon::ShowOwner()
{
    if (!::IsWindow(m_owner)) return;
    // A visible window that is not minimized skips SW_RESTORE, which would otherwise shrink a
    // maximized one.
    if (::IsIconic(m_owner) || !::IsWindowVisible(m_owner)) ::ShowWindow(m_owner, SW_RESTORE);
    ::SetForegroundWindow(m_owner);
}

LRESULT STrayIcon::OnTrayCallback(UINT, WPARAM wParam, LPARAM lParam)
{
    // In this callback format wParam carries the icon id and lParam the mouse message.
    if (wParam != kIconId) return 0;
    switch (static_cast<UINT>(lParam)) {
    case WM_LBUTTONDBLCLK:
        ShowOwner();
        break;
    case WM_RBUTTONUP:
        if (m_menu.GetMenuHandle() && ::IsWindow(m_owner)) {
            POINT pt{};
            ::GetCursorPos(&pt);
            m_menu.TrackPopupMenu(TPM_RIGHTBUTTON, pt.x, pt.y, m_owner);
        }
        break;
    default:
        break;
    }
    return 0;
}

LRESULT STrayIcon::OnTaskbarCreated(UINT, WPARAM, LPARAM)
{
    // A restarted taskbar has lost its icons, so this adds the icon again with the current image
    // and tip.
    m_bShown = Notify(NIM_ADD) != FALSE;
    return 0;
}

BOOL STrayIcon::ProcessWindowMessage(HWND, UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lResult, DWORD)
{
    // The shell's broadcast id is known only at run time, so no static map.
    if (uMsg == kCallbackMsg) {
        lResult = OnTrayCallback(uMsg, wParam, lParam);
        return TRUE;
    }
    // Registration returns 0 on failure, which equals WM_NULL; the first test keeps such messages
    // from matching.
    if (m_taskbarCreated && uMsg == m_taskbarCreated) {
        lResult = OnTaskbarCreated(uMsg, wParam, lParam);
        return TRUE;
    }
    return FALSE;
}

}  // namespace SOUI
