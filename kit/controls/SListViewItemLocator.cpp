/*
 * Turns row indices into vertical pixel positions and back, a row's slot being its height plus the
 * divider gap. The fixed locator multiplies and divides by one slot size. The flexible one walks a
 * vector of measured heights from the top, with -1 standing for the default height, so its cost
 * grows with the row index. Both take the row count from the adapter at call time.
 */
#include "kit/controls/SListViewItemLocator.h"

#include <algorithm>

namespace SOUI {

// ---- fixed rows ----

SListViewItemLocatorFix::SListViewItemLocatorFix(SLayoutSize itemHeight, SLayoutSize dividerSize)
    : m_itemHeight(itemHeight), m_dividerSize(dividerSize)
{
}

int SListViewItemLocatorFix::Count() const
{
    return m_adapter ? std::max(0, m_adapter->GetCount()) : 0;
}

int SListViewItemLocatorFix::GetItemHeight(int) const
{
    // At least 1, so the slot size that Position2Item divides by can't be zero.
    return std::max(1, m_itemHeight.ToPixels(m_nScale));
}

int SListViewItemLocatorFix::GetDividerSize() const
{
    return std::max(0, m_dividerSize.ToPixels(m_nScale));
}

int SListViewItemLocatorFix::GetTotalHeight()
{
    return Count() * (GetItemHeight(0) + GetDividerSize());
}

int SListViewItemLocatorFix::Item2Position(int iItem)
{
    return std::max(0, iItem) * (GetItemHeight(0) + GetDividerSize());
}

int SListViewItemLocatorFix::Position2Item(int position)
{
    const int n = Count();
    if (n == 0) return -1;
    // With height 30 and divider 2, row 2 owns 64 to 95: 95 / 32 = 2.
    const int item = std::max(0, position) / (GetItemHeight(0) + GetDividerSize());
    return std::min(item, n - 1);
}

// ---- flexible rows ----

SListViewItemLocatorFlex::SListViewItemLocatorFlex(SLayoutSize defHeight, SLayoutSize dividerSize)
    : m_defHeight(defHeight), m_dividerSize(dividerSize)
{
}

void SListViewItemLocatorFlex::SetAdapter(ILvAdapter* adapter)
{
    m_adapter = adapter;
    OnDataSetChanged();
}

int SListViewItemLocatorFlex::Count() const
{
    return m_adapter ? std::max(0, m_adapter->GetCount()) : 0;
}

int SListViewItemLocatorFlex::DefHeight() const
{
    return std::max(1, m_defHeight.ToPixels(m_nScale));
}

int SListViewItemLocatorFlex::GetDividerSize() const
{
    return std::max(0, m_dividerSize.ToPixels(m_nScale));
}

void SListViewItemLocatorFlex::OnDataSetChanged()
{
    m_heights.assign(static_cast<size_t>(Count()), -1);
}

void SListViewItemLocatorFlex::SetScale(int scale)
{
    m_nScale = scale > 0 ? scale : 100;
    std::fill(m_heights.begin(), m_heights.end(), -1);
}

int SListViewItemLocatorFlex::GetItemHeight(int iItem) const
{
    // The vector can be shorter than the row count until the adapter's change is reported.
    if (iItem < 0 || iItem >= int(m_heights.size()) || m_heights[iItem] < 0) return DefHeight();
    return m_heights[iItem];
}

void SListViewItemLocatorFlex::SetItemHeight(int iItem, int height)
{
    // The adapter may have grown since the last notice.
    if (iItem >= int(m_heights.size()) && iItem < Count()) m_heights.resize(static_cast<size_t>(Count()), -1);
    if (iItem < 0 || iItem >= int(m_heights.size())) return;
    m_heights[iItem] = std::max(0, height);
}

int SListViewItemLocatorFlex::GetTotalHeight()
{
    return Item2Position(Count());
}

int SListViewItemLocatorFlex::Item2Position(int iItem)
{
    const int d = GetDividerSize();
    int pos = 0;
    // With default height 30, divider 2 and row 0 measured as 50, row 2 starts at 52 + 32 = 84.
    for (int i = 0; i < iItem && i < Count(); ++i) pos += GetItemHeight(i) + d;
    return pos;
}

int SListViewItemLocatorFlex::Position2Item(int position)
{
    const int n = Count();
    if (n == 0) return -1;
    const int d = GetDividerSize();
    int top = 0;
    for (int i = 0; i < n; ++i) {
        top += GetItemHeight(i) + d;
        // With row 0 measured as 50, a default of 30 and divider 2, position 60 is past 52 but
        // under 84, so row 1; a negative position gives row 0.
        if (position < top) return i;
    }
    return n - 1;
}

}  // namespace SOUI
