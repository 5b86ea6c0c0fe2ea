#pragma once
// The column header of list views: a row of items (columns) laid out left
// to right in display order, each with a width, a title, an order value (the
// column's own number, kept when columns are swapped), user data, a sort
// flag, a look state and a visible flag.
//
// Gestures:
// - a press on a divider (the right edge of a visible item) drags the
//   item's width unless fixWidth is on: 18001 while it changes, 18002 at the
//   end;
// - with itemSwapEnable, dragging an item sideways moves it to another place
//   in the display order: 18003 (old, new display index) on release;
// - with sortHeader, a press and release on the same item without a drag is
//   a click: 18000 with the item's display index. The sort flags are the
//   listener's to change (SetItemSort).

#include <vector>

#include "kit/core/SEvents.h"
#include "kit/core/SWindow.h"

namespace SOUI {

constexpr int EVT_HEADER_ITEMCHANGED = 18002;

enum SHDSORTFLAG { ST_NULL = 0, ST_UP = 1, ST_DOWN = 2 };

struct SHDITEM {
    int cx = 0;  // width in pixels
    SStringW text;
    int iOrder = 0;     // the column's own number (its index at creation)
    LPARAM lParam = 0;  // user data
    SHDSORTFLAG stFlag = ST_NULL;
    DWORD state = WndState_Normal;  // WndState_Hover / WndState_PushDown
    bool bVisible = true;
};

struct EventHeaderClick : TplEventArgs<EventHeaderClick> {
    SOUI_EVENT_ID(EVT_HEADER_CLICK, L"on_header_click")
    explicit EventHeaderClick(SObject* s) : TplEventArgs(s) {}
    int iItem = -1;  // display index
};
struct EventHeaderItemChanging : TplEventArgs<EventHeaderItemChanging> {
    SOUI_EVENT_ID(EVT_HEADER_ITEMCHANGING, L"on_header_item_changing")
    explicit EventHeaderItemChanging(SObject* s) : TplEventArgs(s) {}
    int iItem = -1;
    int nWidth = 0;
};
struct EventHeaderItemChanged : TplEventArgs<EventHeaderItemChanged> {
    SOUI_EVENT_ID(EVT_HEADER_ITEMCHANGED, L"on_header_item_changed")
    explicit EventHeaderItemChanged(SObject* s) : TplEventArgs(s) {}
    int iItem = -1;
    int nWidth = 0;
};
struct EventHeaderItemSwap : TplEventArgs<EventHeaderItemSwap> {
    SOUI_EVENT_ID(EVT_HEADER_ITEMSWAP, L"on_header_item_swap")
    explicit EventHeaderItemSwap(SObject* s) : TplEventArgs(s) {}
    int iOldIndex = -1;
    int iNewIndex = -1;
};

class SHeaderCtrl : public SWindow {
    SOUI_CLASS_NAME(SHeaderCtrl, SWindow, L"header")

public:
    // Half the width of the grip around a divider, in pixels at 100 %.
    static constexpr int kDividerGrip = 4;

    SHeaderCtrl();

    // Inserts before display index iItem (-1 or past the end: at the end);
    // the order value is the new item count - 1. Returns its display index.
    int InsertItem(int iItem, LPCWSTR text, int width, SHDSORTFLAG flag = ST_NULL, LPARAM data = 0,
                   bool visible = true);
    BOOL DeleteItem(int iItem);
    void DeleteAllItems();
    int GetItemCount() const { return static_cast<int>(m_arrItems.size()); }
    // Display index → item; null when out of range.
    const SHDITEM* GetItem(int iItem) const;
    BOOL SetItem(int iItem, const SHDITEM& item);
    // The display index of the column whose order value is `order`, or -1.
    int GetIndexByOrder(int order) const;

    BOOL SetItemWidth(int iItem, int width);
    int GetItemWidth(int iItem) const;
    BOOL SetItemSort(int iItem, SHDSORTFLAG flag);
    BOOL SetItemVisible(int iItem, bool visible);
    bool IsItemVisible(int iItem) const;
    LPARAM GetItemData(int iItem) const;
    BOOL SetItemData(int iItem, LPARAM data);

    // Sum of the visible items' widths.
    int GetTotalWidth() const;
    // The item's rectangle in host coordinates (an invisible one is 0 wide,
    // at the place it would take).
    CRect GetItemRect(int iItem) const;
    // Display index of the item under pt (host coordinates), or -1. With
    // onDivider, set to whether pt is within the grip of that item's right
    // divider (the item is the one left of the divider then).
    int HitTest(CPoint pt, bool* onDivider = nullptr) const;

    bool IsFixWidth() const { return m_bFixWidth; }
    bool IsItemSwapEnable() const { return m_bItemSwapEnable; }
    bool IsSortHeader() const { return m_bSortHeader; }
    ISkinObj* GetItemSkin() const { return m_pSkinItem; }
    ISkinObj* GetSortSkin() const { return m_pSkinSort; }

    HRESULT SetAttribute(const SStringW& name, const SStringW& value, bool loading = false) override;
    BOOL ProcessSwndMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lResult) override;
    void OnPaint(IRenderTarget* rt) override;
    // A resize cursor over a divider when widths can change; else the style's.
    bool OnSetCursor(const CPoint& pt) override;
    void OnScaleChanged(int scale) override;
    CSize GetDesiredSize(int wid, int hei) override;

protected:
    // Columns from the layout: <items><item width="80" sortFlag="1"
    // userData="7" visible="1">title</item>...</items>. The title is the
    // node's text (a named string allowed).
    virtual BOOL CreateItemsFromXml(SXmlNode itemsNode);
    // One visible column: the item skin in the item's state, the title with
    // the style's format, and the sort arrow (state 0 ascending, 1
    // descending) at the right edge.
    virtual void DrawItem(IRenderTarget* rt, const CRect& rcItem, const SHDITEM& item);
    void OnInitFinished(SXmlNode node) override;
    // Item look state index: 2 pushed, 1 hover, 0 normal (3 when disabled).
    int ItemStateIndex(const SHDITEM& item) const;

    std::vector<SHDITEM> m_arrItems;  // display order
    SAutoRefPtr<ISkinObj> m_pSkinItem;
    SAutoRefPtr<ISkinObj> m_pSkinSort;
    SStringW m_strItemSkin, m_strSortSkin;
    bool m_bFixWidth = false;
    bool m_bItemSwapEnable = true;
    bool m_bSortHeader = true;

private:
    enum class Drag { None, Press, Resize, Swap };
    void SetHot(int iItem);
    void EndDrag(CPoint pt);
    int SwapTargetIndex(CPoint pt) const;

    Drag m_drag = Drag::None;
    int m_iDragItem = -1;
    CPoint m_ptDragStart;
    int m_nDragStartWidth = 0;
    int m_iHot = -1;
};

}  // namespace SOUI
