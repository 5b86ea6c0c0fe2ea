/*
 * Extends the multi-column list with a multiple selection kept by the adapter, a selection band,
 * dragging of selected rows and an extra holder panel placed among the rows. Mouse messages go
 * through HandleMouse, which tells m_adapterEx about presses, drags and drops and decides whether
 * the base list sees them too; keys move the single current row through SetCurrentRow. The holder
 * is not part of m_visible, so geometry, hit testing, tinting, scaling and painting each treat it
 * separately. Scrolling during a band drag passes through ExtendBandAfterScroll, so the selection
 * follows even while the pointer rests.
 */
#include "uikit/CustomControls/SMCListViewEx.h"

#include <windows.h>

#include <algorithm>

#include "kit/core/SValueParser.h"
#include "kit/render/IRenderTarget.h"

namespace SOUI {

namespace {

// Integers are decimal or "0x" hexadecimal; anything else is refused.
bool ParseNumber(const SStringW& text, int* out)
{
    std::wstring s(text.c_str());
    if (s.empty()) return false;
    wchar_t* end = nullptr;
    // The prefix is skipped by hand and the rest must be used up to its end: "0x1F" gives 31,
    // "12a" is refused. A bare "0x" is too short to count as hexadecimal and fails as a decimal at
    // the x.
    const bool hex = s.size() > 2 && s[0] == L'0' && (s[1] == L'x' || s[1] == L'X');
    const long v = wcstol(s.c_str() + (hex ? 2 : 0), &end, hex ? 16 : 10);
    if (!end || *end != 0) return false;
    *out = int(v);
    return true;
}

}  // namespace

SMCListViewEx::SMCListViewEx() : m_observerEx(new SMCListViewDataSetObserverEx(this))
{
    // No header strip unless the layout asks for one.
    SMCListView::SetAttribute(L"headerHeight", L"0", true);
}

SMCListViewEx::~SMCListViewEx()
{
    // The kit's list lets go of its own observer only.
    if (GetAdapter()) GetAdapter()->UnregisterDataSetObserver(m_observerEx);
    // Detach comes before Release because someone else may still hold a reference; the observer
    // then outlives the list without pointing to it.
    m_observerEx->Detach();
    m_observerEx->Release();
    DestroyHolder();
}

void SMCListViewEx::OnDataSetInvalidated()
{
    m_bPendingRefresh = true;
    Invalidate();
}

BOOL SMCListViewEx::SetAdapterEx(IMultiColumnAdapterEx* adapter)
{
    // Set before SetAdapter, so that rows bound during that call can already ask it whether they
    // are selected.
    m_adapterEx = adapter;
    return SetAdapter(adapter);
}

bool SMCListViewEx::InitFromXml(SXmlNode node)
{
    if (!SMCListView::InitFromXml(node)) return false;
    // The columns come from the layout's header; a list without one has
    // nothing to place its cells under.
    SWindow* header = nullptr;
    for (SWindow* c = GetFirstChild(); c && !header; c = c->GetNextSibling())
        if (c->IsClass(L"header")) header = c;
    if (!header) return false;
    // Laid out across the list at the strip's height; UpdateHeader then
    // keeps it at the top whatever the vertical scroll.
    SStringW pos;
    pos.Format(L"0,0,-0,%d", GetHeaderHeight());
    header->SetAttribute(L"pos", pos, true);
    // Drops the holder of an earlier initialisation before a new one is built.
    DestroyHolder();
    if (SXmlNode tpl = node.Child(L"template_holder")) {
        // The panel is built from a copy kept in the list, not from the caller's layout node.
        m_holderTemplate.CopyFrom(tpl);
        m_pHolder = new SItemPanel(this, m_holderTemplate.FirstChild(), this);
        m_pHolder->SubscribeEvent(EVT_ITEMPANEL_CLICK, Subscriber(&SMCListViewEx::OnItemClick, this));
        m_pHolder->SetVisible(true);
        LayoutHolder();
    }
    return true;
}

void SMCListViewEx::DestroyHolder()
{
    if (!m_pHolder) return;
    // Hover and capture may still point to the holder, so both are let go before the window is
    // destroyed. The null check above makes repeated calls harmless; WM_DESTROY and the destructor
    // both come here.
    if (m_pHover == m_pHolder) m_pHover = nullptr;
    if (m_pCapture == m_pHolder) OnItemSetCapture(m_pHolder, FALSE);
    m_pHolder->DestroyWindow();
    m_pHolder = nullptr;
    // GetRowRect and the scroll range add this height, so it has to go with the panel.
    m_nHolderHeight = 0;
}

void SMCListViewEx::LayoutHolder()
{
    if (!m_pHolder) return;
    const int width = RowWidth();
    // Fixed rows: the holder is one row tall; otherwise as tall as it wants.
    const int height =
        m_locator && m_locator->IsFixHeight() ? m_locator->GetItemHeight(0) : m_pHolder->GetDesiredSize(width, -1).cy;
    m_nHolderHeight = std::max(0, height);
    m_pHolder->SetItemSize(width, m_nHolderHeight);
}

void SMCListViewEx::OnColorize(COLORREF cr)
{
    SMCListView::OnColorize(cr);
    TintRows();
}

void SMCListViewEx::TintRows()
{
    const COLORREF cr = GetColorize();
    // Only panels with another tint are recoloured, so this can run after each update of the
    // visible rows at little cost. The holder is handled apart because it is not in m_visible.
    for (Row& r : m_visible)
        if (r.panel->GetColorize() != cr) r.panel->OnColorize(cr);
    if (m_pHolder && m_pHolder->GetColorize() != cr) m_pHolder->OnColorize(cr);
}

void SMCListViewEx::OnScaleChanged(int scale)
{
    SMCListView::OnScaleChanged(scale);
    if (!m_pHolder) return;
    // The holder is scaled here, then measured again, since its wanted height may differ at the
    // new scale.
    m_pHolder->SetScale(scale);
    LayoutHolder();
}

HRESULT SMCListViewEx::SetAttribute(const SStringW& name, const SStringW& value, bool loading)
{
    int n = 0;
    if (name.EqualsNoCase(L"wantTab")) {
        if (!ParseNumber(value, &n)) return E_INVALIDARG;
        m_bWantTab = n != 0;
        return S_FALSE;
    }
    // Accepted and dropped, so the base class does not get to see it.
    if (name.EqualsNoCase(L"hotTrack")) return S_FALSE;
    if (name.EqualsNoCase(L"canSwapItem")) {
        if (!ParseNumber(value, &n)) return E_INVALIDARG;
        m_bCanSwap = n != 0;
        return S_FALSE;
    }
    if (name.EqualsNoCase(L"droplineheight")) {
        if (!ParseNumber(value, &n) || n < 0) return E_INVALIDARG;
        m_nDropLineHeight = n;
        return S_FALSE;
    }
    if (name.EqualsNoCase(L"dropBkAlpha")) {
        if (!ParseNumber(value, &n) || n < 0 || n > 255) return E_INVALIDARG;
        m_nDropBkAlpha = n;
        return S_FALSE;
    }
    if (name.EqualsNoCase(L"colorSwapLine") || name.EqualsNoCase(L"colorDropBk")) {
        COLORREF cr = 0;
        if (value.IsEmpty() || !ParseColor(value.view(), &cr)) return E_INVALIDARG;
        (name.EqualsNoCase(L"colorSwapLine") ? m_crSwapLine : m_crDropBk) = cr;
        if (!loading) Invalidate();
        return S_FALSE;
    }
    if (name.EqualsNoCase(L"hscrollshow") || name.EqualsNoCase(L"vscrollshow")) {
        (name.EqualsNoCase(L"hscrollshow") ? m_bHScroll : m_bVScroll) = ParseBool(value.view());
        // Without a horizontal bar the user could not scroll back, so the columns return to their
        // left end.
        if (!m_bHScroll) SetScrollPos(FALSE, 0, FALSE);
        if (!loading) RequestRelayout();
        return S_FALSE;
    }
    return SMCListView::SetAttribute(name, value, loading);
}

ULONGLONG SMCListViewEx::Now() const
{
    return ::GetTickCount64();
}

int SMCListViewEx::ScrollBarsAllowed() const
{
    return (m_bHScroll ? SSB_HORZ : 0) | (m_bVScroll ? SSB_VERT : 0);
}

void SMCListViewEx::UpdateRowState(SItemPanel* panel, int row)
{
    // The current row and the rows selected in the adapter share the checked state, so they look
    // alike. ModifyState gets the bit to add first and the bit to remove second.
    const bool selected = row == GetSel() || (m_adapterEx && m_adapterEx->IsRowSelected(row));
    panel->ModifyState(selected ? WndState_Check : 0, selected ? 0 : WndState_Check);
}

// ---- current row ----

bool SMCListViewEx::OnItemClick(EventArgs* e)
{
    auto* panel = sobj_cast<SItemPanel>(e->sender);
    if (panel && int(panel->GetItemIndex()) != GetSel()) SetCurrentRow(int(panel->GetItemIndex()));
    return false;
}

void SMCListViewEx::SetCurrentRow(int row)
{
    const int count = GetAdapter() ? GetAdapter()->GetCount() : 0;
    // A row past the end is ignored, while any negative row means that there is no current row.
    if (row >= count) return;
    if (row < 0) row = -1;
    const int old = GetSel();
    if (row == old) return;
    // The adapter hears of the new row before SetSel sends its notices, so handlers already find
    // it there. If SetSel is refused, the adapter is set back below.
    if (m_adapterEx) m_adapterEx->SetCurrentRow(row);
    SetSel(row, TRUE);
    if (GetSel() != row) {
        // A handler of 15100 kept the old row: the adapter follows it back.
        if (m_adapterEx) m_adapterEx->SetCurrentRow(old);
        return;
    }
    // Keys go to the current row only: the old one keeps no focused control.
    if (SItemPanel* p = GetItemPanel(old)) p->OnSetSwndFocus(0);
    // The remembered control belonged to the old row, so WM_SETFOCUS must not give it the focus
    // later.
    m_focusChild = 0;
}

void SMCListViewEx::EnsureRowVisible(int row)
{
    IListViewItemLocator* loc = GetItemLocator();
    const int count = GetAdapter() ? GetAdapter()->GetCount() : 0;
    if (!loc || row < 0 || row >= count) return;
    const int view = RowsArea().Height();
    const int pos = GetScrollPos(TRUE);
    const int top = loc->Item2Position(row);
    // The first visible row may be partly cut off, so it is aligned to the top as well.
    if (top < pos || (!m_visible.empty() && row == m_visible.front().index)) {
        SetScrollPos(TRUE, top, TRUE);
    } else if (top + loc->GetItemHeight(row) > pos + view) {
        // For the last row the view goes to the very end, which takes in the holder's extra
        // height. Other rows are aligned to the bottom: with slots of 20 and a view of 100, row 7
        // ends at 160 and the position becomes 60.
        if (row == count - 1)
            SetScrollPos(TRUE, GetScrollMaxPos(TRUE), TRUE);
        else
            SetScrollPos(TRUE, loc->Item2Position(row + 1) - view, TRUE);
    }
}

// ---- geometry ----

CRect SMCListViewEx::RowsArea() const
{
    CRect rc = GetClientRect();
    // A list lower than its header gets an empty area, not one with its top below its bottom.
    rc.top = std::min(rc.bottom, rc.top + GetHeaderHeight());
    return rc;
}

int SMCListViewEx::HolderRowIndex() const
{
    // The result is the row that the holder stands before: -1 means no holder, and the row count
    // means after the last row.
    if (!m_pHolder) return -1;
    if (!GetAdapter() || !m_locator) return 0;
    const int count = std::max(0, GetAdapter()->GetCount());
    const int view = RowsArea().Height();
    const int slot = m_locator->GetItemHeight(0) + m_locator->GetDividerSize();
    if (slot <= 0) return count;
    // The last slot that shows at least a pixel of itself.
    int n = view / slot;
    // A view that is an exact multiple of the slot shows one slot fewer than the division
    // suggests. At slot 20 and position 40, a view of 110 gives 5 + 2 = 7 and a view of 100 gives
    // 4 + 2 = 6. With only 5 rows, both become 5, the end of the list.
    if (view % slot == 0) --n;
    n = std::max(0, n) + GetScrollPos(TRUE) / slot;
    return n > count - 1 ? count : n;
}

int SMCListViewEx::RowWidth() const
{
    return m_pHeader ? m_pHeader->GetTotalWidth() : GetClientRect().Width();
}

CRect SMCListViewEx::SlotRect(int contentTop, int height) const
{
    const CRect client = GetClientRect();
    const LONG left = client.left + GetStyle().GetPadding(GetScale()).left - GetScrollPos(FALSE);
    // Turns a position in the content into one in the list: with the client at 0, a header of 30,
    // content at 200 and a scroll position of 150, the top is 80.
    const LONG top = client.top + GetHeaderHeight() + contentTop - GetScrollPos(TRUE);
    return CRect(left, top, left + RowWidth(), top + height);
}

CRect SMCListViewEx::HolderRect() const
{
    const int holder = HolderRowIndex();
    if (holder < 0 || !m_locator) return CRect();
    return SlotRect(m_locator->Item2Position(holder), m_nHolderHeight);
}

CRect SMCListViewEx::GetRowRect(int row) const
{
    if (!m_locator || row < 0) return CRect();
    CRect rc = SlotRect(m_locator->Item2Position(row), m_locator->GetItemHeight(row));
    const int holder = HolderRowIndex();
    // The holder takes the place of its row, so that row and those after it move down by its
    // height and one divider.
    if (holder >= 0 && row >= holder) rc.OffsetRect(0, m_nHolderHeight + m_locator->GetDividerSize());
    return rc;
}

void SMCListViewEx::UpdateHeader()
{
    if (!m_pHeader) return;
    const CRect client = GetClientRect();
    const CRect pad = GetStyle().GetPadding(GetScale());
    // Only the left edge follows the horizontal scroll; the right edge stays at the client's, and
    // the top does not depend on the vertical position.
    m_pHeader->Move(CRect(client.left + pad.left - GetScrollPos(FALSE), client.top, client.right - pad.right,
                          client.top + GetHeaderHeight()));
}

SItemPanel* SMCListViewEx::PanelForPointer(CPoint pt, CRect* rc) const
{
    // A panel that has captured the mouse stays the target even when the pointer is outside its
    // rectangle.
    if (m_pCapture) return OnItemGetRect(m_pCapture, *rc) ? m_pCapture : nullptr;
    return PanelFromPoint(pt, rc);
}

bool SMCListViewEx::OnSetCursor(const CPoint& pt)
{
    CRect rc;
    if (SItemPanel* p = PanelForPointer(pt, &rc); p && p->OnSetCursor(CPoint(pt.x - rc.left, pt.y - rc.top)))
        return true;
    return SMCListView::OnSetCursor(pt);
}

bool SMCListViewEx::UpdateToolTip(CPoint pt, SwndToolTipInfo& info)
{
    CRect rc;
    SItemPanel* p = PanelFromPoint(pt, &rc);
    if (p && p->UpdateToolTip(CPoint(pt.x - rc.left, pt.y - rc.top), info)) {
        // Recycled panels show other rows with the same controls: the row
        // tells their tips apart.
        info.dwCookie = DWORD(p->GetItemIndex());
        // The panel reports its target in its own coordinates. It is moved into the list's and cut
        // to the rows area, so that a half-hidden row claims no part of the header.
        info.rcTarget.OffsetRect(rc.left, rc.top);
        info.rcTarget.IntersectRect(info.rcTarget, RowsArea());
        return true;
    }
    return SMCListView::UpdateToolTip(pt, info);
}

BOOL SMCListViewEx::OnItemGetRect(const SItemPanel* pItem, CRect& rcItem) const
{
    // The base looks only among its own rows, so the holder's rectangle is supplied here; capture
    // and wheel handling ask through this method.
    if (pItem && pItem == m_pHolder) {
        rcItem = HolderRect();
        return TRUE;
    }
    return SMCListView::OnItemGetRect(pItem, rcItem);
}

SItemPanel* SMCListViewEx::PanelFromPoint(CPoint pt, CRect* rcRow) const
{
    if (SItemPanel* p = SMCListView::PanelFromPoint(pt, rcRow)) return p;
    // The holder shows only among rows.
    if (!m_pHolder || m_visible.empty()) return nullptr;
    const CRect rc = HolderRect();
    if (!RowsArea().PtInRect(pt) || !rc.PtInRect(pt)) return nullptr;
    if (rcRow) *rcRow = rc;
    return m_pHolder;
}

void SMCListViewEx::UpdateScrollBar()
{
    const int width = m_pHeader ? m_pHeader->GetTotalWidth() : 0;
    // The header and the holder take up room in the list besides the rows, so both count towards
    // the height to scroll.
    const int height = (m_locator ? m_locator->GetTotalHeight() : 0) + GetHeaderHeight() + m_nHolderHeight;
    UpdateScrollBarsForContent(CSize(width, height), ScrollBarsAllowed());
}

void SMCListViewEx::UpdateVisibleRows(bool refreshAll)
{
    // Flexible rows are measured as they come into view. When that changes
    // the total height, the bars (and with them the first row in view) are
    // stale: set them again and take another pass. Every pass measures only
    // rows not measured before, so this settles; the bound is a safeguard.
    for (int pass = 0; pass < 16; ++pass) {
        const int total = m_locator ? m_locator->GetTotalHeight() : 0;
        // A full refresh is asked for in the first pass only; later passes just complete the view
        // after the bars have moved.
        SMCListView::UpdateVisibleRows(refreshAll && pass == 0);
        if (!m_locator || m_locator->IsFixHeight() || m_locator->GetTotalHeight() == total) break;
        UpdateScrollBar();
    }
    // Runs after the passes, when the set of panels is final: new ones get the tint, and the
    // holder is fitted to the current row height and width.
    TintRows();
    LayoutHolder();
}

bool SMCListViewEx::OnHeaderChanged(EventArgs* e)
{
    SMCListView::OnHeaderChanged(e);
    // The holder is as wide as the columns together, so a change in the header resizes it.
    LayoutHolder();
    return false;
}

CRect SMCListViewEx::GetSelectionRect() const
{
    // The anchor can lie on any side of the pointer, so the smaller and larger coordinates are
    // sorted into a proper rectangle.
    CRect rc(std::min(m_ptAnchor.x, m_ptCurrent.x), std::min(m_ptAnchor.y, m_ptCurrent.y),
             std::max(m_ptAnchor.x, m_ptCurrent.x), std::max(m_ptAnchor.y, m_ptCurrent.y));
    return rc;
}

COLORREF SMCListViewEx::GetDropFillColor() const
{
    const unsigned a = GetAValue(m_crDropBk);
    // Full alpha is a case of its own because dividing by 256 would turn 255 into 254. At 128 an
    // opaque colour gets 255 * 128 / 256 = 127.
    const unsigned scaled = m_nDropBkAlpha == 255 ? a : a * unsigned(m_nDropBkAlpha) / 256;
    return (m_crDropBk & 0x00FFFFFF) | (scaled << 24);
}

void SMCListViewEx::InvalidateSelectionRect()
{
    CRect rc = GetSelectionRect();
    rc.InflateRect(1, 1);
    InvalidateRect(rc);
}

void SMCListViewEx::EndSelectionRect()
{
    if (m_bTimerRunning) KillTimer(kAutoScrollTimer);
    m_bTimerRunning = false;
    // Lets the button release and the loss of focus both call this: the adapter hears the end of
    // the gesture once for each band.
    if (!m_bRectActive) return;
    m_bRectActive = false;
    InvalidateSelectionRect();
    if (m_adapterEx) m_adapterEx->EndSelectionGesture();
}

// ---- input ----

// True when the message ends here; false lets the kit's list pass it on
// to the row under the pointer (hover, the panel's own click).
bool SMCListViewEx::HandleMouse(UINT uMsg, WPARAM wParam, CPoint pt)
{
    // Needs m_adapterEx, which is used below without a test; ProcessSwndMessage calls this only
    // when it is set.
    CRect rcRow;
    SItemPanel* panel = PanelFromPoint(pt, &rcRow);
    const int row = panel ? int(panel->GetItemIndex()) : -1;
    const WPARAM mods = wParam & (MK_SHIFT | MK_CONTROL);
    const ULONGLONG now = Now();
    switch (uMsg) {
    case WM_LBUTTONDOWN:
        SetFocus();
        if (mods == MK_SHIFT) {
            if (row >= 0) {
                m_pressTime = now;
                m_adapterEx->ExtendToRow(row);
                m_adapterEx->EndSelectionGesture();
            }
            return true;
        }
        if (mods == MK_CONTROL) {
            if (row >= 0) {
                m_pressTime = now;
                m_adapterEx->ToggleRow(row);
                // A toggle changes this one row, so its panel is updated directly and the others
                // stay untouched.
                UpdateRowState(panel, row);
                panel->Invalidate();
                m_adapterEx->EndSelectionGesture();
            }
            return true;
        }
        // Shift and Control together get this far and start neither a band nor a drag; the message
        // simply goes on to the base list.
        if (mods) break;
        // A press on a row that is already selected keeps the selection and only arms a drag. A
        // later move with the left button down, more than kHoldMs after the press, makes it
        // active.
        if (row >= 0 && m_bCanSwap && m_adapterEx->IsRowSelected(row)) {
            m_pressTime = now;
            m_bSwapArmed = true;
            m_bSwapActive = m_bSwapMoved = false;
            break;
        }
        // The current row is cleared first; the panel's click, if it comes, makes the row current
        // again through OnItemClick.
        if (row >= 0) SetCurrentRow(-1);
        m_ptAnchor = m_ptCurrent = pt;
        m_bRectActive = true;
        m_bLeft = m_bRight = m_bUp = m_bDown = false;
        m_adapterEx->BeginPress(row);
        if (row >= 0) m_holdTime = now;
        break;
    case WM_MOUSEMOVE: {
        if (!(wParam & MK_LBUTTON)) break;
        if (m_bSwapArmed && m_pressTime && now - m_pressTime > kHoldMs && m_bCanSwap) m_bSwapActive = true;
        // m_holdTime stays set until the release, so once the time has passed each further move
        // over a row reports the hold again.
        if (m_holdTime && now - m_holdTime > kHoldMs && row >= 0) m_adapterEx->HoldOnRow(panel);
        if (m_bRectActive) {
            // The band is invalidated before and after the pointer moves on, so the old outline is
            // erased as well as the new one drawn.
            InvalidateSelectionRect();
            m_ptCurrent = pt;
            InvalidateSelectionRect();
            int target = row;
            // Beside the columns no panel is hit, so the row is looked up at the anchor's x and
            // the pointer's height.
            if (target < 0) target = HitTest(CPoint(m_ptAnchor.x, pt.y));
            if (target >= 0) m_adapterEx->DragExtendTo(target);
            const CRect area = RowsArea();
            m_bLeft = pt.x < area.left;
            m_bRight = pt.x >= area.right;
            // WM_TIMER reads the up and down flags and goes on scrolling while the pointer rests
            // outside the rows.
            m_bUp = pt.y < area.top;
            m_bDown = pt.y >= area.bottom;
            if (!m_bTimerRunning) m_bTimerRunning = SetTimer(kAutoScrollTimer, kAutoScrollMs) != FALSE;
        } else if (m_bSwapActive) {
            m_bSwapMoved = true;
            if (panel) {
                // The pointer's half of the row decides the side: for a row from 40 to 60, y = 49
                // drops above it and y = 50 below it.
                m_bDropAbove = pt.y < rcRow.top + rcRow.Height() / 2;
                m_nDropRow = row;
                Invalidate();
                const CRect client = GetClientRect();
                // A row touching the edge of the view scrolls the list by one line with each move,
                // so a drag can reach rows out of sight.
                if (rcRow.bottom >= client.bottom)
                    OnScroll(TRUE, SB_LINEDOWN, 0);
                else if (rcRow.top <= client.top + GetHeaderHeight())
                    OnScroll(TRUE, SB_LINEUP, 0);
            }
            return true;  // the rows stay out of a drag
        }
        break;
    }
    case WM_LBUTTONUP:
        m_holdTime = 0;
        if (!(wParam & (MK_SHIFT | MK_CONTROL))) m_pressTime = 0;
        // The adapter gets an insertion place, not a row: the lower half of row 4 gives 5, its
        // upper half 4, and a spot on no row gives -1.
        if (m_bSwapActive) {
            // The holder is no place to drop rows at.
            if (!panel || panel != m_pHolder) m_adapterEx->DropSelectedAt(row >= 0 ? row + (m_bDropAbove ? 0 : 1) : -1);
            m_bSwapActive = m_bSwapArmed = m_bSwapMoved = false;
            m_nDropRow = -1;
            Invalidate();
        }
        m_bSwapArmed = false;
        EndSelectionRect();
        break;
    default:
        break;
    }
    // A press on no row leaves no current row.
    if (!panel && (uMsg == WM_LBUTTONDOWN || uMsg == WM_RBUTTONDOWN || uMsg == WM_MBUTTONDOWN)) SetCurrentRow(-1);
    return false;
}

bool SMCListViewEx::HandleKey(WPARAM vk)
{
    const int count = GetAdapter() ? GetAdapter()->GetCount() : 0;
    const int cur = GetSel();
    int next = cur;
    switch (vk) {
    case VK_DOWN:
        next = cur + 1;
        break;
    case VK_UP:
        next = cur - 1;
        break;
    case VK_PRIOR:
    case VK_HOME:
    case VK_NEXT:
    case VK_END:
        // The view scrolls first, then the first or last row now visible becomes the candidate;
        // the row's distance from the old one is not counted.
        OnScroll(TRUE,
                 vk == VK_PRIOR      ? SB_PAGEUP
                     : vk == VK_NEXT ? SB_PAGEDOWN
                     : vk == VK_HOME ? SB_TOP
                                     : SB_BOTTOM,
                 0);
        if (m_visible.empty()) return true;
        next = (vk == VK_PRIOR || vk == VK_HOME) ? m_visible.front().index : m_visible.back().index;
        break;
    default:
        return false;
    }
    // Keys at either end are still used up, so they do not reach the base list. With no current
    // row, Down gives row 0 and Up does nothing.
    if (next < 0 || next >= count || next == cur) return true;
    EnsureRowVisible(next);
    SetCurrentRow(next);
    return true;
}

BOOL SMCListViewEx::ProcessSwndMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lResult)
{
    // The wheel is left to the switch below, because its position comes in screen coordinates and
    // not in the window's.
    if (uMsg >= WM_MOUSEFIRST && uMsg <= WM_MOUSELAST && uMsg != WM_MOUSEWHEEL) {
        // The bars keep their own presses and drags.
        if (HandleScrollBarMessage(uMsg, wParam, lParam, lResult)) return TRUE;
        // Without the extended adapter, mouse messages end here unless a scroll bar took them.
        if (!m_adapterEx) {
            lResult = 0;
            return TRUE;
        }
        if (HandleMouse(uMsg, wParam, PointFromLParam(lParam))) {
            lResult = 0;
            return TRUE;
        }
        return SMCListView::ProcessSwndMessage(uMsg, wParam, lParam, lResult);
    }
    switch (uMsg) {
    case WM_TIMER:
        if (wParam != kAutoScrollTimer) break;
        // A timer message can already be queued when the timer is killed, so a late one is
        // swallowed.
        if (!m_bTimerRunning) return TRUE;
        if (m_bDown)
            OnScroll(TRUE, SB_LINEDOWN, 0);
        else if (m_bUp)
            OnScroll(TRUE, SB_LINEUP, 0);
        return TRUE;
    case WM_KEYDOWN: {
        // With wantTab the current row's panel gets each key first; the list acts only on what the
        // panel did not handle.
        if (m_bWantTab) {
            if (SItemPanel* p = GetItemPanel(GetSel())) {
                BOOL handled = FALSE;
                lResult = p->DoFrameEvent(uMsg, wParam, lParam, &handled);
                if (handled) return TRUE;
            }
        }
        if (wParam == VK_ESCAPE || wParam == VK_RETURN) {
            // Escape and Return belong to the parent, and its answer is returned. They end here
            // even when there is no parent.
            if (SWindow* parent = GetParent()) lResult = parent->SSendMessage(uMsg, wParam, lParam);
            return TRUE;
        }
        if (HandleKey(wParam)) return TRUE;
        break;
    }
    case WM_MOUSEWHEEL: {
        // A control of the current row (a list in a cell) scrolls first.
        CRect rc;
        SItemPanel* p = GetItemPanel(GetSel());
        if (p && OnItemGetRect(p, rc)) {
            POINT pt = PointFromLParam(lParam);
            // From screen to host coordinates, and below to the panel's own, where its controls
            // expect the point.
            if (HWND host = GetHostHwnd()) ::ScreenToClient(host, &pt);
            BOOL handled = FALSE;
            const LRESULT r = p->DoFrameEvent(uMsg, wParam, MAKELPARAM(pt.x - rc.left, pt.y - rc.top), &handled);
            if (handled) {
                lResult = r;
                return TRUE;
            }
        }
        break;
    }
    case WM_DESTROY:
        DestroyHolder();
        break;
    case WM_SETFOCUS:
        // Back to the control of the current row that had it.
        if (SItemPanel* p = GetItemPanel(GetSel()); p && m_focusChild) {
            // The remembered control may be gone or sit in another row by now. The walk up its
            // parents must reach the current row's panel before it gets the focus back.
            SWindow* w = SWindowMgr::GetWindow(m_focusChild);
            while (w && w != p) w = w->GetParent();
            if (w) p->OnSetSwndFocus(m_focusChild);
        }
        m_focusChild = 0;
        break;
    case WM_KILLFOCUS:
        // Losing the focus calls off a drag without dropping anything, then ends the band and the
        // capture.
        m_bSwapActive = m_bSwapArmed = false;
        EndSelectionRect();
        OnItemSetCapture(nullptr, FALSE);
        if (SItemPanel* p = GetItemPanel(GetSel())) {
            // The focused control is noted before the focus is cleared, for WM_SETFOCUS to
            // restore.
            m_focusChild = p->GetFocus();
            p->OnSetSwndFocus(0);
        }
        break;
    default:
        break;
    }
    return SMCListView::ProcessSwndMessage(uMsg, wParam, lParam, lResult);
}

