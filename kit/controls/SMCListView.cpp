/*
 * Shows an adapter's rows through a pool of item panels rather than one window per row.
 * UpdateVisibleRows is the centre: it takes the first row from the locator, keeps, reuses or
 * creates panels, has the adapter fill them, and hands measured heights back to a flexible
 * locator. Data changes, layout and vertical scrolling lead there. A panel sits in m_visible or
 * m_recycled until DestroyPanels, while m_pHover and m_pCapture merely point at one. Cells follow
 * the header's columns, and mouse input goes to panels in their own coordinates, with clicks
 * coming back as selection.
 */
#include "kit/controls/SMCListView.h"

#include <algorithm>

#include "kit/core/SUiContext.h"
#include "kit/render/IRenderTarget.h"

namespace SOUI {

namespace {
inline LPARAM ToLParam(CPoint pt)
{
    return MAKELPARAM(pt.x, pt.y);
}
}  // namespace

// The list's ear on its adapter; the list unhooks it before letting go.
class SMCListView::Observer : public TObjRefImpl<ILvDataSetObserver> {
public:
    // A reference held elsewhere can keep the observer alive after the list; the list's destructor
    // nulls m_view, which turns late calls into no-ops.
    explicit Observer(SMCListView* view) : m_view(view) {}
    void OnChanged() override
    {
        if (m_view) m_view->OnDataSetChanged();
    }
    void OnInvalidated() override
    {
        if (m_view) m_view->OnDataSetChanged();
    }
    void OnItemChanged(int row) override
    {
        if (!m_view) return;
        if (SItemPanel* panel = m_view->GetItemPanel(row)) {
            // GetView comes first, since PlaceCells looks up the cells by name in what it filled.
            // The row keeps its current height; it isn't measured again here.
            m_view->m_adapter->GetView(row, panel, m_view->GetTemplate());
            m_view->PlaceCells(panel, m_view->GetRowRect(row).Height());
            panel->Invalidate();
        }
    }
    SMCListView* m_view;
};

SMCListView::SMCListView() : m_observer(new Observer(this))
{
    GetEventSet()->AddEvent(EVT_LV_SELCHANGING, EventLVSelChanging::EventName());
    GetEventSet()->AddEvent(EVT_LV_SELCHANGED, EventLVSelChanged::EventName());
    GetEventSet()->AddEvent(EVT_ITEMPANEL_CLICK, EventItemPanelClick::EventName());
    // Attach takes over the reference the new object starts with. This locator serves a list
    // without a template; with one, OnInitFinished puts another in its place.
    m_locator.Attach(new SListViewItemLocatorFlex(SLayoutSize(30.0f, LayoutUnit::dp), m_dividerSize));
}

SMCListView::~SMCListView()
{
    if (m_adapter) m_adapter->UnregisterDataSetObserver(m_observer);
    m_observer->m_view = nullptr;
    m_observer->Release();
    DestroyPanels();
}

void SMCListView::DestroyPanels()
{
    // Cleared first, as both may point at a panel destroyed below.
    m_pHover = m_pCapture = nullptr;
    for (auto* list : {&m_visible, &m_recycled}) {
        for (Row& r : *list) r.panel->DestroyWindow();
        list->clear();
    }
}

// ---- adapter, locator, header ----

ILvDataSetObserver* SMCListView::DataSetObserver() const
{
    return m_observer;
}

BOOL SMCListView::SetAdapter(IMcAdapter* adapter)
{
    if (adapter == m_adapter) return TRUE;
    if (m_adapter) m_adapter->UnregisterDataSetObserver(DataSetObserver());
    // Panels were filled by the old adapter and are of its types.
    DestroyPanels();
    m_adapter = adapter;
    if (m_locator) m_locator->SetAdapter(adapter);
    if (m_adapter) {
        // The adapter sees the template before OnDataSetChanged below asks it for rows and view
        // types.
        m_adapter->InitByTemplate(GetTemplate());
        m_adapter->RegisterDataSetObserver(DataSetObserver());
    }
    // Row numbers of the old adapter mean nothing in the new one; the selection goes without an
    // event.
    m_iSel = -1;
    SetScrollPos(TRUE, 0, FALSE);
    SetScrollPos(FALSE, 0, FALSE);
    OnDataSetChanged();
    return TRUE;
}

void SMCListView::SetItemLocator(IListViewItemLocator* locator)
{
    // A null locator is accepted: the list then builds no rows and its content is just the header.
    m_locator = locator;
    if (m_locator) {
        m_locator->SetScale(GetScale());
        m_locator->SetAdapter(m_adapter);
    }
    OnDataSetChanged();
}

void SMCListView::AttachHeader()
{
    // Layout calls this again and again; returning here keeps the header's events from being
    // subscribed twice.
    if (m_pHeader) return;
    for (SWindow* c = GetFirstChild(); c; c = c->GetNextSibling()) {
        if (c->IsClass(SHeaderCtrl::GetClassName())) {
            m_pHeader = static_cast<SHeaderCtrl*>(c);
            break;
        }
    }
    if (!m_pHeader) {
        // A list without a header in its layout still has columns to offer.
        m_pHeader = new SHeaderCtrl;
        InsertChild(m_pHeader);
    }
    m_pHeader->SubscribeEvent(EVT_HEADER_CLICK, Subscriber(&SMCListView::OnHeaderClick, this));
    m_pHeader->SubscribeEvent(EVT_HEADER_ITEMCHANGING, Subscriber(&SMCListView::OnHeaderChanged, this));
    m_pHeader->SubscribeEvent(EVT_HEADER_ITEMSWAP, Subscriber(&SMCListView::OnHeaderChanged, this));
}

void SMCListView::OnInitFinished(SXmlNode node)
{
    SPanel::OnInitFinished(node);
    SXmlNode tpl = node.Child(L"template");
    if (!tpl) return;
    m_template.CopyFrom(tpl);
    SLayoutSize height;
    const SStringW itemHeight = tpl.AttributeValue(L"itemHeight");
    // Only a positive itemHeight makes the rows fixed; an absent, unreadable or zero one falls
    // back to measured rows that start from defHeight, or 30 dp.
    if (!itemHeight.IsEmpty() && ResolveSizeValue(itemHeight, &height) && height.fSize > 0) {
        m_locator.Attach(new SListViewItemLocatorFix(height, m_dividerSize));
    } else {
        SLayoutSize def(30.0f, LayoutUnit::dp);
        const SStringW defHeight = tpl.AttributeValue(L"defHeight");
        if (!defHeight.IsEmpty()) ResolveSizeValue(defHeight, &def);
        m_locator.Attach(new SListViewItemLocatorFlex(def, m_dividerSize));
    }
    m_locator->SetScale(GetScale());
}

HRESULT SMCListView::SetAttribute(const SStringW& name, const SStringW& value, bool loading)
{
    SUiContext* ctx = Context();
    if (name.EqualsNoCase(L"headerHeight")) {
        if (!ResolveSizeValue(value, &m_headerHeight)) return E_INVALIDARG;
        if (!loading) RequestRelayout();
        return S_OK;
    }
    if (name.EqualsNoCase(L"dividerSize")) {
        if (!ResolveSizeValue(value, &m_dividerSize)) return E_INVALIDARG;
        // The divider is set in a locator's constructor, so a new one is built. Its height is read
        // from the old locator before Attach lets that go.
        if (m_locator && m_locator->IsFixHeight()) {
            m_locator.Attach(new SListViewItemLocatorFix(
                SLayoutSize(float(m_locator->GetItemHeight(0)), LayoutUnit::px), m_dividerSize));
        } else {
            m_locator.Attach(new SListViewItemLocatorFlex(
                SLayoutSize(float(m_locator ? m_locator->GetScrollLineSize() : 30), LayoutUnit::px), m_dividerSize));
        }
        m_locator->SetScale(GetScale());
        m_locator->SetAdapter(m_adapter);
        if (!loading) OnDataSetChanged();
        return S_OK;
    }
    if (name.EqualsNoCase(L"dividerSkin")) {
        m_strDividerSkin = value;
        m_pDividerSkin = ctx && !value.IsEmpty() ? ctx->Skins().GetSkin(value, GetScale()) : nullptr;
        if (!loading) Invalidate();
        return S_FALSE;
    }
    return SPanel::SetAttribute(name, value, loading);
}

void SMCListView::OnScaleChanged(int scale)
{
    SPanel::OnScaleChanged(scale);
    if (m_locator) m_locator->SetScale(scale);
    if (!m_strDividerSkin.IsEmpty()) {
        SUiContext* ctx = Context();
        m_pDividerSkin = ctx ? ctx->Skins().GetSkin(m_strDividerSkin, scale) : nullptr;
    }
    // Recycled panels are scaled too, since UpdateVisibleRows doesn't scale them when they come
    // back into view.
    for (auto* list : {&m_visible, &m_recycled})
        for (Row& r : *list) r.panel->SetScale(scale);
}

// ---- geometry ----

int SMCListView::GetHeaderHeight() const
{
    return std::max(0, m_headerHeight.ToPixels(GetScale()));
}

CRect SMCListView::GetRowRect(int row) const
{
    if (!m_locator || row < 0) return CRect();
    const CRect client = GetClientRect();
    // With the client at 0, a header of 24, a row position of 84 and scroll position 50, the row
    // starts at 58. The divider gap lies outside the rectangle.
    const LONG top = client.top + GetHeaderHeight() + m_locator->Item2Position(row) - GetScrollPos(TRUE);
    const LONG left = client.left - GetScrollPos(FALSE);
    return CRect(left, top, left + RowWidth(), top + m_locator->GetItemHeight(row));
}

int SMCListView::RowWidth() const
{
    const int client = GetClientRect().Width();
    return m_pHeader ? std::max(m_pHeader->GetTotalWidth(), client) : client;
}

SItemPanel* SMCListView::GetItemPanel(int row) const
{
    for (const Row& r : m_visible)
        if (r.index == row) return r.panel;
    return nullptr;
}

SItemPanel* SMCListView::PanelFromPoint(CPoint pt, CRect* rcRow) const
{
    CRect area = GetClientRect();
    area.top += GetHeaderHeight();
    if (!area.PtInRect(pt)) return nullptr;
    for (const Row& r : m_visible) {
        const CRect rc = GetRowRect(r.index);
        if (rc.PtInRect(pt)) {
            if (rcRow) *rcRow = rc;
            return r.panel;
        }
    }
    return nullptr;
}

int SMCListView::HitTest(CPoint pt) const
{
    SItemPanel* p = PanelFromPoint(pt, nullptr);
    return p ? int(p->GetItemIndex()) : -1;
}

void SMCListView::UpdateScrollBar()
{
    const int width = m_pHeader ? m_pHeader->GetTotalWidth() : 0;
    // The header takes room from the view, so it is added to the content: 600 pixels of rows,
    // header 24 and view 300 leave 624 - 300 = 324 to scroll, the same as 600 - 276.
    const int height = (m_locator ? m_locator->GetTotalHeight() : 0) + GetHeaderHeight();
    UpdateScrollBarsForContent(CSize(width, height), ScrollBarsAllowed());
}

void SMCListView::UpdateHeaderPos()
{
    if (!m_pHeader) return;
    const CRect client = GetClientRect();
    const LONG left = client.left - GetScrollPos(FALSE);
    const LONG width = std::max(m_pHeader->GetTotalWidth(), int(client.Width()));
    m_pHeader->Move(CRect(left, client.top, left + width, client.top + GetHeaderHeight()));
}

void SMCListView::EnsureVisible(int row)
{
    if (!m_locator || !m_adapter || row < 0 || row >= m_adapter->GetCount()) return;
    const int top = m_locator->Item2Position(row);
    const int h = m_locator->GetItemHeight(row);
    const int view = GetClientRect().Height() - GetHeaderHeight();
    const int pos = GetScrollPos(TRUE);
    if (top < pos)
        SetScrollPos(TRUE, top, TRUE);
    else if (top + h > pos + view)
        SetScrollPos(TRUE, top + h - view, TRUE);
}

// ---- rows ----

void SMCListView::UpdateRowState(SItemPanel* panel, int row)
{
    const DWORD add = row == m_iSel ? WndState_Check : 0;
    panel->ModifyState(add, add ? 0 : WndState_Check);
}

void SMCListView::PlaceCells(SItemPanel* panel, int height)
{
    if (!m_pHeader || !m_adapter) return;
    LONG x = 0;
    for (int i = 0; i < m_pHeader->GetItemCount(); ++i) {
        // i is the place on screen, iOrder the adapter's column, so a moved header item takes its
        // cells along. A hidden column has width 0: with widths 100, hidden, 60 the shown cells
        // span 0 to 100 and 100 to 160.
        const SHDITEM* item = m_pHeader->GetItem(i);
        const int w = item->bVisible ? item->cx : 0;
        if (SWindow* cell = panel->FindChildByName(m_adapter->GetColumnName(item->iOrder))) {
            cell->SetVisible(item->bVisible);
            cell->Move(CRect(x, 0, x + w, height));
        }
        x += w;
    }
}

void SMCListView::UpdateVisibleRows(bool refreshAll)
{
    // Filling a panel or changing the scroll position could lead back here while m_visible is half
    // built; the inner call returns at once.
    if (m_bUpdating) return;
    m_bUpdating = true;
    std::vector<Row> old;
    old.swap(m_visible);
    const int n = m_adapter ? std::max(0, m_adapter->GetCount()) : 0;
    const CRect client = GetClientRect();
    const int width = RowWidth();
    if (n > 0 && m_locator) {
        // Panels of rows leaving the view are free for the rows coming in.
        const int firstRow = m_locator->Position2Item(GetScrollPos(TRUE));
        for (auto it = old.begin(); it != old.end();) {
            const CRect rc = GetRowRect(it->index);
            if (it->index >= firstRow && it->index < n && rc.top < client.bottom) {
                ++it;
                continue;
            }
            RecycleRow(*it);
            it = old.erase(it);
        }
        int row = firstRow;
        for (; row >= 0 && row < n; ++row) {
            // Read anew for each row, because measuring the row before may have moved this one.
            CRect rc = GetRowRect(row);
            if (rc.top >= client.bottom) break;
            // The view type may depend on selection and hover. A row whose type has changed
            // doesn't match its old panel and gets another one.
            const DWORD state = (row == m_iSel ? WndState_Check : 0) |
                (m_pHover && m_pHover->GetItemIndex() == row ? WndState_Hover : 0);
            const int type = m_adapter->GetItemViewType(row, state);
            Row r{row, type, nullptr};
            bool fresh = true;
            auto same =
                std::find_if(old.begin(), old.end(), [&](const Row& o) { return o.index == row && o.type == type; });
            if (same != old.end()) {
                r.panel = same->panel;
                old.erase(same);
                fresh = false;
            } else {
                // A recycled panel must be of the same type but still holds another row's content,
                // so fresh stays true and GetView fills it again.
                auto bin =
                    std::find_if(m_recycled.begin(), m_recycled.end(), [&](const Row& o) { return o.type == type; });
                if (bin != m_recycled.end()) {
                    r.panel = bin->panel;
                    m_recycled.erase(bin);
                } else {
                    // Subscribed once, at creation; the panel keeps the handler through later
                    // recycling. OnItemClick therefore reads the row from the panel's index, which
                    // is set below.
                    r.panel = new SItemPanel(this, SXmlNode(), this);
                    r.panel->SubscribeEvent(EVT_ITEMPANEL_CLICK, Subscriber(&SMCListView::OnItemClick, this));
                }
            }
            r.panel->SetItemIndex(row);
            r.panel->SetVisible(true);
            UpdateRowState(r.panel, row);
            if (fresh || refreshAll) {
                m_adapter->GetView(row, r.panel, GetTemplate());
                if (!m_locator->IsFixHeight()) {
                    const SIZE want = m_adapter->GetViewDesiredSize(row, r.panel, width, -1);
                    // Nothing measured: the row keeps the default height.
                    if (want.cy > 0) m_locator->SetItemHeight(row, want.cy);
                    // The measured height changes the bottom of this row and the tops of those
                    // below: a default of 30 measured as 50 moves the next row down by 20.
                    rc = GetRowRect(row);
                }
            }
            r.panel->SetItemSize(width, rc.Height());
            PlaceCells(r.panel, rc.Height());
            m_visible.push_back(r);
        }
    }
    // What is left had its view type changed, or there are no rows or no locator now.
    for (Row& r : old) RecycleRow(r);
    m_bUpdating = false;
    Invalidate();
}

void SMCListView::RecycleRow(Row& r)
{
    // The panel must see the pointer leave before it serves another row, or its controls could
    // stay hot there.
    if (r.panel == m_pHover) {
        r.panel->DoFrameEvent(WM_MOUSELEAVE, 0, 0);
        m_pHover = nullptr;
    }
    if (r.panel == m_pCapture) OnItemSetCapture(r.panel, FALSE);
    r.panel->ModifyState(0, WndState_Check | WndState_Hover);
    r.panel->OnSetSwndFocus(0);
    r.panel->SetVisible(false);
    // Stores a copy of the entry; the caller has to drop its own, or the panel would stand in both
    // lists.
    m_recycled.push_back(r);
}

void SMCListView::OnDataSetChanged()
{
    // The locator goes first: it drops the stored heights, and the total height taken next depends
    // on them.
    if (m_locator) m_locator->OnDataSetChanged();
    const int n = m_adapter ? m_adapter->GetCount() : 0;
    // A selection past the end is dropped without an event. One still in range keeps its number,
    // even when another row now stands there.
    if (m_iSel >= n) m_iSel = -1;
    UpdateScrollBar();
    UpdateHeaderPos();
    UpdateVisibleRows(true);
    // Measured rows may have changed the total height.
    if (m_locator && !m_locator->IsFixHeight()) UpdateScrollBar();
}

void SMCListView::UpdateChildrenPosition()
{
    AttachHeader();
    UpdateScrollBar();
    SPanel::UpdateChildrenPosition();
    UpdateHeaderPos();
    // Panels whose controls asked for a layout get it now.
    for (Row& r : m_visible)
        if (r.panel->IsLayoutDirty()) r.panel->UpdateChildrenPosition();
    UpdateVisibleRows(false);
}

void SMCListView::OnScrollPosChanged(BOOL bVertical, int oldPos)
{
    SPanel::OnScrollPosChanged(bVertical, oldPos);
    UpdateHeaderPos();
    if (bVertical) UpdateVisibleRows(false);
    Invalidate();
}

// ---- selection ----

void SMCListView::SetSel(int row, BOOL notify)
{
    const int n = m_adapter ? m_adapter->GetCount() : 0;
    if (row < 0 || row >= n) row = -1;
    if (row == m_iSel) return;
    const int old = m_iSel;
    if (notify) {
        EventLVSelChanging evt(this);
        evt.iOldSel = old;
        evt.iNewSel = row;
        FireEvent(evt);
        if (evt.bCancel) return;
    }
    m_iSel = row;
    // m_iSel is set by now, which UpdateRowState compares with. A row out of view has no panel and
    // gets its state when UpdateVisibleRows shows it.
    if (SItemPanel* p = GetItemPanel(old)) {
        UpdateRowState(p, old);
        p->Invalidate();
    }
    if (SItemPanel* p = GetItemPanel(row)) {
        UpdateRowState(p, row);
        p->Invalidate();
    }
    if (notify) {
        EventLVSelChanged evt(this);
        evt.iOldSel = old;
        evt.iNewSel = row;
        FireEvent(evt);
    }
}

bool SMCListView::OnItemClick(EventArgs* e)
{
    if (auto* panel = sobj_cast<SItemPanel>(e->sender)) SetSel(int(panel->GetItemIndex()), TRUE);
    return false;
}

// ---- header ----

bool SMCListView::OnHeaderClick(EventArgs* e)
{
    auto* evt = static_cast<EventHeaderClick*>(e);
    if (!m_adapter || !m_pHeader) return false;
    const int n = m_pHeader->GetItemCount();
    const SHDITEM* clicked = m_pHeader->GetItem(evt->iItem);
    if (!clicked || n == 0) return false;
    // The flags follow the header's order on screen, while the adapter gets the clicked column as
    // iOrder. It may rewrite the array, which goes back to the header only when OnSort succeeds.
    std::vector<UINT> flags(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) flags[i] = m_pHeader->GetItem(i)->stFlag;
    if (!m_adapter->OnSort(clicked->iOrder, flags.data(), n)) return false;
    for (int i = 0; i < n; ++i) m_pHeader->SetItemSort(i, static_cast<SHDSORTFLAG>(flags[i]));
    OnDataSetChanged();
    return true;
}

bool SMCListView::OnHeaderChanged(EventArgs*)
{
    UpdateScrollBar();
    UpdateHeaderPos();
    const int width = RowWidth();
    for (Row& r : m_visible) {
        const int h = GetRowRect(r.index).Height();
        r.panel->SetItemSize(width, h);
        PlaceCells(r.panel, h);
    }
    Invalidate();
    return false;
}

// ---- IItemContainer ----

void SMCListView::OnItemSetCapture(SItemPanel* pItem, BOOL bCapture)
{
    // The list takes the real capture and remembers the panel, to which ProcessSwndMessage then
    // sends the mouse. A release from a panel that doesn't hold the capture is ignored; a null
    // panel releases it whoever holds it.
    if (bCapture) {
        SetCapture();
        m_pCapture = pItem;
    } else if (m_pCapture == pItem || !pItem) {
        ReleaseCapture();
        m_pCapture = nullptr;
    }
}

BOOL SMCListView::OnItemGetRect(const SItemPanel* pItem, CRect& rcItem) const
{
    for (const Row& r : m_visible) {
        if (r.panel == pItem) {
            rcItem = GetRowRect(r.index);
            return TRUE;
        }
    }
    return FALSE;
}

void SMCListView::OnItemRequestRelayout(SItemPanel*)
{
    // The layout comes back through UpdateChildrenPosition, which lays out the visible panels
    // marked dirty.
    RequestRelayout();
}

// ---- input and painting ----

void SMCListView::SetHoverPanel(SItemPanel* panel)
{
    if (panel == m_pHover) return;
    if (m_pHover) {
        m_pHover->DoFrameEvent(WM_MOUSELEAVE, 0, 0);
        m_pHover->Invalidate();
    }
    m_pHover = panel;
    if (m_pHover) {
        m_pHover->DoFrameEvent(WM_MOUSEHOVER, 0, 0);
        m_pHover->Invalidate();
    }
}

BOOL SMCListView::ProcessSwndMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lResult)
{
    // The bars have their turn first; what they leave goes on past SPanel.
    if (HandleScrollBarMessage(uMsg, wParam, lParam, lResult)) return TRUE;
    // The wheel is left out because its lParam holds screen coordinates.
    if (uMsg >= WM_MOUSEFIRST && uMsg <= WM_MOUSELAST && uMsg != WM_MOUSEWHEEL) {
        const CPoint pt = PointFromLParam(lParam);
        if (uMsg == WM_LBUTTONDOWN) SetFocus();
        CRect rc;
        SItemPanel* hit = PanelFromPoint(pt, &rc);
        // During a capture no other panel turns hot, and the captured one is hot just while the
        // pointer is over it.
        if (uMsg == WM_MOUSEMOVE) SetHoverPanel(m_pCapture ? (m_pCapture == hit ? hit : nullptr) : hit);
        SItemPanel* target = m_pCapture ? m_pCapture : hit;
        // rc has to be the captured panel's rectangle, because the point is made relative to it
        // below: (40, 70) in a row at (0, 58) becomes (40, 12).
        if (target && target != hit) OnItemGetRect(target, rc);
        if (target) {
            lResult = target->DoFrameEvent(uMsg, wParam, ToLParam(CPoint(pt.x - rc.left, pt.y - rc.top)));
            return TRUE;
        }
        return SWindow::ProcessSwndMessage(uMsg, wParam, lParam, lResult);
    }
    if (uMsg == WM_MOUSELEAVE) {
        SetHoverPanel(nullptr);
        return SWindow::ProcessSwndMessage(uMsg, wParam, lParam, lResult);
    }
    if (uMsg == WM_KEYDOWN && (wParam == VK_UP || wParam == VK_DOWN)) {
        const int n = m_adapter ? m_adapter->GetCount() : 0;
        if (n == 0) return TRUE;
        const int next = wParam == VK_UP ? std::max(0, m_iSel - 1) : std::min(n - 1, m_iSel + 1);
        // Scrolls first, so the row has a panel when SetSel marks it and the handlers run. A
        // cancelled change leaves the view scrolled.
        EnsureVisible(next);
        SetSel(next, TRUE);
        return TRUE;
    }
    if ((uMsg >= WM_KEYFIRST && uMsg <= WM_KEYLAST)) {
        // Other keys go to the selected row's panel; without one in view they stay unhandled.
        if (SItemPanel* p = GetItemPanel(m_iSel)) {
            lResult = p->DoFrameEvent(uMsg, wParam, lParam);
            return TRUE;
        }
        return FALSE;
    }
    if (uMsg == WM_DESTROY) DestroyPanels();
    return SWindow::ProcessSwndMessage(uMsg, wParam, lParam, lResult);
}

void SMCListView::OnPaint(IRenderTarget* rt)
{
    if (!rt || m_visible.empty()) return;
    CRect area = GetClientRect();
    area.top += GetHeaderHeight();
    // Keeps rows that are partly scrolled away from painting over the header.
    rt->PushClipRect(&area);
    const int divider = m_locator ? m_locator->GetDividerSize() : 0;
    for (const Row& r : m_visible) {
        const CRect rc = GetRowRect(r.index);
        CRect clip;
        rt->GetClipBox(&clip);
        if (CRect().IntersectRect(rc, clip)) r.panel->Draw(rt, rc);
        if (m_pDividerSkin && divider > 0) {
            m_pDividerSkin->DrawByState(rt, CRect(rc.left, rc.bottom, rc.right, rc.bottom + divider), 0);
        }
    }
    rt->PopClip();
}

}  // namespace SOUI
