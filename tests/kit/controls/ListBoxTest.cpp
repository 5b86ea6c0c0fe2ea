// The list box without a window: entries, scrolled geometry, selection by
// press or (with hotTrack) by release, commands, keys, and what it paints.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "tests/kit/controls/ControlFixture.h"
#include "tests/kit/controls/ControlTestUtil.h"
#include "kit/controls/SListBox.h"
#include "kit/host/SApplication.h"

namespace {

using namespace SOUI;
using kit_test::FixedSkin;

// The tests share two recorders: selection changes as "old>new" strings, with -1 for none, and a
// count of commands. Keeping them apart lets a test show that a click may command without changing
// the selection.
class ListBoxTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The references from new are given back once the skins are added; the pool keeps them
        // alive, and the paint test fetches them again by name.
        for (auto* s : {new FixedSkin(L"lb_item", SIZE{10, 20}), new FixedSkin(L"lb_icon", SIZE{16, 16}, 3)}) {
            app.Context().Skins().AddSkin(s);
            s->Release();
        }
    }
    // A second call adds another list box to the same root and leaves the first in place, so one
    // test can use two. Both report into the same recorders. Null comes back when the markup gives
    // no list box.
    SListBox* Make(const wchar_t* xml)
    {
        doc.LoadText(xml);
        root.Move(CRect(0, 0, 400, 400));
        auto* lb = sobj_cast<SListBox>(root.CreateChildren(doc.FirstChild()));
        root.UpdateLayout();
        if (lb) {
            lb->SubscribeEvent(EVT_LB_SELCHANGED, Subscriber([this](EventArgs* e) {
                                   auto* s = static_cast<EventLBSelChanged*>(e);
                                   sel.push_back(std::to_wstring(s->nOldSel) + L">" + std::to_wstring(s->nNewSel));
                                   return false;
                               }));
            lb->SubscribeEvent(EVT_CMD, Subscriber([this](EventArgs*) { return ++commands, false; }));
        }
        return lb;
    }
    static void Send(SWindow* w, UINT msg, int x, int y)
    {
        w->SSendMessage(msg, msg == WM_LBUTTONDOWN ? MK_LBUTTON : 0, MAKELPARAM(x, y));
    }
    static void Click(SWindow* w, int x, int y)
    {
        Send(w, WM_MOUSEMOVE, x, y);
        Send(w, WM_LBUTTONDOWN, x, y);
        Send(w, WM_LBUTTONUP, x, y);
    }
    // The extra text is pasted among the attributes, so it has to be written as name='value'
    // pairs. Entry i gets icon i % 3 and data 100 + i. The layout runs again after filling,
    // because ten entries of 20 no longer fit into 100 and the geometry has to include the scroll
    // bar.
    SListBox* Filled(const wchar_t* extra = L"")
    {
        std::wstring xml = L"<listbox pos='10,10' size='200,100' itemHeight='20' sbWid='10' ";
        xml += extra;
        xml += L"/>";
        SListBox* lb = Make(xml.c_str());
        for (int i = 0; i < 10; ++i) lb->AddString((L"entry " + std::to_wstring(i)).c_str(), i % 3, 100 + i);
        root.UpdateLayout();
        return lb;
    }

    SApplication app{kit_test::NewRenderFactory(), ::GetModuleHandleW(nullptr), L"MainClsOVSysRefit"};
    SXmlDoc doc;
    SWindow root;
    std::vector<std::wstring> sel;
    int commands = 0;
};

