/*
 * Draws a rating row and moves its highlight with the pointer. Attributes fill in skin names, gap
 * and counts; the names are kept so that both skins can be looked up again when the scale changes.
 * Measuring, painting and hit testing all work from the current skin sizes and the gap, and a
 * mouse move that changes the highlighted count ends in a repaint.
 */
#include "uikit/CustomControls/SStarsRating.h"

#include "kit/core/SUiContext.h"

namespace SOUI {

// Gives null for an empty name or when there is no current context; measuring, drawing and
// tracking each check for that.
ISkinObj* SStarsRating::SkinAtScale(const SStringW& name) const
{
    SUiContext* ctx = SUiContext::Current();
    return ctx && !name.IsEmpty() ? ctx->Skins().GetSkin(name, GetScale()) : nullptr;
}

HRESULT SStarsRating::SetAttribute(const SStringW& name, const SStringW& value, bool loading)
{
    HRESULT hr;
    if (name.EqualsNoCase(L"starfore")) {
        m_strStar = value;
        m_pStar = SkinAtScale(value);
        hr = S_OK;
    } else if (name.EqualsNoCase(L"starchoose")) {
        m_strChoose = value;
        m_pChoose = SkinAtScale(value);
        hr = S_OK;
    } else if (name.EqualsNoCase(L"stargap")) {
        m_nGap = ParseInt(value.view());
        hr = S_OK;
    } else if (name.EqualsNoCase(L"starnums")) {
        m_nStars = ParseInt(value.view());
        hr = S_OK;
    } else if (name.EqualsNoCase(L"starchoosenums")) {
        m_nChosen = ParseInt(value.view());
        // S_FALSE skips the relayout below: this count changes what is painted, not the desired
        // size.
        hr = S_FALSE;
    } else {
        return SWindow::SetAttribute(name, value, loading);
    }
    if (!loading) {
        if (hr == S_OK) RequestRelayout();
        Invalidate();
    }
    return hr;
}

void SStarsRating::OnScaleChanged(int scale)
{
    SWindow::OnScaleChanged(scale);
    m_pStar = SkinAtScale(m_strStar);
    m_pChoose = SkinAtScale(m_strChoose);
}

CSize SStarsRating::GetDesiredSize(int wid, int hei)
{
    if (!m_pStar) return SWindow::GetDesiredSize(wid, hei);
    const CSize star = m_pStar->GetSkinSize();
    const CRect pad = GetStyle().GetPadding(GetScale());
    // Gaps lie only between stars: five stars 20 wide with gap 4 need 5*20 + 4*4 = 116, plus
    // padding.
    return CSize(star.cx * m_nStars + (m_nStars - 1) * m_nGap + pad.left + pad.right, star.cy + pad.top + pad.bottom);
}

void SStarsRating::PaintStars(IRenderTarget* rt)
{
    SPainter painter;
    BeforePaint(rt, painter);
    const CRect rc = GetClientRect();
    // The highlight row is laid out like the star row, each skin at its
    // own size.
    auto drawRow = [&](ISkinObj* skin, int count) {
        if (!skin) return;
        const CSize sz = skin->GetSkinSize();
        for (int i = 0; i < count; ++i) {
            const int x = rc.left + i * (sz.cx + m_nGap);
            skin->DrawByState(rt, CRect(x, rc.top, x + sz.cx, rc.top + sz.cy), 0);
        }
    };
    drawRow(m_pStar, m_nStars);
    drawRow(m_pChoose, m_nChosen);
    AfterPaint(rt, painter);
    SWindow::OnPaint(rt);
}

void SStarsRating::TrackPointer(int x)
{
    if (!m_pStar) return;
    const int step = m_pStar->GetSkinSize().cx + m_nGap;
    int boundary = GetClientRect().left;
    for (int i = 1; i <= m_nStars; ++i) {
        boundary += step;
        // With left 0, star width 20 and gap 4, x = 22 gives 1 and x = 30 gives 2, so a gap counts
        // for the star before it. Left of the row gives 1; past the last star the count stays.
        if (boundary > x) {
            if (m_nChosen != i) {
                m_nChosen = i;
                Invalidate();
            }
            return;
        }
    }
}

BOOL SStarsRating::ProcessSwndMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lResult)
{
    if (uMsg == WM_PAINT) {
        // The render target arrives in wParam; without one nothing is drawn, yet the message
        // counts as handled.
        if (auto* rt = reinterpret_cast<IRenderTarget*>(wParam)) PaintStars(rt);
        lResult = 0;
        return TRUE;
    }
    if (uMsg == WM_MOUSEMOVE) {
        TrackPointer(PointFromLParam(lParam).x);
        lResult = 0;
        return TRUE;
    }
    return SWindow::ProcessSwndMessage(uMsg, wParam, lParam, lResult);
}

}  // namespace SOUI
