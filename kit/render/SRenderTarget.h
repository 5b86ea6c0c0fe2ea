// The render target over a 32-bit premultiplied DIB (see IRenderTarget.h).
//
// Clipping is kept as GDI regions in device coordinates, one per stack
// level; pixel loops walk the rectangles of the top region. Text is drawn by
// GDI into a scratch coverage DIB (white on black, grey-scale anti-aliased)
// and composited in the text colour, because GDI text written straight into
// a 32-bit surface leaves its alpha wrong. Anti-aliased shapes are
// rasterised by our own coverage code (Coverage.h).
#pragma once

#include <vector>

#include "base/Handles.h"
#include "kit/render/IRenderFactory.h"
#include "kit/render/IRenderTarget.h"
#include "kit/render/Coverage.h"
#include "kit/render/PixelOps.h"
#include "kit/render/SBitmap.h"

namespace SOUI {

class SRenderTarget : public TObjRefImpl<IRenderTarget> {
public:
    SRenderTarget(IRenderFactory* factory, int w, int h);
    ~SRenderTarget() override;
    SRenderTarget(const SRenderTarget&) = delete;
    SRenderTarget& operator=(const SRenderTarget&) = delete;

    bool IsValid() const { return m_dc.is_valid(); }

    IRenderFactory* GetRenderFactory() const override { return m_factory; }
    HRESULT Resize(SIZE sz) override;
    CSize GetSize() const override { return m_surface->Size(); }
    IBitmap* GetCurrentBitmap() const override { return m_surface; }

    void SetViewportOrg(POINT pt) override { m_org = pt; }
    CPoint GetViewportOrg() const override { return m_org; }
    void OffsetViewportOrg(int dx, int dy, LPPOINT oldOrg = nullptr) override;

    HRESULT PushClipRect(LPCRECT rc, UINT mode = RGN_AND) override;
    HRESULT PushClipRegion(const IRegion* rgn, UINT mode = RGN_AND) override;
    HRESULT PopClip() override;
    int SaveClip() const override { return int(m_depth); }
    void RestoreClip(int depth) override;
    HRESULT GetClipBox(LPRECT rc) const override;
    HRESULT GetClipRegion(IRegion** ppRgn) const override;

    HRESULT SelectFont(IFont* font, IFont** oldFont = nullptr) override;
    IFont* GetCurrentFont() const override { return m_font; }
    COLORREF SetTextColor(COLORREF cr) override;
    COLORREF GetTextColor() const override { return m_textColor; }

    HDC GetDC(UINT flags = 0) override;
    void ReleaseDC(HDC dc) override;

    HRESULT FillSolidRect(LPCRECT rc, COLORREF cr) override;
    HRESULT ClearRect(LPCRECT rc, COLORREF cr) override;
    HRESULT FillRoundRect(LPCRECT rc, POINT radius, COLORREF cr) override;
    HRESULT FillEllipse(LPCRECT rc, COLORREF cr) override;
    HRESULT FillRegion(const IRegion* rgn, COLORREF cr) override;
    HRESULT DrawRectangle(LPCRECT rc, COLORREF cr, int width = 1) override;
    HRESULT DrawRoundRect(LPCRECT rc, POINT radius, COLORREF cr, int width = 1) override;
    HRESULT DrawEllipse(LPCRECT rc, COLORREF cr, int width = 1) override;
    HRESULT DrawLine(POINT from, POINT to, COLORREF cr, int width = 1) override;

    HRESULT DrawBitmap(LPCRECT dst, const IBitmap* bmp, int xSrc, int ySrc, BYTE alpha = 255) override;
    HRESULT DrawBitmapEx(LPCRECT dst, const IBitmap* bmp, LPCRECT src, UINT expandMode, BYTE alpha = 255) override;
    HRESULT DrawBitmap9Patch(LPCRECT dst, const IBitmap* bmp, LPCRECT src, LPCRECT margins, UINT expandMode,
                             BYTE alpha = 255) override;
    HRESULT BitBlt(LPCRECT dst, IRenderTarget* src, int xSrc, int ySrc) override;
    HRESULT AlphaBlend(LPCRECT dst, IRenderTarget* src, LPCRECT srcRect, BYTE alpha) override;
    HRESULT DrawIconEx(int x, int y, HICON icon, int cx, int cy, UINT flags) override;

