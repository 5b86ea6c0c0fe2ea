// A skin of plain colours per state (normal, hover, pushdown, disable) with
// optional rounded corners and a one-pixel border.
#pragma once

#include "kit/core/SSkinObjBase.h"
#include "kit/core/SValueParser.h"

namespace SOUI {

class SSkinColorRect : public SSkinObjBase {
    SOUI_CLASS_NAME(SSkinColorRect, SSkinObjBase, L"colorrect")

public:
    int GetStates() const override;
    HRESULT SetAttribute(const SStringW& name, const SStringW& value, bool loading) override;
    COLORREF GetColor(int state) const { return m_colors[state & 3]; }

protected:
    void DrawState(IRenderTarget* rt, const CRect& rc, int state, BYTE alpha) const override;

    COLORREF m_colors[4] = {CR_INVALID, CR_INVALID, CR_INVALID, CR_INVALID};
    COLORREF m_border = CR_INVALID;
    CPoint m_corner;
};

}  // namespace SOUI
