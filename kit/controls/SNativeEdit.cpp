/*
 * Runs a native EDIT inside a small holder window and passes its notifications, colour requests,
 * keys and focus loss to a listener. Create makes the holder, then the EDIT, then the subclass
 * object; Destroy cuts both window objects off from the owner before the windows go. Each window
 * object points back to the owner and clears the owner's pointer to it if its window ends first,
 * for instance along with the host. The text, font and focus calls go through GetEditHwnd and do
 * nothing while there is no EDIT.
 */
#include "kit/controls/SNativeEdit.h"

#include <commctrl.h>

#include <vector>

#include "kit/host/CSimpleWnd.h"
#include "base/Handles.h"

namespace SOUI {

// The EDIT's parent: takes its notifications and colour requests.
class SNativeEdit::Holder : public CSimpleWnd {
public:
    explicit Holder(SNativeEdit* owner) : m_owner(owner) {}
    ~Holder() override = default;
    void DetachOwner() { m_owner = nullptr; }
    HWND m_edit = nullptr;

    BOOL ProcessWindowMessage(HWND, UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lResult, DWORD) override
    {
        switch (uMsg) {
        case WM_COMMAND:
            // m_edit is still null while CreateWindowExW runs, so notifications sent during the
            // EDIT's creation are dropped.
            if (reinterpret_cast<HWND>(lParam) == m_edit && m_owner && m_owner->m_listener) {
                m_owner->m_listener->OnNativeEditNotify(HIWORD(wParam));
            }
            lResult = 0;
            return TRUE;
        case WM_CTLCOLOREDIT:
        // An EDIT that is read-only or disabled asks with this message instead of WM_CTLCOLOREDIT.
        case WM_CTLCOLORSTATIC: {
            if (!m_owner || !m_owner->m_listener) return FALSE;
            HDC dc = reinterpret_cast<HDC>(wParam);
            const COLORREF text = m_owner->m_listener->NativeEditTextColor();
            const COLORREF bk = m_owner->m_listener->NativeEditBkColor();
            ::SetTextColor(dc, text);
            ::SetBkColor(dc, bk);
            // The EDIT paints with the brush after this returns and does not free it, so it lives
            // in a member and is rebuilt only when the colour changes.
            if (!m_brush || bk != m_brushColor) {
                m_brush.reset(::CreateSolidBrush(bk));
                m_brushColor = bk;
            }
            lResult = reinterpret_cast<LRESULT>(m_brush.get());
            return TRUE;
        }
        case WM_SIZE:
            if (m_edit) ::MoveWindow(m_edit, 0, 0, LOWORD(lParam), HIWORD(lParam), TRUE);
            lResult = 0;
            return TRUE;
        case WM_ERASEBKGND:
            lResult = 1;  // the EDIT covers all of it
            return TRUE;
        default:
            return FALSE;
        }
    }

protected:
    void OnFinalMessage(HWND) override
    {
        // m_owner is still set only when the window went without Destroy(); the owner must then
        // forget this object before it is deleted.
        if (m_owner) m_owner->m_holder = nullptr;
        delete this;
    }

private:
    SNativeEdit* m_owner;
    base::UniqueBrush m_brush;
    COLORREF m_brushColor = 0;
};

// The EDIT itself, subclassed.
class SNativeEdit::EditWnd : public CSimpleWnd {
public:
    explicit EditWnd(SNativeEdit* owner) : m_owner(owner) {}
    void DetachOwner() { m_owner = nullptr; }

