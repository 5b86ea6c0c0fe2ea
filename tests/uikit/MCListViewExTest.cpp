// The multi-column list extension: its selection gestures (plain, Ctrl and
// Shift presses, the rubber band with auto-scroll, dragging the selected
// rows), the keyboard, the current-row events with their veto, the header's
// sort and cell placement, its attributes, and what it passes on to its
// rows (tint, cursor, tips, focus, the wheel).
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "tests/uikit/ControlTestSupport.h"
#include "uikit/CustomControls/SHeaderCtrlEx.h"
#include "uikit/CustomControls/SMCListViewEx.h"
#include "kit/controls/SAdapterBase.h"

namespace {

using namespace SOUI;

// Records every call of the list; the selection is a plain set of rows.
class LogAdapter : public TObjRefImpl<LvAdatperImpl<IMultiColumnAdapterEx>> {
public:
    int count = 30;
    std::set<int> selected;
    std::vector<std::string> log;
    bool sortResult = true;

    int fills = 0;
    int rowHeight = 0;  // measured height of flexible rows; 0: the panel's own

    int GetCount() override { return count; }
    void GetView(int, SWindow* item, SXmlNode tpl) override
    {
        ++fills;
        if (!item->GetFirstChild()) item->InitFromXml(tpl);
    }
    SIZE GetViewDesiredSize(int row, SWindow* item, int wid, int hei) override
    {
        if (rowHeight > 0) return SIZE{wid, rowHeight};
        return LvAdatperImpl<IMultiColumnAdapterEx>::GetViewDesiredSize(row, item, wid, hei);
    }
    SStringW GetColumnName(int order) const override { return order == 0 ? L"c0" : L"c1"; }
    bool OnSort(int order, UINT* flags, int n) override
    {
        log.push_back("sort " + std::to_string(order) + " " + std::to_string(n));
        for (int i = 0; i < n; ++i) flags[i] = i == order ? ST_UP : ST_NULL;
        return sortResult;
    }
    void SetCurrentRow(int row) override { log.push_back("current " + std::to_string(row)); }
    bool IsRowSelected(int row) const override { return selected.count(row) != 0; }
    void ToggleRow(int row) override
    {
        log.push_back("toggle " + std::to_string(row));
        if (!selected.erase(row)) selected.insert(row);
    }
    void ExtendToRow(int row) override { log.push_back("extend " + std::to_string(row)); }
    void BeginPress(int row) override { log.push_back("begin " + std::to_string(row)); }
    void DragExtendTo(int row) override { log.push_back("drag " + std::to_string(row)); }
    void EndSelectionGesture() override { log.push_back("end"); }
    void DropSelectedAt(int row) override { log.push_back("drop " + std::to_string(row)); }
    void HoldOnRow(SItemPanel* panel) override { log.push_back("hold " + std::to_string(panel->GetItemIndex())); }
};

// A list whose clock the test moves.
class ClockedList : public SMCListViewEx {
public:
    static ULONGLONG& Clock()
    {
        static ULONGLONG now = 1000;
        return now;
    }

protected:
    ULONGLONG Now() const override { return Clock(); }
};

// 300 x 200, header 20 px, rows 20 px without dividers: rows 0-8 in view.
constexpr wchar_t kLayout[] =
    L"<SOUI width='300' height='200'><root>"
    L"<mclistviewex name='lv' pos='0,0' size='300,200' headerHeight='20' scrollSpeed='20' %ATTRS%>"
    L"<header2 name='hdr'><items><item width='100'>a</item><item width='120'>b</item></items></header2>"
    L"<template %TPL%>%CELLS%</template>%CHILDREN%"
    L"</mclistviewex></root></SOUI>";

constexpr wchar_t kPlainCells[] = L"<window name='c0'/><window name='c1'/>";
// A focusable first cell drawn by a recording skin; a second cell with a
// cursor and a tip of its own.
constexpr wchar_t kRichCells[] =
    L"<window name='c0' focusable='1' skin='rowskin'/><window name='c1' cursor='hand' tip='单元格'/>";

constexpr wchar_t kHolder[] = L"<template_holder><window name='more'/></template_holder>";

class MCListViewExTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        env.app.Context().Factories().Register<ClockedList>(true);  // stands in for the class
        env.app.RegisterWindowClass<SHeaderCtrlEx>();
    }
    std::wstring Layout(const std::wstring& attrs, const std::wstring& children, const std::wstring& cells) const
    {
        std::wstring layout = kLayout;
        layout.replace(layout.find(L"%ATTRS%"), 7, attrs);
        layout.replace(layout.find(L"%TPL%"), 5, rowTemplate);
        layout.replace(layout.find(L"%CELLS%"), 7, cells);
        layout.replace(layout.find(L"%CHILDREN%"), 10, children);
        return layout;
    }
    SMCListViewEx* Build(const std::wstring& attrs = L"", const std::wstring& children = L"",
                         const std::wstring& cells = kPlainCells)
    {
        host = env.MakeHost(L"lv", Layout(attrs, children, cells).c_str());
        if (!host) return nullptr;
        lv = host->FindChildByName2<SMCListViewEx>(L"lv");
        if (!lv) return nullptr;
        adapter = new LogAdapter;
        lv->SetAdapterEx(adapter);
        adapter->Release();
        lv->SubscribeEvent(EVT_LV_SELCHANGING, Subscriber([this](EventArgs* e) {
                               auto* evt = static_cast<EventLVSelChanging*>(e);
                               events.push_back("changing " + std::to_string(evt->iOldSel) + ">" +
                                                std::to_string(evt->iNewSel));
                               evt->bCancel = veto;
                               return true;
                           }));
        lv->SubscribeEvent(EVT_LV_SELCHANGED, Subscriber([this](EventArgs* e) {
                               auto* evt = static_cast<EventLVSelChanged*>(e);
                               events.push_back("changed " + std::to_string(evt->iOldSel) + ">" +
                                                std::to_string(evt->iNewSel));
                               return true;
                           }));
        return lv;
    }
    // The middle of a row's upper or lower half, in host coordinates.
    static LPARAM InRow(int row, bool upper = true) { return MAKELPARAM(50, 20 + row * 20 + (upper ? 4 : 15)); }
    void Press(LPARAM pt, WPARAM keys = 0) { lv->SSendMessage(WM_LBUTTONDOWN, MK_LBUTTON | keys, pt); }
    void Move(LPARAM pt) { lv->SSendMessage(WM_MOUSEMOVE, MK_LBUTTON, pt); }
    void Release(LPARAM pt) { lv->SSendMessage(WM_LBUTTONUP, 0, pt); }
    void Key(WPARAM vk) { lv->SSendMessage(WM_KEYDOWN, vk, 0); }
    std::vector<std::string> TakeLog()
    {
        std::vector<std::string> out;
        out.swap(adapter->log);
        return out;
    }

    uikit_test::UiEnv env;
    std::wstring rowTemplate = L"itemHeight='20'";
    std::unique_ptr<SHostWnd> host;
    SMCListViewEx* lv = nullptr;
    LogAdapter* adapter = nullptr;
    std::vector<std::string> events;
    bool veto = false;
};

