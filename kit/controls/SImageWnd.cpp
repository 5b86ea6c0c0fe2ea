/*
 * Shows either a bitmap set by code or one state of the window's skin; measuring and painting both
 * try m_pImg first and fall back to m_pBgSkin. Attributes and setters only store fields and ask
 * for a repaint, and OnPaint turns those fields into a target rectangle and a drawing mode. A new
 * layout is asked for only by SetImage, when the size changes.
 */
#include "kit/controls/SImageWnd.h"

namespace SOUI {

SImageWnd::SImageWnd() = default;
SImageWnd::~SImageWnd() = default;

HRESULT SImageWnd::SetAttribute(const SStringW& name, const SStringW& value, bool loading)
{
    HRESULT hr;
    if (name.EqualsNoCase(L"iconIndex")) {
        m_nIconIndex = ParseInt(value.view());
        hr = S_FALSE;
    } else if (name.EqualsNoCase(L"tile")) {
        int tile = ParseInt(value.view());
        // OnPaint uses m_iTile as an index into a table of three modes, so other values are
        // refused before the field is touched.
        if (tile < 0 || tile > 2) return E_INVALIDARG;
        m_iTile = tile;
        hr = S_FALSE;
    } else if (name.EqualsNoCase(L"keepAspect")) {
        m_bKeepAspect = ParseBool(value.view());
        hr = S_FALSE;
    } else if (name.EqualsNoCase(L"filter")) {
        UINT level;
        if (!ParseFilterLevel(value, &level)) return E_INVALIDARG;
        m_filter = level;
        hr = S_FALSE;
    } else {
        return SWindow::SetAttribute(name, value, loading);
    }
    if (!loading) Invalidate();
    return hr;
}

void SImageWnd::SetImage(IBitmap* bmp, UINT filter)
{
    // The old size is read before the assignment, which may drop the last reference to the old
    // bitmap.
    const CSize before = m_pImg ? m_pImg->Size() : CSize();
    m_pImg = bmp;
    m_filter = filter & 0x3;
    const CSize after = m_pImg ? m_pImg->Size() : CSize();
    if (before != after) RequestRelayout();
    Invalidate();
}

void SImageWnd::SetIconIndex(int index)
{
    if (index == m_nIconIndex) return;
    m_nIconIndex = index;
    Invalidate();
}

CSize SImageWnd::GetDesiredSize(int, int)
{
    if (m_pImg) return m_pImg->Size();
    if (m_pBgSkin) return m_pBgSkin->GetSkinSize();
    return CSize();
}

void SImageWnd::OnEraseBkgnd(IRenderTarget* rt)
{
    // The colour only: the skin is the image and is drawn by OnPaint.
    COLORREF bk = m_style.m_crBkgnd;
    if (bk == CR_INVALID || !GetAValue(bk)) return;
    bk = ScaleAlpha(bk, m_style.m_byAlpha);
    CRect rc = GetWindowRect();
    CPoint round = m_style.GetRound(GetScale());
    if (round.x > 0 || round.y > 0)
        rt->FillRoundRect(&rc, round, bk);
    else
        rt->FillSolidRect(&rc, bk);
}

CRect SImageWnd::FitKeepingAspect(const CRect& rc, CSize image)
{
    // Empty sizes leave here, which also keeps the divisions below from dividing by zero. For a
    // 200 x 100 image in a 100 x 100 room, 20000 > 10000 keeps the width, makes the height 50 and
    // puts 25 above it.
    if (image.cx <= 0 || image.cy <= 0 || rc.IsRectEmpty()) return rc;
    // Compare w/h ratios without rounding: image.cx * rc.h vs rc.w * image.cy.
    const long long lhs = 1LL * image.cx * rc.Height(), rhs = 1LL * rc.Width() * image.cy;
    int w = rc.Width(), h = rc.Height();
    if (lhs > rhs)
        h = int(1LL * w * image.cy / image.cx);  // wider than the room
    else
        w = int(1LL * h * image.cx / image.cy);
    const int x = rc.left + (rc.Width() - w) / 2, y = rc.top + (rc.Height() - h) / 2;
    return CRect(x, y, x + w, y + h);
}

void SImageWnd::OnPaint(IRenderTarget* rt)
{
    if (!rt) return;
    const CRect rc = GetClientRect();
    if (m_pImg) {
        // The order must match the values of "tile": 0 stretch, 1 own size, 2 tiled.
        static const UINT kModes[] = {EM_STRETCH, EM_NULL, EM_TILE};
        const UINT mode = kModes[m_iTile];
        const CRect dst = mode == EM_STRETCH && m_bKeepAspect ? FitKeepingAspect(rc, m_pImg->Size()) : rc;
        rt->DrawBitmapEx(&dst, m_pImg, nullptr, MakeExpandMode(mode, m_filter), m_style.m_byAlpha);
    } else if (m_pBgSkin) {
        // A skin ignores m_iTile, so keepAspect alone decides its rectangle.
        const CRect dst = m_bKeepAspect ? FitKeepingAspect(rc, m_pBgSkin->GetSkinSize()) : rc;
        m_pBgSkin->DrawByState(rt, dst, m_nIconIndex, m_style.m_byAlpha);
    }
}

}  // namespace SOUI
