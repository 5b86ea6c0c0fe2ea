// The modal-dialog stack and the dialog base, driven with real window
// messages: stack order, parents, owner disabling, results, the mask.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "tests/kit/host/HostTestUtil.h"
#include "tests/uikit/dialog/DialogTestEnv.h"
#include "uikit/dialog/CDlgStack.h"
#include "uikit/dialog/SDlgBase.h"
#include "kit/core/SLayoutSize.h"
#include "kit/core/SUiContext.h"
#include "kit/host/SHostWnd.h"
#include "uikit/theme/ThemeName.h"

namespace {

using namespace SOUI;
using dlg_test::PumpUntil;

// Posted by TestDlg to itself; handling it runs the test's step.
constexpr UINT kUp = WM_APP + 1;

void AddTestLayouts()
{
    // Ids 1, 2 and 8 are fired by ResultsOfTheDialogRules. The 300,200 minimum is what the display
    // change test measures against.
    dlg_test::AddLayout(L"LAYOUT", L"dlg_test",
                        L"<SOUI width='200' height='100' minsize='300,200'><root>"
                        L"<imgbtn name='b1' id='1' pos='0,0' size='10,10'/>"
                        L"<imgbtn name='b2' id='2' pos='10,0' size='10,10'/>"
                        L"<imgbtn name='b8' id='8' pos='20,0' size='10,10'/>"
                        L"</root></SOUI>");
    dlg_test::AddLayout(L"LAYOUT", L"dlg_test_owner", L"<SOUI><root/></SOUI>");
    dlg_test::AddLayout(L"LAYOUT", L"dlg_test_layered", L"<SOUI translucent='1'><root/></SOUI>");
}

// A dialog that runs onUp once its modal loop is running.
class TestDlg : public SDlgBase {
public:
    TestDlg(std::string name, std::vector<std::string>* log)
        : SDlgBase(L"LAYOUT:dlg_test"), name(std::move(name)), log(log)
    {
    }
    std::string name;
    // May be null when a test doesn't look at recalls; otherwise the vector must outlive the
    // dialog.
    std::vector<std::string>* log;
    std::function<void(TestDlg&)> onUp;

    // Notes the recall before the base acts on it, so the log holds the order in which the calls
    // arrive.
    INT_PTR RecallClose() override
    {
        if (log) log->push_back(name + " recalled");
        return SDlgBase::RecallClose();
    }

protected:
    BOOL OnInitDialog(HWND, LPARAM)
    {
        // Posted, not sent: the steps end the dialog or open another one on top, which must wait
        // until initialisation has returned and the loop is pumping.
        PostMessage(kUp);
        SetMsgHandled(FALSE);  // the base starts its mask follower here
        return TRUE;
    }
    LRESULT OnUp(UINT, WPARAM, LPARAM)
    {
        if (onUp) {
            // The step is moved to a local before it runs, because it may itself run a nested
            // modal loop. A moved-from std::function has an unspecified value, hence the explicit
            // nullptr, which makes the step run once.
            auto step = std::move(onUp);
            onUp = nullptr;
            step(*this);
        }
        return 0;
    }
    BEGIN_MSG_MAP_EX(TestDlg)
    MSG_WM_INITDIALOG(OnInitDialog)
    MESSAGE_HANDLER_EX(kUp, OnUp)
    CHAIN_MSG_MAP(SDlgBase)
    END_MSG_MAP()
};

// A plain host standing in for the main window; it may answer 1175.
class OwnerWnd : public SHostWnd {
public:
    explicit OwnerWnd(LPCWSTR layout = L"LAYOUT:dlg_test_owner") : SHostWnd(layout) {}
    bool answerShadow = false;
    ParentShadowInfo shadow;
    bool useAsIs = false;

