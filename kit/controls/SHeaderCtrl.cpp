/*
 * Keeps a row of columns in a vector whose positions are the display indexes, and lays them out by
 * adding up the widths of the visible ones. A press records the item, the pointer and the starting
 * width and begins a Press or a Resize; moves then change the width or turn the Press into a Swap,
 * and EndDrag turns the result into a changed, swap or click event. Display indexes shift when
 * columns are inserted, deleted or swapped, while iOrder travels with its column. Painting and hit
 * testing both rely on GetItemRect, so what is drawn and what is hit agree.
 */
#include "kit/controls/SHeaderCtrl.h"

#include <algorithm>

#include "kit/core/SUiContext.h"
#include "kit/render/IRenderTarget.h"

namespace SOUI {

namespace {
// How far the pointer moves before a press becomes a swap drag.
constexpr int kSwapThreshold = 4;
}  // namespace

SHeaderCtrl::SHeaderCtrl()
{
    GetEventSet()->AddEvent(EVT_HEADER_CLICK, EventHeaderClick::EventName());
    GetEventSet()->AddEvent(EVT_HEADER_ITEMCHANGING, EventHeaderItemChanging::EventName());
    GetEventSet()->AddEvent(EVT_HEADER_ITEMCHANGED, EventHeaderItemChanged::EventName());
    GetEventSet()->AddEvent(EVT_HEADER_ITEMSWAP, EventHeaderItemSwap::EventName());
}

// ---- the item model ----

int SHeaderCtrl::InsertItem(int iItem, LPCWSTR text, int width, SHDSORTFLAG flag, LPARAM data, bool visible)
{
    SHDITEM item;
    item.cx = std::max(0, width);
    item.text = text ? text : L"";
    // The existing items hold orders 0 to n-1, so n is free wherever the item is put. Inserting at
    // index 0 of three columns gives display index 0 and order 3.
    item.iOrder = GetItemCount();
    item.lParam = data;
    item.stFlag = flag;
    item.bVisible = visible;
    if (iItem < 0 || iItem > GetItemCount()) iItem = GetItemCount();
    m_arrItems.insert(m_arrItems.begin() + iItem, item);
    if (m_iHot >= iItem) m_iHot = -1;
    Invalidate();
    return iItem;
}

BOOL SHeaderCtrl::DeleteItem(int iItem)
{
    if (iItem < 0 || iItem >= GetItemCount()) return FALSE;
    // Read before the erase, as the loop below needs it. With orders 2, 0, 1, deleting the middle
    // item leaves 2, 1, which become 1, 0.
    const int order = m_arrItems[iItem].iOrder;
    m_arrItems.erase(m_arrItems.begin() + iItem);
    // Order values stay a permutation of 0..n-1.
    for (auto& it : m_arrItems)
        if (it.iOrder > order) --it.iOrder;
    m_iHot = -1;
    // The remaining items have moved, so a drag that was under way can't go on with its stored
    // index.
    m_drag = Drag::None;
    Invalidate();
    return TRUE;
}

void SHeaderCtrl::DeleteAllItems()
{
    m_arrItems.clear();
    m_iHot = -1;
    m_drag = Drag::None;
    Invalidate();
}

// The pointer goes into the vector, so it must not be kept across a call that inserts, deletes or
// swaps columns.
const SHDITEM* SHeaderCtrl::GetItem(int iItem) const
{
    return iItem >= 0 && iItem < GetItemCount() ? &m_arrItems[iItem] : nullptr;
}

BOOL SHeaderCtrl::SetItem(int iItem, const SHDITEM& item)
{
    if (iItem < 0 || iItem >= GetItemCount()) return FALSE;
    // The whole record is replaced, iOrder and state included. To change one field, start from a
    // copy of GetItem's result, or the order values may stop being unique.
    m_arrItems[iItem] = item;
    m_arrItems[iItem].cx = std::max(0, item.cx);
    Invalidate();
    return TRUE;
}

// Finds a column again after swaps: callers can remember its order value, which a swap leaves
// alone, and ask for its present place.
int SHeaderCtrl::GetIndexByOrder(int order) const
{
    for (int i = 0; i < GetItemCount(); ++i)
        if (m_arrItems[i].iOrder == order) return i;
    return -1;
}

// Fires no event; the width events come from dragging a divider.
BOOL SHeaderCtrl::SetItemWidth(int iItem, int width)
{
    if (iItem < 0 || iItem >= GetItemCount()) return FALSE;
    m_arrItems[iItem].cx = std::max(0, width);
    Invalidate();
    return TRUE;
}

int SHeaderCtrl::GetItemWidth(int iItem) const
{
    const SHDITEM* it = GetItem(iItem);
    return it ? it->cx : 0;
}

// Touches this item alone. A listener that wants a single sorted column has to reset the previous
// one to ST_NULL itself.
BOOL SHeaderCtrl::SetItemSort(int iItem, SHDSORTFLAG flag)
{
    if (iItem < 0 || iItem >= GetItemCount()) return FALSE;
    m_arrItems[iItem].stFlag = flag;
    Invalidate();
    return TRUE;
}

// A hidden column keeps its display index, order and width, so showing it again restores it in
// place.
BOOL SHeaderCtrl::SetItemVisible(int iItem, bool visible)
{
    if (iItem < 0 || iItem >= GetItemCount()) return FALSE;
    m_arrItems[iItem].bVisible = visible;
    Invalidate();
    return TRUE;
}

bool SHeaderCtrl::IsItemVisible(int iItem) const
{
    const SHDITEM* it = GetItem(iItem);
    return it && it->bVisible;
}

LPARAM SHeaderCtrl::GetItemData(int iItem) const
{
    const SHDITEM* it = GetItem(iItem);
    return it ? it->lParam : 0;
}

BOOL SHeaderCtrl::SetItemData(int iItem, LPARAM data)
{
    if (iItem < 0 || iItem >= GetItemCount()) return FALSE;
    m_arrItems[iItem].lParam = data;
    return TRUE;
}

// ---- geometry ----

int SHeaderCtrl::GetTotalWidth() const
{
    int w = 0;
    for (const auto& it : m_arrItems)
        if (it.bVisible) w += it.cx;
    return w;
}

// With widths 50, 30 (hidden) and 40, item 2 spans left+50 to left+90, and item 1 is an empty
// rectangle at left+50.
CRect SHeaderCtrl::GetItemRect(int iItem) const
{
    const CRect client = GetClientRect();
    if (iItem < 0 || iItem >= GetItemCount()) return CRect();
    LONG x = client.left;
    for (int i = 0; i < iItem; ++i)
        if (m_arrItems[i].bVisible) x += m_arrItems[i].cx;
    const LONG w = m_arrItems[iItem].bVisible ? m_arrItems[iItem].cx : 0;
    return CRect(x, client.top, x + w, client.bottom);
}

int SHeaderCtrl::HitTest(CPoint pt, bool* onDivider) const
{
    if (onDivider) *onDivider = false;
    const CRect client = GetClientRect();
    if (!client.PtInRect(pt)) return -1;
    // At 150 % the grip is 4 * 150 / 100 = 6 pixels on each side; the lower bound of 1 keeps a
    // divider reachable when the division gives 0.
    const int grip = std::max(1, kDividerGrip * GetScale() / 100);
    // Dividers first: the grip reaches into the next item too.
    if (onDivider && !m_bFixWidth) {
        for (int i = 0; i < GetItemCount(); ++i) {
            if (!m_arrItems[i].bVisible) continue;
            const CRect rc = GetItemRect(i);
            // At 100 %, a divider at x = 100 takes x from 96 to 103. Where two grips overlap, the
            // item further left wins.
            if (pt.x >= rc.right - grip && pt.x < rc.right + grip) {
                *onDivider = true;
                return i;
            }
        }
    }
    for (int i = 0; i < GetItemCount(); ++i) {
        if (!m_arrItems[i].bVisible) continue;
        const CRect rc = GetItemRect(i);
        if (pt.x >= rc.left && pt.x < rc.right) return i;
    }
    return -1;
}

CSize SHeaderCtrl::GetDesiredSize(int wid, int hei)
{
    CSize sz = SWindow::GetDesiredSize(wid, hei);
    // The header asks for at least the width of its visible columns and the height of the item
    // skin; the base size counts when it is larger.
    sz.cx = std::max<LONG>(sz.cx, GetTotalWidth());
    if (m_pSkinItem) sz.cy = std::max<LONG>(sz.cy, m_pSkinItem->GetSkinSize().cy);
    return sz;
}

// ---- attributes and layout ----

HRESULT SHeaderCtrl::SetAttribute(const SStringW& name, const SStringW& value, bool loading)
{
    SUiContext* ctx = Context();
    if (name.EqualsNoCase(L"itemSkin") || name.EqualsNoCase(L"sortSkin")) {
        // The name is stored beside the skin because OnScaleChanged needs it to fetch the skin for
        // another scale. An empty value removes the skin.
        const bool item = name.EqualsNoCase(L"itemSkin");
        (item ? m_strItemSkin : m_strSortSkin) = value;
        (item ? m_pSkinItem : m_pSkinSort) =
            ctx && !value.IsEmpty() ? ctx->Skins().GetSkin(value, GetScale()) : nullptr;
        if (!loading) Invalidate();
        return S_FALSE;
    }
    if (name.EqualsNoCase(L"fixWidth")) {
        m_bFixWidth = ParseInt(value.view()) != 0;
        return S_FALSE;
    }
    if (name.EqualsNoCase(L"itemSwapEnable")) {
        m_bItemSwapEnable = ParseInt(value.view()) != 0;
        return S_FALSE;
    }
    if (name.EqualsNoCase(L"sortHeader")) {
        m_bSortHeader = ParseInt(value.view()) != 0;
        return S_FALSE;
    }
    return SWindow::SetAttribute(name, value, loading);
}

void SHeaderCtrl::OnInitFinished(SXmlNode node)
{
    // The base finishes first, then the columns are appended to whatever is in the list already.
    SWindow::OnInitFinished(node);
    if (SXmlNode items = node.Child(L"items")) CreateItemsFromXml(items);
}

BOOL SHeaderCtrl::CreateItemsFromXml(SXmlNode itemsNode)
{
    SUiContext* ctx = Context();
    for (SXmlNode n = itemsNode.Child(L"item"); n; n = n.NextSibling(L"item")) {
        SStringW text = n.Text();
        if (ctx) text = ctx->Named().ResolveString(text);
        const int width = ParseInt(n.AttributeValue(L"width", L"50").view());
        const int sort = ParseInt(n.AttributeValue(L"sortFlag", L"0").view());
        // 0 means unsorted and 1 ascending; any other number, negative ones included, gives
        // descending.
        const SHDSORTFLAG flag = sort == 0 ? ST_NULL : (sort == 1 ? ST_UP : ST_DOWN);
        const LPARAM data = ParseInt(n.AttributeValue(L"userData", L"0").view());
        const bool visible = ParseBool(n.AttributeValue(L"visible", L"1").view());
        // Appending makes the document order both the display order and the order values when the
        // header starts empty. InsertItem raises a negative width to 0.
        InsertItem(-1, text.c_str(), width, flag, data, visible);
    }
    return TRUE;
}

void SHeaderCtrl::OnScaleChanged(int scale)
{
    SWindow::OnScaleChanged(scale);
    SUiContext* ctx = Context();
    if (!ctx) return;
    if (!m_strItemSkin.IsEmpty()) m_pSkinItem = ctx->Skins().GetSkin(m_strItemSkin, scale);
    if (!m_strSortSkin.IsEmpty()) m_pSkinSort = ctx->Skins().GetSkin(m_strSortSkin, scale);
}

// ---- painting ----

int SHeaderCtrl::ItemStateIndex(const SHDITEM& item) const
{
    // The tests go from strongest to weakest: disabled hides every other look, and an item both
    // pushed and hovered shows as pushed.
    if (IsDisabled(true)) return kStateDisabled;
    if (item.state & WndState_PushDown) return kStatePushed;
    if (item.state & WndState_Hover) return kStateHover;
    return kStateNormal;
}

void SHeaderCtrl::DrawItem(IRenderTarget* rt, const CRect& rcItem, const SHDITEM& item)
{
    if (m_pSkinItem) m_pSkinItem->DrawByState(rt, rcItem, ItemStateIndex(item));
    CRect rcText = rcItem;
    rcText.DeflateRect(m_style.GetPadding(GetScale()));
    DrawText(rt, item.text.c_str(), item.text.GetLength(), &rcText, m_style.GetTextAlign() | DT_SINGLELINE);
    if (item.stFlag != ST_NULL && m_pSkinSort) {
        const CSize sz = m_pSkinSort->GetSkinSize();
        // The arrow keeps 2 pixels from the right edge and is centred vertically. For an item
        // ending at x = 100 and 20 high, an 8 by 6 arrow covers x 90 to 98 and starts 7 below the
        // top. It is drawn after the title, so it lies on top of a long one.
        const LONG x = rcItem.right - sz.cx - 2;
        const LONG y = rcItem.top + (rcItem.Height() - sz.cy) / 2;
        m_pSkinSort->DrawByState(rt, CRect(x, y, x + sz.cx, y + sz.cy), item.stFlag == ST_UP ? 0 : 1);
    }
}

void SHeaderCtrl::OnPaint(IRenderTarget* rt)
{
    if (!rt) return;
    SPainter painter;
    BeforePaint(rt, painter);
    for (int i = 0; i < GetItemCount(); ++i) {
        if (!m_arrItems[i].bVisible) continue;
        const CRect rc = GetItemRect(i);
        // A visible column can be dragged to width 0; it is skipped here.
        if (rc.IsRectEmpty()) continue;
        DrawItem(rt, rc, m_arrItems[i]);
    }
    AfterPaint(rt, painter);
}

bool SHeaderCtrl::OnSetCursor(const CPoint& pt)
{
    bool onDivider = false;
    // During a resize the cursor stays even when the pointer leaves the grip. Otherwise HitTest
    // has to run before onDivider is read, which the order of the && operands ensures.
    if (!m_bFixWidth && (m_drag == Drag::Resize || (HitTest(pt, &onDivider) >= 0 && onDivider))) {
        ::SetCursor(::LoadCursorW(nullptr, IDC_SIZEWE));
        return true;
    }
    return SWindow::OnSetCursor(pt);
}

// ---- mouse ----

void SHeaderCtrl::SetHot(int iItem)
{
    if (iItem == m_iHot) return;
    // The old index is checked against the count because items may have gone since it was set. The
    // new one is not, so callers must pass -1 or a valid index, as HitTest returns.
    if (m_iHot >= 0 && m_iHot < GetItemCount()) m_arrItems[m_iHot].state &= ~WndState_Hover;
    m_iHot = iItem;
    if (m_iHot >= 0) m_arrItems[m_iHot].state |= WndState_Hover;
    Invalidate();
}

int SHeaderCtrl::SwapTargetIndex(CPoint pt) const
{
    const CRect client = GetClientRect();
    if (pt.x < client.left) return 0;
    // The pointer's height is replaced by the middle of the header, so a drag that drifts above or
    // below it still finds its column.
    const int hit = HitTest(CPoint(pt.x, client.top + client.Height() / 2));
    if (hit >= 0) return hit;
    return GetItemCount() - 1;  // right of the last item
}

void SHeaderCtrl::EndDrag(CPoint pt)
{
    // The drag state is copied and cleared before any event fires, so a handler that calls back
    // into the header finds no drag in progress.
    const Drag drag = m_drag;
    const int item = m_iDragItem;
    m_drag = Drag::None;
    m_iDragItem = -1;
    if (item >= 0 && item < GetItemCount()) m_arrItems[item].state &= ~WndState_PushDown;
    Invalidate();
    if (item < 0 || item >= GetItemCount()) return;
    if (drag == Drag::Resize) {
        EventHeaderItemChanged evt(this);
        evt.iItem = item;
        evt.nWidth = m_arrItems[item].cx;
        FireEvent(evt);
    } else if (drag == Drag::Swap) {
        const int target = SwapTargetIndex(pt);
        if (target >= 0 && target != item) {
            SHDITEM moved = m_arrItems[item];
            moved.state = WndState_Normal;
            m_arrItems.erase(m_arrItems.begin() + item);
            // The target is the index the column ends up with, also when it moves right. Moving
            // item 0 of A B C D to 2 erases to B C D and inserts to B C A D; moving item 3 to 1
            // gives A D B C.
            m_arrItems.insert(m_arrItems.begin() + target, moved);
            m_iHot = -1;
            EventHeaderItemSwap evt(this);
            evt.iOldIndex = item;
            evt.iNewIndex = target;
            FireEvent(evt);
        }
    } else if (drag == Drag::Press && m_bSortHeader && HitTest(pt) == item) {
        EventHeaderClick evt(this);
        evt.iItem = item;
        FireEvent(evt);
    }
}

BOOL SHeaderCtrl::ProcessSwndMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lResult)
{
    lResult = 0;
    switch (uMsg) {
    case WM_LBUTTONDOWN:
    // A double click counts as another press, so quick repeated clicks on a column each give a
    // click event.
    case WM_LBUTTONDBLCLK: {
        const CPoint pt = PointFromLParam(lParam);
        bool onDivider = false;
        const int hit = HitTest(pt, &onDivider);
        if (hit < 0) return TRUE;
        // Capture keeps the moves and the release coming here when the pointer leaves the header
        // during a drag.
        SetCapture();
        m_iDragItem = hit;
        m_ptDragStart = pt;
        m_nDragStartWidth = m_arrItems[hit].cx;
        if (onDivider) {
            m_drag = Drag::Resize;
        } else {
            m_drag = Drag::Press;
            if (m_bSortHeader || m_bItemSwapEnable) m_arrItems[hit].state |= WndState_PushDown;
            Invalidate();
        }
        return TRUE;
    }
    case WM_MOUSEMOVE: {
        const CPoint pt = PointFromLParam(lParam);
        if (m_drag == Drag::Resize) {
            // The width is worked out from the start of the drag, not from the last move, so
            // clamping loses nothing. Starting at width 80 and x 100, x 130 gives 110 and x 10
            // gives 0; back at x 100 it is 80 again.
            const int width = std::max(0, m_nDragStartWidth + int(pt.x - m_ptDragStart.x));
            if (width != m_arrItems[m_iDragItem].cx) {
                m_arrItems[m_iDragItem].cx = width;
                Invalidate();
                EventHeaderItemChanging evt(this);
                evt.iItem = m_iDragItem;
                evt.nWidth = width;
                FireEvent(evt);
            }
            return TRUE;
        }
        // A move of 4 pixels is still a click, 5 makes it a swap. Once a Swap, the drag does not
        // return to Press, so releasing on the starting item fires neither event.
        if (m_drag == Drag::Press && m_bItemSwapEnable && std::abs(int(pt.x - m_ptDragStart.x)) > kSwapThreshold) {
            m_drag = Drag::Swap;
        }
        // The hover look is left alone during a drag and follows the pointer again afterwards.
        if (m_drag == Drag::None) SetHot(HitTest(pt));
        return TRUE;
    }
    case WM_LBUTTONUP:
        ReleaseCapture();
        // A release whose press hit no item finds no drag and does nothing more.
        if (m_drag != Drag::None) EndDrag(PointFromLParam(lParam));
        return TRUE;
    case WM_MOUSELEAVE:
        if (m_drag == Drag::None) SetHot(-1);
        return SWindow::ProcessSwndMessage(uMsg, wParam, lParam, lResult);
    default:
        return SWindow::ProcessSwndMessage(uMsg, wParam, lParam, lResult);
    }
}

}  // namespace SOUI