void SMCListViewEx::OnScrollPosChanged(BOOL bVertical, int oldPos)
{
    SMCListView::OnScrollPosChanged(bVertical, oldPos);
    // The difference is positive when scrolling down, which is the sign ExtendBandAfterScroll
    // expects.
    if (bVertical) ExtendBandAfterScroll(GetScrollPos(TRUE) - oldPos);
}

BOOL SMCListViewEx::OnScroll(BOOL bVertical, UINT uCode, int nPos)
{
    const int before = GetScrollPos(bVertical);
    const BOOL result = SMCListView::OnScroll(bVertical, uCode, nPos);
    // At either end the band still reaches for the rows under the pointer.
    if (bVertical && uCode != SB_ENDSCROLL && GetScrollPos(TRUE) == before) ExtendBandAfterScroll(0);
    // Dragging the thumb: the rows follow the pointer, not the next paint.
    if (uCode == SB_THUMBTRACK) Update();
    return result;
}

void SMCListViewEx::ExtendBandAfterScroll(int dy)
{
    if (!m_bRectActive || !m_adapterEx || m_visible.empty()) return;
    // The band's anchor stays on its content while the rows scroll under it.
    m_ptAnchor.y -= dy;
    // The last pointer position the band saw is where the cursor is.
    const CPoint pointer = m_ptCurrent;
    int row = HitTest(CPoint(m_ptAnchor.x, pointer.y));
    // Above the rows the selection reaches to the first visible row; anywhere else without a hit
    // it reaches to the last.
    if (row < 0) row = pointer.y < RowsArea().top ? m_visible.front().index : m_visible.back().index;
    m_adapterEx->DragExtendTo(row);
}

