// The header extension: columns from the layout with padding, proportional
// widths that always fill the control, one-pixel dividers drawn with a
// skin, the sort mark's place, and no resize cursor.
#include <gtest/gtest.h>

#include "tests/uikit/ControlTestSupport.h"
#include "uikit/CustomControls/SHeaderCtrlEx.h"

namespace {

using namespace SOUI;
using uikit_test::RecordingSkin;

// Fixture for the header control. Each test builds a one-header window from layout text through
// Build, then checks widths, parsed columns or the rectangles that the recording skins log during
// a render. The env member is declared before the host, so the host window is destroyed first.
class HeaderCtrlExTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The class and the skins are registered before any layout is built, because the layouts
        // refer to them by name. The skin sizes matter: the expected one-pixel dividers and 8 by 6
        // sort marks follow from them.
        env.app.RegisterWindowClass<SHeaderCtrlEx>();
        env.LoadSkins(L"<skins><testskin name='div' size='1,10'/><testskin name='item' size='10,10'/>"
                      L"<testskin name='sort' size='8,6'/></skins>");
    }
    // Returns null when the host or the header is missing, so callers assert on the result before
    // using it. The host owns the returned control. A second call replaces the host, which makes a
    // pointer from an earlier call dangle.
    SHeaderCtrlEx* Build(const wchar_t* attrs, const wchar_t* items, int width = 500)
    {
        std::wstring layout = L"<SOUI width='600' height='100'><root>"
                              L"<header2 name='hdr' pos='0,0' size='" +
            std::to_wstring(width) + L",30' " + attrs + L"><items>" + items + L"</items></header2></root></SOUI>";
        host = env.MakeHost(L"hdr", layout.c_str());
        return host ? host->FindChildByName2<SHeaderCtrlEx>(L"hdr") : nullptr;
    }
    static std::vector<int> Widths(SHeaderCtrlEx* h)
    {
        std::vector<int> w;
        for (int i = 0; i < h->GetItemCount(); ++i) w.push_back(h->GetItemWidth(i));
        return w;
    }
    uikit_test::UiEnv env;
    std::unique_ptr<SHostWnd> host;
};

// Each share is width * initial / total, rounded down, and the pixels lost by rounding are added
// back. For 100, 200, 100 in 501 the shares are 125, 250 and 125, and the one left over makes the
// first 126. A result of -1 means "leave this column alone".
TEST_F(HeaderCtrlExTest, ProportionalWidthsShareTheWholeWidth)
{
    struct Case {
        std::vector<int> initial;
        int width;
        std::vector<int> expected;
    };
    const Case cases[] = {
        {{100, 200, 100}, 500, {125, 250, 125}},
        {{100, 200, 100}, 501, {126, 250, 125}},  // the first column takes the rest
        {{0, 100, 100}, 300, {-1, 150, 150}},     // zero widths keep theirs and count nothing
        {{100, 0, 100}, 401, {201, -1, 200}},
        {{0, 0}, 300, {-1, -1}},  // nothing to share out
        {{50}, 77, {77}},
        {{}, 100, {}},
    };
    for (const Case& c : cases) EXPECT_EQ(SHeaderCtrlEx::ProportionalWidths(c.initial, c.width), c.expected);
}

TEST_F(HeaderCtrlExTest, ProportionalModeFollowsEveryResizeAndFixesWidths)
{
    SHeaderCtrlEx* h = Build(L"matchParent='1'",
                             L"<item width='100'>a</item><item width='0'>hidden</item>"
                             L"<item width='200'>b</item><item width='100'>c</item>");
    ASSERT_NE(h, nullptr);
    EXPECT_TRUE(h->IsProportional());
    EXPECT_TRUE(h->IsFixWidth());
    EXPECT_EQ(h->GetInitialWidths(), (std::vector<int>{100, 0, 200, 100}));
    // The hidden column keeps its 0: the -1 of the calculation is never stored as a width.
    EXPECT_EQ(Widths(h), (std::vector<int>{125, 0, 250, 125}));
    h->Move(CRect(0, 0, 501, 30));
    EXPECT_EQ(Widths(h), (std::vector<int>{126, 0, 250, 125}));
    // Shrinking shows that the shares come from the initial widths, not the current ones. From
    // 100, 200, 100 a width of 40 gives exactly 10, 20, 10; from 126, 250, 125 rounding down would
    // give 10, 19, 9 with two pixels left over.
    h->Move(CRect(0, 0, 40, 30));
    EXPECT_EQ(Widths(h), (std::vector<int>{10, 0, 20, 10}));
    EXPECT_EQ(h->GetTotalWidth(), 40);
}

