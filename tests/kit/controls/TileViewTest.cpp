// The tile view with a recording adapter: which items are asked for after
// a notice, a scroll and a size change, how tiles are placed and reused,
// and that the view lets go of its adapter.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <set>
#include <vector>

#include "kit/controls/SAdapterBase.h"
#include "tests/kit/controls/ControlTestUtil.h"
#include "kit/controls/STileView.h"
#include "kit/core/SResProvider.h"
#include "kit/host/SApplication.h"

namespace {

using namespace SOUI;

class RecordingAdapter : public SAdapterBase {
public:
    int count = 0;
    std::vector<int> asked;
    std::set<SWindow*> tiles;
    int GetCount() override { return count; }
    void GetView(int position, SWindow* item, SXmlNode tpl) override
    {
        asked.push_back(position);
        tiles.insert(item);
        if (!item->GetFirstChild()) item->InitFromXml(tpl);
        item->FindChildByName(L"label")->SetWindowText(std::to_wstring(position).c_str());
        item->SetUserData(ULONG_PTR(position));
    }
};

class TileViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        doc.LoadText(
            L"<tileview pos='0,0' size='820,366' sbWid='8' scrollSpeed='20'>"
            L"<template itemWidth='405' itemHeight='122'><window name='label' pos='0,0' size='-2,20'/></template>"
            L"</tileview>");
        root.Move(CRect(0, 0, 1000, 800));
        view = sobj_cast<STileView>(root.CreateChildren(doc.FirstChild()));
        root.UpdateLayout();
        adapter.Attach(new RecordingAdapter);
    }
    std::vector<int> Asked()
    {
        std::vector<int> a = adapter->asked;
        adapter->asked.clear();
        std::sort(a.begin(), a.end());
        return a;
    }
    static std::vector<int> Range(int from, int to)
    {
        std::vector<int> v;
        for (int i = from; i < to; ++i) v.push_back(i);
        return v;
    }

    SApplication app{nullptr, ::GetModuleHandleW(nullptr), L"MainClsOVSysRefit"};
    SXmlDoc doc;
    SWindow root;
    STileView* view = nullptr;
    SAutoRefPtr<RecordingAdapter> adapter;
};

TEST_F(TileViewTest, EveryNoticeAsksForEachTileInView)
{
    ASSERT_NE(view, nullptr);
    adapter->count = 10;
    view->SetAdapter(adapter);
    EXPECT_EQ(adapter->GetObserverCount(), 1u);
    // Two tiles per row (2 x 405 fit beside the 8-px bar), three rows in 366.
    EXPECT_EQ(view->GetColumnCount(), 2);
    EXPECT_TRUE(view->HasScrollBar(TRUE));
    EXPECT_EQ(Asked(), Range(0, 6));
    EXPECT_EQ(view->GetItemRect(3), CRect(405, 122, 810, 244));
    SWindow* tile3 = view->GetItemPanel(3);
    ASSERT_NE(tile3, nullptr);
    EXPECT_EQ(tile3->GetWindowRect(), CRect(405, 122, 810, 244));
    EXPECT_EQ(tile3->FindChildByName(L"label")->GetWindowText(), L"3");
    EXPECT_EQ(tile3->FindChildByName(L"label")->GetWindowRect(), CRect(405, 122, 810, 142));

    adapter->NotifyDataSetChanged();
    EXPECT_EQ(Asked(), Range(0, 6));
    // A layout pass alone asks for nothing.
    view->RequestRelayout();
    root.UpdateLayout();
    EXPECT_TRUE(Asked().empty());

    adapter->count = 3;
    adapter->NotifyDataSetChanged();
    EXPECT_EQ(Asked(), Range(0, 3));
    EXPECT_EQ(view->GetVisibleCount(), 3);
    EXPECT_FALSE(view->HasScrollBar(TRUE));
    adapter->count = 0;
    adapter->NotifyDataSetChanged();
    EXPECT_TRUE(Asked().empty());
    EXPECT_EQ(view->GetVisibleCount(), 0);
    for (SWindow* t : adapter->tiles) EXPECT_FALSE(t->IsVisible());
}

