// The column header: columns from the layout, item geometry and hit
// testing, and the drag gestures (resize, swap, sort click) with their
// events, driven by control messages without a window.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "tests/kit/controls/ControlFixture.h"
#include "tests/kit/controls/ControlTestUtil.h"
#include "kit/controls/SHeaderCtrl.h"
#include "kit/host/SApplication.h"

namespace {

using namespace SOUI;
using kit_test::FixedSkin;

// Each test loads a header from XML under a bare root window, sends it mouse messages and compares
// the recorded event strings with one vector. That checks the kind, the payload and the order of
// the events at once. The strings pile up across gestures, so a test that looks at a second
// gesture clears the vector first.
class HeaderTest : public ::testing::Test {
protected:
    // The layout pass must come before any gesture, because item rectangles and hit tests depend
    // on the header's 400x24 size. When the markup does not yield a header the result is null and
    // nothing is subscribed, so a caller has to check before using it.
    SHeaderCtrl* Make(const wchar_t* xml)
    {
        doc.LoadText(xml);
        root.Move(CRect(0, 0, 600, 100));
        auto* h = sobj_cast<SHeaderCtrl>(root.CreateChildren(doc.FirstChild()));
        root.UpdateLayout();
        if (h) {
            for (int id : {int(EVT_HEADER_CLICK), int(EVT_HEADER_ITEMCHANGING), EVT_HEADER_ITEMCHANGED,
                           int(EVT_HEADER_ITEMSWAP)}) {
                h->SubscribeEvent(id, Subscriber([this](EventArgs* e) {
                                      Record(e);
                                      return false;
                                  }));
            }
        }
        return h;
    }
    void Record(EventArgs* e)
    {
        switch (e->GetID()) {
        case EVT_HEADER_CLICK:
            events.push_back(L"click " + std::to_wstring(static_cast<EventHeaderClick*>(e)->iItem));
            break;
        case EVT_HEADER_ITEMCHANGING: {
            auto* c = static_cast<EventHeaderItemChanging*>(e);
            events.push_back(L"changing " + std::to_wstring(c->iItem) + L"=" + std::to_wstring(c->nWidth));
            break;
        }
        case EVT_HEADER_ITEMCHANGED: {
            auto* c = static_cast<EventHeaderItemChanged*>(e);
            events.push_back(L"changed " + std::to_wstring(c->iItem) + L"=" + std::to_wstring(c->nWidth));
            break;
        }
        case EVT_HEADER_ITEMSWAP: {
            auto* s = static_cast<EventHeaderItemSwap*>(e);
            events.push_back(L"swap " + std::to_wstring(s->iOldIndex) + L">" + std::to_wstring(s->iNewIndex));
            break;
        }
        default:
            break;
        }
    }
    // The button flag goes along only with the press. Moves and releases carry 0, so a drag has to
    // be followed from what the header remembered at the press.
    static void Mouse(SWindow* w, UINT msg, int x, int y)
    {
        w->SSendMessage(msg, msg == WM_LBUTTONDOWN ? MK_LBUTTON : 0, MAKELPARAM(x, y));
    }
    // The stop halfway gives a resize an intermediate step to report: 99 to 129 passes through
    // 114. A negative x1 such as -200 is cut to 16 bits by MAKELPARAM and comes back negative only
    // when it is read as a signed value.
    static void Drag(SWindow* w, int x0, int x1, int y = 10)
    {
        Mouse(w, WM_LBUTTONDOWN, x0, y);
        Mouse(w, WM_MOUSEMOVE, (x0 + x1) / 2, y);
        Mouse(w, WM_MOUSEMOVE, x1, y);
        Mouse(w, WM_LBUTTONUP, x1, y);
    }