    HWND Open(int x, int y, int cx, int cy, bool visible = true)
    {
        return Create(nullptr, WS_POPUP | (visible ? WS_VISIBLE : 0), 0, x, y, cx, cy);
    }

protected:
    // The message carries two output pointers: wParam points to the "rectangle as is" flag and
    // lParam to the shadow data. Both are written only when answerShadow is set; otherwise the
    // message goes on to SHostWnd as if this class did not know it.
    LRESULT OnShadow(UINT, WPARAM wParam, LPARAM lParam)
    {
        if (!answerShadow) {
            SetMsgHandled(FALSE);
            return 0;
        }
        *reinterpret_cast<bool*>(wParam) = useAsIs;
        *reinterpret_cast<ParentShadowInfo*>(lParam) = shadow;
        return 0;
    }
    BEGIN_MSG_MAP_EX(OwnerWnd)
    MESSAGE_HANDLER_EX(WM_USER + 151, OnShadow)
    CHAIN_MSG_MAP(SHostWnd)
    END_MSG_MAP()
};

class DlgStackTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        AddTestLayouts();
        stack->ResetForTests();  // no owners of earlier tests
        ASSERT_TRUE(stack->Dialogs().empty());
        ASSERT_TRUE(main.Open(100, 100, 400, 300));
        // With main as the one registered owner, FindModalParent() returns it until a test opens a
        // dialog or changes the windows.
        stack->AddOwnerWindow(main.m_hWnd);
    }
    void TearDown() override
    {
        EXPECT_TRUE(stack->Dialogs().empty());
        // One test makes a local window the main window. The stack outlives the test, so that
        // handle must not stay behind in it.
        stack->SetMainWindow(nullptr);
        // A WM_QUIT left over from one test would end the first modal loop of the next.
        kit_test::DrainQuit();
    }
    static HWND OwnerOf(HWND wnd) { return ::GetWindow(wnd, GW_OWNER); }
    static RECT RectOf(HWND wnd)
    {
        RECT rc{};
        ::GetWindowRect(wnd, &rc);
        return rc;
    }

    // The same instance serves each test of the process, which is why SetUp resets it and both
    // SetUp and TearDown check that no dialog is left on it.
    CDlgStack* stack = CDlgStack::Instance();
    OwnerWnd main;
    std::vector<std::string> log;
};

// The modal loops nest: a's step runs b's loop and b's step runs c's, so c's step executes with
// three DoModal calls on the call stack. They return in the order c, b, a, which is why rb and rc
// can be checked once a's call is back.
TEST_F(DlgStackTest, EndingTheLowestOfThreeRecallsTheOthersTopFirst)
{
    TestDlg a("A", &log), b("B", &log), c("C", &log);
    INT_PTR rb = -1, rc = -1;
    bool checked = false;
    a.onUp = [&](TestDlg&) { rb = b.DoModal(stack->FindModalParent()); };
    b.onUp = [&](TestDlg&) { rc = c.DoModal(stack->FindModalParent()); };
    c.onUp = [&](TestDlg&) {
        ASSERT_EQ(stack->Dialogs().size(), 3u);
        EXPECT_EQ(stack->Dialogs().back(), static_cast<IDlgRecall*>(&c));
        EXPECT_EQ(stack->FindModalParent(), c.m_hWnd);
        // Each dialog covers the one beneath with its mask, which owns it.
        EXPECT_EQ(a.GetMaskParent(), main.m_hWnd);
        EXPECT_EQ(b.GetMaskParent(), a.m_hWnd);
        EXPECT_EQ(c.GetMaskParent(), b.m_hWnd);
        ASSERT_NE(c.GetMaskWnd(), nullptr);
        EXPECT_EQ(OwnerOf(c.m_hWnd), c.GetMaskWnd()->m_hWnd);
        // The owner chain runs from c to c's mask to b, so the window system keeps c above its
        // mask and the mask above b.
        EXPECT_EQ(OwnerOf(c.GetMaskWnd()->m_hWnd), b.m_hWnd);
        EXPECT_FALSE(::IsWindowEnabled(main.m_hWnd));
        EXPECT_FALSE(::IsWindowEnabled(a.m_hWnd));
        EXPECT_FALSE(::IsWindowEnabled(b.m_hWnd));
        EXPECT_TRUE(::IsWindowEnabled(c.m_hWnd));
        a.EndDialog(5);
        // Checked inside the step, before any of the three DoModal calls has returned: emptying
        // the stack and enabling main must happen within EndDialog, not while the loops unwind.
        EXPECT_TRUE(stack->Dialogs().empty());
        EXPECT_TRUE(::IsWindowEnabled(main.m_hWnd));
        checked = true;
    };
    const INT_PTR ra = a.DoModal(stack->FindModalParent());
    EXPECT_TRUE(checked);
    EXPECT_EQ(ra, 5);
    EXPECT_EQ(rb, kDlgResultRecalled);
    EXPECT_EQ(rc, kDlgResultRecalled);
    // A is missing from the log because it was ended directly with 5; only the dialogs above it
    // are recalled, the topmost first.
    EXPECT_EQ(log, (std::vector<std::string>{"C recalled", "B recalled"}));
    EXPECT_TRUE(::IsWindowEnabled(main.m_hWnd));
    EXPECT_EQ(a.GetMaskWnd(), nullptr);
}