    BOOL ProcessWindowMessage(HWND, UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lResult, DWORD) override
    {
        IListener* l = m_owner ? m_owner->m_listener : nullptr;
        if (!l) return FALSE;
        switch (uMsg) {
        case WM_KILLFOCUS: {
            // The EDIT's own handling first (caret, selection), then the control.
            lResult = DefWindowProc(uMsg, wParam, lParam);
            // m_owner is tested again because the default handling notifies the parent, and a
            // listener may call Destroy() from there.
            if (m_owner && m_owner->m_listener)
                m_owner->m_listener->OnNativeEditKillFocus(reinterpret_cast<HWND>(wParam));
            return TRUE;
        }
        case WM_KEYDOWN:
        case WM_SYSKEYDOWN:
        case WM_KEYUP:
        case WM_SYSKEYUP:
            if (l->OnNativeEditKey(uMsg, wParam, lParam)) {
                // Only WM_KEYDOWN is translated into WM_CHAR, so only it arms the flag.
                if (uMsg == WM_KEYDOWN) m_swallowChar = true;
                lResult = 0;
                return TRUE;
            }
            // Clears a flag left by a swallowed key that produced no character; otherwise the next
            // typed character would be lost.
            m_swallowChar = false;
            return FALSE;
        case WM_CHAR:
            // The character of a key passed to the host (Enter, Esc, Tab) would
            // only make the EDIT beep.
            if (m_swallowChar) {
                m_swallowChar = false;
                lResult = 0;
                return TRUE;
            }
            return FALSE;
        default:
            return FALSE;
        }
    }

protected:
    void OnFinalMessage(HWND) override
    {
        if (m_owner) m_owner->m_edit = nullptr;
        delete this;
    }

private:
    SNativeEdit* m_owner;
    bool m_swallowChar = false;
};

SNativeEdit::SNativeEdit(IListener* listener) : m_listener(listener)
{
}

SNativeEdit::~SNativeEdit()
{
    Destroy();
}

bool SNativeEdit::Create(HWND host, const CRect& rc, DWORD editStyle, HFONT font)
{
    // A second call keeps the existing EDIT; its rectangle, style and font arguments are ignored.
    if (m_holder) return true;
    if (!host || !::IsWindow(host)) return false;
    auto* holder = new Holder(this);
    if (!holder->CreateNative(L"", WS_CHILD | WS_CLIPCHILDREN, 0, rc.left, rc.top, rc.Width(), rc.Height(), host)) {
        delete holder;
        return false;
    }
    // Set before the EDIT exists, so that Destroy() can clean up the holder on the failure paths
    // below.
    m_holder = holder;
    HWND edit = ::CreateWindowExW(0, L"EDIT", L"", WS_CHILD | WS_VISIBLE | editStyle, 0, 0, rc.Width(), rc.Height(),
                                  holder->m_hWnd, nullptr, ::GetModuleHandleW(nullptr), nullptr);
    if (!edit) {
        Destroy();
        return false;
    }
    holder->m_edit = edit;
    auto* sub = new EditWnd(this);
    if (!sub->SubclassWindow(edit)) {
        // It never got a window, so no final message will delete it.
        delete sub;
        Destroy();
        return false;
    }
    m_edit = sub;
    // No redraw is asked for: the holder was created without WS_VISIBLE and is shown last.
    if (font) ::SendMessageW(edit, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    ::SendMessageW(edit, EM_SETMARGINS, EC_LEFTMARGIN | EC_RIGHTMARGIN, 0);
    ::ShowWindow(holder->m_hWnd, SW_SHOWNA);
    return true;
}

void SNativeEdit::Destroy()
{
    Holder* holder = m_holder;
    EditWnd* edit = m_edit;
    // Both pointers are cleared before any window is destroyed, so a call that comes in meanwhile
    // finds no EDIT and a nested Destroy() does nothing.
    m_holder = nullptr;
    m_edit = nullptr;
    if (edit) edit->DetachOwner();
    if (holder) {
        holder->DetachOwner();
        // Takes the EDIT with it; both objects delete themselves afterwards.
        if (holder->m_hWnd)
            ::DestroyWindow(holder->m_hWnd);
        else
            delete holder;
    } else if (edit && edit->m_hWnd) {
        ::DestroyWindow(edit->m_hWnd);
    }
}

HWND SNativeEdit::GetEditHwnd() const
{
    return m_holder ? m_holder->m_edit : nullptr;
}

HWND SNativeEdit::GetHolderHwnd() const
{
    return m_holder ? m_holder->m_hWnd : nullptr;
}

void SNativeEdit::SetRect(const CRect& rc, const CRect& visible)
{
    if (!m_holder || !m_holder->m_hWnd) return;
    HWND h = m_holder->m_hWnd;
    CRect shown;
    // An empty intersection means the control is scrolled or clipped out of view entirely.
    if (!shown.IntersectRect(rc, visible)) {
        ::ShowWindow(h, SW_HIDE);
        return;
    }
    ::SetWindowPos(h, HWND_TOP, rc.left, rc.top, rc.Width(), rc.Height(), SWP_NOACTIVATE);
    // Only the part inside the panels around the control shows.
    HRGN rgn = nullptr;
    // Region coordinates start at the holder's own corner: rc (10,10,110,40) with visible
    // (0,0,60,100) shows (10,10,60,40) and gives the region (0,0,50,30). When all of rc shows, the
    // null region removes an earlier clip.
    if (shown != rc)
        rgn = ::CreateRectRgn(shown.left - rc.left, shown.top - rc.top, shown.right - rc.left, shown.bottom - rc.top);
    ::SetWindowRgn(h, rgn, TRUE);  // the system owns rgn now
    if (!::IsWindowVisible(h)) ::ShowWindow(h, SW_SHOWNA);
}

void SNativeEdit::SetText(LPCWSTR text)
{
    if (HWND e = GetEditHwnd()) ::SetWindowTextW(e, text ? text : L"");
}

SStringW SNativeEdit::GetText() const
{
    HWND e = GetEditHwnd();
    if (!e) return SStringW();
    const int len = ::GetWindowTextLengthW(e);
    std::vector<wchar_t> buf(size_t(len) + 1);
    // The length asked for beforehand may be larger than the text, so the string is built from the
    // count really copied.
    const int got = ::GetWindowTextW(e, buf.data(), len + 1);
    return SStringW(buf.data(), got);
}

void SNativeEdit::SetFont(HFONT font)
{
    if (HWND e = GetEditHwnd()) ::SendMessageW(e, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
}

void SNativeEdit::SetLimit(int maxChars)
{
    // Zero makes the EDIT use its own largest limit, so zero or a negative maxChars means no limit
    // of the control's.
    if (HWND e = GetEditHwnd()) ::SendMessageW(e, EM_SETLIMITTEXT, maxChars > 0 ? WPARAM(maxChars) : 0, 0);
}

void SNativeEdit::SetCueBanner(LPCWSTR cue)
{
    // TRUE keeps the cue visible while the EDIT has the focus but is still empty.
    if (HWND e = GetEditHwnd()) ::SendMessageW(e, EM_SETCUEBANNER, TRUE, reinterpret_cast<LPARAM>(cue ? cue : L""));
}

void SNativeEdit::Focus()
{
    if (HWND e = GetEditHwnd()) ::SetFocus(e);
}

bool SNativeEdit::HasFocus() const
{
    HWND e = GetEditHwnd();
    return e && ::GetFocus() == e;
}

}  // namespace SOUI
