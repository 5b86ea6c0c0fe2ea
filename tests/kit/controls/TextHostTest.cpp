// Read-only edits as the message box's lines and as the tooltip's text, in
// content-sized hosts with real fonts: the host follows the text, lines
// wrap at the scroll view's width, the tooltip stops growing at its
// maximum width.
#include <gtest/gtest.h>
#include <windows.h>

#include "tests/kit/controls/ControlFixture.h"
#include "kit/controls/SEdit.h"
#include "kit/controls/SScrollView.h"
#include "kit/core/SCoreObjects.h"
#include "kit/core/SResProvider.h"
#include "kit/core/SUiContext.h"
#include "kit/host/SHostWnd.h"

namespace {

using namespace SOUI;

// The shape of the message box: a content-sized host whose content row
// holds an icon and the vertical scroll view of the lines.
const wchar_t* kTipLayout =
    L"<SOUI title='提示' width='-1' height='-1'>"
    L"<style><class name='cls_tip_txt' multiLines='1' wordWrap='1' readOnly='1' dotted='1' font='size:14'"
    L" inset='2'/></style>"
    L"<root padding='7'>"
    L"<window name='wnd_content' layout='hbox' gravity='center' size='-1,-1'>"
    L"<window name='img_tip' size='32,32' extend_right='10'/>"
    L"<scrollview name='wnd_tip' layout='vbox' size='-1,-1'/>"
    L"</window></root></SOUI>";

// The tooltip: content-sized, a one-pixel grey border around the text.
const wchar_t* kTooltipLayout =
    L"<SOUI title='template_stooltipcmn' width='-1' height='-1'>"
    L"<root><window colorBkgnd='#999999' padding='1' size='-1,-1'>"
    L"<edit name='txt_tip' readOnly='1' multiLines='1' wordWrap='1' maxWidth='600' padding='4'"
    L" colorBkgnd='#ffffff' colorText='#000000' font='size:12' size='-1,-1'/>"
    L"</window></root></SOUI>";

class TextHost : public ::testing::Test {
protected:
    void SetUp() override
    {
        RegisterCoreObjects(ctx.Factories());
        ctx.Factories().Register<SPanel>();
        ctx.Factories().Register<SScrollView>();
        ctx.Factories().Register<SRichEdit>();
        ctx.Factories().Register<SEdit>();
        ctx.SetRenderFactory(kit_test::NewRenderFactory());
        FontDesc f;
        f.face = L"Tahoma";
        f.size = SLayoutSize(14, LayoutUnit::dp);
        ctx.SetDefaultFont(f);
        auto* res = new SResProviderMem;
        res->AddText(L"LAYOUT", L"tip", kTipLayout);
        res->AddText(L"LAYOUT", L"tooltip", kTooltipLayout);
        ctx.AddResProvider(res, nullptr);
        res->Release();
    }
    static SIZE WindowSize(SHostWnd& h)
    {
        RECT rc{};
        h.GetWindowRect(&rc);
        return SIZE{rc.right - rc.left, rc.bottom - rc.top};
    }
    SUiContext ctx;
};

TEST_F(TextHost, MessageBoxLinesSizeTheBoxAndWrapAt800)
{
    SHostWnd host(L"LAYOUT:tip");
    ASSERT_NE(host.Create(nullptr, WS_POPUP, 0, 0, 0, 0, 0), nullptr);
    SWindow* tip = host.FindChildByName(L"wnd_tip");
    ASSERT_NE(nullptr, tip);
    const SStringW lines[] = {L"短行", SStringW(L"很长的一行文字，") + SStringW(L'字', 120)};
    int widest = 0;
    for (const SStringW& line : lines) {
        SWindow* e = tip->CreateChildren(L"<edit class='cls_tip_txt' align='left'/>");
        ASSERT_NE(nullptr, e);
        e->SetWindowText(line.c_str());
        e->SetToolTipText(line.c_str());
        host.UpdateLayout();
        widest = std::max(widest, int(e->GetWindowRect().Width()));
    }
    // The long line runs wider than 800 on one line: the box follows it.
    ASSERT_GT(widest, 800);
    SWindow* longLine = tip->GetLastChild();
    const int oneLine = longLine->GetWindowRect().Height();
    EXPECT_EQ(WindowSize(host).cx, widest + 32 + 10 + 14);
    // Limited to 800 with a view as wide as the scroll view, it wraps.
    EXPECT_EQ(S_OK, tip->SetAttribute(L"size", L"800,-1"));
    EXPECT_EQ(S_OK, tip->SetAttribute(L"viewSize", L"-2,-1"));
    host.UpdateLayout();
    EXPECT_LE(longLine->GetWindowRect().Width(), 800);
    EXPECT_GE(longLine->GetWindowRect().Height(), 2 * oneLine - 4);
    EXPECT_EQ(800, tip->GetWindowRect().Width());
    EXPECT_EQ(WindowSize(host).cx, 800 + 32 + 10 + 14);
    // Everything shows: the view is as high as its lines, without a bar.
    auto* sv = sobj_cast<SScrollView>(tip);
    ASSERT_NE(nullptr, sv);
    EXPECT_FALSE(sv->HasScrollBar(TRUE));
    EXPECT_EQ(longLine->GetWindowRect().bottom, tip->GetWindowRect().bottom);
    // Centred lines: gravity at run time centres the short line.
    EXPECT_EQ(S_OK, tip->SetAttribute(L"gravity", L"center"));
    host.UpdateLayout();
    const CRect shortLine = tip->GetFirstChild()->GetWindowRect();
    const CRect view = tip->GetWindowRect();
    EXPECT_NEAR((shortLine.left + shortLine.right) / 2, (view.left + view.right) / 2, 1);
}

TEST_F(TextHost, TooltipGrowsWithItsTextUpToItsMaximumWidth)
{
    SHostWnd host(L"LAYOUT:tooltip");
    ASSERT_NE(host.Create(nullptr, WS_POPUP, 0, 0, 0, 0, 0), nullptr);
    auto* txt = host.FindChildByName2<SEdit>(L"txt_tip");
    ASSERT_NE(nullptr, txt);
    txt->SetWindowText(L"关闭");
    host.UpdateLayout();
    const SIZE small = WindowSize(host);
    EXPECT_GT(small.cx, 10);
    EXPECT_LT(small.cx, 100);
    // Text padding 4 and the 1-px border on each side.
    EXPECT_EQ(small.cx, txt->GetWindowRect().Width() + 2);
    txt->SetWindowText(SStringW(L'长', 300).c_str());
    host.UpdateLayout();
    const SIZE big = WindowSize(host);
    // Wrapped at 600 less the padding: as wide as the widest wrapped line.
    EXPECT_LE(big.cx, 602);
    EXPECT_GT(big.cx, 560);
    EXPECT_GT(big.cy, 3 * small.cy);
}

}  // namespace
