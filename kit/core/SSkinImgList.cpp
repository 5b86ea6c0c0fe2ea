/*
 * Treats one bitmap as a strip of equally large states, side by side or stacked, and draws the
 * part that belongs to a state. GetSkinSize divides the strip, StateRect builds the source
 * rectangle from that size, and DrawState paints it stretched or tiled. Scaling works on the
 * bitmap itself, so these sizes follow without a factor of their own.
 */
#include "kit/core/SSkinImgList.h"

#include "kit/core/SUiContext.h"
#include "kit/render/IRenderFactory.h"

namespace SOUI {

HRESULT SSkinImgList::SetAttribute(const SStringW& name, const SStringW& value, bool loading)
{
    if (name.EqualsNoCase(L"src")) {
        SUiContext* ctx = SUiContext::Current();
        // Attach takes over the reference LoadBitmap returns without adding another. Without a
        // context the image becomes null, and the skin has no size and draws nothing.
        m_pImg.Attach(ctx ? ctx->LoadBitmap(value) : nullptr);
        return S_OK;
    }
    if (name.EqualsNoCase(L"states")) {
        int n = ParseInt(value.view());
        // At least 1, because GetSkinSize divides by it.
        m_nStates = n < 1 ? 1 : n;
        return S_OK;
    }
    if (name.EqualsNoCase(L"vertical")) {
        m_bVertical = ParseBool(value.view());
        return S_OK;
    }
    if (name.EqualsNoCase(L"tile")) {
        m_bTile = ParseBool(value.view());
        return S_FALSE;
    }
    if (name.EqualsNoCase(L"filter")) {
        // A name the skin does not know draws smoothly.
        if (!ParseFilterLevel(value, &m_filter)) m_filter = kFilterMedium;
        return S_FALSE;
    }
    return SSkinObjBase::SetAttribute(name, value, loading);
}

CSize SSkinImgList::GetSkinSize() const
{
    if (!m_pImg) return CSize();
    CSize sz = m_pImg->Size();
    // Whole-number division drops a remainder: 100 pixels in 3 states give 33 each, and the last
    // column is never drawn.
    return m_bVertical ? CSize(sz.cx, sz.cy / m_nStates) : CSize(sz.cx / m_nStates, sz.cy);
}

CRect SSkinImgList::StateRect(int state) const
{
    CSize one = GetSkinSize();
    // In a horizontal strip 96 wide with 3 states, state 2 covers x from 64 to 96.
    return m_bVertical ? CRect(0, state * one.cy, one.cx, (state + 1) * one.cy)
                       : CRect(state * one.cx, 0, (state + 1) * one.cx, one.cy);
}

UINT SSkinImgList::ExpandMode() const
{
    return MakeExpandMode(m_bTile ? EM_TILE : EM_STRETCH, m_filter);
}

void SSkinImgList::DrawState(IRenderTarget* rt, const CRect& rc, int state, BYTE alpha) const
{
    if (!m_pImg) return;
    CRect src = StateRect(state);
    rt->DrawBitmapEx(&rc, m_pImg, &src, ExpandMode(), alpha);
}

void SSkinImgList::OnScaled(int scale)
{
    ScaleImage(m_pImg, scale);
}

}  // namespace SOUI
