/*
 * Exercises the host window without a layout: frame callbacks, timers, the scale message and the
 * minimum size. TimerHost records what its overrides and message map receive, and the tests
 * compare those lists with what they set off. Timer tests start real timers and pump messages
 * until enough ticks have come in, while scale and size messages are sent directly and checked at
 * once. Frame, control and host timers share one window, so much of the checking is that none
 * turns up in another's list.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include <utility>
#include <vector>

#include "tests/kit/host/HostTestUtil.h"
#include "kit/host/SHostWnd.h"

namespace {

using namespace SOUI;

class TimerHost : public SHostWnd {
public:
    std::vector<std::pair<DWORD, UINT>> controlTimers;
    std::vector<UINT_PTR> hostTimers;
    std::vector<WPARAM> scaleSeen;
    std::vector<int> scaleChanges;

protected:
    void OnControlTimer(DWORD swnd, UINT id) override { controlTimers.push_back({swnd, id}); }
    void OnScaleChanged(int scale) override { scaleChanges.push_back(scale); }
    void OnTimer(UINT_PTR id) { hostTimers.push_back(id); }
    LRESULT OnScaleMsg(UINT, WPARAM w, LPARAM)
    {
        scaleSeen.push_back(w);
        return 0;
    }
    // OnTimer stands ahead of the chained base map, so any timer message that gets as far as this
    // map is recorded. The scale handler stands after the chain, so it runs only if the base map
    // lets the message go on.
    BEGIN_MSG_MAP_EX(TimerHost)
    MSG_WM_TIMER(OnTimer)
    CHAIN_MSG_MAP(SHostWnd)
    MESSAGE_HANDLER_EX(UM_SETSCALE, OnScaleMsg)
    END_MSG_MAP()
};

struct Frames : ITimelineHandler {
    int frames = 0;
    // The count starts at 1 on the first frame, so -1 never matches and the handler stays
    // registered.
    int stopAfter = -1;
    SHostWnd* host = nullptr;
    void OnNextFrame() override
    {
        ++frames;
        if (frames == stopAfter) host->UnregisterTimelineHandler(this);
    }
};

TEST(SHostWnd, TimelineCallsEveryHandlerUntilItUnregisters)
{
    TimerHost host;
    ASSERT_NE(host.Create(), nullptr);
    Frames a, b;
    a.host = b.host = &host;
    b.stopAfter = 3;
    EXPECT_TRUE(host.RegisterTimelineHandler(&a));
    EXPECT_TRUE(host.RegisterTimelineHandler(&a));  // one entry
    EXPECT_TRUE(host.RegisterTimelineHandler(&b));
    // The wait runs on to six frames of a, well past the third, so b has the chance to be called
    // again if removing itself inside a frame had failed.
    ASSERT_TRUE(kit_test::PumpUntil([&] { return a.frames >= 6; }));
    EXPECT_EQ(b.frames, 3);  // stopped itself from inside a frame
    EXPECT_TRUE(host.UnregisterTimelineHandler(&a));
    // The handler was registered twice but a single removal took it out, which shows that it had
    // one entry.
    EXPECT_FALSE(host.UnregisterTimelineHandler(&a));
    const int seen = a.frames;
    // No handler left: the frame timer is gone, so a host timer posted now is
    // all that arrives.
    host.SetTimer(50, 30);
    ASSERT_TRUE(kit_test::PumpUntil([&] { return !host.hostTimers.empty(); }));
    host.KillTimer(50);
    EXPECT_EQ(a.frames, seen);
    // The frame timer never showed in the host's own map.
    for (UINT_PTR t : host.hostTimers) EXPECT_EQ(t, 50u);
}

TEST(SHostWnd, ControlTimersAreKeptApartFromHostTimers)
{
    TimerHost host;
    ASSERT_NE(host.Create(), nullptr);
    struct Row {
        DWORD swnd;
        UINT id;
    };
    // Packing must be reversible at the edges: a control number of 0xFFFFFF, a timer id of 0, and
    // 127, the last id before the refused 128.
    const Row rows[] = {{1, 89}, {7, 110}, {0xFFFFFF, 0}, {42, 127}};
    for (const Row& r : rows) {
        DWORD swnd = 0;
        UINT id = 0;
        const UINT_PTR packed = SHostWnd::MakeControlTimerId(r.swnd, r.id);
        EXPECT_TRUE(packed & CSimpleWnd::kKitTimerBit);
        EXPECT_NE(packed, SHostWnd::kTimelineTimerId);
        ASSERT_TRUE(SHostWnd::SplitControlTimerId(packed, &swnd, &id));
        EXPECT_EQ(swnd, r.swnd);
        EXPECT_EQ(id, r.id);
    }
    DWORD swnd = 0;
    UINT id = 0;
    EXPECT_FALSE(SHostWnd::SplitControlTimerId(2022072717u, &swnd, &id));  // an application id
    EXPECT_FALSE(SHostWnd::SplitControlTimerId(SHostWnd::kTimelineTimerId, &swnd, &id));
    EXPECT_FALSE(host.SetControlTimer(0, 1, 10));    // no control
    EXPECT_FALSE(host.SetControlTimer(3, 128, 10));  // id out of range

    // The same control id on two controls, and a host timer with that number.
    ASSERT_TRUE(host.SetControlTimer(3, 89, 1));
    ASSERT_TRUE(host.SetControlTimer(4, 89, 1));
    ASSERT_TRUE(host.SetTimer(89, 1));
    // True once the given control has had its timer 89. The number is the same for both controls,
    // so the window is what tells them apart.
    auto has = [&](DWORD s) {
        for (auto& t : host.controlTimers)
            if (t.first == s && t.second == 89) return true;
        return false;
    };
    ASSERT_TRUE(kit_test::PumpUntil([&] { return has(3) && has(4) && !host.hostTimers.empty(); }));
    host.KillControlTimer(3, 89);
    host.KillControlTimer(4, 89);
    host.KillTimer(89);
    // A control timer that leaked into the host's map would carry its packed id, not 89.
    for (UINT_PTR t : host.hostTimers) EXPECT_EQ(t, 89u);
}

TEST(SHostWnd, SetScaleMessageUpdatesTheScaleAndStillReachesTheMap)
{
    TimerHost host;
    ASSERT_NE(host.Create(), nullptr);
    EXPECT_EQ(host.GetScale(), 100);
    host.SendMessage(UM_SETSCALE, 150);
    host.SendMessage(UM_SETSCALE, 150);  // no change the second time
    host.SendMessage(UM_SETSCALE, 0);    // ignored
    EXPECT_EQ(host.GetScale(), 150);
    // Three messages give one change: the second 150 equals the current scale and 0 is not taken.
    // The message map still sees each of them.
    EXPECT_EQ(host.scaleChanges, std::vector<int>{150});
    const std::vector<WPARAM> seen = {150, 150, 0};
    EXPECT_EQ(host.scaleSeen, seen);
    EXPECT_EQ(UM_SETSCALE, 2024u);
    EXPECT_EQ(UM_SETLANGUAGE, 2025u);
}

TEST(SHostWnd, MinimumSizeLimitsTracking)
{
    SHostWnd host;
    ASSERT_NE(host.Create(nullptr, WS_POPUP | WS_THICKFRAME, 0, 0, 0, 1200, 800), nullptr);
    MINMAXINFO mmi{};
    host.SendMessage(WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&mmi));
    const LONG defaultMinX = mmi.ptMinTrackSize.x;
    host.SetMinSize(SIZE{1020, 670});
    // Clears the structure so that the next values come from the second message and not from the
    // first.
    mmi = MINMAXINFO{};
    host.SendMessage(WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&mmi));
    // The minimum is given for the client area, so the expected window size is 1020 by 670 plus
    // the frame that the window's styles add.
    RECT frame{0, 0, 1020, 670};
    ::AdjustWindowRectEx(&frame, host.GetStyle(), FALSE, host.GetExStyle());
    EXPECT_EQ(mmi.ptMinTrackSize.x, frame.right - frame.left);
    EXPECT_EQ(mmi.ptMinTrackSize.y, frame.bottom - frame.top);
    EXPECT_NE(mmi.ptMinTrackSize.x, defaultMinX);
    // Sizing below it is refused by the system.
    host.SetWindowPos(nullptr, 0, 0, 300, 200, SWP_NOZORDER | SWP_NOMOVE);
    RECT rc{};
    host.GetWindowRect(&rc);
    EXPECT_GE(rc.right - rc.left, frame.right - frame.left);
}

}  // namespace
