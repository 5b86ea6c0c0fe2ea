// Text on the render target: a private font registered from memory, exact
// extents, alignment, ellipsis, word wrap, line spacing, alpha-correct
// output, clipping, and Chinese through the substituted system fonts.
//
// The box font (TestFont.h) makes the ink predictable: at 40 px U+E100 is a
// 40 x 40 square, U+E101 its left half, "." a 6 x 6 square, " " 20 px wide.
#include <gtest/gtest.h>

#include <string>

#include "tests/kit/render/RenderFixture.h"
#include "kit/core/SGeometry.h"
#include "kit/core/SUiContext.h"

using SOUI::CRect;
using SOUI::SAutoRefPtr;

namespace kittest {
namespace {

constexpr wchar_t kBox[] = L"\xE100";
constexpr wchar_t kHalf[] = L"\xE101";

class TextTest : public RenderTest {
protected:
    void SetUp() override
    {
        RenderTest::SetUp();
        NewTarget(200, 120);
        boxes = Font(kBoxFont, 40);
        rt->SelectFont(boxes);
        rt->SetTextColor(Kit(0, 0, 0));
    }
    CRect Calc(const std::wstring& text, CRect rc, UINT format, int spacing = 0)
    {
        EXPECT_EQ(rt->DrawTextEx(text.c_str(), int(text.size()), &rc, format | DT_CALCRECT, spacing), S_OK);
        return rc;
    }
    void Draw(const std::wstring& text, CRect rc, UINT format, int spacing = 0)
    {
        EXPECT_EQ(rt->DrawTextEx(text.c_str(), int(text.size()), &rc, format, spacing), S_OK);
    }
    SAutoRefPtr<SOUI::IFont> boxes;
};

TEST_F(TextTest, MemoryFontDrawsItsOwnGlyphs)
{
    Draw(kHalf, CRect(0, 0, 200, 120), DT_SINGLELINE | DT_NOPREFIX);
    // The left half of the cell, solid; nothing on the right half.
    EXPECT_EQ(Px(0, 0), Argb(255, 0, 0, 0));
    EXPECT_EQ(Px(19, 39), Argb(255, 0, 0, 0));
    EXPECT_EQ(Inked(20, 0, 200, 120), 0);
    EXPECT_EQ(Inked(0, 0, 20, 40), 20 * 40);
    EXPECT_EQ(Inked(0, 40, 200, 120), 0);
}

TEST_F(TextTest, MeasureMatchesDrawing)
{
    const std::wstring text = std::wstring(kBox) + L" " + kHalf + L".";
    const CRect calc = Calc(text, CRect(10, 10, 10, 10), DT_SINGLELINE);
    EXPECT_EQ(calc, CRect(10, 10, 10 + 40 + 20 + 40 + 10, 50));
    SIZE sz;
    rt->MeasureText(text.c_str(), -1, &sz);
    EXPECT_EQ(sz.cx, calc.Width());
    EXPECT_EQ(sz.cy, calc.Height());
    Draw(text, calc, DT_SINGLELINE);
    const RECT ink = InkBox();
    EXPECT_EQ(ink.left, 10);
    EXPECT_EQ(ink.top, 10);
    EXPECT_LE(ink.right, calc.right);
    EXPECT_EQ(ink.bottom, 50);
    EXPECT_EQ(Inked(50, 10, 70, 50), 0);    // the space
    EXPECT_EQ(Inked(70, 10, 90, 50), 800);  // the half box

    // The same extents on a 0 x 0 target, as the measuring helpers use.
    SAutoRefPtr<SOUI::IRenderTarget> probe;
    ASSERT_EQ(factory->CreateRenderTarget(&probe, 0, 0), S_OK);
    probe->SelectFont(boxes);
    CRect zero(0, 0, 10000, 10000);
    probe->DrawText(text.c_str(), -1, &zero, DT_SINGLELINE | DT_CALCRECT);
    EXPECT_EQ(zero, CRect(0, 0, calc.Width(), calc.Height()));
    CRect empty(0, 0, 10000, 10000);
    probe->DrawText(L"", 0, &empty, DT_CALCRECT);
    EXPECT_EQ(empty, CRect(0, 0, 0, 0));
}

TEST_F(TextTest, CalcOnlyDrawsNothing)
{
    CRect rc(0, 0, 200, 120);
    rt->DrawText(kBox, -1, &rc, DT_SINGLELINE | DT_CALCRECT);
    EXPECT_EQ(Inked(0, 0, 200, 120), 0);
}

TEST_F(TextTest, AlignmentInTheRectangle)
{
    struct Case {
        UINT format;
        LONG left, top;
    } cases[] = {
        {DT_SINGLELINE | DT_LEFT | DT_TOP, 10, 10},
        {DT_SINGLELINE | DT_CENTER | DT_VCENTER, 10 + 30, 10 + 20},
        {DT_SINGLELINE | DT_RIGHT | DT_BOTTOM, 10 + 60, 10 + 40},
    };
    for (const Case& c : cases) {
        NewTarget(200, 120);
        rt->SelectFont(boxes);
        Draw(kBox, CRect(10, 10, 110, 90), c.format);
        const RECT ink = InkBox();
        EXPECT_EQ(ink.left, c.left) << c.format;
        EXPECT_EQ(ink.top, c.top) << c.format;
        EXPECT_EQ(ink.right - ink.left, 40);
    }
}

TEST_F(TextTest, EndEllipsisCutsTheText)
{
    const std::wstring five(5, L'\xE100');
    // 200 px of boxes in 120 px: two boxes (80) and "..." (30) fit.
    Draw(five, CRect(0, 0, 120, 40), DT_SINGLELINE | DT_END_ELLIPSIS);
    EXPECT_EQ(Inked(0, 0, 80, 40), 80 * 40);
    const int dots = Inked(80, 0, 120, 40);
    EXPECT_EQ(dots, 3 * 6 * 6);
    EXPECT_EQ(Inked(120, 0, 200, 120), 0);
    // Without the flag the text is cut at the rectangle instead.
    NewTarget(200, 120);
    rt->SelectFont(boxes);
    Draw(five, CRect(0, 0, 120, 40), DT_SINGLELINE);
    EXPECT_EQ(Inked(0, 0, 120, 40), 120 * 40);
    EXPECT_EQ(Inked(120, 0, 200, 120), 0);
}

TEST_F(TextTest, WordBreakWrapsAndMeasuresTheWrappedBlock)
{
    const std::wstring text = std::wstring(kBox) + L" " + kBox + kBox;
    const CRect calc = Calc(text, CRect(0, 0, 100, 0), DT_WORDBREAK);
    EXPECT_EQ(calc, CRect(0, 0, 80, 80));
    Draw(text, CRect(0, 0, 100, 120), DT_WORDBREAK);
    EXPECT_EQ(Inked(0, 0, 40, 40), 1600);
    EXPECT_EQ(Inked(40, 0, 200, 40), 0);
    EXPECT_EQ(Inked(0, 40, 80, 80), 3200);
}

TEST_F(TextTest, LineSpacingSeparatesLines)
{
    const std::wstring text = std::wstring(kBox) + L"\n" + kHalf;
    const CRect calc = Calc(text, CRect(0, 0, 200, 0), 0, 5);
    EXPECT_EQ(calc, CRect(0, 0, 40, 85));
    Draw(text, CRect(0, 0, 200, 120), 0, 5);
    EXPECT_EQ(Inked(0, 0, 200, 40), 1600);
    EXPECT_EQ(Inked(0, 40, 200, 45), 0);  // the gap
    EXPECT_EQ(Inked(0, 45, 20, 85), 800);
    EXPECT_EQ(Inked(20, 45, 200, 85), 0);
    // Without spacing it is GDI's own layout: the second line right below.
    EXPECT_EQ(Calc(text, CRect(0, 0, 200, 0), 0), CRect(0, 0, 40, 80));
}

TEST_F(TextTest, LineSpacingWithWrapAndEllipsisOnTheLastShownLine)
{
    // Three wrapped lines in a box that shows two: the second ends in "...".
    const std::wstring text = std::wstring(kBox) + kBox + L" " + kBox + kBox + L" " + kBox;
    const CRect calc = Calc(text, CRect(0, 0, 100, 0), DT_WORDBREAK, 4);
    EXPECT_EQ(calc, CRect(0, 0, 80, 3 * 40 + 2 * 4));
    Draw(text, CRect(0, 0, 100, 90), DT_WORDBREAK | DT_END_ELLIPSIS, 4);
    EXPECT_EQ(Inked(0, 0, 80, 40), 3200);
    EXPECT_EQ(Inked(0, 40, 200, 44), 0);
    EXPECT_EQ(Inked(0, 44, 40, 84), 1600);
    EXPECT_EQ(Inked(40, 44, 200, 84), 3 * 36);  // the rest does not fit: one box and "..."
    EXPECT_EQ(Inked(0, 84, 200, 120), 0);       // the third line is not drawn
}

// Text written onto transparent and translucent pixels keeps a right alpha:
// GDI straight into the surface would leave the alpha at 0 under the ink.
TEST_F(TextTest, TextIsAlphaCorrectOnPerPixelAlphaSurfaces)
{
    rt->SetTextColor(Kit(255, 255, 255, 128));
    Draw(kBox, CRect(0, 0, 200, 120), DT_SINGLELINE);
    EXPECT_EQ(Px(20, 20), Argb(128, 128, 128, 128));
    EXPECT_EQ(Px(60, 20), 0u);

    NewTarget(200, 120);
    rt->SelectFont(boxes);
    const CRect bg(0, 0, 200, 120);
    rt->FillSolidRect(&bg, Kit(0x33, 0x33, 0x33, 0x88));
    rt->SetTextColor(Kit(255, 0, 0));
    Draw(kBox, bg, DT_SINGLELINE);
    EXPECT_EQ(Px(20, 20), Argb(255, 255, 0, 0));
    EXPECT_EQ(Px(60, 20), Argb(0x88, 0x1B, 0x1B, 0x1B));
}

TEST_F(TextTest, TextHonoursClipAndOrigin)
{
    const CRect clip(0, 0, 30, 120);
    rt->PushClipRect(&clip);
    Draw(kBox, CRect(10, 0, 200, 120), DT_SINGLELINE);
    rt->PopClip();
    EXPECT_EQ(Inked(10, 0, 30, 40), 20 * 40);
    EXPECT_EQ(Inked(30, 0, 200, 120), 0);

    NewTarget(200, 120);
    rt->SelectFont(boxes);
    rt->SetViewportOrg(POINT{100, 50});
    rt->TextOut(0, 0, kHalf, -1);  // unclipped, from its top left
    EXPECT_EQ(Inked(100, 50, 120, 90), 800);
    EXPECT_EQ(InkBox().left, 100);
}

TEST_F(TextTest, ChineseRendersWithSubstitutedFaces)
{
    const std::wstring text = L"一键重装系统";
    for (const wchar_t* face : {L"Microsoft YaHei", L"SimSun", L"微软雅黑"}) {
        NewTarget(200, 120);
        rt->SelectFont(Font(face, 20));
        rt->SetTextColor(Kit(0, 0, 0));
        const CRect calc = Calc(text, CRect(0, 0, 0, 0), DT_SINGLELINE);
        EXPECT_GE(calc.Width(), 6 * 16) << face;  // six full-width glyphs
        EXPECT_LE(calc.Width(), 6 * 24) << face;
        Draw(text, calc, DT_SINGLELINE | DT_NOCLIP);
        const RECT ink = InkBox();
        EXPECT_GT(Inked(0, 0, 200, 120), 200) << face;
        EXPECT_GE(ink.left, calc.left) << face;
        EXPECT_LE(ink.right, calc.right + 1) << face;
        EXPECT_LE(ink.bottom, calc.bottom) << face;
        // Every glyph leaves ink in its own cell.
        const int cell = calc.Width() / 6;
        for (int i = 0; i < 6; ++i) EXPECT_GT(Inked(i * cell, 0, (i + 1) * cell, calc.bottom), 10) << face << i;
    }
}

TEST_F(TextTest, BoldChangesTheFontAndFontReportsItsDescription)
{
    auto bold = Font(L"Tahoma", 15, true);
    EXPECT_TRUE(bold->IsBold());
    EXPECT_EQ(bold->TextSize(), 15);
    EXPECT_STREQ(bold->FamilyName(), L"Tahoma");
    auto plain = Font(L"Tahoma", 15);
    EXPECT_FALSE(plain->IsBold());
    SIZE a, b;
    rt->SelectFont(plain);
    rt->MeasureText(L"Windows 10 reinstall", -1, &a);
    rt->SelectFont(bold);
    rt->MeasureText(L"Windows 10 reinstall", -1, &b);
    EXPECT_GT(b.cx, a.cx);
    SAutoRefPtr<SOUI::IFont> old;
    rt->SelectFont(plain, &old);
    EXPECT_EQ(old.get(), bold.get());
    EXPECT_EQ(rt->GetCurrentFont(), plain.get());
}

// The target keeps only the font it holds selected: swapping fonts and
// dropping the old one must leave text drawn in the new one.
TEST_F(TextTest, FontSwapAfterTheOldFontIsReleased)
{
    {
        auto big = Font(kBoxFont, 40);
        rt->SelectFont(big);
        Draw(kBox, CRect(0, 0, 200, 120), DT_SINGLELINE);
    }
    rt->SelectFont(Font(kBoxFont, 20));
    boxes = nullptr;
    NewTarget(200, 120);
    rt->SelectFont(Font(kBoxFont, 20));
    Draw(kBox, CRect(0, 0, 200, 120), DT_SINGLELINE);
    EXPECT_EQ(Inked(0, 0, 200, 120), 20 * 20);
    SIZE sz;
    rt->MeasureText(L"", 0, &sz);
    EXPECT_EQ(sz.cy, 20);
    rt->SelectFont(Font(kBoxFont, 30));
    rt->MeasureText(L"", 0, &sz);
    EXPECT_EQ(sz.cy, 30);  // metrics follow the font
}

}  // namespace
}  // namespace kittest

