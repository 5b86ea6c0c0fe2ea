// Row locators: positions, heights and totals of fixed and flexible rows,
// with the divider gap after every row and the scale.
#include <gtest/gtest.h>

#include "kit/controls/SAdapterBase.h"
#include "kit/controls/SListViewItemLocator.h"

namespace {

using namespace SOUI;

class CountAdapter : public SAdapterBase {
public:
    int count = 0;
    int GetCount() override { return count; }
    void GetView(int, SWindow*, SXmlNode) override {}
};

TEST(ItemLocator, FixedRowsAreEvenlySpacedWithTheirDividers)
{
    SAutoRefPtr<CountAdapter> adapter;
    adapter.Attach(new CountAdapter);
    adapter->count = 5;
    SAutoRefPtr<SListViewItemLocatorFix> loc;
    loc.Attach(new SListViewItemLocatorFix(SLayoutSize(30, LayoutUnit::dp), SLayoutSize(1, LayoutUnit::px)));
    loc->SetAdapter(adapter);
    EXPECT_TRUE(loc->IsFixHeight());
    EXPECT_EQ(loc->GetItemHeight(3), 30);
    EXPECT_EQ(loc->Item2Position(0), 0);
    EXPECT_EQ(loc->Item2Position(2), 62);
    EXPECT_EQ(loc->GetTotalHeight(), 155);
    struct Case {
        int pos, item;
    } cases[] = {{-5, 0}, {0, 0}, {30, 0}, {31, 1}, {61, 1}, {62, 2}, {154, 4}, {10000, 4}};
    for (const Case& c : cases) EXPECT_EQ(loc->Position2Item(c.pos), c.item) << "pos " << c.pos;
    // dp heights follow the scale; the px divider does not.
    loc->SetScale(150);
    EXPECT_EQ(loc->GetItemHeight(0), 45);
    EXPECT_EQ(loc->Item2Position(1), 46);
    adapter->count = 0;
    EXPECT_EQ(loc->Position2Item(0), -1);
    EXPECT_EQ(loc->GetTotalHeight(), 0);
}

TEST(ItemLocator, FlexibleRowsUseMeasuredHeightsAndTheDefaultForTheRest)
{
    SAutoRefPtr<CountAdapter> adapter;
    adapter.Attach(new CountAdapter);
    adapter->count = 4;
    SAutoRefPtr<SListViewItemLocatorFlex> loc;
    loc.Attach(new SListViewItemLocatorFlex(SLayoutSize(30, LayoutUnit::dp), SLayoutSize(2, LayoutUnit::px)));
    loc->SetAdapter(adapter);
    EXPECT_FALSE(loc->IsFixHeight());
    EXPECT_EQ(loc->GetTotalHeight(), 4 * 32);
    loc->SetItemHeight(1, 50);
    loc->SetItemHeight(9, 70);  // no such row: ignored
    EXPECT_EQ(loc->GetItemHeight(1), 50);
    EXPECT_EQ(loc->Item2Position(2), 32 + 52);
    EXPECT_EQ(loc->GetTotalHeight(), 32 + 52 + 32 + 32);
    EXPECT_EQ(loc->Position2Item(31), 0);
    EXPECT_EQ(loc->Position2Item(32), 1);
    EXPECT_EQ(loc->Position2Item(83), 1);
    EXPECT_EQ(loc->Position2Item(84), 2);
    EXPECT_EQ(loc->Position2Item(100000), 3);
    // Rows added after the last notice can still be measured.
    adapter->count = 6;
    loc->SetItemHeight(5, 10);
    EXPECT_EQ(loc->GetItemHeight(5), 10);
    // A notice or a new scale forgets the measurements.
    loc->OnDataSetChanged();
    EXPECT_EQ(loc->GetItemHeight(1), 30);
    loc->SetItemHeight(1, 50);
    loc->SetScale(200);
    EXPECT_EQ(loc->GetItemHeight(1), 60);
}

}  // namespace
