// The scrollable panel without a host window: bar geometry, scroll math,
// the mouse on the bars (messages sent straight to the panel, timers fired
// by hand), children moved by the scroll position, and the bars' pixels.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <memory>
#include <vector>

#include "tests/kit/core/CoreTestUtil.h"
#include "tests/kit/controls/ControlFixture.h"
#include "kit/controls/SPanel.h"
#include "kit/core/SSkinScrollbar.h"
#include "kit/core/SResProvider.h"

namespace {

using namespace SOUI;
using kit_test::CoreEnv;

// Records what reaches OnScroll.
class RecordingPanel : public SPanel {
public:
    std::vector<UINT> codes;
    BOOL OnScroll(BOOL bVertical, UINT uCode, int nPos) override
    {
        codes.push_back(uCode);
        return SPanel::OnScroll(bVertical, uCode, nPos);
    }
};

class PanelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        env.ctx.Factories().Register<SPanel>();
        root = env.Build(L"", 400, 300);
        panel = new RecordingPanel;
        root->InsertChild(panel);
        panel->SetAttribute(L"sbWid", L"10", true);
        panel->SetAttribute(L"sbArrowSize", L"12", true);
        panel->SetAttribute(L"scrollSpeed", L"15", true);
        panel->SetAttribute(L"pos", L"0,0,200,100", true);
        root->UpdateLayout();
    }

    // A vertical bar over content 1000 high seen through a 100-high page.
    void VerticalRange(int pos = 0)
    {
        panel->ShowScrollBar(SSB_VERT, TRUE);
        SCROLLINFO si{sizeof(si), SIF_RANGE | SIF_PAGE | SIF_POS, 0, 999, 100, pos, 0};
        panel->SetScrollInfo(si, TRUE);
    }
    LRESULT Send(UINT msg, int x, int y, WPARAM wp = 0) { return panel->SSendMessage(msg, wp, MAKELPARAM(x, y)); }

    CoreEnv env;
    std::unique_ptr<SWindow> root;
    RecordingPanel* panel = nullptr;
};

TEST_F(PanelTest, BarsTakeTheirRoomFromTheClientArea)
{
    struct Case {
        int bars;
        CRect client, vbar, hbar;
    } cases[] = {
        {SSB_NULL, {0, 0, 200, 100}, {}, {}},
        {SSB_VERT, {0, 0, 190, 100}, {190, 0, 200, 100}, {}},
        {SSB_HORZ, {0, 0, 200, 90}, {}, {0, 90, 200, 100}},
        // Both: the bars stop short of the corner square.
        {SSB_BOTH, {0, 0, 190, 90}, {190, 0, 200, 90}, {0, 90, 190, 100}},
    };
    for (const auto& c : cases) {
        panel->ShowScrollBar(SSB_BOTH, FALSE);
        panel->ShowScrollBar(c.bars, TRUE);
        EXPECT_EQ(c.client, panel->GetClientRect()) << c.bars;
        EXPECT_EQ(c.vbar, panel->GetScrollBarRect(TRUE)) << c.bars;
        EXPECT_EQ(c.hbar, panel->GetScrollBarRect(FALSE)) << c.bars;
    }
    // sbMargin insets the bar inside its strip; the strip still belongs to it.
    panel->SetAttribute(L"sbMargin", L"2,3,1,4", true);
    panel->ShowScrollBar(SSB_BOTH, FALSE);
    panel->ShowScrollBar(SSB_VERT, TRUE);
    EXPECT_EQ(CRect(192, 3, 199, 96), panel->GetScrollBarRect(TRUE));
    EXPECT_EQ(CRect(0, 0, 190, 100), panel->GetClientRect());
    BOOL vert = FALSE;
    ScrollBarPart part;
    EXPECT_TRUE(panel->HitTestScrollBar(CPoint(190, 1), &vert, &part));
    EXPECT_TRUE(vert);
}

