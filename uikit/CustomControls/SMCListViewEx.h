// The multi-column list with multi-selection gestures that its adapter
// carries out: Shift-press extends, Ctrl-press toggles, a plain press on
// empty space or an unselected row starts a rubber band (auto-scrolling
// at the edges), and a press on a selected row can drag the selection to
// a new place, shown by a drop line. A layout without a header child is
// refused. Either scroll bar can be switched off.
#pragma once

#include "uikit/CustomControls/IMultiColumnAdapterEx.h"
#include "uikit/CustomControls/SMCListViewDataSetObserverEx.h"
#include "kit/controls/SMCListView.h"
#include "kit/core/SValueParser.h"

namespace SOUI {

class SMCListViewEx : public SMCListView {
    // Named after the panel: the class answers as "mclistviewex" and "div",
    // and takes the class defaults of those two only.
    SOUI_CLASS_NAME(SMCListViewEx, SPanel, L"mclistviewex")

public:
    // The auto-scroll timer of the rubber band, and how long a press must
    // be held before a drag or a hold counts.
    static constexpr UINT kAutoScrollTimer = 110;
    static constexpr UINT kAutoScrollMs = 10;
    static constexpr ULONGLONG kHoldMs = 100;

    SMCListViewEx();
    ~SMCListViewEx() override;

    // Takes a reference; null detaches.
    BOOL SetAdapterEx(IMultiColumnAdapterEx* adapter);
    IMultiColumnAdapterEx* GetAdapterEx() const { return m_adapterEx; }

    int GetCurrentRow() const { return GetSel(); }
    // Raises 15100 (may veto, the adapter is then told the old row again),
    // then 15101 when the row changed. Negative means none.
    void SetCurrentRow(int row);
    void EnsureRowVisible(int row);
    // The adapter's invalidated notice: the rows are rebuilt at the next
    // paint (changed data refreshes at once, through OnDataSetChanged).
    void OnDataSetInvalidated();
    bool IsRefreshPending() const { return m_bPendingRefresh; }

    bool IsSelectionDragActive() const { return m_bRectActive; }
    bool IsSwapDragActive() const { return m_bSwapActive; }
    CRect GetSelectionRect() const;
    COLORREF GetSwapLineColor() const { return m_crSwapLine; }
    COLORREF GetDropBkColor() const { return m_crDropBk; }
    // The fill colour of the rubber band: colorDropBk with its alpha scaled.
    COLORREF GetDropFillColor() const;
    bool WantsTab() const { return m_bWantTab; }

    // The row slot the "template_holder" row takes: -1 without one, 0
    // without an adapter; the last slot in view while the rows overflow,
    // else just after the last row. Rows from there on sit one slot lower.
    int HolderRowIndex() const;
    SItemPanel* GetHolderPanel() const { return m_pHolder; }
    CRect GetRowRect(int row) const override;

    bool InitFromXml(SXmlNode node) override;
    HRESULT SetAttribute(const SStringW& name, const SStringW& value, bool loading = false) override;
    BOOL ProcessSwndMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lResult) override;
    void OnPaint(IRenderTarget* rt) override;
    void OnScaleChanged(int scale) override;
    UINT OnGetDlgCode() const override { return m_bWantTab ? 0xFFFF : 0x80000001; }
    // The tint goes on to the rows, which are no children of the list.
    void OnColorize(COLORREF cr) override;
    // Cursor and tip come from the row under the pointer (or the one that
    // holds the capture) when it has one, else from the list.
    bool OnSetCursor(const CPoint& pt) override;
    bool UpdateToolTip(CPoint pt, SwndToolTipInfo& info) override;
    BOOL OnScroll(BOOL bVertical, UINT uCode, int nPos) override;
    // Header strip: the client width, moved by the horizontal scroll.
    void UpdateHeader();

protected:
    int ScrollBarsAllowed() const override;
    void UpdateRowState(SItemPanel* panel, int row) override;
    bool OnItemClick(EventArgs* e) override;
    void OnScrollPosChanged(BOOL bVertical, int oldPos) override;
    void UpdateScrollBar() override;
    void UpdateVisibleRows(bool refreshAll) override;
    SItemPanel* PanelFromPoint(CPoint pt, CRect* rcRow) const override;
    bool OnHeaderChanged(EventArgs* e) override;
    BOOL OnItemGetRect(const SItemPanel* pItem, CRect& rcItem) const override;
    ILvDataSetObserver* DataSetObserver() const override { return m_observerEx; }
    // Rows are exactly as wide as the columns.
    int RowWidth() const override;
    void UpdateHeaderPos() override { UpdateHeader(); }
    // The tick count the press and hold times are taken from.
    virtual ULONGLONG Now() const;

private:
    bool HandleMouse(UINT uMsg, WPARAM wParam, CPoint pt);
    bool HandleKey(WPARAM vk);
    void EndSelectionRect();
    void InvalidateSelectionRect();
    // The band follows the rows scrolled under it (dy: how far they moved).
    void ExtendBandAfterScroll(int dy);
    CRect RowsArea() const;
    // A row slot's rectangle: top in content coordinates below the header.
    CRect SlotRect(int contentTop, int height) const;
    CRect HolderRect() const;
    SItemPanel* PanelForPointer(CPoint pt, CRect* rc) const;
    void TintRows();
    void LayoutHolder();
    void DestroyHolder();

    SAutoRefPtr<IMultiColumnAdapterEx> m_adapterEx;
    SMCListViewDataSetObserverEx* m_observerEx;
    bool m_bPendingRefresh = true;
    // The control of the current row that had the focus when the list lost it.
    SWND m_focusChild = 0;
    SXmlDoc m_holderTemplate;
    SItemPanel* m_pHolder = nullptr;
    int m_nHolderHeight = 0;
    bool m_bWantTab = false;
    bool m_bCanSwap = true;
    COLORREF m_crSwapLine = RGBA(0, 0, 0, 255);
    int m_nDropLineHeight = 1;
    COLORREF m_crDropBk = RGBA(0, 0, 255, 0);
    int m_nDropBkAlpha = 88;
    bool m_bHScroll = true;
    bool m_bVScroll = true;

    // Rubber band.
    CPoint m_ptAnchor, m_ptCurrent;
    bool m_bRectActive = false;
    bool m_bLeft = false, m_bRight = false, m_bUp = false, m_bDown = false;
    bool m_bTimerRunning = false;
    // Dragging the selection.
    bool m_bSwapArmed = false;
    bool m_bSwapActive = false;
    bool m_bSwapMoved = false;
    bool m_bDropAbove = false;
    int m_nDropRow = -1;
    ULONGLONG m_pressTime = 0;
    ULONGLONG m_holdTime = 0;
};

}  // namespace SOUI
