#pragma once
// Shortening wrapped text to a height, for the ellipsized drawing of the
// static text and of the rich edit.

#include "kit/core/SString.h"

namespace SOUI {

// The longest head of `text` that, with `ellipsis` after it, is no taller
// than `height` (spaces before the ellipsis dropped); the text itself when
// it fits, the ellipsis alone when no head does. `measure` returns the
// wrapped height of a text.
template <class Measure>
SStringW FitHeadWithEllipsis(const SStringW& text, const wchar_t* ellipsis, int height, Measure measure)
{
    if (text.IsEmpty() || measure(text) <= height) return text;
    // Heads grow monotonically taller: the longest that fits is found by
    // halving.
    int lo = 0, hi = text.GetLength() - 1;
    while (lo < hi) {
        const int mid = (lo + hi + 1) / 2;
        if (measure(text.Left(mid) + ellipsis) <= height)
            lo = mid;
        else
            hi = mid - 1;
    }
    SStringW head = text.Left(lo);
    head.TrimRight();
    return head + ellipsis;
}

}  // namespace SOUI