TEST_F(ListBoxTest, EntriesKeepTheSelectionOnTheirEntryAcrossInsertAndDelete)
{
    SListBox* lb = Make(L"<listbox pos='0,0' size='100,100'><items>"
                        L"<item text='a' icon='2' data='7'/><item text='b'/><item text='c'/></items></listbox>");
    ASSERT_NE(lb, nullptr);
    ASSERT_EQ(lb->GetCount(), 3);
    EXPECT_EQ(lb->GetItemImage(0), 2);
    EXPECT_EQ(lb->GetItemData(0), 7);
    EXPECT_EQ(lb->GetItemImage(1), -1);
    // The selection starts on "b" at index 1. An insert before it moves it to 2 and a delete
    // before it back to 1; deleting "b" itself leaves -1.
    ASSERT_TRUE(lb->SetCurSel(1));
    lb->InsertString(0, L"first");
    EXPECT_EQ(lb->GetCurSel(), 2);
    EXPECT_EQ(lb->GetText(2), L"b");
    lb->DeleteString(0);
    EXPECT_EQ(lb->GetCurSel(), 1);
    lb->DeleteString(1);
    EXPECT_EQ(lb->GetCurSel(), -1);
    // Two entries remain, so index 2 is out of range and refused, while -1 is accepted as clearing
    // the selection.
    EXPECT_FALSE(lb->SetCurSel(2));
    EXPECT_TRUE(lb->SetCurSel(-1));
    lb->DeleteAll();
    EXPECT_EQ(lb->GetCount(), 0);
    EXPECT_TRUE(sel.empty());  // code that selects gets no event
}

TEST_F(ListBoxTest, GeometryFollowsTheScrollPosition)
{
    SListBox* lb = Filled();
    // 10 entries of 20 in 100: the vertical bar is shown and narrows the list.
    EXPECT_TRUE(lb->HasScrollBar(TRUE));
    // The box spans 10-210, and the bar takes the last 10, which leaves 200 as the right edge.
    EXPECT_EQ(lb->GetClientRect(), CRect(10, 10, 200, 110));
    EXPECT_EQ(lb->GetItemRect(1), CRect(10, 30, 200, 50));
    EXPECT_EQ(lb->HitTest(CPoint(50, 35)), 1);
    EXPECT_EQ(lb->HitTest(CPoint(205, 35)), -1);  // on the bar
    // Entry 9 ends at 200 in the content and the view is 100 high, so the position becomes 100 and
    // entry 5 is on top. Entry 9 then starts at 10 + 180 - 100 = 90.
    lb->EnsureVisible(9);
    EXPECT_EQ(lb->GetScrollPos(TRUE), 100);
    EXPECT_EQ(lb->GetTopIndex(), 5);
    EXPECT_EQ(lb->GetItemRect(9), CRect(10, 90, 200, 110));
    EXPECT_EQ(lb->HitTest(CPoint(50, 15)), 5);
    // Entry 2 starts at 40, above the view, so the list scrolls back just far enough to put it at
    // the top.
    lb->EnsureVisible(2);
    EXPECT_EQ(lb->GetScrollPos(TRUE), 40);
    EXPECT_TRUE(lb->SetTopIndex(4));
    EXPECT_EQ(lb->GetTopIndex(), 4);
    // Too few entries: no bar, nothing below them is hit.
    SListBox* few =
        Make(L"<listbox pos='0,200' size='100,100' itemHeight='20'><items><item text='x'/></items></listbox>");
    EXPECT_FALSE(few->HasScrollBar(TRUE));
    EXPECT_EQ(few->HitTest(CPoint(5, 205)), 0);
    EXPECT_EQ(few->HitTest(CPoint(5, 225)), -1);
}

TEST_F(ListBoxTest, APressSelectsAndAReleaseCommands)
{
    SListBox* lb = Filled();
    // (55 - 10) / 20 falls into slot 2, as the box starts at y 10.
    Click(lb, 50, 55);  // entry 2
    EXPECT_EQ(lb->GetCurSel(), 2);
    EXPECT_EQ(sel, std::vector<std::wstring>{L"-1>2"});
    EXPECT_EQ(commands, 1);
    Click(lb, 50, 55);  // the same entry: no change, still a command
    EXPECT_EQ(sel.size(), 1u);
    EXPECT_EQ(commands, 2);
    // No hot entry without hotTrack.
    Send(lb, WM_MOUSEMOVE, 50, 95);
    EXPECT_EQ(lb->GetHotItem(), -1);
    // Released outside: no command.
    Send(lb, WM_LBUTTONDOWN, 50, 95);
    // The press has already selected entry 4, and a release outside does not undo that; only the
    // command is withheld.
    Send(lb, WM_LBUTTONUP, 300, 300);
    EXPECT_EQ(lb->GetCurSel(), 4);
    EXPECT_EQ(commands, 2);
}