using Log = std::vector<std::string>;

TEST_F(MCListViewExTest, PlainCtrlAndShiftPresses)
{
    ASSERT_NE(Build(), nullptr);
    ASSERT_EQ(lv->GetVisibleCount(), 9);
    // A plain press on a row starts a band there; the row panel's click
    // then makes the row current.
    Press(InRow(2));
    Release(InRow(2));
    EXPECT_EQ(lv->GetCurrentRow(), 2);
    EXPECT_EQ(TakeLog(), (Log{"begin 2", "current 2", "end"}));
    EXPECT_EQ(events, (Log{"changing -1>2", "changed -1>2"}));
    EXPECT_TRUE(lv->GetItemPanel(2)->IsChecked());
    events.clear();

    // Ctrl toggles a row without reaching its panel: the current row stays.
    Press(InRow(4), MK_CONTROL);
    Release(InRow(4));
    EXPECT_EQ(TakeLog(), (Log{"toggle 4", "end"}));
    EXPECT_TRUE(lv->GetItemPanel(4)->IsChecked());
    Press(InRow(4), MK_CONTROL);
    Release(InRow(4));
    EXPECT_FALSE(lv->GetItemPanel(4)->IsChecked());
    TakeLog();

    // Shift extends.
    Press(InRow(6), MK_SHIFT);
    Release(InRow(6));
    EXPECT_EQ(TakeLog(), (Log{"extend 6", "end"}));
    EXPECT_EQ(lv->GetCurrentRow(), 2);
    EXPECT_TRUE(events.empty());
    // Shift together with Ctrl is no gesture of its own: the row's panel
    // takes the press like any other.
    Press(InRow(7), MK_SHIFT | MK_CONTROL);
    Release(InRow(7));
    EXPECT_EQ(TakeLog(), Log{"current 7"});
    EXPECT_EQ(lv->GetCurrentRow(), 7);

    // A press in the header strip hits no row and clears the current row.
    Press(MAKELPARAM(50, 10));
    Release(MAKELPARAM(50, 10));
    EXPECT_EQ(lv->GetCurrentRow(), -1);
    EXPECT_EQ(TakeLog(), (Log{"begin -1", "current -1", "end"}));
}

