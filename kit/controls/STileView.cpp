/*
 * Shows an adapter's items as a vertically scrolling grid in which only the rows in view have
 * windows. Item rectangles are computed from tile size, gap, column count and scroll position, so
 * nothing is stored per item. With an adapter set, whole-set notices, layouts and scrolls all end
 * in UpdateVisibleItems, which passes tiles between m_visible and m_recycled. The scroll bar has
 * to be settled before that step, because the client width it leaves decides the column count.
 */
#include "kit/controls/STileView.h"

#include <algorithm>

#include "kit/core/SUiContext.h"

namespace SOUI {

// The view's ear on its adapter. It outlives nothing: the view unhooks it
// (m_view = null) before letting go of it.
class STileView::Observer : public TObjRefImpl<ILvDataSetObserver> {
public:
    explicit Observer(STileView* view) : m_view(view) {}
    void OnChanged() override
    {
        if (m_view) m_view->OnDataSetChanged();
    }
    void OnInvalidated() override
    {
        if (m_view) m_view->OnDataSetChanged();
    }
    void OnItemChanged(int position) override
    {
        if (!m_view) return;
        // An item without a tile needs nothing now: GetView fills it when it scrolls in.
        if (SWindow* tile = m_view->GetItemPanel(position)) {
            m_view->m_adapter->GetView(position, tile, m_view->GetTemplate());
            tile->Invalidate();
        }
    }
    STileView* m_view;
};

STileView::STileView() : m_observer(new Observer(this))
{
}

STileView::~STileView()
{
    if (m_adapter) m_adapter->UnregisterDataSetObserver(m_observer);
    // Cleared before the view's reference is dropped, so a notice through a reference still held
    // elsewhere finds null and does nothing.
    m_observer->m_view = nullptr;
    m_observer->Release();
}

BOOL STileView::SetAdapter(ILvAdapter* adapter)
{
    if (adapter == m_adapter) return TRUE;
    // Unhooked first, since the assignment below may drop the last reference to the old adapter.
    if (m_adapter) m_adapter->UnregisterDataSetObserver(m_observer);
    m_adapter = adapter;
    if (m_adapter) {
        m_adapter->InitByTemplate(GetTemplate());
        m_adapter->RegisterDataSetObserver(m_observer);
    }
    SetScrollPos(TRUE, 0, FALSE);
    OnDataSetChanged();
    return TRUE;
}

// ---- geometry ----

CSize STileView::GetTileSize() const
{
    // At least one pixel each way, which keeps the divisions by tile plus gap away from zero.
    return CSize(std::max(1, m_tileWidth.ToPixels(GetScale())), std::max(1, m_tileHeight.ToPixels(GetScale())));
}

int STileView::GetMarginSize() const
{
    return std::max(0, m_marginSize.ToPixels(GetScale()));
}

int STileView::GetColumnCount() const
{
    const int m = GetMarginSize();
    // N tiles have only N - 1 gaps, so one gap is added to the width before dividing: width 820,
    // tile 405 and gap 10 give 830 / 415 = 2 columns, where 820 / 415 would give 1.
    return std::max(1, int((GetClientRect().Width() + m) / (GetTileSize().cx + m)));
}

int STileView::ItemCount() const
{
    return m_adapter ? std::max(0, m_adapter->GetCount()) : 0;
}

CRect STileView::GetItemRect(int position) const
{
    // Only negative positions are refused; one past the last item still gets the place it would
    // have.
    if (position < 0) return CRect();
    const CRect client = GetClientRect();
    const CSize tile = GetTileSize();
    const int m = GetMarginSize(), cols = GetColumnCount();
    const int row = position / cols, col = position % cols;
    const LONG x = client.left + col * (tile.cx + m);
    const LONG y = client.top + row * (tile.cy + m) - GetScrollPos(TRUE);
    return CRect(x, y, x + tile.cx, y + tile.cy);
}

SWindow* STileView::GetItemPanel(int position) const
{
    for (const Tile& t : m_visible)
        if (t.position == position) return t.wnd;
    return nullptr;
}

void STileView::EnsureVisible(int position)
{
    if (position < 0 || position >= ItemCount()) return;
    const int rowH = GetTileSize().cy + GetMarginSize();
    // Content coordinates, with row 0 at 0. For tile height 90, gap 10, view height 250 and scroll
    // position 0, row 3 spans 300 to 390, so the view scrolls to 390 - 250 = 140.
    const int top = (position / GetColumnCount()) * rowH;
    const int view = GetClientRect().Height();
    const int pos = GetScrollPos(TRUE);
    if (top < pos)
        SetScrollPos(TRUE, top, TRUE);
    else if (top + GetTileSize().cy > pos + view)
        SetScrollPos(TRUE, top + GetTileSize().cy - view, TRUE);
}

void STileView::UpdateScrollBar()
{
    // The bar narrows the client, which may cost a column and add rows: the
    // second pass sees the width the first one left.
    for (int pass = 0; pass < 2; ++pass) {
        const int n = ItemCount(), cols = GetColumnCount();
        // Rounds up, so 7 items in 3 columns take 3 rows; the height then leaves out the gap after
        // the last row.
        const int rows = (n + cols - 1) / cols;
        const int height = rows > 0 ? rows * (GetTileSize().cy + GetMarginSize()) - GetMarginSize() : 0;
        UpdateScrollBarsForContent(CSize(0, height), SSB_VERT);
    }
}

// ---- tiles ----

void STileView::UpdateVisibleItems(bool refreshAll)
{
    // A layout or scroll set off by the work below would otherwise come back in and swap m_visible
    // while it is half filled.
    if (m_bUpdating) return;
    m_bUpdating = true;
    const int n = ItemCount();
    int first = 0, last = 0;  // [first, last)
    const CRect client = GetClientRect();
    if (n > 0 && client.Height() > 0) {
        const int rowH = int(GetTileSize().cy) + GetMarginSize(), cols = GetColumnCount();
        const int pos = GetScrollPos(TRUE);
        first = (pos / rowH) * cols;
        // The - 1 leaves out a row that starts exactly at the bottom edge. With rows of 100, 3
        // columns, position 150 and height 250, first is 3 and last is (399 / 100 + 1) * 3 = 12,
        // or n if that is less.
        last = std::min(n, ((pos + int(client.Height()) - 1) / rowH + 1) * cols);
    }

    std::vector<Tile> old;
    old.swap(m_visible);
    // Tiles of items leaving the view are free for the items coming in.
    for (auto it = old.begin(); it != old.end();) {
        if (it->position >= first && it->position < last) {
            ++it;
            continue;
        }
        it->wnd->SetVisible(false);
        m_recycled.push_back(*it);
        it = old.erase(it);
    }
    // Ascending order keeps m_visible sorted. Without an adapter ItemCount is 0, the range is
    // empty and m_adapter is not touched.
    for (int p = first; p < last; ++p) {
        const int type = m_adapter->GetItemViewType(p, 0);
        Tile tile{p, type, nullptr};
        bool fresh = true;
        auto same =
            std::find_if(old.begin(), old.end(), [&](const Tile& t) { return t.position == p && t.type == type; });
        if (same != old.end()) {
            tile.wnd = same->wnd;
            // What is still in old after the loop lost its match through a changed type.
            old.erase(same);
            fresh = false;
        } else {
            auto bin =
                std::find_if(m_recycled.begin(), m_recycled.end(), [&](const Tile& t) { return t.type == type; });
            // A reused tile still carries another item's content, so fresh stays true and GetView
            // runs for it.
            if (bin != m_recycled.end()) {
                tile.wnd = bin->wnd;
                m_recycled.erase(bin);
            } else {
                tile.wnd = new SWindow;
                InsertChild(tile.wnd);
            }
        }
        tile.wnd->SetVisible(true);
        tile.wnd->Move(GetItemRect(p));
        if (fresh || refreshAll) {
            m_adapter->GetView(p, tile.wnd, GetTemplate());
            tile.wnd->UpdateChildrenPosition();
        }
        m_visible.push_back(tile);
    }
    // Tiles whose item changed its view type.
    for (Tile& t : old) {
        t.wnd->SetVisible(false);
        m_recycled.push_back(t);
    }
    m_bUpdating = false;
    Invalidate();
}

void STileView::PlaceTiles()
{
    for (const Tile& t : m_visible) t.wnd->Move(GetItemRect(t.position));
}

void STileView::OnDataSetChanged()
{
    // The bar comes first, as it can change both the columns and the scroll position that pick the
    // tiles.
    UpdateScrollBar();
    UpdateVisibleItems(true);
}

void STileView::UpdateChildrenPosition()
{
    UpdateScrollBar();
    SPanel::UpdateChildrenPosition();
    // Tiles are placed here, not by their layout parameters; a new size may
    // bring items into view.
    if (m_adapter)
        UpdateVisibleItems(false);
    else
        PlaceTiles();
}

void STileView::OnScrollPosChanged(BOOL bVertical, int oldPos)
{
    SPanel::OnScrollPosChanged(bVertical, oldPos);
    // Tiles that stay in view are only moved; GetView runs just for items scrolled in.
    if (m_adapter) UpdateVisibleItems(false);
}

// ---- attributes and messages ----

HRESULT STileView::SetAttribute(const SStringW& name, const SStringW& value, bool loading)
{
    if (name.EqualsNoCase(L"marginSize")) {
        SLayoutSize sz;
        // A value that does not parse leaves the old gap in place.
        if (!ResolveSizeValue(value, &sz)) return E_INVALIDARG;
        m_marginSize = sz;
        if (!loading) RequestRelayout();
        return S_OK;
    }
    return SPanel::SetAttribute(name, value, loading);
}

void STileView::OnInitFinished(SXmlNode node)
{
    SPanel::OnInitFinished(node);
    SXmlNode tpl = node.Child(L"template");
    if (!tpl) return;
    // The view keeps its own copy because GetTemplate hands it to the adapter on every fill, after
    // loading is over.
    m_template.CopyFrom(tpl);
    auto size = [&](const wchar_t* attr, SLayoutSize* out) {
        SStringW v = tpl.AttributeValue(attr);
        SLayoutSize sz;
        // A missing or unreadable size keeps the member's default of 100 dp.
        if (!v.IsEmpty() && ResolveSizeValue(v, &sz)) *out = sz;
    };
    size(L"itemWidth", &m_tileWidth);
    size(L"itemHeight", &m_tileHeight);
}

BOOL STileView::ProcessSwndMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lResult)
{
    // A press taken by the bars returns here and so does not move the focus.
    if (HandleScrollBarMessage(uMsg, wParam, lParam, lResult)) return TRUE;
    // The wheel follows the view once it was clicked.
    if (uMsg == WM_LBUTTONDOWN) SetFocus();
    // The bars had their turn above.
    return SWindow::ProcessSwndMessage(uMsg, wParam, lParam, lResult);
}

}  // namespace SOUI
