#pragma once
// Row locators of the list views: they turn a row index into a vertical
// position in the content and back, and give each row's height and the
// content's total height. Every row is followed by a divider gap of
// `dividerSize`, so row i starts at the sum of (height + divider) of the
// rows before it and the total is the sum over all rows.
//
// - SListViewItemLocatorFix: every row has the same height.
// - SListViewItemLocatorFlex: rows have their own heights, stored as the
//   view measures them; a row not measured yet counts as the default height.
//
// Heights and dividers are layout sizes, turned into pixels at the
// locator's scale (SetScale).

#include <vector>

#include "kit/controls/ILvAdapter.h"
#include "kit/core/SLayoutSize.h"

namespace SOUI {

struct IListViewItemLocator : IObjRef {
    // The adapter whose rows are located (a reference is held).
    virtual void SetAdapter(ILvAdapter* adapter) = 0;
    // The rows changed: counts and stored heights start anew.
    virtual void OnDataSetChanged() = 0;
    virtual bool IsFixHeight() const = 0;
    virtual int GetItemHeight(int iItem) const = 0;
    // Stores a measured height (flexible locators; a fixed one ignores it).
    virtual void SetItemHeight(int iItem, int height) = 0;
    virtual int GetTotalHeight() = 0;
    // The top of a row in the content.
    virtual int Item2Position(int iItem) = 0;
    // The row at a position in the content (its divider gap counts as the
    // row's), clamped to 0..count-1; -1 without rows.
    virtual int Position2Item(int position) = 0;
    virtual int GetScrollLineSize() const = 0;
    virtual int GetDividerSize() const = 0;
    virtual void SetScale(int scale) = 0;
    virtual int GetScale() const = 0;
};

class SListViewItemLocatorFix : public TObjRefImpl<IListViewItemLocator> {
public:
    SListViewItemLocatorFix(SLayoutSize itemHeight, SLayoutSize dividerSize);

    void SetAdapter(ILvAdapter* adapter) override { m_adapter = adapter; }
    void OnDataSetChanged() override {}
    bool IsFixHeight() const override { return true; }
    int GetItemHeight(int) const override;
    void SetItemHeight(int, int) override {}
    int GetTotalHeight() override;
    int Item2Position(int iItem) override;
    int Position2Item(int position) override;
    int GetScrollLineSize() const override { return GetItemHeight(0); }
    int GetDividerSize() const override;
    void SetScale(int scale) override { m_nScale = scale > 0 ? scale : 100; }
    int GetScale() const override { return m_nScale; }

protected:
    int Count() const;
    SAutoRefPtr<ILvAdapter> m_adapter;
    SLayoutSize m_itemHeight;
    SLayoutSize m_dividerSize;
    int m_nScale = 100;
};

class SListViewItemLocatorFlex : public TObjRefImpl<IListViewItemLocator> {
public:
    SListViewItemLocatorFlex(SLayoutSize defHeight, SLayoutSize dividerSize);

    void SetAdapter(ILvAdapter* adapter) override;
    void OnDataSetChanged() override;
    bool IsFixHeight() const override { return false; }
    int GetItemHeight(int iItem) const override;
    void SetItemHeight(int iItem, int height) override;
    int GetTotalHeight() override;
    int Item2Position(int iItem) override;
    int Position2Item(int position) override;
    int GetScrollLineSize() const override { return DefHeight(); }
    int GetDividerSize() const override;
    // A new scale forgets the measured heights: rows are measured again.
    void SetScale(int scale) override;
    int GetScale() const override { return m_nScale; }

protected:
    int DefHeight() const;
    int Count() const;
    SAutoRefPtr<ILvAdapter> m_adapter;
    SLayoutSize m_defHeight;
    SLayoutSize m_dividerSize;
    std::vector<int> m_heights;  // -1: not measured
    int m_nScale = 100;
};

}  // namespace SOUI
