#pragma once
// The scrollable panel: a window with a vertical and a horizontal scroll
// bar of its own (no native scroll bars). The bars take room from the
// client rectangle; children are laid out in the client area moved by the
// scroll positions and clipped to it.
//
// Scroll model (as Win32's): a range nMin..nMax, a page nPage, a position
// nPos in nMin..nMax-nPage+1. Setting a position clamps it; a change calls
// OnScrollPosChanged, which lays the children out at the new offset and
// redraws.
//
// Attributes: sbSkin (a "scrollbar" skin; any other skin, such as a 4-state
// image list, draws the thumb alone; the kit's own look without one), sbWid
// (bar thickness; default the skin's cell width, else 16), sbArrowSize
// (length of the arrow buttons, default sbWid, none for a thumb-only
// skin, 0 for none), sbMargin
// ("l,t,r,b" inset of the bar inside its strip), scrollSpeed (pixels per
// line and per wheel notch, default 20), sbShow ("0", "vert", "horz",
// "both": bars shown from the start).
//
// Mouse: arrows scroll a line and repeat while held; the rail pages towards
// the pointer and repeats until the thumb reaches it; the thumb drags with
// the mouse captured (SB_THUMBTRACK while moving, SB_THUMBPOSITION and
// SB_ENDSCROLL on release); the wheel scrolls the vertical bar (else the
// horizontal one) a line per notch and is left to the parents when the
// panel has no usable bar.
//
// Derived controls that handle mouse messages themselves call
// HandleScrollBarMessage first: it takes the messages that belong to the
// bars (pointer over a bar, a press or drag in progress, the wheel, the
// repeat timer) and leaves the rest.

#include "kit/core/SSkinScrollbar.h"
#include "kit/core/SWindow.h"

namespace SOUI {

// Which bars (ShowScrollBar, EnableScrollBar).
constexpr int SSB_NULL = 0;
constexpr int SSB_HORZ = 1;
constexpr int SSB_VERT = 2;
constexpr int SSB_BOTH = SSB_HORZ | SSB_VERT;

class SPanel : public SWindow {
    SOUI_CLASS_NAME(SPanel, SWindow, L"div")

public:
    // The control timer the bars repeat with (control timer ids are 0-127).
    static constexpr UINT kScrollRepeatTimer = 126;
    static constexpr UINT kRepeatDelayMs = 400;
    static constexpr UINT kRepeatIntervalMs = 50;

    SPanel();
    ~SPanel() override;

    // ---- bars ----
    BOOL ShowScrollBar(int wBar, BOOL bShow);
    BOOL EnableScrollBar(int wBar, BOOL bEnable);
    BOOL HasScrollBar(BOOL bVertical) const;
    BOOL IsScrollBarEnable(BOOL bVertical) const;
    // Whether the bar is shown, enabled and has somewhere to go.
    BOOL CanScroll(BOOL bVertical) const;

    // ---- scroll info ----
    // fMask SIF_RANGE, SIF_PAGE, SIF_POS (SIF_DISABLENOSCROLL ignored); the
    // position is clamped afterwards.
    void SetScrollInfo(SCROLLINFO si, BOOL bVertical);
    BOOL GetScrollInfo(BOOL bVertical, LPSCROLLINFO si) const;
    BOOL SetScrollPos(BOOL bVertical, int nNewPos, BOOL bRedraw = TRUE);
    int GetScrollPos(BOOL bVertical) const;
    BOOL SetScrollRange(BOOL bVertical, int nMinPos, int nMaxPos, BOOL bRedraw = TRUE);
    BOOL GetScrollRange(BOOL bVertical, LPINT lpMinPos, LPINT lpMaxPos) const;
    // The largest position: nMax - nPage + 1 (nMax with no page), at least nMin.
    int GetScrollMaxPos(BOOL bVertical) const;

    // Shows the bars a content of this size needs in the children area
    // (client minus padding) and sets their ranges and pages (range 0..size-1,
    // page = visible length); positions stay, clamped. Showing one bar narrows
    // the other direction, which is taken into account. `bars` limits which
    // bars may appear. Lays nothing out: call it before laying out.
    void UpdateScrollBarsForContent(CSize content, int bars = SSB_BOTH);

