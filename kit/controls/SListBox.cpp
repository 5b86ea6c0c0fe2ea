/*
 * Keeps text entries in a vector and shows them as one scrolling column of equal-height rows, with
 * a selected index and a hot index beside them. Rows have no windows of their own: hit testing,
 * painting and scrolling are arithmetic on the row height and the vertical scroll position.
 * Inserts and deletes shift both indices so that they stay on their entries, then renew the scroll
 * range. Mouse and keys end in SelectAndNotify, which stores the index before it fires the event,
 * while SetCurSel stores it silently. Attributes store colours, skins and offsets that DrawItem
 * reads at paint time.
 */
#include "kit/controls/SListBox.h"

#include <algorithm>

#include "kit/core/SUiContext.h"
#include "kit/render/IRenderTarget.h"

namespace SOUI {

SListBox::SListBox()
{
    GetEventSet()->AddEvent(EVT_LB_SELCHANGED, EventLBSelChanged::EventName());
}

SListBox::~SListBox() = default;

// ---- entries ----

int SListBox::AddString(LPCWSTR text, int image, LPARAM data)
{
    return InsertString(-1, text, image, data);
}

int SListBox::InsertString(int index, LPCWSTR text, int image, LPARAM data)
{
    // An index outside 0..count means append: with 3 entries both -1 and 7 become 3. After this
    // line the index is a valid insert position.
    if (index < 0 || index > GetCount()) index = GetCount();
    LBITEM item;
    item.strText = text ? text : L"";
    item.nImage = image;
    item.lParam = data;
    m_arrItems.insert(m_arrItems.begin() + index, item);
    // Entries from the insert position on move down by one: with entry 2 selected, an insert at 2
    // makes the selection 3. A value of -1 stays, because index is at least 0 here.
    if (m_iSelItem >= index) ++m_iSelItem;
    if (m_iHoverItem >= index) ++m_iHoverItem;
    UpdateScrollBar();
    Invalidate();
    return index;
}

BOOL SListBox::DeleteString(int index)
{
    if (index < 0 || index >= GetCount()) return FALSE;
    m_arrItems.erase(m_arrItems.begin() + index);
    // Removing the selected entry clears the selection without an event. Entries behind the gap
    // move up: with 4 selected, deleting 2 leaves 3 selected.
    if (m_iSelItem == index)
        m_iSelItem = -1;
    else if (m_iSelItem > index)
        --m_iSelItem;
    if (m_iHoverItem == index)
        m_iHoverItem = -1;
    else if (m_iHoverItem > index)
        --m_iHoverItem;
    UpdateScrollBar();
    Invalidate();
    return TRUE;
}

void SListBox::DeleteAll()
{
    m_arrItems.clear();
    m_iSelItem = m_iHoverItem = -1;
    UpdateScrollBar();
    SetScrollPos(TRUE, 0, FALSE);
    Invalidate();
}

const LBITEM* SListBox::GetItem(int index) const
{
    // The pointer goes into the vector's storage, so the next insert, delete or DeleteAll can
    // leave it dangling.
    return index >= 0 && index < GetCount() ? &m_arrItems[index] : nullptr;
}

SStringW SListBox::GetText(int index) const
{
    const LBITEM* it = GetItem(index);
    return it ? it->strText : SStringW();
}

BOOL SListBox::SetText(int index, LPCWSTR text)
{
    if (!GetItem(index)) return FALSE;
    m_arrItems[index].strText = text ? text : L"";
    Invalidate();
    return TRUE;
}

int SListBox::GetItemImage(int index) const
{
    const LBITEM* it = GetItem(index);
    return it ? it->nImage : -1;
}

BOOL SListBox::SetItemImage(int index, int image)
{
    if (!GetItem(index)) return FALSE;
    m_arrItems[index].nImage = image;
    Invalidate();
    return TRUE;
}

LPARAM SListBox::GetItemData(int index) const
{
    const LBITEM* it = GetItem(index);
    return it ? it->lParam : 0;
}

BOOL SListBox::SetItemData(int index, LPARAM data)
{
    if (!GetItem(index)) return FALSE;
    m_arrItems[index].lParam = data;
    return TRUE;
}

// ---- selection ----

BOOL SListBox::SetCurSel(int index)
{
    if (index < -1 || index >= GetCount()) return FALSE;
    if (index != m_iSelItem) {
        m_iSelItem = index;
        Invalidate();
    }
    return TRUE;
}

void SListBox::NotifySelChange(int oldSel, int newSel)
{
    EventLBSelChanged evt(this);
    evt.nOldSel = oldSel;
    evt.nNewSel = newSel;
    FireEvent(evt);
}

void SListBox::SelectAndNotify(int index, bool always)
{
    if (index < -1 || index >= GetCount()) return;
    const int old = m_iSelItem;
    // With always set, choosing the selected entry again still fires, with old and new equal.
    if (old == index && !always) return;
    // Stored before the event goes out, so a handler that calls GetCurSel gets the new index.
    m_iSelItem = index;
    Invalidate();
    NotifySelChange(old, index);
}

void SListBox::SetHotItem(int index)
{
    if (index == m_iHoverItem) return;
    m_iHoverItem = index;
    Invalidate();
}

// ---- geometry ----

int SListBox::GetItemHeight() const
{
    // At least 1, because GetTopIndex, HitTest, OnPaint and the page keys divide by it.
    return std::max(1, m_itemHeight.ToPixels(GetScale()));
}

void SListBox::SetItemHeight(int heightPx)
{
    m_itemHeight = SLayoutSize(float(std::max(1, heightPx)), LayoutUnit::px);
    UpdateScrollBar();
    Invalidate();
}

int SListBox::OptionalPx(const SLayoutSize& sz) const
{
    return sz.fSize < 0 ? -1 : sz.ToPixels(GetScale());
}

int SListBox::GetTopIndex() const
{
    return GetScrollPos(TRUE) / GetItemHeight();
}

BOOL SListBox::SetTopIndex(int index)
{
    if (index < 0 || index >= GetCount()) return FALSE;
    SetScrollPos(TRUE, index * GetItemHeight(), TRUE);
    return TRUE;
}

void SListBox::EnsureVisible(int index)
{
    if (index < 0 || index >= GetCount()) return;
    const int h = GetItemHeight();
    const int view = GetClientRect().Height();
    const int pos = GetScrollPos(TRUE);
    const int top = index * h;
    // With height 20, view 100 and position 40, entry 1 (top 20) lies above and scrolls to 20;
    // entry 7 (140 to 160) ends below 140 and scrolls to 60. An entry wholly in view changes
    // nothing.
    if (top < pos)
        SetScrollPos(TRUE, top, TRUE);
    else if (top + h > pos + view)
        SetScrollPos(TRUE, top + h - view, TRUE);
}

CRect SListBox::GetItemRect(int index) const
{
    if (index < 0 || index >= GetCount()) return CRect();
    const CRect client = GetClientRect();
    const int h = GetItemHeight();
    const LONG top = client.top + index * h - GetScrollPos(TRUE);
    return CRect(client.left, top, client.right, top + h);
}

int SListBox::HitTest(CPoint pt) const
{
    const CRect client = GetClientRect();
    // Points outside must go first: the division below would turn one under the list into an entry
    // that is scrolled out of view.
    if (!client.PtInRect(pt)) return -1;
    // Reverses GetItemRect: with client top 10, position 50 and height 20, y 25 gives 65 / 20 = 3,
    // and entry 3 spans 20 to 40.
    const int index = (pt.y - client.top + GetScrollPos(TRUE)) / GetItemHeight();
    return index >= 0 && index < GetCount() ? index : -1;
}

void SListBox::UpdateScrollBar()
{
    UpdateScrollBarsForContent(CSize(0, GetCount() * GetItemHeight()), SSB_VERT);
}

void SListBox::OnRelayout(const CRect& rcWindow)
{
    SScrollView::OnRelayout(rcWindow);
    UpdateScrollBar();
}

void SListBox::UpdateChildrenPosition()
{
    SPanel::UpdateChildrenPosition();
    UpdateScrollBar();
}

// ---- attributes ----

void SListBox::SetSkin(const SStringW& name, bool icon)
{
    SUiContext* ctx = Context();
    (icon ? m_strIconSkin : m_strItemSkin) = name;
    (icon ? m_pIconSkin : m_pItemSkin) = ctx && !name.IsEmpty() ? ctx->Skins().GetSkin(name, GetScale()) : nullptr;
}

HRESULT SListBox::SetAttribute(const SStringW& name, const SStringW& value, bool loading)
{
    SUiContext* ctx = Context();
    // Parses into a local first, so a bad value returns E_INVALIDARG and leaves the old colour in
    // place. Names of colours need the context; without one the text goes to ParseColor.
    auto color = [&](COLORREF* out) -> HRESULT {
        COLORREF cr;
        if (!(ctx ? ctx->Named().ResolveColor(value, &cr) : ParseColor(value.view(), &cr))) return E_INVALIDARG;
        *out = cr;
        if (!loading) Invalidate();
        return S_FALSE;
    };
    auto length = [&](SLayoutSize* out) -> HRESULT {
        SLayoutSize sz;
        if (!ResolveSizeValue(value, &sz)) return E_INVALIDARG;
        *out = sz;
        if (!loading) Invalidate();
        return S_FALSE;
    };
    if (name.EqualsNoCase(L"itemHeight")) {
        const HRESULT hr = length(&m_itemHeight);
        if (SUCCEEDED(hr) && !loading) UpdateScrollBar();
        return hr;
    }
    if (name.EqualsNoCase(L"itemSkin") || name.EqualsNoCase(L"iconSkin")) {
        SetSkin(value, name.EqualsNoCase(L"iconSkin"));
        if (!loading) Invalidate();
        return S_FALSE;
    }
    if (name.EqualsNoCase(L"colorItemBkgnd")) return color(&m_crItemBg);
    if (name.EqualsNoCase(L"colorItemBkgnd2")) return color(&m_crItemBg2);
    if (name.EqualsNoCase(L"colorItemSelBkgnd")) return color(&m_crItemSelBg);
    if (name.EqualsNoCase(L"colorItemHotBkgnd")) return color(&m_crItemHotBg);
    if (name.EqualsNoCase(L"colorSelText")) return color(&m_crSelText);
    if (name.EqualsNoCase(L"colorText")) {
        const HRESULT hr = color(&m_crText);
        if (FAILED(hr)) return hr;
        // The style keeps it too: the window's own text colour.
        return SScrollView::SetAttribute(name, value, loading);
    }
    if (name.EqualsNoCase(L"icon-x")) return length(&m_ptIcon[0]);
    if (name.EqualsNoCase(L"icon-y")) return length(&m_ptIcon[1]);
    if (name.EqualsNoCase(L"text-x")) return length(&m_ptText[0]);
    if (name.EqualsNoCase(L"text-y")) return length(&m_ptText[1]);
    if (name.EqualsNoCase(L"hotTrack")) {
        m_bHotTrack = ParseBool(value.view());
        // The mouse branches stop touching the hot entry once tracking is off, so it has to be
        // cleared here.
        if (!m_bHotTrack) SetHotItem(-1);
        return S_FALSE;
    }
    return SScrollView::SetAttribute(name, value, loading);
}

void SListBox::OnInitFinished(SXmlNode node)
{
    SScrollView::OnInitFinished(node);
    AddItemsFromXml(node.Child(L"items"));
}

void SListBox::AddItemsFromXml(SXmlNode items)
{
    if (!items) return;
    SUiContext* ctx = Context();
    for (SXmlNode it = items.Child(L"item"); it; it = it.NextSibling(L"item")) {
        SStringW text = it.AttributeValue(L"text");
        if (ctx) text = ctx->Named().ResolveString(text);
        AddString(text.c_str(), ParseInt(it.AttributeValue(L"icon", L"-1").view()),
                  ParseInt(it.AttributeValue(L"data", L"0").view()));
    }
}

void SListBox::OnScaleChanged(int scale)
{
    SScrollView::OnScaleChanged(scale);
    if (!m_strItemSkin.IsEmpty()) SetSkin(m_strItemSkin, false);
    if (!m_strIconSkin.IsEmpty()) SetSkin(m_strIconSkin, true);
    UpdateScrollBar();
}

// ---- painting ----

void SListBox::DrawItem(IRenderTarget* rt, const CRect& rc, int index)
{
    const LBITEM& item = m_arrItems[index];
    const bool selected = index == m_iSelItem;
    const bool hot = m_bHotTrack && index == m_iHoverItem;
    COLORREF bk = m_crItemBg;
    // Counting starts at 0, so the second colour falls on entries 1, 3, 5. Left unset, those keep
    // the first colour.
    if ((index & 1) && m_crItemBg2 != CR_INVALID) bk = m_crItemBg2;
    int state = kStateNormal;
    // Selection wins over hot. A state colour left unset keeps the background chosen above, though
    // the skin state still changes.
    if (selected) {
        state = kStatePushed;
        if (m_crItemSelBg != CR_INVALID) bk = m_crItemSelBg;
    } else if (hot) {
        state = kStateHover;
        if (m_crItemHotBg != CR_INVALID) bk = m_crItemHotBg;
    }
    if (bk != CR_INVALID) rt->FillSolidRect(&rc, bk);
    if (m_pItemSkin) m_pItemSkin->DrawByState(rt, rc, state);

    int textLeft = rc.left + std::max(0, OptionalPx(m_ptText[0]));
    if (m_pIconSkin && item.nImage >= 0) {
        const CSize sz = m_pIconSkin->GetSkinSize();
        const int x = rc.left + std::max(0, OptionalPx(m_ptIcon[0]));
        const int iy = OptionalPx(m_ptIcon[1]);
        // Centring a 16 pixel icon in a 20 pixel row gives 2; an icon taller than the row would
        // give a negative offset and starts at the top instead.
        const int y = rc.top + std::max(0, iy >= 0 ? iy : (int(rc.Height()) - int(sz.cy)) / 2);
        m_pIconSkin->DrawByState(rt, CRect(x, y, x + sz.cx, y + sz.cy), item.nImage);
        textLeft += sz.cx;
    }
    COLORREF cr = m_crText != CR_INVALID ? m_crText : m_style.GetTextColor(kStateNormal);
    if (selected && m_crSelText != CR_INVALID) cr = m_crSelText;
    const COLORREF old = rt->SetTextColor(cr == CR_INVALID ? RGBA(0, 0, 0, 255) : cr);
    CRect rcText(textLeft, rc.top, rc.right, rc.bottom);
    // DT_VCENTER works only with DT_SINGLELINE, so the style's vertical and wrapping flags are
    // dropped; centring comes back below when text-y is unset.
    UINT fmt = (m_style.GetTextAlign() & ~(DT_VCENTER | DT_BOTTOM | DT_WORDBREAK)) | DT_SINGLELINE;
    const int ty = OptionalPx(m_ptText[1]);
    if (ty >= 0)
        rcText.top += ty;
    else
        fmt |= DT_VCENTER;
    DrawText(rt, item.strText.c_str(), item.strText.GetLength(), &rcText, fmt);
    rt->SetTextColor(old);
}

void SListBox::OnPaint(IRenderTarget* rt)
{
    if (!rt || m_arrItems.empty()) return;
    SPainter painter;
    BeforePaint(rt, painter);
    const CRect client = GetClientRect();
    rt->PushClipRect(&client);
    const int h = GetItemHeight();
    const int first = GetTopIndex();
    // Rounded up, plus one for a first row that is partly scrolled away: view 100 and height 30
    // give 4 + 1, needed at position 29, where the fifth row starts at 91.
    const int count = (client.Height() + h - 1) / h + 1;
    for (int i = first; i < GetCount() && i < first + count; ++i) DrawItem(rt, GetItemRect(i), i);
    rt->PopClip();
    AfterPaint(rt, painter);
}

// ---- input ----

void SListBox::OnClick()
{
    FireCommand();
}

BOOL SListBox::ProcessSwndMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lResult)
{
    // The bars have their turn first and the keys are the list's own; the
    // rest goes on past the scroll view and the panel.
    if (HandleScrollBarMessage(uMsg, wParam, lParam, lResult)) return TRUE;
    switch (uMsg) {
    case WM_MOUSEMOVE:
        if (m_bHotTrack) SetHotItem(HitTest(PointFromLParam(lParam)));
        return SWindow::ProcessSwndMessage(uMsg, wParam, lParam, lResult);
    case WM_MOUSELEAVE:
        if (m_bHotTrack) SetHotItem(-1);
        return SWindow::ProcessSwndMessage(uMsg, wParam, lParam, lResult);
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
        const int hit = HitTest(PointFromLParam(lParam));
        if (!m_bHotTrack && hit >= 0) SelectAndNotify(hit);
        return SWindow::ProcessSwndMessage(uMsg, wParam, lParam, lResult);
    }
    case WM_LBUTTONUP: {
        // The selection is made before the base window gets the release, so a command fired from
        // OnClick finds the new entry selected.
        const int hit = HitTest(PointFromLParam(lParam));
        if (m_bHotTrack && hit >= 0) {
            SetHotItem(hit);
            SelectAndNotify(hit);
        }
        return SWindow::ProcessSwndMessage(uMsg, wParam, lParam, lResult);
    }
    case WM_KEYDOWN: {
        const int n = GetCount();
        if (n == 0) return FALSE;
        // Whole rows per view, 100 / 30 = 3, but at least 1, so the page keys still move in a view
        // lower than one row.
        const int page = std::max(1, int(GetClientRect().Height()) / GetItemHeight());
        int next = m_iSelItem;
        switch (wParam) {
        case VK_UP:
            next = std::max(0, m_iSelItem - 1);
            break;
        case VK_DOWN:
            next = std::min(n - 1, m_iSelItem + 1);
            break;
        case VK_PRIOR:
            next = std::max(0, m_iSelItem - page);
            break;
        case VK_NEXT:
            // A missing selection counts as entry 0, so with a page of 3 the first press goes to
            // 3, not 2.
            next = std::min(n - 1, std::max(0, m_iSelItem) + page);
            break;
        case VK_HOME:
            next = 0;
            break;
        case VK_END:
            next = n - 1;
            break;
        default:
            return FALSE;
        }
        // At an end of the list next equals the selection and no event fires, yet EnsureVisible
        // still scrolls it back into view. It checks the range again, in case a handler removed
        // entries.
        SelectAndNotify(next);
        EnsureVisible(next);
        return TRUE;
    }
    default:
        return SWindow::ProcessSwndMessage(uMsg, wParam, lParam, lResult);
    }
}

}  // namespace SOUI
