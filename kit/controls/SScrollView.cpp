/*
 * Sizes a view for the children, shows the scroll bars it needs and shifts the children by the
 * scroll position. A layout pass runs UpdateView, which stores the size in m_szView and updates
 * the bars, and then places the children in the rectangle from GetChildrenLayoutRect. Scrolling
 * repeats only the placing, so it relies on m_szView from the last layout. Keys are turned into
 * scroll commands before the base class sees them.
 */
#include "kit/controls/SScrollView.h"

#include <algorithm>

#include "kit/core/SLayoutEngine.h"
#include "kit/core/SUiContext.h"

namespace SOUI {

SScrollView::SScrollView()
{
    SWindow::SetAttribute(L"focusable", L"1", true);
}

void SScrollView::SetViewSize(const SLayoutSize& width, const SLayoutSize& height)
{
    m_viewW = width;
    m_viewH = height;
    RequestRelayout();
    Invalidate();
}

CPoint SScrollView::GetViewOrigin() const
{
    return CPoint(GetScrollPos(FALSE), GetScrollPos(TRUE));
}

void SScrollView::SetViewOrigin(CPoint origin)
{
    SetScrollPos(FALSE, origin.x, TRUE);
    SetScrollPos(TRUE, origin.y, TRUE);
}

void SScrollView::UpdateView()
{
    // The area without bars is the starting point, so bars left from the last layout do not
    // influence this one.
    const CRect base = GetClientRectWithBars();
    const CRect pad = m_style.GetPadding(GetScale());
    const int availW = std::max(0, int(base.Width() - pad.left - pad.right));
    const int availH = std::max(0, int(base.Height() - pad.top - pad.bottom));
    const int sb = GetSbWidth();
    const int scale = GetScale();
    // Turns one viewSize entry into pixels: the visible area for -2, the measured content for -1,
    // otherwise the scaled length, not below zero.
    auto resolve = [&](const SLayoutSize& len, int avail, int measured) {
        if (len.IsMatchParent()) return avail;
        if (len.IsWrapContent()) return measured;
        return std::max(0, len.ToPixels(scale));
    };
    bool vbar = false, hbar = false;
    CSize view;
    // A bar narrows the area, which can change a -2 size and the content
    // height that depends on it; bars only get added, so three passes settle.
    for (int pass = 0; pass < 3; ++pass) {
        // Example with an area of 300 by 200, a bar of 17 and viewSize "-2,-1": content 250 high
        // needs the vertical bar, so the second pass uses a width of 283. If the content is then
        // 265 high, the bars are unchanged and the loop ends with 283 by 265.
        const int aw = std::max(0, availW - (vbar ? sb : 0)), ah = std::max(0, availH - (hbar ? sb : 0));
        const int contentW = m_viewW.IsWrapContent() ? SLayoutEngine::MeasureChildren(this, -1, -1).cx : 0;
        view.cx = resolve(m_viewW, aw, contentW);
        // The height is measured at the width just found, since wrapping children grow taller in a
        // narrower view.
        const int contentH = m_viewH.IsWrapContent() ? SLayoutEngine::MeasureChildren(this, view.cx, -1).cy : 0;
        view.cy = resolve(m_viewH, ah, contentH);
        const bool v = view.cy > ah, h = view.cx > aw;
        if (v == vbar && h == hbar) break;
        vbar = vbar || v;
        hbar = hbar || h;
    }
    // Stored before the bars are updated: a position change reported from there places the
    // children using m_szView.
    m_szView = view;
    UpdateScrollBarsForContent(view, SSB_BOTH);
}

void SScrollView::UpdateChildrenPosition()
{
    // Must come first, because the base class places the children by the size and scroll positions
    // set here.
    UpdateView();
    SPanel::UpdateChildrenPosition();
}

CRect SScrollView::GetChildrenLayoutRect() const
{
    CRect area = GetClientRect();
    area.DeflateRect(m_style.GetPadding(GetScale()));
    int x = area.left - GetScrollPos(FALSE), y = area.top - GetScrollPos(TRUE);
    const SLayoutSpec& box = GetLayoutSpec();
    // Each axis is centred on its own, and only where there is room: a view 300 wide in an area of
    // 400 moves 50 to the right, while a larger one keeps its scroll offset.
    if (box.hasGravity && box.gravity == Gravity::Center) {
        // A view smaller than the area sits in its middle.
        if (m_szView.cx < area.Width()) x += (area.Width() - m_szView.cx) / 2;
        if (m_szView.cy < area.Height()) y += (area.Height() - m_szView.cy) / 2;
    }
    return CRect(x, y, x + m_szView.cx, y + m_szView.cy);
}

void SScrollView::OnScrollPosChanged(BOOL, int)
{
    // Scrolling moves the view; its size stays, so no measuring.
    SWindow::UpdateChildrenPosition();
    Invalidate();
}

HRESULT SScrollView::SetAttribute(const SStringW& name, const SStringW& value, bool loading)
{
    if (name.EqualsNoCase(L"viewSize")) {
        auto parts = SplitString(value, L',');
        SLayoutSize w, h;
        // Both parts are parsed into locals, so a bad value leaves the old sizes untouched.
        if (parts.size() != 2 || !ResolveSizeValue(parts[0], &w) || !ResolveSizeValue(parts[1], &h))
            return E_INVALIDARG;
        m_viewW = w;
        m_viewH = h;
        if (!loading) {
            RequestRelayout();
            Invalidate();
        }
        return S_OK;
    }
    return SPanel::SetAttribute(name, value, loading);
}

BOOL SScrollView::ProcessSwndMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lResult)
{
    if (uMsg == WM_KEYDOWN) {
        const bool vert = HasScrollBar(TRUE) != FALSE;
        // SB_LINEUP is 0, so "no command" needs a value outside the scroll codes.
        UINT code = UINT(-1);
        switch (wParam) {
        case VK_UP:
            code = SB_LINEUP;
            break;
        case VK_DOWN:
            code = SB_LINEDOWN;
            break;
        case VK_PRIOR:
            code = SB_PAGEUP;
            break;
        case VK_NEXT:
            code = SB_PAGEDOWN;
            break;
        case VK_HOME:
            code = SB_TOP;
            break;
        case VK_END:
            code = SB_BOTTOM;
            break;
        case VK_LEFT:
            if (HasScrollBar(FALSE)) {
                OnScroll(FALSE, SB_LINEUP, 0);
                lResult = 0;
                return TRUE;
            }
            break;
        case VK_RIGHT:
            if (HasScrollBar(FALSE)) {
                OnScroll(FALSE, SB_LINEDOWN, 0);
                lResult = 0;
                return TRUE;
            }
            break;
        default:
            break;
        }
        // Up, Down, page keys, Home and End drive the vertical bar, or the horizontal one if it is
        // the only bar. Without bars the key goes on to the base class.
        if (code != UINT(-1) && (vert || HasScrollBar(FALSE))) {
            OnScroll(vert ? TRUE : FALSE, code, 0);
            lResult = 0;
            return TRUE;
        }
    }
    return SPanel::ProcessSwndMessage(uMsg, wParam, lParam, lResult);
}

}  // namespace SOUI
