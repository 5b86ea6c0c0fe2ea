/*
 * Paints the closed combo box, handles its mouse and keyboard input, and opens and closes the
 * popup that shows its list. DropDown creates the popup, which reports back through
 * OnCreateDropDown and OnDestroyDropDown; m_pDropDownWnd is set while it is open and decides
 * whether input opens it, closes it or is left alone. Events from the list arrive in FireEvent,
 * which turns a selection change into OnSelChanged and a command into CloseUp. When there is an
 * edit box it shows the text, and UpdateEditPos keeps it clear of the drop button.
 */
#include "kit/controls/SComboBase.h"

#include "kit/core/SUiContext.h"
#include "kit/render/IRenderTarget.h"

namespace SOUI {

// ---------------------------------------------------------------------------
// SDropDownWnd_ComboBox

SDropDownWnd_ComboBox::SDropDownWnd_ComboBox(SComboBase* owner) : SDropDownWnd(owner), m_combo(owner)
{
}

SMessageLoop* SDropDownWnd_ComboBox::GetMsgLoop()
{
    // Inside a modal dialog only the dialog's loop runs: the popup's filter
    // must sit there to see the clicks that close it.
    if (auto* host = dynamic_cast<SHostWnd*>(m_combo ? m_combo->GetContainer() : nullptr)) return host->GetMsgLoop();
    return SDropDownWnd::GetMsgLoop();
}

BOOL SDropDownWnd_ComboBox::InitFromXml(SXmlNode xmlNode)
{
    // An empty node stands for the combo box's own drop-down style, so a popup created without XML
    // still gets its look.
    if (!xmlNode && m_combo) xmlNode = m_combo->GetDropDownStyle();
    return SDropDownWnd::InitFromXml(xmlNode);
}

BOOL SDropDownWnd_ComboBox::FilterMessage(MSG* pMsg)
{
    // Without a window or an owner there is nothing to redirect to, so the base filter decides
    // alone.
    if (!m_hWnd || !m_combo) return SDropDownWnd::FilterMessage(pMsg);
    switch (pMsg->message) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
        // A press on the combo box itself only closes the popup; letting it
        // through would open the popup again at once.
        if (pMsg->hwnd != m_combo->GetHostHwnd()) break;
        // For this message lParam is in the host's client coordinates, the same space as the combo
        // box's window rectangle, so no conversion is needed.
        if (!m_combo->GetWindowRect().PtInRect(PointFromLParam(pMsg->lParam))) break;
        m_combo->CloseUp(IDCANCEL);
        return TRUE;
    }
    case WM_KEYDOWN:
        // Enter accepts the selection and is swallowed, so neither the list nor the host sees it.
        // Escape goes to the base filter instead of the list.
        if (pMsg->wParam == VK_RETURN) {
            m_combo->CloseUp(IDOK);
            return TRUE;
        }
        if (pMsg->wParam == VK_ESCAPE) break;
        // The popup never takes the activation: keys arrive at the combo
        // box's host, and the list in the popup is the one that wants them.
        if (pMsg->hwnd != m_hWnd) {
            ::SendMessageW(m_hWnd, pMsg->message, pMsg->wParam, pMsg->lParam);
            return TRUE;
        }
        break;
    case WM_MOUSEWHEEL:
        // The wheel message may be addressed to another window while the pointer is over the
        // popup. It is then sent on to the popup; with the pointer elsewhere the base filter gets
        // it.
        if (pMsg->hwnd != m_hWnd) {
            const POINT pt = PointFromLParam(pMsg->lParam);  // screen coordinates
            RECT rc;
            ::GetWindowRect(m_hWnd, &rc);
            if (::PtInRect(&rc, pt)) {
                ::SendMessageW(m_hWnd, pMsg->message, pMsg->wParam, pMsg->lParam);
                return TRUE;
            }
        }
        break;
    default:
        break;
    }
    return SDropDownWnd::FilterMessage(pMsg);
}

// ---------------------------------------------------------------------------
// SComboBase

SComboBase::SComboBase()
{
    GetEventSet()->AddEvent(EVT_CB_SELCHANGE, EventCBSelChange::EventName());
    GetEventSet()->AddEvent(EVT_CB_DROPDOWN, EventCBDropdown::EventName());
}

SComboBase::~SComboBase()
{
    // The popup outlives nothing it points to.
    if (m_pDropDownWnd) m_pDropDownWnd->EndDropDown(IDCANCEL);
}

