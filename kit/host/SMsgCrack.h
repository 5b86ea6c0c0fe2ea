#pragma once
// Message-map macros for native windows (CSimpleWnd and the hosts).
//
// A map is a chain of `if` blocks inside ProcessWindowMessage. Each handler
// macro first marks the message handled, runs the handler, and returns TRUE
// unless the handler called SetMsgHandled(FALSE); then the search goes on to
// the next entry, a chained map, and finally the default window procedure.
// The crackers only need `SetMsgHandled`/`IsMsgHandled` and the local
// `lResult`, so control-level maps can reuse them with their own begin/end.

#include <windows.h>

#define BEGIN_MSG_MAP_EX(theClass)                                                                                     \
public:                                                                                                                \
    BOOL ProcessWindowMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lResult,                    \
                              DWORD dwMsgMapID = 0) override                                                           \
    {                                                                                                                  \
        const BOOL bSavedHandled_ = IsMsgHandled();                                                                    \
        const BOOL bRet_ = ProcessWindowMessage_##theClass(hWnd, uMsg, wParam, lParam, lResult, dwMsgMapID);           \
        SetMsgHandled(bSavedHandled_);                                                                                 \
        return bRet_;                                                                                                  \
    }                                                                                                                  \
    BOOL ProcessWindowMessage_##theClass(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lResult,         \
                                         DWORD dwMsgMapID)                                                             \
    {                                                                                                                  \
        (void)hWnd;                                                                                                    \
        (void)uMsg;                                                                                                    \
        (void)wParam;                                                                                                  \
        (void)lParam;                                                                                                  \
        (void)lResult;                                                                                                 \
        (void)dwMsgMapID;

#define END_MSG_MAP()                                                                                                  \
    return FALSE;                                                                                                      \
    }

// Passes the message to a base class's map.
#define CHAIN_MSG_MAP(theChainClass)                                                                                   \
    if (theChainClass::ProcessWindowMessage(hWnd, uMsg, wParam, lParam, lResult)) return TRUE;

// Passes the message to a member object that has a map of its own.
#define CHAIN_MSG_MAP_MEMBER(theChainMember)                                                                           \
    if ((theChainMember).ProcessWindowMessage(hWnd, uMsg, wParam, lParam, lResult)) return TRUE;

// LRESULT func(UINT uMsg, WPARAM wParam, LPARAM lParam)
#define MESSAGE_HANDLER_EX(msg, func)                                                                                  \
    if (uMsg == (msg)) {                                                                                               \
        SetMsgHandled(TRUE);                                                                                           \
        lResult = func(uMsg, wParam, lParam);                                                                          \
        if (IsMsgHandled()) return TRUE;                                                                               \
    }

#define MESSAGE_RANGE_HANDLER_EX(msgFirst, msgLast, func)                                                              \
    if (uMsg >= (msgFirst) && uMsg <= (msgLast)) {                                                                     \
        SetMsgHandled(TRUE);                                                                                           \
        lResult = func(uMsg, wParam, lParam);                                                                          \
        if (IsMsgHandled()) return TRUE;                                                                               \
    }

// Notifications of native child controls sent back to the child itself
// (OCM_ base); the child's own subclass answers them.
#define REFLECT_NOTIFICATIONS_EX()                                                                                     \
    {                                                                                                                  \
        BOOL bReflected_ = FALSE;                                                                                      \
        lResult = ReflectNotifications(uMsg, wParam, lParam, bReflected_);                                             \
        if (bReflected_) return TRUE;                                                                                  \
    }

#define KIT_MSG_SIMPLE_(msg, call)                                                                                     \
    if (uMsg == (msg)) {                                                                                               \
        SetMsgHandled(TRUE);                                                                                           \
        call;                                                                                                          \
        lResult = 0;                                                                                                   \
        if (IsMsgHandled()) return TRUE;                                                                               \
    }

#define KIT_MSG_RESULT_(msg, expr)                                                                                     \
    if (uMsg == (msg)) {                                                                                               \
        SetMsgHandled(TRUE);                                                                                           \
        lResult = (LRESULT)(expr);                                                                                     \
        if (IsMsgHandled()) return TRUE;                                                                               \
    }

// windowsx.h is left out on purpose: its macros (SubclassWindow, ...) clash
// with member names.
#define KIT_X_LPARAM_(lp) ((int)(short)LOWORD(lp))
#define KIT_Y_LPARAM_(lp) ((int)(short)HIWORD(lp))
#define KIT_PT_(lp) (POINT{KIT_X_LPARAM_(lp), KIT_Y_LPARAM_(lp)})

