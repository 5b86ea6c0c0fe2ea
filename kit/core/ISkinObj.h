// Skins: named drawing recipes (image lists, nine-grid frames, colour
// rectangles, scroll bars, animations) that windows draw their background
// and state looks with. A skin belongs to one scale; the skin pool hands out
// one instance per scale.
#pragma once

#include "kit/core/SGeometry.h"
#include "kit/core/SObjRef.h"
#include "kit/core/SString.h"

namespace SOUI {

struct IRenderTarget;

struct ISkinObj : IObjRef {
    // Draws state `state` (0 normal, 1 hover, 2 pushed or checked, 3
    // disabled; clamped to the skin's states) into rc with extra alpha.
    virtual void DrawByState(IRenderTarget* rt, const CRect& rc, int state, BYTE alpha = 0xFF) const = 0;
    // The natural size of one state at the skin's scale (0,0 for none).
    virtual CSize GetSkinSize() const = 0;
    virtual int GetStates() const = 0;
    virtual int GetScale() const = 0;
    virtual LPCWSTR GetName() const = 0;
    // A copy of this skin for another scale (the caller owns the reference).
    virtual ISkinObj* Scale(int scale) const = 0;
};

}  // namespace SOUI
