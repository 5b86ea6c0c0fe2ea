/*
 * Builds the columns from the layout's items, keeps a text padding for each, and paints cells with
 * their dividers, text and sort mark. With matchParent at 1, CreateItemsFromXml also records the
 * starting widths; each WM_SIZE then takes them through FitToWidth and ProportionalWidths and sets
 * the results on the columns. matchParent therefore has to be set before the items are created, or
 * there are no widths to share out. The divider skin's name is kept beside the skin, so that a new
 * scale can look it up again.
 */
#include "uikit/CustomControls/SHeaderCtrlEx.h"

#include <cwchar>

#include "kit/core/SLayoutSize.h"
#include "kit/core/SUiContext.h"

namespace SOUI {

SHeaderCtrlEx::SHeaderCtrlEx() = default;
SHeaderCtrlEx::~SHeaderCtrlEx() = default;

HRESULT SHeaderCtrlEx::SetAttribute(const SStringW& name, const SStringW& value, bool loading)
{
    if (name.EqualsNoCase(L"matchParent")) {
        m_nMatchParent = ParseInt(value.view());
        return S_FALSE;
    }
    if (name.EqualsNoCase(L"dividerSkin")) {
        m_strDivider = value;
        SUiContext* ctx = Context();
        m_pDivider = ctx && !value.IsEmpty() ? ctx->Skins().GetSkin(value, GetScale()) : nullptr;
        if (!loading) Invalidate();
        return S_OK;
    }
    if (name.EqualsNoCase(L"dividerRight")) {
        m_bDividerRight = ParseBool(value.view());
        if (!loading) Invalidate();
        return S_OK;
    }
    return SHeaderCtrl::SetAttribute(name, value, loading);
}

void SHeaderCtrlEx::OnScaleChanged(int scale)
{
    SHeaderCtrl::OnScaleChanged(scale);
    SUiContext* ctx = Context();
    if (ctx && !m_strDivider.IsEmpty()) m_pDivider = ctx->Skins().GetSkin(m_strDivider, scale);
}

CRect SHeaderCtrlEx::GetItemPadding(int order) const
{
    return order >= 0 && order < int(m_paddings.size()) ? m_paddings[size_t(order)] : CRect();
}

BOOL SHeaderCtrlEx::CreateItemsFromXml(SXmlNode itemsNode)
{
    SUiContext* ctx = Context();
    for (SXmlNode n = itemsNode.Child(L"item"); n; n = n.NextSibling(L"item")) {
        SStringW text = n.Text();
        text.Trim();
        if (ctx) text = ctx->Named().ResolveString(text);
        // Only the number counts, as pixels: "80dp" is 80.
        const int width = _wtoi(n.AttributeValue(L"width", L"50").c_str());
        CRect pad;
        // All four numbers must parse, or the padding is zero on every side: "4,2" fills two
        // fields, swscanf returns 2, and pad is reset.
        if (swscanf(n.AttributeValue(L"itemPadding", L"0,0,0,0").c_str(), L"%d,%d,%d,%d", &pad.left, &pad.top,
                    &pad.right, &pad.bottom) != 4)
            pad = CRect();
        const int sort = ParseInt(n.AttributeValue(L"sortFlag", L"0").view());
        const SHDSORTFLAG flag = sort == 0 ? ST_NULL : (sort == 1 ? ST_UP : ST_DOWN);
        const LPARAM data = ParseInt(n.AttributeValue(L"userData", L"0").view());
        const bool visible = ParseBool(n.AttributeValue(L"visible", L"1").view());
        InsertItem(-1, text.c_str(), width, flag, data, visible);
        // One padding is stored for each item, hidden ones included, so the position in the vector
        // is the item's place in the layout.
        m_paddings.push_back(pad);
        if (IsProportional()) m_initialWidths.push_back(width);
    }
    if (IsProportional()) m_bFixWidth = true;
    return TRUE;
}

std::vector<int> SHeaderCtrlEx::ProportionalWidths(const std::vector<int>& initial, int width)
{
    std::vector<int> out(initial.size(), -1);
    long long sum = 0;
    for (int f : initial) sum += f;
    // All widths 0: nothing to share out (and nothing to divide by).
    if (initial.empty() || sum == 0) return out;
    // The first column with a width takes what the truncating divisions leave over, so the shares
    // add up to exactly width. For {100, 0, 50, 50} at 401 the sum is 200: the last two get 401 *
    // 50 / 200 = 100 each, the first gets 201 and the second stays -1.
    size_t first = 0;
    while (first < initial.size() && initial[first] == 0) ++first;
    if (first == initial.size()) first = 0;
    long long rest = 0;
    for (size_t i = first + 1; i < initial.size(); ++i) {
        if (initial[i] == 0) continue;
        out[i] = int(static_cast<long long>(width) * initial[i] / sum);
        rest += out[i];
    }
    out[first] = int(width - rest);
    return out;
}

void SHeaderCtrlEx::FitToWidth(int width)
{
    const std::vector<int> widths = ProportionalWidths(m_initialWidths, width);
    for (size_t order = 0; order < widths.size(); ++order) {
        if (widths[order] < 0) continue;
        // The shares go by order, while SetItemWidth takes an index, so each order is translated
        // first.
        const int index = GetIndexByOrder(int(order));
        if (index >= 0) SetItemWidth(index, widths[order]);
    }
}

BOOL SHeaderCtrlEx::ProcessSwndMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lResult)
{
    if (uMsg == WM_SIZE) {
        if (IsProportional()) FitToWidth(GetWindowRect().Width());
        lResult = 0;
        return TRUE;
    }
    return SHeaderCtrl::ProcessSwndMessage(uMsg, wParam, lParam, lResult);
}