TEST_F(TileViewTest, ScrollingAsksOnlyForItemsComingIntoViewAndReusesTiles)
{
    adapter->count = 10;
    view->SetAdapter(adapter);
    Asked();
    view->SetScrollPos(TRUE, 122);
    EXPECT_EQ(Asked(), (std::vector<int>{6, 7}));
    EXPECT_EQ(view->GetItemPanel(0), nullptr);
    EXPECT_EQ(view->GetItemRect(2), CRect(0, 0, 405, 122));
    EXPECT_EQ(view->GetItemPanel(2)->GetWindowRect(), CRect(0, 0, 405, 122));
    // Half a row further: row 4 shows its top, rows 1..4 are in view.
    view->SetScrollPos(TRUE, 183);
    EXPECT_EQ(Asked(), (std::vector<int>{8, 9}));
    EXPECT_EQ(view->GetVisibleCount(), 8);
    // Windows are made only for the most tiles ever in view at once.
    EXPECT_EQ(adapter->tiles.size(), 8u);
    view->EnsureVisible(0);
    EXPECT_EQ(view->GetScrollPos(TRUE), 0);
    EXPECT_EQ(Asked(), Range(0, 2));
    EXPECT_EQ(adapter->tiles.size(), 8u);
}

TEST_F(TileViewTest, ANarrowerViewHasFewerColumnsAndMoreRows)
{
    adapter->count = 4;
    view->SetAdapter(adapter);
    Asked();
    view->SetAttribute(L"size", L"500,366");
    root.UpdateLayout();
    EXPECT_EQ(view->GetColumnCount(), 1);
    EXPECT_EQ(view->GetItemRect(1), CRect(0, 122, 405, 244));
    // Items 0-2 stay in view on the tiles they had: nothing is asked for.
    EXPECT_TRUE(Asked().empty());
    EXPECT_EQ(view->GetVisibleCount(), 3);
    EXPECT_EQ(view->GetItemPanel(2)->GetWindowRect(), CRect(0, 244, 405, 366));
    EXPECT_EQ(view->GetItemPanel(3), nullptr);
    view->SetScrollPos(TRUE, 122);
    EXPECT_EQ(Asked(), (std::vector<int>{3}));
}

TEST_F(TileViewTest, TheViewLetsGoOfItsAdapter)
{
    adapter->count = 2;
    view->SetAdapter(adapter);
    view->SetAdapter(nullptr);
    EXPECT_EQ(adapter->GetObserverCount(), 0u);
    EXPECT_EQ(view->GetVisibleCount(), 0);
    adapter->NotifyDataSetChanged();  // nobody listens
    view->SetAdapter(adapter);
    root.DestroyChild(view);
    EXPECT_EQ(adapter->GetObserverCount(), 0u);
    EXPECT_EQ(adapter->GetRefCount(), 1);
}

// In a real host: the wheel over a tile scrolls the view; elsewhere it
// scrolls the view only once the view has the focus.
TEST(TileViewHost, TheWheelScrollsTheViewUnderThePointerOrTheFocusedOne)
{
    SApplication app(nullptr, ::GetModuleHandleW(nullptr), L"MainClsOVSysRefit");
    auto* res = new SResProviderMem;
    res->AddText(L"LAYOUT", L"tiles",
                 L"<SOUI title='tiles' width='400' height='300'><root>"
                 L"<tileview name='tv' pos='10,10' size='300,200' sbWid='10' scrollSpeed='20'>"
                 L"<template itemWidth='100' itemHeight='50'><window name='label' pos='0,0' size='-2,-2'/></template>"
                 L"</tileview><imgbtn name='other' pos='320,10' size='60,30'/></root></SOUI>");
    app.AddResProvider(res, nullptr);
    res->Release();
    SAutoRefPtr<RecordingAdapter> adapter;
    adapter.Attach(new RecordingAdapter);
    adapter->count = 20;  // more rows than fit: the bar takes a column away
    kit_test::StepDialog dlg(L"LAYOUT:tiles");
    STileView* view = nullptr;
    auto wheel = [](kit_test::StepDialog& d, int x, int y) {
        d.SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(x, y));
        POINT pt{x, y};
        ::ClientToScreen(d.m_hWnd, &pt);
        d.SendMessage(WM_MOUSEWHEEL, MAKEWPARAM(0, -WHEEL_DELTA), MAKELPARAM(pt.x, pt.y));
    };
    dlg.steps = {[&](kit_test::StepDialog& d) {
        view = d.FindChildByName2<STileView>(L"tv");
        ASSERT_NE(view, nullptr);
        view->SetAdapter(adapter);
        EXPECT_EQ(view->GetColumnCount(), 2);
        wheel(d, 60, 35);  // over tile 0
        EXPECT_EQ(view->GetScrollPos(TRUE), 20);
        wheel(d, 340, 20);  // over the button: not the view's
        EXPECT_EQ(view->GetScrollPos(TRUE), 20);
        view->SetFocus();
        wheel(d, 340, 20);
        EXPECT_EQ(view->GetScrollPos(TRUE), 40);
        d.EndDialog(IDOK);
    }};
    EXPECT_EQ(dlg.DoModal(nullptr), IDOK);
    EXPECT_EQ(adapter->GetObserverCount(), 0u);  // the view went with the dialog
}

}  // namespace
