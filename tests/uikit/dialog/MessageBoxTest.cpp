// The message box over a host window: its results, callbacks, lines,
// buttons and width rules.
#include <gtest/gtest.h>
#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/uikit/dialog/DialogTestEnv.h"
#include "uikit/dialog/CDlgStack.h"
#include "uikit/dialog/SDlgTipChina.h"
#include "kit/host/SHostWnd.h"

namespace {

using namespace SOUI;

constexpr UINT kStep = WM_APP + 9;

// Runs steps inside the box's loop, each as its own posted message.
class StepBox : public SDlgTipChina {
public:
    using SDlgTipChina::SDlgTipChina;
    // Run in order, one per kStep message; steps beyond the first see the effects of those before.
    std::vector<std::function<void(StepBox&)>> steps;
    size_t next = 0;

    // The name must belong to a control of the box's layout.
    void Click(const wchar_t* name) { FindChildByName(name)->FireCommand(); }
    void Key(UINT vk)
    {
        SendMessage(WM_KEYDOWN, vk, 0);
        SendMessage(WM_KEYUP, vk, 0);
    }

protected:
    LRESULT OnStep(UINT, WPARAM, LPARAM)
    {
        // next is advanced before the step runs, so a kStep handled while the step is still busy
        // would go on to the following step instead of repeating this one.
        if (next < steps.size()) steps[next++](*this);
        // The step may have ended or destroyed the box, so the next message is posted only while
        // the window exists without a result. After the last step the posting goes on until a
        // result arrives, for instance from a WM_CLOSE still in the queue.
        if (IsWindow() && !HasResult()) PostMessage(kStep);
        return 0;
    }
    BOOL ProcessWindowMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lResult,
                              DWORD id = 0) override
    {
        if (uMsg == kStep) {
            lResult = OnStep(uMsg, wParam, lParam);
            return TRUE;
        }
        const BOOL r = SDlgTipChina::ProcessWindowMessage(hWnd, uMsg, wParam, lParam, lResult, id);
        // Posted only after the base has dealt with WM_INITDIALOG, so the first step finds the
        // controls and texts in place.
        if (uMsg == WM_INITDIALOG) PostMessage(kStep);
        return r;
    }
};

class MessageBoxTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        dlg_test::AddLayout(L"LAYOUT", L"box_owner", L"<SOUI><root colorBkgnd='#ffffff'/></SOUI>");
        CDlgStack::Instance()->ResetForTests();  // no owners of earlier tests
        ASSERT_TRUE(main.Create(nullptr, WS_POPUP | WS_VISIBLE, 0, 50, 50, 900, 600));
        CDlgStack::Instance()->AddOwnerWindow(main.m_hWnd);
    }
    static int Width(SWindow* w) { return w ? w->GetWindowRect().Width() : -1; }
    // Collects the text lines of the box: the direct children of wnd_tip that are edits, in
    // sibling order, so index 0 is the first line. Without a wnd_tip the list is empty.
    static std::vector<SWindow*> Lines(StepBox& b)
    {
        std::vector<SWindow*> out;
        SWindow* tip = b.FindChildByName(L"wnd_tip");
        for (SWindow* c = tip ? tip->GetFirstChild() : nullptr; c; c = c->GetNextSibling()) {
            if (c->IsClass(L"edit")) out.push_back(c);
        }
        return out;
    }
    // Asks the stack for the parent on each run, so the same helper puts a box over main or, in
    // the last test, over the dialog that is open by then.
    INT_PTR Run(StepBox& box) { return box.DoModal(CDlgStack::Instance()->FindModalParent()); }

    SHostWnd main{L"LAYOUT:box_owner"};
};

