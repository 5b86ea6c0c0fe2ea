/*
 * Draws list entries with an image, padding and shortened text, and reports the size the content
 * would like. SetAttribute stores the settings, with skins cached for the current scale and
 * fetched again by name when it changes. OnPaint sets up the clip, walks the entries in view and
 * gives each slot to DrawItem, which picks colours and state, places the image and puts the text
 * after it. Mouse moves refresh the tooltip for a newly hovered entry, and a button release
 * selects the entry under the pointer when hot tracking is on.
 */
#include "uikit/CustomControls/SListBoxEx.h"

#include <algorithm>

#include "kit/core/SUiContext.h"
#include "uikit/text/WindowText.h"

namespace SOUI {
namespace {

bool ParseLengths(const SStringW& value, SLayoutSize* out, size_t count)
{
    const auto parts = SplitString(value, L',');
    // The count must match exactly, so "4,4" is refused where four lengths are wanted. A bad part
    // can leave out half filled, which is why the callers parse into a local array and copy it
    // only on success.
    if (parts.size() != count) return false;
    for (size_t i = 0; i < count; ++i) {
        SStringW p = parts[i];
        p.Trim();
        if (!ResolveSizeValue(p, &out[i])) return false;
    }
    return true;
}

}  // namespace

SListBoxEx::SListBoxEx() = default;
SListBoxEx::~SListBoxEx() = default;

ISkinObj* SListBoxEx::SkinOf(const SStringW& name) const
{
    SUiContext* ctx = SUiContext::Current();
    return ctx && !name.IsEmpty() ? ctx->Skins().GetSkin(name, GetScale()) : nullptr;
}

HRESULT SListBoxEx::SetAttribute(const SStringW& name, const SStringW& value, bool loading)
{
    SUiContext* ctx = Context();
    HRESULT hr = S_FALSE;
    if (name.EqualsNoCase(L"imageType")) {
        static const wchar_t* const kNames[] = {L"icon", L"check", L"radio", L"autoIcon"};
        const auto it =
            std::find_if(std::begin(kNames), std::end(kNames), [&](const wchar_t* n) { return value == n; });
        // Names match case-sensitively, and their place in kNames is the ImageType value, so both
        // lists must keep the same order: "autoIcon" is at 3, which is kImageOwnIcon.
        if (it == std::end(kNames)) return E_FAIL;
        m_nImageType = int(it - std::begin(kNames));
    } else if (name.EqualsNoCase(L"checkSkin")) {
        m_strCheckSkin = value;
        m_pCheckSkin = SkinOf(value);
    } else if (name.EqualsNoCase(L"radioSkin")) {
        m_strRadioSkin = value;
        m_pRadioSkin = SkinOf(value);
    } else if (name.EqualsNoCase(L"iconSize")) {
        SLayoutSize sz[2];
        if (!ParseLengths(value, sz, 2)) return E_FAIL;
        std::copy(sz, sz + 2, m_ownIconSize);
    } else if (name.EqualsNoCase(L"itemPadding")) {
        SLayoutSize sz[4];
        if (!ParseLengths(value, sz, 4)) return E_FAIL;
        std::copy(sz, sz + 4, m_itemPadding);
    } else if (name.EqualsNoCase(L"interval")) {
        SLayoutSize sz;
        if (!ResolveSizeValue(value, &sz)) return E_FAIL;
        m_interval = sz;
    } else if (name.EqualsNoCase(L"dottedMode")) {
        m_strDottedMode = value;
    } else if (name.EqualsNoCase(L"colorHoverText")) {
        COLORREF cr;
        // With a context the colour goes through its named values; without one only the plain
        // colour syntax is parsed. Empty or unknown values are refused and the old colour stays.
        if (value.IsEmpty() || !(ctx ? ctx->Named().ResolveColor(value, &cr) : ParseColor(value.view(), &cr)))
            return E_FAIL;
        m_crHoverText = cr;
    } else {
        return SListBox::SetAttribute(name, value, loading);
    }
    if (!loading) Invalidate();
    return hr;
}

void SListBoxEx::RefetchSkins()
{
    // A skin without a stored name is left as it is, since there is nothing to look it up by.
    if (!m_strItemSkin.IsEmpty()) m_pItemSkin = SkinOf(m_strItemSkin);
    if (!m_strIconSkin.IsEmpty()) m_pIconSkin = SkinOf(m_strIconSkin);
    if (!m_strCheckSkin.IsEmpty()) m_pCheckSkin = SkinOf(m_strCheckSkin);
    if (!m_strRadioSkin.IsEmpty()) m_pRadioSkin = SkinOf(m_strRadioSkin);
}

void SListBoxEx::OnScaleChanged(int scale)
{
    SListBox::OnScaleChanged(scale);
    RefetchSkins();
}

void SListBoxEx::SetItemOwnIcon(int index, HICON icon)
{
    if (index < 0) return;
    // The table grows on demand, with null for entries that have no icon: index 3 on an empty
    // table makes four slots, three of them null. Icons belong to the index, not to the entry's
    // text.
    if (size_t(index) >= m_ownIcons.size()) m_ownIcons.resize(size_t(index) + 1, nullptr);
    m_ownIcons[size_t(index)] = icon;
    Invalidate();
}

CRect SListBoxEx::GetItemPaddingPx() const
{
    const int s = GetScale();
    return CRect(m_itemPadding[0].ToPixels(s), m_itemPadding[1].ToPixels(s), m_itemPadding[2].ToPixels(s),
                 m_itemPadding[3].ToPixels(s));
}

int SListBoxEx::GetIntervalPx() const
{
    return m_interval.ToPixels(GetScale());
}

CSize SListBoxEx::GetOwnIconSizePx() const
{
    return CSize(m_ownIconSize[0].ToPixels(GetScale()), m_ownIconSize[1].ToPixels(GetScale()));
}

int SListBoxEx::GetIconSkinWidth() const
{
    return m_pIconSkin ? m_pIconSkin->GetSkinSize().cx : 0;
}

CRect SListBoxEx::GetMarginPx() const
{
    const auto& m = m_style.m_margin;
    const int s = GetScale();
    return CRect(m[0].ToPixelsRaw(s), m[1].ToPixelsRaw(s), m[2].ToPixelsRaw(s), m[3].ToPixelsRaw(s));
}

CSize SListBoxEx::GetDesiredSize(int, int)
{
    // The width is taken from the skin or own icon size of the current image type, whether or not
    // an entry really shows an image.
    int imageWidth = 0;
    if (m_nImageType == kImageOwnIcon)
        imageWidth = GetOwnIconSizePx().cx;
    else if (ISkinObj* skin = m_nImageType == kImageCheck ? m_pCheckSkin.get()
                 : m_nImageType == kImageRadio            ? m_pRadioSkin.get()
                                                          : m_pIconSkin.get())
        imageWidth = skin->GetSkinSize().cx;
    // The entry with the most characters stands for the widest.
    int longest = -1;
    for (int i = 0; i < GetCount(); ++i)
        if (longest < 0 || m_arrItems[size_t(i)].strText.GetLength() > m_arrItems[size_t(longest)].strText.GetLength())
            longest = i;
    const int textWidth = longest >= 0 ? MeasureWindowText(this, m_arrItems[size_t(longest)].strText).cx : 0;
    const CRect margin = GetMarginPx();
    const CRect pad = GetItemPaddingPx();
    const int n = GetCount();
    // An icon or text offset below zero adds nothing to the width.
    const int w = imageWidth + std::max(0, OptionalPx(m_ptIcon[0])) + std::max(0, OptionalPx(m_ptText[0])) + textWidth +
        margin.left + margin.right;
    // The gaps lie between entries, so n entries have n - 1 of them, and an empty list none. With
    // margins of 1, padding of 2, three entries of 20 and an interval of 4, the height is 2 + 4 +
    // 60 + 8 = 74.
    const int h =
        margin.top + margin.bottom + pad.top + pad.bottom + n * GetItemHeight() + std::max(0, n - 1) * GetIntervalPx();
    return CSize(w, h);
}

SStringW SListBoxEx::ShortenText(const SStringW& text, const CRect& rc) const
{
    if (!m_style.m_dotted) return text;
    // The text helpers take a non-const window, hence the cast in this const method.
    auto* self = const_cast<SListBoxEx*>(this);
    return m_strDottedMode == L"middle" ? EllipsizeMiddleText(text, self, rc) : EllipsizeWindowText(self, text, rc);
}

void SListBoxEx::DrawItem(IRenderTarget* rt, const CRect& rc, int index)
{
    const LBITEM& item = m_arrItems[size_t(index)];
    const bool selected = index == m_iSelItem;
    const bool hot = m_bHotTrack && index == m_iHoverItem;
    COLORREF bk = m_crItemBg;
    // Entries with an odd index take the second background when one is set, which gives
    // alternating rows.
    if ((index & 1) && m_crItemBg2 != CR_INVALID) bk = m_crItemBg2;
    COLORREF text = m_crText != CR_INVALID ? m_crText : m_style.GetTextColor(kStateNormal);
    int state = kStateNormal;
    // Selection wins over hovering. With an item skin the selected and hot background colours are
    // left out, because the skin is drawn in that state over the fill.
    if (selected) {
        state = kStatePushed;
        if (!m_pItemSkin && m_crItemSelBg != CR_INVALID) bk = m_crItemSelBg;
        if (m_crSelText != CR_INVALID) text = m_crSelText;
    } else if (hot) {
        state = kStateHover;
        if (!m_pItemSkin && m_crItemHotBg != CR_INVALID) bk = m_crItemHotBg;
        if (m_crHoverText != CR_INVALID) text = m_crHoverText;
    }
    if (bk != CR_INVALID) rt->FillSolidRect(&rc, bk);
    if (m_pItemSkin) m_pItemSkin->DrawByState(rt, rc, state);

    // The image.
    const int iconX = std::max(0, OptionalPx(m_ptIcon[0]));
    const int iconY = OptionalPx(m_ptIcon[1]);
    auto place = [&](CSize sz) {
        // A negative icon y means centred: a 16 pixel image in a 20 pixel row starts 2 down. An
        // image taller than the row would get a negative offset, so it is held at the row's top.
        const int y = rc.top + std::max(0, iconY >= 0 ? iconY : (int(rc.Height()) - int(sz.cy)) / 2);
        return CRect(rc.left + iconX, y, rc.left + iconX + sz.cx, y + sz.cy);
    };
    // Stays 0 unless an image is really drawn, so the text of an entry without one moves left into
    // the free space.
    int imageWidth = 0;
    if (m_nImageType == kImageIcon) {
        if (m_pIconSkin && item.nImage >= 0) {
            const CSize sz = m_pIconSkin->GetSkinSize();
            m_pIconSkin->DrawByState(rt, place(sz), item.nImage);
            imageWidth = sz.cx;
        }
    } else if (m_nImageType == kImageCheck || m_nImageType == kImageRadio) {
        ISkinObj* skin = m_nImageType == kImageCheck ? m_pCheckSkin.get() : m_pRadioSkin.get();
        if (skin) {
            const CSize sz = skin->GetSkinSize();
            skin->DrawByState(rt, place(sz), m_pItemSkin ? state : kStateNormal);
            imageWidth = sz.cx;
        }
    } else if (size_t(index) < m_ownIcons.size() && m_ownIcons[size_t(index)]) {
        const CSize sz = GetOwnIconSizePx();
        const CRect r = place(sz);
        rt->DrawIconEx(r.left, r.top, m_ownIcons[size_t(index)], sz.cx, sz.cy, DI_NORMAL);
        imageWidth = sz.cx;
    }

    // The text.
    CRect rcText(rc.left + std::max(0, OptionalPx(m_ptText[0])) + imageWidth, rc.top, rc.right, rc.bottom);
    // The vertical flags are cleared because the y offset below decides the position;
    // DT_SINGLELINE is needed for DT_VCENTER to have an effect.
    UINT fmt = (m_style.GetTextAlign() & ~(DT_VCENTER | DT_BOTTOM | DT_WORDBREAK)) | DT_SINGLELINE;
    const int ty = OptionalPx(m_ptText[1]);
    if (ty >= 0)
        rcText.top += ty;
    else
        fmt |= DT_VCENTER;
    SStringW shown = item.strText;
    if (m_style.m_dotted) {
        // Shortened into the text's own rectangle: a text that still ran past
        // it would lose its end (the tail the middle mode keeps) to the
        // drawing's own ellipsis.
        fmt |= DT_END_ELLIPSIS;
        shown = ShortenText(shown, rcText);
    }
    // With no colour set anywhere the text is opaque black. The target's former colour is put back
    // for whatever is drawn next.
    const COLORREF old = rt->SetTextColor(text == CR_INVALID ? RGBA(0, 0, 0, 255) : text);
    DrawText(rt, shown.c_str(), shown.GetLength(), &rcText, fmt);
    rt->SetTextColor(old);
}

void SListBoxEx::OnPaint(IRenderTarget* rt)
{
    if (!rt) return;
    SPainter painter;
    BeforePaint(rt, painter);
    const int depth = rt->SaveClip();
    CRect clip = GetClientRect();
    clip.DeflateRect(m_style.GetPadding(GetScale()));
    const CPoint round = m_style.GetRound(GetScale());
    SAutoRefPtr<IRegion> rgn;
    // Rounded corners need a region; with no radius, or when no region can be made, the same
    // rectangle is clipped square.
    if ((round.x > 0 || round.y > 0) && rt->GetRenderFactory() &&
        SUCCEEDED(rt->GetRenderFactory()->CreateRegion(&rgn)) && rgn) {
        rgn->CombineRoundRect(&clip, round, RGN_COPY);
        rt->PushClipRegion(rgn);
    } else {
        rt->PushClipRect(&clip);
    }
    const CRect client = GetClientRect();
    const int h = GetItemHeight();
    const int first = GetTopIndex();
    // Rows that fit, rounded up, plus one for a first row that is partly scrolled out: 100 pixels
    // and rows of 30 give 4 + 1 = 5. The division needs a row height above 0.
    const int visible = (client.Height() + h - 1) / h + 1;
    const CRect pad = GetItemPaddingPx();
    const int interval = GetIntervalPx();
    for (int i = first; i < GetCount() && i < first + visible; ++i) {
        CRect slot = GetItemRect(i);
        if (i > 0) slot.OffsetRect(0, interval);
        slot.DeflateRect(pad);
        DrawItem(rt, slot, i);
    }
    rt->RestoreClip(depth);
    AfterPaint(rt, painter);
}

BOOL SListBoxEx::ProcessSwndMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lResult)
{
    switch (uMsg) {
    case WM_MOUSEMOVE: {
        const int before = m_iHoverItem;
        // The base runs first because it updates m_iHoverItem. The tip changes only on entering
        // another entry; on leaving them all the last text stays.
        const BOOL r = SListBox::ProcessSwndMessage(uMsg, wParam, lParam, lResult);
        if (m_iHoverItem != before && m_iHoverItem >= 0) SetToolTipText(GetText(m_iHoverItem).c_str());
        return r;
    }
    case WM_LBUTTONUP: {
        if (HandleScrollBarMessage(uMsg, wParam, lParam, lResult)) return TRUE;
        const CPoint pt = PointFromLParam(lParam);
        const int hit = HitTest(pt);
        if (m_bHotTrack && hit >= 0) {
            SetHotItem(hit);
            // The list's events even when it was selected already: a
            // choice of the current entry is still a choice.
            SelectAndNotify(hit, true);
        }
        // Goes to SPanel directly, past SListBox, so the choice made above is not followed by the
        // list's own handling of the release.
        return SPanel::ProcessSwndMessage(uMsg, wParam, lParam, lResult);
    }
    default:
        return SListBox::ProcessSwndMessage(uMsg, wParam, lParam, lResult);
    }
}

}  // namespace SOUI
