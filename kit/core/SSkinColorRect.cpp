/*
 * Paints a rectangle from up to four state colours, an optional border and a corner radius.
 * SetAttribute fills these fields while CR_INVALID marks a colour as unset, and both GetStates and
 * DrawState rely on that mark. A state without a colour is drawn in the normal one.
 */
#include "kit/core/SSkinColorRect.h"

#include "kit/core/SUiContext.h"
#include "kit/render/IRenderTarget.h"

namespace SOUI {

int SSkinColorRect::GetStates() const
{
    int n = 1;
    // The highest colour set decides the count, gaps included: with only normal and pushdown given
    // there are 3 states, and hover falls back to normal when drawn.
    for (int i = 1; i < 4; ++i)
        if (m_colors[i] != CR_INVALID) n = i + 1;
    return n;
}

HRESULT SSkinColorRect::SetAttribute(const SStringW& name, const SStringW& value, bool loading)
{
    static const wchar_t* kStates[4] = {L"normal", L"hover", L"pushdown", L"disable"};
    SUiContext* ctx = SUiContext::Current();
    // Named colours can be resolved only through a current context; without one, the value has to
    // be a colour ParseColor reads by itself.
    auto color = [&](COLORREF* out) {
        return ctx ? ctx->Named().ResolveColor(value, out) : ParseColor(value.view(), out);
    };
    for (int i = 0; i < 4; ++i)
        if (name.EqualsNoCase(kStates[i]) || (i == 0 && name.EqualsNoCase(L"color"))) {
            return color(&m_colors[i]) ? S_FALSE : E_INVALIDARG;
        }
    if (name.EqualsNoCase(L"border")) return color(&m_border) ? S_FALSE : E_INVALIDARG;
    if (name.EqualsNoCase(L"corner") || name.EqualsNoCase(L"round")) {
        int x = 0, y = 0;
        // A pair such as "4,6" sets both radii; a value that is no pair is read as one number for
        // both, so "4" gives (4,4).
        if (ParseIntPair(value.view(), &x, &y))
            m_corner = CPoint(x, y);
        else
            m_corner = CPoint(ParseInt(value.view()), ParseInt(value.view()));
        return S_FALSE;
    }
    return SSkinObjBase::SetAttribute(name, value, loading);
}

void SSkinColorRect::DrawState(IRenderTarget* rt, const CRect& rc, int state, BYTE alpha) const
{
    COLORREF cr = m_colors[state] != CR_INVALID ? m_colors[state] : m_colors[0];
    // The corner is kept unscaled and scaled at each draw, with MulDiv rounding to the nearest: 3
    // at 150 % becomes 5.
    CPoint corner(MulDiv(m_corner.x, m_nScale, 100), MulDiv(m_corner.y, m_nScale, 100));
    bool round = corner.x > 0 || corner.y > 0;
    if (cr != CR_INVALID) {
        if (round)
            rt->FillRoundRect(&rc, corner, ScaleAlpha(cr, alpha));
        else
            rt->FillSolidRect(&rc, ScaleAlpha(cr, alpha));
    }
    // The border comes after the fill, which would otherwise cover it; it is drawn even when no
    // fill colour is set.
    if (m_border != CR_INVALID) {
        if (round)
            rt->DrawRoundRect(&rc, corner, ScaleAlpha(m_border, alpha));
        else
            rt->DrawRectangle(&rc, ScaleAlpha(m_border, alpha));
    }
}

}  // namespace SOUI