TEST_F(PanelTest, PositionsClampToTheRangeLessThePage)
{
    VerticalRange();
    EXPECT_EQ(900, panel->GetScrollMaxPos(TRUE));
    struct Case {
        int set, expect;
        BOOL changed;
    } cases[] = {{-5, 0, FALSE}, {450, 450, TRUE}, {2000, 900, TRUE}, {900, 900, FALSE}, {0, 0, TRUE}};
    for (const auto& c : cases) {
        EXPECT_EQ(c.changed, panel->SetScrollPos(TRUE, c.set)) << c.set;
        EXPECT_EQ(c.expect, panel->GetScrollPos(TRUE)) << c.set;
    }
    // A smaller range pulls the position back in.
    panel->SetScrollPos(TRUE, 800);
    SCROLLINFO si{sizeof(si), SIF_RANGE, 0, 499, 0, 0, 0};
    panel->SetScrollInfo(si, TRUE);
    EXPECT_EQ(400, panel->GetScrollPos(TRUE));
    // No page: the whole range is reachable.
    SCROLLINFO nopage{sizeof(si), SIF_PAGE, 0, 0, 0, 0, 0};
    panel->SetScrollInfo(nopage, TRUE);
    EXPECT_EQ(499, panel->GetScrollMaxPos(TRUE));
}

TEST_F(PanelTest, LinePageTopBottom)
{
    VerticalRange(100);
    struct Case {
        UINT code;
        int expect;
    } cases[] = {{SB_LINEDOWN, 115}, {SB_LINEUP, 100},   {SB_PAGEDOWN, 200}, {SB_PAGEUP, 100},
                 {SB_BOTTOM, 900},   {SB_LINEDOWN, 900}, {SB_TOP, 0},        {SB_LINEUP, 0}};
    for (const auto& c : cases) {
        panel->OnScroll(TRUE, c.code, 0);
        EXPECT_EQ(c.expect, panel->GetScrollPos(TRUE)) << c.code;
    }
    EXPECT_FALSE(panel->OnScroll(TRUE, SB_ENDSCROLL, 0));
    // scrollSpeed is in dp: 15 at 200 % is 30 px a line.
    panel->SetScale(200);
    EXPECT_EQ(30, panel->GetScrollLineSize(TRUE));
}

TEST_F(PanelTest, ThumbFollowsPositionAndPage)
{
    VerticalRange();
    // Rail 12..88 (76 px) between the arrows; the thumb is page/range of it.
    EXPECT_EQ(CRect(190, 12, 200, 88), panel->GetSbPartRect(TRUE, ScrollBarPart::Rail));
    EXPECT_EQ(CRect(190, 0, 200, 12), panel->GetSbPartRect(TRUE, ScrollBarPart::LineUp));
    EXPECT_EQ(CRect(190, 88, 200, 100), panel->GetSbPartRect(TRUE, ScrollBarPart::LineDown));
    // 76 * 100 / 1000 = 7.6 is below the 20-px minimum.
    EXPECT_EQ(CRect(190, 12, 200, 32), panel->GetSbPartRect(TRUE, ScrollBarPart::Thumb));
    panel->SetScrollPos(TRUE, 900);
    EXPECT_EQ(CRect(190, 68, 200, 88), panel->GetSbPartRect(TRUE, ScrollBarPart::Thumb));
    panel->SetScrollPos(TRUE, 450);
    EXPECT_EQ(CRect(190, 40, 200, 60), panel->GetSbPartRect(TRUE, ScrollBarPart::Thumb));
    // A large page gives a proportional thumb: 76 * 500 / 1000.
    SCROLLINFO si{sizeof(si), SIF_PAGE | SIF_POS, 0, 0, 500, 0, 0};
    panel->SetScrollInfo(si, TRUE);
    EXPECT_EQ(CRect(190, 12, 200, 50), panel->GetSbPartRect(TRUE, ScrollBarPart::Thumb));
    // Nothing to scroll: no thumb, and the bar does not take the wheel.
    SCROLLINFO all{sizeof(si), SIF_PAGE, 0, 0, 1000, 0, 0};
    panel->SetScrollInfo(all, TRUE);
    EXPECT_TRUE(panel->GetSbPartRect(TRUE, ScrollBarPart::Thumb).IsRectEmpty());
    EXPECT_FALSE(panel->CanScroll(TRUE));
    BOOL handled = TRUE;
    panel->SSendMessage(WM_MOUSEWHEEL, MAKEWPARAM(0, WORD(-WHEEL_DELTA)), 0, &handled);
    EXPECT_FALSE(handled);
}