// ---- painting ----

void SMCListViewEx::OnPaint(IRenderTarget* rt)
{
    if (m_bPendingRefresh) {
        // Cleared before the rebuild, so a notice that arrives during it marks the list for
        // another one.
        m_bPendingRefresh = false;
        UpdateVisibleRows(true);
    }
    // The base paints the rows first; holder, band and drop line are then drawn over them.
    SMCListView::OnPaint(rt);
    if (!rt) return;
    const CRect area = RowsArea();
    if (m_pHolder && !m_visible.empty()) {
        // The rows already make room for it at its slot.
        const CRect rc = HolderRect();
        rt->PushClipRect(&area);
        CRect clip;
        rt->GetClipBox(&clip);
        if (CRect().IntersectRect(rc, clip)) m_pHolder->Draw(rt, rc);
        const int divider = m_locator ? m_locator->GetDividerSize() : 0;
        if (m_pDividerSkin && divider > 0)
            m_pDividerSkin->DrawByState(rt, CRect(rc.left, rc.bottom, rc.right, rc.bottom + divider), 0);
        rt->PopClip();
    }
    if (m_bRectActive) {
        const CRect band = GetSelectionRect();
        CRect cut;
        // The band can reach over the header or past the list, so only its part inside the rows
        // area is painted.
        if (!cut.IntersectRect(band, area)) return;
        rt->FillSolidRect(&cut, GetDropFillColor());
        auto edge = [&](LONG l, LONG t, LONG r, LONG b) {
            const CRect line(l, t, r, b);
            rt->FillSolidRect(&line, m_crDropBk);
        };
        // Only the sides the view did not cut off are outlined.
        if (cut.top == band.top) edge(cut.left, cut.top, cut.right, cut.top + 1);
        if (cut.left == band.left) edge(cut.left, cut.top, cut.left + 1, cut.bottom);
        if (cut.bottom == band.bottom) edge(cut.left, cut.bottom - 1, cut.right, cut.bottom);
        if (cut.right == band.right) edge(cut.right - 1, cut.top, cut.right, cut.bottom);
    } else if (m_bSwapActive && m_nDropRow >= 0) {
        const CRect rc = GetRowRect(m_nDropRow);
        // The bar lies inside the target row: at a height of 2, a row from 40 to 60 shows it at 40
        // to 42 for above and at 58 to 60 for below.
        const int y = m_bDropAbove ? rc.top : rc.bottom - m_nDropLineHeight;
        CRect bar(rc.left, y, rc.right, y + m_nDropLineHeight), cut;
        if (cut.IntersectRect(bar, area)) rt->FillSolidRect(&cut, m_crSwapLine);
    }
}

}  // namespace SOUI
