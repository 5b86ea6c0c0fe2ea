// A caption control: pressing on it drags the host window, a double click
// maximises or restores a resizable host, as the kit's caption does.
#pragma once

#include "kit/controls/SImageButton.h"

namespace SOUI {

class SCaptionEx : public SCaption {
    SOUI_CLASS_NAME(SCaptionEx, SCaption, L"captionex")
};

}  // namespace SOUI