TEST_F(PanelTest, ThumbDragTracksWithCaptureAndEndsWithPosition)
{
    VerticalRange();
    Send(WM_LBUTTONDOWN, 195, 20, MK_LBUTTON);  // 8 px into the thumb
    EXPECT_EQ(panel->GetSwnd(), env.host.capture);
    // Thumb start at 12 + 28 = 40 of the 56 free pixels: 900 * 28 / 56.
    Send(WM_MOUSEMOVE, 195, 48, MK_LBUTTON);
    EXPECT_EQ(450, panel->GetScrollPos(TRUE));
    Send(WM_MOUSEMOVE, 150, 500, MK_LBUTTON);  // far below, off the bar
    EXPECT_EQ(900, panel->GetScrollPos(TRUE));
    Send(WM_MOUSEMOVE, 195, 48, MK_LBUTTON);
    Send(WM_LBUTTONUP, 195, 48);
    EXPECT_EQ(450, panel->GetScrollPos(TRUE));
    EXPECT_EQ(0u, env.host.capture);
    const std::vector<UINT> expected = {SB_THUMBTRACK, SB_THUMBTRACK, SB_THUMBTRACK, SB_THUMBPOSITION, SB_ENDSCROLL};
    EXPECT_EQ(expected, panel->codes);
    // A move without the button (the capture went elsewhere) ends the drag.
    Send(WM_LBUTTONDOWN, 195, 45, MK_LBUTTON);
    Send(WM_MOUSEMOVE, 195, 80, 0);
    Send(WM_MOUSEMOVE, 195, 85, MK_LBUTTON);
    EXPECT_EQ(450, panel->GetScrollPos(TRUE));
}

TEST_F(PanelTest, HorizontalBarDragsAndPagesAlongX)
{
    panel->ShowScrollBar(SSB_HORZ, TRUE);
    SCROLLINFO si{sizeof(si), SIF_RANGE | SIF_PAGE, 0, 799, 200, 0, 0};
    panel->SetScrollInfo(si, FALSE);
    // Bar 0..200 at y 90..100, arrows 12 each: rail 12..188, thumb 176/4 = 44.
    EXPECT_EQ(CRect(12, 90, 56, 100), panel->GetSbPartRect(FALSE, ScrollBarPart::Thumb));
    Send(WM_LBUTTONDOWN, 20, 95, MK_LBUTTON);
    Send(WM_MOUSEMOVE, 86, 10, MK_LBUTTON);  // 66 of 132 free pixels
    Send(WM_LBUTTONUP, 86, 10);
    EXPECT_EQ(300, panel->GetScrollPos(FALSE));
    EXPECT_EQ(0, panel->GetScrollPos(TRUE));
    // The rail beyond the thumb pages right; the right arrow steps a line.
    Send(WM_LBUTTONDOWN, 180, 95, MK_LBUTTON);
    Send(WM_LBUTTONUP, 180, 95);
    EXPECT_EQ(500, panel->GetScrollPos(FALSE));
    Send(WM_LBUTTONDOWN, 195, 95, MK_LBUTTON);
    Send(WM_LBUTTONUP, 195, 95);
    EXPECT_EQ(515, panel->GetScrollPos(FALSE));
}

