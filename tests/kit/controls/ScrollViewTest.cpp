// The scroll view without a host window: the view size for the visible
// area, the bars it needs, children scrolled with it, centring, and the
// message box's content-sized use.
#include <gtest/gtest.h>
#include <windows.h>

#include <memory>

#include "tests/kit/core/CoreTestUtil.h"
#include "kit/controls/SScrollView.h"

namespace {

using namespace SOUI;
using kit_test::CoreEnv;
using kit_test::RectOf;

class ScrollViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        env.ctx.Factories().Register<SPanel>();
        env.ctx.Factories().Register<SScrollView>();
    }
    std::unique_ptr<SWindow> Build(LPCWSTR rows, LPCWSTR extra = L"")
    {
        SStringW xml;
        xml.Format(L"<scrollview name='sv' pos='0,0' size='200,100' sbWid='10' sbArrowSize='0' layout='vbox' "
                   L"%s>%s</scrollview>",
                   extra, rows);
        auto root = env.Build(xml.c_str(), 400, 300);
        sv = root->FindChildByName2<SScrollView>(L"sv");
        return root;
    }
    CoreEnv env;
    SScrollView* sv = nullptr;
};

constexpr const wchar_t* kFiveRows =
    L"<window name='r0' size='-2,50'/><window name='r1' size='-2,50'/><window name='r2' size='-2,50'/>"
    L"<window name='r3' size='-2,50'/><window name='r4' size='-2,50'/>";

TEST_F(ScrollViewTest, TallContentGetsAVerticalBarAndScrolls)
{
    auto root = Build(kFiveRows);
    ASSERT_NE(nullptr, sv);
    // viewSize defaults to -2,-1: as wide as what the bar leaves, as high as
    // the rows.
    EXPECT_TRUE(sv->HasScrollBar(TRUE));
    EXPECT_FALSE(sv->HasScrollBar(FALSE));
    EXPECT_EQ(CSize(190, 250), sv->GetViewSize());
    EXPECT_EQ(150, sv->GetScrollMaxPos(TRUE));
    EXPECT_EQ(CRect(0, 50, 190, 100), RectOf(root.get(), L"r1"));
    sv->SetViewOrigin(CPoint(0, 60));
    EXPECT_EQ(CPoint(0, 60), sv->GetViewOrigin());
    EXPECT_EQ(CRect(0, -10, 190, 40), RectOf(root.get(), L"r1"));
    EXPECT_EQ(CRect(0, 140, 190, 190), RectOf(root.get(), L"r4"));
    // Keys scroll the focused view: End, then a line up (20 px by default).
    sv->SSendMessage(WM_KEYDOWN, VK_END);
    EXPECT_EQ(150, sv->GetScrollPos(TRUE));
    sv->SSendMessage(WM_KEYDOWN, VK_UP);
    EXPECT_EQ(130, sv->GetScrollPos(TRUE));
    // The view takes the focus on a click in it, for the wheel.
    sv->SSendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
    sv->SSendMessage(WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
    EXPECT_EQ(sv->GetSwnd(), env.host.focus);
}

TEST_F(ScrollViewTest, ContentChangesMoveTheBarAndClampThePosition)
{
    auto root = Build(kFiveRows);
    sv->SetViewOrigin(CPoint(0, 150));
    // Two rows go: 150 high fits 100 with a 50 range.
    sv->DestroyChild(sv->FindChildByName(L"r4"));
    sv->DestroyChild(sv->FindChildByName(L"r3"));
    root->UpdateLayout();
    EXPECT_EQ(50, sv->GetScrollPos(TRUE));
    EXPECT_EQ(CRect(0, 50, 190, 100), RectOf(root.get(), L"r2"));
    // One more: everything fits, the bar goes and the rows take its room.
    sv->DestroyChild(sv->FindChildByName(L"r2"));
    root->UpdateLayout();
    EXPECT_FALSE(sv->HasScrollBar(TRUE));
    EXPECT_EQ(0, sv->GetScrollPos(TRUE));
    EXPECT_EQ(CRect(0, 50, 200, 100), RectOf(root.get(), L"r1"));
}

TEST_F(ScrollViewTest, ViewSizesAndCentring)
{
    struct Case {
        const wchar_t* viewSize;
        CSize view;
        bool v, h;
    } cases[] = {
        {L"-2,-1", {190, 250}, true, false},
        {L"300,-2", {300, 90}, false, true},  // wider: a horizontal bar, the rest high
        {L"300,250", {300, 250}, true, true},
        {L"-1,-1", {0, 250}, true, false},  // the rows fill whatever width they get
        {L"150,80", {150, 80}, false, false},
    };
    for (const auto& c : cases) {
        SStringW extra;
        extra.Format(L"viewSize='%s'", c.viewSize);
        auto root = Build(kFiveRows, extra.c_str());
        EXPECT_EQ(c.view, sv->GetViewSize()) << c.viewSize;
        EXPECT_EQ(c.v, bool(sv->HasScrollBar(TRUE))) << c.viewSize;
        EXPECT_EQ(c.h, bool(sv->HasScrollBar(FALSE))) << c.viewSize;
    }
    // A smaller view sits in the middle with gravity center.
    auto root = Build(L"<window name='box' size='-2,-2'/>", L"viewSize='150,80' gravity='center'");
    EXPECT_EQ(CRect(25, 10, 175, 90), RectOf(root.get(), L"box"));
    // At run time: a new view size lays the view out again.
    EXPECT_EQ(S_OK, sv->SetAttribute(L"viewSize", L"-2,300"));
    root->UpdateLayout();
    EXPECT_TRUE(sv->HasScrollBar(TRUE));
    EXPECT_EQ(CRect(0, 0, 190, 300), RectOf(root.get(), L"box"));
    EXPECT_EQ(E_INVALIDARG, sv->SetAttribute(L"viewSize", L"-2"));
}

TEST_F(ScrollViewTest, ContentSizedViewWrapsTextAtItsWidth)
{
    // The message box: a view 80 wide and as high as its lines; the lines
    // wrap at the view's width (the fixed measurer: 7 px a character, 16 px
    // a line).
    auto root = env.Build(L"<scrollview name='sv' pos='0,0' size='80,-1' viewSize='-2,-1' layout='vbox'>"
                          L"<window name='l0' multiLines='1' text='0123456789012345678901234'/>"
                          L"<window name='l1' multiLines='1' text='short'/></scrollview>",
                          400, 300);
    EXPECT_EQ(CRect(0, 0, 77, 48), RectOf(root.get(), L"l0"));  // 11 characters a line, 3 lines
    EXPECT_EQ(CRect(0, 48, 35, 64), RectOf(root.get(), L"l1"));
    EXPECT_EQ(CRect(0, 0, 80, 64), RectOf(root.get(), L"sv"));
    EXPECT_FALSE(root->FindChildByName2<SScrollView>(L"sv")->HasScrollBar(TRUE));
}

TEST_F(ScrollViewTest, IsAPanelForClassQueries)
{
    auto root = Build(L"");
    EXPECT_TRUE(sv->IsClass(L"scrollview"));
    EXPECT_TRUE(sv->IsClass(L"div"));
    EXPECT_TRUE(sv->IsFocusable());
}

}  // namespace
