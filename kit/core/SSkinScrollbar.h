// The look of a scroll bar: two arrow buttons, the rail between them and
// the thumb, each in four states (normal, hover, pushed, disabled).
//
// From an image (src): one column per state (states, default 4) and one
// row per part, in this order: arrow up, arrow down, thumb, rail; with
// rows="8" four more rows follow for the horizontal bar (arrow left, arrow
// right, thumb, rail), otherwise the horizontal bar uses the same rows.
// margin="l,t,r,b" (or one number) keeps the borders of thumb and rail
// unstretched (nine-grid).
//
// From colours, where no image is given: thumb, rail, arrow (the arrow
// glyph) and arrowBkgnd (the button's face), each with Hover, Pushdown and
// Disable variants (thumbHover, ...); a missing state falls back to normal.
// corner="r" rounds the thumb.
//
// A window draws one part with DrawPart, or through DrawByState with a
// state made by MakeState(part, state, vertical).
#pragma once

#include "kit/core/SSkinObjBase.h"
#include "kit/core/SValueParser.h"
#include "kit/render/IBitmap.h"

namespace SOUI {

enum class ScrollBarPart : int { LineUp = 0, LineDown = 1, Thumb = 2, Rail = 3 };

class SSkinScrollbar : public SSkinObjBase {
    SOUI_CLASS_NAME(SSkinScrollbar, SSkinObjBase, L"scrollbar")

public:
    SSkinScrollbar();
    // The kit's own look for panels without an sbSkin: grey thumb on a
    // light rail with arrow glyphs. The caller owns the reference.
    static SSkinScrollbar* CreateDefault(int scale);

    static constexpr int kStateMask = 0xFF;
    static constexpr int MakeState(ScrollBarPart part, int state, bool vertical)
    {
        return (vertical ? 0x10000 : 0) | (int(part) << 8) | (state & kStateMask);
    }

    void DrawByState(IRenderTarget* rt, const CRect& rc, int state, BYTE alpha = 0xFF) const override;
    void DrawPart(IRenderTarget* rt, const CRect& rc, ScrollBarPart part, int state, bool vertical,
                  BYTE alpha = 0xFF) const;
    // One cell of the image (the natural bar width is its width); 0,0 for
    // a colour skin.
    CSize GetSkinSize() const override;
    int GetStates() const override { return m_nStates; }
    bool HasImage() const { return m_pImg != nullptr; }
    HRESULT SetAttribute(const SStringW& name, const SStringW& value, bool loading) override;

    // The colour of a part in a state (after the fall-back to normal).
    COLORREF GetPartColor(ScrollBarPart part, int state) const;

protected:
    void DrawState(IRenderTarget* rt, const CRect& rc, int state, BYTE alpha) const override;
    void OnScaled(int scale) override;

private:
    void DrawImagePart(IRenderTarget* rt, const CRect& rc, ScrollBarPart part, int state, bool vertical,
                       BYTE alpha) const;
    void DrawColorPart(IRenderTarget* rt, const CRect& rc, ScrollBarPart part, int state, bool vertical,
                       BYTE alpha) const;

    SAutoRefPtr<IBitmap> m_pImg;
    int m_nStates = 4;
    int m_nRows = 4;
    CRect m_margin;
    UINT m_filter = kFilterSmooth;
    // [part][state]; the arrow's glyph colour sits in the LineUp/LineDown
    // slots, the button face in m_arrowBkgnd.
    COLORREF m_colors[4][4];
    COLORREF m_arrowBkgnd[4];
    int m_nCorner = 0;

    static constexpr UINT kFilterSmooth = 2;
};

}  // namespace SOUI