TEST_F(PanelTest, ArrowsAndRailRepeatWhileHeldOverThem)
{
    VerticalRange();
    Send(WM_LBUTTONDOWN, 195, 95, MK_LBUTTON);  // the down arrow
    EXPECT_EQ(15, panel->GetScrollPos(TRUE));
    panel->SSendMessage(WM_TIMER, SPanel::kScrollRepeatTimer);
    panel->SSendMessage(WM_TIMER, SPanel::kScrollRepeatTimer);
    EXPECT_EQ(45, panel->GetScrollPos(TRUE));
    // Off the arrow the repeat pauses; another control's timer is not ours.
    Send(WM_MOUSEMOVE, 100, 50, MK_LBUTTON);
    panel->SSendMessage(WM_TIMER, SPanel::kScrollRepeatTimer);
    BOOL handled = TRUE;
    panel->SSendMessage(WM_TIMER, 7, 0, &handled);
    EXPECT_FALSE(handled);
    EXPECT_EQ(45, panel->GetScrollPos(TRUE));
    Send(WM_LBUTTONUP, 100, 50);
    panel->SSendMessage(WM_TIMER, SPanel::kScrollRepeatTimer);
    EXPECT_EQ(45, panel->GetScrollPos(TRUE));

    // The rail pages towards the pointer and stops once the thumb is there.
    panel->SetScrollPos(TRUE, 0);
    Send(WM_LBUTTONDOWN, 195, 80, MK_LBUTTON);
    EXPECT_EQ(100, panel->GetScrollPos(TRUE));
    for (int i = 0; i < 20; ++i) panel->SSendMessage(WM_TIMER, SPanel::kScrollRepeatTimer);
    const CRect thumb = panel->GetSbPartRect(TRUE, ScrollBarPart::Thumb);
    EXPECT_TRUE(thumb.top <= 80 && 80 < thumb.bottom + 20) << thumb.top;
    const int stopped = panel->GetScrollPos(TRUE);
    EXPECT_LT(stopped, 900);
    panel->SSendMessage(WM_TIMER, SPanel::kScrollRepeatTimer);
    EXPECT_EQ(stopped, panel->GetScrollPos(TRUE));
    Send(WM_LBUTTONUP, 195, 80);
}

TEST_F(PanelTest, WheelScrollsALinePerNotch)
{
    VerticalRange(300);
    panel->SSendMessage(WM_MOUSEWHEEL, MAKEWPARAM(0, WORD(-WHEEL_DELTA)));
    EXPECT_EQ(315, panel->GetScrollPos(TRUE));
    panel->SSendMessage(WM_MOUSEWHEEL, MAKEWPARAM(0, WORD(2 * WHEEL_DELTA)));
    EXPECT_EQ(285, panel->GetScrollPos(TRUE));
    // A fine wheel: three thirds make one notch.
    for (int i = 0; i < 3; ++i) panel->SSendMessage(WM_MOUSEWHEEL, MAKEWPARAM(0, WORD(-WHEEL_DELTA / 3)));
    EXPECT_EQ(300, panel->GetScrollPos(TRUE));
    // Only a horizontal bar: the wheel moves it.
    panel->ShowScrollBar(SSB_VERT, FALSE);
    panel->ShowScrollBar(SSB_HORZ, TRUE);
    SCROLLINFO si{sizeof(si), SIF_RANGE | SIF_PAGE, 0, 399, 200, 0, 0};
    panel->SetScrollInfo(si, FALSE);
    panel->SSendMessage(WM_MOUSEWHEEL, MAKEWPARAM(0, WORD(-WHEEL_DELTA)));
    EXPECT_EQ(15, panel->GetScrollPos(FALSE));
    // A disabled bar keeps still and leaves the wheel to the parents.
    panel->EnableScrollBar(SSB_HORZ, FALSE);
    BOOL handled = TRUE;
    panel->SSendMessage(WM_MOUSEWHEEL, MAKEWPARAM(0, WORD(-WHEEL_DELTA)), 0, &handled);
    EXPECT_FALSE(handled);
    EXPECT_EQ(15, panel->GetScrollPos(FALSE));
}

TEST_F(PanelTest, ChildrenMoveWithTheScrollAndAreHitOnlyInTheClientArea)
{
    panel->CreateChildren(L"<window name='c' pos='0,0' size='-2,300'/>");
    VerticalRange();
    panel->UpdateLayout();
    SWindow* c = panel->FindChildByName(L"c");
    EXPECT_EQ(CRect(0, 0, 190, 300), c->GetWindowRect());
    panel->SetScrollPos(TRUE, 50);
    EXPECT_EQ(CRect(0, -50, 190, 250), c->GetWindowRect());
    EXPECT_EQ(c->GetSwnd(), root->SwndFromPoint(CPoint(100, 50)));
    // Under the bar the child does not exist for the mouse.
    EXPECT_EQ(panel->GetSwnd(), root->SwndFromPoint(CPoint(195, 50)));
    // Nor above the panel, where it is scrolled out.
    EXPECT_EQ(root->GetSwnd(), root->SwndFromPoint(CPoint(100, 150)));
}