TEST_F(MessageBoxTest, ResultsOfItsButtonsKeysAndTheWindowSystem)
{
    struct Case {
        const char* name;
        std::function<void(StepBox&)> step;
        INT_PTR expected;
    };
    // Enter matches OK and the N key matches No. The close button and Esc give 8, whereas WM_CLOSE
    // gives 2, the same value DlgStackTest expects from a plain dialog.
    const std::vector<Case> cases = {
        {"OK", [](StepBox& b) { b.Click(L"btn_ok"); }, 1},
        {"No", [](StepBox& b) { b.Click(L"btn_no"); }, 2},
        {"close button", [](StepBox& b) { b.Click(L"btn_close"); }, 8},
        {"Esc", [](StepBox& b) { b.Key(VK_ESCAPE); }, 8},
        {"Enter", [](StepBox& b) { b.Key(VK_RETURN); }, 1},
        {"N", [](StepBox& b) { b.Key('N'); }, 2},
        {"WM_CLOSE", [](StepBox& b) { b.PostMessage(WM_CLOSE); }, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StepBox box(L"提示", L"确定要重装系统吗？", L"", L"", L"确定", L"取消");
        box.steps = {c.step};
        EXPECT_EQ(Run(box), c.expected);
        EXPECT_TRUE(::IsWindowEnabled(main.m_hWnd));
    }
}

TEST_F(MessageBoxTest, ACallbackSayingNoKeepsTheBoxOpen)
{
    int noCalls = 0, okCalls = 0;
    StepBox box(L"提示", L"确定", L"取消");
    box.AddText(L"登录失败");
    // A callback returning true lets the box close, and false keeps it open. The first No click
    // makes noCalls 1, and 1 >= 2 is false; the second makes it 2, so the box closes with result
    // 2. OK always refuses here, so its click leaves no result.
    box.SetNoCallback([&] { return ++noCalls >= 2; }).SetOkCallback([&] {
        ++okCalls;
        return false;
    });
    box.steps = {[](StepBox& b) { b.Click(L"btn_ok"); }, [](StepBox& b) { b.Click(L"btn_no"); },
                 [&](StepBox& b) {
                     EXPECT_FALSE(b.HasResult());
                     b.Click(L"btn_no");
                 }};
    EXPECT_EQ(Run(box), 2);
    EXPECT_EQ(noCalls, 2);
    EXPECT_EQ(okCalls, 1);
}

TEST_F(MessageBoxTest, ShowsTitleLinesAndButtonsAsSet)
{
    struct Case {
        const char* name;
        std::function<void(StepBox&)> setup;
        size_t lines;
        bool ok, no;
    };
    // Each box starts with one line and an empty second one, which isn't shown. Adding two texts
    // and an empty one gives 1+2=3 lines. A button with empty text is hidden, while the close
    // button stays visible in each case.
    const std::vector<Case> cases = {
        {"empty second line skipped", [](StepBox&) {}, 1, true, true},
        {"lines added", [](StepBox& b) { b.AddText(L"第三行").AddText(L"").AddText(L"第四行"); }, 3, true, true},
        {"no No text", [](StepBox& b) { b.SetNoText(L""); }, 1, true, false},
        {"no button texts", [](StepBox& b) { b.SetNoText(L"").SetOkText(L""); }, 1, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StepBox box(L"重装提示", L"第一行", L"", L"", L"确定", L"取消");
        // Applied before the box opens, so the texts are already set when its window is built.
        c.setup(box);
        box.steps = {[&](StepBox& b) {
            wchar_t title[64] = {};
            ::GetWindowTextW(b.m_hWnd, title, 64);
            EXPECT_STREQ(title, L"重装提示");
            SWindow* titleName = b.FindChildByName(L"title_name");
            ASSERT_NE(titleName, nullptr);
            EXPECT_EQ(titleName->GetWindowText(), SStringW(L"重装提示"));
            const auto lines = Lines(b);
            EXPECT_EQ(lines.size(), c.lines);
            if (!lines.empty()) {
                EXPECT_EQ(lines[0]->GetWindowText(), SStringW(L"第一行"));
                EXPECT_EQ(lines[0]->GetToolTipText(), SStringW(L"第一行"));
            }
            EXPECT_EQ(b.FindChildByName(L"btn_ok")->IsVisible(), c.ok);
            EXPECT_EQ(b.FindChildByName(L"btn_no")->IsVisible(), c.no);
            EXPECT_TRUE(b.FindChildByName(L"btn_close")->IsVisible());
            if (c.ok) {
                EXPECT_EQ(b.FindChildByName(L"btn_ok")->GetWindowText(), SStringW(L"确定"));
            }
            b.EndDialog(1);
        }};
        EXPECT_EQ(Run(box), 1);
    }
}

TEST_F(MessageBoxTest, WidthRules)
{
    // No line at all: the width of 28 spaces, and never below 320 + padding.
    {
        StepBox box(L"提示", L"确定", L"");
        box.steps = {[](StepBox& b) {
            // A box without text still holds one edit, filled with the 28 spaces that give it its
            // width.
            ASSERT_EQ(Lines(b).size(), 1u);
            EXPECT_EQ(Lines(b)[0]->GetWindowText(), SStringW(L' ', 28));
            RECT rc{};
            b.GetWindowRect(&rc);
            EXPECT_GE(rc.right - rc.left, 320 + 14);
            b.EndDialog(1);
        }};
        Run(box);
    }
    // Short lines keep the body at its natural width; a line wider than 800
    // makes it 800 and wraps.
    std::wstring wide;
    // 17 characters times 12 make 204, which is wider than 800 px as soon as a character takes 4
    // px.
    for (int i = 0; i < 12; ++i) wide += L"一键重装系统会清除系统盘上的数据，";
    struct Case {
        std::wstring line;
        bool capped;
    };
    for (const Case& c : {Case{L"短的一行", false}, Case{wide, true}}) {
        StepBox box(L"提示", c.line.c_str(), L"第二行", L"", L"确定", L"取消");
        box.steps = {[&](StepBox& b) {
            SWindow* tip = b.FindChildByName(L"wnd_tip");
            if (c.capped) {
                EXPECT_EQ(Width(tip), 800);
                // Wrapped: the long line is taller than the short one.
                const auto lines = Lines(b);
                ASSERT_EQ(lines.size(), 2u);
                // The second line is short enough for one row and so serves as the measure for the
                // wrapped one.
                EXPECT_GT(lines[0]->GetWindowRect().Height(), lines[1]->GetWindowRect().Height());
            } else {
                EXPECT_LT(Width(tip), 800);
            }
            b.EndDialog(1);
        }};
        Run(box);
    }
}

TEST_F(MessageBoxTest, TheSizeIsFrozenOnceShown)
{
    StepBox box(L"提示", L"第一行", L"", L"", L"确定", L"取消");
    box.steps = {[](StepBox& b) {
        RECT before{}, after{};
        b.GetWindowRect(&before);
        // Sixty characters in place of three would widen the box if its size were worked out anew,
        // so an unchanged rectangle shows that it is not.
        std::wstring longer(60, L'长');
        Lines(b)[0]->SetWindowText(longer.c_str());
        // Forces the layout now, so that the second rectangle is read after the new text has been
        // taken into account.
        b.UpdateLayout();
        b.GetWindowRect(&after);
        EXPECT_EQ(after.right - after.left, before.right - before.left);
        EXPECT_EQ(after.bottom - after.top, before.bottom - before.top);
        b.EndDialog(1);
    }};
    Run(box);
}

TEST_F(MessageBoxTest, CentredLinesAndTheBoxCentredOnTheDimmedParent)
{
    StepBox box(L"提示", L"居中的一行", L"", L"", L"确定", L"");
    // Set before the box runs, since the lines are aligned when they are created.
    box.m_bCenter = true;
    box.steps = {[&](StepBox& b) {
        EXPECT_EQ(Lines(b)[0]->GetStyle().m_alignH, static_cast<UINT>(DT_CENTER));
        ASSERT_NE(b.GetMaskWnd(), nullptr);
        RECT mask{}, rc{};
        ::GetWindowRect(b.GetMaskWnd()->m_hWnd, &mask);
        b.GetWindowRect(&rc);
        // The mask adds the same border on each side of main, so both share one centre:
        // (43+957)/2=500, as is (50+950)/2. The tolerance of 1 allows for halves lost in integer
        // division.
        EXPECT_NEAR((rc.left + rc.right) / 2, (mask.left + mask.right) / 2, 1);
        EXPECT_NEAR((rc.top + rc.bottom) / 2, (mask.top + mask.bottom) / 2, 1);
        b.EndDialog(1);
    }};
    Run(box);
}

TEST_F(MessageBoxTest, ABoxOverADialogEndsWithTheDialogBeneath)
{
    dlg_test::AddLayout(L"LAYOUT", L"box_lower", L"<SOUI width='400' height='300'><root/></SOUI>");
    // A bare dialog that calls up from inside its own modal loop, by the same posted message as
    // StepBox; kStep is not passed on to the base.
    struct Lower : SDlgBase {
        Lower() : SDlgBase(L"LAYOUT:box_lower") {}
        std::function<void()> up;
        BOOL ProcessWindowMessage(HWND h, UINT m, WPARAM w, LPARAM l, LRESULT& r, DWORD id = 0) override
        {
            if (m == kStep) {
                if (up) up();
                return TRUE;
            }
            const BOOL ret = SDlgBase::ProcessWindowMessage(h, m, w, l, r, id);
            if (m == WM_INITDIALOG) PostMessage(kStep);
            return ret;
        }
    } lower;
    INT_PTR boxResult = -1;
    // The box lives inside this callback, so its loop runs within the lower dialog's. Its result
    // goes to a variable outside, because the box is gone once the callback returns.
    lower.up = [&] {
        StepBox box(L"提示", L"在对话框上面", L"", L"", L"确定", L"取消");
        box.steps = {[&](StepBox& b) {
            EXPECT_EQ(b.GetMaskParent(), lower.m_hWnd);
            // Ending the lower dialog recalls the box above it: the box returns 100, the result of
            // a recall, and the lower dialog its own 2.
            lower.EndDialog(2);
        }};
        boxResult = Run(box);
    };
    EXPECT_EQ(lower.DoModal(CDlgStack::Instance()->FindModalParent()), 2);
    EXPECT_EQ(boxResult, 100);
}

}  // namespace
