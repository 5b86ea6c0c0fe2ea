// The text loading animation: the glyph range by style type, stepping and
// wrapping, stepping only while the control itself is visible, and its
// control timer's life.
#include <gtest/gtest.h>

#include "tests/kit/host/HostTestUtil.h"
#include "tests/uikit/ControlTestSupport.h"
#include "uikit/CustomControls/STextLoadAnimateControl.h"

namespace {

using namespace SOUI;
using Anim = STextLoadAnimateControl;

wchar_t Glyph(SWindow* w)
{
    const SStringW t = w->GetWindowText();
    return t.IsEmpty() ? 0 : t[0];
}

class TextLoadAnimateTest : public ::testing::Test {
protected:
    void SetUp() override { env.app.RegisterWindowClass<Anim>(); }
    uikit_test::UiEnv env;
};

TEST_F(TextLoadAnimateTest, StyleTypeChoosesTheRangeAndStepsWrapAround)
{
    struct Case {
        const wchar_t* styleType;
        wchar_t first, last;
    };
    const Case cases[] = {
        {L"1", 0xE052, 0xE0CB}, {L"2", 0xE100, 0xE176}, {L"7", 0xE100, 0xE176}, {L"0x1", 0xE052, 0xE0CB}};
    for (const Case& c : cases) {
        std::wstring layout = L"<SOUI width='100' height='40'><root><textloadanimate name='t' size='20,20' styleType='";
        layout += c.styleType;
        layout += L"'/></root></SOUI>";
        auto host = env.MakeHost(L"anim", layout.c_str());
        ASSERT_NE(host, nullptr);
        auto* t = host->FindChildByName2<Anim>(L"t");
        ASSERT_NE(t, nullptr);
        EXPECT_FALSE(t->IsStarted());
        EXPECT_EQ(t->StepTimeMs(), 20);
        EXPECT_EQ(Glyph(t), c.first);
        // The whole cycle: first ... last, then first again.
        for (wchar_t expect = wchar_t(c.first + 1); expect <= c.last; ++expect) {
            t->SSendMessage(WM_TIMER, Anim::kStepTimerId);
            ASSERT_EQ(Glyph(t), expect);
        }
        t->SSendMessage(WM_TIMER, Anim::kStepTimerId);
        EXPECT_EQ(Glyph(t), c.first);
        // Other timers do not step it.
        t->SSendMessage(WM_TIMER, 88);
        EXPECT_EQ(Glyph(t), c.first);
        // A text outside the range restarts at the first glyph.
        for (const wchar_t* outside : {L"A", L"\xE200", L""}) {
            t->SetWindowText(outside);
            t->SSendMessage(WM_TIMER, Anim::kStepTimerId);
            EXPECT_EQ(Glyph(t), c.first);
        }
    }
}

TEST_F(TextLoadAnimateTest, RunningTimerStepsOnlyTheVisibleControl)
{
    auto host =
        env.MakeHost(L"anim2",
                     L"<SOUI width='100' height='40'><root>"
                     L"<textloadanimate name='shown' pos='0,0' size='20,20' start='1' changeTime='5'/>"
                     L"<textloadanimate name='hidden' pos='30,0' size='20,20' start='TRUE' changeTime='5' visible='0'/>"
                     L"<window name='page' pos='60,0' size='40,40' visible='0'>"
                     L"<textloadanimate name='inner' size='20,20' start='1' changeTime='5'/></window>"
                     L"</root></SOUI>");
    ASSERT_NE(host, nullptr);
    auto* shown = host->FindChildByName2<Anim>(L"shown");
    auto* hidden = host->FindChildByName2<Anim>(L"hidden");
    auto* inner = host->FindChildByName2<Anim>(L"inner");
    ASSERT_TRUE(shown && hidden && inner);
    EXPECT_TRUE(hidden->IsStarted());
    ASSERT_TRUE(kit_test::PumpUntil([&] { return Glyph(shown) >= 0xE104; }));
    EXPECT_EQ(Glyph(hidden), 0xE100);
    // Only the control's own flag counts: inside a hidden parent it steps.
    ASSERT_TRUE(kit_test::PumpUntil([&] { return Glyph(inner) >= 0xE102; }));
    // Switching "start" off later does not stop a running control.
    shown->SetAttribute(L"start", L"0");
    const wchar_t before = Glyph(shown);
    ASSERT_TRUE(kit_test::PumpUntil([&] { return Glyph(shown) != before; }));
    // Shown again, the hidden one resumes from where it stood.
    hidden->SetVisible(true);
    ASSERT_TRUE(kit_test::PumpUntil([&] { return Glyph(hidden) >= 0xE101; }));
    // Destroying the control kills its timer (switched off or not).
    const UINT_PTR shownTimer = SHostWnd::MakeControlTimerId(shown->GetSwnd(), Anim::kStepTimerId);
    const UINT_PTR hiddenTimer = SHostWnd::MakeControlTimerId(hidden->GetSwnd(), Anim::kStepTimerId);
    shown->DestroyWindow();
    hidden->DestroyWindow();
    EXPECT_FALSE(::KillTimer(host->m_hWnd, shownTimer));
    EXPECT_FALSE(::KillTimer(host->m_hWnd, hiddenTimer));
}

TEST_F(TextLoadAnimateTest, WithoutStartNoTimerRuns)
{
    auto host = env.MakeHost(L"anim3",
                             L"<SOUI width='100' height='40'><root>"
                             L"<textloadanimate name='idle' size='20,20' start='false' changeTime='5'/>"
                             L"<textloadanimate name='probe' pos='30,0' size='20,20' start='1' changeTime='5'/>"
                             L"</root></SOUI>");
    ASSERT_NE(host, nullptr);
    auto* idle = host->FindChildByName2<Anim>(L"idle");
    auto* probe = host->FindChildByName2<Anim>(L"probe");
    ASSERT_TRUE(idle && probe);
    // While the started one steps several times, the other stays put.
    ASSERT_TRUE(kit_test::PumpUntil([&] { return Glyph(probe) >= 0xE103; }));
    EXPECT_EQ(Glyph(idle), 0xE100);
    EXPECT_FALSE(::KillTimer(host->m_hWnd, SHostWnd::MakeControlTimerId(idle->GetSwnd(), Anim::kStepTimerId)));
}

}  // namespace
