/*
 * Ties native windows to C++ objects, both windows it creates and existing ones it subclasses.
 * Each object has a small piece of machine code, the thunk, installed as the window procedure; it
 * swaps the HWND for the object pointer and jumps to ThunkedWindowProc, which calls Dispatch.
 * Dispatch offers the message to the object first and then to the previous procedure.
 * m_pfnSuperWindowProc also records the kind of window: DefWindowProcW means created here,
 * anything else means subclassed. The class must be registered before CreateNative, and the object
 * must outlive its window's messages.
 */
#include "kit/host/CSimpleWnd.h"

#include "base/SubsystemLog.h"

#include <olectl.h>

#include <cstring>
#include <string>

namespace SOUI {

namespace {

// The one class every host window uses.
struct WndClassState {
    // Non-zero once the class is registered; the other two fields have meaning only then.
    ATOM atom = 0;
    HINSTANCE instance = nullptr;
    std::wstring name;
};
WndClassState& ClassState()
{
    static WndClassState state;
    return state;
}

// The object whose window is being created on this thread; the start
// procedure takes it from here on the window's first message.
thread_local CSimpleWnd* t_creating = nullptr;

// Thunks live in one executable heap, so a window costs a few bytes rather
// than a page of its own.
HANDLE ThunkHeap()
{
    static HANDLE heap = ::HeapCreate(HEAP_CREATE_ENABLE_EXECUTE, 0, 0);
    return heap;
}

}  // namespace

// x64: mov rcx, self; mov rax, proc; jmp rax. The window procedure then gets
// the object in place of the HWND (the first argument).
#pragma pack(push, 1)
struct CSimpleWnd::Thunk {
    // The fields are the instruction bytes themselves, 2 + 8 + 2 + 8 + 2 = 22 of them. Without the
    // packing, the compiler would pad before each 64-bit operand and the processor would run the
    // padding.
    uint16_t movRcx;
    uint64_t self;
    uint16_t movRax;
    uint64_t proc;
    uint16_t jmpRax;