HRESULT SComboBase::SetAttribute(const SStringW& name, const SStringW& value, bool loading)
{
    if (name.EqualsNoCase(L"canWheel")) {
        m_bCanWheel = ParseBool(value.view());
        return S_FALSE;
    }
    if (name.EqualsNoCase(L"dropDown")) {
        m_bDropList = ParseBool(value.view());
        return S_FALSE;
    }
    if (name.EqualsNoCase(L"dropHeight")) {
        SLayoutSize sz;
        // Parsed into a local first, so a bad value leaves the current height as it was.
        if (!ResolveSizeValue(value, &sz)) return E_INVALIDARG;
        m_nDropHeight = sz;
        return S_FALSE;
    }
    if (name.EqualsNoCase(L"curSel")) {
        m_iInitSel = ParseInt(value.view());
        // During loading the index is only stored, because the list is not created until
        // OnInitFinished.
        if (!loading) SetCurSel(m_iInitSel);
        return S_FALSE;
    }
    if (name.EqualsNoCase(L"btnSkin")) {
        // The name is kept beside the skin because OnScaleChanged has to fetch the skin again for
        // the new scale. An empty name removes the button.
        m_strBtnSkin = value;
        SUiContext* ctx = Context();
        m_pSkinBtn = ctx && !value.IsEmpty() ? ctx->Skins().GetSkin(value, GetScale()) : nullptr;
        if (!loading) {
            // The button's size decides where the edit box ends, so a new skin moves the edit box
            // too.
            UpdateEditPos();
            Invalidate();
        }
        return S_FALSE;
    }
    if (name.EqualsNoCase(L"animateTime")) {
        m_nAnimTime = ParseInt(value.view());
        return S_FALSE;
    }
    if (name.EqualsNoCase(L"autoFitDropBtn")) {
        m_bAutoFitDropBtn = ParseBool(value.view());
        if (!loading) {
            UpdateEditPos();
            Invalidate();
        }
        return S_FALSE;
    }
    return SWindow::SetAttribute(name, value, loading);
}

void SComboBase::OnInitFinished(SXmlNode node)
{
    SWindow::OnInitFinished(node);
    // The style is copied because the popup is built from it later, on each opening, and not while
    // this node is being read.
    if (SXmlNode style = node.Child(L"dropdownStyle")) m_dropDownStyle.CopyFrom(style);
    CreateListBox(node);
    if (!m_bDropList && !m_pEdit) {
        SUiContext* ctx = Context();
        SObject* obj = ctx ? ctx->Factories().CreateObject(ObjectType::Window, L"edit") : nullptr;
        m_pEdit = dynamic_cast<SWindow*>(obj);
        if (!m_pEdit) {
            // The factory may return nothing or an object that is not a window. Either way the
            // combo box goes on without an edit box, and the code elsewhere checks m_pEdit for
            // that.
            delete obj;
            return;
        }
        InsertChild(m_pEdit);
        // Declared outside the block below so that the default node's document is still there when
        // InitFromXml reads it.
        SXmlDoc holder;
        SXmlNode editNode = node.Child(L"editstyle");
        if (!editNode) {
            holder.LoadText(L"<edit/>");
            editNode = holder.FirstChild();
        }
        m_pEdit->InitFromXml(editNode);
        UpdateEditPos();
    }
}

void SComboBase::UpdateEditPos()
{
    if (!m_pEdit) return;
    // The edit box covers the text rectangle: the children's area less the
    // drop button, in pixels whatever the default unit is.
    const CRect area = GetChildrenLayoutRect();
    const CRect btn = GetDropBtnRect();
    // The gap to leave at the right: with the area ending at 200 and the button starting at 180 it
    // is 20 pixels. Without a button the edit box takes the whole width.
    const int right = btn.IsRectEmpty() ? 0 : std::max(0L, area.right - btn.left);
    SPosSpec pos;
    pos.count = 4;
    pos.items[0] = {PosRef::ParentNear, SLayoutSize(0, LayoutUnit::px)};
    pos.items[1] = {PosRef::ParentNear, SLayoutSize(0, LayoutUnit::px)};
    pos.items[2] = {PosRef::ParentFar, SLayoutSize(float(right), LayoutUnit::px)};
    pos.items[3] = {PosRef::ParentFar, SLayoutSize(0, LayoutUnit::px)};
    m_pEdit->GetLayoutParam().pos = pos;
    m_pEdit->RequestRelayout();
}

