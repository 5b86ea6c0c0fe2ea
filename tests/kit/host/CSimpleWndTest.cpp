/*
 * Tests the native window wrapper with real windows: creation, message maps, subclassing, timers
 * and the end of an object's life. The helper classes form a small hierarchy in which a derived
 * map is tried first, then the chained base map, then the default procedure, and distinct return
 * values show who answered. Handlers record what they receive, so the tests can compare it with
 * what was sent. Timer messages only arrive while messages are pumped; the other messages are sent
 * directly and have been handled when the call returns.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include <olectl.h>

#include <string>
#include <vector>

#include "tests/kit/host/HostTestUtil.h"
#include "kit/host/CSimpleWnd.h"

namespace {

using SOUI::CSimpleWnd;

// FindWindowW limited to this process: tests running at the same time in the
// same Wine desktop start the whole program, whose main window has the same
// class and title.
HWND FindOwnWindow(const wchar_t* cls, const wchar_t* title)
{
    // Passing the previous match makes the search go on after it, so windows of other processes
    // are stepped over until one of ours turns up or the list ends.
    for (HWND w = ::FindWindowExW(nullptr, nullptr, cls, title); w; w = ::FindWindowExW(nullptr, w, cls, title)) {
        DWORD process = 0;
        ::GetWindowThreadProcessId(w, &process);
        if (process == ::GetCurrentProcessId()) return w;
    }
    return nullptr;
}

// One message as a handler received it, kept to show that neither parameter was altered on the
// way.
struct Seen {
    UINT msg;
    WPARAM w;
    LPARAM l;
};

// A base map that answers WM_USER+2 and records what reaches it.
class BaseWnd : public CSimpleWnd {
public:
    std::vector<Seen> baseSeen;

protected:
    LRESULT OnBaseMsg(UINT m, WPARAM w, LPARAM l)
    {
        baseSeen.push_back({m, w, l});
        // Differs from the derived handler's 111, so the result of a SendMessage tells which map
        // answered.
        return 222;
    }
    // WM_USER+3 is also in the derived map, which declines it; WM_USER+2 is known only here.
    BEGIN_MSG_MAP_EX(BaseWnd)
    MESSAGE_HANDLER_EX(WM_USER + 2, OnBaseMsg)
    MESSAGE_HANDLER_EX(WM_USER + 3, OnBaseMsg)
    END_MSG_MAP()
};

// The window used by most tests. Its public flags choose what happens inside the handlers, and
// they have to be set before the message that needs them is sent.
class DerivedWnd : public BaseWnd {
public:
    std::vector<Seen> seen;
    std::vector<UINT_PTR> timers;
    std::vector<UINT_PTR> kitTimers;
    MSG currentDuringHandler{};  // a copy: the record lives only during dispatch
    int finalMessages = 0;
    HWND finalHwnd = nullptr;
    bool destroyInHandler = false;
    bool deleteOnFinal = false;
    // Points outside the object, because the object no longer exists when the test reads the flag.
    bool* deletedFlag = nullptr;

    HWND CreateTop(LPCWSTR title) { return CreateNative(title, WS_POPUP, 0, 0, 0, 100, 100, nullptr); }
    using CSimpleWnd::OnFinalMessage;

protected:
    LRESULT OnAny(UINT m, WPARAM w, LPARAM l)
    {
        seen.push_back({m, w, l});
        // A null pointer means that no message is being dispatched, so the record may only be read
        // after this check.
        if (m_pCurrentMsg) currentDuringHandler = *m_pCurrentMsg;
        if (m == WM_USER + 3) SetMsgHandled(FALSE);  // falls through to the base map
        if (m == WM_USER + 4 && destroyInHandler) {
            ::DestroyWindow(m_hWnd);
            // Still inside the handler: the object must be whole and unfinalised.
            EXPECT_EQ(finalMessages, 0);
        }
        // Ignored for WM_USER+3: that message was declined, so the base map's answer is the one
        // returned.
        return 111;
    }
    void OnTimer(UINT_PTR id) { timers.push_back(id); }
    // Timer ids with the kit's own bit come here and never reach OnTimer. Killing the timer on its
    // first tick means the test has no need to stop it.
    void OnKitTimer(UINT_PTR id) override
    {
        kitTimers.push_back(id);
        ::KillTimer(m_hWnd, id);
    }
    // The member handle is already cleared at this point, so the old one arrives as a parameter.
    void OnFinalMessage(HWND h) override
    {
        ++finalMessages;
        finalHwnd = h;
        EXPECT_EQ(m_hWnd, nullptr);
        if (deleteOnFinal) {
            *deletedFlag = true;
            // Must stay the last step: the flag pointer is itself a member and can't be read any
            // more after this.
            delete this;
        }
    }

    // The range starts at WM_USER+3 and WM_USER+1 is listed separately. This leaves WM_USER+2 to
    // the chained base, and anything above 0xBFFF to the default procedure.
    BEGIN_MSG_MAP_EX(DerivedWnd)
    MSG_WM_TIMER(OnTimer)
    MESSAGE_RANGE_HANDLER_EX(WM_USER + 3, 0xBFFF, OnAny)
    MESSAGE_HANDLER_EX(WM_USER + 1, OnAny)
    CHAIN_MSG_MAP(BaseWnd)
    END_MSG_MAP()
};

TEST(CSimpleWnd, HostWindowIsTopLevelOfTheAppClassAndFoundByClassAndTitle)
{
    DerivedWnd w;
    const wchar_t* title = L"Osvin一键系统重装(联运版)";
    ASSERT_NE(w.CreateTop(title), nullptr);
    wchar_t cls[64] = {};
    ::GetClassNameW(w.m_hWnd, cls, 64);
    EXPECT_STREQ(cls, L"MainClsOVSysRefit");
    // A top-level window is its own root ancestor.
    EXPECT_EQ(::GetAncestor(w.m_hWnd, GA_ROOT), w.m_hWnd);
    EXPECT_EQ(FindOwnWindow(L"MainClsOVSysRefit", title), w.m_hWnd);
    w.SetWindowText(L"另一个标题");
    EXPECT_EQ(FindOwnWindow(L"MainClsOVSysRefit", title), nullptr);
    EXPECT_EQ(FindOwnWindow(L"MainClsOVSysRefit", L"另一个标题"), w.m_hWnd);
    EXPECT_TRUE(w.DestroyWindow());
    // By the time DestroyWindow returns, the handle is cleared and the final message has run once.
    EXPECT_EQ(w.m_hWnd, nullptr);
    EXPECT_EQ(w.finalMessages, 1);
}

TEST(CSimpleWnd, MapsRunDerivedFirstThenChainedBaseThenDefault)
{
    DerivedWnd w;
    ASSERT_NE(w.CreateTop(L"maps"), nullptr);
    // Handled by the derived map only.
    EXPECT_EQ(w.SendMessage(WM_USER + 1, 1, 2), 111);
    EXPECT_EQ(w.seen.size(), 1u);
    EXPECT_TRUE(w.baseSeen.empty());
    // Derived declines (SetMsgHandled(FALSE)): the chained base answers.
    EXPECT_EQ(w.SendMessage(WM_USER + 3, 3, 4), 222);
    // The derived handler did see the message before declining it, so both lists grow.
    EXPECT_EQ(w.seen.size(), 2u);
    ASSERT_EQ(w.baseSeen.size(), 1u);
    EXPECT_EQ(w.baseSeen[0].w, 3u);
    // Only the base knows it.
    EXPECT_EQ(w.SendMessage(WM_USER + 2, 5, 6), 222);
    // Nobody knows it: the default window procedure answers (0 for WM_USER+...).
    EXPECT_EQ(w.SendMessage(0xC000 + 5, 0, 0), 0);
    // Still the record of WM_USER+3: the two later messages never reached the handler that makes
    // the copy.
    EXPECT_EQ(w.currentDuringHandler.message, static_cast<UINT>(WM_USER + 3));
    EXPECT_EQ(w.m_pCurrentMsg, nullptr);
}

TEST(CSimpleWnd, ApplicationMessagesReachTheDerivedMapUntouched)
{
    DerivedWnd w;
    ASSERT_NE(w.CreateTop(L"pass-through"), nullptr);
    // All of these lie between WM_USER+3 (1027) and 0xBFFF (49151), so the derived range handler
    // has to take each of them.
    const UINT app[] = {1144,  1154,  1157,  1158,  1165,   1166,   1168,   1175,   11025,
                        31024, 31025, 31027, 31028, 0x8003, 0x8004, 0x8005, 0x8006, 0x8007};
    for (UINT m : app) {
        // Emptied for each message, so that the count of 1 below also rules out a second delivery.
        w.seen.clear();
        // Both parameters are built from the message number, so mixed-up values would show: 1144
        // gives 3433. The high word of the second is set as well, which would reveal a cut to 16
        // bits.
        const WPARAM wp = m * 3 + 1;
        const LPARAM lp = static_cast<LPARAM>(0x7FFF0000) | m;
        w.SendMessage(m, wp, lp);
        ASSERT_EQ(w.seen.size(), 1u) << "message " << m;
        EXPECT_EQ(w.seen[0].msg, m);
        EXPECT_EQ(w.seen[0].w, wp) << "message " << m;
        EXPECT_EQ(w.seen[0].l, lp) << "message " << m;
        EXPECT_EQ(w.currentDuringHandler.message, m);
    }
}

TEST(CSimpleWnd, EachWindowGetsItsOwnMessagesThroughItsThunk)
{
    DerivedWnd a, b;
    ASSERT_NE(a.CreateTop(L"a"), nullptr);
    ASSERT_NE(b.CreateTop(L"b"), nullptr);
    a.SendMessage(WM_USER + 1, 10, 0);
    b.SendMessage(WM_USER + 1, 20, 0);
    b.SendMessage(WM_USER + 1, 21, 0);
    ASSERT_EQ(a.seen.size(), 1u);
    ASSERT_EQ(b.seen.size(), 2u);
    EXPECT_EQ(a.seen[0].w, 10u);
    EXPECT_EQ(b.seen[1].w, 21u);
    // The record carries the handle of the window that was addressed, not of the one created last.
    EXPECT_EQ(a.currentDuringHandler.hwnd, a.m_hWnd);
}

TEST(CSimpleWnd, DestroyInsideAHandlerFinalisesAfterTheHandlerReturns)
{
    bool deleted = false;
    auto* w = new DerivedWnd;
    ASSERT_NE(w->CreateTop(L"self-destroying"), nullptr);
    w->destroyInHandler = true;
    w->deleteOnFinal = true;
    w->deletedFlag = &deleted;
    // Copied now, because the object has deleted itself by the time the handle is checked. The
    // message is sent through this copy too, so that no member function returns into a deleted
    // object.
    HWND h = w->m_hWnd;
    ::SendMessageW(h, WM_USER + 4, 0, 0);  // the object deletes itself once this returns
    EXPECT_TRUE(deleted);
    EXPECT_FALSE(::IsWindow(h));
}

TEST(CSimpleWnd, HostTimersReachTheMapUnchangedAndKitTimersDoNot)
{
    DerivedWnd w;
    ASSERT_NE(w.CreateTop(L"timers"), nullptr);
    // The extra bit marks the id as one of the kit's; the other bits must come through unchanged,
    // as the comparison below checks.
    const UINT_PTR kitId = CSimpleWnd::kKitTimerBit | (5u << 7) | 89u;
    ASSERT_TRUE(w.SetTimer(50, 1));
    ASSERT_TRUE(w.SetTimer(2022072717u, 1));
    // A period of 0 is allowed; Windows raises it to its minimum, so the timer still fires.
    ASSERT_TRUE(w.SetTimer(60, 0));
    ASSERT_TRUE(w.SetTimer(kitId, 1));
    auto has = [&](UINT_PTR id) {
        for (UINT_PTR t : w.timers)
            if (t == id) return true;
        return false;
    };
    // Waits until all four ids have fired at least once and doesn't rely on their order.
    ASSERT_TRUE(kit_test::PumpUntil([&] { return has(50) && has(2022072717u) && has(60) && !w.kitTimers.empty(); }));
    for (UINT_PTR t : w.timers) EXPECT_EQ(t & CSimpleWnd::kKitTimerBit, 0u) << t;
    EXPECT_EQ(w.kitTimers[0], kitId);
    // Only the host's timers are stopped here; the kit timer ended itself in its handler.
    w.KillTimer(50);
    w.KillTimer(60);
    w.KillTimer(2022072717u);
}

// A native STATIC routed through our map keeps its own behaviour.
class SubclassedStatic : public CSimpleWnd {
public:
    int textSets = 0;

protected:
    LRESULT OnSetText(UINT, WPARAM, LPARAM)
    {
        ++textSets;
        // Declining passes the message on to the control's own procedure; the 0 returned below is
        // then not the answer.
        SetMsgHandled(FALSE);  // the control still stores the text
        return 0;
    }
    BEGIN_MSG_MAP_EX(SubclassedStatic)
    MESSAGE_HANDLER_EX(WM_SETTEXT, OnSetText)
    END_MSG_MAP()
};

TEST(CSimpleWnd, SubclassingAnExistingWindowChainsToItsOwnProcedure)
{
    HWND h = ::CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, ::GetModuleHandleW(nullptr),
                               nullptr);
    ASSERT_NE(h, nullptr);
    // Remembered to show that unsubclassing puts exactly this procedure back.
    const LONG_PTR original = ::GetWindowLongPtrW(h, GWLP_WNDPROC);
    SubclassedStatic s;
    ASSERT_TRUE(s.SubclassWindow(h));
    ::SetWindowTextW(h, L"你好");
    EXPECT_EQ(s.textSets, 1);
    wchar_t buf[16] = {};
    ::GetWindowTextW(h, buf, 16);
    EXPECT_STREQ(buf, L"你好");
    EXPECT_EQ(s.UnsubclassWindow(), h);
    EXPECT_EQ(::GetWindowLongPtrW(h, GWLP_WNDPROC), original);
    ::SetWindowTextW(h, L"x");
    // The text was set once more after the unsubclass, and the count stays at 1, so the map is out
    // of the path.
    EXPECT_EQ(s.textSets, 1);
    ::DestroyWindow(h);
}

// A host with a native button: the button's notification comes back to the
// button as OCM_COMMAND.
class ReflectingHost : public CSimpleWnd {
protected:
    BEGIN_MSG_MAP_EX(ReflectingHost)
    REFLECT_NOTIFICATIONS_EX()
    END_MSG_MAP()
};
// Receives the reflected message; the notification code is in the high word of wParam, just as in
// the original WM_COMMAND.
class ReflectedButton : public CSimpleWnd {
public:
    std::vector<UINT> codes;

protected:
    LRESULT OnReflected(UINT, WPARAM w, LPARAM)
    {
        codes.push_back(HIWORD(w));
        return 0;
    }
    BEGIN_MSG_MAP_EX(ReflectedButton)
    MESSAGE_HANDLER_EX(OCM_COMMAND, OnReflected)
    END_MSG_MAP()
};

TEST(CSimpleWnd, NotificationsOfNativeChildrenAreReflectedToThem)
{
    ReflectingHost host;
    ASSERT_NE(host.CreateNative(L"reflect", WS_POPUP, 0, 0, 0, 100, 100, nullptr), nullptr);
    // For a child window the menu parameter carries the control id, here 77.
    HWND btn = ::CreateWindowExW(0, L"BUTTON", L"b", WS_CHILD | BS_PUSHBUTTON, 0, 0, 20, 20, host.m_hWnd,
                                 reinterpret_cast<HMENU>(77), ::GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(btn, nullptr);
    ReflectedButton rb;
    // The button needs a map of its own, or the reflected message would only reach the system's
    // button procedure.
    ASSERT_TRUE(rb.SubclassWindow(btn));
    // Has the form a real click would send: id and code in wParam and the button's handle in
    // lParam. That handle tells the host where to reflect it.
    host.SendMessage(WM_COMMAND, MAKEWPARAM(77, BN_CLICKED), reinterpret_cast<LPARAM>(btn));
    ASSERT_EQ(rb.codes.size(), 1u);
    EXPECT_EQ(rb.codes[0], static_cast<UINT>(BN_CLICKED));
    // A command without a child (menu, accelerator) is not reflected.
    host.SendMessage(WM_COMMAND, MAKEWPARAM(5, 0), 0);
    EXPECT_EQ(rb.codes.size(), 1u);
    // rb is declared after host and therefore ends first, so the button gets its own procedure
    // back while both still exist.
    rb.UnsubclassWindow();
}

}  // namespace
