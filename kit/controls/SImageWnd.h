#pragma once
// The image window ("img"): a skin drawn in the state given by "iconIndex",
// or a bitmap set by code, which then takes the skin's place.
//
// Attributes: skin, iconIndex, tile (0 stretch, 1 own size from the top
// left, 2 tiled), keepAspect (a stretched image keeps its proportions,
// centred), filter (none, low, medium, high: the quality of stretching a
// set bitmap). The background colour of the style is still painted under
// the image; the skin is not painted as a background.
//
// Derived controls paint over the base paint and read the fields below.

#include "kit/core/SWindow.h"

namespace SOUI {

class SImageWnd : public SWindow {
    SOUI_CLASS_NAME(SImageWnd, SWindow, L"img")

public:
    SImageWnd();
    ~SImageWnd() override;

    HRESULT SetAttribute(const SStringW& name, const SStringW& value, bool loading = false) override;

    // Shows `bmp` (the window takes a reference; null goes back to the skin)
    // stretched with `filter`. Content-sized windows follow its size.
    void SetImage(IBitmap* bmp, UINT filter = kFilterNone);
    IBitmap* GetImage() const { return m_pImg; }
    int GetIconIndex() const { return m_nIconIndex; }
    void SetIconIndex(int index);
    int GetTile() const { return m_iTile; }
    bool IsKeepAspect() const { return m_bKeepAspect; }
    UINT GetFilter() const { return m_filter; }

    // The bitmap's size, else the skin's, else 0 x 0.
    CSize GetDesiredSize(int wid, int hei) override;
    void OnEraseBkgnd(IRenderTarget* rt) override;
    void OnPaint(IRenderTarget* rt) override;

    // Where an image of `image` size goes in `rc` with keepAspect: the largest
    // rectangle of its proportions, centred. `rc` itself for empty sizes.
    static CRect FitKeepingAspect(const CRect& rc, CSize image);

protected:
    int m_nIconIndex = 0;
    int m_iTile = 0;
    bool m_bKeepAspect = false;
    UINT m_filter = kFilterNone;
    SAutoRefPtr<IBitmap> m_pImg;
};

}  // namespace SOUI
