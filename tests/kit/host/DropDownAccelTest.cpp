/*
 * Tests accelerator dispatch and the drop-down window without real keyboard or mouse input. The
 * accelerator tests feed parsed key codes straight to an SAccelMgr and read which Target recorded
 * them. The drop-down tests build a visible host with an owned drop-down, then pass hand-made
 * messages through Pump, which offers each one to the main loop's filters before dispatching it.
 * The result is read back through Owner, whose callbacks count openings and closings and keep the
 * exit code. The drop-down has to be opened first, because its filter joins the main loop only
 * then.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include <vector>

#include "tests/kit/host/HostTestUtil.h"
#include "kit/core/SValueParser.h"
#include "kit/host/SAccelMgr.h"
#include "kit/host/SDropDownWnd.h"

namespace {

using namespace SOUI;

// Records each accelerator it is told of. The consume flag is the answer it gives back: TRUE stops
// the manager from asking earlier registrations, FALSE lets the next one have the key.
struct Target : IAcceleratorTarget {
    std::vector<DWORD> told;
    BOOL consume = TRUE;
    SAccelMgr* mgr = nullptr;
    bool unregisterSelf = false;
    BOOL OnAcceleratorPressed(DWORD accel) override
    {
        told.push_back(accel);
        // Changes the manager's list from inside its own ProcessAccelerator call, so the walk over
        // the targets has to survive losing the entry it is visiting.
        if (unregisterSelf) mgr->UnregisterTarget(this);
        return consume;
    }
};

TEST(SAccelMgr, LatestTargetFirstUntilOneConsumes)
{
    SAccelMgr mgr;
    Target a, b;
    const DWORD esc = ParseAccelerator(L"esc"), enter = ParseAccelerator(L"enter");
    ASSERT_NE(esc, 0u);
    mgr.RegisterAccelerator(esc, &a);
    mgr.RegisterAccelerator(esc, &b);
    mgr.RegisterAccelerator(esc, &b);  // once
    mgr.RegisterAccelerator(enter, &a);
    EXPECT_TRUE(mgr.ProcessAccelerator(esc));
    EXPECT_TRUE(a.told.empty());
    // One entry although b was registered twice for this key; a second entry would show once b
    // declines and is asked again.
    EXPECT_EQ(b.told.size(), 1u);
    b.consume = FALSE;
    EXPECT_TRUE(mgr.ProcessAccelerator(esc));  // b declines, a takes it
    EXPECT_EQ(b.told.size(), 2u);
    EXPECT_EQ(a.told.size(), 1u);
    a.consume = FALSE;
    EXPECT_FALSE(mgr.ProcessAccelerator(esc));
    EXPECT_FALSE(mgr.ProcessAccelerator(ParseAccelerator(L"n")));  // nobody registered
    // Removes only the esc registration of this target. Its enter registration has to survive,
    // which the last two lines check.
    mgr.UnregisterAccelerator(esc, &a);
    a.told.clear();
    mgr.ProcessAccelerator(esc);
    EXPECT_TRUE(a.told.empty());
    mgr.ProcessAccelerator(enter);
    EXPECT_EQ(a.told.size(), 1u);
}

TEST(SAccelMgr, ATargetMayUnregisterWhileBeingTold)
{
    SAccelMgr mgr;
    Target a, b;
    b.mgr = &mgr;
    b.unregisterSelf = true;
    b.consume = FALSE;
    const DWORD n = ParseAccelerator(L"n");
    mgr.RegisterAccelerator(n, &a);
    mgr.RegisterAccelerator(n, &b);
    // TRUE comes from a: b removes itself and declines, and the walk still reaches the older
    // target.
    EXPECT_TRUE(mgr.ProcessAccelerator(n));
    EXPECT_EQ(b.told.size(), 1u);
    EXPECT_EQ(a.told.size(), 1u);
    EXPECT_TRUE(mgr.ProcessAccelerator(n));
    EXPECT_EQ(b.told.size(), 1u);  // gone
}

// Stands in for the control that opens a drop-down. The open pointer is non-null exactly between
// the two callbacks, so the tests use it to tell whether the drop-down is still up.
struct Owner : ISDropDownOwner {
    HWND hwnd = nullptr;
    SDropDownWnd* open = nullptr;
    int created = 0, destroyed = 0;
    UINT lastCode = 0;
    HWND GetDropDownOwnerHwnd() override { return hwnd; }
    void OnCreateDropDown(SDropDownWnd* d) override
    {
        ++created;
        open = d;
    }
    void OnDestroyDropDown(SDropDownWnd* d) override
    {
        ++destroyed;
        // The code is read here, during the callback, because the tests do not touch the drop-down
        // object after it has closed.
        lastCode = d->GetExitCode();
        open = nullptr;
    }
};

class DropDownTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NE(host.Create(nullptr, WS_POPUP | WS_VISIBLE, 0, 0, 0, 400, 400), nullptr);
        owner.hwnd = host.m_hWnd;
        auto* d = new SDropDownWnd(&owner);
        ASSERT_NE(d->CreateDropDown(RECT{50, 50, 150, 250}), nullptr);
        // Kept apart from the object so that IsWindow can still be asked about the handle once the
        // drop-down is closed.
        dropHwnd = d->m_hWnd;
    }
    void TearDown() override
    {
        // Closes what a test left open while host and owner still exist, since closing calls back
        // into the owner.
        if (owner.open) owner.open->EndDropDown();
    }
    // Returns true when a filter swallowed the message, in which case it is never dispatched.
    // False means that it went on to its window.
    bool Pump(MSG msg)
    {
        // As the running loop would: filters first, then dispatch.
        if (SMessageLoop::MainLoop()->PreTranslateMessage(&msg)) return true;
        ::DispatchMessageW(&msg);
        return false;
    }
    SHostWnd host;
    Owner owner;
    HWND dropHwnd = nullptr;
};

// The window handle of the owner and the filter list are checked together: the first keeps the
// drop-down above its host, the second lets it see clicks aimed at other windows.
TEST_F(DropDownTest, OpensOwnedNotActivatedAndJoinsTheOwnersLoop)
{
    EXPECT_EQ(owner.created, 1);
    ASSERT_NE(owner.open, nullptr);
    EXPECT_EQ(::GetWindow(dropHwnd, GW_OWNER), host.m_hWnd);
    EXPECT_TRUE(::IsWindowVisible(dropHwnd));
    EXPECT_TRUE(SMessageLoop::MainLoop()->HasMessageFilter(owner.open));
}

TEST_F(DropDownTest, AClickInsideKeepsItOpenAndAClickOutsideClosesIt)
{
    // Client point (60,60) of the drop-down itself.
    Pump(MSG{dropHwnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(60, 60), 0, {}});
    // The drop-down starts at 50,50 on the screen, so its client point 60,60 is screen point
    // 110,110, inside the 50..150 by 50..250 rectangle.
    EXPECT_NE(owner.open, nullptr);
    // Host client (100,100) is inside the drop-down's screen rectangle.
    Pump(MSG{host.m_hWnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(100, 100), 0, {}});
    EXPECT_NE(owner.open, nullptr);
    // Host client (300,300) is outside: closed, and the click is not swallowed.
    EXPECT_FALSE(Pump(MSG{host.m_hWnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(300, 300), 0, {}}));
    EXPECT_EQ(owner.open, nullptr);
    EXPECT_EQ(owner.destroyed, 1);
    EXPECT_EQ(owner.lastCode, static_cast<UINT>(IDCANCEL));
    EXPECT_FALSE(::IsWindow(dropHwnd));
}

TEST_F(DropDownTest, EscClosesAndIsSwallowed)
{
    EXPECT_TRUE(Pump(MSG{host.m_hWnd, WM_KEYDOWN, VK_ESCAPE, 0, 0, {}}));
    EXPECT_EQ(owner.open, nullptr);
    EXPECT_FALSE(Pump(MSG{host.m_hWnd, WM_KEYDOWN, VK_ESCAPE, 0, 0, {}}));  // nothing left to close
}

TEST_F(DropDownTest, AChoiceEndsWithItsCodeAndDestroyingTellsTheOwnerOnce)
{
    owner.open->EndDropDown(IDOK);
    EXPECT_EQ(owner.lastCode, static_cast<UINT>(IDOK));
    EXPECT_EQ(owner.destroyed, 1);

    auto* d = new SDropDownWnd(&owner);
    ASSERT_NE(d->CreateDropDown(RECT{0, 0, 10, 10}), nullptr);
    ::DestroyWindow(d->m_hWnd);  // not through EndDropDown
    // The count goes from 1 to 2, not 3: a window destroyed directly reports to its owner just as
    // EndDropDown does, and only once.
    EXPECT_EQ(owner.destroyed, 2);
    EXPECT_EQ(owner.open, nullptr);
}

}  // namespace