// Ending b recalls c above it and leaves a below it alone. The stack goes from three entries to
// one, not to none, so main has to stay disabled until a ends as well.
TEST_F(DlgStackTest, EndingTheMiddleOneClosesOnlyTheTopAndKeepsTheOwnersDisabled)
{
    TestDlg a("A", &log), b("B", &log), c("C", &log);
    INT_PTR rb = -1, rc = -1;
    a.onUp = [&](TestDlg&) {
        rb = b.DoModal(stack->FindModalParent());
        // Back in the lowest dialog's loop: it alone is open.
        ASSERT_EQ(stack->Dialogs().size(), 1u);
        EXPECT_FALSE(::IsWindowEnabled(main.m_hWnd));
        // While b was open a was disabled; with b gone it is the top dialog and must take input
        // again.
        EXPECT_TRUE(::IsWindowEnabled(a.m_hWnd));
        EXPECT_EQ(stack->FindModalParent(), a.m_hWnd);
        a.EndDialog(IDOK);
    };
    b.onUp = [&](TestDlg&) { rc = c.DoModal(stack->FindModalParent()); };
    c.onUp = [&](TestDlg&) {
        b.EndDialog(7);
        EXPECT_EQ(stack->Dialogs().size(), 1u);
        EXPECT_FALSE(::IsWindowEnabled(main.m_hWnd));
    };
    EXPECT_EQ(a.DoModal(stack->FindModalParent()), IDOK);
    EXPECT_EQ(rb, 7);
    EXPECT_EQ(rc, kDlgResultRecalled);
    EXPECT_EQ(log, (std::vector<std::string>{"C recalled"}));
    EXPECT_TRUE(::IsWindowEnabled(main.m_hWnd));
}

TEST_F(DlgStackTest, EndingADialogNotOnTheStackOnlyEndsItsOwnLoop)
{
    TestDlg a("A", &log), b("B", &log);
    a.onUp = [&](TestDlg&) {
        // b has no stack entry, so this call must leave a's entry and the disabled owner as they
        // are. If it simply removed the top entry, the size checked next would be 0 and main would
        // be enabled under an open dialog.
        b.EndDialog(3);  // never opened
        EXPECT_EQ(stack->Dialogs().size(), 1u);
        EXPECT_FALSE(::IsWindowEnabled(main.m_hWnd));
        a.EndDialog(4);
    };
    EXPECT_EQ(a.DoModal(main.m_hWnd), 4);
    EXPECT_TRUE(log.empty());
}

