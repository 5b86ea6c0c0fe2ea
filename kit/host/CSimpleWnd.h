#pragma once
// The native-window base of every host: one HWND, its window procedure
// reached through a per-window thunk, and a virtual message map.
//
// Notes on the life of a window:
// - Create() hands `this` to the first message through a thread-local slot;
//   the start procedure then installs the thunk, which passes `this` in place
//   of the HWND, so dispatch needs no lookup table.
// - EXIT POINT: WM_NCDESTROY. m_hWnd is cleared and OnFinalMessage runs once
//   the outermost message of the window has returned, so a handler that
//   destroys its own window never touches a deleted object afterwards.
// - Kit-private traffic (timer ids with the top bit set) is taken before the
//   virtual map, so derived maps see only their own and the application's
//   messages.

#include <windows.h>

#include <cstdint>

#include "kit/host/SMsgCrack.h"

namespace SOUI {

class CSimpleWnd {
public:
    // Timer ids with this bit belong to the kit (control timers, the frame
    // timeline); they never reach ProcessWindowMessage. Application timer ids
    // are all below it.
    static constexpr UINT_PTR kKitTimerBit = 0x80000000u;

    explicit CSimpleWnd(HWND hWnd = nullptr);
    virtual ~CSimpleWnd();
    CSimpleWnd(const CSimpleWnd&) = delete;
    CSimpleWnd& operator=(const CSimpleWnd&) = delete;

    // Registers the one window class every host uses; the application does
    // this once at start. Returns the atom (0 on failure). A second call
    // with the same name returns the existing atom.
    static ATOM RegisterSimpleWnd(HINSTANCE hInst, LPCWSTR className);
    static void UnregisterSimpleWnd();
    static LPCWSTR GetSimpleWndClassName();
    static HINSTANCE GetSimpleWndInstance();

    // Creates the window of the registered class. Returns the HWND or null
    // (GetLastError tells why).
    HWND CreateNative(LPCWSTR title, DWORD style, DWORD exStyle, int x, int y, int cx, int cy, HWND hParent,
                      HMENU hMenu = nullptr, LPVOID lpParam = nullptr);

    // Routes an existing window (of any class) through this object; the old
    // procedure becomes the default one.
    BOOL SubclassWindow(HWND hWnd);
    HWND UnsubclassWindow();

    // The virtual entry of every message; derived maps replace it and chain
    // to their base. Returns TRUE when the message was handled (lResult set).
    virtual BOOL ProcessWindowMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lResult,
                                      DWORD dwMsgMapID = 0);

    BOOL IsMsgHandled() const { return m_bMsgHandled; }
    void SetMsgHandled(BOOL handled) { m_bMsgHandled = handled; }

    // The message being dispatched (null between messages). A derived entry
    // that re-enters dispatch saves and restores it.
    const MSG* m_pCurrentMsg = nullptr;

    LRESULT DefWindowProc();  // for the current message
    LRESULT DefWindowProc(UINT uMsg, WPARAM wParam, LPARAM lParam);

    // Sends WM_NOTIFY/WM_COMMAND/WM_*SCROLL/... back to the native child that
    // sent them (OCM_ messages); bHandled says whether a child answered.
    LRESULT ReflectNotifications(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);