    void Init(CSimpleWnd* owner, WNDPROC target)
    {
        // Opcodes are stored low byte first, so 0xB948 lies in memory as 48 B9. The code changes
        // only rcx and rax, so the other arguments and the return address reach the target as the
        // caller left them.
        movRcx = 0xB948;
        self = reinterpret_cast<uint64_t>(owner);
        movRax = 0xB848;
        proc = reinterpret_cast<uint64_t>(target);
        jmpRax = 0xE0FF;
        ::FlushInstructionCache(::GetCurrentProcess(), this, sizeof(*this));
    }
    WNDPROC Entry() { return reinterpret_cast<WNDPROC>(this); }
};
#pragma pack(pop)

CSimpleWnd::CSimpleWnd(HWND hWnd)
{
    if (hWnd) SubclassWindow(hWnd);
}

CSimpleWnd::~CSimpleWnd()
{
    // A window that outlives its object would call into freed memory through
    // the thunk: take it down first.
    if (m_hWnd && ::IsWindow(m_hWnd)) {
        // A subclassed window belongs to someone else and is only unhooked; a window created here
        // is destroyed.
        if (m_pfnSuperWindowProc != ::DefWindowProcW) {
            UnsubclassWindow();
        } else {
            ::DestroyWindow(m_hWnd);
        }
    }
    // Freed last, because DestroyWindow above still sends its messages through the thunk.
    if (m_thunk) ::HeapFree(ThunkHeap(), 0, m_thunk);
}

ATOM CSimpleWnd::RegisterSimpleWnd(HINSTANCE hInst, LPCWSTR className)
{
    WndClassState& st = ClassState();
    // One class serves the whole process: asking again for the same name returns its atom, another
    // name returns 0.
    if (st.atom) return st.name == className ? st.atom : 0;
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    // Without CS_DBLCLKS the windows would get no double-click messages. The background brush
    // stays null, so the default procedure erases nothing.
    wc.style = CS_DBLCLKS;
    wc.lpfnWndProc = StartWindowProc;
    wc.hInstance = hInst;
    wc.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
    wc.lpszClassName = className;
    ATOM atom = ::RegisterClassExW(&wc);
    if (!atom && ::GetLastError() == ERROR_CLASS_ALREADY_EXISTS) {
        // The class is already there under this name and instance; the non-zero result of the
        // query serves as its atom.
        atom = static_cast<ATOM>(::GetClassInfoExW(hInst, className, &wc));
    }
    if (atom) {
        st.atom = atom;
        st.instance = hInst;
        st.name = className;
    }
    return atom;
}

void CSimpleWnd::UnregisterSimpleWnd()
{
    WndClassState& st = ClassState();
    // Call this after the last window is gone, since Windows refuses to unregister a class still
    // in use.
    if (!st.atom) return;
    ::UnregisterClassW(st.name.c_str(), st.instance);
    st = WndClassState{};
}

LPCWSTR CSimpleWnd::GetSimpleWndClassName()
{
    return ClassState().name.c_str();
}
HINSTANCE CSimpleWnd::GetSimpleWndInstance()
{
    return ClassState().instance;
}

HWND CSimpleWnd::CreateNative(LPCWSTR title, DWORD style, DWORD exStyle, int x, int y, int cx, int cy, HWND hParent,
                              HMENU hMenu, LPVOID lpParam)
{
    const WndClassState& st = ClassState();
    if (!st.atom) {
        ::SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
        return nullptr;
    }
    if (m_hWnd) {
        ::SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
    }
    // A handler may create another window during this creation. By then the start procedure has
    // emptied the slot, so the inner call saves null and puts null back.
    CSimpleWnd* const previous = t_creating;
    t_creating = this;
    // A creation refused by a handler can run through WM_NCDESTROY to OnFinalMessage, which may
    // delete this object. Only locals and the thread slot are touched after the call.
    HWND hWnd = ::CreateWindowExW(exStyle, MAKEINTATOM(st.atom), title, style, x, y, cx, cy, hParent, hMenu,
                                  st.instance, lpParam);
    // The start procedure clears the slot; a failure before the first message
    // would leave it set for the next creation.
    t_creating = previous;
    return hWnd;
}

bool CSimpleWnd::Attach(HWND hWnd)
{
    // The thunk is made once and kept for the object's later windows; the destructor frees it.
    if (!m_thunk) {
        m_thunk = static_cast<Thunk*>(::HeapAlloc(ThunkHeap(), 0, sizeof(Thunk)));
        if (!m_thunk) return false;
        m_thunk->Init(this, ThunkedWindowProc);
    }
    m_hWnd = hWnd;
    return true;
}

void CSimpleWnd::Detach()
{
    m_hWnd = nullptr;
}

LRESULT CALLBACK CSimpleWnd::StartWindowProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    CSimpleWnd* self = t_creating;
    // A window of this class made without CreateNative has no object waiting and simply gets
    // default handling.
    if (!self || !self->Attach(hWnd)) return ::DefWindowProcW(hWnd, uMsg, wParam, lParam);
    // Emptied before the message is passed on, so that a window created by its handler cannot pick
    // up this object.
    t_creating = nullptr;
    self->m_pfnSuperWindowProc = ::DefWindowProcW;
    ::SetWindowLongPtrW(hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(self->m_thunk->Entry()));
    // The first message goes through the thunk as well, so the object misses nothing.
    return self->m_thunk->Entry()(hWnd, uMsg, wParam, lParam);
}

BOOL CSimpleWnd::SubclassWindow(HWND hWnd)
{
    if (m_hWnd || !::IsWindow(hWnd) || !Attach(hWnd)) return FALSE;
    const LONG_PTR old = ::SetWindowLongPtrW(hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(m_thunk->Entry()));
    // A window always has a procedure, so zero means the call failed, as it does for a window of
    // another process.
    if (!old) {
        Detach();
        return FALSE;
    }
    m_pfnSuperWindowProc = reinterpret_cast<WNDPROC>(old);
    return TRUE;
}

HWND CSimpleWnd::UnsubclassWindow()
{
    HWND hWnd = m_hWnd;
    // Null also for a window created here: it has no earlier procedure to go back to.
    if (!hWnd || m_pfnSuperWindowProc == ::DefWindowProcW) return nullptr;
    // Someone subclassed on top of us: unhooking now would cut them off.
    if (::GetWindowLongPtrW(hWnd, GWLP_WNDPROC) != reinterpret_cast<LONG_PTR>(m_thunk->Entry())) {
        return nullptr;
    }
    ::SetWindowLongPtrW(hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(m_pfnSuperWindowProc));
    m_pfnSuperWindowProc = ::DefWindowProcW;
    Detach();
    return hWnd;
}

LRESULT CALLBACK CSimpleWnd::ThunkedWindowProc(HWND self, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    // The first argument is the object, not a handle. Dispatch takes the handle from m_hWnd, which
    // is why Attach must run before the thunk is installed.
    return reinterpret_cast<CSimpleWnd*>(self)->Dispatch(uMsg, wParam, lParam);
}

