// Measuring and shortening a text exactly as a given window would draw it:
// the window's font, text format and line spacing on a throw-away 0 x 0
// render target, so no window needs to be painted.
//
// A rectangle of four zeros stands for the window's client rectangle less
// the left and right padding of its style. UI thread only.
#pragma once

#include <windows.h>

#include "kit/core/SString.h"

namespace SOUI {
class SWindow;
}

// The size of the text (0 x 0 for an empty text, no window or no render
// target). Alignment is ignored; wrapping follows the window's format.
SIZE MeasureWindowText(SOUI::SWindow* window, const SOUI::SStringW& text);

// Shortens the text at its end with "..." so that it fits the width of rc;
// a text that fits comes back unchanged, one where not even a single
// character fits before "..." comes back empty.
SOUI::SStringW EllipsizeWindowText(SOUI::SWindow* window, const SOUI::SStringW& text, const RECT& rc);

// Shortens the text in its middle: head + "..." + tail, each side at most
// half of what "..." leaves. "..." alone when nothing else fits; empty when
// not even "..." fits.
SOUI::SStringW EllipsizeMiddleText(const SOUI::SStringW& text, SOUI::SWindow* window, const RECT& rc);