void SComboBase::OnRelayout(const CRect& rcWindow)
{
    SWindow::OnRelayout(rcWindow);
    if (m_pEdit) {
        // The button's width depends on the height, known only now.
        const SPosSpec before = m_pEdit->GetLayoutParam().pos;
        // An auto-fitted button gets narrower with the height, which changes the gap at the right.
        // The children are placed a second time only when that gap really changed, since the base
        // call has already placed them once.
        UpdateEditPos();
        if (before.items[2].offset.fSize != m_pEdit->GetLayoutParam().pos.items[2].offset.fSize)
            UpdateChildrenPosition();
    }
}

void SComboBase::OnScaleChanged(int scale)
{
    SWindow::OnScaleChanged(scale);
    if (!m_strBtnSkin.IsEmpty()) {
        SUiContext* ctx = Context();
        m_pSkinBtn = ctx ? ctx->Skins().GetSkin(m_strBtnSkin, scale) : nullptr;
    }
}

// ---- geometry ----

CRect SComboBase::GetDropBtnRect() const
{
    // An empty rectangle means no button. Callers rely on that: the text then gets the full width,
    // and no point tests as inside the button.
    if (!m_pSkinBtn) return CRect();
    CRect rc = GetClientRect();
    rc.DeflateRect(m_style.GetPadding(GetScale()));
    CSize sz = m_pSkinBtn->GetSkinSize();
    if (sz.cx <= 0 || sz.cy <= 0) return CRect();
    // Shrinks in proportion to fit the height: a 20 x 40 skin in 20 pixels becomes 10 x 20. The
    // width must be worked out first, while sz.cy still holds the original height. A button is
    // never enlarged.
    if (m_bAutoFitDropBtn && sz.cy > rc.Height() && rc.Height() > 0) {
        sz.cx = sz.cx * rc.Height() / sz.cy;
        sz.cy = rc.Height();
    }
    // Right-aligned and centred vertically: a 20 pixel button in a height of 30 starts 5 pixels
    // down.
    const LONG top = rc.top + (rc.Height() - sz.cy) / 2;
    return CRect(rc.right - sz.cx, top, rc.right, top + sz.cy);
}

void SComboBase::GetTextRect(LPRECT prc) const
{
    CRect rc = GetClientRect();
    rc.DeflateRect(m_style.GetPadding(GetScale()));
    const CRect btn = GetDropBtnRect();
    // A button wider than the box would put the right edge before the left one; the limit makes
    // the text rectangle empty instead of inverted.
    if (!btn.IsRectEmpty()) rc.right = std::max(rc.left, btn.left);
    *prc = rc;
}

int SComboBase::GetDropBtnState() const
{
    // The order is the priority: disabled beats pushed, and an open popup keeps the button pushed
    // wherever the mouse is.
    if (IsDisabled(true)) return kStateDisabled;
    if (m_pDropDownWnd || (m_dwBtnState & WndState_PushDown)) return kStatePushed;
    if (m_dwBtnState & WndState_Hover) return kStateHover;
    return kStateNormal;
}

// ---- text ----

SStringW SComboBase::GetWindowText() const
{
    if (m_pEdit) return m_pEdit->GetWindowText();
    const int sel = GetCurSel();
    return sel >= 0 ? GetLBText(sel) : SStringW();
}

void SComboBase::SetWindowText(LPCWSTR text)
{
    if (m_pEdit) {
        m_pEdit->SetWindowText(text);
        return;
    }
    SWindow::SetWindowText(text);
}

// ---- selection ----

void SComboBase::OnSelChanged()
{
    const int sel = GetCurSel();
    if (m_pEdit) {
        // Muted so that text set from the selection does not raise the edit box's own events, as
        // if the user had typed it.
        m_pEdit->GetEventSet()->SetMutedState(true);
        m_pEdit->SetWindowText(sel >= 0 ? GetLBText(sel).c_str() : L"");
        m_pEdit->GetEventSet()->SetMutedState(false);
    }
    Invalidate();
    // Fired last, so a subscriber that reads the text already finds the new selection in the edit
    // box.
    EventCBSelChange evt(this);
    evt.nCurSel = sel;
    FireEvent(evt);
}

bool SComboBase::FireEvent(EventArgs& evt)
{
    // Takes events that come from the popup's list, told by its id; the combo box's own events go
    // to the base. Every list event counts as handled here, including those that need no action.
    if (evt.sender != this && evt.idFrom == IDC_DROPDOWN_LIST) {
        if (evt.GetID() == EVT_CMD) {
            CloseUp(IDOK);
        } else if (evt.GetID() == EVT_LB_SELCHANGED) {
            // Subscribers of the combo box may listen to their list's selection.
            GetEventSet()->FireEvent(&evt);
            OnSelChanged();
        }
        return true;
    }
    return SWindow::FireEvent(evt);
}