// int OnCreate(LPCREATESTRUCT)
#define MSG_WM_CREATE(func) KIT_MSG_RESULT_(WM_CREATE, func((LPCREATESTRUCT)lParam))
// BOOL OnInitDialog(HWND wndFocus, LPARAM lInitParam)
#define MSG_WM_INITDIALOG(func) KIT_MSG_RESULT_(WM_INITDIALOG, func((HWND)wParam, lParam))
// void OnDestroy()
#define MSG_WM_DESTROY(func) KIT_MSG_SIMPLE_(WM_DESTROY, func())
// void OnClose()
#define MSG_WM_CLOSE(func) KIT_MSG_SIMPLE_(WM_CLOSE, func())
// void OnTimer(UINT_PTR id)
#define MSG_WM_TIMER(func) KIT_MSG_SIMPLE_(WM_TIMER, func((UINT_PTR)wParam))
// void OnSize(UINT type, SIZE size)
#define MSG_WM_SIZE(func)                                                                                              \
    KIT_MSG_SIMPLE_(WM_SIZE, func((UINT)wParam, SIZE{KIT_X_LPARAM_(lParam), KIT_Y_LPARAM_(lParam)}))
// void OnMove(POINT pt)
#define MSG_WM_MOVE(func) KIT_MSG_SIMPLE_(WM_MOVE, func(KIT_PT_(lParam)))
// void OnPaint(HDC)  (wParam may carry a DC for WM_PRINTCLIENT-style calls)
#define MSG_WM_PAINT(func) KIT_MSG_SIMPLE_(WM_PAINT, func((HDC)wParam))
// void OnPrintClient(HDC, UINT flags)
#define MSG_WM_PRINTCLIENT(func) KIT_MSG_SIMPLE_(WM_PRINTCLIENT, func((HDC)wParam, (UINT)lParam))
// BOOL OnEraseBkgnd(HDC)
#define MSG_WM_ERASEBKGND(func) KIT_MSG_RESULT_(WM_ERASEBKGND, func((HDC)wParam))
// void OnMouseMove(UINT flags, POINT pt) and the button messages alike
#define MSG_WM_MOUSEMOVE(func) KIT_MSG_SIMPLE_(WM_MOUSEMOVE, func((UINT)wParam, KIT_PT_(lParam)))
#define MSG_WM_LBUTTONDOWN(func) KIT_MSG_SIMPLE_(WM_LBUTTONDOWN, func((UINT)wParam, KIT_PT_(lParam)))
#define MSG_WM_LBUTTONUP(func) KIT_MSG_SIMPLE_(WM_LBUTTONUP, func((UINT)wParam, KIT_PT_(lParam)))
#define MSG_WM_LBUTTONDBLCLK(func) KIT_MSG_SIMPLE_(WM_LBUTTONDBLCLK, func((UINT)wParam, KIT_PT_(lParam)))
#define MSG_WM_RBUTTONDOWN(func) KIT_MSG_SIMPLE_(WM_RBUTTONDOWN, func((UINT)wParam, KIT_PT_(lParam)))
#define MSG_WM_RBUTTONUP(func) KIT_MSG_SIMPLE_(WM_RBUTTONUP, func((UINT)wParam, KIT_PT_(lParam)))
// void OnMouseLeave()
#define MSG_WM_MOUSELEAVE(func) KIT_MSG_SIMPLE_(WM_MOUSELEAVE, func())
// BOOL OnMouseWheel(UINT flags, short delta, POINT ptScreen)
#define MSG_WM_MOUSEWHEEL(func)                                                                                        \
    KIT_MSG_RESULT_(WM_MOUSEWHEEL, func((UINT)LOWORD(wParam), (short)HIWORD(wParam), KIT_PT_(lParam)))
// void OnKeyDown(UINT vk, UINT repeat, UINT flags) and the other key messages alike
#define MSG_WM_KEYDOWN(func)                                                                                           \
    KIT_MSG_SIMPLE_(WM_KEYDOWN, func((UINT)wParam, (UINT)lParam & 0xFFFF, (UINT)((lParam & 0xFFFF0000) >> 16)))
