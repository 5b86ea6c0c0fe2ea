// The read-only edit and rich edit without a host window: sizes from the
// text (fixed metrics), formats, colours, cue text, the ellipsis fitting,
// the text bar, and pixels drawn through a real render target.
#include <gtest/gtest.h>
#include <windows.h>

#include <memory>

#include "tests/kit/core/CoreTestUtil.h"
#include "tests/kit/controls/ControlFixture.h"
#include "kit/controls/SEdit.h"

namespace {

using namespace SOUI;
using kit_test::CoreEnv;
using kit_test::RectOf;

class EditTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        env.ctx.Factories().Register<SPanel>();
        env.ctx.Factories().Register<SRichEdit>();
        env.ctx.Factories().Register<SEdit>();
    }
    CoreEnv env;
};

TEST_F(EditTest, ContentSizeFollowsTextInsetAndPadding)
{
    // 7 px a character, 16 px a line; inset and padding add on both sides.
    struct Case {
        const wchar_t* xml;
        CSize size;
    } cases[] = {
        {L"<edit name='e' readOnly='1' text='abcd'/>", {28, 16}},
        {L"<edit name='e' readOnly='1' text='abcd' inset='2'/>", {32, 20}},
        {L"<edit name='e' readOnly='1' text='abcd' inset='1,2,3,4' padding='5'/>", {42, 32}},
        // Empty: no width, one line high.
        {L"<edit name='e' readOnly='1' inset='2'/>", {4, 20}},
        // Multi-line with word wrap at a maximum width: the tooltip's text.
        {L"<edit name='e' readOnly='1' multiLines='1' wordWrap='1' maxWidth='100' padding='4'"
         L" text='0123456789012345678901234567890'/>",
         {99, 16 * 3 + 8}},
        // Multi-line without wrap keeps the line long.
        {L"<edit name='e' readOnly='1' multiLines='1' wordWrap='0' maxWidth='100'"
         L" text='0123456789012345678901234567890'/>",
         {100, 16}},
        // Multi-line wraps by default (the message box's lines).
        {L"<edit name='e' readOnly='1' multiLines='1' maxWidth='100' text='0123456789012345678901234567890'/>",
         {98, 16 * 3}},
        // Passwords measure as their stand-in characters.
        {L"<edit name='e' password='1' text='abc'/>", {21, 16}},
    };
    for (const auto& c : cases) {
        auto root = env.Build(c.xml, 400, 300);
        EXPECT_EQ(c.size, RectOf(root.get(), L"e").Size()) << static_cast<const void*>(c.xml);
    }
}

TEST_F(EditTest, FormatFromLinesWrapEllipsisAndAlignment)
{
    struct Case {
        const wchar_t* attrs;
        UINT format;
    } cases[] = {
        {L"", DT_LEFT | DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX},
        {L"dotted='1' align='right' valign='top'", DT_RIGHT | DT_SINGLELINE | DT_TOP | DT_END_ELLIPSIS | DT_NOPREFIX},
        {L"multiLines='1' wordWrap='0'", DT_LEFT | DT_TOP | DT_NOPREFIX},
        {L"multiLines='1'", DT_LEFT | DT_TOP | DT_WORDBREAK | DT_NOPREFIX},
        {L"wordWrap='1'", DT_LEFT | DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX},
        {L"multiLines='1' wordWrap='1' align='center'", DT_CENTER | DT_TOP | DT_WORDBREAK | DT_NOPREFIX},
    };
    for (const auto& c : cases) {
        SStringW xml;
        xml.Format(L"<richedit name='e' readOnly='1' %s/>", c.attrs);
        auto root = env.Build(xml.c_str(), 400, 300);
        auto* e = root->FindChildByName2<SRichEdit>(L"e");
        ASSERT_NE(nullptr, e);
        EXPECT_EQ(c.format, e->GetTextFormat()) << static_cast<const void*>(c.attrs);
    }
    // align is the paragraph's alignment as well as the style's, at run time too.
    auto root = env.Build(L"<edit name='e' readOnly='1'/>", 400, 300);
    auto* e = root->FindChildByName2<SEdit>(L"e");
    EXPECT_EQ(UINT(DT_LEFT), e->GetParaAlign());
    e->SetAttribute(L"align", L"center");
    EXPECT_EQ(UINT(DT_CENTER), e->GetParaAlign());
    EXPECT_EQ(UINT(DT_CENTER), e->GetStyle().m_alignH);
}

