// A font of the render layer: a GDI font that the render target selects for
// drawing and measuring text. Fonts are immutable once created; a change of
// size or scale makes a new one through the render factory.
#pragma once

#include <windows.h>

#include "kit/core/SObjRef.h"

namespace SOUI {

struct IFont : IObjRef {
    // The description the font was made from (lfHeight is the pixel height of
    // the character cell when negative, as with CreateFontIndirectW).
    virtual const LOGFONTW* LogFont() const = 0;
    virtual LPCWSTR FamilyName() const = 0;
    virtual int TextSize() const = 0;  // pixels, always positive
    virtual bool IsBold() const = 0;
    virtual bool IsItalic() const = 0;
    virtual bool IsUnderline() const = 0;
    virtual bool IsStrikeOut() const = 0;
    // Owned by the font; valid for the font's lifetime.
    virtual HFONT GetFont() const = 0;
};

}  // namespace SOUI