TEST_F(HeaderCtrlExTest, OutsideProportionalModeWidthsStay)
{
    // Neither 0, 2 nor a missing attribute turns the mode on, and then no initial widths are kept.
    for (const wchar_t* mode : {L"matchParent='0'", L"matchParent='2'", L""}) {
        SHeaderCtrlEx* h = Build(mode, L"<item width='100'>a</item><item width='200'>b</item>");
        ASSERT_NE(h, nullptr);
        EXPECT_FALSE(h->IsProportional());
        h->Move(CRect(0, 0, 450, 30));
        EXPECT_EQ(Widths(h), (std::vector<int>{100, 200}));
        EXPECT_TRUE(h->GetInitialWidths().empty());
    }
    // A hexadecimal 1 does turn it on: 100 and 300 share 200 pixels as 50 and 150.
    SHeaderCtrlEx* hex = Build(L"matchParent='0x1'", L"<item width='100'>a</item><item width='300'>b</item>", 200);
    ASSERT_NE(hex, nullptr);
    EXPECT_EQ(Widths(hex), (std::vector<int>{50, 150}));
}

TEST_F(HeaderCtrlExTest, ColumnsComeFromTheLayout)
{
    // Covers complete, partial and unusable attributes. The text is trimmed at its ends only, a
    // missing width gives 50, and a width that is not a number gives 0.
    SHeaderCtrlEx* h = Build(L"",
                             L"<item width='80dp' itemPadding='4,2,6,1' userData='7' sortFlag='1'>\n\t  Name\n</item>"
                             L"<item itemPadding='4,2' sortFlag='2' visible='0'>line one\nline two</item>"
                             L"<item width='x'/>");
    ASSERT_NE(h, nullptr);
    ASSERT_EQ(h->GetItemCount(), 3);
    const SHDITEM* a = h->GetItem(0);
    const SHDITEM* b = h->GetItem(1);
    const SHDITEM* c = h->GetItem(2);
    EXPECT_EQ(a->text, SStringW(L"Name"));
    EXPECT_EQ(a->cx, 80);
    EXPECT_EQ(a->lParam, 7);
    EXPECT_EQ(a->stFlag, ST_UP);
    EXPECT_TRUE(a->bVisible);
    EXPECT_EQ(h->GetItemPadding(0), CRect(4, 2, 6, 1));
    EXPECT_EQ(b->text, SStringW(L"line one\nline two"));  // inner line breaks stay
    EXPECT_EQ(b->cx, 50);
    EXPECT_EQ(b->stFlag, ST_DOWN);
    EXPECT_FALSE(b->bVisible);
    EXPECT_EQ(h->GetItemPadding(1), CRect(0, 0, 0, 0));  // not four numbers
    EXPECT_EQ(c->cx, 0);
    EXPECT_EQ(c->text, SStringW());
    for (int i = 0; i < 3; ++i) EXPECT_EQ(h->GetItem(i)->iOrder, i);
}

