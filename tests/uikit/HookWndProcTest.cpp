// The hook on windows of this process: filters run inside the window
// procedure, around the procedure the window had.
#include "uikit/Share/CHookWndProc/CHookWndProc.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// WM_APP starts the range set aside for application messages, so what Windows sends by itself does
// not match and stays out of the trace.
constexpr UINT kProbe = WM_APP + 5;
// Differs from the 0 and 1 the filters return and from the 0 DefWindowProcW gives an unknown
// message, so 4242 proves that the answer came from OwnProc.
constexpr LRESULT kOwnResult = 4242;

// A window procedure gets no fixture pointer, so the running test lends its trace here. OwnProc
// checks for null because TearDown clears it.
std::vector<std::string>* g_trace = nullptr;

LRESULT CALLBACK OwnProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == kProbe) {
        if (g_trace) g_trace->push_back("own");
        return kOwnResult;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

class LocalHookTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        WNDCLASSW wc{};
        wc.lpfnWndProc = OwnProc;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = L"OvHookLocalTest";
        // The class is not unregistered, so later tests in the same process fail here while the
        // class stays usable; the window check below is what counts.
        RegisterClassW(&wc);
        window_ = CreateWindowExW(0, wc.lpszClassName, L"", WS_OVERLAPPED, 0, 0, 10, 10, nullptr, nullptr, wc.hInstance,
                                  nullptr);
        ASSERT_NE(window_, nullptr);
        g_trace = &trace_;
    }
    void TearDown() override
    {
        // Cleared first because DestroyWindow sends messages into OwnProc, and trace_ dies with
        // the fixture.
        g_trace = nullptr;
        if (IsWindow(window_)) DestroyWindow(window_);
    }

    // The filter records probes alone but returns result for every message: 1 lets the next
    // object's filter run, 0 ends the phase. It captures this, so a hook holding it must not
    // outlive the fixture.
    HookFilter Recorder(std::string name, int64_t result = 1)
    {
        return [this, name, result](HWND window, uint32_t message, uint64_t wParam, int64_t lParam) -> int64_t {
            if (message == kProbe) {
                EXPECT_EQ(window, window_);
                EXPECT_EQ(wParam, 11u);
                EXPECT_EQ(lParam, -7);
                trace_.push_back(name);
            }
            return result;
        };
    }
    LRESULT Probe() { return SendMessageW(window_, kProbe, 11, -7); }
    WNDPROC CurrentProc() { return reinterpret_cast<WNDPROC>(GetWindowLongPtrW(window_, GWLP_WNDPROC)); }

    HWND window_ = nullptr;
    std::vector<std::string> trace_;
};

TEST_F(LocalHookTest, FiltersRunAroundTheOwnProcedureAndNeverChangeItsResult)
{
    CHookWndProc hook;
    ASSERT_EQ(hook.Hook(window_, Recorder("pre", 0), Recorder("post", 0)), 0);
    EXPECT_EQ(hook.HookedWindow(), window_);
    EXPECT_EQ(Probe(), kOwnResult);
    EXPECT_EQ(trace_, (std::vector<std::string>{"pre", "own", "post"}));

    // Empty filters are skipped.
    trace_.clear();
    // Hooking again with the same object replaces both filters instead of adding to them: the
    // earlier pre and post no longer run.
    ASSERT_EQ(hook.Hook(window_, {}, Recorder("post2")), 0);
    EXPECT_EQ(Probe(), kOwnResult);
    EXPECT_EQ(trace_, (std::vector<std::string>{"own", "post2"}));
}

TEST_F(LocalHookTest, PreFilterReturningZeroEndsOnlyThePrePhase)
{
    auto first = std::make_unique<CHookWndProc>();
    auto second = std::make_unique<CHookWndProc>();
    // Filters run in the order of the objects' identity.
    if (std::less<CHookWndProc*>()(second.get(), first.get())) std::swap(first, second);
    // Both filters of first return 0, so pre2 and post2 are skipped, but the window's own
    // procedure and post1 still run.
    ASSERT_EQ(first->Hook(window_, Recorder("pre1", 0), Recorder("post1", 0)), 0);
    ASSERT_EQ(second->Hook(window_, Recorder("pre2"), Recorder("post2")), 0);
    EXPECT_EQ(Probe(), kOwnResult);
    EXPECT_EQ(trace_, (std::vector<std::string>{"pre1", "own", "post1"}));

    trace_.clear();
    ASSERT_EQ(first->Hook(window_, Recorder("pre1"), Recorder("post1")), 0);
    EXPECT_EQ(Probe(), kOwnResult);
    EXPECT_EQ(trace_, (std::vector<std::string>{"pre1", "pre2", "own", "post1", "post2"}));
}