TEST_F(EditTest, ClassNamesColoursAndCue)
{
    auto root =
        env.Build(L"<edit name='e' readOnly='1' colorText='#102030' cueText='请输入' cueColor='#999999'/>", 400, 300);
    auto* e = root->FindChildByName2<SEdit>(L"e");
    ASSERT_NE(nullptr, e);
    for (const wchar_t* cls : {L"edit", L"richedit", L"div", L"window"}) EXPECT_TRUE(e->IsClass(cls)) << cls;
    EXPECT_FALSE(e->IsClass(L"scrollview"));
    EXPECT_EQ(RGBA(0x10, 0x20, 0x30, 0xFF), e->GetDefaultTextColor());
    e->SetDefaultTextColor(RGBA(1, 2, 3, 0xFF));
    EXPECT_EQ(RGBA(1, 2, 3, 0xFF), e->GetDefaultTextColor());
    // A new colorText is the default again.
    e->SetAttribute(L"colorText", L"#FFFFFF");
    EXPECT_EQ(RGBA(0xFF, 0xFF, 0xFF, 0xFF), e->GetDefaultTextColor());
    EXPECT_EQ(SStringW(L"请输入"), e->GetCueText());
    EXPECT_EQ(RGBA(0x99, 0x99, 0x99, 0xFF), e->GetCueColor());
    EXPECT_EQ(E_INVALIDARG, e->SetAttribute(L"cueColor", L""));
    EXPECT_EQ(RGBA(0x99, 0x99, 0x99, 0xFF), e->GetCueColor());
    EXPECT_TRUE(e->GetReadOnly());
    // Read-only, it never makes a native EDIT, focused or not.
    e->SetFocus();
    e->SSendMessage(WM_SETFOCUS);
    EXPECT_EQ(nullptr, e->GetNativeEditHwnd());
    // Without a host window an editable edit keeps its text.
    e->SetReadOnly(FALSE);
    e->SSendMessage(WM_SETFOCUS);
    EXPECT_EQ(nullptr, e->GetNativeEditHwnd());
    e->SetWindowText(L"文本");
    EXPECT_EQ(SStringW(L"文本"), e->GetWindowText());
    // maxBuf cuts what is set.
    e->SetAttribute(L"maxBuf", L"3", true);
    e->SetWindowText(L"abcdef");
    EXPECT_EQ(SStringW(L"abc"), e->GetWindowText());
}

TEST_F(EditTest, EllipsisKeepsTheLongestHeadThatFits)
{
    // Lines of 10 characters, 10 px each: a 2-line box holds 20 characters.
    auto measure = [](const SStringW& t) { return ((t.GetLength() + 9) / 10) * 10; };
    struct Case {
        const wchar_t* text;
        int height;
        const wchar_t* expect;
    } cases[] = {
        {L"short", 20, L"short"},
        {L"01234567890123456789", 20, L"01234567890123456789"},   // exactly full
        {L"012345678901234567890", 20, L"01234567890123456..."},  // one over
        {L"0123456789 123456789 123456789", 10, L"0123456..."},
        {L"abc", 5, L"..."},  // not even "..." fits: the shortest head
        {L"", 0, L""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SStringW(c.expect), SRichEdit::FitWithEllipsis(SStringW(c.text), c.height, measure)) << c.expect;
    }
    // Spaces before the dots go.
    EXPECT_EQ(SStringW(L"abcd..."), SRichEdit::FitWithEllipsis(SStringW(L"abcd      xyzxyz"), 10, measure));
}

TEST_F(EditTest, LongTextGetsABarWhenAsked)
{
    // 100 x 40 with a 10-px bar: 90 px of text hold 12 characters a line.
    auto root =
        env.Build(L"<richedit name='e' pos='0,0' size='100,40' readOnly='1' multiLines='1' wordWrap='1' vscrollBar='1'"
                  L" sbWid='10' text='012345678901234567890123456789012345678901234567890123456789'/>",
                  400, 300);
    auto* e = root->FindChildByName2<SRichEdit>(L"e");
    ASSERT_TRUE(e->HasScrollBar(TRUE));
    // 60 characters / 12 a line = 5 lines of 16.
    int lo = -1, hi = -1;
    e->GetScrollRange(TRUE, &lo, &hi);
    EXPECT_EQ(0, lo);
    EXPECT_EQ(79, hi);
    EXPECT_EQ(CRect(0, 0, 90, 40), e->GetTextRect());
    // Short text: no bar.
    e->SetWindowText(L"abc");
    EXPECT_FALSE(e->HasScrollBar(TRUE));
    EXPECT_EQ(CRect(0, 0, 100, 40), e->GetTextRect());
}

