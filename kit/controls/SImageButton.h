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

// A check box: its state picture at the picture's own size at the left of
// the box, vertically centred, and its text after it. A click anywhere on
// it, picture or text, toggles the checked state (which fires the kit's
// state-change event) and then fires the command event.
//
// The skin ("skin") holds the pictures side by side: with 8 states, normal,
// hover, pushed and disabled unticked, then the same four ticked; with
// fewer, the window's usual state index (ticked draws as pushed). Without a
// skin the kit's system check box is drawn, and without that a plain box.
class SCheckBox : public SButton {
    SOUI_CLASS_NAME(SCheckBox, SButton, L"check")

public:
    void OnClick() override;
    // The background colour alone: the skin is the picture, not a ground.
    void OnEraseBkgnd(IRenderTarget* rt) override;
    void OnPaint(IRenderTarget* rt) override;
    // The picture, the gap and the text, padding and margin included.
    CSize GetDesiredSize(int wid, int hei) override;
    // The picture's state for the window's state and the skin's states.
    int GetCheckStateIndex() const;
    // Where the picture goes, in host coordinates.
    CRect GetCheckRect() const;

private:
    ISkinObj* CheckSkin() const;
    CSize CheckSize() const;
    int TextGap() const;
};

// The draggable caption: a press moves the host window; a double click
// maximises or restores a resizable host.
class SCaption : public SWindow {
    SOUI_CLASS_NAME(SCaption, SWindow, L"caption")

public:
    BOOL ProcessSwndMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lResult) override;
};

}  // namespace SOUI