TEST_F(MCListViewExTest, VetoedChangeRestoresTheOldRowAlsoInTheAdapter)
{
    ASSERT_NE(Build(), nullptr);
    lv->SetCurrentRow(3);
    TakeLog();
    events.clear();
    veto = true;
    lv->SetCurrentRow(5);
    EXPECT_EQ(lv->GetCurrentRow(), 3);
    EXPECT_EQ(TakeLog(), (Log{"current 5", "current 3"}));
    EXPECT_EQ(events, Log{"changing 3>5"});
    EXPECT_TRUE(lv->GetItemPanel(3)->IsChecked());
    EXPECT_FALSE(lv->GetItemPanel(5)->IsChecked());
    // Rows past the end are refused; negative means none.
    veto = false;
    lv->SetCurrentRow(30);
    EXPECT_EQ(lv->GetCurrentRow(), 3);
    lv->SetCurrentRow(-7);
    EXPECT_EQ(lv->GetCurrentRow(), -1);
}

TEST_F(MCListViewExTest, KeyboardMovesTheCurrentRowIntoView)
{
    ASSERT_NE(Build(), nullptr);
    Key(VK_UP);  // nothing above "none"
    EXPECT_EQ(lv->GetCurrentRow(), -1);
    Key(VK_DOWN);
    EXPECT_EQ(lv->GetCurrentRow(), 0);
    for (int i = 0; i < 9; ++i) Key(VK_DOWN);
    EXPECT_EQ(lv->GetCurrentRow(), 9);
    // Row 9 was below the view: the next row now starts at its bottom.
    EXPECT_EQ(lv->GetScrollPos(TRUE), 20);
    EXPECT_NE(lv->GetItemPanel(9), nullptr);
    Key(VK_END);
    EXPECT_EQ(lv->GetCurrentRow(), 29);
    EXPECT_EQ(lv->GetScrollPos(TRUE), lv->GetScrollMaxPos(TRUE));
    Key(VK_DOWN);
    EXPECT_EQ(lv->GetCurrentRow(), 29);
    Key(VK_HOME);
    EXPECT_EQ(lv->GetCurrentRow(), 0);
    EXPECT_EQ(lv->GetScrollPos(TRUE), 0);
    Key(VK_NEXT);
    // A page down takes the last row now in view.
    const int cur = lv->GetCurrentRow();
    EXPECT_GT(cur, 8);
    EXPECT_NE(lv->GetItemPanel(cur), nullptr);
    EXPECT_EQ(lv->GetItemPanel(cur + 1), nullptr);
}