TEST_F(PanelTest, ContentDecidesTheBars)
{
    struct Case {
        CSize content;
        bool v, h;
        UINT vpage, hpage;
    } cases[] = {
        {{200, 100}, false, false, 100, 200},  // fits exactly
        {{150, 400}, true, false, 100, 190},   // taller
        {{300, 80}, false, true, 90, 200},     // wider
        {{195, 100}, false, false, 100, 200},  // fits
        {{195, 101}, true, true, 90, 190},     // a pixel taller: wider than what the bar leaves
    };
    for (const auto& c : cases) {
        panel->UpdateScrollBarsForContent(c.content);
        EXPECT_EQ(c.v, bool(panel->HasScrollBar(TRUE))) << c.content.cx << "x" << c.content.cy;
        EXPECT_EQ(c.h, bool(panel->HasScrollBar(FALSE))) << c.content.cx << "x" << c.content.cy;
        SCROLLINFO si{sizeof(si), SIF_ALL, 0, 0, 0, 0, 0};
        panel->GetScrollInfo(TRUE, &si);
        EXPECT_EQ(c.vpage, si.nPage) << c.content.cy;
        EXPECT_EQ(c.content.cy - 1, si.nMax);
        panel->GetScrollInfo(FALSE, &si);
        EXPECT_EQ(c.hpage, si.nPage) << c.content.cx;
    }
    // Positions survive a new content size, clamped to it.
    panel->UpdateScrollBarsForContent(CSize(100, 1000));
    panel->SetScrollPos(TRUE, 800);
    panel->UpdateScrollBarsForContent(CSize(100, 500));
    EXPECT_EQ(400, panel->GetScrollPos(TRUE));
    panel->UpdateScrollBarsForContent(CSize(100, 50), SSB_HORZ);
    EXPECT_FALSE(panel->HasScrollBar(TRUE));
    EXPECT_EQ(0, panel->GetScrollPos(TRUE));
}

TEST_F(PanelTest, ElementNameAndAttributes)
{
    SObject* o = env.ctx.Factories().CreateObject(ObjectType::Window, L"div");
    ASSERT_NE(nullptr, o);
    EXPECT_TRUE(o->IsClass(L"div"));
    EXPECT_TRUE(o->IsClass(L"window"));
    delete o;
    EXPECT_EQ(S_OK, panel->SetAttribute(L"sbShow", L"both"));
    EXPECT_TRUE(panel->HasScrollBar(TRUE) && panel->HasScrollBar(FALSE));
    EXPECT_EQ(S_OK, panel->SetAttribute(L"SBSHOW", L"0"));
    EXPECT_FALSE(panel->HasScrollBar(TRUE) || panel->HasScrollBar(FALSE));
    EXPECT_EQ(E_INVALIDARG, panel->SetAttribute(L"sbWid", L"wide"));
    // Without a width of its own the bar is 16 dp.
    panel->SetScale(150);
    RecordingPanel plain;
    plain.SetScale(150);
    EXPECT_EQ(24, plain.GetSbWidth());
    EXPECT_EQ(24, plain.GetSbArrowSize());
    EXPECT_EQ(0, plain.SetAttribute(L"sbArrowSize", L"0", true));
    EXPECT_EQ(0, plain.GetSbArrowSize());
}

// ---------------------------------------------------------------------------
// pixels

class PanelPaintTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        env.ctx.Factories().Register<SPanel>();
        env.ctx.SetRenderFactory(kit_test::NewRenderFactory());
        SXmlDoc skins;
        ASSERT_TRUE(
            skins.LoadText(L"<skin><scrollbar name='sb' thumb='#0000FF' thumbHover='#00FF00' thumbPushdown='#FF0000'"
                           L" rail='#FFFF00' arrow='#000000' arrowBkgnd='#FF00FF'/></skin>"));
        ASSERT_EQ(1, env.ctx.LoadSkins(skins.FirstChild()));
    }
    SAutoRefPtr<IRenderTarget> Render(SWindow* w) { return kit_test::RenderTree(env.ctx, w->GetRoot()); }
    static DWORD Pixel(IRenderTarget* rt, int x, int y) { return kit_test::PixelAt(rt, x, y); }
    CoreEnv env;
};

