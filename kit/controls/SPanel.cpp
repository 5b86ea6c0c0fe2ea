/*
 * Gives a window scroll bars that it lays out, paints and operates itself inside its client area.
 * Each direction has a Bar with its shown and enabled flags and a SCROLLINFO, and the part
 * rectangles are computed from these on demand, so painting and hit testing agree. Mouse, wheel
 * and timer messages enter at HandleScrollBarMessage and go through OnScroll to SetScrollPos,
 * which clamps the position and calls OnScrollPosChanged to place the children anew. One press
 * state serves both bars, since only one part can be held at a time; EndPress is where it is
 * normally taken down, together with the capture and the repeat timer.
 */
#include "kit/controls/SPanel.h"

#include <algorithm>

#include "kit/core/SUiContext.h"
#include "kit/render/IRenderTarget.h"

namespace SOUI {

namespace {

// The width and the thumb length are scaled as percentages: at scale 150 a 16 becomes 24 pixels.
constexpr int kDefaultSbWidth = 16;      // dp
constexpr int kMinThumbLength = 20;      // dp
constexpr int kDefaultScrollSpeed = 20;  // dp

}  // namespace

SPanel::SPanel()
{
    m_scrollSpeed = SLayoutSize(float(kDefaultScrollSpeed), LayoutUnit::dp);
}

SPanel::~SPanel() = default;

// ---------------------------------------------------------------------------
// bars and scroll info

BOOL SPanel::ShowScrollBar(int wBar, BOOL bShow)
{
    // The old flags are kept to tell whether anything changed; a call that changes nothing causes
    // no layout and no redraw.
    const bool vert = m_vert.shown, horz = m_horz.shown;
    SetBarVisibleNoLayout(wBar, bShow != FALSE);
    if (vert == m_vert.shown && horz == m_horz.shown) return TRUE;
    // The client area changed: children follow it.
    if (GetFirstChild()) UpdateChildrenPosition();
    Invalidate();
    return TRUE;
}

// Sets the flags only; the caller has to place the children and redraw. Hiding the bar that is
// being pressed ends the press, or the capture and the repeat timer would stay with a bar that is
// gone.
void SPanel::SetBarVisibleNoLayout(int wBar, bool show)
{
    if (wBar & SSB_VERT) m_vert.shown = show;
    if (wBar & SSB_HORZ) m_horz.shown = show;
    if (!m_vert.shown && m_bPressed && m_bPressVert) EndPress();
    if (!m_horz.shown && m_bPressed && !m_bPressVert) EndPress();
}

BOOL SPanel::EnableScrollBar(int wBar, BOOL bEnable)
{
    if (wBar & SSB_VERT) m_vert.enabled = bEnable != FALSE;
    if (wBar & SSB_HORZ) m_horz.enabled = bEnable != FALSE;
    // A bar disabled in mid-press must let go of the capture and the timer.
    if (m_bPressed && !BarOf(m_bPressVert).enabled) EndPress();
    if (wBar & SSB_VERT) InvalidateBar(TRUE);
    if (wBar & SSB_HORZ) InvalidateBar(FALSE);
    return TRUE;
}

BOOL SPanel::HasScrollBar(BOOL bVertical) const
{
    return BarOf(bVertical).shown;
}

BOOL SPanel::IsScrollBarEnable(BOOL bVertical) const
{
    return BarOf(bVertical).enabled;
}

BOOL SPanel::CanScroll(BOOL bVertical) const
{
    const Bar& b = BarOf(bVertical);
    // A bar can be shown and enabled and still have nothing to scroll, when the page covers the
    // whole range; it then draws as disabled and has no thumb.
    return b.shown && b.enabled && GetScrollMaxPos(bVertical) > b.si.nMin;
}

// The highest position is the one where the last page ends at nMax, which is inclusive: range 0 to
// 99 with page 30 gives 99 - 30 + 1 = 70. A page larger than the range would give less than nMin,
// so nMin is the floor. Without a page the position may go up to nMax.
int SPanel::GetScrollMaxPos(BOOL bVertical) const
{
    const SCROLLINFO& si = BarOf(bVertical).si;
    const int maxPos = si.nPage > 0 ? si.nMax - int(si.nPage) + 1 : si.nMax;
    return std::max(si.nMin, maxPos);
}

// Takes over only the fields named in fMask, then clamps the position again, since a new range or
// page alone can push it out of bounds. With range 0 to 99, page 30 and position 70, a page of 50
// lowers the maximum to 50, so the position becomes 50 and OnScrollPosChanged gets 70 as the old
// one.
void SPanel::SetScrollInfo(SCROLLINFO si, BOOL bVertical)
{
    Bar& b = BarOf(bVertical);
    const int oldPos = b.si.nPos;
    if (si.fMask & SIF_RANGE) {
        b.si.nMin = si.nMin;
        // Keeps nMax from falling below nMin, so the clamp further down always has ordered bounds.
        b.si.nMax = std::max(si.nMin, si.nMax);
    }
    if (si.fMask & SIF_PAGE) b.si.nPage = si.nPage;
    if (si.fMask & SIF_POS) b.si.nPos = si.nPos;
    b.si.nPos = std::clamp(b.si.nPos, b.si.nMin, GetScrollMaxPos(bVertical));
    b.si.nTrackPos = b.si.nPos;
    if (b.si.nPos != oldPos) OnScrollPosChanged(bVertical, oldPos);
    InvalidateBar(bVertical);
}

BOOL SPanel::GetScrollInfo(BOOL bVertical, LPSCROLLINFO si) const
{
    if (!si) return FALSE;
    const SCROLLINFO& mine = BarOf(bVertical).si;
    // The caller's own fMask picks the fields to fill; the others keep what the caller had in
    // them.
    const UINT mask = si->fMask;
    if (mask & SIF_RANGE) si->nMin = mine.nMin, si->nMax = mine.nMax;
    if (mask & SIF_PAGE) si->nPage = mine.nPage;
    if (mask & SIF_POS) si->nPos = mine.nPos;
    if (mask & SIF_TRACKPOS) si->nTrackPos = mine.nTrackPos;
    return TRUE;
}

// Returns TRUE only when the clamped position differs from the current one, so scrolling on at
// either end neither moves the children nor redraws.
BOOL SPanel::SetScrollPos(BOOL bVertical, int nNewPos, BOOL bRedraw)
{
    Bar& b = BarOf(bVertical);
    const int pos = std::clamp(nNewPos, b.si.nMin, GetScrollMaxPos(bVertical));
    if (pos == b.si.nPos) return FALSE;
    const int oldPos = b.si.nPos;
    b.si.nPos = pos;
    // While the thumb is dragged, the tracked position belongs to the mouse handler and must not
    // be overwritten here.
    if (!m_bPressed || m_pressPart != ScrollBarPart::Thumb) b.si.nTrackPos = pos;
    OnScrollPosChanged(bVertical, oldPos);
    if (bRedraw) InvalidateBar(bVertical);
    return TRUE;
}

int SPanel::GetScrollPos(BOOL bVertical) const
{
    return BarOf(bVertical).si.nPos;
}

BOOL SPanel::SetScrollRange(BOOL bVertical, int nMinPos, int nMaxPos, BOOL bRedraw)
{
    // With SIF_RANGE alone, the zeros given for page and position are ignored.
    SCROLLINFO si{sizeof(si), SIF_RANGE, nMinPos, nMaxPos, 0, 0, 0};
    SetScrollInfo(si, bVertical);
    if (!bRedraw) return TRUE;
    InvalidateBar(bVertical);
    return TRUE;
}

BOOL SPanel::GetScrollRange(BOOL bVertical, LPINT lpMinPos, LPINT lpMaxPos) const
{
    const SCROLLINFO& si = BarOf(bVertical).si;
    if (lpMinPos) *lpMinPos = si.nMin;
    if (lpMaxPos) *lpMaxPos = si.nMax;
    return TRUE;
}

// Decides which of the allowed bars the content needs and sets their ranges from it. It writes the
// positions directly, without OnScrollPosChanged, so the caller has to place the children
// afterwards.
void SPanel::UpdateScrollBarsForContent(CSize content, int bars)
{
    const CRect base = GetClientRectWithBars();
    const CRect pad = m_style.GetPadding(GetScale());
    const int w = GetSbWidth();
    const int availW = base.Width() - pad.left - pad.right;
    const int availH = base.Height() - pad.top - pad.bottom;
    bool needV = false, needH = false;
    // A bar narrows the other direction; each pass can only add bars, so
    // three passes settle.
    for (int pass = 0; pass < 3; ++pass) {
        // With 100 x 100 available, bars 16 wide and content 90 x 150, the first pass adds the
        // vertical bar, the second finds 90 wider than the remaining 84 and adds the horizontal
        // one, and the third changes nothing.
        const int aw = availW - (needV ? w : 0), ah = availH - (needH ? w : 0);
        needV = (bars & SSB_VERT) && content.cy > ah;
        needH = (bars & SSB_HORZ) && content.cx > aw;
    }
    const int aw = std::max(0, availW - (needV ? w : 0)), ah = std::max(0, availH - (needH ? w : 0));
    SetBarVisibleNoLayout(SSB_VERT, needV);
    SetBarVisibleNoLayout(SSB_HORZ, needH);
    auto set = [this](BOOL vert, int len, int page) {
        SCROLLINFO& si = BarOf(vert).si;
        si.nMin = 0;
        // nMax is inclusive, hence the minus one: length 150 and page 84 give 149 and a highest
        // position of 66, which is 150 - 84. Content that fits gets a highest position of 0, so
        // the clamp below scrolls it back to the start.
        si.nMax = std::max(0, len - 1);
        si.nPage = UINT(std::max(0, page));
        si.nPos = std::clamp(si.nPos, 0, GetScrollMaxPos(vert));
        si.nTrackPos = si.nPos;
    };
    set(TRUE, content.cy, ah);
    set(FALSE, content.cx, aw);
    // Bars, client area or positions may have changed: a redraw at least.
    Invalidate();
}

// ---------------------------------------------------------------------------
// geometry

CRect SPanel::GetClientRectWithBars() const
{
    return SWindow::GetClientRect();
}

CRect SPanel::GetClientRect() const
{
    CRect rc = GetClientRectWithBars();
    const int w = GetSbWidth();
    // Takes the bars off the right and bottom edges, stopping at an empty rectangle when the
    // window is narrower than a bar.
    if (m_vert.shown) rc.right = std::max(rc.left, rc.right - w);
    if (m_horz.shown) rc.bottom = std::max(rc.top, rc.bottom - w);
    return rc;
}

CRect SPanel::GetChildrenLayoutRect() const
{
    CRect rc = GetClientRect();
    rc.DeflateRect(m_style.GetPadding(GetScale()));
    // Children are laid out in a rectangle moved against the scroll position: at vertical position
    // 40 it starts 40 pixels higher.
    rc.OffsetRect(-m_horz.si.nPos, -m_vert.si.nPos);
    return rc;
}

int SPanel::GetSbWidth() const
{
    // A width set by attribute wins over the skin, and the skin wins over the built-in default.
    if (m_bSbWidSet) return std::max(0, m_sbWid.ToPixelsRaw(GetScale()));
    // An image skin is as wide as its cell; any other skin (a thumb alone)
    // as wide as one state of it.
    auto* sb = dynamic_cast<SSkinScrollbar*>(m_pSbSkin.get());
    if (m_pSbSkin && (!sb || sb->HasImage()) && m_pSbSkin->GetSkinSize().cx > 0) return m_pSbSkin->GetSkinSize().cx;
    return MulDiv(kDefaultSbWidth, GetScale(), 100);
}

int SPanel::GetSbArrowSize() const
{
    if (m_bSbArrowSet) return std::max(0, m_sbArrowSize.ToPixelsRaw(GetScale()));
    auto* sb = dynamic_cast<SSkinScrollbar*>(m_pSbSkin.get());
    // A skin that is only a thumb has no arrows.
    if (m_pSbSkin && !sb) return 0;
    // Arrows take the height of the skin's cell. With no image to measure, they are as long as the
    // bar is wide, which makes them square.
    if (sb && sb->HasImage()) return sb->GetSkinSize().cy;
    return GetSbWidth();
}

CRect SPanel::BarStripRect(BOOL bVertical) const
{
    const CRect base = GetClientRectWithBars();
    const int w = GetSbWidth();
    // When both bars show, each stops short of the corner where they would overlap.
    return bVertical ? CRect(base.right - w, base.top, base.right, base.bottom - (m_horz.shown ? w : 0))
                     : CRect(base.left, base.bottom - w, base.right - (m_vert.shown ? w : 0), base.bottom);
}

CRect SPanel::GetScrollBarRect(BOOL bVertical) const
{
    const Bar& b = BarOf(bVertical);
    if (!b.shown) return CRect();
    CRect rc = BarStripRect(bVertical);
    const int s = GetScale();
    // Margins wider than the strip would turn the rectangle inside out, so the lines below
    // collapse it to an empty one instead.
    rc.DeflateRect(m_sbMargin[0].ToPixelsRaw(s), m_sbMargin[1].ToPixelsRaw(s), m_sbMargin[2].ToPixelsRaw(s),
                   m_sbMargin[3].ToPixelsRaw(s));
    if (rc.right < rc.left) rc.right = rc.left;
    if (rc.bottom < rc.top) rc.bottom = rc.top;
    return rc;
}

CRect SPanel::RailRect(BOOL bVertical) const
{
    CRect bar = GetScrollBarRect(bVertical);
    const int len = bVertical ? bar.Height() : bar.Width();
    // On a short bar the arrows share the length: a bar 20 long with arrows of 16 gives each arrow
    // 10 and leaves no rail.
    const int arrow = std::min(GetSbArrowSize(), len / 2);
    if (bVertical)
        bar.DeflateRect(0, arrow, 0, arrow);
    else
        bar.DeflateRect(arrow, 0, arrow, 0);
    return bar;
}

// Sizes the thumb as the page's share of the range and places it by the position's share of the
// scrollable distance. A rail of 200, range 0 to 399 and page 100 give a thumb of 200 * 100 / 400
// = 50; the highest position is 300, so position 150 puts the thumb at 150 * 150 / 300 = 75. When
// nothing can scroll, the thumb fills the rail at offset 0.
void SPanel::ThumbGeometry(BOOL bVertical, int* railLen, int* thumbLen, int* thumbOffset) const
{
    const CRect rail = RailRect(bVertical);
    const SCROLLINFO& si = BarOf(bVertical).si;
    const int len = bVertical ? rail.Height() : rail.Width();
    const int range = si.nMax - si.nMin + 1;
    const int maxPos = GetScrollMaxPos(bVertical);
    int thumb = len;
    if (range > 0 && maxPos > si.nMin) {
        // The minimum is capped at the rail length, because std::clamp needs its lower bound to be
        // no greater than the upper one.
        const int minThumb = std::min(len, MulDiv(kMinThumbLength, GetScale(), 100));
        thumb = si.nPage > 0 ? MulDiv(len, int(si.nPage), range) : minThumb;
        thumb = std::clamp(thumb, minThumb, len);
    }
    // While the thumb is dragged it follows the tracked position.
    const int pos = (m_bPressed && m_pressPart == ScrollBarPart::Thumb && m_bPressVert == (bVertical != FALSE))
        ? si.nTrackPos
        : si.nPos;
    int offset = 0;
    if (maxPos > si.nMin) offset = MulDiv(len - thumb, std::clamp(pos, si.nMin, maxPos) - si.nMin, maxPos - si.nMin);
    *railLen = len;
    *thumbLen = thumb;
    *thumbOffset = offset;
}

// The inverse of ThumbGeometry, for dragging: with 150 pixels of free rail and a highest position
// of 300, offset 75 gives 300 * 75 / 150 = 150. Offsets past either end are clamped, so the
// pointer may leave the rail.
int SPanel::PosFromThumbOffset(BOOL bVertical, int thumbOffset) const
{
    int railLen, thumbLen, offset;
    ThumbGeometry(bVertical, &railLen, &thumbLen, &offset);
    const SCROLLINFO& si = BarOf(bVertical).si;
    const int free = railLen - thumbLen;
    const int maxPos = GetScrollMaxPos(bVertical);
    // With no free rail there is nothing to divide by, and every offset means the start.
    if (free <= 0 || maxPos <= si.nMin) return si.nMin;
    const int off = std::clamp(thumbOffset, 0, free);
    return si.nMin + MulDiv(maxPos - si.nMin, off, free);
}

CRect SPanel::GetSbPartRect(BOOL bVertical, ScrollBarPart part) const
{
    const CRect bar = GetScrollBarRect(bVertical);
    if (bar.IsRectEmpty()) return CRect();
    const CRect rail = RailRect(bVertical);
    // LineUp and LineDown are whatever lies between the bar's ends and the rail; on the horizontal
    // bar they are the left and right arrows.
    switch (part) {
    case ScrollBarPart::LineUp:
        return bVertical ? CRect(bar.left, bar.top, bar.right, rail.top)
                         : CRect(bar.left, bar.top, rail.left, bar.bottom);
    case ScrollBarPart::LineDown:
        return bVertical ? CRect(bar.left, rail.bottom, bar.right, bar.bottom)
                         : CRect(rail.right, bar.top, bar.right, bar.bottom);
    case ScrollBarPart::Rail:
        return rail;
    case ScrollBarPart::Thumb: {
        int railLen, thumbLen, offset;
        ThumbGeometry(bVertical, &railLen, &thumbLen, &offset);
        // A bar that cannot scroll has no thumb to draw or to grab.
        if (!CanScroll(bVertical)) return CRect();
        return bVertical ? CRect(rail.left, rail.top + offset, rail.right, rail.top + offset + thumbLen)
                         : CRect(rail.left + offset, rail.top, rail.left + offset + thumbLen, rail.bottom);
    }
    }
    return CRect();
}

bool SPanel::HitTestScrollBar(CPoint pt, BOOL* pVertical, ScrollBarPart* pPart) const
{
    for (BOOL vert : {TRUE, FALSE}) {
        if (!BarOf(vert).shown) continue;
        // The whole strip belongs to the bar, margins included.
        if (!BarStripRect(vert).PtInRect(pt)) continue;
        // Rail is the answer for any point of the strip that is on neither the thumb nor an arrow,
        // margins included.
        ScrollBarPart part = ScrollBarPart::Rail;
        for (ScrollBarPart p : {ScrollBarPart::Thumb, ScrollBarPart::LineUp, ScrollBarPart::LineDown}) {
            if (GetSbPartRect(vert, p).PtInRect(pt)) {
                part = p;
                break;
            }
        }
        if (pVertical) *pVertical = vert;
        if (pPart) *pPart = part;
        return true;
    }
    // The corner between two bars is nobody's part but still no client area.
    if (m_vert.shown && m_horz.shown && GetClientRectWithBars().PtInRect(pt) && !GetClientRect().PtInRect(pt)) {
        // The corner is reported as vertical rail, so a press there is taken by the bar and does
        // not reach the content.
        if (pVertical) *pVertical = TRUE;
        if (pPart) *pPart = ScrollBarPart::Rail;
        return true;
    }
    return false;
}

// ---------------------------------------------------------------------------
// scrolling

int SPanel::GetScrollLineSize(BOOL)
{
    // At least one pixel, so a line step still moves when the set speed rounds down to zero.
    return std::max(1, m_scrollSpeed.ToPixelsRaw(GetScale()));
}

// Turns a scroll code into a target position; SetScrollPos does the clamping, so the steps may
// overshoot here. Returns TRUE only if the position really moved.
BOOL SPanel::OnScroll(BOOL bVertical, UINT uCode, int nPos)
{
    const SCROLLINFO& si = BarOf(bVertical).si;
    const int line = GetScrollLineSize(bVertical);
    // With no page size set, a page step falls back to one line.
    const int page = si.nPage > 0 ? int(si.nPage) : line;
    int pos = si.nPos;
    switch (uCode) {
    case SB_LINEUP:
        pos -= line;
        break;
    case SB_LINEDOWN:
        pos += line;
        break;
    case SB_PAGEUP:
        pos -= page;
        break;
    case SB_PAGEDOWN:
        pos += page;
        break;
    case SB_TOP:
        pos = si.nMin;
        break;
    case SB_BOTTOM:
        pos = GetScrollMaxPos(bVertical);
        break;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION:
        pos = nPos;
        break;
    default:
        return FALSE;  // SB_ENDSCROLL
    }
    return SetScrollPos(bVertical, pos, TRUE);
}

void SPanel::OnScrollPosChanged(BOOL, int)
{
    // GetChildrenLayoutRect depends on the position, so the children have to be placed again after
    // every move.
    if (GetFirstChild()) UpdateChildrenPosition();
    Invalidate();
}

void SPanel::InvalidateBar(BOOL bVertical)
{
    const CRect rc = GetScrollBarRect(bVertical);
    if (!rc.IsRectEmpty()) InvalidateRect(rc);
}

// Does one step for the held part: once at the press and again on each repeat tick. The thumb has
// no step, as it follows WM_MOUSEMOVE.
void SPanel::StepPressedPart()
{
    const BOOL vert = m_bPressVert;
    switch (m_pressPart) {
    case ScrollBarPart::LineUp:
        OnScroll(vert, SB_LINEUP, 0);
        break;
    case ScrollBarPart::LineDown:
        OnScroll(vert, SB_LINEDOWN, 0);
        break;
    case ScrollBarPart::Rail: {
        // Page towards the pointer until the thumb is under it.
        const CRect thumb = GetSbPartRect(vert, ScrollBarPart::Thumb);
        const int at = vert ? m_ptLast.y : m_ptLast.x;
        const int start = vert ? thumb.top : thumb.left, end = vert ? thumb.bottom : thumb.right;
        // The direction of the press holds, so the thumb stops under the
        // pointer instead of swinging back and forth.
        if (thumb.IsRectEmpty()) break;
        // For example, after a press below the thumb a page may carry it past the pointer; the
        // pointer is then above it, but m_bRailUp is false and nothing more happens.
        if (m_bRailUp && at < start)
            OnScroll(vert, SB_PAGEUP, 0);
        else if (!m_bRailUp && at >= end)
            OnScroll(vert, SB_PAGEDOWN, 0);
        break;
    }
    case ScrollBarPart::Thumb:
        break;
    }
}

void SPanel::EndPress()
{
    if (!m_bPressed) return;
    const BOOL vert = m_bPressVert;
    // Cleared before the timer and the capture are released, so a nested call returns at once.
    m_bPressed = false;
    KillTimer(kScrollRepeatTimer);
    ReleaseCapture();
    // From here on the thumb is drawn at the real position again, so the tracked one must not keep
    // an old drag value.
    BarOf(vert).si.nTrackPos = BarOf(vert).si.nPos;
    InvalidateBar(vert);
}

// Disabled comes before pushed, and pushed before hover. The rail looks hovered while the pointer
// is anywhere on its bar, whereas the thumb and the arrows do so only when the pointer is on them.
int SPanel::PartState(BOOL bVertical, ScrollBarPart part) const
{
    if (!CanScroll(bVertical) || IsDisabled(true)) return kStateDisabled;
    const bool vert = bVertical != FALSE;
    if (m_bPressed && m_bPressVert == vert && m_pressPart == part) return kStatePushed;
    if (m_bHoverOnBar && m_bHoverVert == vert && (m_hoverPart == part || part == ScrollBarPart::Rail))
        return kStateHover;
    return kStateNormal;
}

// ---------------------------------------------------------------------------
// painting

void SPanel::DrawScrollBars(IRenderTarget* rt)
{
    if (!rt || (!m_vert.shown && !m_horz.shown)) return;
    ISkinObj* skin = m_pSbSkin;
    if (!skin) {
        // The built-in skin is made on first use and made again when the scale has changed since.
        if (!m_pDefaultSkin || m_pDefaultSkin->GetScale() != GetScale())
            m_pDefaultSkin.Attach(SSkinScrollbar::CreateDefault(GetScale()));
        skin = m_pDefaultSkin;
    }
    auto* sb = dynamic_cast<SSkinScrollbar*>(skin);
    for (BOOL vert : {TRUE, FALSE}) {
        const CRect bar = GetScrollBarRect(vert);
        if (bar.IsRectEmpty()) continue;
        if (!sb) {
            // Any other skin serves as the thumb's look.
            const CRect thumb = GetSbPartRect(vert, ScrollBarPart::Thumb);
            if (!thumb.IsRectEmpty()) skin->DrawByState(rt, thumb, PartState(vert, ScrollBarPart::Thumb));
            continue;
        }
        // The rail is painted over the whole bar first; the arrows and the thumb go on top of it.
        sb->DrawPart(rt, bar, ScrollBarPart::Rail, PartState(vert, ScrollBarPart::Rail), vert != FALSE);
        for (ScrollBarPart p : {ScrollBarPart::LineUp, ScrollBarPart::LineDown, ScrollBarPart::Thumb}) {
            const CRect rc = GetSbPartRect(vert, p);
            if (!rc.IsRectEmpty()) sb->DrawPart(rt, rc, p, PartState(vert, p), vert != FALSE);
        }
    }
    // Only a scroll bar skin can draw a rail piece, so with any other skin the corner is left
    // unpainted.
    if (m_vert.shown && m_horz.shown && sb) {
        const CRect base = GetClientRectWithBars();
        const int w = GetSbWidth();
        const CRect corner(base.right - w, base.bottom - w, base.right, base.bottom);
        sb->DrawPart(rt, corner, ScrollBarPart::Rail, kStateNormal, true);
    }
}

// ---------------------------------------------------------------------------
// attributes and messages

void SPanel::SetSbSkin(const SStringW& name)
{
    // The name is kept because the skin is fetched for one scale; OnScaleChanged looks it up again
    // by this name. An empty name drops the skin, and painting goes back to the built-in one.
    m_strSbSkin = name;
    SUiContext* ctx = SUiContext::Current();
    m_pSbSkin = ctx && !name.IsEmpty() ? ctx->Skins().GetSkin(name, GetScale()) : nullptr;
}

void SPanel::OnScaleChanged(int scale)
{
    SWindow::OnScaleChanged(scale);
    if (!m_strSbSkin.IsEmpty()) SetSbSkin(m_strSbSkin);
}

// The result also steers the update: S_OK asks for a new layout, S_FALSE only for a redraw, and
// neither happens while loading. A value that does not parse returns before the "set" flag is
// raised, so an unset width or arrow size keeps its default rule.
HRESULT SPanel::SetAttribute(const SStringW& name, const SStringW& value, bool loading)
{
    HRESULT hr;
    if (name.EqualsNoCase(L"sbSkin")) {
        SetSbSkin(value);
        hr = S_OK;
    } else if (name.EqualsNoCase(L"sbWid") || name.EqualsNoCase(L"sbWidth")) {
        if (!ResolveSizeValue(value, &m_sbWid)) return E_INVALIDARG;
        m_bSbWidSet = true;
        hr = S_OK;
    } else if (name.EqualsNoCase(L"sbArrowSize")) {
        if (!ResolveSizeValue(value, &m_sbArrowSize)) return E_INVALIDARG;
        m_bSbArrowSet = true;
        hr = S_OK;
    } else if (name.EqualsNoCase(L"sbMargin")) {
        if (!ParseLayoutRect(value.view(), m_sbMargin)) return E_INVALIDARG;
        hr = S_OK;
    } else if (name.EqualsNoCase(L"scrollSpeed")) {
        if (!ResolveSizeValue(value, &m_scrollSpeed)) return E_INVALIDARG;
        hr = S_FALSE;
    } else if (name.EqualsNoCase(L"sbShow")) {
        SStringW v(value);
        v.Trim().MakeLower();
        int bars = SSB_NULL;
        if (v == L"vert" || v == L"vertical" || v == L"2")
            bars = SSB_VERT;
        else if (v == L"horz" || v == L"horizontal" || v == L"1")
            bars = SSB_HORZ;
        else if (v == L"both" || v == L"3")
            bars = SSB_BOTH;
        // Both bars are hidden first, so the value names the full set of shown bars; a word that
        // is not recognised leaves none.
        SetBarVisibleNoLayout(SSB_BOTH, false);
        SetBarVisibleNoLayout(bars, true);
        hr = S_OK;
    } else if (name.EqualsNoCase(L"sbEnable")) {
        EnableScrollBar(SSB_BOTH, ParseBool(value.view()));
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

BOOL SPanel::ProcessSwndMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lResult)
{
    // The bars see each message first, so a press on a bar never goes on to the base window's
    // handling.
    if (HandleScrollBarMessage(uMsg, wParam, lParam, lResult)) return TRUE;
    return SWindow::ProcessSwndMessage(uMsg, wParam, lParam, lResult);
}

// Returns true when the bars have used up the message and false to let the base window have it as
// well.
bool SPanel::HandleScrollBarMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lResult)
{
    lResult = 0;
    switch (uMsg) {
    case WM_NCPAINT: {
        // In this kit wParam carries the render target, not the update region that Windows would
        // send.
        auto* rt = reinterpret_cast<IRenderTarget*>(wParam);
        if (m_pNcSkin && rt) m_pNcSkin->DrawByState(rt, GetWindowRect(), GetStateIndex());
        DrawScrollBars(rt);
        return true;
    }
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
        const CPoint pt = PointFromLParam(lParam);
        BOOL vert = TRUE;
        ScrollBarPart part = ScrollBarPart::Rail;
        if (!HitTestScrollBar(pt, &vert, &part)) return false;
        if (IsFocusable()) SetFocus();
        // A press on a bar that cannot scroll is still swallowed, after the panel has taken the
        // focus.
        if (!CanScroll(vert)) return true;
        m_bPressed = true;
        m_bPressVert = vert != FALSE;
        m_pressPart = part;
        m_ptPress = m_ptLast = pt;
        // With the capture, moves and the button release still arrive when the pointer leaves the
        // bar.
        SetCapture();
        if (part == ScrollBarPart::Thumb) {
            const CRect thumb = GetSbPartRect(vert, part);
            // Remembers where on the thumb it was grabbed, so it does not jump to the pointer:
            // grabbed 10 pixels below its top, the thumb keeps its top 10 pixels above the pointer
            // during the drag.
            m_nDragOffset = vert ? pt.y - thumb.top : pt.x - thumb.left;
            BarOf(vert).si.nTrackPos = BarOf(vert).si.nPos;
        } else {
            m_bRepeatFast = false;
            const CRect thumb = GetSbPartRect(vert, ScrollBarPart::Thumb);
            // The direction is fixed before the first step, since that step already moves the
            // thumb.
            m_bRailUp = vert ? pt.y < thumb.top : pt.x < thumb.left;
            StepPressedPart();
            // The first wait uses the delay value; the first tick then switches the timer to the
            // repeat interval.
            SetTimer(kScrollRepeatTimer, kRepeatDelayMs);
        }
        InvalidateBar(vert);
        return true;
    }
    case WM_MOUSEMOVE: {
        const CPoint pt = PointFromLParam(lParam);
        // Stored on every move, because the repeat timer has no pointer position of its own and
        // tests this one.
        m_ptLast = pt;
        BOOL vert = TRUE;
        ScrollBarPart part = ScrollBarPart::Rail;
        const bool on = HitTestScrollBar(pt, &vert, &part);
        if (on != m_bHoverOnBar || (on && ((vert != FALSE) != m_bHoverVert || part != m_hoverPart))) {
            // The bar the pointer leaves is repainted with the old hover values and the new one
            // after they change, so moving from one bar to the other refreshes both.
            if (m_bHoverOnBar) InvalidateBar(m_bHoverVert);
            m_bHoverOnBar = on;
            m_bHoverVert = vert != FALSE;
            m_hoverPart = part;
            if (on) InvalidateBar(vert);
        }
        // With no press going on, a move counts as handled only while it is over a bar.
        if (!m_bPressed) return on;
        if (!(wParam & MK_LBUTTON)) {
            // The button came up where we did not see it (capture taken away).
            EndPress();
            return true;
        }
        if (m_pressPart == ScrollBarPart::Thumb) {
            const BOOL pv = m_bPressVert;
            const CRect rail = RailRect(pv);
            // Where the thumb's leading edge should be, measured from the start of the rail.
            const int offset = (pv ? pt.y - rail.top : pt.x - rail.left) - m_nDragOffset;
            const int pos = PosFromThumbOffset(pv, offset);
            if (pos != BarOf(pv).si.nTrackPos || pos != BarOf(pv).si.nPos) {
                // Set before OnScroll, since ThumbGeometry draws a dragged thumb from the tracked
                // position.
                BarOf(pv).si.nTrackPos = pos;
                OnScroll(pv, SB_THUMBTRACK, pos);
                InvalidateBar(pv);
            }
        }
        return true;
    }
    case WM_LBUTTONUP: {
        if (!m_bPressed) return false;
        const BOOL vert = m_bPressVert;
        const bool thumb = m_pressPart == ScrollBarPart::Thumb;
        // Read before EndPress, which sets the tracked position back to the current one.
        const int track = BarOf(vert).si.nTrackPos;
        EndPress();
        if (thumb) OnScroll(vert, SB_THUMBPOSITION, track);
        OnScroll(vert, SB_ENDSCROLL, 0);
        return true;
    }
    case WM_MOUSELEAVE:
        if (m_bHoverOnBar) {
            m_bHoverOnBar = false;
            InvalidateBar(m_bHoverVert);
        }
        return false;
    case WM_MOUSEWHEEL: {
        BOOL vert;
        // The vertical bar has first claim on the wheel; the horizontal one gets it only when the
        // vertical cannot scroll. If neither can, the message stays unhandled.
        if (CanScroll(TRUE))
            vert = TRUE;
        else if (CanScroll(FALSE))
            vert = FALSE;
        else
            return false;
        // One line is scrolled per full 120: three messages of 50 add up to 150, which scrolls one
        // line and leaves 30 for the next message.
        m_nWheelRemainder += GET_WHEEL_DELTA_WPARAM(wParam);
        // A fine-grained wheel adds up to whole notches.
        while (m_nWheelRemainder >= WHEEL_DELTA) {
            OnScroll(vert, SB_LINEUP, 0);
            m_nWheelRemainder -= WHEEL_DELTA;
        }
        while (m_nWheelRemainder <= -WHEEL_DELTA) {
            OnScroll(vert, SB_LINEDOWN, 0);
            m_nWheelRemainder += WHEEL_DELTA;
        }
        return true;
    }
    case WM_TIMER: {
        if (wParam != kScrollRepeatTimer) return false;
        // A tick with no repeating part held is a leftover, so the timer is stopped here.
        if (!m_bPressed || m_pressPart == ScrollBarPart::Thumb) {
            KillTimer(kScrollRepeatTimer);
            return true;
        }
        if (!m_bRepeatFast) {
            m_bRepeatFast = true;
            SetTimer(kScrollRepeatTimer, kRepeatIntervalMs);
        }
        // Repeats only while the pointer stays on the pressed part.
        BOOL vert = TRUE;
        ScrollBarPart part = ScrollBarPart::Rail;
        // When the pointer slides off, the timer keeps running, so the steps resume once it
        // returns. A rail press also stops here as soon as the thumb arrives under the pointer,
        // because the part hit is then the thumb.
        if (HitTestScrollBar(m_ptLast, &vert, &part) && (vert != FALSE) == m_bPressVert && part == m_pressPart)
            StepPressedPart();
        return true;
    }
    case WM_DESTROY:
        // Only the flag is dropped, with no repaint of a window that is going away; returning
        // false lets the base window do its own cleanup.
        m_bPressed = false;
        return false;
    default:
        return false;
    }
}

}  // namespace SOUI
