// A row of star images, the first few drawn again in a highlight image; the
// highlighted count follows the mouse (decoration of the rating dialog).
#pragma once

#include "kit/core/SWindow.h"

namespace SOUI {

class SStarsRating : public SWindow {
    SOUI_CLASS_NAME(SStarsRating, SWindow, L"starsrating")

public:
    SStarsRating() = default;
    ~SStarsRating() override = default;

    // "starfore", "starchoose" (skin names), "stargap", "starnums",
    // "starchoosenums" (integers); other names go to the window.
    HRESULT SetAttribute(const SStringW& name, const SStringW& value, bool loading = false) override;
    BOOL ProcessSwndMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lResult) override;
    CSize GetDesiredSize(int wid, int hei) override;
    void OnScaleChanged(int scale) override;

    int GetStarCount() const { return m_nStars; }
    int GetChosenCount() const { return m_nChosen; }
    int GetGap() const { return m_nGap; }
    ISkinObj* GetStarSkin() const { return m_pStar; }
    ISkinObj* GetChooseSkin() const { return m_pChoose; }

private:
    void PaintStars(IRenderTarget* rt);
    void TrackPointer(int x);
    ISkinObj* SkinAtScale(const SStringW& name) const;

    SStringW m_strStar, m_strChoose;
    SAutoRefPtr<ISkinObj> m_pStar;
    SAutoRefPtr<ISkinObj> m_pChoose;
    int m_nGap = 0;
    int m_nStars = 1;
    int m_nChosen = 1;
};

}  // namespace SOUI