TEST_F(HeaderCtrlExTest, DividersAreOnePixelStripsBetweenColumns)
{
    // Column edges lie at 100, 300 and 400. An inner divider takes the first pixel of the column
    // after it, so that item starts at 101. The right-hand divider takes the last pixel of the
    // last column, which ends at 399. Without a divider skin no pixel is set aside, even with
    // dividerRight on.
    struct Case {
        const wchar_t* attrs;
        std::vector<CRect> dividers;
        std::vector<CRect> items;
    };
    const Case cases[] = {
        {L"dividerSkin='div' itemSkin='item'",
         {CRect(100, 0, 101, 30), CRect(300, 0, 301, 30)},
         {CRect(0, 0, 100, 30), CRect(101, 0, 300, 30), CRect(301, 0, 400, 30)}},
        {L"dividerSkin='div' itemSkin='item' dividerRight='TRUE'",
         {CRect(100, 0, 101, 30), CRect(300, 0, 301, 30), CRect(399, 0, 400, 30)},
         {CRect(0, 0, 100, 30), CRect(101, 0, 300, 30), CRect(301, 0, 399, 30)}},
        {L"itemSkin='item' dividerRight='1'",
         {},
         {CRect(0, 0, 100, 30), CRect(100, 0, 300, 30), CRect(300, 0, 400, 30)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "case " << (&c - cases));
        SHeaderCtrlEx* h =
            Build(c.attrs, L"<item width='100'>a</item><item width='200'>b</item><item width='100'>c</item>");
        ASSERT_NE(h, nullptr);
        // The log is shared by all recording skins and outlives a host, so it is emptied to leave
        // only this render's draws.
        RecordingSkin::Log().clear();
        ASSERT_NE(host->RenderNow(), nullptr);
        std::vector<CRect> divs, items;
        for (auto& d : RecordingSkin::DrawsOf(L"div")) divs.push_back(d.rc);
        for (auto& d : RecordingSkin::DrawsOf(L"item")) items.push_back(d.rc);
        EXPECT_EQ(divs, c.dividers);
        EXPECT_EQ(items, c.items);
    }
}

TEST_F(HeaderCtrlExTest, SortMarkSitsAwayFromTheTextAndShowsTheDirection)
{
    // The mark is centred vertically, (30 - 6) / 2 = 12, and kept two pixels from the column edge.
    // With left or centred text it ends at 100 - 2 = 98 in the first column; with right-aligned
    // text it moves to the left side and starts at 2.
    struct Case {
        const wchar_t* align;
        CRect up, down;
    };
    const Case cases[] = {
        {L"left", CRect(90, 12, 98, 18), CRect(290, 12, 298, 18)},
        {L"center", CRect(90, 12, 98, 18), CRect(290, 12, 298, 18)},
        {L"right", CRect(2, 12, 10, 18), CRect(102, 12, 110, 18)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "align " << std::string(c.align, c.align + wcslen(c.align)));
        std::wstring attrs = L"sortSkin='sort' align='";
        attrs += c.align;
        attrs += L"'";
        SHeaderCtrlEx* h = Build(attrs.c_str(),
                                 L"<item width='100' sortFlag='1'>a</item>"
                                 L"<item width='200' sortFlag='2'>b</item><item width='50'>c</item>");
        ASSERT_NE(h, nullptr);
        RecordingSkin::Log().clear();
        ASSERT_NE(host->RenderNow(), nullptr);
        const auto sorts = RecordingSkin::DrawsOf(L"sort");
        // The third column has no sort flag and draws no mark. The count is asserted because the
        // lines below index the list.
        ASSERT_EQ(sorts.size(), 2u);
        EXPECT_EQ(sorts[0].rc, c.up);
        EXPECT_EQ(sorts[0].state, 0);
        EXPECT_EQ(sorts[1].rc, c.down);
        EXPECT_EQ(sorts[1].state, 1);
    }
}

TEST_F(HeaderCtrlExTest, NoResizeCursorOverDividersAndTheRightClass)
{
    SHeaderCtrlEx* h = Build(L"", L"<item width='100'>a</item><item width='200'>b</item>");
    ASSERT_NE(h, nullptr);
    EXPECT_TRUE(h->IsClass(L"header2"));
    EXPECT_TRUE(h->IsClass(L"header"));
    EXPECT_TRUE(h->IsClass(L"window"));
    EXPECT_STREQ(SHeaderCtrlEx::GetBaseClassName(), L"header");
    // x = 100 is the boundary between the two columns. The handler reports the cursor as set, and
    // comparing handles works because the system's arrow is a shared cursor.
    EXPECT_TRUE(h->OnSetCursor(CPoint(100, 10)));
    EXPECT_EQ(::GetCursor(), ::LoadCursorW(nullptr, IDC_ARROW));
}

}  // namespace
