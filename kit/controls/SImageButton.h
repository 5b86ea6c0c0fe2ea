#pragma once
// Buttons: a click (press and release inside, or the button's accelerator)
// fires the command event. The image button draws its 4-state skin (normal,
// hover, pushed, disabled) through the window's skin; being checked shows
// the pushed look ("selected").

#include "kit/core/SWindow.h"

namespace SOUI {

class SButton : public SWindow {
    SOUI_CLASS_NAME(SButton, SWindow, L"button")

public:
    SButton();
    void OnClick() override;
};

class SImageButton : public SButton {
    SOUI_CLASS_NAME(SImageButton, SButton, L"imgbtn")
};

// A check box: a click toggles the checked state (which fires the kit's
// state-change event) and then fires the command event.
class SCheckBox : public SButton {
    SOUI_CLASS_NAME(SCheckBox, SButton, L"check")

public:
    void OnClick() override;
};

// The draggable caption: a press moves the host window; a double click
// maximises or restores a resizable host.
class SCaption : public SWindow {
    SOUI_CLASS_NAME(SCaption, SWindow, L"caption")

public:
    BOOL ProcessSwndMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lResult) override;
};

}  // namespace SOUI