TEST_F(PanelPaintTest, BarsDrawOverClippedChildren)
{
    auto root =
        env.Build(L"<div name='p' pos='0,0' size='200,100' sbSkin='sb' sbWid='10' sbArrowSize='10' sbShow='vert'>"
                  L"<window pos='0,0' size='-2,400' colorBkgnd='#808080'/></div>",
                  200, 100);
    auto* p = root->FindChildByName2<SPanel>(L"p");
    ASSERT_NE(nullptr, p);
    SCROLLINFO si{sizeof(si), SIF_RANGE | SIF_PAGE, 0, 399, 100, 0, 0};
    p->SetScrollInfo(si, TRUE);
    auto rt = Render(p);
    EXPECT_EQ(0xFF808080u, Pixel(rt, 50, 50));   // the child
    EXPECT_EQ(0xFF0000FFu, Pixel(rt, 195, 15));  // the thumb, at the top
    EXPECT_EQ(0xFFFFFF00u, Pixel(rt, 195, 70));  // the rail, where the child would be
    EXPECT_EQ(0xFFFF00FFu, Pixel(rt, 191, 1));   // the arrow's face
    EXPECT_EQ(0xFF000000u, Pixel(rt, 195, 5));   // the arrow's glyph in its middle
    // Scrolled to the end, the thumb is at the bottom; pressed, it is red.
    p->SetScrollPos(TRUE, 300);
    p->SSendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(195, 80));
    rt = Render(p);
    EXPECT_EQ(0xFFFFFF00u, Pixel(rt, 195, 15));
    EXPECT_EQ(0xFFFF0000u, Pixel(rt, 195, 80));
    p->SSendMessage(WM_LBUTTONUP, 0, MAKELPARAM(195, 80));
    // Hovering the thumb.
    p->SSendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(195, 80));
    EXPECT_EQ(0xFF00FF00u, Pixel(Render(p), 195, 80));
    // Without a skin of its own the panel still draws a bar (the kit's look).
    p->SetAttribute(L"sbSkin", L"");
    const DWORD plain = Pixel(Render(p), 195, 50);
    EXPECT_EQ(0xFFu, plain >> 24);
    EXPECT_NE(0xFF808080u, plain);
}

// A 24-bit BMP of 4 x 4 cells of 10 px: column = state, row = part; each
// cell a colour of its own (red from the row, green from the column).
std::vector<BYTE> CellsBmp()
{
    const int w = 40, h = 40, stride = w * 3;
    std::vector<BYTE> file(54 + size_t(stride) * h);
    auto put32 = [&](size_t at, DWORD v) { memcpy(&file[at], &v, 4); };
    file[0] = 'B', file[1] = 'M';
    put32(2, DWORD(file.size()));
    put32(10, 54);
    put32(14, 40);
    put32(18, DWORD(w));
    put32(22, DWORD(h));
    file[26] = 1, file[28] = 24;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            BYTE* p = &file[54 + size_t(h - 1 - y) * stride + size_t(x) * 3];
            p[0] = 0, p[1] = BYTE(0x40 * (x / 10) + 0x20), p[2] = BYTE(0x40 * (y / 10 + 1) - 1);
        }
    return file;
}

DWORD Cell(int row, int col)
{
    return 0xFF000000u | (DWORD(0x40 * (row + 1) - 1) << 16) | (DWORD(0x40 * col + 0x20) << 8);
}

