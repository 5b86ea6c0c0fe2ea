#pragma once
// The progress bar ("progress"): the background skin ("bkgndskin") over the
// client rectangle and the position skin ("posskin") stretched over the
// share of its width that the value has reached. "min", "max" (0 and 100
// unless set) and "value" come from the layout or from SetRange/SetValue;
// the value is kept inside the range. The layout's "value" is applied after
// all its attributes, so it does not depend on coming after "max".

#include <optional>

#include "kit/core/SWindow.h"

namespace SOUI {

class SProgress : public SWindow {
    SOUI_CLASS_NAME(SProgress, SWindow, L"progress")

public:
    SProgress();
    ~SProgress() override;

    HRESULT SetAttribute(const SStringW& name, const SStringW& value, bool loading = false) override;

    // A range with max <= min is refused.
    bool SetRange(int min, int max);
    void GetRange(int* min, int* max) const;
    // Clamps to the range; repaints when the value changes.
    bool SetValue(int value);
    int GetValue() const { return m_nValue; }

    // The width of the position skin for the current value in `width` pixels.
    int FilledWidth(int width) const;

    CSize GetDesiredSize(int wid, int hei) override;
    void OnPaint(IRenderTarget* rt) override;
    void OnScaleChanged(int scale) override;
    void OnInitFinished(SXmlNode node) override;

private:
    void LoadSkin(const SStringW& name, SAutoRefPtr<ISkinObj>& slot);

    int m_nMin = 0;
    int m_nMax = 100;
    int m_nValue = 0;
    std::optional<int> m_layoutValue;
    SStringW m_strBkgndSkin, m_strPosSkin;
    SAutoRefPtr<ISkinObj> m_pSkinBkgnd, m_pSkinPos;
};

}  // namespace SOUI