    // Native operations.
    BOOL DestroyWindow();
    BOOL IsWindow() const { return m_hWnd && ::IsWindow(m_hWnd); }
    BOOL ShowWindow(int nCmdShow) { return ::ShowWindow(m_hWnd, nCmdShow); }
    BOOL SetWindowPos(HWND after, int x, int y, int cx, int cy, UINT flags)
    {
        return ::SetWindowPos(m_hWnd, after, x, y, cx, cy, flags);
    }
    BOOL MoveWindow(int x, int y, int cx, int cy, BOOL repaint = TRUE)
    {
        return ::MoveWindow(m_hWnd, x, y, cx, cy, repaint);
    }
    BOOL GetWindowRect(LPRECT rc) const { return ::GetWindowRect(m_hWnd, rc); }
    BOOL GetClientRect(LPRECT rc) const { return ::GetClientRect(m_hWnd, rc); }
    BOOL ClientToScreen(LPPOINT pt) const { return ::ClientToScreen(m_hWnd, pt); }
    BOOL ScreenToClient(LPPOINT pt) const { return ::ScreenToClient(m_hWnd, pt); }
    // Centres on hCenter, or on the owner, or (without either) on the work
    // area of the window's monitor.
    BOOL CenterWindow(HWND hCenter = nullptr);
    LRESULT SendMessage(UINT m, WPARAM w = 0, LPARAM l = 0) { return ::SendMessageW(m_hWnd, m, w, l); }
    BOOL PostMessage(UINT m, WPARAM w = 0, LPARAM l = 0) { return ::PostMessageW(m_hWnd, m, w, l); }
    UINT_PTR SetTimer(UINT_PTR id, UINT elapseMs, TIMERPROC proc = nullptr)
    {
        return ::SetTimer(m_hWnd, id, elapseMs, proc);
    }
    BOOL KillTimer(UINT_PTR id) { return ::KillTimer(m_hWnd, id); }
    BOOL EnableWindow(BOOL enable = TRUE) { return ::EnableWindow(m_hWnd, enable); }
    BOOL IsWindowEnabled() const { return ::IsWindowEnabled(m_hWnd); }
    BOOL IsWindowVisible() const { return ::IsWindowVisible(m_hWnd); }
    BOOL IsIconic() const { return ::IsIconic(m_hWnd); }
    BOOL SetWindowText(LPCWSTR text) { return ::SetWindowTextW(m_hWnd, text); }
    int GetWindowText(LPWSTR buf, int cch) const { return ::GetWindowTextW(m_hWnd, buf, cch); }
    BOOL InvalidateRect(const RECT* rc, BOOL erase = FALSE) { return ::InvalidateRect(m_hWnd, rc, erase); }
    BOOL UpdateWindow() { return ::UpdateWindow(m_hWnd); }
    HWND SetFocus() { return ::SetFocus(m_hWnd); }
    HWND SetCapture() { return ::SetCapture(m_hWnd); }
    HWND GetParent() const { return ::GetParent(m_hWnd); }
    HWND GetOwner() const { return ::GetWindow(m_hWnd, GW_OWNER); }
    DWORD GetStyle() const { return (DWORD)::GetWindowLongPtrW(m_hWnd, GWL_STYLE); }
    DWORD GetExStyle() const { return (DWORD)::GetWindowLongPtrW(m_hWnd, GWL_EXSTYLE); }
    BOOL ModifyStyle(DWORD remove, DWORD add, UINT swpFlags = 0);
    BOOL ModifyStyleEx(DWORD remove, DWORD add, UINT swpFlags = 0);

    HWND m_hWnd = nullptr;

protected:
    // Called after WM_NCDESTROY, once m_hWnd is cleared. An object that owns
    // itself may delete itself here.
    virtual void OnFinalMessage(HWND hWnd);

    // Kit-private timers (ids with kKitTimerBit); the host dispatches them.
    virtual void OnKitTimer(UINT_PTR id);

    // The kit's private window message (a registered id, so no application
    // number can collide with it); wParam says what to do. It never reaches
    // the message maps.
    static UINT KitPrivateMessage();
    virtual bool OnKitMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lResult);

private:
    struct Thunk;
    static LRESULT CALLBACK StartWindowProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam);
    static LRESULT CALLBACK ThunkedWindowProc(HWND self, UINT uMsg, WPARAM wParam, LPARAM lParam);
    LRESULT Dispatch(UINT uMsg, WPARAM wParam, LPARAM lParam);
    bool Attach(HWND hWnd);
    void Detach();

    Thunk* m_thunk = nullptr;
    WNDPROC m_pfnSuperWindowProc = ::DefWindowProcW;
    BOOL m_bMsgHandled = FALSE;
    int m_nDispatchDepth = 0;
    bool m_bFinalPending = false;
};

}  // namespace SOUI