// ---------------------------------------------------------------------------
// pixels

class EditPaintTest : public EditTest {
protected:
    void SetUp() override
    {
        EditTest::SetUp();
        env.ctx.SetRenderFactory(kit_test::NewRenderFactory());
        // Real text metrics for these.
        env.ctx.SetTextMeasurer(nullptr);
    }
    SAutoRefPtr<IRenderTarget> Render(SWindow* root) { return kit_test::RenderTree(env.ctx, root); }
    // Pixels whose colour is close to `rgb` (0xRRGGBB) inside rc, and outside.
    static void Count(IRenderTarget* rt, const CRect& rc, DWORD rgb, int* inside, int* outside)
    {
        IBitmap* b = rt->GetCurrentBitmap();
        const auto* px = static_cast<const DWORD*>(b->GetPixelBits());
        *inside = *outside = 0;
        for (int y = 0; y < b->Height(); ++y)
            for (int x = 0; x < b->Width(); ++x) {
                const DWORD p = px[size_t(y) * b->Width() + x];
                if ((p >> 24) < 0xC0) continue;
                const int dr = int((p >> 16) & 0xFF) - int((rgb >> 16) & 0xFF),
                          dg = int((p >> 8) & 0xFF) - int((rgb >> 8) & 0xFF), db = int(p & 0xFF) - int(rgb & 0xFF);
                if (dr * dr + dg * dg + db * db > 40 * 40) continue;
                (rc.PtInRect(CPoint(x, y)) ? *inside : *outside) += 1;
            }
    }
};

TEST_F(EditPaintTest, TextAndCueDrawInsideTheInsetInTheirColours)
{
    auto root = env.Build(L"<edit name='e' pos='10,10' size='200,40' inset='6' colorBkgnd='#FFFFFF' colorText='#FF0000'"
                          L" readOnly='1' cueText='请输入文字' cueColor='#0000FF' text='OSVIN 文本'/>",
                          240, 80);
    auto* e = root->FindChildByName2<SEdit>(L"e");
    ASSERT_NE(nullptr, e);
    const CRect text = e->GetTextRect();
    EXPECT_EQ(CRect(16, 16, 204, 44), text);
    int in = 0, out = 0;
    Count(Render(root.get()), text, 0xFF0000, &in, &out);
    EXPECT_GT(in, 20);
    EXPECT_EQ(0, out);
    // Empty: the cue in its colour, no red.
    e->SetWindowText(L"");
    auto rt = Render(root.get());
    Count(rt, text, 0x0000FF, &in, &out);
    EXPECT_GT(in, 20);
    EXPECT_EQ(0, out);
    Count(rt, text, 0xFF0000, &in, &out);
    EXPECT_EQ(0, in);
}

TEST_F(EditPaintTest, MultiLineTextWrapsAndEndsWithDotsWhereItDoesNotFit)
{
    auto root =
        env.Build(L"<edit name='e' pos='0,0' size='120,-1' readOnly='1' multiLines='1' wordWrap='1' colorText='#000000'"
                  L" text='一二三四五六七八九十一二三四五六七八九十一二三四五六七八九十'/>",
                  240, 200);
    auto* e = root->FindChildByName2<SEdit>(L"e");
    const int fullHeight = e->GetWindowRect().Height();
    EXPECT_GT(fullHeight, 30);  // several lines
    // Limited to less than the text's height with dotted: the head that fits.
    e->SetAttribute(L"dotted", L"1");
    e->SetAttribute(L"size", L"120,20");
    root->UpdateLayout();
    SAutoRefPtr<IRenderTarget> rt = Render(root.get());
    SWindow::SPainter painter;
    e->BeforePaint(rt, painter);
    SStringW shown = SRichEdit::FitWithEllipsis(e->GetWindowText(), e->GetTextRect().Height(), [&](const SStringW& t) {
        CRect calc(0, 0, e->GetTextRect().Width(), 0);
        rt->DrawTextEx(t.c_str(), t.GetLength(), &calc, e->GetTextFormat() | DT_CALCRECT, 0);
        return calc.Height();
    });
    e->AfterPaint(rt, painter);
    EXPECT_EQ(shown.Right(3), SStringW(L"..."));
    EXPECT_LT(shown.GetLength(), e->GetWindowText().GetLength());
    int in = 0, out = 0;
    Count(rt, e->GetWindowRect(), 0x000000, &in, &out);
    EXPECT_GT(in, 10);
    EXPECT_EQ(0, out);
}

}  // namespace
