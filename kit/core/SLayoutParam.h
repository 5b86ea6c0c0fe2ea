// Layout attributes: how a window is placed in its parent (SLayoutParam),
// and how it places its own children (SLayoutSpec).
#pragma once

#include "kit/core/SLayoutSize.h"
#include "kit/core/SPos.h"

namespace SOUI {

// Alignment on one axis: near (left/top), centre, far (right/bottom), or
// stretched over the cell.
enum class Gravity { Near, Center, Far, Fill };
bool ParseGravity(std::wstring_view text, Gravity* out);

enum class LayoutKind { Anchor, HBox, VBox, Grid };

struct SLayoutParam {
    SPosSpec pos;  // anchored layout
    SLayoutSize width{SLayoutSize::kWrapContent, LayoutUnit::px};
    SLayoutSize height{SLayoutSize::kWrapContent, LayoutUnit::px};
    bool hasWidth = false, hasHeight = false;
    float offsetX = 0, offsetY = 0;   // fractions of the own size
    float weight = 0;                 // linear layout share
    SLayoutSize extend[4];            // outer margins (l, t, r, b)
    SLayoutSize maxWidth, maxHeight;  // 0: no limit
};

struct SLayoutSpec {
    LayoutKind kind = LayoutKind::Anchor;
    SLayoutSize interval;             // between children of a linear layout
    Gravity gravity = Gravity::Near;  // cross axis of a linear layout
    bool hasGravity = false;
    int columnCount = 1;  // grid
    SLayoutSize xInterval, yInterval;
    Gravity xGravity = Gravity::Near, yGravity = Gravity::Near;
};

}  // namespace SOUI