TEST_F(MCListViewExTest, DraggingTheSelectionDropsWhereReleased)
{
    struct Case {
        LPARAM release;
        const char* expected;  // nullptr: no drop
        bool holder;
    };
    const Case cases[] = {
        {InRow(3, false), "drop 4", false},     {InRow(3, true), "drop 3", false},
        {MAKELPARAM(50, 10), "drop -1", false},  // the header strip: outside the rows
        {InRow(3, false), "drop 4", true},      {MAKELPARAM(50, 190), nullptr, true},  // the holder in the last slot
    };
    for (const Case& c : cases) {
        ASSERT_NE(Build(L"", c.holder ? kHolder : L""), nullptr);
        adapter->selected = {1};
        ClockedList::Clock() = 1000;
        Press(InRow(1));
        EXPECT_FALSE(lv->IsSwapDragActive());
        ClockedList::Clock() = 1050;  // too soon: not yet a drag
        Move(InRow(2));
        EXPECT_FALSE(lv->IsSwapDragActive());
        ClockedList::Clock() = 1200;
        Move(InRow(3));
        EXPECT_TRUE(lv->IsSwapDragActive());
        Move(c.release);
        Release(c.release);
        EXPECT_FALSE(lv->IsSwapDragActive());
        const Log log = TakeLog();
        if (c.expected) {
            EXPECT_EQ(std::count(log.begin(), log.end(), std::string(c.expected)), 1)
                << c.expected << " in " << ::testing::PrintToString(log);
        }
        EXPECT_EQ(std::count_if(log.begin(), log.end(), [](const std::string& s) { return s.rfind("drop", 0) == 0; }),
                  c.expected ? 1 : 0)
            << ::testing::PrintToString(log);
    }
    // With canSwapItem off, a press on a selected row starts a band instead.
    ASSERT_NE(Build(L"canSwapItem='0'"), nullptr);
    adapter->selected = {1};
    Press(InRow(1));
    EXPECT_TRUE(lv->IsSelectionDragActive());
    Release(InRow(1));
    EXPECT_FALSE(lv->IsSelectionDragActive());
}

TEST_F(MCListViewExTest, RubberBandExtendsHoldsAndScrollsAtTheBottom)
{
    ASSERT_NE(Build(), nullptr);
    ClockedList::Clock() = 5000;
    Press(InRow(2));
    EXPECT_TRUE(lv->IsSelectionDragActive());
    Move(InRow(4));
    ClockedList::Clock() = 5200;
    Move(InRow(5));
    EXPECT_EQ(lv->GetSelectionRect(), CRect(50, 64, 50, 124));
    EXPECT_EQ(TakeLog(), (Log{"begin 2", "current 2", "drag 4", "hold 5", "drag 5"}));
    // Below the view the band reaches no row; the timer scrolls a line and
    // extends to the last row in view, keeping the anchor on its content.
    Move(MAKELPARAM(50, 260));
    EXPECT_EQ(TakeLog(), Log{});
    ASSERT_EQ(lv->GetScrollPos(TRUE), 0);
    lv->SSendMessage(WM_TIMER, SMCListViewEx::kAutoScrollTimer, 0);
    EXPECT_EQ(lv->GetScrollPos(TRUE), 20)
        << lv->GetScrollLineSize(TRUE) << " " << ::testing::PrintToString(adapter->log);
    EXPECT_EQ(TakeLog(), Log{"drag 9"});
    EXPECT_EQ(lv->GetSelectionRect().top, 44);
    Release(MAKELPARAM(50, 260));
    EXPECT_FALSE(lv->IsSelectionDragActive());
    EXPECT_EQ(TakeLog(), Log{"end"});
    // The timer is gone with the band: a stray tick scrolls nothing.
    lv->SSendMessage(WM_TIMER, SMCListViewEx::kAutoScrollTimer, 0);
    EXPECT_EQ(lv->GetScrollPos(TRUE), 20);
}

TEST_F(MCListViewExTest, HeaderSortsAndPlacesTheCells)
{
    ASSERT_NE(Build(), nullptr);
    SHeaderCtrl* hdr = lv->GetHeaderCtrl();
    ASSERT_NE(hdr, nullptr);
    EXPECT_EQ(hdr->GetWindowRect().Height(), 20);
    SWindow* c1 = lv->GetItemPanel(0)->FindChildByName(L"c1");
    ASSERT_NE(c1, nullptr);
    EXPECT_EQ(c1->GetWindowRect().left, 100);  // under its header item
    EXPECT_EQ(c1->GetWindowRect().Width(), 120);

    EventHeaderClick click(hdr);
    click.iItem = 1;
    hdr->FireEvent(click);
    EXPECT_EQ(TakeLog(), Log{"sort 1 2"});
    EXPECT_EQ(hdr->GetItem(1)->stFlag, ST_UP);
    EXPECT_EQ(hdr->GetItem(0)->stFlag, ST_NULL);

    // A resized column moves the cells after it.
    hdr->SetItemWidth(0, 60);
    EventHeaderItemChanging changing(hdr);
    changing.iItem = 0;
    changing.nWidth = 60;
    hdr->FireEvent(changing);
    EXPECT_EQ(lv->GetItemPanel(0)->FindChildByName(L"c1")->GetWindowRect().left, 60);
}