// ---- the popup ----

BOOL SComboBase::CalcPopupRect(int height, CRect& rcPopup)
{
    CRect rc = GetWindowRect();
    // The window rectangle is relative to the host's client area, while the popup and the monitor
    // use screen coordinates.
    if (HWND host = GetHostHwnd()) {
        POINT tl{rc.left, rc.top}, br{rc.right, rc.bottom};
        ::ClientToScreen(host, &tl);
        ::ClientToScreen(host, &br);
        rc = CRect(tl.x, tl.y, br.x, br.y);
    }
    // The primary screen's size stands in when the monitor cannot be queried.
    RECT monitor{0, 0, ::GetSystemMetrics(SM_CXSCREEN), ::GetSystemMetrics(SM_CYSCREEN)};
    MONITORINFO mi{};
    mi.cbSize = sizeof(mi);
    HMONITOR mon = ::MonitorFromRect(&rc, MONITOR_DEFAULTTONEAREST);
    if (mon && ::GetMonitorInfoW(mon, &mi)) monitor = mi.rcMonitor;
    // Opens below when it fits, otherwise above. With the monitor ending at 1080 and the box at
    // 976 to 1000, a height of 200 would reach 1200, so the popup goes from 776 to 976 and the
    // result is FALSE.
    if (rc.bottom + height <= monitor.bottom) {
        rcPopup = CRect(rc.left, rc.bottom, rc.right, rc.bottom + height);
        return TRUE;
    }
    rcPopup = CRect(rc.left, rc.top - height, rc.right, rc.top);
    return FALSE;
}

void SComboBase::GetDropdownRect(CRect* prc)
{
    m_bDropUp = !CalcPopupRect(GetListBoxHeight(), *prc);
}

SDropDownWnd_ComboBox* SComboBase::CreateDropDownWnd()
{
    return new SDropDownWnd_ComboBox(this);
}

void SComboBase::DropDown()
{
    // One popup at a time, and none before the combo box sits in a host window.
    if (m_pDropDownWnd || !GetHostHwnd()) return;
    EventCBDropdown evt(this);
    evt.bDropDown = true;
    FireEvent(evt);
    // A subscriber can refuse the opening by clearing bDropDown. The rectangle is worked out only
    // after the event, so items a subscriber adds now can still count towards the height.
    if (!evt.bDropDown) return;

    CRect rc;
    GetDropdownRect(&rc);
    SDropDownWnd_ComboBox* wnd = CreateDropDownWnd();
    if (!wnd) return;
    // Set before the window exists: OnCreateDropDown runs inside creation.
    m_pDropDownWnd = wnd;
    if (!wnd->CreateDropDown(rc)) {
        // A popup whose window was created and torn down again told us so
        // (OnDestroyDropDown) and deleted itself; one that never got a window
        // is still ours.
        if (m_pDropDownWnd == wnd) delete wnd;
        m_pDropDownWnd = nullptr;
    }
}

void SComboBase::CloseUp(UINT code)
{
    // Does nothing when closed. The pointer is not cleared here but in OnDestroyDropDown, when the
    // popup reports its end.
    if (m_pDropDownWnd) m_pDropDownWnd->EndDropDown(code);
}

void SComboBase::OnCreateDropDown(SDropDownWnd* dropDown)
{
    m_pDropDownWnd = dropDown;
    m_dwBtnState = WndState_PushDown;
    Invalidate();
}

void SComboBase::OnDestroyDropDown(SDropDownWnd* dropDown)
{
    // A late report from another popup must not clear the pointer to the current one.
    if (dropDown != m_pDropDownWnd) return;
    m_pDropDownWnd = nullptr;
    m_dwBtnState = WndState_Normal;
    Invalidate();
}

// ---- messages and painting ----