#define MSG_WM_KEYUP(func)                                                                                             \
    KIT_MSG_SIMPLE_(WM_KEYUP, func((UINT)wParam, (UINT)lParam & 0xFFFF, (UINT)((lParam & 0xFFFF0000) >> 16)))
#define MSG_WM_SYSKEYDOWN(func)                                                                                        \
    KIT_MSG_SIMPLE_(WM_SYSKEYDOWN, func((UINT)wParam, (UINT)lParam & 0xFFFF, (UINT)((lParam & 0xFFFF0000) >> 16)))
#define MSG_WM_CHAR(func)                                                                                              \
    KIT_MSG_SIMPLE_(WM_CHAR, func((UINT)wParam, (UINT)lParam & 0xFFFF, (UINT)((lParam & 0xFFFF0000) >> 16)))
// void OnSetFocus(HWND old) / void OnKillFocus(HWND next)
#define MSG_WM_SETFOCUS(func) KIT_MSG_SIMPLE_(WM_SETFOCUS, func((HWND)wParam))
#define MSG_WM_KILLFOCUS(func) KIT_MSG_SIMPLE_(WM_KILLFOCUS, func((HWND)wParam))
// void OnCaptureChanged(HWND next)
#define MSG_WM_CAPTURECHANGED(func) KIT_MSG_SIMPLE_(WM_CAPTURECHANGED, func((HWND)lParam))
// BOOL OnSetCursor(HWND, UINT hitTest, UINT message)
#define MSG_WM_SETCURSOR(func)                                                                                         \
    KIT_MSG_RESULT_(WM_SETCURSOR, func((HWND)wParam, (UINT)LOWORD(lParam), (UINT)HIWORD(lParam)))
// void OnGetMinMaxInfo(LPMINMAXINFO)
#define MSG_WM_GETMINMAXINFO(func) KIT_MSG_SIMPLE_(WM_GETMINMAXINFO, func((LPMINMAXINFO)lParam))
// void OnActivate(UINT state, BOOL minimized, HWND other)
#define MSG_WM_ACTIVATE(func)                                                                                          \
    KIT_MSG_SIMPLE_(WM_ACTIVATE, func((UINT)LOWORD(wParam), (BOOL)HIWORD(wParam), (HWND)lParam))
// void OnShowWindow(BOOL show, UINT status)
#define MSG_WM_SHOWWINDOW(func) KIT_MSG_SIMPLE_(WM_SHOWWINDOW, func((BOOL)wParam, (UINT)lParam))
// void OnCommand(UINT notifyCode, int id, HWND ctl)
#define MSG_WM_COMMAND(func) KIT_MSG_SIMPLE_(WM_COMMAND, func((UINT)HIWORD(wParam), (int)LOWORD(wParam), (HWND)lParam))
// LRESULT OnNcHitTest(POINT ptScreen)
#define MSG_WM_NCHITTEST(func) KIT_MSG_RESULT_(WM_NCHITTEST, func(KIT_PT_(lParam)))
// LRESULT OnNcCalcSize(BOOL calcValid, LPARAM)
#define MSG_WM_NCCALCSIZE(func) KIT_MSG_RESULT_(WM_NCCALCSIZE, func((BOOL)wParam, lParam))
// BOOL OnNcActivate(BOOL active)
#define MSG_WM_NCACTIVATE(func) KIT_MSG_RESULT_(WM_NCACTIVATE, func((BOOL)wParam))
// void OnDisplayChange(UINT bpp, SIZE resolution)
#define MSG_WM_DISPLAYCHANGE(func)                                                                                     \
    KIT_MSG_SIMPLE_(WM_DISPLAYCHANGE, func((UINT)wParam, SIZE{LOWORD(lParam), HIWORD(lParam)}))
// BOOL OnCopyData(HWND from, PCOPYDATASTRUCT)
#define MSG_WM_COPYDATA(func) KIT_MSG_RESULT_(WM_COPYDATA, func((HWND)wParam, (PCOPYDATASTRUCT)lParam))
// void OnSysCommand(UINT id, POINT pt)
#define MSG_WM_SYSCOMMAND(func) KIT_MSG_SIMPLE_(WM_SYSCOMMAND, func((UINT)wParam, KIT_PT_(lParam)))
// void OnWindowPosChanged(LPWINDOWPOS)
#define MSG_WM_WINDOWPOSCHANGED(func) KIT_MSG_SIMPLE_(WM_WINDOWPOSCHANGED, func((LPWINDOWPOS)lParam))