TEST_F(MCListViewExTest, AttributesAndTheHeaderlessLayout)
{
    ASSERT_NE(Build(L"COLORDROPBK='#00FF00FF' dropBkAlpha='88' wantTab='0x1'"), nullptr);
    EXPECT_EQ(lv->GetDropBkColor(), RGBA(0, 255, 0, 255));
    EXPECT_EQ(GetAValue(lv->GetDropFillColor()), 87u);
    EXPECT_TRUE(lv->WantsTab());
    EXPECT_EQ(lv->OnGetDlgCode(), 0xFFFFu);
    // Empty colours are refused and change nothing.
    EXPECT_TRUE(FAILED(lv->SetAttribute(L"colorSwapLine", L"")));
    EXPECT_EQ(lv->GetSwapLineColor(), RGBA(0, 0, 0, 255));
    EXPECT_TRUE(FAILED(lv->SetAttribute(L"colorDropBk", L"")));
    EXPECT_EQ(lv->GetDropBkColor(), RGBA(0, 255, 0, 255));
    EXPECT_TRUE(FAILED(lv->SetAttribute(L"dropBkAlpha", L"300")));
    EXPECT_EQ(GetAValue(lv->GetDropFillColor()), 87u);
    lv->SetAttribute(L"dropBkAlpha", L"255");
    EXPECT_EQ(GetAValue(lv->GetDropFillColor()), 255u);
    EXPECT_TRUE(lv->IsClass(L"mclistviewex"));
    EXPECT_TRUE(lv->IsClass(L"div"));

    // Rows taller than the view: vscrollshow off keeps the bar away.
    EXPECT_TRUE(lv->HasScrollBar(TRUE));
    ASSERT_NE(Build(L"vscrollshow='false'"), nullptr);
    EXPECT_FALSE(lv->HasScrollBar(TRUE));
    EXPECT_EQ(lv->OnGetDlgCode(), 0x80000001u);

    // Without a header the list refuses its layout.
    SXmlDoc doc;
    ASSERT_TRUE(doc.LoadText(L"<mclistviewex><template itemHeight='20'/></mclistviewex>"));
    auto* bare = new SMCListViewEx;
    host->GetRoot()->InsertChild(bare);
    EXPECT_FALSE(bare->InitFromXml(doc.FirstChild()));
    SXmlDoc good;
    ASSERT_TRUE(good.LoadText(L"<mclistviewex><header/><template itemHeight='20'/></mclistviewex>"));
    auto* withHeader = new SMCListViewEx;
    host->GetRoot()->InsertChild(withHeader);
    EXPECT_TRUE(withHeader->InitFromXml(good.FirstChild()));
}

TEST_F(MCListViewExTest, WithoutAdapterTheMouseDoesNothing)
{
    host = env.MakeHost(L"bare", Layout(L"", L"", kPlainCells).c_str());
    ASSERT_NE(host, nullptr);
    lv = host->FindChildByName2<SMCListViewEx>(L"lv");
    ASSERT_NE(lv, nullptr);
    lv->SSendMessage(WM_LBUTTONDOWN, MK_LBUTTON, InRow(1));
    EXPECT_FALSE(lv->IsSelectionDragActive());
    lv->SSendMessage(WM_LBUTTONUP, 0, InRow(1));
    EXPECT_EQ(lv->GetVisibleCount(), 0);
    EXPECT_NE(lv->GetHeaderCtrl(), nullptr);
}

}  // namespace