LRESULT CSimpleWnd::Dispatch(UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    // Kept in a local because a handler may destroy the window, which clears m_hWnd while the
    // handle is still needed below.
    HWND hWnd = m_hWnd;
    MSG msg{hWnd, uMsg, wParam, lParam, 0, {0, 0}};
    // Handlers can send further messages to the same window; saving the outer one lets
    // DefWindowProc() find the right message after the inner call returns.
    const MSG* const savedMsg = m_pCurrentMsg;
    m_pCurrentMsg = &msg;
    ++m_nDispatchDepth;

    LRESULT lResult = 0;
    BOOL handled = FALSE;
    // Timers whose id carries the kit's bit never reach the message map or the previous procedure.
    if (uMsg == WM_TIMER && (wParam & kKitTimerBit)) {
        OnKitTimer(wParam);
        handled = TRUE;
    } else if (uMsg == KitPrivateMessage()) {
        handled = OnKitMessage(uMsg, wParam, lParam, lResult) ? TRUE : FALSE;
    } else {
        // Nothing may throw across a window procedure.
        try {
            handled = ProcessWindowMessage(hWnd, uMsg, wParam, lParam, lResult, 0);
        } catch (...) {
            OV_LOG_CAUGHT(kit, "window procedure");
            handled = FALSE;
        }
    }
    // WM_NCDESTROY goes on even when handled, so that a subclassed control can release its own
    // data; the handler's result is still the one returned.
    if (!handled || uMsg == WM_NCDESTROY) {
        // CallWindowProcW rather than a direct call, because the saved value can be a special
        // handle instead of an address when the window is ANSI.
        const LRESULT def = ::CallWindowProcW(m_pfnSuperWindowProc, hWnd, uMsg, wParam, lParam);
        if (!handled) lResult = def;
    }

    --m_nDispatchDepth;
    m_pCurrentMsg = savedMsg;

    if (uMsg == WM_NCDESTROY) {
        // Give a subclassed window its own procedure back before we forget it.
        if (m_pfnSuperWindowProc != ::DefWindowProcW &&
            ::GetWindowLongPtrW(hWnd, GWLP_WNDPROC) == reinterpret_cast<LONG_PTR>(m_thunk->Entry())) {
            ::SetWindowLongPtrW(hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(m_pfnSuperWindowProc));
        }
        m_pfnSuperWindowProc = ::DefWindowProcW;
        Detach();
        m_bFinalPending = true;
    }
    // The object may still be in use further up the stack. If a WM_CLOSE handler destroys the
    // window, WM_NCDESTROY ends at depth 1 and only sets the flag; the final call comes when
    // WM_CLOSE returns at depth 0.
    if (m_bFinalPending && m_nDispatchDepth == 0) {
        // Cleared first, since no member may be touched after the call.
        m_bFinalPending = false;
        OnFinalMessage(hWnd);  // may delete this
    }
    return lResult;
}

BOOL CSimpleWnd::ProcessWindowMessage(HWND, UINT, WPARAM, LPARAM, LRESULT&, DWORD)
{
    return FALSE;
}

LRESULT CSimpleWnd::DefWindowProc()
{
    // Runs the default handling with the parameters as they arrived, for a handler that wants it
    // before or after its own work. Outside a dispatch there is no message, and the result is 0.
    if (!m_pCurrentMsg) return 0;
    return DefWindowProc(m_pCurrentMsg->message, m_pCurrentMsg->wParam, m_pCurrentMsg->lParam);
}

LRESULT CSimpleWnd::DefWindowProc(UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    // On a subclassed window this is the control's original procedure, not the system default.
    return ::CallWindowProcW(m_pfnSuperWindowProc, m_hWnd, uMsg, wParam, lParam);
}

LRESULT CSimpleWnd::ReflectNotifications(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled)
{
    HWND child = nullptr;
    switch (uMsg) {
    case WM_COMMAND:
        // Menu and accelerator commands have no control handle, so nothing is reflected for them.
        if (lParam) child = reinterpret_cast<HWND>(lParam);
        break;
    case WM_NOTIFY:
        child = reinterpret_cast<LPNMHDR>(lParam)->hwndFrom;
        break;
    case WM_PARENTNOTIFY:
        switch (LOWORD(wParam)) {
        case WM_CREATE:
        case WM_DESTROY:
            child = reinterpret_cast<HWND>(lParam);
            break;
        default:
            child = ::GetDlgItem(m_hWnd, HIWORD(wParam));
            break;
        }
        break;
    case WM_DRAWITEM:
        // A zero wParam means a menu item, which has no window to send to.
        if (wParam) child = reinterpret_cast<LPDRAWITEMSTRUCT>(lParam)->hwndItem;
        break;
    case WM_MEASUREITEM:
        // This structure carries only the control id, so the window is looked up by it.
        if (wParam) child = ::GetDlgItem(m_hWnd, reinterpret_cast<LPMEASUREITEMSTRUCT>(lParam)->CtlID);
        break;
    case WM_COMPAREITEM:
        if (wParam) child = reinterpret_cast<LPCOMPAREITEMSTRUCT>(lParam)->hwndItem;
        break;
    case WM_DELETEITEM:
        if (wParam) child = reinterpret_cast<LPDELETEITEMSTRUCT>(lParam)->hwndItem;
        break;
    case WM_VKEYTOITEM:
    case WM_CHARTOITEM:
    case WM_HSCROLL:
    case WM_VSCROLL:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORMSGBOX:
    case WM_CTLCOLORSCROLLBAR:
    case WM_CTLCOLORSTATIC:
        // The window's own scroll bars send a null handle here and fall out at the check below.
        child = reinterpret_cast<HWND>(lParam);
        break;
    default:
        break;
    }
    // Only direct children get their messages back; all else is reported as unhandled so that
    // normal processing goes on.
    if (!child || child == m_hWnd || !::IsWindow(child) || ::GetParent(child) != m_hWnd) {
        bHandled = FALSE;
        return 1;
    }
    bHandled = TRUE;
    // The offset keeps reflected messages apart from the child's own: WM_COMMAND, 0x0111, arrives
    // as 0x2111. The message counts as handled whatever the child does with it.
    return ::SendMessageW(child, OCM__BASE + uMsg, wParam, lParam);
}