    // ---- geometry (host coordinates) ----
    using SWindow::GetClientRect;
    // The window minus margins and the shown bars.
    CRect GetClientRect() const override;
    // The client area minus padding, moved by the scroll positions.
    CRect GetChildrenLayoutRect() const override;
    // The strip of a shown bar (empty when hidden) and its parts.
    CRect GetScrollBarRect(BOOL bVertical) const;
    CRect GetSbPartRect(BOOL bVertical, ScrollBarPart part) const;
    // The bar thickness and arrow length in pixels at the current scale.
    int GetSbWidth() const;
    int GetSbArrowSize() const;
    // The bar part under pt; false when pt is on no shown bar.
    bool HitTestScrollBar(CPoint pt, BOOL* pVertical, ScrollBarPart* pPart) const;

    // ---- scrolling ----
    // SB_LINEUP/DOWN, SB_PAGEUP/DOWN, SB_TOP/BOTTOM, SB_THUMBTRACK,
    // SB_THUMBPOSITION (nPos), SB_ENDSCROLL. TRUE when the position changed.
    virtual BOOL OnScroll(BOOL bVertical, UINT uCode, int nPos);
    // Pixels per line (the wheel scrolls one line per notch).
    virtual int GetScrollLineSize(BOOL bVertical);

    HRESULT SetAttribute(const SStringW& name, const SStringW& value, bool loading = false) override;
    BOOL ProcessSwndMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lResult) override;
    // True when the message was the bars'; lResult is set then.
    bool HandleScrollBarMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lResult);
    void OnScaleChanged(int scale) override;

    ISkinObj* GetScrollBarSkin() const { return m_pSbSkin; }

protected:
    // The position of a bar changed (from `oldPos`). Default: lay the
    // children out at the new offset and redraw.
    virtual void OnScrollPosChanged(BOOL bVertical, int oldPos);
    // The window minus margins, bars included.
    CRect GetClientRectWithBars() const;
    // Draws the shown bars (after the children, from WM_NCPAINT).
    void DrawScrollBars(IRenderTarget* rt);
    // Sets visibility without laying out (for UpdateScrollBarsForContent
    // callers inside a layout pass).
    void SetBarVisibleNoLayout(int wBar, bool show);

private:
    struct Bar {
        SCROLLINFO si{sizeof(SCROLLINFO), SIF_ALL, 0, 0, 0, 0, 0};
        bool shown = false;
        bool enabled = true;
    };
    Bar& BarOf(BOOL bVertical) { return bVertical ? m_vert : m_horz; }
    const Bar& BarOf(BOOL bVertical) const { return bVertical ? m_vert : m_horz; }
    // The strip along the edge that a shown bar takes, before its margins.
    CRect BarStripRect(BOOL bVertical) const;
    // The rail (between the arrows) and the thumb's length and offset in it.
    CRect RailRect(BOOL bVertical) const;
    void ThumbGeometry(BOOL bVertical, int* railLen, int* thumbLen, int* thumbOffset) const;
    int PosFromThumbOffset(BOOL bVertical, int thumbOffset) const;
    int PartState(BOOL bVertical, ScrollBarPart part) const;
    void InvalidateBar(BOOL bVertical);
    void StepPressedPart();
    void EndPress();
    void SetSbSkin(const SStringW& name);

    Bar m_vert, m_horz;
    SAutoRefPtr<ISkinObj> m_pSbSkin;
    SAutoRefPtr<ISkinObj> m_pDefaultSkin;  // the kit's look, made on first use
    SStringW m_strSbSkin;
    SLayoutSize m_sbWid;  // unset (0) with m_bSbWidSet false: from the skin
    bool m_bSbWidSet = false;
    SLayoutSize m_sbArrowSize;
    bool m_bSbArrowSet = false;
    SLayoutSize m_sbMargin[4];
    SLayoutSize m_scrollSpeed;

    // Mouse state of the bars.
    bool m_bHoverVert = false;
    ScrollBarPart m_hoverPart = ScrollBarPart::Rail;
    bool m_bHoverOnBar = false;
    bool m_bPressed = false;
    bool m_bPressVert = false;
    ScrollBarPart m_pressPart = ScrollBarPart::Rail;
    CPoint m_ptPress, m_ptLast;
    int m_nDragOffset = 0;  // pointer minus thumb start when the drag began
    bool m_bRepeatFast = false;
    bool m_bRailUp = false;  // a press on the rail pages up (else down)
    int m_nWheelRemainder = 0;
};

}  // namespace SOUI