namespace {

// 180 px below the header hold nine 20 px slots (0-8).
TEST_F(MCListViewExTest, HolderRowTakesTheLastSlotInViewOrFollowsTheLastRow)
{
    ASSERT_NE(Build(L"", kHolder), nullptr);
    SItemPanel* holder = lv->GetHolderPanel();
    ASSERT_NE(holder, nullptr);
    ASSERT_NE(holder->FindChildByName(L"more"), nullptr);
    struct Case {
        int count, scroll;
        int holderRow, holderTop;
        int rowBefore, rowBeforeTop;  // the row just above the holder stays
        int rowAfterTop;              // the row of the holder's index, one slot lower
    };
    const Case cases[] = {
        {30, 0, 8, 180, 7, 160, 200},  {30, 40, 10, 180, 9, 160, 200},  // it stays at the bottom of the view
        {30, 10, 8, 170, 7, 150, 190},                                  // a partly scrolled slot
        {3, 0, 3, 80, 2, 60, -1},                                       // after the last row, nothing moves
        {9, 0, 8, 180, 7, 160, 200},                                    // the ninth row leaves the view for it
    };
    for (const Case& c : cases) {
        adapter->count = c.count;
        adapter->NotifyDataSetChanged();
        lv->SetScrollPos(TRUE, c.scroll, TRUE);
        EXPECT_EQ(lv->HolderRowIndex(), c.holderRow) << c.count << "/" << c.scroll;
        const CRect rc = holder->GetItemRectInHost();
        EXPECT_EQ(rc.top, c.holderTop) << c.count << "/" << c.scroll;
        EXPECT_EQ(rc.Height(), 20);
        EXPECT_EQ(lv->GetRowRect(c.rowBefore).top, c.rowBeforeTop);
        const CPoint inHolder(50, c.holderTop + 5);
        EXPECT_EQ(lv->HitTest(inHolder), -1) << "the holder is no row";
        if (c.rowAfterTop >= 0) {
            EXPECT_EQ(lv->GetRowRect(c.holderRow).top, c.rowAfterTop);
            if (c.rowAfterTop < 200) {
                EXPECT_EQ(lv->HitTest(CPoint(50, c.rowAfterTop + 5)), c.holderRow);
            }
        }
    }
    // The holder's height counts in the scroll range: at the bottom it
    // follows the last row.
    adapter->count = 30;
    adapter->NotifyDataSetChanged();
    lv->SetScrollPos(TRUE, 100000, TRUE);
    EXPECT_EQ(lv->GetScrollPos(TRUE), 30 * 20 + 20 - 180);
    EXPECT_EQ(lv->HolderRowIndex(), 30);
    EXPECT_EQ(holder->GetItemRectInHost().top, 180);
    EXPECT_EQ(lv->GetRowRect(29).top, 160);
}

}  // namespace