TEST_F(LocalHookTest, WindowIsSubclassedOnceAndRestoredByTheLastUnhook)
{
    const WNDPROC own = CurrentProc();
    CHookWndProc a;
    CHookWndProc b;
    ASSERT_EQ(a.Hook(window_, Recorder("a"), {}), 0);
    const WNDPROC hooked = CurrentProc();
    EXPECT_NE(hooked, own);
    // A second object on the same window adds its filters without replacing the procedure again,
    // so the objects can unhook in either order.
    ASSERT_EQ(b.Hook(window_, Recorder("b"), {}), 0);
    EXPECT_EQ(CurrentProc(), hooked);

    EXPECT_EQ(a.UnHook(), 0);
    EXPECT_EQ(CurrentProc(), hooked);
    EXPECT_EQ(Probe(), kOwnResult);
    EXPECT_EQ(trace_, (std::vector<std::string>{"b", "own"}));

    EXPECT_EQ(b.UnHook(), 0);
    EXPECT_EQ(CurrentProc(), own);
    EXPECT_EQ(b.HookedWindow(), nullptr);
    trace_.clear();
    EXPECT_EQ(Probe(), kOwnResult);
    EXPECT_EQ(trace_, (std::vector<std::string>{"own"}));
    EXPECT_EQ(b.UnHook(), -1);  // no window left to unhook
}

TEST_F(LocalHookTest, FilterThatUnhooksItsOwnObjectStillSeesThePostPhase)
{
    const WNDPROC own = CurrentProc();
    CHookWndProc hook;
    HookFilter pre = [&](HWND, uint32_t message, uint64_t, int64_t) -> int64_t {
        if (message == kProbe) {
            trace_.push_back("pre");
            // Unhooks while this very message is being dispatched. The post filter must still run
            // for it, and the next probe reaches OwnProc alone.
            hook.UnHook();
        }
        return 1;
    };
    ASSERT_EQ(hook.Hook(window_, pre, Recorder("post")), 0);
    EXPECT_EQ(Probe(), kOwnResult);
    EXPECT_EQ(trace_, (std::vector<std::string>{"pre", "own", "post"}));
    EXPECT_EQ(CurrentProc(), own);
    trace_.clear();
    Probe();
    EXPECT_EQ(trace_, (std::vector<std::string>{"own"}));
}

TEST_F(LocalHookTest, WindowsWithoutAnOwningThreadAreRefused)
{
    CHookWndProc hook;
    EXPECT_EQ(hook.Hook(nullptr, Recorder("pre"), {}), -1);
    EXPECT_EQ(hook.UnHook(), -1);
    ASSERT_EQ(hook.Hook(window_, Recorder("pre"), Recorder("post")), 0);
    // window_ keeps the stale handle value, so both calls below must notice that the window is
    // gone; TearDown skips it through IsWindow.
    DestroyWindow(window_);
    EXPECT_EQ(hook.UnHook(), -1);
    EXPECT_EQ(hook.Hook(window_, Recorder("pre"), {}), -1);
    // The destructor skips the unhook of the gone window.
}

TEST_F(LocalHookTest, AThrowingFilterDoesNotUnwindThroughTheWindowProcedure)
{
    CHookWndProc hook;
    HookFilter thrower = [](HWND, uint32_t message, uint64_t, int64_t) -> int64_t {
        // An exception must not cross the system code between SendMessageW and the window
        // procedure. The throw is contained, and OwnProc and the post filter still run.
        if (message == kProbe) throw std::runtime_error("filter failed");
        return 1;
    };
    ASSERT_EQ(hook.Hook(window_, thrower, Recorder("post")), 0);
    EXPECT_EQ(Probe(), kOwnResult);
    EXPECT_EQ(trace_, (std::vector<std::string>{"own", "post"}));
}

}  // namespace
