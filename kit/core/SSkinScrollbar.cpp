/*
 * Draws the parts of a scroll bar either from cells of one image or from a table of colours.
 * SetAttribute fills both sources, and DrawPart picks the image whenever one is loaded.
 * DrawByState unpacks a state built by MakeState and joins the same path, so part, state and
 * direction arrive there separately. Cell sizes, colour fall-backs and the corner radius are
 * worked out at drawing time, so attributes may come in any order.
 */
#include "kit/core/SSkinScrollbar.h"

#include <algorithm>

#include "kit/core/SUiContext.h"
#include "kit/render/IRenderTarget.h"

namespace SOUI {

namespace {

// The arrow glyph: a filled triangle pointing along the bar, drawn row by
// row so that it stays crisp and alpha-correct at any size.
void FillArrow(IRenderTarget* rt, const CRect& rc, bool vertical, bool towardsStart, COLORREF cr)
{
    const int side = std::min(rc.Width(), rc.Height());
    // A 16 by 16 button gives half = 4, so the rows are 1, 3, 5 and 7 pixels wide. Towards the
    // start they sit at offsets -2 to 1 from the centre, with the tip first; towards the end the
    // offsets run from 2 down to -1.
    const int half = std::max(1, side / 4);  // the triangle's height
    const CPoint c((rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2);
    for (int i = 0; i < half; ++i) {
        // Row i from the tip: 2*i+1 pixels wide.
        const int tip = towardsStart ? -half / 2 + i : half / 2 - i;
        CRect row = vertical ? CRect(c.x - i, c.y + tip, c.x + i + 1, c.y + tip + 1)
                             : CRect(c.x + tip, c.y - i, c.x + tip + 1, c.y + i + 1);
        rt->FillSolidRect(&row, cr);
    }
}

}  // namespace

namespace {
// Both tables are indexed by number: parts in ScrollBarPart order, states as normal, hover,
// pushed, disabled. The two arrow buttons share one attribute name.
constexpr const wchar_t* kPartNames[4] = {L"arrow", L"arrow", L"thumb", L"rail"};
constexpr const wchar_t* kStateSuffix[4] = {L"", L"Hover", L"Pushdown", L"Disable"};
}  // namespace

SSkinScrollbar::SSkinScrollbar()
{
    // CR_INVALID marks a colour as not given; the fall-back to normal depends on it, so the arrays
    // must be filled before any attribute is read.
    for (auto& part : m_colors) std::fill(std::begin(part), std::end(part), CR_INVALID);
    std::fill(std::begin(m_arrowBkgnd), std::end(m_arrowBkgnd), CR_INVALID);
}

SSkinScrollbar* SSkinScrollbar::CreateDefault(int scale)
{
    auto* skin = new SSkinScrollbar;
    static const wchar_t* const kLook[][2] = {
        {L"thumb", L"#C1C1C1"},
        {L"thumbHover", L"#A8A8A8"},
        {L"thumbPushdown", L"#787878"},
        {L"thumbDisable", L"#DCDCDC"},
        {L"rail", L"#F1F1F1"},
        {L"arrow", L"#606060"},
        {L"arrowHover", L"#303030"},
        {L"arrowPushdown", L"#FFFFFF"},
        {L"arrowDisable", L"#BFBFBF"},
        {L"arrowBkgnd", L"#F1F1F1"},
        {L"arrowBkgndHover", L"#D2D2D2"},
        {L"arrowBkgndPushdown", L"#787878"},
    };
    // Going through SetAttribute gives the same arrow sharing as a skin from XML. The disabled
    // button face is absent from the table and therefore takes the normal one.
    for (const auto& kv : kLook) skin->SetAttribute(kv[0], kv[1], true);
    skin->m_nScale = scale;
    return skin;
}

HRESULT SSkinScrollbar::SetAttribute(const SStringW& name, const SStringW& value, bool loading)
{
    if (name.EqualsNoCase(L"src")) {
        SUiContext* ctx = SUiContext::Current();
        // Without a context the image becomes null, and the skin draws from its colours.
        m_pImg.Attach(ctx ? ctx->LoadBitmap(value) : nullptr);
        return S_OK;
    }
    if (name.EqualsNoCase(L"states")) {
        m_nStates = std::clamp(ParseInt(value.view()), 1, 4);
        return S_OK;
    }
    if (name.EqualsNoCase(L"rows")) {
        m_nRows = ParseInt(value.view()) >= 8 ? 8 : 4;
        return S_OK;
    }
    if (name.EqualsNoCase(L"margin")) {
        CRect m;
        if (!ParseRect(value.view(), &m)) return E_INVALIDARG;
        m_margin = m;
        return S_OK;
    }
    if (name.EqualsNoCase(L"corner") || name.EqualsNoCase(L"round")) {
        m_nCorner = std::max(0, ParseInt(value.view()));
        return S_FALSE;
    }
    if (name.EqualsNoCase(L"filter")) {
        // A name the skin does not know draws smoothly.
        if (!ParseFilterLevel(value, &m_filter)) m_filter = kFilterSmooth;
        return S_FALSE;
    }
    SUiContext* ctx = SUiContext::Current();
    // Named colours can be resolved only with a context; without one the value has to be a colour
    // ParseColor understands.
    auto color = [&](COLORREF* out) {
        return ctx ? ctx->Named().ResolveColor(value, out) : ParseColor(value.view(), out);
    };
    for (int st = 0; st < 4; ++st) {
        if (name.EqualsNoCase((SStringW(L"arrowBkgnd") + kStateSuffix[st]).c_str()))
            return color(&m_arrowBkgnd[st]) ? S_FALSE : E_INVALIDARG;
        // Part 0 is skipped because it has the same name as part 1; the arrow colour is copied
        // into its slot below. A colour that cannot be read leaves the earlier one standing.
        for (int part = 1; part < 4; ++part) {
            if (!name.EqualsNoCase((SStringW(kPartNames[part]) + kStateSuffix[st]).c_str())) continue;
            if (!color(&m_colors[part][st])) return E_INVALIDARG;
            if (part == 1) m_colors[0][st] = m_colors[1][st];
            return S_FALSE;
        }
    }
    return SSkinObjBase::SetAttribute(name, value, loading);
}

CSize SSkinScrollbar::GetSkinSize() const
{
    if (!m_pImg) return CSize();
    const CSize sz = m_pImg->Size();
    // Whole-number division: an image 70 pixels wide with 4 states has cells of 17, and the last 2
    // columns are not used.
    return CSize(sz.cx / m_nStates, sz.cy / m_nRows);
}

COLORREF SSkinScrollbar::GetPartColor(ScrollBarPart part, int state) const
{
    const int p = std::clamp(int(part), 0, 3), s = std::clamp(state, 0, 3);
    return m_colors[p][s] != CR_INVALID ? m_colors[p][s] : m_colors[p][0];
}

void SSkinScrollbar::DrawByState(IRenderTarget* rt, const CRect& rc, int state, BYTE alpha) const
{
    // This replaces the base's clamping, which would take a packed value for a state out of range.
    // For example, 0x10201 is a vertical bar's thumb (2) in state 1.
    const auto part = ScrollBarPart((state >> 8) & 0xFF);
    DrawPart(rt, rc, part, state & kStateMask, (state & 0x10000) != 0, alpha);
}

void SSkinScrollbar::DrawState(IRenderTarget* rt, const CRect& rc, int state, BYTE alpha) const
{
    // Reached only through the base's clamping: the rail in that state.
    DrawPart(rt, rc, ScrollBarPart::Rail, state, true, alpha);
}

void SSkinScrollbar::DrawPart(IRenderTarget* rt, const CRect& rc, ScrollBarPart part, int state, bool vertical,
                              BYTE alpha) const
{
    // The part can be as high as 255 when it comes from a packed state, and it indexes tables of
    // four, so unknown values draw nothing.
    if (!rt || rc.IsRectEmpty() || int(part) < 0 || int(part) > 3) return;
    state = std::clamp(state, 0, 3);
    alpha = BYTE(unsigned(alpha) * m_byAlpha / 255);
    if (m_pImg)
        DrawImagePart(rt, rc, part, state, vertical, alpha);
    else
        DrawColorPart(rt, rc, part, state, vertical, alpha);
}

void SSkinScrollbar::DrawImagePart(IRenderTarget* rt, const CRect& rc, ScrollBarPart part, int state, bool vertical,
                                   BYTE alpha) const
{
    // A skin with fewer states shows the disabled look as its last one and
    // every other missing state as normal.
    int col = state < m_nStates ? state : (state == 3 && m_nStates > 1 ? m_nStates - 1 : 0);
    // With eight rows a horizontal thumb is read from row 2 + 4 = 6; with four rows it shares row
    // 2 with the vertical one.
    int row = int(part) + (!vertical && m_nRows == 8 ? 4 : 0);
    const CSize cell = GetSkinSize();
    // An image with fewer pixels than states or rows gives an empty cell, and nothing is drawn.
    if (cell.cx <= 0 || cell.cy <= 0) return;
    const CRect src(col * cell.cx, row * cell.cy, (col + 1) * cell.cx, (row + 1) * cell.cy);
    const UINT mode = MakeExpandMode(EM_STRETCH, m_filter);
    // Thumb and rail change length with the bar, so their borders are kept by the margin; arrows
    // are stretched whole.
    if (part == ScrollBarPart::Thumb || part == ScrollBarPart::Rail) {
        rt->DrawBitmap9Patch(&rc, m_pImg, &src, &m_margin, mode, alpha);
    } else {
        rt->DrawBitmapEx(&rc, m_pImg, &src, mode, alpha);
    }
}

void SSkinScrollbar::DrawColorPart(IRenderTarget* rt, const CRect& rc, ScrollBarPart part, int state, bool vertical,
                                   BYTE alpha) const
{
    if (part == ScrollBarPart::LineUp || part == ScrollBarPart::LineDown) {
        // Face and glyph fall back separately. With no face colour at all, the glyph is drawn
        // straight over what is already there.
        COLORREF face = m_arrowBkgnd[state] != CR_INVALID ? m_arrowBkgnd[state] : m_arrowBkgnd[0];
        if (face != CR_INVALID) rt->FillSolidRect(&rc, ScaleAlpha(face, alpha));
        COLORREF glyph = GetPartColor(part, state);
        if (glyph != CR_INVALID) FillArrow(rt, rc, vertical, part == ScrollBarPart::LineUp, ScaleAlpha(glyph, alpha));
        return;
    }
    COLORREF cr = GetPartColor(part, state);
    if (cr == CR_INVALID) return;
    // The radius stops at half the shorter side: a corner of 6 at 150 % becomes 9, but a thumb 12
    // pixels wide limits it to 6.
    const int corner = std::min<int>(MulDiv(m_nCorner, m_nScale, 100), std::min<int>(rc.Width(), rc.Height()) / 2);
    if (part == ScrollBarPart::Thumb && corner > 0)
        rt->FillRoundRect(&rc, CPoint(corner, corner), ScaleAlpha(cr, alpha));
    else
        rt->FillSolidRect(&rc, ScaleAlpha(cr, alpha));
}

// The corner is left out here because DrawColorPart scales it at each draw; scaling it here too
// would apply the factor twice.
void SSkinScrollbar::OnScaled(int scale)
{
    m_margin = ScaleMargin(m_margin, scale);
    ScaleImage(m_pImg, scale);
}

}  // namespace SOUI
