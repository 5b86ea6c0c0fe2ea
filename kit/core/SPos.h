// The "pos" attribute of anchored layout: two items (x,y) place a window of
// its own size; four items (l,t,r,b) give all edges.
//
// Each item is an optional reference mark and a length:
//   "N"   N from the parent's near edge (left/top, inside the padding)
//   "-N"  N from the parent's far edge ("-0" is the far edge itself)
//   "|N"  the parent's centre plus N
//   "%N"  N percent of the parent's extent
//   "[N"  the previous sibling's far edge plus N ("0,[21": 21 below it)
//   "{N"  the previous sibling's near edge plus N
//   "]N"  the next sibling's near edge minus N
//   "}N"  the next sibling's far edge minus N
//   "@N"  (third and fourth item only) a width or height of N
#pragma once

#include "kit/core/SLayoutSize.h"

namespace SOUI {

enum class PosRef { ParentNear, ParentFar, Center, Percent, PrevFar, PrevNear, NextNear, NextFar, Size };

struct SPosItem {
    PosRef ref = PosRef::ParentNear;
    SLayoutSize offset;
};

struct SPosSpec {
    int count = 0;  // 0 (none), 2 or 4
    SPosItem items[4];
};

bool ParsePosItem(std::wstring_view text, SPosItem* out);
bool ParsePos(std::wstring_view text, SPosSpec* out);

}  // namespace SOUI
