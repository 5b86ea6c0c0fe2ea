// A nine-grid image list: the margins (source pixels at 100 %) stay at
// their size, edges and centre stretch or tile. Used for frames and shadows.
// Attribute margin="l,t,r,b" (or one number).
#pragma once

#include "kit/core/SSkinImgList.h"

namespace SOUI {

class SSkinImgFrame : public SSkinImgList {
    SOUI_CLASS_NAME(SSkinImgFrame, SSkinImgList, L"imgframe")

public:
    HRESULT SetAttribute(const SStringW& name, const SStringW& value, bool loading) override;
    CRect GetMargin() const { return m_rcMargin; }

protected:
    void DrawState(IRenderTarget* rt, const CRect& rc, int state, BYTE alpha) const override;
    void OnScaled(int scale) override;

    CRect m_rcMargin;
};

}  // namespace SOUI