BOOL SComboBase::ProcessSwndMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lResult)
{
    lResult = 0;
    switch (uMsg) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
        EventLButtonDown evt(this);
        evt.pt = PointFromLParam(lParam);
        FireEvent(evt);
        if (IsFocusable()) SetFocus();
        // With an edit box only the button opens the list; the edit box
        // takes presses on the text itself.
        if (m_pEdit && !GetDropBtnRect().PtInRect(PointFromLParam(lParam))) return TRUE;
        // A press toggles the popup. IDCANCEL, because closing this way chooses nothing.
        if (m_pDropDownWnd)
            CloseUp(IDCANCEL);
        else
            DropDown();
        return TRUE;
    }
    case WM_LBUTTONUP:
        return TRUE;
    case WM_MOUSEMOVE: {
        const DWORD want = GetDropBtnRect().PtInRect(PointFromLParam(lParam)) ? WndState_Hover : WndState_Normal;
        // While the popup is open the button stays pushed, so hovering is ignored. Comparing with
        // the old state avoids a repaint on every mouse move.
        if (!m_pDropDownWnd && want != m_dwBtnState) {
            m_dwBtnState = want;
            Invalidate();
        }
        return TRUE;
    }
    case WM_MOUSELEAVE:
        if (!m_pDropDownWnd && m_dwBtnState != WndState_Normal) {
            m_dwBtnState = WndState_Normal;
            Invalidate();
        }
        return SWindow::ProcessSwndMessage(uMsg, wParam, lParam, lResult);
    case WM_MOUSEWHEEL: {
        // FALSE leaves the message unhandled, so the wheel is not used up by a combo box that
        // ignores it.
        if (!m_bCanWheel || m_pDropDownWnd) return FALSE;
        // The delta is signed, so the cast matters: 0xFF88 is -120, a turn down. One message moves
        // one item whatever its size, and the selection stops at both ends instead of wrapping.
        const int delta = short(HIWORD(wParam));
        const int sel = GetCurSel(), count = GetCount();
        const int next = delta > 0 ? sel - 1 : sel + 1;
        if (delta != 0 && next >= 0 && next < count) SetCurSel(next);
        return TRUE;
    }
    case WM_KEYDOWN: {
        if (wParam == VK_F4 || (wParam == VK_DOWN && (::GetKeyState(VK_MENU) & 0x8000))) {
            if (m_pDropDownWnd)
                CloseUp(IDOK);
            else
                DropDown();
            return TRUE;
        }
        if (wParam == VK_UP || wParam == VK_DOWN) {
            const int sel = GetCurSel(), count = GetCount();
            // With nothing selected (-1), Down picks item 0 and Up gives -2, which the range check
            // drops.
            const int next = wParam == VK_UP ? sel - 1 : sel + 1;
            if (next >= 0 && next < count) SetCurSel(next);
            return TRUE;
        }
        return FALSE;
    }
    case WM_DESTROY:
        // The popup is closed first, while the combo box can still take its closing report.
        CloseUp(IDCANCEL);
        return SWindow::ProcessSwndMessage(uMsg, wParam, lParam, lResult);
    default:
        return SWindow::ProcessSwndMessage(uMsg, wParam, lParam, lResult);
    }
}

void SComboBase::DrawFocus(IRenderTarget* rt)
{
    CRect rc = GetClientRect();
    // One pixel inside the border; a box too small for that gets no focus mark.
    rc.DeflateRect(1, 1, 1, 1);
    if (rc.IsRectEmpty()) return;
    const COLORREF cr = RGBA(0x80, 0x80, 0x80, 0xFF);
    // Every other pixel, as the system's focus rectangle.
    for (LONG x = rc.left; x < rc.right; x += 2) {
        CRect a(x, rc.top, x + 1, rc.top + 1), b(x, rc.bottom - 1, x + 1, rc.bottom);
        rt->FillSolidRect(&a, cr);
        rt->FillSolidRect(&b, cr);
    }
    for (LONG y = rc.top; y < rc.bottom; y += 2) {
        CRect a(rc.left, y, rc.left + 1, y + 1), b(rc.right - 1, y, rc.right, y + 1);
        rt->FillSolidRect(&a, cr);
        rt->FillSolidRect(&b, cr);
    }
}

void SComboBase::OnPaint(IRenderTarget* rt)
{
    if (!rt) return;
    // An edit box paints its own text, so only the list-only form draws it here.
    if (!m_pEdit) {
        const int sel = GetCurSel();
        if (sel >= 0) {
            const SStringW text = GetLBText(sel);
            SPainter painter;
            BeforePaint(rt, painter);
            CRect rc;
            GetTextRect(&rc);
            DrawText(rt, text.c_str(), text.GetLength(), &rc, m_style.GetTextAlign() | DT_SINGLELINE);
            AfterPaint(rt, painter);
        }
    }
    if (IsFocused()) DrawFocus(rt);
    // Drawn last, so the button lies on top of the focus dots.
    if (m_pSkinBtn) m_pSkinBtn->DrawByState(rt, GetDropBtnRect(), GetDropBtnState());
}

}  // namespace SOUI
