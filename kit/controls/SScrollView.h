#pragma once
// The scroll view: a panel whose children are laid out in a view of their
// own size (viewSize) and scrolled through the panel's client area.
//
// viewSize="w,h": each a length, -1 (as big as the content: the children's
// extent) or -2 (as big as the visible area); default "-2,-1", a view as
// wide as the panel that scrolls vertically. The bars appear when the view
// is larger than the visible area (a bar narrows the area, so a -2 width
// shrinks with the vertical bar). gravity="center" also centres a view
// smaller than the area. The view takes the keyboard focus on a click, so
// the wheel and the keys (arrows, page keys, Home, End) scroll it while
// the pointer is elsewhere.

#include "kit/controls/SPanel.h"

namespace SOUI {

class SScrollView : public SPanel {
    SOUI_CLASS_NAME(SScrollView, SPanel, L"scrollview")

public:
    SScrollView();

    void SetViewSize(const SLayoutSize& width, const SLayoutSize& height);
    // The view in pixels as last laid out.
    CSize GetViewSize() const { return m_szView; }
    // The scroll positions (the view's top left seen at the area's top left).
    CPoint GetViewOrigin() const;
    void SetViewOrigin(CPoint origin);

    CRect GetChildrenLayoutRect() const override;
    void UpdateChildrenPosition() override;
    HRESULT SetAttribute(const SStringW& name, const SStringW& value, bool loading = false) override;
    BOOL ProcessSwndMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lResult) override;
    UINT OnGetDlgCode() const override { return DLGC_WANTARROWS; }

protected:
    void OnScrollPosChanged(BOOL bVertical, int oldPos) override;

private:
    // Sizes the view for the visible area and sets the bars.
    void UpdateView();

    SLayoutSize m_viewW{SLayoutSize::kMatchParent, LayoutUnit::px};
    SLayoutSize m_viewH{SLayoutSize::kWrapContent, LayoutUnit::px};
    CSize m_szView;
};

}  // namespace SOUI
