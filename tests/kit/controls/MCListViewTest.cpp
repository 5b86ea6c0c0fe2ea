// The multi-column list view with a recording adapter: rows in view get
// panels with their cells under the header's columns, a press on a row
// makes it current (15100 can veto, 15101 follows), a header click sorts
// through the adapter, and column changes re-place the cells.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include "kit/controls/SAdapterBase.h"
#include "kit/controls/SMCListView.h"
#include "kit/host/SApplication.h"

namespace {

using namespace SOUI;

// Notes which rows the list asks for and which columns it sorts by. Its data is just the row
// number, counted from the other end while descending, so a cell's text shows whether the list
// fetched its rows again after a sort.
class RowAdapter : public SMcAdapterBase {
public:
    int count = 20;
    std::vector<int> asked;
    std::vector<int> sortedBy;
    bool descending = false;
    int GetCount() override { return count; }
    void GetView(int row, SWindow* item, SXmlNode tpl) override
    {
        asked.push_back(row);
        // The cells are built only for an empty panel. A panel that is asked for again keeps its
        // children and only gets new text; building each time would add a second set.
        if (!item->GetFirstChild()) item->InitFromXml(tpl);
        const int shown = descending ? count - 1 - row : row;
        item->FindChildByName(L"col0")->SetWindowText(std::to_wstring(shown).c_str());
    }
    // The name ties a column to the cell window of that name in the template, which is how the
    // list knows what to place under it. It goes by the column's own number, not by its current
    // position.
    SStringW GetColumnName(int order) const override { return order == 0 ? L"col0" : L"col1"; }
    // Each call flips the direction, so the first sort is descending and row 0 of 20 shows 20 - 1
    // - 0 = 19. The arrows go back through flags: all are reset before the first column gets the
    // new direction.
    bool OnSort(int order, UINT* flags, int n) override
    {
        sortedBy.push_back(order);
        descending = !descending;
        for (int i = 0; i < n; ++i) flags[i] = ST_NULL;
        flags[0] = descending ? ST_DOWN : ST_UP;
        return true;
    }
};

class MCListViewTest : public ::testing::Test {
protected:
    // The sizes are chosen to come out even: 125 less a header of 25 leaves 100, which is five
    // rows of 20. With 20 rows the vertical bar shows and narrows the width from 300 to 290.
    void SetUp() override
    {
        doc.LoadText(L"<mclistview pos='0,0' size='300,125' headerHeight='25' sbWid='10'>"
                     L"<header><items><item width='100'>name</item><item width='50'>size</item></items></header>"
                     L"<template itemHeight='20'><window name='col0'/><window name='col1'/></template>"
                     L"</mclistview>");
        root.Move(CRect(0, 0, 600, 600));
        list = sobj_cast<SMCListView>(root.CreateChildren(doc.FirstChild()));
        root.UpdateLayout();
        adapter.Attach(new RowAdapter);
        ASSERT_NE(list, nullptr);
        list->SetAdapter(adapter);
        list->SubscribeEvent(EVT_LV_SELCHANGING, Subscriber([this](EventArgs* e) {
                                 auto* c = static_cast<EventLVSelChanging*>(e);
                                 events.push_back(L"changing " + std::to_wstring(c->iOldSel) + L">" +
                                                  std::to_wstring(c->iNewSel));
                                 // The member is read when the event fires, so a test can switch
                                 // the veto on and off between presses.
                                 c->bCancel = veto;
                                 return false;
                             }));
        list->SubscribeEvent(EVT_LV_SELCHANGED, Subscriber([this](EventArgs* e) {
                                 auto* c = static_cast<EventLVSelChanged*>(e);
                                 events.push_back(L"changed " + std::to_wstring(c->iOldSel) + L">" +
                                                  std::to_wstring(c->iNewSel));
                                 return false;
                             }));
    }
    // Hands over the rows asked for since the last call and empties the record, so each check sees
    // only the requests its own step caused. Sorting keeps the order of the requests out of the
    // comparison.
    std::vector<int> Asked()
    {
        std::vector<int> a = adapter->asked;
        adapter->asked.clear();
        std::sort(a.begin(), a.end());
        return a;
    }
    void Press(int x, int y)
    {
        list->SSendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(x, y));
        list->SSendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
        list->SSendMessage(WM_LBUTTONUP, 0, MAKELPARAM(x, y));
    }

    SApplication app{nullptr, ::GetModuleHandleW(nullptr), L"MainClsOVSysRefit"};
    SXmlDoc doc;
    SWindow root;
    SMCListView* list = nullptr;
    SAutoRefPtr<RowAdapter> adapter;
    std::vector<std::wstring> events;
    bool veto = false;
};

TEST_F(MCListViewTest, RowsInViewGetPanelsWithCellsUnderTheirColumns)
{
    ASSERT_NE(list->GetHeaderCtrl(), nullptr);
    EXPECT_EQ(list->GetHeaderCtrl()->GetWindowRect(), CRect(0, 0, 290, 25));
    EXPECT_EQ(Asked(), (std::vector<int>{0, 1, 2, 3, 4}));
    // Row 2 starts below the header and two rows: 25 + 2 * 20 = 65.
    EXPECT_EQ(list->GetRowRect(2), CRect(0, 65, 290, 85));
    SItemPanel* row2 = list->GetItemPanel(2);
    ASSERT_NE(row2, nullptr);
    EXPECT_EQ(row2->GetItemRectInHost(), CRect(0, 65, 290, 85));
    // Cells are placed in panel coordinates, so their top is 0 in every row, wherever the panel
    // lies in the list.
    EXPECT_EQ(row2->FindChildByName(L"col0")->GetWindowRect(), CRect(0, 0, 100, 20));
    EXPECT_EQ(row2->FindChildByName(L"col1")->GetWindowRect(), CRect(100, 0, 150, 20));
    EXPECT_EQ(row2->FindChildByName(L"col0")->GetWindowText(), L"2");
    EXPECT_EQ(list->HitTest(CPoint(10, 70)), 2);
    EXPECT_EQ(list->HitTest(CPoint(10, 10)), -1);  // the header

    // Scrolling asks only for rows coming into view.
    list->SetScrollPos(TRUE, 40);
    // At position 40 rows 2 to 6 are in view. Rows 2, 3 and 4 keep their panels and are not asked
    // for again, while rows 0 and 1 have lost theirs.
    EXPECT_EQ(Asked(), (std::vector<int>{5, 6}));
    EXPECT_EQ(list->GetRowRect(2), CRect(0, 25, 290, 45));
    EXPECT_EQ(list->GetItemPanel(1), nullptr);
    EXPECT_EQ(list->GetHeaderCtrl()->GetWindowRect(), CRect(0, 0, 290, 25));  // stays on top
}

