// The icon window with an icon resource whose pixel size follows the
// window's scale: "src2" names NAME[:SIZE] with SIZE in pixels at 100 %;
// the icon is loaded again at each scale change and drawn centred with its
// aspect ratio kept.
#pragma once

#include "kit/controls/SIconWnd.h"

namespace SOUI {

class SCtrlIConEx : public SIconWnd {
    SOUI_CLASS_NAME(SCtrlIConEx, SIconWnd, L"iconex")

public:
    SCtrlIConEx();
    ~SCtrlIConEx() override;

    // "src" (pixel size, scale not applied) and "src2" (logical size).
    HRESULT SetAttribute(const SStringW& name, const SStringW& value, bool loading = false) override;
    void OnScaleChanged(int scale) override;
    void OnPaint(IRenderTarget* rt) override;

    int GetLogicalSize() const { return m_nLogicalSize; }
    const SStringW& GetResourceName() const { return m_strResName; }
    // The colour bitmap of the icon loaded through "src2".
    CSize GetBitmapSize() const { return m_bmpSize; }

    // Where an icon of bitmap size `bmp` is drawn in `rc`.
    static CRect FitIcon(const CRect& rc, CSize bmp);

private:
    void LoadScaled(const SStringW& value);
    void ReloadAt(int pixels);

    int m_nLogicalSize = 0;
    SStringW m_strResName;
    CSize m_bmpSize;
};

}  // namespace SOUI
