// The render target: a 32-bit premultiplied surface with a clip stack, a
// viewport origin, a selected font and a text colour.
//
// Colours are the kit's 0xAABBGGRR (red in the low byte, alpha in the high
// byte); alpha 0 draws nothing, so the invalid colour 0x00FFFFFF is a no-op.
// Every drawing call takes logical coordinates (device = logical + origin) and
// is limited to the current clip. Drawing composites "source over" in
// premultiplied space, so the surface's alpha stays right for per-pixel-alpha
// windows; only ClearRect replaces pixels.
#pragma once

#include <windows.h>

#include "kit/core/SGeometry.h"
#include "kit/core/SObjRef.h"
#include "kit/render/IBitmap.h"
#include "kit/render/IFont.h"
#include "kit/render/IRegion.h"

namespace SOUI {

struct IRenderFactory;

// DrawBitmapEx's expand mode: the low word says how the source fills the
// destination, the high word the filter level for stretching.
enum ExpandMode : UINT {
    EM_NULL = 0,     // drawn at its own size from the destination's top left
    EM_STRETCH = 1,  // scaled to the destination
    EM_TILE = 2,     // repeated at its own size from the destination's top left
};
enum FilterLevel : UINT {
    kFilterNone = 0,    // nearest pixel
    kFilterLow = 1,     // bilinear
    kFilterMedium = 2,  // bilinear, box-averaged when shrinking to half or less
    kFilterHigh = 3,    // as medium
};
constexpr UINT MakeExpandMode(UINT mode, UINT filter)
{
    return (filter << 16) | (mode & 0xFFFF);
}

struct IRenderTarget : IObjRef {
    virtual IRenderFactory* GetRenderFactory() const = 0;

    // The surface. Resize clears it to transparent and resets the clip stack.
    virtual HRESULT Resize(SIZE sz) = 0;
    virtual CSize GetSize() const = 0;
    // The surface's pixels (owned by the target; null for a 0 x 0 target).
    virtual IBitmap* GetCurrentBitmap() const = 0;

    virtual void SetViewportOrg(POINT pt) = 0;
    virtual CPoint GetViewportOrg() const = 0;
    virtual void OffsetViewportOrg(int dx, int dy, LPPOINT oldOrg = nullptr) = 0;

    // The clip stack. A pushed clip combines (CombineRgn `mode`) with the one
    // on top; the bottom level is the whole surface and cannot be popped.
    virtual HRESULT PushClipRect(LPCRECT rc, UINT mode = RGN_AND) = 0;
    virtual HRESULT PushClipRegion(const IRegion* rgn, UINT mode = RGN_AND) = 0;
    virtual HRESULT PopClip() = 0;
    // The stack depth, and a pop back to a depth SaveClip returned: lets a
    // painter restore the clip whatever a child's paint left pushed.
    virtual int SaveClip() const = 0;
    virtual void RestoreClip(int depth) = 0;
    virtual HRESULT GetClipBox(LPRECT rc) const = 0;
    virtual HRESULT GetClipRegion(IRegion** ppRgn) const = 0;

    // The font is held by the target until another is selected. `oldFont`,
    // when given, receives the previous font with a reference for the caller.
    virtual HRESULT SelectFont(IFont* font, IFont** oldFont = nullptr) = 0;
    virtual IFont* GetCurrentFont() const = 0;
    virtual COLORREF SetTextColor(COLORREF cr) = 0;
    virtual COLORREF GetTextColor() const = 0;

    // A device context on the surface, with the clip, origin, font and text
    // colour applied; give it back with ReleaseDC. GDI output other than
    // AlphaBlend and GDI+ leaves the alpha byte undefined.
    virtual HDC GetDC(UINT flags = 0) = 0;
    virtual void ReleaseDC(HDC dc) = 0;

    // Fills and outlines. Outlines lie inside `rc`: the top row, the left
    // column, and the bottom row and right column one pixel inside.
    virtual HRESULT FillSolidRect(LPCRECT rc, COLORREF cr) = 0;
    virtual HRESULT ClearRect(LPCRECT rc, COLORREF cr) = 0;
    virtual HRESULT FillRoundRect(LPCRECT rc, POINT radius, COLORREF cr) = 0;
    virtual HRESULT FillEllipse(LPCRECT rc, COLORREF cr) = 0;
    virtual HRESULT FillRegion(const IRegion* rgn, COLORREF cr) = 0;
    virtual HRESULT DrawRectangle(LPCRECT rc, COLORREF cr, int width = 1) = 0;
    virtual HRESULT DrawRoundRect(LPCRECT rc, POINT radius, COLORREF cr, int width = 1) = 0;
    virtual HRESULT DrawEllipse(LPCRECT rc, COLORREF cr, int width = 1) = 0;
    virtual HRESULT DrawLine(POINT from, POINT to, COLORREF cr, int width = 1) = 0;

    // Bitmaps. `src` null means the whole bitmap; `alpha` scales the source.
    virtual HRESULT DrawBitmap(LPCRECT dst, const IBitmap* bmp, int xSrc, int ySrc, BYTE alpha = 255) = 0;
    virtual HRESULT DrawBitmapEx(LPCRECT dst, const IBitmap* bmp, LPCRECT src, UINT expandMode, BYTE alpha = 255) = 0;
    // Nine-grid: `margins` (left, top, right, bottom widths of the source's
    // border) stay unscaled; edges and centre follow the expand mode.
    virtual HRESULT DrawBitmap9Patch(LPCRECT dst, const IBitmap* bmp, LPCRECT src, LPCRECT margins, UINT expandMode,
                                     BYTE alpha = 255) = 0;
    // Another target's surface, from (xSrc, ySrc) of it, at its own size:
    // copied as is, or composited with a constant alpha.
    virtual HRESULT BitBlt(LPCRECT dst, IRenderTarget* src, int xSrc, int ySrc) = 0;
    virtual HRESULT AlphaBlend(LPCRECT dst, IRenderTarget* src, LPCRECT srcRect, BYTE alpha) = 0;
    // An icon with its own alpha, or image plus mask; cx or cy 0 take the
    // icon's own size. `flags` as DrawIconEx's (DI_NORMAL, DI_IMAGE, DI_MASK).
    virtual HRESULT DrawIconEx(int x, int y, HICON icon, int cx, int cy, UINT flags) = 0;

    // Text in the selected font and text colour, with DrawTextW's format
    // flags (DT_CALCRECT measures into `rc` and draws nothing, as do
    // word-break, ellipsis, alignment and the rest). `lineSpacing` adds pixels
    // between the lines of multi-line text. `len` -1 means up to the
    // terminator.
    virtual HRESULT DrawText(LPCWSTR text, int len, LPRECT rc, UINT format) = 0;
    virtual HRESULT DrawTextEx(LPCWSTR text, int len, LPRECT rc, UINT format, int lineSpacing) = 0;
    virtual HRESULT TextOut(int x, int y, LPCWSTR text, int len) = 0;
    // Width and height of a single line.
    virtual HRESULT MeasureText(LPCWSTR text, int len, SIZE* sz) = 0;
};

}  // namespace SOUI
