// Text measuring for content-sized windows. The layout engine asks it for
// the size of a window's text; the render layer answers with the same text
// path it draws with, so measured and drawn text agree.
#pragma once

#include "kit/core/SGeometry.h"
#include "kit/core/SValueParser.h"

namespace SOUI {

struct ITextMeasurer {
    // The size of `text` in `font` at `scale` percent with DrawTextW flags
    // `format`. With DT_WORDBREAK the text wraps at `maxWidth` (no limit
    // when it is <= 0). `lineSpacing` adds pixels between lines.
    virtual CSize MeasureText(const FontDesc& font, int scale, LPCWSTR text, int len, UINT format, int maxWidth,
                              int lineSpacing) = 0;
    virtual ~ITextMeasurer() = default;
};

}  // namespace SOUI
