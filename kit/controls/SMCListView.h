#pragma once
// The multi-column list view: a header at the top and, below it, one item
// panel per row in view, filled by an IMcAdapter from the <template> row
// template; each column's cell (the row child the adapter names for the
// column) is placed under its header item.
//
//   <mclistview headerHeight="30" dividerSize="1" dividerSkin="...">
//     <header ...><items><item width="100">name</item>...</items></header>
//     <template itemHeight="30"> ...cells... </template>   (no itemHeight:
//       rows of their own heights, "defHeight" until measured)
//   </mclistview>
//
// Notes:
// - Rows are item panels: trees of their own that the list places, paints
//   and hands the mouse and keys to (see SItemPanel). A panel leaving the
//   view is kept for a row of the same view type.
// - The current row changes by a press on a row (10007 of its panel) or the
//   arrow keys: 15100 first (a handler may cancel), then 15101.
// - Header: a click asks the adapter to sort (and refreshes when it did);
//   a resized or moved column re-places the cells.

#include <vector>

#include "kit/controls/ILvAdapter.h"
#include "kit/controls/SHeaderCtrl.h"
#include "kit/controls/SItemPanel.h"
#include "kit/controls/SListViewEvents.h"
#include "kit/controls/SListViewItemLocator.h"
#include "kit/controls/SPanel.h"

namespace SOUI {

class SMCListView : public SPanel, protected IItemContainer {
    SOUI_CLASS_NAME(SMCListView, SPanel, L"mclistview")

public:
    SMCListView();
    ~SMCListView() override;

    // Takes a reference; null detaches. Refreshes at once.
    BOOL SetAdapter(IMcAdapter* adapter);
    IMcAdapter* GetAdapter() const { return m_adapter; }
    SHeaderCtrl* GetHeaderCtrl() const { return m_pHeader; }
    // The row locator (made from the template; replaceable).
    void SetItemLocator(IListViewItemLocator* locator);
    IListViewItemLocator* GetItemLocator() const { return m_locator; }
    SXmlNode GetTemplate() const { return m_template.FirstChild(); }

    int GetSel() const { return m_iSel; }
    // -1 clears. With notify, 15100 may cancel and 15101 follows a change.
    void SetSel(int row, BOOL notify = FALSE);
    void EnsureVisible(int row);

    int GetHeaderHeight() const;
    // The row's rectangle in host coordinates (scrolled). Virtual: a derived
    // list may give a row of its own a slot among the rows.
    virtual CRect GetRowRect(int row) const;
    // The panel of a row in view, else null.
    SItemPanel* GetItemPanel(int row) const;
    int GetVisibleCount() const { return static_cast<int>(m_visible.size()); }
    // The row under pt (host coordinates) among those in view, else -1.
    int HitTest(CPoint pt) const;

    void OnDataSetChanged();

    HRESULT SetAttribute(const SStringW& name, const SStringW& value, bool loading = false) override;
    BOOL ProcessSwndMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lResult) override;
    void OnPaint(IRenderTarget* rt) override;
    void UpdateChildrenPosition() override;
    UINT OnGetDlgCode() const override { return DLGC_WANTARROWS | DLGC_WANTCHARS; }
    void OnScaleChanged(int scale) override;

protected:
    void OnInitFinished(SXmlNode node) override;
    void OnScrollPosChanged(BOOL bVertical, int oldPos) override;

    // ---- IItemContainer ----
    void OnItemSetCapture(SItemPanel* pItem, BOOL bCapture) override;
    BOOL OnItemGetRect(const SItemPanel* pItem, CRect& rcItem) const override;
    BOOL IsItemRedrawDelay() const override { return TRUE; }
    void OnItemRequestRelayout(SItemPanel* pItem) override;

protected:
    // Which bars the content may show (a derived list can switch one off).
    virtual int ScrollBarsAllowed() const { return SSB_BOTH; }
    // The selected state of a row's panel (the current row by default).
    virtual void UpdateRowState(SItemPanel* panel, int row);
    // A press on a row's panel (10007): by default the row becomes current.
    virtual bool OnItemClick(EventArgs* e);

    class Observer;
    // The observer registered with the adapter (a derived list may listen
    // with one of its own; it must then unregister it before it goes).
    virtual ILvDataSetObserver* DataSetObserver() const;
    // How wide the rows and their panels are.
    virtual int RowWidth() const;
    struct Row {
        int index;
        int type;
        SItemPanel* panel;
    };
    void AttachHeader();
    virtual void UpdateScrollBar();
    virtual void UpdateHeaderPos();
    virtual void UpdateVisibleRows(bool refreshAll);
    void PlaceCells(SItemPanel* panel, int height);
    void DestroyPanels();
    // Hides a panel leaving the view and keeps it for a row of its type.
    void RecycleRow(Row& r);
    void SetHoverPanel(SItemPanel* panel);
    virtual SItemPanel* PanelFromPoint(CPoint pt, CRect* rcRow) const;
    bool OnHeaderClick(EventArgs* e);
    virtual bool OnHeaderChanged(EventArgs* e);

    SAutoRefPtr<IMcAdapter> m_adapter;
    Observer* m_observer;
    SAutoRefPtr<IListViewItemLocator> m_locator;
    SHeaderCtrl* m_pHeader = nullptr;  // a child
    SXmlDoc m_template;
    SLayoutSize m_headerHeight{25.0f, LayoutUnit::dp};
    SLayoutSize m_dividerSize{0.0f, LayoutUnit::px};
    SAutoRefPtr<ISkinObj> m_pDividerSkin;
    SStringW m_strDividerSkin;
    std::vector<Row> m_visible;   // in row order
    std::vector<Row> m_recycled;  // hidden
    SItemPanel* m_pHover = nullptr;
    SItemPanel* m_pCapture = nullptr;
    int m_iSel = -1;
    bool m_bUpdating = false;
};

}  // namespace SOUI
