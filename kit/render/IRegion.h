// A region of the render layer (in the coordinates of whoever uses it: a
// render target reads it in its logical coordinates). Rounded rectangles and
// ellipses are pixel-exact GDI shapes, so clipping to them has hard edges.
#pragma once

#include <windows.h>

#include "kit/core/SGeometry.h"
#include "kit/core/SObjRef.h"

namespace SOUI {

struct IRegion : IObjRef {
    // `mode` is a CombineRgn mode: RGN_AND, RGN_OR, RGN_DIFF, RGN_XOR, RGN_COPY.
    virtual void CombineRect(LPCRECT rc, int mode) = 0;
    virtual void CombineRoundRect(LPCRECT rc, POINT radius, int mode) = 0;
    virtual void CombineEllipse(LPCRECT rc, int mode) = 0;
    virtual void CombineRgn(const IRegion* other, int mode) = 0;
    virtual bool PtInRegion(POINT pt) const = 0;
    virtual bool RectInRegion(LPCRECT rc) const = 0;
    virtual void GetRgnBox(LPRECT rc) const = 0;
    virtual bool IsEmpty() const = 0;
    virtual void Offset(POINT pt) = 0;
    virtual void Clear() = 0;
    // Owned by the region.
    virtual HRGN GetRegion() const = 0;
};

}  // namespace SOUI
