#pragma once
// Static text ("text"): the window text in the window's font, colour and
// alignment, single-line or wrapped ("multiLines"), with extra pixels between
// lines ("interHeight"). With "dotted", text that does not fit ends in an
// ellipsis; for wrapped text that is the last line that fits, where GDI
// would only cut words. Content-sized ("-1") texts follow run-time text
// changes through the window's relayout request.

#include "kit/core/SWindow.h"

namespace SOUI {

class SStatic : public SWindow {
    SOUI_CLASS_NAME(SStatic, SWindow, L"text")

public:
    void OnPaint(IRenderTarget* rt) override;

    // The text that wrapped, ellipsized drawing shows in rc: all of it when it
    // fits, else the longest start that fits with "…" appended. Measured with
    // rt's selected font, the format's width rules and the window's line
    // spacing.
    SStringW FitWrappedText(IRenderTarget* rt, const SStringW& text, const CRect& rc, UINT format);
};

}  // namespace SOUI