    HRESULT DrawText(LPCWSTR text, int len, LPRECT rc, UINT format) override;
    HRESULT DrawTextEx(LPCWSTR text, int len, LPRECT rc, UINT format, int lineSpacing) override;
    HRESULT TextOut(int x, int y, LPCWSTR text, int len) override;
    HRESULT MeasureText(LPCWSTR text, int len, SIZE* sz) override;

private:
    // One level of the clip stack: disjoint rectangles in device
    // coordinates, within the surface. Intersecting with a rectangle (what
    // nearly every push is) needs no GDI; the GDI region is made only when a
    // device context or a region copy asks for it, or for the rare combine
    // modes other than RGN_AND.
    struct ClipLevel {
        std::vector<RECT> rects;
        CRect box;
        mutable base::UniqueRegion rgn;
    };

    pixel::Surface Surface() const;
    const ClipLevel& Top() const { return m_clips[m_depth - 1]; }
    ClipLevel& NewLevel();
    static void FinishLevel(ClipLevel& level);
    static void DropRgn(const ClipLevel& level);
    HRGN TopRgn() const;
    static HRGN RectsToRegion(const std::vector<RECT>& rects);
    // Region rectangles into `out`, moved by (dx, dy).
    void ReadRegion(HRGN rgn, int dx, int dy, std::vector<RECT>& out) const;
    // Calls f(rect) for each part of the device rectangle `rc` inside the clip.
    template <class F> void ForEachClipped(const RECT& rc, F&& f) const;
    CRect ToDevice(LPCRECT rc) const;
    // Pushes the top level combined with a device region (taken over).
    HRESULT PushClipGdi(HRGN deviceRgn, UINT mode);
    void ResetClip();
    void FlushGdi() const;
    // Makes the coverage scratch DIB at least w x h and clears its w x h corner.
    bool PrepareScratch(int w, int h);
    HFONT CurrentHFont() const;
    // The current font is kept selected in both DCs from SelectFont on, so
    // that a released font is never left selected and drawing selects nothing.
    void SelectFontIntoDCs();
    const TEXTMETRICW& Metrics();
    // Anti-aliased convex shapes in device coordinates, within `bounds`.
    HRESULT FillConvex(const CRect& bounds, COLORREF cr, const pixel::ConvexShape& outer,
                       const pixel::ConvexShape* inner);
    HRESULT StretchSource(LPCRECT dst, const pixel::Source& src, CSize srcSize, LPCRECT srcRect, UINT expandMode,
                          BYTE alpha);

    SAutoRefPtr<IRenderFactory> m_factory;
    SAutoRefPtr<SBitmap> m_surface;
    base::UniqueMemoryDc m_dc;
    HGDIOBJ m_dcOldBitmap = nullptr;
    HGDIOBJ m_dcOldFont = nullptr;
    CPoint m_org;
    std::vector<ClipLevel> m_clips;  // [0, m_depth) in use; the rest kept for reuse
    size_t m_depth = 0;
    mutable std::vector<BYTE> m_rgnData;
    std::vector<RECT> m_rgnRects;
    SAutoRefPtr<IFont> m_font;
    COLORREF m_textColor = 0xFF000000;
    int m_dcOut = 0;
    bool m_metricsValid = false;
    TEXTMETRICW m_metrics = {};

    base::UniqueMemoryDc m_scratchDC;
    base::UniqueBitmap m_scratch;
    HGDIOBJ m_scratchOld = nullptr;
    HGDIOBJ m_scratchOldFont = nullptr;
    uint32_t* m_scratchBits = nullptr;
    CSize m_scratchSize;
};

}  // namespace SOUI