TEST_F(ListBoxTest, WithHotTrackThePointerMovesTheHotEntryAndTheReleaseSelects)
{
    SListBox* lb = Filled(L"hotTrack='1'");
    Send(lb, WM_MOUSEMOVE, 50, 35);
    EXPECT_EQ(lb->GetHotItem(), 1);
    Send(lb, WM_LBUTTONDOWN, 50, 35);
    EXPECT_EQ(lb->GetCurSel(), -1);  // not on the press
    Send(lb, WM_LBUTTONUP, 50, 35);
    EXPECT_EQ(lb->GetCurSel(), 1);
    EXPECT_EQ(sel, std::vector<std::wstring>{L"-1>1"});
    EXPECT_EQ(commands, 1);
    lb->SSendMessage(WM_MOUSELEAVE);
    EXPECT_EQ(lb->GetHotItem(), -1);
}

TEST_F(ListBoxTest, KeysMoveTheSelectionAndKeepItInView)
{
    SListBox* lb = Filled();
    // Each step starts from the state the one before left, so the order matters. Five entries fill
    // a page: from 8, page up gives 3, which lies above the view and becomes the top. From 0, page
    // down gives 5, whose end at 120 needs a scroll of 20, so the top is 1.
    struct Step {
        WPARAM key;
        int sel;
        int top;
    } steps[] = {{VK_DOWN, 0, 0}, {VK_END, 9, 5}, {VK_UP, 8, 5}, {VK_PRIOR, 3, 3}, {VK_HOME, 0, 0}, {VK_NEXT, 5, 1}};
    for (const Step& s : steps) {
        lb->SSendMessage(WM_KEYDOWN, s.key);
        EXPECT_EQ(lb->GetCurSel(), s.sel) << "key " << s.key;
        EXPECT_EQ(lb->GetTopIndex(), s.top) << "key " << s.key;
    }
    // Every step lands on a different entry, so each one fires an event, unlike a selection set by
    // code.
    EXPECT_EQ(sel.size(), 6u);
}

TEST_F(ListBoxTest, PaintsTheEntriesInViewWithTheirStatesAndIcons)
{
    SListBox* lb = Filled(L"itemSkin='lb_item' iconSkin='lb_icon' icon-x='4' text-x='2' hotTrack='1'");
    lb->SetCurSel(1);
    Send(lb, WM_MOUSEMOVE, 50, 55);  // hot: entry 2
    auto* item = static_cast<FixedSkin*>(app.Context().Skins().GetSkin(L"lb_item", 100));
    auto* icon = static_cast<FixedSkin*>(app.Context().Skins().GetSkin(L"lb_icon", 100));
    // Only draws from the explicit OnPaint below should count.
    item->draws.clear();
    icon->draws.clear();
    SAutoRefPtr<IRenderTarget> rt;
    ASSERT_TRUE(SUCCEEDED(app.GetRenderFactory()->CreateRenderTarget(&rt, 400, 400)));
    lb->OnPaint(rt);
    // 100 high: entries 0-4 plus the partly visible next slot (none past 5 here: 0..5).
    ASSERT_EQ(item->draws.size(), 6u);
    EXPECT_EQ(item->draws[0], std::make_pair(CRect(10, 10, 200, 30), 0));
    // The selected entry uses state 2 and the hot one state 1; the rest use 0.
    EXPECT_EQ(item->draws[1].second, 2);  // selected
    EXPECT_EQ(item->draws[2].second, 1);  // hot
    // Row 1 spans 30-50, so a 16 high icon starts at 30 + (20 - 16) / 2 = 32, and icon-x 4 puts
    // its left edge at 10 + 4 = 14.
    ASSERT_EQ(icon->draws.size(), 6u);
    // Icon state = the entry's icon index, at icon-x, centred vertically.
    EXPECT_EQ(icon->draws[1], std::make_pair(CRect(14, 32, 30, 48), 1));
    EXPECT_EQ(icon->draws[2].second, 2);
}

}  // namespace