    // A real render factory: painting goes through a real target.
    SApplication app{kit_test::NewRenderFactory(), ::GetModuleHandleW(nullptr), L"MainClsOVSysRefit"};
    // Members are destroyed in reverse order, so the root window and its header go while the
    // application declared above them still exists.
    SXmlDoc doc;
    SWindow root;
    std::vector<std::wstring> events;
};

// The four columns cover a sorted one with user data, a hidden one, one without a width and one
// sorted the other way. On screen they take 0-100, nothing, 100-150 and 150-270, and the tests
// below count with these edges.
const wchar_t kHeader[] = L"<header pos='0,0' size='400,24'><items>"
                          L"<item width='100' sortFlag='1' userData='7'>\n  名称 \n</item>"
                          L"<item width='80' visible='0'>hidden</item>"
                          L"<item>size</item>"
                          L"<item width='120' sortFlag='2'>date</item>"
                          L"</items></header>";

TEST_F(HeaderTest, ColumnsComeFromTheLayoutInDocumentOrder)
{
    SHeaderCtrl* h = Make(kHeader);
    ASSERT_NE(h, nullptr);
    ASSERT_EQ(h->GetItemCount(), 4);
    const SHDITEM* first = h->GetItem(0);
    // The markup surrounds this text with line breaks and spaces, so equality also proves that the
    // blanks around it are trimmed.
    EXPECT_EQ(first->text, L"名称");
    EXPECT_EQ(first->cx, 100);
    EXPECT_EQ(first->stFlag, ST_UP);
    EXPECT_EQ(first->lParam, 7);
    EXPECT_FALSE(h->IsItemVisible(1));
    EXPECT_EQ(h->GetItemWidth(2), 50);  // the default width
    EXPECT_EQ(h->GetItem(3)->stFlag, ST_DOWN);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(h->GetItem(i)->iOrder, i);
    EXPECT_EQ(h->GetItem(4), nullptr);
    // Hidden columns take no room.
    EXPECT_EQ(h->GetTotalWidth(), 100 + 50 + 120);
    EXPECT_EQ(h->GetItemRect(0), CRect(0, 0, 100, 24));
    // A hidden column still has a rectangle: zero wide, at the edge where the next visible column
    // starts.
    EXPECT_EQ(h->GetItemRect(1), CRect(100, 0, 100, 24));
    EXPECT_EQ(h->GetItemRect(2), CRect(100, 0, 150, 24));
    EXPECT_EQ(h->GetItemRect(3), CRect(150, 0, 270, 24));
}

TEST_F(HeaderTest, HitTestFindsItemsAndTheGripAroundDividers)
{
    SHeaderCtrl* h = Make(kHeader);
    // Dividers lie at 100, 150 and 270. The grip runs from 4 before a divider up to, but not
    // including, 4 after it: 96 and 103 are in, 95 and 104 are out. Inside the grip the column on
    // the left is reported, so 103 gives item 0 although column 2 is drawn there. Hidden column 1
    // also ends at 100 but is never the answer.
    struct Case {
        int x;
        int item;
        bool divider;
    } cases[] = {
        {0, 0, false},   {50, 0, false}, {95, 0, false},  {96, 0, true},  {103, 0, true},
        {104, 2, false}, {149, 2, true}, {200, 3, false}, {268, 3, true}, {275, -1, false},
    };
    for (const Case& c : cases) {
        bool onDivider = false;
        EXPECT_EQ(h->HitTest(CPoint(c.x, 10), &onDivider), c.item) << "x=" << c.x;
        EXPECT_EQ(onDivider, c.divider) << "x=" << c.x;
    }
    EXPECT_EQ(h->HitTest(CPoint(50, 30)), -1);  // below the header
    // With fixed widths there are no dividers to grab.
    h->SetAttribute(L"fixWidth", L"1");
    // Starts as true so that the check below proves that HitTest writes false, rather than leaving
    // the variable alone.
    bool onDivider = true;
    EXPECT_EQ(h->HitTest(CPoint(98, 10), &onDivider), 0);
    EXPECT_FALSE(onDivider);
}

TEST_F(HeaderTest, DraggingADividerResizesUnlessWidthsAreFixed)
{
    SHeaderCtrl* h = Make(kHeader);
    // The width follows the pointer's travel from the press, not its position: 100 + (114 - 99) =
    // 115, then 100 + (129 - 99) = 130. Each move reports a changing width, and the release
    // reports the final one once.
    Drag(h, 99, 129);
    EXPECT_EQ(h->GetItemWidth(0), 130);
    EXPECT_EQ(events, (std::vector<std::wstring>{L"changing 0=115", L"changing 0=130", L"changed 0=130"}));
    // Narrower than zero stops at zero.
    events.clear();
    Drag(h, 129, -200);
    EXPECT_EQ(h->GetItemWidth(0), 0);
    h->SetItemWidth(0, 100);

    events.clear();
    h->SetAttribute(L"fixWidth", L"1");
    // With fixed widths a press at 99 hits the item itself, so swapping is turned off too;
    // otherwise the same drag would move the column.
    h->SetAttribute(L"itemSwapEnable", L"0");
    Drag(h, 99, 129);
    EXPECT_EQ(h->GetItemWidth(0), 100);
    for (auto& e : events) EXPECT_EQ(e.find(L"chang"), std::wstring::npos) << e;
}

TEST_F(HeaderTest, DraggingAnItemSwapsItAndAStillClickSorts)
{
    SHeaderCtrl* h = Make(kHeader);
    Drag(h, 20, 200);  // the first column dropped on the last
    EXPECT_EQ(events, std::vector<std::wstring>{L"swap 0>3"});
    EXPECT_EQ(h->GetItem(3)->text, L"名称");
    EXPECT_EQ(h->GetItem(3)->iOrder, 0);  // keeps its own number
    EXPECT_EQ(h->GetIndexByOrder(0), 3);
    // The drop moves the column and shifts the ones between; it does not exchange two. Columns 1,
    // 2 and 3 slide to 0, 1 and 2, so the hidden column with number 1 is now first. An exchange
    // would have put number 3 here.
    EXPECT_EQ(h->GetItem(0)->iOrder, 1);

    // Now: hidden, size (0-50), date (50-170), 名称 (170-270).
    events.clear();
    Mouse(h, WM_LBUTTONDOWN, 120, 10);
    EXPECT_EQ(h->GetItem(2)->state & WndState_PushDown, WndState_PushDown);
    // The release is one pixel away but still over the same item, which is enough for a click.
    Mouse(h, WM_LBUTTONUP, 121, 10);
    EXPECT_EQ(events, std::vector<std::wstring>{L"click 2"});
    EXPECT_EQ(h->GetItem(2)->state & WndState_PushDown, 0u);

    // Released over another item it is no click; without swapping or
    // sorting nothing fires at all.
    events.clear();
    h->SetAttribute(L"itemSwapEnable", L"0");
    Drag(h, 20, 120);
    EXPECT_TRUE(events.empty());
    h->SetAttribute(L"sortHeader", L"0");
    Mouse(h, WM_LBUTTONDOWN, 20, 10);
    Mouse(h, WM_LBUTTONUP, 20, 10);
    EXPECT_TRUE(events.empty());
}

TEST_F(HeaderTest, PaintsVisibleItemsWithTheirStatesAndSortArrows)
{
    auto* item = new FixedSkin(L"hd_item", SIZE{10, 24});
    auto* sort = new FixedSkin(L"hd_sort", SIZE{8, 6}, 2);
    app.Context().Skins().AddSkin(item);
    app.Context().Skins().AddSkin(sort);
    SHeaderCtrl* h = Make(L"<header pos='0,0' size='400,24' itemSkin='hd_item' sortSkin='hd_sort'><items>"
                          L"<item width='100' sortFlag='1'>a</item><item width='80' visible='0'>b</item>"
                          L"<item width='60' sortFlag='2'>c</item><item width='40'>d</item></items></header>");
    ASSERT_NE(h, nullptr);
    auto* itemSkin = static_cast<FixedSkin*>(h->GetItemSkin());
    auto* sortSkin = static_cast<FixedSkin*>(h->GetSortSkin());
    // Hidden "b" takes no room, so "c" covers 100-160 and x 120 lies on it.
    Mouse(h, WM_MOUSEMOVE, 120, 10);  // hover on "c"
    // Whatever was drawn before this point is dropped, so the counts below belong to the one
    // explicit OnPaint.
    itemSkin->draws.clear();
    sortSkin->draws.clear();
    SAutoRefPtr<IRenderTarget> rt;
    ASSERT_TRUE(SUCCEEDED(app.GetRenderFactory()->CreateRenderTarget(&rt, 400, 24)));
    h->OnPaint(rt);
    ASSERT_EQ(itemSkin->draws.size(), 3u);
    EXPECT_EQ(itemSkin->draws[0], std::make_pair(CRect(0, 0, 100, 24), 0));
    EXPECT_EQ(itemSkin->draws[1], std::make_pair(CRect(100, 0, 160, 24), 1));
    EXPECT_EQ(itemSkin->draws[2], std::make_pair(CRect(160, 0, 200, 24), 0));
    ASSERT_EQ(sortSkin->draws.size(), 2u);
    // The 8x6 arrow ends 2 before the column's right edge and is centred vertically: 100 - 2 = 98,
    // 98 - 8 = 90, and (24 - 6) / 2 = 9. State 0 is the up arrow and 1 the down arrow. Column "d"
    // has no sort flag, hence two arrows for three items.
    EXPECT_EQ(sortSkin->draws[0], std::make_pair(CRect(90, 9, 98, 15), 0));
    EXPECT_EQ(sortSkin->draws[1], std::make_pair(CRect(150, 9, 158, 15), 1));
    item->Release();
    sort->Release();
}

}  // namespace
