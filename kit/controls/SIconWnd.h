#pragma once
// The icon window ("icon"): an icon drawn over the client rectangle (image
// and mask). Code sets the icon with SetIcon and keeps owning it; an icon
// loaded from the layout's "src" ("NAME" or "NAME:SIZE", an ICON resource)
// belongs to the window and is destroyed when replaced or with the window.
// A content-sized icon window is as big as its icon.

#include "kit/core/SWindow.h"
#include "base/Handles.h"

namespace SOUI {

class SIconWnd : public SWindow {
    SOUI_CLASS_NAME(SIconWnd, SWindow, L"icon")

public:
    SIconWnd();
    ~SIconWnd() override;

    HRESULT SetAttribute(const SStringW& name, const SStringW& value, bool loading = false) override;

    // Shows `icon` (null for none); the caller keeps ownership and must keep
    // it alive while it is shown.
    void SetIcon(HICON icon);
    HICON GetIcon() const { return m_theIcon; }

    // The icon's size, 0 x 0 without one.
    CSize GetDesiredSize(int wid, int hei) override;
    void OnPaint(IRenderTarget* rt) override;

    // The size of an icon's colour bitmap (half the mask's height for a
    // monochrome icon); 0 x 0 when it cannot be read.
    static CSize IconSize(HICON icon);

protected:
    // Replaces the icon; `owned` says whether the window destroys it.
    void ReplaceIcon(HICON icon, bool owned);

    HICON m_theIcon = nullptr;

private:
    base::UniqueIcon m_ownedIcon;  // m_theIcon when the window owns it
};

}  // namespace SOUI
