#pragma once
// Adapters: the data side of the virtualised views (tile view, list views).
// A view asks its adapter how many items there are and has it fill the
// window of each item in view from the view's item template; the adapter
// tells the view's observer when its data changed.
//
// Notes:
// - Adapters and observers are reference-counted. A view holds a reference
//   to its adapter and registers its own observer, which it unregisters
//   before letting the adapter go.
// - GetView may be called again for an item whose window it filled before
//   (after every change notice, the views ask for every item in view), and
//   with a window that showed another item: it must set everything it shows.

#include "kit/core/SObjRef.h"
#include "kit/core/SXml.h"

namespace SOUI {

class SWindow;

struct ILvDataSetObserver : IObjRef {
    // The data changed: counts, order or content.
    virtual void OnChanged() = 0;
    // The data is gone or no longer valid (the view rebuilds on next paint).
    virtual void OnInvalidated() = 0;
    // One item changed.
    virtual void OnItemChanged(int position) = 0;
};

struct ILvAdapter : IObjRef {
    virtual void RegisterDataSetObserver(ILvDataSetObserver* observer) = 0;
    virtual void UnregisterDataSetObserver(ILvDataSetObserver* observer) = 0;

    virtual int GetCount() = 0;
    // Fills `item` for `position`. An item window without children is built
    // from the template first (typically item->InitFromXml(xmlTemplate)).
    virtual void GetView(int position, SWindow* item, SXmlNode xmlTemplate) = 0;
    // Item windows are recycled by type: 0..GetViewTypeCount()-1. dwState is
    // the item's look (WndState_Hover, WndState_Check for selected).
    virtual int GetItemViewType(int position, DWORD dwState) = 0;
    virtual int GetViewTypeCount() = 0;
    // The height a flexible-height view gives the item, for a width.
    virtual SIZE GetViewDesiredSize(int position, SWindow* item, int wid, int hei) = 0;
    virtual bool IsEmpty() = 0;
    virtual ULONG_PTR GetItemData(int position) = 0;
    // Called once with the view's template when the adapter is attached.
    virtual void InitByTemplate(SXmlNode xmlTemplate) = 0;
};

// The adapter of a multi-column list view: columns are matched to cell
// windows of the row by name, and a header click asks it to sort.
struct IMcAdapter : ILvAdapter {
    // The name of the cell window of column `order` (the header item's order
    // value) in a row window.
    virtual SStringW GetColumnName(int order) const = 0;
    // Sorts by column `order`; stFlags holds each column's sort flag (by
    // display index) and may be changed. TRUE when the data was sorted.
    virtual bool OnSort(int order, UINT* stFlags, int nCols) = 0;
};

}  // namespace SOUI