BOOL CSimpleWnd::DestroyWindow()
{
    if (!m_hWnd) return FALSE;
    // The object may be gone on return if its OnFinalMessage deletes it.
    return ::DestroyWindow(m_hWnd);
}

BOOL CSimpleWnd::CenterWindow(HWND hCenter)
{
    if (!hCenter) hCenter = GetOwner();
    RECT rcWnd{};
    GetWindowRect(&rcWnd);
    RECT rcArea{};
    // A hidden or minimised window is no useful place to centre on, so the work area of the
    // nearest monitor is used instead.
    if (hCenter && ::IsWindowVisible(hCenter) && !::IsIconic(hCenter)) {
        ::GetWindowRect(hCenter, &rcArea);
    } else {
        MONITORINFO mi{};
        mi.cbSize = sizeof(mi);
        ::GetMonitorInfoW(::MonitorFromWindow(m_hWnd, MONITOR_DEFAULTTONEAREST), &mi);
        rcArea = mi.rcWork;
    }
    const int w = rcWnd.right - rcWnd.left;
    const int h = rcWnd.bottom - rcWnd.top;
    // A width of 400 in an area from 0 to 1000 gives 300. A window wider than the area sticks out
    // equally on both sides: 1200 gives -100.
    const int x = rcArea.left + ((rcArea.right - rcArea.left) - w) / 2;
    const int y = rcArea.top + ((rcArea.bottom - rcArea.top) - h) / 2;
    return SetWindowPos(nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

BOOL CSimpleWnd::ModifyStyle(DWORD remove, DWORD add, UINT swpFlags)
{
    const DWORD style = GetStyle();
    // Removal comes first, so a bit named in both arguments ends up set.
    const DWORD next = (style & ~remove) | add;
    if (style == next) return FALSE;
    ::SetWindowLongPtrW(m_hWnd, GWL_STYLE, next);
    // Windows caches frame data, so a change to borders or caption shows only when
    // SWP_FRAMECHANGED is passed here.
    if (swpFlags) {
        SetWindowPos(nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | swpFlags);
    }
    return TRUE;
}

BOOL CSimpleWnd::ModifyStyleEx(DWORD remove, DWORD add, UINT swpFlags)
{
    const DWORD style = GetExStyle();
    const DWORD next = (style & ~remove) | add;
    if (style == next) return FALSE;
    ::SetWindowLongPtrW(m_hWnd, GWL_EXSTYLE, next);
    if (swpFlags) {
        SetWindowPos(nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | swpFlags);
    }
    return TRUE;
}

// Does nothing, so objects on the stack or inside others are left alone; a heap object can delete
// itself in an override.
void CSimpleWnd::OnFinalMessage(HWND)
{
}

UINT CSimpleWnd::KitPrivateMessage()
{
    // Registered messages lie from 0xC000 up, clear of the WM_USER and WM_APP ranges that controls
    // and programs number themselves.
    static const UINT msg = ::RegisterWindowMessageW(L"SOUI.KitPrivate.{6C1E0F2A}");
    return msg;
}

bool CSimpleWnd::OnKitMessage(UINT, WPARAM, LPARAM, LRESULT&)
{
    // Claims the message with a result of 0, so it does not reach the previous procedure.
    return true;
}

void CSimpleWnd::OnKitTimer(UINT_PTR id)
{
    // Nobody claims it: a stray kit timer would otherwise keep firing.
    ::KillTimer(m_hWnd, id);
}

}  // namespace SOUI
