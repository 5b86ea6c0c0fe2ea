/*
 * Draws shapes, bitmaps and text into a bitmap of premultiplied pixels that is also selected into
 * a memory DC, so that GDI users and direct pixel writes share one surface. Callers give logical
 * coordinates; the viewport origin is added once, and clipping and pixel work then happen in
 * device coordinates. Drawing is cut into the rectangles of the top clip level before it reaches
 * the pixel routines. Text is first drawn by GDI into a scratch bitmap, which then serves as a
 * coverage mask for the text colour. Pending GDI output has to be flushed before pixels are
 * touched directly.
 */
#include "kit/render/SRenderTarget.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <cwchar>
#include <memory>

#include "base/Handles.h"
#include "kit/render/Coverage.h"
#include "kit/render/SRegion.h"
#include "kit/render/TextLayout.h"

namespace SOUI {
namespace {

// Colours here carry alpha in the top byte, so 0x80FF0000 gives 0x80, while a plain RGB() value
// gives 0 and counts as fully transparent.
constexpr BYTE AlphaOf(COLORREF cr)
{
    return BYTE(cr >> 24);
}

}  // namespace

SRenderTarget::SRenderTarget(IRenderFactory* factory, int w, int h) : m_factory(factory)
{
    // The surface and the DCs must exist before Resize, which initialises the one and selects it
    // into the other.
    m_surface.Attach(new SBitmap(factory));
    m_dc.reset(::CreateCompatibleDC(nullptr));
    m_scratchDC.reset(::CreateCompatibleDC(nullptr));
    if (m_dc) {
        ::SetBkMode(m_dc.get(), TRANSPARENT);
        // The DC's original font is kept so that the destructor can put it back before the DC
        // goes.
        m_dcOldFont = ::SelectObject(m_dc.get(), CurrentHFont());
    }
    if (m_scratchDC) {
        ::SetBkMode(m_scratchDC.get(), TRANSPARENT);
        m_scratchOldFont = ::SelectObject(m_scratchDC.get(), CurrentHFont());
    }
    // Without m_dc, later calls to Resize, GetDC, DrawTextEx and MeasureText refuse to work.
    if (FAILED(Resize(CSize(std::max(w, 0), std::max(h, 0))))) {
        m_dc.reset();
    }
}

// Puts the original objects back before each DC is deleted, because GDI does not delete a bitmap
// that is still selected. The scratch bitmap is therefore freed after its DC.
SRenderTarget::~SRenderTarget()
{
    for (ClipLevel& c : m_clips) DropRgn(c);
    if (m_dc) {
        if (m_dcOldBitmap) ::SelectObject(m_dc.get(), m_dcOldBitmap);
        if (m_dcOldFont) ::SelectObject(m_dc.get(), m_dcOldFont);
        m_dc.reset();
    }
    if (m_scratchDC) {
        if (m_scratchOld) ::SelectObject(m_scratchDC.get(), m_scratchOld);
        if (m_scratchOldFont) ::SelectObject(m_scratchDC.get(), m_scratchOldFont);
        m_scratchDC.reset();
    }
    m_scratch.reset();
}

// Replaces the surface's pixels and drops every pushed clip level. A zero width or height is
// accepted, a negative one is not.
HRESULT SRenderTarget::Resize(SIZE sz)
{
    if (sz.cx < 0 || sz.cy < 0 || !m_dc) return E_INVALIDARG;
    // The old bitmap must leave the DC before Init replaces it.
    if (m_dcOldBitmap) {
        ::SelectObject(m_dc.get(), m_dcOldBitmap);
        m_dcOldBitmap = nullptr;
    }
    HRESULT hr = m_surface->Init(sz.cx, sz.cy, nullptr);
    // Done even when Init reported failure, as long as the surface has a bitmap.
    if (m_surface->GetBitmap()) m_dcOldBitmap = ::SelectObject(m_dc.get(), m_surface->GetBitmap());
    ResetClip();
    return hr;
}

// Leaves exactly one level, which covers the whole surface and which PopClip refuses to remove. An
// empty surface gets a level without rectangles, so nothing is drawn.
void SRenderTarget::ResetClip()
{
    for (ClipLevel& c : m_clips) DropRgn(c);
    m_depth = 0;
    ClipLevel& base = NewLevel();
    const CRect all(0, 0, m_surface->Width(), m_surface->Height());
    if (!all.IsRectEmpty()) base.rects.push_back(all);
    base.box = all.IsRectEmpty() ? CRect() : all;
}

// Works on a const level because the region is only a cached form of its rectangles; TopRgn builds
// it again when needed.
void SRenderTarget::DropRgn(const ClipLevel& level)
{
    level.rgn.reset();
}

// Returns an emptied level on top of the stack; the caller fills in its rectangles and then calls
// FinishLevel. Growing the vector can move every level, so references taken before this call must
// not be used after it.
SRenderTarget::ClipLevel& SRenderTarget::NewLevel()
{
    // Popped levels stay in the vector, so that their rectangle lists keep
    // their storage and a push in the paint loop allocates nothing.
    if (m_depth == m_clips.size()) m_clips.emplace_back();
    ClipLevel& level = m_clips[m_depth++];
    level.rects.clear();
    level.box.SetRectEmpty();
    level.rgn.reset();
    return level;
}

// The box has to match the rectangles exactly: ForEachClipped rejects by it, and with one
// rectangle uses it in that rectangle's place.
void SRenderTarget::FinishLevel(ClipLevel& level)
{
    CRect box;
    for (const RECT& r : level.rects) box.UnionRect(box, r);
    level.box = box;
}

// Builds the region on first use, so plain rectangle clips cost no GDI object until GDI needs one.
// The handle is lent, in device coordinates, and lasts only as long as the level.
HRGN SRenderTarget::TopRgn() const
{
    const ClipLevel& top = Top();
    if (!top.rgn) top.rgn.reset(RectsToRegion(top.rects));
    return top.rgn.get();
}

// The caller owns the returned region, which can be null if GDI fails.
HRGN SRenderTarget::RectsToRegion(const std::vector<RECT>& rects)
{
    // An empty region clips everything away, whereas a null one given to SelectClipRgn would
    // remove the clip.
    if (rects.empty()) return ::CreateRectRgn(0, 0, 0, 0);
    if (rects.size() == 1) return ::CreateRectRgnIndirect(&rects.front());
    // The header is followed directly by the rectangles: three of them need 32 + 3 * 16 = 80
    // bytes.
    std::vector<BYTE> buf(sizeof(RGNDATAHEADER) + rects.size() * sizeof(RECT));
    auto* data = reinterpret_cast<RGNDATA*>(buf.data());
    data->rdh.dwSize = sizeof(RGNDATAHEADER);
    data->rdh.iType = RDH_RECTANGLES;
    data->rdh.nCount = DWORD(rects.size());
    data->rdh.nRgnSize = DWORD(rects.size() * sizeof(RECT));
    CRect box;
    for (const RECT& r : rects) box.UnionRect(box, r);
    data->rdh.rcBound = box;
    std::memcpy(data->Buffer, rects.data(), rects.size() * sizeof(RECT));
    return ::ExtCreateRegion(nullptr, DWORD(buf.size()), data);
}

// Moves the origin for later calls only. Clip levels already pushed are held in device coordinates
// and stay where they are.
void SRenderTarget::OffsetViewportOrg(int dx, int dy, LPPOINT oldOrg)
{
    if (oldOrg) *oldOrg = m_org;
    m_org.Offset(dx, dy);
}

// The view holds a raw pointer to the surface's bits, so it must not be kept across a Resize.
pixel::Surface SRenderTarget::Surface() const
{
    pixel::Surface s;
    s.bits = static_cast<uint32_t*>(m_surface->LockPixelBits());
    s.width = m_surface->Width();
    s.height = m_surface->Height();
    return s;
}

// GDI may batch its drawing, so unfinished output could otherwise land on top of pixels written
// later by hand.
void SRenderTarget::FlushGdi() const
{
    ::GdiFlush();
}

// With the origin at (10, 20), the rectangle (0, 0, 5, 5) becomes (10, 20, 15, 25).
CRect SRenderTarget::ToDevice(LPCRECT rc) const
{
    CRect r(*rc);
    r.OffsetRect(m_org);
    return r;
}

// Replaces out with the region's rectangles, each shifted by (dx, dy). A region that cannot be
// read gives an empty list.
void SRenderTarget::ReadRegion(HRGN rgn, int dx, int dy, std::vector<RECT>& out) const
{
    out.clear();
    // The first call only asks for the size in bytes; the second fills the buffer.
    const DWORD size = ::GetRegionData(rgn, 0, nullptr);
    if (size == 0) return;
    // The buffer only grows, so repeated reads reuse its storage.
    if (m_rgnData.size() < size) m_rgnData.resize(size);
    auto* data = reinterpret_cast<RGNDATA*>(m_rgnData.data());
    if (::GetRegionData(rgn, size, data) == 0) return;
    const RECT* r = reinterpret_cast<const RECT*>(data->Buffer);
    out.assign(r, r + data->rdh.nCount);
    if (dx || dy) {
        for (RECT& x : out) ::OffsetRect(&x, dx, dy);
    }
}

// Calls f for each part of a device rectangle that the top clip lets through. The clip's
// rectangles do not overlap, so each pixel is visited once and translucent colours are not blended
// twice.
template <class F> void SRenderTarget::ForEachClipped(const RECT& rc, F&& f) const
{
    if (!m_surface->GetPixelBits()) return;
    const ClipLevel& top = Top();
    CRect part;
    if (top.rects.size() == 1) {
        if (part.IntersectRect(rc, top.box)) f(part);
        return;
    }
    // A rectangle outside the box cannot meet any piece, which saves the walk through a complex
    // clip.
    if (!CRect().IntersectRect(rc, top.box)) return;
    for (const RECT& r : top.rects) {
        if (part.IntersectRect(rc, r)) f(part);
    }
}

// Takes ownership of deviceRgn and changes it. When it is null no level is pushed, so the caller
// must not pop one.
HRESULT SRenderTarget::PushClipGdi(HRGN deviceRgn, UINT mode)
{
    if (!deviceRgn) return E_OUTOFMEMORY;
    // The current clip comes first, which matters for RGN_DIFF: the result is the clip minus the
    // new shape. It must also be read before NewLevel changes the top.
    if (mode != RGN_COPY) ::CombineRgn(deviceRgn, TopRgn(), deviceRgn, int(mode));
    // The other modes can only shrink the current clip, which already lies within the surface.
    if (mode == RGN_COPY || mode == RGN_OR || mode == RGN_XOR) {
        // What may reach past the surface is still limited to it.
        const CRect all(0, 0, m_surface->Width(), m_surface->Height());
        const base::UniqueRegion surface(::CreateRectRgnIndirect(&all));
        ::CombineRgn(deviceRgn, deviceRgn, surface.get(), RGN_AND);
    }
    ClipLevel& level = NewLevel();
    ReadRegion(deviceRgn, 0, 0, level.rects);
    // Set after NewLevel, which clears the cached region; TopRgn then has nothing to rebuild.
    level.rgn.reset(deviceRgn);
    FinishLevel(level);
    return S_OK;
}

// Intersecting and replacing are done on rectangles alone; the other modes need GDI's region
// arithmetic.
HRESULT SRenderTarget::PushClipRect(LPCRECT rc, UINT mode)
{
    if (!rc) return E_INVALIDARG;
    const CRect d = ToDevice(rc);
    if (mode != RGN_AND && mode != RGN_COPY) return PushClipGdi(::CreateRectRgnIndirect(&d), mode);
    // An index, not a reference, since NewLevel may move the levels in memory.
    const size_t below = m_depth - 1;
    ClipLevel& level = NewLevel();
    CRect part;
    if (mode == RGN_COPY) {
        // RGN_COPY ignores the level below, but not the surface's edges.
        if (part.IntersectRect(d, CRect(0, 0, m_surface->Width(), m_surface->Height()))) level.rects.push_back(part);
    } else {
        const ClipLevel& top = m_clips[below];
        if (CRect().IntersectRect(d, top.box)) {
            for (const RECT& r : top.rects) {
                // A clip piece (0, 0, 100, 100) and a new rectangle (50, 50, 150, 150) leave (50,
                // 50, 100, 100).
                if (part.IntersectRect(d, r)) level.rects.push_back(part);
            }
        }
    }
    // A level is pushed even when nothing is left of the clip, so every successful push still
    // needs its pop.
    FinishLevel(level);
    return S_OK;
}

HRESULT SRenderTarget::PushClipRegion(const IRegion* rgn, UINT mode)
{
    if (!rgn) return E_INVALIDARG;
    if (mode != RGN_AND) {
        // PushClipGdi consumes and alters the region it gets, so the caller's region is copied and
        // moved to device coordinates first.
        HRGN copy = ::CreateRectRgn(0, 0, 0, 0);
        ::CombineRgn(copy, rgn->GetRegion(), nullptr, RGN_COPY);
        ::OffsetRgn(copy, m_org.x, m_org.y);
        return PushClipGdi(copy, mode);
    }
    // Disjoint pieces intersected with disjoint pieces stay disjoint.
    ReadRegion(rgn->GetRegion(), m_org.x, m_org.y, m_rgnRects);
    const size_t below = m_depth - 1;
    ClipLevel& level = NewLevel();
    const ClipLevel& top = m_clips[below];
    CRect part;
    // Each region piece is cut against each clip piece; the box test skips pieces that cannot meet
    // any.
    for (const RECT& a : m_rgnRects) {
        if (!CRect().IntersectRect(a, top.box)) continue;
        for (const RECT& b : top.rects) {
            if (part.IntersectRect(a, b)) level.rects.push_back(part);
        }
    }
    FinishLevel(level);
    return S_OK;
}

// Refuses to remove the base level. The popped level gives up its region but keeps its rectangle
// storage for the next push.
HRESULT SRenderTarget::PopClip()
{
    if (m_depth <= 1) return E_UNEXPECTED;
    DropRgn(m_clips[--m_depth]);
    return S_OK;
}

// Pops down to the given depth; zero or a negative depth stops at the base level, and a depth
// above the current one changes nothing.
void SRenderTarget::RestoreClip(int depth)
{
    while (int(m_depth) > std::max(depth, 1)) PopClip();
}

HRESULT SRenderTarget::GetClipBox(LPRECT rc) const
{
    if (!rc) return E_INVALIDARG;
    CRect box = Top().box;
    // Moves the box back to logical coordinates, except an empty one, which is reported as all
    // zeros.
    if (!box.IsRectEmpty()) box.OffsetRect(-m_org.x, -m_org.y);
    *rc = box;
    return S_OK;
}

// The caller receives its own copy in logical coordinates and must release it; later clip changes
// do not reach it.
HRESULT SRenderTarget::GetClipRegion(IRegion** ppRgn) const
{
    if (!ppRgn) return E_INVALIDARG;
    auto* rgn = new SRegion();
    ::CombineRgn(rgn->GetRegion(), TopRgn(), nullptr, RGN_COPY);
    ::OffsetRgn(rgn->GetRegion(), -m_org.x, -m_org.y);
    *ppRgn = rgn;
    return S_OK;
}

// Falls back to a stock font, which needs no deleting, when no font is selected or the selected
// one has no handle.
HFONT SRenderTarget::CurrentHFont() const
{
    if (m_font && m_font->GetFont()) return m_font->GetFont();
    return static_cast<HFONT>(::GetStockObject(DEFAULT_GUI_FONT));
}

// Both DCs must hold the same font, because text is measured in m_dc and drawn in m_scratchDC.
void SRenderTarget::SelectFontIntoDCs()
{
    const HFONT font = CurrentHFont();
    if (m_dc) ::SelectObject(m_dc.get(), font);
    if (m_scratchDC) ::SelectObject(m_scratchDC.get(), font);
    m_metricsValid = false;
}

// Reads the metrics once per font; selecting a font or returning the DC makes the stored copy
// invalid.
const TEXTMETRICW& SRenderTarget::Metrics()
{
    if (!m_metricsValid) {
        ::GetTextMetricsW(m_dc.get(), &m_metrics);
        m_metricsValid = true;
    }
    return m_metrics;
}

HRESULT SRenderTarget::SelectFont(IFont* font, IFont** oldFont)
{
    // The old font gets a reference for the caller before m_font lets go of its own. It may be
    // null.
    if (oldFont) {
        *oldFont = m_font;
        if (*oldFont) (*oldFont)->AddRef();
    }
    m_font = font;
    SelectFontIntoDCs();
    return S_OK;
}

// Only stores the colour, alpha included; GetDC and DrawTextEx apply it when they run.
COLORREF SRenderTarget::SetTextColor(COLORREF cr)
{
    return std::exchange(m_textColor, cr);
}

// Lends the DC with the current clip, origin and text colour set, the colour without its alpha
// byte. Clip or origin changes made afterwards do not reach the DC until the next call, and each
// successful call needs a ReleaseDC.
HDC SRenderTarget::GetDC(UINT)
{
    if (!m_dc) return nullptr;
    ++m_dcOut;
    ::SelectClipRgn(m_dc.get(), TopRgn());
    ::SetViewportOrgEx(m_dc.get(), m_org.x, m_org.y, nullptr);
    ::SetTextColor(m_dc.get(), m_textColor & 0x00FFFFFF);
    ::SetBkMode(m_dc.get(), TRANSPARENT);
    return m_dc.get();
}

void SRenderTarget::ReleaseDC(HDC dc)
{
    // A foreign DC or a release without a matching GetDC is ignored.
    if (dc != m_dc.get() || m_dcOut == 0) return;
    // Loans can nest, so the DC's state is reset only when the last one ends. Measuring uses this
    // same DC and needs the kit's font back, whatever the borrower selected.
    if (--m_dcOut == 0) {
        ::GdiFlush();
        ::SelectClipRgn(m_dc.get(), nullptr);
        ::SetViewportOrgEx(m_dc.get(), 0, 0, nullptr);
        ::SelectObject(m_dc.get(), CurrentHFont());
        m_metricsValid = false;
    }
}

HRESULT SRenderTarget::FillSolidRect(LPCRECT rc, COLORREF cr)
{
    if (!rc) return E_INVALIDARG;
    const uint32_t pm = pixel::PremultiplyColor(cr);
    // A premultiplied colour of zero is fully transparent, and blending it would change nothing.
    if (pm == 0) return S_OK;
    FlushGdi();
    const pixel::Surface s = Surface();
    ForEachClipped(ToDevice(rc), [&](const RECT& r) { pixel::Fill(s, r, pm); });
    return S_OK;
}

// Overwrites pixels instead of blending, so a transparent colour is not skipped here: it is how an
// area is cleared.
HRESULT SRenderTarget::ClearRect(LPCRECT rc, COLORREF cr)
{
    if (!rc) return E_INVALIDARG;
    const uint32_t pm = pixel::PremultiplyColor(cr);
    FlushGdi();
    const pixel::Surface s = Surface();
    ForEachClipped(ToDevice(rc), [&](const RECT& r) { pixel::FillCopy(s, r, pm); });
    return S_OK;
}

HRESULT SRenderTarget::FillRegion(const IRegion* rgn, COLORREF cr)
{
    if (!rgn) return E_INVALIDARG;
    const uint32_t pm = pixel::PremultiplyColor(cr);
    if (pm == 0) return S_OK;
    ReadRegion(rgn->GetRegion(), m_org.x, m_org.y, m_rgnRects);
    FlushGdi();
    const pixel::Surface s = Surface();
    // The region's pieces do not overlap, so filling them one by one blends each pixel once.
    for (const RECT& part : m_rgnRects) ForEachClipped(part, [&](const RECT& r) { pixel::Fill(s, r, pm); });
    return S_OK;
}

HRESULT SRenderTarget::DrawRectangle(LPCRECT rc, COLORREF cr, int width)
{
    if (!rc) return E_INVALIDARG;
    const CRect r(*rc);
    if (r.IsRectEmpty() || width <= 0) return S_OK;
    // A pen wider than the rectangle is limited to its shorter side: for 10 x 4 and a width of 5,
    // w becomes 4.
    const int w = std::min<int>(width, std::min(r.Width(), r.Height()));
    // Four bands that do not overlap, so translucent colours stay even.
    const CRect bands[4] = {
        CRect(r.left, r.top, r.right, r.top + w),
        CRect(r.left, r.bottom - w, r.right, r.bottom),
        CRect(r.left, r.top + w, r.left + w, r.bottom - w),
        CRect(r.right - w, r.top + w, r.right, r.bottom - w),
    };
    // With no hole left the bands would overlap, so the whole is filled at once: 10 x 6 with w = 3
    // has 6 <= 6. For 10 x 8 with w = 2 the side bands are 4 high.
    if (r.Width() <= 2 * w || r.Height() <= 2 * w) return FillSolidRect(&r, cr);
    for (int i = 0; i < 4; ++i) {
        if (!bands[i].IsRectEmpty()) FillSolidRect(&bands[i], cr);
    }
    return S_OK;
}

// Makes the scratch bitmap at least w x h and clears that part. The contents last only until the
// next call, and a false result leaves any earlier bitmap in place.
bool SRenderTarget::PrepareScratch(int w, int h)
{
    if (w <= 0 || h <= 0 || !m_scratchDC) return false;
    if (w > m_scratchSize.cx || h > m_scratchSize.cy) {
        // Each dimension keeps its larger value, so 300 x 20 followed by 100 x 50 gives 300 x 50
        // and alternating sizes do not reallocate.
        const int nw = std::max<int>(w, m_scratchSize.cx), nh = std::max<int>(h, m_scratchSize.cy);
        void* bits = nullptr;
        HBITMAP dib = CreateDib32(nw, nh, &bits);
        if (!dib) return false;
        // The old bitmap must be out of the DC before the reset below deletes it.
        if (m_scratchOld) ::SelectObject(m_scratchDC.get(), m_scratchOld);
        m_scratch.reset(dib);
        m_scratchBits = static_cast<uint32_t*>(bits);
        m_scratchSize = CSize(nw, nh);
        m_scratchOld = ::SelectObject(m_scratchDC.get(), m_scratch.get());
    }
    ::GdiFlush();
    // Rows are a full bitmap width apart, but only the w pixels in use are cleared. Leftover text
    // would show up in the next mask.
    for (int y = 0; y < h; ++y) std::memset(m_scratchBits + size_t(y) * size_t(m_scratchSize.cx), 0, size_t(w) * 4);
    return true;
}

// Fills outer, less inner when one is given. The bounds are in device coordinates and must enclose
// the shape, since nothing outside them is drawn.
HRESULT SRenderTarget::FillConvex(const CRect& bounds, COLORREF cr, const pixel::ConvexShape& outer,
                                  const pixel::ConvexShape* inner)
{
    const uint32_t pm = pixel::PremultiplyColor(cr);
    if (pm == 0) return S_OK;
    FlushGdi();
    const pixel::Surface s = Surface();
    // The shapes are given in device coordinates.
    ForEachClipped(bounds, [&](const RECT& r) { pixel::FillShape(s, r, outer, inner, pm); });
    return S_OK;
}

HRESULT SRenderTarget::FillRoundRect(LPCRECT rc, POINT radius, COLORREF cr)
{
    if (!rc) return E_INVALIDARG;
    // Without a radius on both axes the corners are square, so a plain fill does.
    if (radius.x <= 0 || radius.y <= 0) return FillSolidRect(rc, cr);
    const CRect d = ToDevice(rc);
    const pixel::RoundRectShape shape(d.left, d.top, d.right, d.bottom, radius.x, radius.y);
    // Only the rows of the corners need coverage; the band between is solid.
    const LONG ry = std::min<LONG>(radius.y, d.Height() / 2);
    // A height of 100 and a radius of 8 give 8 rows at the top, 8 at the bottom and 84 solid rows
    // between them.
    const CRect top(d.left, d.top, d.right, d.top + ry), bottom(d.left, d.bottom - ry, d.right, d.bottom);
    CRect middle(d.left, d.top + ry, d.right, d.bottom - ry);
    FillConvex(top, cr, shape, nullptr);
    FillConvex(bottom, cr, shape, nullptr);
    if (middle.IsRectEmpty()) return S_OK;
    // FillSolidRect adds the origin itself, so the band goes back to logical coordinates to avoid
    // being shifted twice.
    middle.OffsetRect(-m_org.x, -m_org.y);
    return FillSolidRect(&middle, cr);
}

HRESULT SRenderTarget::FillEllipse(LPCRECT rc, COLORREF cr)
{
    if (!rc) return E_INVALIDARG;
    const CRect d = ToDevice(rc);
    const pixel::EllipseShape shape(d.left, d.top, d.right, d.bottom);
    return FillConvex(d, cr, shape, nullptr);
}

HRESULT SRenderTarget::DrawRoundRect(LPCRECT rc, POINT radius, COLORREF cr, int width)
{
    if (!rc) return E_INVALIDARG;
    if (radius.x <= 0 || radius.y <= 0) return DrawRectangle(rc, cr, width);
    if (width <= 0) return S_OK;
    const CRect d = ToDevice(rc);
    const pixel::RoundRectShape outer(d.left, d.top, d.right, d.bottom, radius.x, radius.y);
    // The inner radii shrink by the pen's width to keep the ring even: radius 8 and width 3 give
    // 5, while a width of 10 gives 0 and square inner corners.
    const pixel::RoundRectShape inner(d.left + width, d.top + width, d.right - width, d.bottom - width,
                                      std::max(0, int(radius.x) - width), std::max(0, int(radius.y) - width));
    return FillConvex(d, cr, outer, &inner);
}

HRESULT SRenderTarget::DrawEllipse(LPCRECT rc, COLORREF cr, int width)
{
    if (!rc) return E_INVALIDARG;
    if (width <= 0) return S_OK;
    const CRect d = ToDevice(rc);
    const pixel::EllipseShape outer(d.left, d.top, d.right, d.bottom);
    // Inset by the width on every side: a 40 x 20 ellipse with width 3 has a 34 x 14 hole.
    const pixel::EllipseShape inner(d.left + width, d.top + width, d.right - width, d.bottom - width);
    return FillConvex(d, cr, outer, &inner);
}

HRESULT SRenderTarget::DrawLine(POINT from, POINT to, COLORREF cr, int width)
{
    if (width <= 0) return S_OK;
    // Straight lines cover whole pixels, as GDI's: the end point is left out.
    if (from.y == to.y || from.x == to.x) {
        CRect r;
        if (from.y == to.y) {
            // A width of 3 at y = 10 covers rows 9 to 11; an even width puts its extra row below,
            // so 2 covers rows 10 and 11.
            const int top = from.y - (width - 1) / 2;
            r.SetRect(std::min(from.x, to.x), top, std::max(from.x, to.x), top + width);
        } else {
            const int left = from.x - (width - 1) / 2;
            r.SetRect(left, std::min(from.y, to.y), left + width, std::max(from.y, to.y));
        }
        return FillSolidRect(&r, cr);
    }
    // Otherwise a band of the pen's width between the two pixel centres.
    const double x0 = from.x + m_org.x + 0.5, y0 = from.y + m_org.y + 0.5;
    const double x1 = to.x + m_org.x + 0.5, y1 = to.y + m_org.y + 0.5;
    // Never zero here: two equal points take the straight branch above, where the rectangle is
    // empty and nothing is drawn.
    const double len = std::hypot(x1 - x0, y1 - y0);
    // The vector across the line, half the pen long. A step of (3, 4) with width 2 has length 5
    // and gives (-0.8, 0.6).
    const double nx = -(y1 - y0) / len * width / 2, ny = (x1 - x0) / len * width / 2;
    // The corners run round the band in order: along one side from start to end, then back along
    // the other.
    const pixel::PolygonShape band({{float(x0 + nx), float(y0 + ny)},
                                    {float(x1 + nx), float(y1 + ny)},
                                    {float(x1 - nx), float(y1 - ny)},
                                    {float(x0 - nx), float(y0 - ny)}});
    CRect bounds(int(std::floor(std::min(x0, x1))), int(std::floor(std::min(y0, y1))),
                 int(std::ceil(std::max(x0, x1))) + 1, int(std::ceil(std::max(y0, y1))) + 1);
    // The bounds follow the centre line, while the band reaches beyond it on both sides.
    bounds.InflateRect(width, width);
    return FillConvex(bounds, cr, band, nullptr);
}

// All bitmap drawing that blends ends here. The low 16 bits of expandMode choose how the source
// fills the destination, the high 16 bits the filter.
HRESULT SRenderTarget::StretchSource(LPCRECT dst, const pixel::Source& src, CSize srcSize, LPCRECT srcRect,
                                     UINT expandMode, BYTE alpha)
{
    if (!dst || alpha == 0) return S_OK;
    CRect s = srcRect ? CRect(*srcRect) : CRect(0, 0, srcSize.cx, srcSize.cy);
    // The source part is limited to the bitmap, so that no pixel outside it is read.
    s.IntersectRect(s, CRect(0, 0, srcSize.cx, srcSize.cy));
    CRect d(*dst);
    if (s.IsRectEmpty() || d.IsRectEmpty()) return S_OK;
    const UINT mode = expandMode & 0xFFFF;
    const int filter = int(expandMode >> 16);
    FlushGdi();
    const pixel::Surface surface = Surface();
    const CRect dev = ToDevice(&d);
    if (mode == EM_STRETCH) {
        // The whole destination is passed along with the clipped part, so the scale does not
        // depend on the clip.
        ForEachClipped(dev, [&](const RECT& r) { pixel::Stretch(surface, dev, r, src, s, filter, alpha); });
    } else if (mode == EM_TILE) {
        ForEachClipped(dev, [&](const RECT& r) { pixel::Tile(surface, dev, r, src, s, alpha); });
    } else {
        // Any other mode draws unscaled from the top left corner: a 20 x 20 source in a 50 x 10
        // destination covers 20 x 10.
        const CRect own(dev.TopLeft(), CSize(std::min(s.Width(), dev.Width()), std::min(s.Height(), dev.Height())));
        ForEachClipped(own, [&](const RECT& r) {
            // When the clip cuts 5 pixels from the left, reading starts 5 pixels further into the
            // source too.
            pixel::Blit(surface, r, src, s.left + (r.left - own.left), s.top + (r.top - own.top), alpha);
        });
    }
    return S_OK;
}

HRESULT SRenderTarget::DrawBitmap(LPCRECT dst, const IBitmap* bmp, int xSrc, int ySrc, BYTE alpha)
{
    if (!dst || !bmp) return E_INVALIDARG;
    // The source part has the destination's size, so the bitmap is drawn at its own scale.
    const CRect src(xSrc, ySrc, xSrc + (dst->right - dst->left), ySrc + (dst->bottom - dst->top));
    return DrawBitmapEx(dst, bmp, &src, EM_NULL, alpha);
}

HRESULT SRenderTarget::DrawBitmapEx(LPCRECT dst, const IBitmap* bmp, LPCRECT src, UINT expandMode, BYTE alpha)
{
    if (!dst || !bmp) return E_INVALIDARG;
    // A bitmap without pixels draws nothing, and that is not an error.
    if (!bmp->GetPixelBits()) return S_OK;
    const pixel::Source source{static_cast<const uint32_t*>(bmp->GetPixelBits()), bmp->Width()};
    return StretchSource(dst, source, bmp->Size(), src, expandMode, alpha);
}

// Cuts source and destination into three by three cells along the margins and draws each cell by
// itself. The borders keep their size unless the destination is too small for them.
HRESULT SRenderTarget::DrawBitmap9Patch(LPCRECT dst, const IBitmap* bmp, LPCRECT src, LPCRECT margins, UINT expandMode,
                                        BYTE alpha)
{
    if (!dst || !bmp) return E_INVALIDARG;
    const CRect s = src ? CRect(*src) : CRect(0, 0, bmp->Width(), bmp->Height());
    const CRect d(*dst);
    const CRect m = margins ? CRect(*margins) : CRect();
    if (d.IsRectEmpty() || s.IsRectEmpty()) return S_OK;
    // A destination narrower than the two borders shares it between them.
    auto split = [](int avail, int a, int b, int& outA, int& outB) {
        if (a + b <= avail) {
            outA = a, outB = b;
        } else {
            // For 30 pixels and borders of 20 and 40 the first gets 30 * 20 / 60 = 10. The product
            // is taken in 64 bits so that it cannot overflow.
            outA = a + b > 0 ? int(int64_t(avail) * a / (a + b)) : 0;
            // The second border takes the rest, so rounding leaves no gap between the two.
            outB = avail - outA;
        }
    };
    int dl, dr, dt, db;
    split(d.Width(), m.left, m.right, dl, dr);
    split(d.Height(), m.top, m.bottom, dt, db);
    const int sx[4] = {s.left, s.left + m.left, s.right - m.right, s.right};
    const int sy[4] = {s.top, s.top + m.top, s.bottom - m.bottom, s.bottom};
    // Neighbouring cells share these edges, so they neither overlap nor leave seams.
    const int dx[4] = {d.left, d.left + dl, d.right - dr, d.right};
    const int dy[4] = {d.top, d.top + dt, d.bottom - db, d.bottom};
    const UINT filter = expandMode & 0xFFFF0000;
    const UINT inner = (expandMode & 0xFFFF) == EM_TILE ? EM_TILE : EM_STRETCH;
    for (int row = 0; row < 3; ++row) {
        for (int col = 0; col < 3; ++col) {
            const CRect ps(sx[col], sy[row], sx[col + 1], sy[row + 1]);
            const CRect pd(dx[col], dy[row], dx[col + 1], dy[row + 1]);
            // A margin of zero, or a middle squeezed to nothing, makes an empty cell.
            if (ps.IsRectEmpty() || pd.IsRectEmpty()) continue;
            // Corners are never tiled; edges and centre follow the caller's mode, with everything
            // but EM_TILE treated as stretching.
            const bool corner = row != 1 && col != 1;
            DrawBitmapEx(&pd, bmp, &ps, (corner ? EM_STRETCH : inner) | filter, alpha);
        }
    }
    return S_OK;
}

// Copies pixels over the destination without scaling. The source position counts from the corner
// of the source's bitmap; the source's own origin plays no part.
HRESULT SRenderTarget::BitBlt(LPCRECT dst, IRenderTarget* src, int xSrc, int ySrc)
{
    if (!dst || !src) return E_INVALIDARG;
    IBitmap* bmp = src->GetCurrentBitmap();
    if (!bmp || !bmp->GetPixelBits()) return S_OK;
    // The source may have unfinished GDI drawing of its own, which must reach its bitmap before it
    // is read.
    FlushGdi();
    const pixel::Source source{static_cast<const uint32_t*>(bmp->GetPixelBits()), bmp->Width()};
    // Only the part that exists in the source is copied.
    CRect d = ToDevice(dst);
    // Where the source's bitmap would lie on this surface: for d.left = 100, xSrc = 10 and a
    // bitmap 40 wide it spans 90 to 130.
    const CRect avail(d.left - xSrc, d.top - ySrc, d.left - xSrc + bmp->Width(), d.top - ySrc + bmp->Height());
    if (!d.IntersectRect(d, avail)) return S_OK;
    // d has been cut by now, and source offsets must count from the uncut corner.
    const CRect dev = ToDevice(dst);
    const pixel::Surface surface = Surface();
    ForEachClipped(d, [&](const RECT& r) {
        pixel::BlitCopy(surface, r, source, xSrc + (r.left - dev.left), ySrc + (r.top - dev.top));
    });
    return S_OK;
}

HRESULT SRenderTarget::AlphaBlend(LPCRECT dst, IRenderTarget* src, LPCRECT srcRect, BYTE alpha)
{
    if (!dst || !src) return E_INVALIDARG;
    IBitmap* bmp = src->GetCurrentBitmap();
    if (!bmp || !bmp->GetPixelBits()) return S_OK;
    return DrawBitmapEx(dst, bmp, srcRect, MakeExpandMode(EM_STRETCH, kFilterLow), alpha);
}

// Turns the icon into premultiplied pixels and draws them as a bitmap, because GDI's own icon
// drawing does not keep the surface's alpha.
HRESULT SRenderTarget::DrawIconEx(int x, int y, HICON icon, int cx, int cy, UINT flags)
{
    if (!icon) return E_INVALIDARG;
    ICONINFO info = {};
    if (!::GetIconInfo(icon, &info)) return E_FAIL;
    // GetIconInfo hands out copies of both bitmaps.
    const base::UniqueBitmap colorBitmap(info.hbmColor);
    const base::UniqueBitmap maskBitmap(info.hbmMask);
    BITMAP bm = {};
    // The size is read from the mask, since a monochrome icon has no colour bitmap.
    if (!::GetObjectW(info.hbmMask, sizeof(bm), &bm)) return E_FAIL;
    const int w = bm.bmWidth;
    // A monochrome icon stacks both its masks in one bitmap, so a 32 x 64 mask means a 32 x 32
    // icon.
    const int h = info.hbmColor ? bm.bmHeight : bm.bmHeight / 2;
    if (w <= 0 || h <= 0) return E_FAIL;

    auto read = [](HBITMAP hbm, int w, int h, std::vector<uint32_t>& out) {
        BITMAPINFO bi = {};
        bi.bmiHeader.biSize = sizeof(bi.bmiHeader);
        bi.bmiHeader.biWidth = w;
        // A negative height asks for the top row first, the order used by the pixel loops below.
        bi.bmiHeader.biHeight = -h;
        bi.bmiHeader.biPlanes = 1;
        bi.bmiHeader.biBitCount = 32;
        out.assign(size_t(w) * size_t(h), 0);
        const base::WindowDc screen(nullptr);
        // GetDIBits returns the number of rows copied; fewer than h counts as failure.
        return ::GetDIBits(screen.get(), hbm, 0, UINT(h), out.data(), &bi, DIB_RGB_COLORS) == h;
    };
    std::vector<uint32_t> mask, color;
    if (!read(info.hbmMask, w, info.hbmColor ? h : h * 2, mask)) return E_FAIL;
    std::vector<uint32_t> px(size_t(w) * size_t(h));
    const bool useMask = (flags & DI_MASK) != 0;
    if (info.hbmColor) {
        if (!read(info.hbmColor, w, h, color)) return E_FAIL;
        // Colour bitmaps without alpha have zero in every top byte; taken as alpha, that would
        // make the whole icon invisible, so the mask decides instead.
        const bool hasAlpha = std::any_of(color.begin(), color.end(), [](uint32_t p) { return (p >> 24) != 0; });
        for (size_t i = 0; i < px.size(); ++i) {
            const uint32_t c = color[i];
            if (hasAlpha && (flags & DI_IMAGE)) {
                px[i] = pixel::Scale(c & 0x00FFFFFF, c >> 24) | (c & 0xFF000000);
            } else {
                const bool transparent = useMask && (mask[i] & 0x00FFFFFF) != 0;
                // Without DI_IMAGE the uncovered pixels turn solid black, which leaves the icon's
                // silhouette.
                px[i] = transparent ? 0 : (flags & DI_IMAGE) ? (c | 0xFF000000) : 0xFF000000;
            }
        }
    } else {
        // A monochrome icon: the AND mask over the XOR mask; inverted pixels
        // cannot be shown on an alpha surface and stay clear.
        const size_t n = px.size();
        for (size_t i = 0; i < n; ++i) {
            const bool andBit = (mask[i] & 0x00FFFFFF) != 0;
            // The second mask starts n pixels in: for a 32 x 32 icon, pixel 0 pairs with entry
            // 1024.
            const uint32_t xorPx = mask[n + i] & 0x00FFFFFF;
            px[i] = andBit ? 0 : (0xFF000000 | xorPx);
        }
    }
    // A zero or negative cx or cy means the icon's own size.
    const CRect dst(x, y, x + (cx > 0 ? cx : w), y + (cy > 0 ? cy : h));
    const pixel::Source source{px.data(), w};
    return StretchSource(&dst, source, CSize(w, h), nullptr, MakeExpandMode(EM_STRETCH, kFilterHigh), 255);
}

HRESULT SRenderTarget::DrawText(LPCWSTR text, int len, LPRECT rc, UINT format)
{
    return DrawTextEx(text, len, rc, format, 0);
}

// With DT_CALCRECT it only updates rc to the measured size; otherwise it draws and leaves rc
// alone. A negative len means the text ends at its null.
HRESULT SRenderTarget::DrawTextEx(LPCWSTR text, int len, LPRECT rc, UINT format, int lineSpacing)
{
    if (!text || !rc || !m_dc) return E_INVALIDARG;
    if (len < 0) len = int(std::wcslen(text));
    // Texts show as written: an "&" in a name from a service is no mnemonic.
    format |= DT_NOPREFIX;
    if (format & DT_CALCRECT) {
        if (len == 0) {
            rc->right = rc->left;
            rc->bottom = rc->top;
            return S_OK;
        }
        text::DrawTextSpaced(m_dc.get(), text, len, rc, format, lineSpacing);
        return S_OK;
    }
    if (len == 0 || AlphaOf(m_textColor) == 0 || !m_surface->GetPixelBits()) return S_OK;

    // Where ink can fall: the rectangle, or, unclipped, wherever the measured
    // block can be aligned, widened for overhangs. Only the unclipped case
    // needs the block measured, which costs as much as drawing it.
    const CRect r(*rc);
    CRect bound = r;
    if (format & DT_NOCLIP) {
        CRect calc(*rc);
        // Measured on a copy, since DT_CALCRECT changes the rectangle it is given.
        text::DrawTextSpaced(m_dc.get(), text, len, &calc, (format | DT_CALCRECT) & ~UINT(DT_NOCLIP), lineSpacing);
        // Covers each alignment: for the point (100, 50) and a block of 40 x 12 the bound is (60,
        // 38, 140, 62).
        bound.SetRect(std::min(r.left, LONG(r.right - calc.Width())), std::min(r.top, LONG(r.bottom - calc.Height())),
                      std::max(r.right, LONG(r.left + calc.Width())), std::max(r.bottom, LONG(r.top + calc.Height())));
        const LONG lineHeight = Metrics().tmHeight;
        bound.InflateRect(lineHeight, lineHeight / 2);
    }
    CRect area;
    // Only the visible part gets a mask, so text outside the clip costs no drawing.
    if (!area.IntersectRect(ToDevice(&bound), Top().box)) return S_OK;
    if (!PrepareScratch(area.Width(), area.Height())) return E_OUTOFMEMORY;

    ::SetTextColor(m_scratchDC.get(), RGB(255, 255, 255));
    ::SetViewportOrgEx(m_scratchDC.get(), m_org.x - area.left, m_org.y - area.top, nullptr);
    // The text is drawn in white on the cleared scratch, so grey levels give coverage. The
    // viewport puts the area's corner at (0, 0): with an origin of 10 and area.left = 30 the shift
    // is -20, so logical x = 20 lands in column 0.
    RECT drawRc = *rc;
    text::DrawTextSpaced(m_scratchDC.get(), text, len, &drawRc, format, lineSpacing);
    ::GdiFlush();

    const uint32_t pm = pixel::PremultiplyColor(m_textColor);
    const pixel::Surface s = Surface();
    // Ties the mask's first pixel to its place on the surface, so a clipped part reads the
    // matching mask pixels.
    const POINT maskOrg = {area.left, area.top};
    ForEachClipped(area, [&](const RECT& part) {
        // The row step is the scratch bitmap's full width, which can exceed the area's.
        pixel::FillMask(s, part, m_scratchBits, m_scratchSize.cx, maskOrg, pixel::MaskChannel::kGrey, pm);
    });
    return S_OK;
}

HRESULT SRenderTarget::TextOut(int x, int y, LPCWSTR text, int len)
{
    // An empty rectangle serves as an anchor point; DT_NOCLIP lets the text run beyond it.
    RECT rc = {x, y, x, y};
    return DrawTextEx(text, len, &rc, DT_LEFT | DT_TOP | DT_SINGLELINE | DT_NOCLIP | DT_NOPREFIX, 0);
}

HRESULT SRenderTarget::MeasureText(LPCWSTR text, int len, SIZE* sz)
{
    if (!text || !sz || !m_dc) return E_INVALIDARG;
    if (len < 0) len = int(std::wcslen(text));
    // Empty text has no width but still the height of a line, so layouts do not collapse.
    if (len == 0) {
        *sz = SIZE{0, Metrics().tmHeight};
        return S_OK;
    }
    return ::GetTextExtentPoint32W(m_dc.get(), text, len, sz) ? S_OK : E_FAIL;
}

}  // namespace SOUI
