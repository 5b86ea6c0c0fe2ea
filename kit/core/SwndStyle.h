// The look of a window that classes and attributes set: text format and
// colours per state, fonts, background colour, padding, corner radii,
// alpha and cursor.
#pragma once

#include "kit/core/SGeometry.h"
#include "kit/core/SLayoutSize.h"
#include "kit/core/SValueParser.h"

namespace SOUI {

class SNamedValues;

// State index of skins and of per-state colours: normal, hover, pushed or
// checked, disabled.
enum WndStateIndex { kStateNormal = 0, kStateHover = 1, kStatePushed = 2, kStateDisabled = 3 };

class SwndStyle {
public:
    // Takes a style attribute. Returns E_FAIL for names it does not know,
    // S_OK when the change needs a relayout, S_FALSE when a redraw does.
    HRESULT SetAttribute(const SStringW& name, const SStringW& value, const SNamedValues* named);

    // DrawTextW format: alignment bits, single line or word break, ellipsis.
    UINT GetTextAlign() const;
    COLORREF GetTextColor(int state) const;
    // The font for a state: the state's own when set, else the normal one.
    const FontDesc& GetFont(int state) const;
    bool HasFont(int state) const { return m_hasFont[state & 3]; }
    CRect GetPadding(int scale) const;
    int GetLineSpacing(int scale) const { return m_interHeight.ToPixelsRaw(scale); }
    CPoint GetRound(int scale) const { return CPoint(m_round[0].ToPixelsRaw(scale), m_round[1].ToPixelsRaw(scale)); }
    bool IsMultiLine() const { return m_multiLines; }

    COLORREF m_crBkgnd = CR_INVALID;
    COLORREF m_crBorder = CR_INVALID;
    BYTE m_byAlpha = 0xFF;
    SStringW m_strCursor;
    COLORREF m_crText[4] = {CR_INVALID, CR_INVALID, CR_INVALID, CR_INVALID};
    FontDesc m_font[4];
    bool m_hasFont[4] = {false, false, false, false};
    SLayoutSize m_padding[4];
    SLayoutSize m_margin[4];  // non-client border (for the nc skin)
    SLayoutSize m_interHeight;
    SLayoutSize m_round[2];
    UINT m_alignH = DT_LEFT;     // DT_LEFT, DT_CENTER or DT_RIGHT
    UINT m_alignV = DT_VCENTER;  // DT_TOP, DT_VCENTER or DT_BOTTOM
    bool m_multiLines = false;
    bool m_dotted = false;
};

}  // namespace SOUI
