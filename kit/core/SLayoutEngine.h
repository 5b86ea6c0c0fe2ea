// The layout engine: places a window's children by the window's layout kind
// (anchored "pos", hbox, vbox, grid) and measures their extent for
// content-sized windows.
//
// Anchored layout takes every child; linear and grid layouts skip children
// that are hidden with collapse ("display"), while hidden children without
// it keep their room. Lengths scale with the parent's scale.
#pragma once

#include "kit/core/SGeometry.h"

namespace SOUI {

class SWindow;

class SLayoutEngine {
public:
    // Moves every child of `parent` into place within its children rectangle.
    static void LayoutChildren(SWindow* parent);
    // The extent the children need (padding not included) within the limits
    // (-1: none).
    static CSize MeasureChildren(SWindow* parent, int wid, int hei);
};

}  // namespace SOUI