TEST_F(MCListViewTest, APressMakesTheRowCurrentUnlessVetoed)
{
    Press(10, 70);
    EXPECT_EQ(list->GetSel(), 2);
    EXPECT_EQ(events, (std::vector<std::wstring>{L"changing -1>2", L"changed -1>2"}));
    EXPECT_TRUE(list->GetItemPanel(2)->GetState() & WndState_Check);
    events.clear();
    veto = true;
    // y 30 lies in row 0. The veto stops the change after the first event, so no "changed" follows
    // and row 2 stays current.
    Press(10, 30);
    EXPECT_EQ(list->GetSel(), 2);
    EXPECT_EQ(events, std::vector<std::wstring>{L"changing 2>0"});
    veto = false;
    events.clear();
    list->SSendMessage(WM_KEYDOWN, VK_DOWN);
    EXPECT_EQ(list->GetSel(), 3);
    EXPECT_FALSE(list->GetItemPanel(2)->GetState() & WndState_Check);
    EXPECT_TRUE(list->GetItemPanel(3)->GetState() & WndState_Check);
    // Fewer rows than the current one: it goes.
    adapter->count = 2;
    // The list learns of the new count through this notice. Row 3 no longer exists among two rows,
    // so the selection is dropped rather than moved to the last row.
    adapter->NotifyDataSetChanged();
    EXPECT_EQ(list->GetSel(), -1);
    EXPECT_EQ(list->GetVisibleCount(), 2);
}

TEST_F(MCListViewTest, AHeaderClickSortsThroughTheAdapterAndColumnChangesMoveCells)
{
    SHeaderCtrl* header = list->GetHeaderCtrl();
    // Throws away the requests from the first fill, so the check after the click sees only those
    // caused by the sort.
    Asked();
    header->SSendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(20, 10));
    header->SSendMessage(WM_LBUTTONUP, 0, MAKELPARAM(20, 10));
    EXPECT_EQ(adapter->sortedBy, std::vector<int>{0});
    EXPECT_EQ(header->GetItem(0)->stFlag, ST_DOWN);
    // After a sort all rows in view are fetched again, since any of them may now show other data.
    EXPECT_EQ(Asked(), (std::vector<int>{0, 1, 2, 3, 4}));
    EXPECT_EQ(list->GetItemPanel(0)->FindChildByName(L"col0")->GetWindowText(), L"19");

    // A wider first column pushes the second cell right.
    header->SSendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(99, 10));
    // The press was one pixel left of the divider at 100, so 20 of travel widens the column to
    // 120. The second cell keeps its width of 50 and moves to 120-170.
    header->SSendMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(119, 10));
    header->SSendMessage(WM_LBUTTONUP, 0, MAKELPARAM(119, 10));
    EXPECT_EQ(list->GetItemPanel(1)->FindChildByName(L"col1")->GetWindowRect(), CRect(120, 0, 170, 20));
}

TEST_F(MCListViewTest, RowsWithoutAFixedHeightAreMeasured)
{
    SXmlDoc flex;
    flex.LoadText(L"<mclistview pos='0,200' size='300,125' headerHeight='25'>"
                  L"<header><items><item width='100'>name</item></items></header>"
                  L"<template defHeight='40'><window name='col0'/></template></mclistview>");
    auto* l = sobj_cast<SMCListView>(root.CreateChildren(flex.FirstChild()));
    root.UpdateLayout();
    ASSERT_NE(l, nullptr);
    EXPECT_FALSE(l->GetItemLocator()->IsFixHeight());
    // Row i measures 30 + i high, so neighbouring rows differ and a wrong sum would show. Row 3
    // reports 0 to reach the fallback.
    struct FlexAdapter : RowAdapter {
        SIZE GetViewDesiredSize(int row, SWindow*, int wid, int) override { return SIZE{wid, row == 3 ? 0 : 30 + row}; }
    };
    SAutoRefPtr<FlexAdapter> a;
    a.Attach(new FlexAdapter);
    l->SetAdapter(a);
    // No bar width is given in this markup, so the right edge is read from the list instead of
    // being written as a number.
    const LONG right = l->GetClientRect().right;  // less the vertical bar
    // The list starts at 200, the header takes 25 and row 0 takes 30, so row 1 starts at 255 and
    // is 31 high.
    EXPECT_EQ(l->GetRowRect(1), CRect(0, 200 + 25 + 30, right, 200 + 25 + 30 + 31));
    EXPECT_EQ(l->GetItemPanel(1)->GetWindowRect(), CRect(0, 0, right, 31));
    // A row that measures nothing keeps the default height.
    EXPECT_EQ(l->GetRowRect(3).Height(), 40);
}

}  // namespace