bool SHeaderCtrlEx::OnSetCursor(const CPoint& pt)
{
    return SWindow::OnSetCursor(pt);
}

void SHeaderCtrlEx::DrawItem(IRenderTarget* rt, const CRect& rcItem, const SHDITEM& item)
{
    CRect rc = rcItem;
    const int state = ItemStateIndex(item);
    // The divider takes the cell's leftmost pixel and rc shrinks by it, so skin and text start to
    // its right. The column at order 0 has no divider on this side.
    if (m_pDivider && item.iOrder > 0) {
        rc.left += 1;
        m_pDivider->DrawByState(rt, CRect(rc.left - 1, rc.top, rc.left, rc.bottom), state);
    }
    if (m_bDividerRight && m_pDivider && item.iOrder == GetItemCount() - 1) {
        rc.right -= 1;
        m_pDivider->DrawByState(rt, CRect(rc.right, rc.top, rc.right + 1, rc.bottom), state);
    }
    if (!item.bVisible) return;
    if (m_pSkinItem) m_pSkinItem->DrawByState(rt, rc, state);
    const CRect pad = GetItemPadding(item.iOrder);
    const LayoutUnit unit = SLayoutSize::DefaultUnit();
    const int scale = GetScale();
    auto px = [&](int v) { return SLayoutSize(float(v), unit).ToPixelsRaw(scale); };
    CRect rcText = rc;
    rcText.DeflateRect(px(pad.left), px(pad.top), px(pad.right), px(pad.bottom));
    DrawText(rt, item.text.c_str(), item.text.GetLength(), &rcText, m_style.GetTextAlign());
    if (item.stFlag != ST_NULL && m_pSkinSort) {
        const CSize sz = m_pSkinSort->GetSkinSize();
        // The mark keeps 2 pixels from its edge and changes sides for right-aligned text. In a
        // cell from 0 to 100 with a mark 8 wide, x is 90, or 2 when the text is right-aligned.
        const LONG x = (m_style.m_alignH == DT_RIGHT) ? rc.left + 2 : rc.right - sz.cx - 2;
        const LONG y = rc.top + (rc.Height() - sz.cy) / 2;
        m_pSkinSort->DrawByState(rt, CRect(x, y, x + sz.cx, y + sz.cy), item.stFlag == ST_UP ? 0 : 1);
    }
}

}  // namespace SOUI
