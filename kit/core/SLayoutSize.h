// Lengths of the layouts: a number with a unit, or one of the two special
// sizes (-1: as big as the content, -2: as big as the parent).
//
// A number without unit takes the process-wide default unit, which the
// program switches to dp at start-up; dp lengths scale with the host's scale
// (percent), px lengths do not.
#pragma once

#include "kit/core/SString.h"

namespace SOUI {

enum class LayoutUnit { px, dp };

class SLayoutSize {
public:
    static constexpr float kWrapContent = -1.0f;
    static constexpr float kMatchParent = -2.0f;

    SLayoutSize() = default;
    SLayoutSize(float value, LayoutUnit unit) : fSize(value), unit(unit) {}

    static LayoutUnit DefaultUnit();
    static void SetDefaultUnit(LayoutUnit unit);

    // "30dp", "12px", "33.19", "-1", "-2". Fails on anything else (a named
    // dimension is resolved before it gets here).
    static bool Parse(std::wstring_view text, SLayoutSize* out);

    bool IsWrapContent() const { return fSize == kWrapContent; }
    bool IsMatchParent() const { return fSize == kMatchParent; }
    bool IsSpecial() const { return IsWrapContent() || IsMatchParent(); }
    // Pixels at `scale` percent; rounds to the nearest pixel, halves away from
    // zero, so that 33.19 gives 33 and 30dp at 150 % gives 45.
    int ToPixels(int scale) const;
    // The same for offsets, where -1 and -2 are plain numbers.
    int ToPixelsRaw(int scale) const;
    SStringW ToString() const;

    float fSize = 0.0f;
    LayoutUnit unit = LayoutUnit::px;
};

}  // namespace SOUI