namespace {

TEST_F(MCListViewExTest, InvalidatedDataWaitsForThePaintWhileChangesRefreshAtOnce)
{
    ASSERT_NE(Build(), nullptr);
    ASSERT_NE(host->RenderNow(), nullptr);
    EXPECT_FALSE(lv->IsRefreshPending());
    adapter->count = 3;
    adapter->NotifyDataSetInvalidated();
    adapter->NotifyDataSetInvalidated();
    EXPECT_TRUE(lv->IsRefreshPending());
    EXPECT_EQ(lv->GetVisibleCount(), 9);
    adapter->fills = 0;
    host->RenderNow();
    EXPECT_FALSE(lv->IsRefreshPending());
    EXPECT_EQ(lv->GetVisibleCount(), 3);
    EXPECT_EQ(adapter->fills, 3) << "two notices, one rebuild";
    // A changed row refreshes the whole list there and then.
    adapter->count = 5;
    adapter->NotifyItemDataChanged(1);
    EXPECT_EQ(lv->GetVisibleCount(), 5);
    EXPECT_FALSE(lv->IsRefreshPending());
}

TEST_F(MCListViewExTest, TintCursorAndTipsComeFromTheRows)
{
    ASSERT_NE(Build(L"tip='列表'", L"", kRichCells), nullptr);
    const COLORREF tint = RGB(10, 20, 30);
    lv->OnColorize(tint);
    EXPECT_EQ(lv->GetItemPanel(0)->FindChildByName(L"c1")->GetColorize(), tint);
    EXPECT_EQ(lv->GetHeaderCtrl()->GetColorize(), tint);
    lv->SetScrollPos(TRUE, 200, TRUE);  // rows 10-18 come from the bin or are new
    ASSERT_NE(lv->GetItemPanel(18), nullptr);
    EXPECT_EQ(lv->GetItemPanel(18)->GetColorize(), tint);
    lv->SetScrollPos(TRUE, 0, TRUE);

    // c1 of row 2 spans x 100-220, y 60-80.
    const CPoint inCell(150, 65);
    EXPECT_TRUE(lv->OnSetCursor(inCell));
    EXPECT_EQ(::GetCursor(), ::LoadCursorW(nullptr, IDC_HAND));
    EXPECT_TRUE(lv->OnSetCursor(CPoint(50, 10)));  // the header strip: the list's own
    EXPECT_EQ(::GetCursor(), ::LoadCursorW(nullptr, IDC_ARROW));

    SwndToolTipInfo info;
    ASSERT_TRUE(lv->UpdateToolTip(inCell, info));
    EXPECT_EQ(info.strTip, L"单元格");
    EXPECT_EQ(info.swnd, lv->GetItemPanel(2)->FindChildByName(L"c1")->GetSwnd());
    EXPECT_EQ(info.dwCookie, 2u);
    EXPECT_EQ(info.rcTarget, CRect(100, 60, 220, 80));
    // The same cell of the next row is another tip.
    ASSERT_TRUE(lv->UpdateToolTip(CPoint(150, 85), info));
    EXPECT_EQ(info.dwCookie, 3u);
    // A cell without a tip: the list's.
    ASSERT_TRUE(lv->UpdateToolTip(CPoint(50, 65), info));
    EXPECT_EQ(info.strTip, L"列表");
    EXPECT_EQ(info.swnd, lv->GetSwnd());
}

TEST_F(MCListViewExTest, TheCurrentRowsFocusedControlComesBackWithTheFocus)
{
    ASSERT_NE(Build(L"", L"", kRichCells), nullptr);
    lv->SetCurrentRow(2);
    SItemPanel* row = lv->GetItemPanel(2);
    const SWND c0 = row->FindChildByName(L"c0")->GetSwnd();
    row->OnSetSwndFocus(c0);  // as a press on the control does
    EXPECT_TRUE(lv->IsFocused());
    lv->KillFocus();
    EXPECT_EQ(row->GetFocus(), 0u);
    lv->SetFocus();
    EXPECT_EQ(row->GetFocus(), c0);
    // A new current row leaves the old one without a focused control, and
    // nothing comes back to it.
    lv->SetCurrentRow(3);
    EXPECT_EQ(row->GetFocus(), 0u);
    lv->KillFocus();
    lv->SetFocus();
    EXPECT_EQ(row->GetFocus(), 0u);
}

TEST_F(MCListViewExTest, TheWheelScrollsAFocusedControlOfTheCurrentRowFirst)
{
    ASSERT_NE(Build(L"", L"", L"<div name='c0' focusable='1'/><window name='c1'/>"), nullptr);
    auto wheel = [&] {
        POINT pt{50, 65};
        ::ClientToScreen(host->m_hWnd, &pt);
        lv->SSendMessage(WM_MOUSEWHEEL, MAKEWPARAM(0, WORD(-WHEEL_DELTA)), MAKELPARAM(pt.x, pt.y));
    };
    lv->SetCurrentRow(2);
    auto* cell = static_cast<SPanel*>(lv->GetItemPanel(2)->FindChildByName(L"c0"));
    cell->UpdateScrollBarsForContent(CSize(10, 200));  // a cell with more than it shows
    lv->GetItemPanel(2)->OnSetSwndFocus(cell->GetSwnd());
    wheel();
    EXPECT_GT(cell->GetScrollPos(TRUE), 0);
    EXPECT_EQ(lv->GetScrollPos(TRUE), 0);
    lv->SetCurrentRow(-1);
    wheel();
    EXPECT_EQ(lv->GetScrollPos(TRUE), 20);
}

TEST_F(MCListViewExTest, AThumbDragRepaintsAtOnce)
{
    env.LoadSkins(L"<skins><testskin name='rowskin' size='1,1'/></skins>");
    ASSERT_NE(Build(L"", L"", kRichCells), nullptr);
    host->ShowWindow(SW_SHOWNOACTIVATE);
    host->UpdateWindow();
    ASSERT_FALSE(uikit_test::RecordingSkin::DrawsOf(L"rowskin").empty()) << "no paint of a shown host";
    uikit_test::RecordingSkin::Log().clear();
    lv->OnScroll(TRUE, SB_LINEDOWN, 0);
    EXPECT_TRUE(uikit_test::RecordingSkin::DrawsOf(L"rowskin").empty()) << "a line waits for the next paint";
    lv->OnScroll(TRUE, SB_THUMBTRACK, 60);
    EXPECT_FALSE(uikit_test::RecordingSkin::DrawsOf(L"rowskin").empty());
    host->ShowWindow(SW_HIDE);
}

TEST_F(MCListViewExTest, RowsAreExactlyAsWideAsTheColumns)
{
    ASSERT_NE(Build(L"padding='5,0,5,0'", kHolder), nullptr);
    const CRect client = lv->GetClientRect();
    EXPECT_EQ(lv->GetRowRect(0), CRect(5, 20, 225, 40));
    EXPECT_EQ(lv->GetItemPanel(0)->GetWindowRect().Width(), 220);
    EXPECT_EQ(lv->GetHolderPanel()->GetWindowRect().Width(), 220);
    EXPECT_EQ(lv->GetHeaderCtrl()->GetWindowRect(), CRect(5, 0, client.right - 5, 20));
    // Wider columns scroll sideways, the rows and the header with them.
    SHeaderCtrl* hdr = lv->GetHeaderCtrl();
    hdr->SetItemWidth(1, 400);
    EventHeaderItemChanging changing(hdr);
    changing.iItem = 1;
    changing.nWidth = 400;
    hdr->FireEvent(changing);
    ASSERT_TRUE(lv->HasScrollBar(FALSE));
    lv->SetScrollPos(FALSE, 50, TRUE);
    EXPECT_EQ(lv->GetRowRect(0), CRect(-45, 20, 455, 40));
    EXPECT_EQ(lv->GetItemPanel(0)->GetWindowRect().Width(), 500);
    EXPECT_EQ(hdr->GetWindowRect().left, -45);
    EXPECT_EQ(hdr->GetWindowRect().right, lv->GetClientRect().right - 5);
}

}  // namespace

