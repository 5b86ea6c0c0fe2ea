/*
 * Draws one state of an image list as a nine-patch, with the state's rectangle from SSkinImgList
 * and the margins kept here. Both are in pixels of the current bitmap, so they have to be scaled
 * together.
 */
#include "kit/core/SSkinImgFrame.h"

#include "kit/core/SValueParser.h"
#include "kit/render/IRenderTarget.h"

namespace SOUI {

HRESULT SSkinImgFrame::SetAttribute(const SStringW& name, const SStringW& value, bool loading)
{
    if (name.EqualsNoCase(L"margin")) {
        CRect m;
        // Parsing into a local keeps the previous margins when the value is refused.
        if (!ParseRect(value.view(), &m)) return E_INVALIDARG;
        m_rcMargin = m;
        return S_OK;
    }
    return SSkinImgList::SetAttribute(name, value, loading);
}

void SSkinImgFrame::DrawState(IRenderTarget* rt, const CRect& rc, int state, BYTE alpha) const
{
    if (!m_pImg) return;
    CRect src = StateRect(state);
    rt->DrawBitmap9Patch(&rc, m_pImg, &src, &m_rcMargin, ExpandMode(), alpha);
}

void SSkinImgFrame::OnScaled(int scale)
{
    // The base scales the bitmap; the margins follow by the same factor, or the cuts would miss
    // the corners of the scaled image.
    SSkinImgList::OnScaled(scale);
    m_rcMargin = ScaleMargin(m_rcMargin, scale);
}

}  // namespace SOUI