TEST_F(PanelPaintTest, ImageSkinPicksTheStateColumnAndPartRow)
{
    SAutoRefPtr<SResProviderMem> mem;
    mem.Attach(new SResProviderMem);
    auto bmp = CellsBmp();
    mem->Add(L"IMG", L"cells", bmp.data(), bmp.size());
    env.ctx.AddResProvider(mem);
    SXmlDoc skins;
    ASSERT_TRUE(skins.LoadText(L"<skin><scrollbar name='cells' src='IMG:cells' filter='none'/></skin>"));
    ASSERT_EQ(1, env.ctx.LoadSkins(skins.FirstChild()));
    // Bar width and arrow length come from the cell: 10 x 10.
    auto root = env.Build(L"<div name='p' pos='0,0' size='100,100' sbSkin='cells' sbShow='both'/>", 100, 100);
    auto* p = root->FindChildByName2<SPanel>(L"p");
    ASSERT_NE(nullptr, p);
    EXPECT_EQ(10, p->GetSbWidth());
    EXPECT_EQ(10, p->GetSbArrowSize());
    for (BOOL vert : {TRUE, FALSE}) {
        SCROLLINFO si{sizeof(si), SIF_RANGE | SIF_PAGE, 0, 399, 90, 0, 0};
        p->SetScrollInfo(si, vert);
    }
    auto rt = Render(p);
    EXPECT_EQ(Cell(0, 0), Pixel(rt, 95, 5));   // arrow up
    EXPECT_EQ(Cell(1, 0), Pixel(rt, 95, 85));  // arrow down
    EXPECT_EQ(Cell(2, 0), Pixel(rt, 95, 15));  // thumb
    EXPECT_EQ(Cell(3, 0), Pixel(rt, 95, 60));  // rail
    EXPECT_EQ(Cell(0, 0), Pixel(rt, 5, 95));   // a 4-row skin serves the horizontal bar too
    EXPECT_EQ(Cell(3, 0), Pixel(rt, 60, 95));
    p->SSendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(95, 15));
    rt = Render(p);
    EXPECT_EQ(Cell(2, 1), Pixel(rt, 95, 15));  // hovered thumb
    EXPECT_EQ(Cell(3, 1), Pixel(rt, 95, 60));  // the rail of a hovered bar
    p->EnableScrollBar(SSB_VERT, FALSE);
    rt = Render(p);
    EXPECT_EQ(Cell(3, 3), Pixel(rt, 95, 60));  // disabled
    EXPECT_EQ(Cell(0, 3), Pixel(rt, 95, 5));
    // At 200 % the skin comes again, resampled: the bar is 20 px.
    p->SetScale(200);
    EXPECT_EQ(20, p->GetSbWidth());
}

TEST_F(PanelPaintTest, AnyOtherSkinIsAThumbAlone)
{
    SAutoRefPtr<SResProviderMem> mem;
    mem.Attach(new SResProviderMem);
    auto bmp = CellsBmp();
    mem->Add(L"IMG", L"cells", bmp.data(), bmp.size());
    env.ctx.AddResProvider(mem);
    SXmlDoc skins;
    ASSERT_TRUE(skins.LoadText(L"<skin><imglist name='thumb' src='IMG:cells' states='4' filter='none'/></skin>"));
    ASSERT_EQ(1, env.ctx.LoadSkins(skins.FirstChild()));
    auto root = env.Build(L"<div name='p' pos='0,0' size='100,100' sbSkin='thumb' sbShow='vert'>"
                          L"<window pos='0,0' size='-2,400' colorBkgnd='#808080'/></div>",
                          100, 100);
    auto* p = root->FindChildByName2<SPanel>(L"p");
    ASSERT_NE(nullptr, p);
    // One state of the list is 10 wide: the bar too, and no arrows.
    EXPECT_EQ(10, p->GetSbWidth());
    EXPECT_EQ(0, p->GetSbArrowSize());
    SCROLLINFO si{sizeof(si), SIF_RANGE | SIF_PAGE, 0, 399, 100, 0, 0};
    p->SetScrollInfo(si, TRUE);
    EXPECT_EQ(CRect(90, 0, 100, 25), p->GetSbPartRect(TRUE, ScrollBarPart::Thumb));
    auto rt = Render(p);
    // The thumb in its normal column; below it nothing (no rail, the child
    // stays out of the bar).
    EXPECT_EQ(Cell(0, 0), Pixel(rt, 95, 2));
    EXPECT_EQ(0u, Pixel(rt, 95, 60) >> 24);
    EXPECT_EQ(0xFF808080u, Pixel(rt, 50, 60));
}

}  // namespace