namespace {

TEST_F(MCListViewExTest, FlexibleRowsMeasuredSmallerStillFillTheView)
{
    rowTemplate = L"defHeight='30'";
    ASSERT_NE(Build(), nullptr);
    adapter->rowHeight = 10;
    adapter->NotifyDataSetChanged();
    // 180 px below the header: 18 rows of 10 px, not the 6 that 30 px
    // guesses would have given room for.
    EXPECT_EQ(lv->GetVisibleCount(), 18);
    EXPECT_EQ(lv->GetRowRect(17), CRect(0, 190, 220, 200));
}

TEST_F(MCListViewExTest, RowsMeasuredWhileScrollingCountInTheScrollRange)
{
    rowTemplate = L"defHeight='30'";
    ASSERT_NE(Build(), nullptr);
    adapter->rowHeight = 40;
    adapter->NotifyDataSetChanged();
    // The rows coming into view are taller than guessed: the range grows
    // with them at once, so the end of the list can be reached.
    lv->SetScrollPos(TRUE, 100000, TRUE);
    IListViewItemLocator* loc = lv->GetItemLocator();
    EXPECT_EQ(lv->GetScrollMaxPos(TRUE), loc->GetTotalHeight() + 20 - 200);
    // Each step down measures the rows it brings in; a few steps reach the end.
    for (int i = 0; i < 5; ++i) lv->SetScrollPos(TRUE, 100000, TRUE);
    EXPECT_NE(lv->GetItemPanel(29), nullptr);
    EXPECT_EQ(lv->GetRowRect(29).bottom, 200);
}

}  // namespace
