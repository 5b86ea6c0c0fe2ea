/*
 * Ties an editing state to the keyboard focus. Gaining or losing the focus arrives in
 * ProcessSwndMessage, which lets the base edit react and then calls SetEditState; that joins or
 * leaves the message filters, fires the event and switches the accelerator. A click outside and
 * the end key do not change the state themselves: both call KillFocus and let the focus message do
 * it. The loop and accelerator manager in use are remembered, so removal goes to the same objects
 * that were joined.
 */
#include "uikit/CustomControls/SCtrlEditEx.h"

#include "kit/core/SValueParser.h"
#include "kit/host/SHostWnd.h"

namespace SOUI {

SCtrlEditEx::SCtrlEditEx()
{
    GetEventSet()->AddEvent(EVT_EDIT_STATE_CHANGED, SEvtEditStateChanged::EventName());
}

SCtrlEditEx::~SCtrlEditEx()
{
    // WM_DESTROY normally clears both pointers; this covers a control deleted while still
    // registered, which would leave dangling pointers behind.
    if (m_pFilterLoop) m_pFilterLoop->RemoveMessageFilter(this);
    if (m_pAccelMgr) m_pAccelMgr->UnregisterTarget(this);
}

SHostWnd* SCtrlEditEx::Host() const
{
    return dynamic_cast<SHostWnd*>(GetContainer());
}

void SCtrlEditEx::RegisterEndAccel(bool on)
{
    if (on) {
        SHostWnd* host = Host();
        // Without a host or a key nothing is registered and m_pAccelMgr keeps its value.
        if (!host || !m_dwEndAccel) return;
        m_pAccelMgr = &host->GetAccelMgr();
        m_pAccelMgr->RegisterAccelerator(m_dwEndAccel, this);
    } else if (m_pAccelMgr) {
        // Every code of ours goes: also one registered before "accel" changed.
        m_pAccelMgr->UnregisterTarget(this);
        m_pAccelMgr = nullptr;
    }
}

HRESULT SCtrlEditEx::SetAttribute(const SStringW& name, const SStringW& value, bool loading)
{
    if (name.EqualsNoCase(L"accel")) {
        // The old key is dropped before the new one is parsed; the new one is registered at once
        // only if editing is under way, otherwise when it next begins.
        RegisterEndAccel(false);
        m_dwEndAccel = ParseAccelerator(value.view());
        if (m_dwEndAccel && m_bEditing) RegisterEndAccel(true);
        return S_FALSE;
    }
    return SEdit::SetAttribute(name, value, loading);
}

void SCtrlEditEx::SetEditState(bool editing)
{
    m_bEditing = editing;
    ModifyState(editing ? WndState_Check : 0, editing ? 0 : WndState_Check, true);
    if (editing) {
        // The m_pFilterLoop check keeps a repeated call with true from adding the filter twice.
        if (SHostWnd* host = Host(); host && !m_pFilterLoop) {
            m_pFilterLoop = host->GetMsgLoop();
            if (m_pFilterLoop) m_pFilterLoop->AddMessageFilter(this);
        }
    } else if (m_pFilterLoop) {
        m_pFilterLoop->RemoveMessageFilter(this);
        m_pFilterLoop = nullptr;
    }
    SEvtEditStateChanged evt(this);
    evt.bEditState = editing ? 1 : 0;
    FireEvent(evt);
    if (m_dwEndAccel) RegisterEndAccel(editing);
}

BOOL SCtrlEditEx::OnAcceleratorPressed(DWORD)
{
    // Returning FALSE leaves the key unclaimed when no editing is under way.
    if (!m_bEditing) return FALSE;
    // Losing the focus ends editing (WM_KILLFOCUS).
    KillFocus();
    return TRUE;
}

BOOL SCtrlEditEx::FilterMessage(MSG* pMsg)
{
    if (!pMsg || pMsg->message != WM_LBUTTONDOWN || !m_bEditing) return FALSE;
    HWND hostHwnd = GetHostHwnd();
    if (!hostHwnd || !pMsg->hwnd) return FALSE;
    // The click position is relative to the window that was hit, which may not be our host, while
    // our rectangle is relative to the host. Both are turned into screen coordinates before they
    // are compared.
    POINT pt = PointFromLParam(pMsg->lParam);
    ::ClientToScreen(pMsg->hwnd, &pt);
    CRect rc = GetWindowRect();
    POINT tl{rc.left, rc.top}, br{rc.right, rc.bottom};
    ::ClientToScreen(hostHwnd, &tl);
    ::ClientToScreen(hostHwnd, &br);
    if (!CRect(tl.x, tl.y, br.x, br.y).PtInRect(CPoint(pt.x, pt.y))) KillFocus();
    // The click still goes where it was aimed.
    return FALSE;
}

void SCtrlEditEx::DrawEmptyText(IRenderTarget* rt, const CRect& rc)
{
    if (!IsDisabled(true)) {
        SEdit::DrawEmptyText(rt, rc);
        return;
    }
    if (GetCueText().IsEmpty()) return;
    // Disabled: the cue text at 70 % of the cue colour's opacity.
    const COLORREF cue = GetCueColor();
    // The product is cut to a whole number: an alpha of 255 becomes 178. The colour bytes stay as
    // they are.
    const unsigned alpha = unsigned(float(GetAValue(cue)) * 0.7f);
    DrawTextContent(rt, GetCueText(), (cue & 0x00FFFFFF) | (COLORREF(alpha) << 24));
}

BOOL SCtrlEditEx::ProcessSwndMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lResult)
{
    switch (uMsg) {
    case WM_SETFOCUS: {
        const BOOL r = SEdit::ProcessSwndMessage(uMsg, wParam, lParam, lResult);
        // The base goes first, so handlers of the state event find an edit that has already
        // processed the focus change.
        SetEditState(true);
        return r;
    }
    case WM_KILLFOCUS: {
        const BOOL r = SEdit::ProcessSwndMessage(uMsg, wParam, lParam, lResult);
        // The check keeps a focus loss without a running edit from firing a second end event.
        if (m_bEditing) SetEditState(false);
        return r;
    }
    case WM_ENABLE:
        SetDefaultTextColor(m_style.GetTextColor(wParam ? kStateNormal : kStateDisabled));
        return SEdit::ProcessSwndMessage(uMsg, wParam, lParam, lResult);
    case WM_DESTROY:
        if (m_pFilterLoop) {
            m_pFilterLoop->RemoveMessageFilter(this);
            // Cleared so that neither a later focus loss nor the destructor uses the loop again.
            m_pFilterLoop = nullptr;
        }
        // The accelerator manager must not keep a pointer to us either.
        RegisterEndAccel(false);
        return SEdit::ProcessSwndMessage(uMsg, wParam, lParam, lResult);
    default:
        return SEdit::ProcessSwndMessage(uMsg, wParam, lParam, lResult);
    }
}

}  // namespace SOUI
