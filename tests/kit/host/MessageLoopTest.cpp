/*
 * Checks the message loop: filters, stopping it by Quit or by WM_QUIT, nested loops, and when the
 * modal dialog observer gets its turn. StepWnd drives most tests: each kStep message runs the next
 * function in its list, so code runs from inside a loop's dispatch and can start another loop
 * there. Messages are posted to the thread's real queue, so a test must take out any WM_QUIT it
 * causes, and several confirm with DrainQuit that none is left for the next one.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include <functional>
#include <memory>
#include <vector>

#include "tests/kit/host/HostTestUtil.h"
#include "kit/host/CSimpleWnd.h"
#include "kit/host/ModalDialogHook.h"
#include "kit/host/SMessageLoop.h"

namespace {

using SOUI::CSimpleWnd;
using SOUI::IMessageFilter;
using SOUI::SMessageLoop;

// Lies above the WM_USER to WM_APP - 1 range that OnUser handles, so steps and plain messages
// never mix.
constexpr UINT kStep = WM_APP + 40;

// A window that runs the next queued step each time it gets kStep.
class StepWnd : public CSimpleWnd {
public:
    std::vector<std::function<void()>> steps;
    std::vector<UINT> dispatched;
    size_t next = 0;

    StepWnd() { CreateNative(L"steps", WS_POPUP, 0, 0, 0, 10, 10, nullptr); }
    void Go() { PostMessage(kStep); }

protected:
    LRESULT OnStep(UINT, WPARAM, LPARAM)
    {
        dispatched.push_back(kStep);
        // The index moves on before the step runs. A step may run a nested loop that dispatches
        // another kStep, and that one must find the next function, not the same one again. Extra
        // messages past the end do nothing.
        if (next < steps.size()) steps[next++]();
        return 0;
    }
    LRESULT OnUser(UINT m, WPARAM, LPARAM)
    {
        dispatched.push_back(m);
        return 0;
    }
    BEGIN_MSG_MAP_EX(StepWnd)
    MESSAGE_HANDLER_EX(kStep, OnStep)
    MESSAGE_RANGE_HANDLER_EX(WM_USER, WM_APP - 1, OnUser)
    END_MSG_MAP()
};

struct RecordingFilter : IMessageFilter {
    std::vector<UINT> seen;
    UINT swallow = 0;
    std::function<void()> onFirst;
    BOOL FilterMessage(MSG* m) override
    {
        // WM_NULL carries nothing and is left out, so that the exact lists the tests compare are
        // not upset by one.
        if (m->message == WM_NULL) return FALSE;
        seen.push_back(m->message);
        if (onFirst) {
            // Moves the callback out and clears the member before calling it, so it runs once even
            // if the filter is entered again meanwhile.
            auto f = std::move(onFirst);
            onFirst = nullptr;
            f();
        }
        // The default of 0 equals WM_NULL, which has already returned above, so a filter swallows
        // nothing unless told to.
        return m->message == swallow;
    }
};

TEST(SMessageLoop, FiltersSeeMessagesFirstAndMaySwallowThem)
{
    SMessageLoop loop;
    StepWnd w;
    RecordingFilter f1, f2;
    f2.swallow = WM_USER + 7;
    ASSERT_TRUE(loop.AddMessageFilter(&f1));
    ASSERT_TRUE(loop.AddMessageFilter(&f2));
    ASSERT_TRUE(loop.AddMessageFilter(&f1));  // kept once
    // The first step queues a message to be swallowed, one to be let through, and the step that
    // quits; the queue keeps that order, which the expected lists rely on.
    w.steps = {[&] {
                   w.PostMessage(WM_USER + 7);
                   w.PostMessage(WM_USER + 8);
                   w.PostMessage(kStep);
               },
               [&] { loop.Quit(3); }};
    w.Go();
    EXPECT_EQ(loop.Run(), 3);
    // Both filters saw both messages; the swallowed one was never dispatched.
    const std::vector<UINT> expected = {kStep, WM_USER + 7, WM_USER + 8, kStep};
    EXPECT_EQ(f1.seen, expected);
    EXPECT_EQ(f2.seen.size(), 4u);
    const std::vector<UINT> dispatched = {kStep, WM_USER + 8, kStep};
    EXPECT_EQ(w.dispatched, dispatched);
}

TEST(SMessageLoop, AFilterMayRemoveItselfAndOthersWhileFiltering)
{
    SMessageLoop loop;
    StepWnd w;
    RecordingFilter first, second;
    // Both filters are removed while the first message is still being filtered, so the loop must
    // notice that the second has gone before calling it. The message itself is still dispatched
    // and runs the first step.
    first.onFirst = [&] {
        loop.RemoveMessageFilter(&first);
        loop.RemoveMessageFilter(&second);
    };
    loop.AddMessageFilter(&first);
    loop.AddMessageFilter(&second);
    w.steps = {[&] { w.Go(); }, [&] { loop.Quit(); }};
    w.Go();
    loop.Run();
    EXPECT_EQ(first.seen.size(), 1u);
    EXPECT_TRUE(second.seen.empty());  // removed before its turn
    EXPECT_FALSE(loop.HasMessageFilter(&first));
}

TEST(SMessageLoop, QuitBeforeRunReturnsAtOnceAndWmQuitGivesItsCode)
{
    SMessageLoop loop;
    // A quit asked for before the loop starts is remembered with its code, so Run returns without
    // waiting for a message.
    loop.Quit(9);
    EXPECT_EQ(loop.Run(), 9);
    EXPECT_FALSE(loop.IsRunning());

    ::PostQuitMessage(42);
    EXPECT_EQ(loop.Run(), 42);
    EXPECT_FALSE(kit_test::DrainQuit());  // the outermost loop does not post it again
}

TEST(SMessageLoop, WmQuitInANestedLoopEndsTheLoopsBelowToo)
{
    SMessageLoop outer, inner;
    StepWnd w;
    int innerResult = -1;
    bool outerSawQuitAfterInner = false;
    w.steps = {[&] {
        ::PostQuitMessage(17);
        // The inner loop takes the WM_QUIT and returns 17. The outer one must then end with 17
        // too, but only after this step has run to its end.
        innerResult = inner.Run();
        outerSawQuitAfterInner = true;
    }};
    w.Go();
    EXPECT_EQ(outer.Run(), 17);
    EXPECT_EQ(innerResult, 17);
    EXPECT_TRUE(outerSawQuitAfterInner);
    EXPECT_FALSE(kit_test::DrainQuit());
}

TEST(SMessageLoop, QuitOfAnOuterLoopTakesEffectWhenItRegainsControl)
{
    SMessageLoop outer, inner;
    StepWnd w;
    std::vector<int> order;
    // The inner loop serves steps two and three although outer was told to quit first. It ends
    // with 2, the first step goes on and adds 100, and then outer returns its waiting 1.
    w.steps = {[&] {
                   outer.Quit(1);  // outer is not innermost: it must wait
                   w.Go();
                   order.push_back(inner.Run());
                   order.push_back(100);  // back in outer's dispatch
               },
               [&] { w.Go(); },  // inner keeps serving messages
               [&] { inner.Quit(2); }};
    w.Go();
    order.push_back(outer.Run());
    const std::vector<int> expected = {2, 100, 1};
    EXPECT_EQ(order, expected);
    EXPECT_EQ(w.next, 3u);
}

}  // namespace

namespace {

// A dialog of nothing, for the modal observer's view of the loop.
class BareDialog : public SOUI::ModalDialog {
public:
    std::vector<std::wstring> Texts() const override { return {}; }
    bool Press(const std::wstring&) override { return false; }
    bool Type(const std::wstring&, const std::wstring&) override { return false; }
    void End(INT_PTR) override {}
};

}  // namespace

// A window that counts the mouse messages it handles; the first takes
// longer than the modal observer's tick.
class MouseWnd : public CSimpleWnd {
public:
    size_t handled = 0;

    MouseWnd() { CreateNative(L"mouse", WS_POPUP, 0, 0, 0, 10, 10, nullptr); }
    void PostClick()
    {
        PostMessage(WM_MOUSEMOVE, 0, MAKELPARAM(5, 5));
        PostMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
        PostMessage(WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
    }

protected:
    LRESULT OnMouse(UINT, WPARAM, LPARAM)
    {
        // Only the first message, the move, is slow: it lasts three ticks, so the observer's turn
        // falls due while the button-down and button-up are still queued.
        if (handled++ == 0) ::Sleep(3 * SOUI::kModalObserverTickMs);
        return 0;
    }
    BEGIN_MSG_MAP_EX(MouseWnd)
    MESSAGE_RANGE_HANDLER_EX(WM_MOUSEFIRST, WM_MOUSELAST, OnMouse)
    END_MSG_MAP()
};

// A test's clicks are posted messages, and a slow one must not let the
// observer look between its button-down and button-up: it is asked again
// only once the whole click was handled.
TEST(SMessageLoop, TheModalObserverLooksOnlyOnceThePostedClickWasHandled)
{
    struct Observer : SOUI::IModalDialogObserver {
        MouseWnd* window = nullptr;
        SMessageLoop* loop = nullptr;
        // How many mouse messages were handled at each call. The first call finds 0 and posts the
        // click; the second must find 3, and a smaller number would mean it came in the middle of
        // the click.
        std::vector<size_t> handledWhenAsked;
        bool OnModalDialog(SOUI::ModalDialog&) override
        {
            handledWhenAsked.push_back(window->handled);
            if (handledWhenAsked.size() == 1) {
                window->PostClick();
                return true;
            }
            loop->Quit(0);
            return false;
        }
    } observer;
    SMessageLoop loop;
    MouseWnd w;
    observer.window = &w;
    observer.loop = &loop;
    SOUI::SetModalDialogObserverForTesting(&observer);
    {
        // The watch lives as long as the loop runs, which gives the observer a dialog to be asked
        // about.
        SOUI::ModalDialogWatch watch(std::make_unique<BareDialog>());
        loop.Run();
    }
    // The observer is a local reached through a process-wide setting, so the setting is cleared
    // before the object dies.
    SOUI::SetModalDialogObserverForTesting(nullptr);
    EXPECT_EQ(observer.handledWhenAsked, (std::vector<size_t>{0, 3}));
}