namespace kittest {
namespace {

// The context's measurer keeps what it measured: asked again it gives the
// same size, and every input that changes the size is told apart.
TEST_F(TextTest, MeasuredSizesAreKeptPerFontTextAndWidth)
{
    SOUI::SUiContext ctx;
    ctx.SetRenderFactory(factory);
    SOUI::ITextMeasurer* measurer = ctx.GetTextMeasurer();
    ASSERT_NE(measurer, nullptr);
    SOUI::FontDesc normal;
    normal.face = L"Tahoma";
    normal.size = SOUI::SLayoutSize(14, SOUI::LayoutUnit::dp);
    SOUI::FontDesc bold = normal;
    bold.weight = FW_BOLD;
    const wchar_t* text = L"Windows 10 reinstall now";
    const SOUI::CSize first = measurer->MeasureText(normal, 100, text, -1, DT_LEFT, 0, 0);
    EXPECT_GT(first.cx, 0);
    EXPECT_EQ(measurer->MeasureText(normal, 100, text, -1, DT_LEFT, 0, 0), first);
    EXPECT_GT(measurer->MeasureText(bold, 100, text, -1, DT_LEFT, 0, 0).cx, first.cx);
    EXPECT_GT(measurer->MeasureText(normal, 200, text, -1, DT_LEFT, 0, 0).cx, first.cx);
    EXPECT_LT(measurer->MeasureText(normal, 100, text, 7, DT_LEFT, 0, 0).cx, first.cx);
    const SOUI::CSize wrapped = measurer->MeasureText(normal, 100, text, -1, DT_LEFT | DT_WORDBREAK, first.cx / 2, 0);
    EXPECT_GT(wrapped.cy, first.cy);
    EXPECT_EQ(measurer->MeasureText(normal, 100, text, -1, DT_LEFT | DT_WORDBREAK, first.cx / 2, 0), wrapped);
}

}  // namespace
}  // namespace kittest
