/*
 * Runs real modal SHostDialog loops and checks how they end, nest and treat their owner.
 * StepDialog is the driver: its init handler posts kStep, each such message runs the next function
 * in steps, and a step that wants a successor calls Go to post another. Because the steps run from
 * the message loop, they act while DoModal is still on the stack, and the tests compare its return
 * value and the recorded flags afterwards. A dialog whose steps never end it would keep DoModal
 * from returning.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/kit/host/HostTestUtil.h"
#include "kit/host/SHostDialog.h"

namespace {

using SOUI::IMessageFilter;
using SOUI::SHostDialog;
using SOUI::SMessageLoop;

constexpr UINT kStep = WM_APP + 41;

// A dialog that runs its steps one per posted message once it is up.
class StepDialog : public SHostDialog {
public:
    using Step = std::function<void(StepDialog&)>;
    // Filled before DoModal and run in order. The lambdas may capture the test's locals by
    // reference, as DoModal returns before those go out of scope.
    std::vector<Step> steps;
    // Optional hook that runs inside WM_INITDIALOG, before the first step is posted.
    std::function<void(StepDialog&)> atInit;
    size_t next = 0;
    // The two flags below start at the values that make the tests fail, so a dialog that never
    // reached its first step is noticed.
    bool visibleAtFirstStep = false;
    bool ownerEnabledAtFirstStep = true;
    HWND owner = nullptr;
    std::vector<UINT_PTR> timers;

    using SHostDialog::OnControlCommand;
    // Posts rather than sends, so the next step starts from the loop after the current one has
    // returned, unless the current step runs a loop of its own.
    void Go() { PostMessage(kStep); }

protected:
    BOOL OnInitDialog(HWND, LPARAM)
    {
        if (atInit) atInit(*this);
        // The hook may already have destroyed the window, and posting needs a live handle to reach
        // OnStep.
        if (IsWindow()) Go();
        return TRUE;
    }
    LRESULT OnStep(UINT, WPARAM, LPARAM)
    {
        // Sampled only on the first step, before that step can change or end anything.
        if (next == 0) {
            visibleAtFirstStep = IsWindowVisible() != FALSE;
            ownerEnabledAtFirstStep = owner ? ::IsWindowEnabled(owner) != FALSE : true;
        }
        // The index moves on before the step is called. A step that opens a nested loop can thus
        // receive another kStep without running itself again, and messages beyond the last step do
        // nothing.
        if (next < steps.size()) steps[next++](*this);
        return 0;
    }
    void OnTimer(UINT_PTR id) { timers.push_back(id); }
    // The test's handlers come first and everything else is chained to SHostDialog, which keeps
    // its own closing and painting behaviour in play.
    BEGIN_MSG_MAP_EX(StepDialog)
    MSG_WM_INITDIALOG(OnInitDialog)
    MSG_WM_TIMER(OnTimer)
    MESSAGE_HANDLER_EX(kStep, OnStep)
    CHAIN_MSG_MAP(SHostDialog)
    END_MSG_MAP()
};

// One row of the table: the steps to run and the value DoModal must return, with the name used as
// failure text.
struct EndCase {
    const char* name;
    std::vector<StepDialog::Step> steps;
    INT_PTR expected;
};

TEST(SHostDialog, EndingRules)
{
    const std::vector<EndCase> cases = {
        {"WM_CLOSE gives 2", {[](StepDialog& d) { d.PostMessage(WM_CLOSE); }}, 2},
        {"destroyed without a result gives 8", {[](StepDialog& d) { d.DestroyWindow(); }}, 8},
        {"the first result wins",
         {[](StepDialog& d) {
             // Three endings compete here, and 5 must survive both the later EndDialog and the
             // close message still waiting in the queue.
             d.EndDialog(5);
             d.EndDialog(7);
             d.PostMessage(WM_CLOSE);
         }},
         5},
        {"close after a result keeps the result",
         {[](StepDialog& d) {
             d.EndDialog(100);
             // Sent, not posted, so the close is handled right here, between setting the result
             // 100 and destroying the window.
             d.SendMessage(WM_CLOSE);
             d.DestroyWindow();
         }},
         100},
        {"control id 1", {[](StepDialog& d) { EXPECT_TRUE(d.OnControlCommand(IDOK)); }}, 1},
        {"control id 2", {[](StepDialog& d) { EXPECT_TRUE(d.OnControlCommand(IDCANCEL)); }}, 2},
        {"control id 8", {[](StepDialog& d) { EXPECT_TRUE(d.OnControlCommand(IDCLOSE)); }}, 8},
        {"other control ids do not end it",
         {[](StepDialog& d) {
              EXPECT_FALSE(d.OnControlCommand(3));
              EXPECT_FALSE(d.OnControlCommand(100));
              // Nothing has ended the dialog, so the step has to ask for its successor, where
              // HasResult confirms that no result was stored.
              d.Go();
          },
          [](StepDialog& d) {
              EXPECT_FALSE(d.HasResult());
              d.EndDialog(4);
          }},
         4},
    };
    for (const EndCase& c : cases) {
        // A fresh dialog for each row, since next is never reset and old results must not carry
        // over.
        StepDialog dlg;
        dlg.steps = c.steps;
        EXPECT_EQ(dlg.DoModal(nullptr), c.expected) << c.name;
        EXPECT_TRUE(dlg.visibleAtFirstStep) << c.name;
        EXPECT_FALSE(dlg.IsWindow()) << c.name;
        EXPECT_FALSE(dlg.IsModal()) << c.name;
    }
}

TEST(SHostDialog, EndDialogDuringInitDialogReturnsWithoutShowingOrLooping)
{
    StepDialog dlg;
    bool stepRan = false;
    dlg.atInit = [](StepDialog& d) { d.EndDialog(6); };
    dlg.steps = {[&](StepDialog&) { stepRan = true; }};
    EXPECT_EQ(dlg.DoModal(nullptr), 6);
    EXPECT_FALSE(stepRan);
    // The condition never holds, so this merely gives messages left in the queue a chance to be
    // dispatched.
    kit_test::PumpUntil([] { return false; }, 0);  // the posted step finds no window
    EXPECT_FALSE(stepRan);
}

TEST(SHostDialog, OwnerIsDisabledWhileModalAndEnabledAfter)
{
    StepDialog ownerWnd;  // any host will do as owner
    ASSERT_NE(ownerWnd.Create(nullptr, WS_POPUP, 0, 0, 0, 50, 50), nullptr);
    StepDialog dlg;
    // Needed for the check at the first step: with a null owner the flag would simply be set to
    // true.
    dlg.owner = ownerWnd.m_hWnd;
    dlg.steps = {[](StepDialog& d) {
        EXPECT_EQ(d.GetOwner(), d.owner);
        d.EndDialog(1);
    }};
    EXPECT_EQ(dlg.DoModal(ownerWnd.m_hWnd), 1);
    EXPECT_FALSE(dlg.ownerEnabledAtFirstStep);
    EXPECT_TRUE(::IsWindowEnabled(ownerWnd.m_hWnd));

    // An owner that was disabled before stays disabled: someone else owns that state.
    ::EnableWindow(ownerWnd.m_hWnd, FALSE);
    StepDialog dlg2;
    dlg2.steps = {[](StepDialog& d) { d.EndDialog(2); }};
    EXPECT_EQ(dlg2.DoModal(ownerWnd.m_hWnd), 2);
    EXPECT_FALSE(::IsWindowEnabled(ownerWnd.m_hWnd));
    ownerWnd.DestroyWindow();
}

TEST(SHostDialog, NestedDialogsUnwindFromTheInsideAndAnOuterEndWaitsForItsLoop)
{
    // The call stack grows a, b, c, as each dialog's step opens the next one. c ends with 3, b
    // with 4, and a returns the 11 it was given while c was running.
    StepDialog a, b, c;
    std::vector<std::string> order;
    INT_PTR rb = 0, rc = 0;
    bool aAliveWhileBRan = false;
    c.steps = {[&](StepDialog& d) {
                   a.EndDialog(11);  // outer: takes effect when a's loop runs again
                   EXPECT_TRUE(a.IsWindow());
                   // c is still running although a has been ended, so it posts its own second step
                   // to prove that its loop goes on.
                   d.Go();
               },
               [&](StepDialog& d) {
                   // The outer windows are still served by the innermost loop.
                   EXPECT_EQ(::SendMessageW(a.m_hWnd, WM_NULL, 0, 0), 0);
                   d.EndDialog(3);
               }};
    b.steps = {[&](StepDialog& d) {
                   rc = c.DoModal(d.m_hWnd);
                   order.push_back("c returned");
                   // Sampled after c has returned but before b ends: a has a result by now, yet
                   // its window and modal state must last until its own loop gets control.
                   aAliveWhileBRan = a.IsWindow() && a.IsModal();
                   d.Go();
               },
               [&](StepDialog& d) { d.EndDialog(4); }};
    a.steps = {[&](StepDialog& d) {
        rb = b.DoModal(d.m_hWnd);
        order.push_back("b returned");
    }};
    const INT_PTR ra = a.DoModal(nullptr);
    order.push_back("a returned");
    EXPECT_EQ(rc, 3);
    EXPECT_EQ(rb, 4);
    EXPECT_EQ(ra, 11);
    EXPECT_TRUE(aAliveWhileBRan);
    const std::vector<std::string> expected = {"c returned", "b returned", "a returned"};
    EXPECT_EQ(order, expected);
}

// Counts step messages passing through a loop and returns FALSE, so they are still dispatched and
// the steps still run.
struct CountingFilter : IMessageFilter {
    int count = 0;
    BOOL FilterMessage(MSG* m) override
    {
        if (m->message == kStep) ++count;
        return FALSE;
    }
};

TEST(SHostDialog, GetMsgLoopIsTheDialogsOwnLoopWhileModal)
{
    StepDialog dlg;
    CountingFilter filter;
    SMessageLoop* during = nullptr;
    EXPECT_EQ(dlg.GetMsgLoop(), SMessageLoop::MainLoop());
    dlg.steps = {[&](StepDialog& d) {
                     during = d.GetMsgLoop();
                     // Added while the first step's message is already being dispatched, so that
                     // one is not counted. Only the message posted by Go below passes the filter,
                     // giving 1.
                     during->AddMessageFilter(&filter);
                     d.Go();
                 },
                 [&](StepDialog& d) {
                     // Taken out before the dialog ends, while the loop it was added to still
                     // exists.
                     during->RemoveMessageFilter(&filter);
                     d.EndDialog(1);
                 }};
    EXPECT_EQ(dlg.DoModal(nullptr), 1);
    EXPECT_NE(during, SMessageLoop::MainLoop());
    EXPECT_EQ(filter.count, 1);  // the second step's message went through it
    EXPECT_EQ(dlg.GetMsgLoop(), SMessageLoop::MainLoop());
}

TEST(SHostDialog, HostTimersReachTheDialogMapUnchanged)
{
    StepDialog dlg;
    dlg.steps = {[](StepDialog& d) {
        d.SetTimer(60, 0);
        d.SetTimer(2022072717u, 1);
        // Pumps from within the step, so the timer messages reach OnTimer while the dialog is
        // still modal and this step has not returned.
        EXPECT_TRUE(kit_test::PumpUntil([&] { return d.timers.size() >= 2; }));
        d.KillTimer(60);
        d.KillTimer(2022072717u);
        d.EndDialog(1);
    }};
    EXPECT_EQ(dlg.DoModal(nullptr), 1);
    ASSERT_GE(dlg.timers.size(), 2u);
    bool saw60 = false, sawMask = false;
    // Either timer can fire repeatedly, so the ids are searched for instead of being expected in a
    // fixed order.
    for (UINT_PTR t : dlg.timers) {
        saw60 |= t == 60;
        sawMask |= t == 2022072717u;
    }
    EXPECT_TRUE(saw60);
    EXPECT_TRUE(sawMask);
}

TEST(SHostDialog, WmQuitWhileModalEndsTheDialogAndReachesTheLoopBelow)
{
    StepDialog dlg;
    // Leaves the dialog without a result of its own, so DoModal has to report IDCLOSE, while the
    // quit code 5 must travel on to the outer loop.
    dlg.steps = {[](StepDialog&) { ::PostQuitMessage(5); }};
    // Run inside an outer loop, as the application does.
    SMessageLoop outer;
    INT_PTR result = 0;
    StepDialog starter;
    ASSERT_NE(starter.Create(nullptr, WS_POPUP, 0, 0, 0, 10, 10), nullptr);
    starter.steps = {[&](StepDialog&) { result = dlg.DoModal(nullptr); }};
    // Queued before the outer loop starts, so DoModal is called from a message that loop
    // dispatches and is truly nested in it.
    starter.Go();
    EXPECT_EQ(outer.Run(), 5);
    EXPECT_EQ(result, IDCLOSE);
    starter.DestroyWindow();
}

}  // namespace
