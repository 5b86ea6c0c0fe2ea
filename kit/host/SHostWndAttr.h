#pragma once
// The host attributes on the root element of a host layout:
//   <SOUI title="提示" width="400" height="-1" minsize="1020,670" margin="5"
//         translucent="1" resizable="0" appWnd="1" toolWindow="0"
//         wndType="appMain" bigIcon="ICON_LOGO:32" smallIcon="ICON_LOGO:16">
// Sizes are layout sizes (dp by default); -1 sizes the window to its content.

#include <windows.h>

#include "kit/core/SGeometry.h"
#include "kit/core/SLayoutSize.h"
#include "kit/core/SString.h"
#include "kit/core/SXml.h"

namespace SOUI {

struct SHostWndAttr {
    SStringW title;
    // Without width/height the window keeps the size it was created with.
    bool hasWidth = false;
    bool hasHeight = false;
    SLayoutSize width{SLayoutSize::kWrapContent, LayoutUnit::px};
    SLayoutSize height{SLayoutSize::kWrapContent, LayoutUnit::px};
    SLayoutSize minWidth{0, LayoutUnit::px};
    SLayoutSize minHeight{0, LayoutUnit::px};
    CRect margin;  // resize border, in layout units
    bool translucent = false;
    bool resizable = false;
    bool appWnd = false;
    bool toolWindow = false;
    bool appMain = false;  // wndType="appMain": closing it ends the program
    BYTE alpha = 255;
    SStringW bigIcon;
    SStringW smallIcon;

    // Applies one attribute. S_OK when it is a host attribute (the window
    // must follow), E_FAIL when it is not one.
    HRESULT SetAttribute(const SStringW& name, const SStringW& value);
    // Reads every host attribute of the node; others are left alone.
    void Init(SXmlNode root);

    // Window styles for these attributes.
    DWORD Style() const;
    DWORD ExStyle() const;
    // The minimum size in pixels at `scale` percent (0 where unset).
    SIZE MinSize(int scale) const;
};

}  // namespace SOUI
