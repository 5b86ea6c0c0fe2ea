/*
 * Runs the control tree of one list row, being both a window and the container of its children.
 * Messages from the list enter through DoFrameEvent and are routed by hit test, capture or focus;
 * requests of the controls go the other way, to the list, its container or the item container.
 * Hover, capture and focus are kept as handles and looked up again before a message is sent, and
 * OnWindowDestroying clears those of a dying control.
 */
#include "kit/controls/SItemPanel.h"

#include "kit/render/IRenderTarget.h"

namespace SOUI {

SItemPanel::SItemPanel(SWindow* frameHost, SXmlNode xmlNode, IItemContainer* itemContainer)
    : m_pFrmHost(frameHost), m_pItemContainer(itemContainer)
{
    GetEventSet()->AddEvent(EVT_ITEMPANEL_CLICK, EventItemPanelClick::EventName());
    // The panel is the host of its own tree.
    SetContainer(this);
    // Container and scale are set before the template is read, so the controls are created with
    // both in place.
    if (frameHost) SetScale(frameHost->GetScale());
    if (xmlNode) InitFromXml(xmlNode);
}

SItemPanel::~SItemPanel()
{
    // Without this call the list would go on holding the mouse for a panel that no longer exists.
    if (m_capture && m_pItemContainer) m_pItemContainer->OnItemSetCapture(this, FALSE);
}

void SItemPanel::SetItemSize(int cx, int cy)
{
    Move(CRect(0, 0, cx, cy));
    if (IsLayoutDirty()) UpdateChildrenPosition();
}

CRect SItemPanel::GetItemRectInHost() const
{
    CRect rc;
    if (!m_pItemContainer || !m_pItemContainer->OnItemGetRect(this, rc)) return CRect();
    return rc;
}

// ---- input ----

SWND SItemPanel::SwndFromPanelPoint(CPoint pt) const
{
    return SwndFromPoint(pt);
}

// The field is updated before the messages go out, so a handler that leads back here sees the new
// state. The old control gets its leave before the new one gets its hover; 0 stands for no
// control.
void SItemPanel::UpdateHover(SWND hit)
{
    if (hit == m_hover) return;
    const SWND old = m_hover;
    m_hover = hit;
    if (SWindow* o = SWindowMgr::GetWindow(old)) o->SSendMessage(WM_MOUSELEAVE);
    if (SWindow* n = SWindowMgr::GetWindow(hit)) n->SSendMessage(WM_MOUSEHOVER);
}

bool SItemPanel::OnSetCursor(const CPoint& pt)
{
    SWindow* target = SWindowMgr::GetWindow(m_capture ? m_capture : SwndFromPoint(pt));
    if (target && target != this) return target->OnSetCursor(pt);
    // The panel answers only when its own style names a cursor; false leaves the choice to the
    // list.
    return !GetStyle().m_strCursor.IsEmpty() && SWindow::OnSetCursor(pt);
}

bool SItemPanel::UpdateToolTip(CPoint pt, SwndToolTipInfo& info)
{
    // The search climbs from the control under the point and ends at the panel. There the base
    // version is called by name, as the override would call itself without end.
    for (SWindow* w = SWindowMgr::GetWindow(SwndFromPoint(pt)); w; w = w == this ? nullptr : w->GetParent()) {
        if (w == this ? SWindow::UpdateToolTip(pt, info) : w->UpdateToolTip(pt, info)) return true;
    }
    return false;
}

LRESULT SItemPanel::DoFrameEvent(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL* handled)
{
    SWindowMgr::DispatchScope scope;
    if (handled) *handled = TRUE;
    if (uMsg == WM_MOUSELEAVE) {
        // The pointer left the row: every control of it is left too.
        UpdateHover(0);
        SSendMessage(WM_MOUSELEAVE);
        return 0;
    }
    if (uMsg == WM_MOUSEHOVER) {
        SSendMessage(WM_MOUSEHOVER);
        return 0;
    }
    if (uMsg >= WM_MOUSEFIRST && uMsg <= WM_MOUSELAST && uMsg != WM_MOUSEWHEEL) {
        const CPoint pt = PointFromLParam(lParam);
        const SWND hit = SwndFromPoint(pt);
        // During a capture only the capturing control can be hovered, and only while the pointer
        // is inside it; other controls stay unlit during a drag.
        if (uMsg == WM_MOUSEMOVE)
            UpdateHover(m_capture ? (SWindowMgr::GetWindow(m_capture) &&
                                             SWindowMgr::GetWindow(m_capture)->GetWindowRect().PtInRect(pt)
                                         ? m_capture
                                         : 0)
                                  : hit);
        if (uMsg == WM_LBUTTONDOWN || uMsg == WM_LBUTTONDBLCLK) {
            EventItemPanelClick evt(this);
            evt.wParam = wParam;
            evt.lParam = lParam;
            FireEvent(evt);
        }
        // The target is looked up after the click event, because a handler may have destroyed the
        // control or changed the capture.
        SWindow* target = SWindowMgr::GetWindow(m_capture ? m_capture : hit);
        if (!target || target->IsDisabled(true)) return 0;
        // The panel itself takes no capture for plain presses: the list holds it.
        if (target == this) return 0;
        return target->SSendMessage(uMsg, wParam, lParam);
    }
    if ((uMsg >= WM_KEYFIRST && uMsg <= WM_KEYLAST) || uMsg == WM_MOUSEWHEEL) {
        SWindow* target = SWindowMgr::GetWindow(m_focus);
        if (!target) {
            // With no focused control the key or wheel message is reported as not taken, so the
            // list can use it itself.
            if (handled) *handled = FALSE;
            return 0;
        }
        return target->SSendMessage(uMsg, wParam, lParam, handled);
    }
    return SSendMessage(uMsg, wParam, lParam);
}

// ---- painting ----

void SItemPanel::Draw(IRenderTarget* rt, const CRect& rcItem)
{
    if (!rt || !IsVisible()) return;
    POINT old{};
    rt->OffsetViewportOrg(rcItem.left, rcItem.top, &old);
    // The clip is read after the origin moves, so it is in panel coordinates: for a row at top
    // 120, a clip from 100 to 150 becomes -20 to 30, and a panel 40 high repaints 0 to 30.
    CRect clip;
    rt->GetClipBox(&clip);
    CRect dirty;
    if (dirty.IntersectRect(clip, GetWindowRect())) RedrawTree(rt, dirty);
    rt->SetViewportOrg(old);
}

// ---- ISwndContainer ----

HWND SItemPanel::GetHostHwnd()
{
    return m_pFrmHost ? m_pFrmHost->GetHostHwnd() : nullptr;
}

void SItemPanel::OnRedraw(const CRect& rc)
{
    if (!m_pFrmHost || !m_pFrmHost->IsVisible(true)) return;
    CRect item = GetItemRectInHost();
    if (item.IsRectEmpty()) return;
    CRect r(rc);
    // A control's redraw at 10 to 30 in a row at top 120 invalidates 130 to 150 in the host.
    r.OffsetRect(item.left, item.top);
    m_pFrmHost->InvalidateRect(r);
}

void SItemPanel::OnUpdateNow()
{
    if (ISwndContainer* c = FrameContainer()) c->OnUpdateNow();
}

void SItemPanel::OnRelayoutRequested(SWindow*)
{
    if (m_pItemContainer) m_pItemContainer->OnItemRequestRelayout(this);
}

bool SItemPanel::OnFireEvent(EventArgs* evt)
{
    // Events of the row's controls (and of the panel) go on from the list.
    return m_pFrmHost && evt && m_pFrmHost->FireEvent(*evt);
}

SWND SItemPanel::OnSetSwndCapture(SWND swnd)
{
    const SWND prev = m_capture;
    m_capture = swnd;
    if (m_pItemContainer) m_pItemContainer->OnItemSetCapture(this, TRUE);
    return prev;
}

bool SItemPanel::OnReleaseSwndCapture()
{
    if (!m_capture) return false;
    // The capture is cleared before the list is told, so a call back into this method finds
    // nothing to release and returns false.
    m_capture = 0;
    if (m_pItemContainer) m_pItemContainer->OnItemSetCapture(this, FALSE);
    return true;
}

void SItemPanel::OnSetSwndFocus(SWND swnd)
{
    if (swnd == m_focus) return;
    const SWND old = m_focus;
    // The new focus is stored first, then the old control loses it and the new one gains it, each
    // being told the other's handle. Clearing the focus with 0 leaves the list's own focus alone.
    m_focus = swnd;
    if (SWindow* o = SWindowMgr::GetWindow(old)) o->SSendMessage(WM_KILLFOCUS, swnd);
    if (SWindow* n = SWindowMgr::GetWindow(swnd)) n->SSendMessage(WM_SETFOCUS, old);
    // The keys come to the list, which passes them on to this panel.
    if (swnd && m_pFrmHost) m_pFrmHost->SetFocus();
}

BOOL SItemPanel::SetControlTimer(SWND swnd, UINT id, UINT elapseMs)
{
    ISwndContainer* c = FrameContainer();
    return c ? c->SetControlTimer(swnd, id, elapseMs) : FALSE;
}

BOOL SItemPanel::KillControlTimer(SWND swnd, UINT id)
{
    ISwndContainer* c = FrameContainer();
    return c ? c->KillControlTimer(swnd, id) : FALSE;
}

void SItemPanel::OnTipTextChanged(SWindow*)
{
    if (ISwndContainer* c = FrameContainer()) c->OnTipTextChanged(m_pFrmHost);
}

// Accelerators of row controls would fire rows that are not in view: none.
void SItemPanel::RegisterAccel(DWORD, SWindow*)
{
}
void SItemPanel::UnregisterAccel(DWORD, SWindow*)
{
}

void SItemPanel::OnWindowDestroying(SWindow* wnd)
{
    if (!wnd) return;
    const SWND s = wnd->GetSwnd();
    if (m_hover == s) m_hover = 0;
    if (m_focus == s) m_focus = 0;
    // Capture goes through the full release so that the list lets go of the mouse too; hover and
    // focus are just forgotten, with no message to the dying control.
    if (m_capture == s) OnReleaseSwndCapture();
}

}  // namespace SOUI
