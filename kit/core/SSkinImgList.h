// An image holding the states of a look side by side (or stacked with
// vertical="1"); each state is drawn stretched or tiled over the rectangle.
// Attributes: src ("TYPE:NAME" of an image resource; a bare name is an IMG
// resource), states, vertical, tile, filter (none/low/medium/high).
#pragma once

#include "kit/core/SSkinObjBase.h"
#include "kit/render/IBitmap.h"

namespace SOUI {

class SSkinImgList : public SSkinObjBase {
    SOUI_CLASS_NAME(SSkinImgList, SSkinObjBase, L"imglist")

public:
    CSize GetSkinSize() const override;
    int GetStates() const override { return m_nStates; }
    HRESULT SetAttribute(const SStringW& name, const SStringW& value, bool loading) override;
    IBitmap* GetImage() const { return m_pImg; }
    void SetImage(IBitmap* img) { m_pImg = img; }

protected:
    void DrawState(IRenderTarget* rt, const CRect& rc, int state, BYTE alpha) const override;
    void OnScaled(int scale) override;
    CRect StateRect(int state) const;
    UINT ExpandMode() const;

    SAutoRefPtr<IBitmap> m_pImg;
    int m_nStates = 1;
    bool m_bVertical = false;
    bool m_bTile = false;
    UINT m_filter = 2;
};

}  // namespace SOUI