TEST_F(DlgStackTest, ResultsOfTheDialogRules)
{
    struct Case {
        const char* name;
        std::function<void(TestDlg&)> step;
        INT_PTR expected;
    };
    // A fired control ends the dialog with its own id. WM_CLOSE gives 2 (IDCANCEL), a window
    // destroyed without EndDialog gives 8 (IDCLOSE), and RecallClose both returns 100 and makes
    // DoModal return it. After each case the stack must be empty and the owner enabled, however
    // the loop came to its end.
    const std::vector<Case> cases = {
        {"control with id 1", [](TestDlg& d) { d.FindChildByID(1)->FireCommand(); }, 1},
        {"control with id 2", [](TestDlg& d) { d.FindChildByID(2)->FireCommand(); }, 2},
        {"control with id 8", [](TestDlg& d) { d.FindChildByID(8)->FireCommand(); }, 8},
        {"WM_CLOSE", [](TestDlg& d) { d.PostMessage(WM_CLOSE); }, 2},
        {"window destroyed", [](TestDlg& d) { d.DestroyWindow(); }, 8},
        {"recalled", [](TestDlg& d) { EXPECT_EQ(d.RecallClose(), 100); }, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestDlg d("D", nullptr);
        d.onUp = c.step;
        EXPECT_EQ(d.DoModal(main.m_hWnd), c.expected);
        EXPECT_TRUE(stack->Dialogs().empty());
        EXPECT_TRUE(::IsWindowEnabled(main.m_hWnd));
    }
}

TEST_F(DlgStackTest, ALoopEndedByQuitStillLeavesTheStackAndEnablesTheOwners)
{
    TestDlg a("A", &log);
    // WM_QUIT stops the loop without EndDialog being called, so DoModal itself has to take the
    // dialog off the stack and enable main. The result is then IDCLOSE, the same as for a
    // destroyed window.
    a.onUp = [](TestDlg&) { ::PostQuitMessage(0); };
    EXPECT_EQ(a.DoModal(main.m_hWnd), IDCLOSE);
    EXPECT_TRUE(stack->Dialogs().empty());
    EXPECT_TRUE(::IsWindowEnabled(main.m_hWnd));
}

// Disabling is not only a matter of opening a dialog: AddOwnerWindow has to do it too while the
// stack holds one, or second would take input beside a modal dialog. When the dialog ends, second
// is enabled again like the owners that were there before.
TEST_F(DlgStackTest, AnOwnerAddedWhileADialogIsOpenIsDisabledAtOnce)
{
    OwnerWnd second;
    ASSERT_TRUE(second.Open(0, 0, 50, 50));
    TestDlg a("A", &log);
    a.onUp = [&](TestDlg&) {
        stack->AddOwnerWindow(second.m_hWnd);
        stack->AddOwnerWindow(second.m_hWnd);  // already there: ignored
        EXPECT_FALSE(::IsWindowEnabled(second.m_hWnd));
        EXPECT_EQ(std::count(stack->OwnerWindows().begin(), stack->OwnerWindows().end(), second.m_hWnd), 1);
        a.EndDialog(1);
    };
    EXPECT_EQ(a.DoModal(main.m_hWnd), 1);
    EXPECT_TRUE(::IsWindowEnabled(second.m_hWnd));
    second.ShowWindow(SW_HIDE);
}

TEST_F(DlgStackTest, FindModalParentSkipsHiddenAndMinimisedWindows)
{
    // With no dialog open: the newest shown owner, then the main window.
    EXPECT_EQ(stack->FindModalParent(), main.m_hWnd);
    // Hiding main leaves no shown owner, so the search goes on to the main window, here other.
    // Once that is hidden too, only the desktop is left.
    main.ShowWindow(SW_HIDE);
    OwnerWnd other;
    ASSERT_TRUE(other.Open(0, 0, 50, 50));
    stack->SetMainWindow(other.m_hWnd);
    EXPECT_EQ(stack->FindModalParent(), other.m_hWnd);
    other.ShowWindow(SW_HIDE);
    EXPECT_EQ(stack->FindModalParent(), ::GetDesktopWindow());

    // DoModalOnTop then takes the newest owner, which is hidden: no mask.
    TestDlg a("A", &log), b("B", &log);
    // Saved by the step because b's window no longer exists when the final comparison is made.
    HWND parentOfB = nullptr, hwndOfB = nullptr;
    a.onUp = [&](TestDlg& d) {
        EXPECT_EQ(OwnerOf(d.m_hWnd), main.m_hWnd);
        EXPECT_EQ(d.GetMaskWnd(), nullptr);
        EXPECT_EQ(stack->FindModalParent(), a.m_hWnd);
        b.onUp = [&](TestDlg&) {
            hwndOfB = b.m_hWnd;
            parentOfB = stack->FindModalParent();
            // The top dialog minimised: the one beneath is the parent.
            b.ShowWindow(SW_MINIMIZE);
            // b is still the top of the stack here; the search passes over it because it is
            // minimised and settles on a, which is disabled but shown.
            EXPECT_TRUE(::IsIconic(b.m_hWnd));
            EXPECT_EQ(stack->FindModalParent(), a.m_hWnd);
            // Ends both loops: a gets 1, and b above it is recalled.
            a.EndDialog(1);
        };
        b.DoModalOnTop();
    };
    EXPECT_EQ(a.DoModalOnTop(), 1);
    EXPECT_EQ(parentOfB, hwndOfB);
}

// One row of the geometry test. layered selects the parent's layout; answer decides whether the
// parent replies to the shadow message, and info and useAsIs count only if it does. expected is in
// screen coordinates.
struct MaskCase {
    const char* name;
    bool layered;
    bool answer;
    ParentShadowInfo info;
    bool useAsIs;
    RECT expected;
    POINT round;  // -1,-1: none set
};

TEST_F(DlgStackTest, MaskGeometryFollowsTheParentAndItsAnswer)
{
    ParentShadowInfo margins;
    margins.hasMargins = true;
    margins.marginLeft = 3;
    margins.marginTop = 4;
    margins.marginRight = 5;
    margins.marginBottom = 6;
    ParentShadowInfo corners;
    corners.cornerX = 4;
    corners.cornerY = 6;
    // The parent covers 200,200 to 600,500 in each case. An opaque one that gives no answer gets 7
    // px on every side: 200-7=193, 600+7=607, 500+7=507. The given margins 3,4,5,6 replace that
    // border side by side: 200-3=197, 200-4=196, 600+5=605, 500+6=506. The corner case sets radii
    // only and keeps the rectangle of its layered parent.
    const std::vector<MaskCase> cases = {
        {"opaque parent: its border grows by 7", false, false, {}, false, {193, 193, 607, 507}, {-1, -1}},
        {"layered parent: its window rectangle", true, false, {}, false, {200, 200, 600, 500}, {-1, -1}},
        {"margins given", false, true, margins, false, {197, 196, 605, 506}, {-1, -1}},
        {"rectangle as is", false, true, {}, true, {200, 200, 600, 500}, {-1, -1}},
        {"corner radii", true, true, corners, false, {200, 200, 600, 500}, {4, 6}},
    };
    for (const MaskCase& c : cases) {
        SCOPED_TRACE(c.name);
        OwnerWnd parent(c.layered ? L"LAYOUT:dlg_test_layered" : L"LAYOUT:dlg_test_owner");
        parent.answerShadow = c.answer;
        parent.shadow = c.info;
        parent.useAsIs = c.useAsIs;
        ASSERT_TRUE(parent.Open(200, 200, 400, 300));
        // Makes sure the layout really produced the kind of window the case is about; otherwise a
        // layered case would quietly test the opaque rule.
        ASSERT_EQ((parent.GetExStyle() & WS_EX_LAYERED) != 0, c.layered);
        TestDlg d("D", nullptr);
        // Kept outside the step so that the handle can be tested after DoModal, when the mask must
        // be destroyed.
        HWND maskHwnd = nullptr;
        d.onUp = [&](TestDlg& dlg) {
            SDlgBaseWnd* mask = dlg.GetMaskWnd();
            ASSERT_NE(mask, nullptr);
            maskHwnd = mask->m_hWnd;
            const RECT rc = RectOf(maskHwnd);
            EXPECT_TRUE(::EqualRect(&rc, &c.expected))
                << rc.left << "," << rc.top << "," << rc.right << "," << rc.bottom;
            EXPECT_TRUE(::IsWindowVisible(maskHwnd));
            // The mask is visible but disabled: it dims the parent and takes no input of its own.
            EXPECT_FALSE(::IsWindowEnabled(maskHwnd));
            EXPECT_FALSE(::IsWindowEnabled(parent.m_hWnd));
            EXPECT_EQ(OwnerOf(maskHwnd), parent.m_hWnd);
            EXPECT_EQ(OwnerOf(dlg.m_hWnd), maskHwnd);
            SWindow* bg = mask->FindChildByName(L"bg_mask");
            ASSERT_NE(bg, nullptr);
            if (c.round.x != -1) {
                const CPoint r = bg->GetStyle().GetRound(100);
                EXPECT_EQ(r.x, c.round.x);
                EXPECT_EQ(r.y, c.round.y);
            }
            // The dimmed area is the mask less its 7-px border.
            const CRect body = bg->GetWindowRect();
            // These coordinates are relative to the mask window, so left is 7 and not a screen
            // position. In the opaque case the mask is 607-193=414 wide and the dimmed part
            // 414-14=400, exactly the parent's width.
            EXPECT_EQ(body.left, 7);
            EXPECT_EQ(body.top, 7);
            EXPECT_EQ(body.Width(), (rc.right - rc.left) - 14);
            EXPECT_EQ(body.Height(), (rc.bottom - rc.top) - 14);
            dlg.EndDialog(1);
        };
        EXPECT_EQ(d.DoModal(parent.m_hWnd), 1);
        EXPECT_FALSE(::IsWindow(maskHwnd));
        EXPECT_TRUE(::IsWindowEnabled(parent.m_hWnd));
        EXPECT_EQ(d.GetMaskWnd(), nullptr);
    }
}

TEST_F(DlgStackTest, TheMaskTakesTheColourOfTheDialogTheme)
{
    struct Case {
        const wchar_t* theme;
        COLORREF colour;
        bool pooled;
    };
    // The last byte of each colour is its alpha. The last row differs from the first only in its
    // capital D: it matches no theme, so the mask gets no colour and no style pool.
    const Case cases[] = {
        {L"default", RGBA(0x33, 0x33, 0x33, 0x88), true},
        {L"panda", RGBA(0x00, 0x00, 0x00, 0xB2), true},
        {L"dark", RGBA(0x00, 0x00, 0x00, 0xB2), true},
        {L"Default", CR_INVALID, false},  // theme ids match case and all
    };
    SStylePoolMgr& styles = SUiContext::Current()->Styles();
    // The application may have pools of its own on the stack, so the checks compare with this
    // count instead of a fixed number.
    const size_t before = styles.StackSize();
    for (const Case& c : cases) {
        // Names the case by its index in the array, since the theme is a wide string.
        SCOPED_TRACE(testing::Message() << static_cast<int>(&c - cases));
        // Set before the dialog opens, because the mask picks up its colour when it is created.
        DialogThemeName = c.theme;
        TestDlg d("D", nullptr);
        d.onUp = [&](TestDlg& dlg) {
            SWindow* bg = dlg.GetMaskWnd()->FindChildByName(L"bg_mask");
            ASSERT_NE(bg, nullptr);
            EXPECT_EQ(bg->GetStyle().m_crBkgnd, c.colour);
            // Only the mask's own pool is on the stack (the test layout has no
            // theme block), and only when it got classes.
            EXPECT_EQ(styles.StackSize(), before + (c.pooled ? 1 : 0));
            dlg.EndDialog(1);
        };
        EXPECT_EQ(d.DoModal(main.m_hWnd), 1);
        EXPECT_EQ(styles.StackSize(), before);
    }
    // The theme name is a global; later tests expect the default one again.
    DialogThemeName = L"default";
}

// 144 dpi is 1.5 times the standard 96, so the scale becomes 150 with dp layouts and stays 100
// with px ones. The unit is set before either window is created. SDlgBase is tested through a
// modal loop and SDlgBaseWnd, the mask's type, as a plain window.
TEST_F(DlgStackTest, BothBasesFollowADpiChangeOnlyWithDpLayouts)
{
    for (LayoutUnit unit : {LayoutUnit::px, LayoutUnit::dp}) {
        SCOPED_TRACE(unit == LayoutUnit::dp ? "dp" : "px");
        SLayoutSize::SetDefaultUnit(unit);
        const int expected = unit == LayoutUnit::dp ? 150 : 100;
        TestDlg d("D", nullptr);
        int scale = 0;
        d.onUp = [&](TestDlg& dlg) {
            // The suggested rectangle is the layout's 200 x 100 enlarged by the same 1.5: 300 x
            // 150.
            RECT suggested{100, 100, 400, 250};
            dlg.SendMessage(WM_DPICHANGED, MAKEWPARAM(144, 144), reinterpret_cast<LPARAM>(&suggested));
            scale = dlg.GetScale();
            dlg.EndDialog(1);
        };
        d.DoModal(nullptr);
        EXPECT_EQ(scale, expected);

        SDlgBaseWnd wnd(L"LAYOUT:dlg_test_owner");
        ASSERT_TRUE(wnd.Create(nullptr, WS_POPUP, 0, 0, 0, 200, 100));
        RECT suggested{0, 0, 300, 150};
        wnd.SendMessage(WM_DPICHANGED, MAKEWPARAM(144, 144), reinterpret_cast<LPARAM>(&suggested));
        EXPECT_EQ(wnd.GetScale(), expected);
    }
    // The default unit is static and would otherwise carry over into the following tests.
    SLayoutSize::SetDefaultUnit(LayoutUnit::px);
}

TEST_F(DlgStackTest, AHiddenParentGetsNoMask)
{
    OwnerWnd hidden;
    ASSERT_TRUE(hidden.Open(10, 10, 100, 100, false));
    TestDlg d("D", nullptr);
    d.onUp = [&](TestDlg& dlg) {
        EXPECT_EQ(dlg.GetMaskWnd(), nullptr);
        // Without a mask between them, the parent itself owns the dialog.
        EXPECT_EQ(OwnerOf(dlg.m_hWnd), hidden.m_hWnd);
        dlg.EndDialog(2);
    };
    EXPECT_EQ(d.DoModal(hidden.m_hWnd), 2);
    TestDlg e("E", nullptr);
    e.onUp = [](TestDlg& dlg) {
        EXPECT_EQ(dlg.GetMaskWnd(), nullptr);
        // The desktop counts as no parent at all: no mask and no owner, unlike the hidden window
        // above.
        EXPECT_EQ(OwnerOf(dlg.m_hWnd), nullptr);
        dlg.EndDialog(1);
    };
    EXPECT_EQ(e.DoModal(::GetDesktopWindow()), 1);
}

TEST_F(DlgStackTest, TheMaskFollowsAParentThatMoves)
{
    TestDlg d("D", nullptr);
    bool followed = false;
    d.onUp = [&](TestDlg& dlg) {
        main.SetWindowPos(nullptr, 160, 120, 400, 300, SWP_NOZORDER | SWP_NOACTIVATE);
        // The new position less the 7 px border of an opaque parent: 160-7=153 and 120-7=113; on
        // the far side 160+400+7=567 and 120+300+7=427.
        const RECT want{153, 113, 567, 427};
        // The mask is moved by a timer of the dialog, not by SetWindowPos itself, so messages must
        // be pumped before it catches up.
        followed = PumpUntil(
            [&] {
                const RECT rc = RectOf(dlg.GetMaskWnd()->m_hWnd);
                return ::EqualRect(&rc, &want) != FALSE;
            },
            3000);
        dlg.EndDialog(1);
    };
    EXPECT_EQ(d.DoModal(main.m_hWnd), 1);
    EXPECT_TRUE(followed);
}

TEST_F(DlgStackTest, MessagesGoToEveryPartAndOnToTheKit)
{
    // Records each message with its wParam and the part's tag in one number: wParam 4 seen by part
    // 1 becomes 4*10+1=41. It returns FALSE so that the message also reaches the next part.
    struct RecordingPart : SWindow {
        std::vector<std::pair<UINT, WPARAM>>* seen;
        int tag;
        BOOL ProcessSwndMessage(UINT uMsg, WPARAM wParam, LPARAM, LRESULT& lResult) override
        {
            // kUp lies above WM_USER as well, but TestDlg's own map handles it before chaining to
            // the base, so the parts don't see it and it is absent from the expected list.
            if (uMsg == WM_COMMAND || uMsg == WM_TIMER || uMsg == WM_COPYDATA || uMsg >= WM_USER) {
                seen->push_back({uMsg, wParam * 10 + tag});
            }
            lResult = 0;
            return FALSE;
        }
    };
    std::vector<std::pair<UINT, WPARAM>> seen;
    RecordingPart p1, p2;
    p1.seen = p2.seen = &seen;
    p1.tag = 1;
    p2.tag = 2;
    TestDlg d("D", nullptr);
    // The list holds plain pointers, so p1 and p2 are declared before the dialog and outlive it.
    d.Parts() = {&p1, &p2};
    d.onUp = [&](TestDlg& dlg) {
        dlg.SendMessage(WM_COMMAND, MAKEWPARAM(4, 0), 0);
        dlg.SendMessage(WM_USER + 7, 3, 0);
        dlg.SendMessage(WM_TIMER, 42, 0);
        // The mask follower is the dialog's own timer.
        dlg.SendMessage(WM_TIMER, SDlgBase::kMaskFollowTimerId, 0);
        // Not a forwarded message: the kit's close rule ends the dialog.
        dlg.SendMessage(WM_CLOSE);
    };
    EXPECT_EQ(d.DoModal(main.m_hWnd), IDCANCEL);
    // Each message reaches both parts, in list order, before the next one is sent. The follower's
    // timer is missing because the dialog keeps it to itself.
    const std::vector<std::pair<UINT, WPARAM>> expected = {{WM_COMMAND, 41},  {WM_COMMAND, 42}, {WM_USER + 7, 31},
                                                           {WM_USER + 7, 32}, {WM_TIMER, 421},  {WM_TIMER, 422}};
    EXPECT_EQ(seen, expected);
}

// The height alone decides whether the window is refitted. If it is below the minimum, both sides
// are raised to at least 300 x 200 and then capped by the new resolution: 200 x 100 becomes 300 x
// 200, or 250 x 150 on a 250 x 150 screen. At 200 x 250 the height suffices, so the narrow width
// is kept.
TEST_F(DlgStackTest, ADisplayChangeRefitsAWindowLowerThanItsMinimum)
{
    struct Case {
        const char* name;
        SIZE before;
        SIZE resolution;
        SIZE after;
    };
    // The test layout's minimum size is 300 x 200.
    const std::vector<Case> cases = {
        {"low and narrow", {200, 100}, {1024, 768}, {300, 200}},
        {"low but wide", {500, 100}, {1024, 768}, {500, 200}},
        {"tall enough but narrow: left alone", {200, 250}, {1024, 768}, {200, 250}},
        {"capped by the new resolution", {200, 100}, {250, 150}, {250, 150}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestDlg d("D", nullptr);
        SIZE got{};
        d.onUp = [&](TestDlg& dlg) {
            dlg.MoveWindow(50, 60, c.before.cx, c.before.cy);
            // The new resolution travels in lParam, width in the low word and height in the high
            // word, so the test can claim any screen size without changing the real one.
            dlg.SendMessage(WM_DISPLAYCHANGE, 32, MAKELPARAM(c.resolution.cx, c.resolution.cy));
            const RECT rc = RectOf(dlg.m_hWnd);
            // Only the size may change; the top left corner stays where MoveWindow put it.
            EXPECT_EQ(rc.left, 50);
            EXPECT_EQ(rc.top, 60);
            got = SIZE{rc.right - rc.left, rc.bottom - rc.top};
            dlg.EndDialog(1);
        };
        d.DoModal(nullptr);
        EXPECT_EQ(got.cx, c.after.cx);
        EXPECT_EQ(got.cy, c.after.cy);
    }
}

}  // namespace
