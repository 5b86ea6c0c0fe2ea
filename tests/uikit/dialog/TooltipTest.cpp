// The tooltip manager, the common tooltip and the factory, driven with the
// mouse messages the host's loop would hand them and with real timers.
#include <gtest/gtest.h>
#include <windows.h>

#include <memory>
#include <string>

#include "tests/uikit/dialog/DialogTestEnv.h"
#include "uikit/dialog/SDlgBase.h"
#include "kit/host/SHostWnd.h"
#include "uikit/tooltip/SMgrTooltip.h"
#include "uikit/tooltip/STooltipCmn.h"
#include "uikit/tooltip/ToolTipFactory.h"

namespace {

using namespace SOUI;
using dlg_test::PumpUntil;

// The tip's own delays are 300 ms and 5 s; a wait for either ends when the
// tip changes, and only a hang reaches this.
constexpr DWORD kHangMs = 60000;

// Drives the manager by calling its message filter directly. The host is a popup without a border
// at screen position (100,100), so a client point (x,y) lies at (x+100,y+100) on the screen, the
// system in which TipRect answers.
class TooltipTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        dlg_test::AddLayout(L"LAYOUT", L"tip_host", L"<SOUI><root/></SOUI>");
        ASSERT_TRUE(host.Create(nullptr, WS_POPUP | WS_VISIBLE, 0, 100, 100, 300, 200));
        manager = std::make_unique<SMgrTooltip>();
        // Key 0 yields the common tooltip. It belongs to the manager, so the pointer is good only
        // as long as the manager lives.
        tip = dynamic_cast<STooltipCmn*>(manager->GetToolTip(0));
        ASSERT_NE(tip, nullptr);
    }

    // The position is in client coordinates of the host. wParam, time and screen point stay zero.
    MSG Mouse(UINT msg, int x, int y) const
    {
        MSG m{};
        m.hwnd = host.m_hWnd;
        m.message = msg;
        m.lParam = MAKELPARAM(x, y);
        return m;
    }
    void Feed(UINT msg, int x, int y)
    {
        MSG m = Mouse(msg, x, y);
        EXPECT_FALSE(manager->FilterMessage(&m));  // it only watches
    }
    // The tool rectangle uses the same client coordinates as the mouse messages: {10,10,110,40}
    // contains (20,20) but not (200,20).
    void Tip(RECT tool, LPCWSTR text)
    {
        TIPID id;
        id.dwHi = 77;  // no tooltip under that key: the common one takes it
        manager->UpdateTip(id, tool, text, 100);
    }
    bool Visible() const { return ::IsWindowVisible(tip->m_hWnd) != FALSE; }
    RECT TipRect() const
    {
        RECT rc{};
        ::GetWindowRect(tip->m_hWnd, &rc);
        return rc;
    }
    // Shows the tip at once, as the show timer would.
    void ShowNow()
    {
        // The mouse move comes first because it places the tip at the pointer; the timer message
        // sent by hand then replaces the 300 ms wait.
        Feed(WM_MOUSEMOVE, 20, 20);
        tip->SendMessage(WM_TIMER, STooltipCmn::kShowTimerId);
        // A failed ASSERT leaves only this helper; the calling test runs on.
        ASSERT_TRUE(Visible());
    }

    SHostWnd host{L"LAYOUT:tip_host"};
    std::unique_ptr<SMgrTooltip> manager;
    STooltipCmn* tip = nullptr;
};

TEST_F(TooltipTest, TheCommonTooltipStartsHiddenWithItsOwnWindowStyle)
{
    EXPECT_FALSE(Visible());
    EXPECT_EQ(tip->ShowDelayMs(), 300);
    EXPECT_EQ(tip->HideDelayMs(), 5000);
    wchar_t title[64] = {};
    ::GetWindowTextW(tip->m_hWnd, title, 64);
    // This title is the mark by which ToolTipFactory recognises a tooltip window and refuses it a
    // manager.
    EXPECT_STREQ(title, L"template_stooltipcmn");
    const LONG_PTR ex = ::GetWindowLongPtrW(tip->m_hWnd, GWL_EXSTYLE);
    EXPECT_TRUE(ex & WS_EX_TOPMOST);
    EXPECT_TRUE(ex & WS_EX_TOOLWINDOW);
    EXPECT_TRUE(ex & WS_EX_NOACTIVATE);
    EXPECT_EQ(::GetWindow(tip->m_hWnd, GW_OWNER), nullptr);
    // The tooltip window has no tooltip of its own, and WM_CLOSE does not end it.
    tip->SendMessage(WM_CLOSE);
    EXPECT_TRUE(tip->IsWindow());
}

TEST_F(TooltipTest, RestingOverAToolShowsTheTipAfterTheDelayBelowThePointer)
{
    Tip(RECT{10, 10, 110, 40}, L"重装系统");
    const ULONGLONG start = ::GetTickCount64();
    Feed(WM_MOUSEMOVE, 20, 20);
    EXPECT_FALSE(Visible());
    // Parked hidden at the pointer, 24 px lower, in screen coordinates.
    RECT rc = TipRect();
    // Host at 100 plus pointer at 20 gives 120; the top adds the 24 pixels more and gives 144.
    EXPECT_EQ(rc.left, 120);
    EXPECT_EQ(rc.top, 144);
    // The show timer can fire only while messages are pumped.
    ASSERT_TRUE(PumpUntil([&] { return Visible(); }, kHangMs));
    const ULONGLONG shown = ::GetTickCount64();  // the hide timer runs from here
    // 50 ms below the nominal 300, as the timer and the tick count are both coarse.
    EXPECT_GE(shown - start, 250u);
    rc = TipRect();
    EXPECT_EQ(rc.left, 120);
    EXPECT_EQ(rc.top, 144);
    EXPECT_EQ(tip->TipText(), SStringW(L"重装系统"));

    // Moving inside the tool does not move a shown tip; the hide timer ends it.
    Feed(WM_MOUSEMOVE, 60, 30);
    rc = TipRect();
    // Had the tip followed the pointer to x = 60, its left edge would now be 160.
    EXPECT_EQ(rc.left, 120);
    ASSERT_TRUE(PumpUntil([&] { return !Visible(); }, kHangMs));
    // shown was read slightly after the tip really appeared, so the measured time can fall short
    // of the 5 seconds; 4500 leaves room for that.
    EXPECT_GE(::GetTickCount64() - shown, 4500u);
    EXPECT_TRUE(tip->TipText().IsEmpty());
}

TEST_F(TooltipTest, LeavingTheToolOrPressingAButtonHidesAtOnce)
{
    struct Case {
        const char* name;
        UINT msg;
        int x, y;
        bool hides;
    };
    // Leaving the tool hides the tip, and so does a single button's press or release. Double
    // clicks, the wheel and keys leave it alone.
    const Case cases[] = {
        {"move out of the tool", WM_MOUSEMOVE, 200, 20, true},
        {"move inside the tool", WM_MOUSEMOVE, 30, 30, false},
        {"left press", WM_LBUTTONDOWN, 20, 20, true},
        {"right release", WM_RBUTTONUP, 20, 20, true},
        {"middle press", WM_MBUTTONDOWN, 20, 20, true},
        {"left double click", WM_LBUTTONDBLCLK, 20, 20, false},
        {"right double click", WM_RBUTTONDBLCLK, 20, 20, false},
        {"middle double click", WM_MBUTTONDBLCLK, 20, 20, false},
        {"wheel", WM_MOUSEWHEEL, 20, 20, false},
        {"key", WM_KEYDOWN, 0, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Tip(RECT{10, 10, 110, 40}, L"提示");
        ShowNow();
        Feed(c.msg, c.x, c.y);
        EXPECT_EQ(!Visible(), c.hides);
        EXPECT_EQ(tip->TipText().IsEmpty(), c.hides);
        // Resets the shared tip for the next case. Where the message has already hidden it, this
        // also checks that clearing a hidden tip does no harm to its state.
        manager->ClearTip();
        EXPECT_FALSE(Visible());
        EXPECT_TRUE(tip->TipText().IsEmpty());
        const RECT zero{0, 0, 0, 0};
        EXPECT_TRUE(::EqualRect(&tip->ToolRect(), &zero));
    }
}

TEST_F(TooltipTest, AToolOfZeroHeightIsNeverLeftByMoving)
{
    // Top and bottom are both 10, so no point can lie inside. Such a tool is not tested for
    // leaving: the move to (250,150) keeps the tip, while a press still hides it.
    Tip(RECT{10, 10, 110, 10}, L"提示");
    ShowNow();
    Feed(WM_MOUSEMOVE, 250, 150);
    EXPECT_TRUE(Visible());
    Feed(WM_LBUTTONDOWN, 250, 150);
    EXPECT_FALSE(Visible());
}

TEST_F(TooltipTest, NoTextNoTip)
{
    Tip(RECT{10, 10, 110, 40}, L"");
    Feed(WM_MOUSEMOVE, 20, 20);
    // Sent by hand, so the tip has to stay hidden even when the show timer fires.
    tip->SendMessage(WM_TIMER, STooltipCmn::kShowTimerId);
    EXPECT_FALSE(Visible());
}

TEST_F(TooltipTest, ANewTextWhileShownIsShownInPlace)
{
    Tip(RECT{10, 10, 110, 40}, L"第一");
    ShowNow();
    const RECT before = TipRect();
    // Neither a mouse move nor a timer follows: the update alone has to change the visible window.
    Tip(RECT{10, 10, 110, 40}, L"第二个提示");
    EXPECT_TRUE(Visible());
    EXPECT_EQ(tip->TipText(), SStringW(L"第二个提示"));
    EXPECT_EQ(TipRect().left, before.left);
    EXPECT_EQ(TipRect().top, before.top);
    SWindow* text = tip->FindChildByName(L"txt_tip");
    ASSERT_NE(text, nullptr);
    // TipText is what the tip stores; this checks the child window that displays it. Five
    // characters replace two, which is why the width must grow below.
    EXPECT_EQ(text->GetWindowText(), SStringW(L"第二个提示"));
    // The window takes the size of its text.
    EXPECT_GT(TipRect().right - TipRect().left, before.right - before.left);
}

TEST_F(TooltipTest, ALongTipWrapsAtSixHundredPixels)
{
    std::wstring longText;
    // Ten copies of the sentence are far too wide for one line of 600 pixels.
    for (int i = 0; i < 10; ++i) longText += L"系统重装会清除系统盘上的所有数据，请先备份重要文件。";
    Tip(RECT{10, 10, 110, 40}, L"短");
    ShowNow();
    // The one-character tip gives the height of a single line to measure the wrapped one against.
    const RECT one = TipRect();
    Tip(RECT{10, 10, 110, 40}, longText.c_str());
    const RECT wrapped = TipRect();
    // 600 for the text plus the one-pixel border on each side.
    EXPECT_LE(wrapped.right - wrapped.left, 602);
    // The lower bound shows that the text uses the allowed width and does not wrap much earlier.
    EXPECT_GT(wrapped.right - wrapped.left, 500);
    EXPECT_GT(wrapped.bottom - wrapped.top, 2 * (one.bottom - one.top));
}

TEST_F(TooltipTest, ATipAtTheMonitorsCornerIsMovedBackOntoIt)
{
    MONITORINFO mi{};
    mi.cbSize = sizeof(mi);
    ASSERT_TRUE(::GetMonitorInfoW(::MonitorFromWindow(host.m_hWnd, MONITOR_DEFAULTTOPRIMARY), &mi));
    // The pointer at the bottom-right corner of the monitor.
    host.SetWindowPos(nullptr, mi.rcMonitor.right - 50, mi.rcMonitor.bottom - 30, 50, 30,
                      SWP_NOZORDER | SWP_NOACTIVATE);
    Tip(RECT{0, 0, 50, 30}, L"显示在屏幕右下角的提示文字");
    // The pointer is 5 pixels from both edges. Placed 24 pixels lower, the tip would start 19
    // pixels below the monitor (-30 + 25 + 24), so it has to be moved.
    Feed(WM_MOUSEMOVE, 45, 25);
    tip->SendMessage(WM_TIMER, STooltipCmn::kShowTimerId);
    ASSERT_TRUE(Visible());
    const RECT rc = TipRect();
    EXPECT_GT(rc.right - rc.left, 0);
    // Measured against the whole monitor, rcMonitor, and not the work area without the taskbar.
    EXPECT_LE(rc.right, mi.rcMonitor.right);
    EXPECT_LE(rc.bottom, mi.rcMonitor.bottom);
    // Touching at least one edge shows that the tip was moved no further than needed.
    EXPECT_EQ(rc.right == mi.rcMonitor.right || rc.bottom == mi.rcMonitor.bottom, true);
}

TEST(ToolTipFactoryTest, EveryHostButTheTooltipWindowGetsAManager)
{
    ToolTipFactory* factory = new ToolTipFactory;
    dlg_test::AddLayout(L"LAYOUT", L"tip_host", L"<SOUI><root/></SOUI>");
    SHostWnd plain(L"LAYOUT:tip_host");
    ASSERT_TRUE(plain.Create(nullptr, WS_POPUP, 0, 0, 0, 10, 10));
    plain.SetWindowText(L"主窗口");
    IToolTip* made = factory->CreateToolTip(plain.m_hWnd);
    ASSERT_NE(dynamic_cast<SMgrTooltip*>(made), nullptr);
    factory->DestroyToolTip(made);

    // The same window now gets no manager: the factory goes by the title at the time of the call.
    plain.SetWindowText(L"template_stooltipcmn");
    EXPECT_EQ(factory->CreateToolTip(plain.m_hWnd), nullptr);

    // A tooltip the factory did not make is left alone.
    struct Other : IToolTip {
        // Lets the destructor report to a flag that outlives the object.
        bool* gone;
        void UpdateTip(const TIPID&, RECT, LPCWSTR, int) override {}
        void ClearTip() override {}
        void RelayEvent(const MSG*) override {}
        ~Other() override { *gone = true; }
    };
    bool gone = false;
    {
        Other other;
        other.gone = &gone;
        factory->DestroyToolTip(&other);
        // Checked inside the block, since the object's regular destruction at its end sets the
        // flag too.
        EXPECT_FALSE(gone);
    }
    factory->Release();
}

TEST(ToolTipFactoryTest, ATooltipWindowWithoutItsLayoutStillGetsNoTooltip)
{
    ToolTipFactory* factory = new ToolTipFactory;
    dlg_test::App().SetToolTipFactory(factory);
    // The application holds its own reference by now, so the test gives up the one it got from
    // new.
    factory->Release();
    // No such layout exists, so the title cannot come from one; the window must still carry it for
    // the factory to recognise it.
    auto* tip = new STooltipCmn(L"LAYOUTGLOBAL:no_such_tooltip_layout");
    ASSERT_TRUE(tip->Create(nullptr, WS_POPUP, WS_EX_TOOLWINDOW, 0, 0, 0, 0));
    EXPECT_EQ(tip->GetToolTip(), nullptr);
    wchar_t title[64] = {};
    ::GetWindowTextW(tip->m_hWnd, title, 64);
    EXPECT_STREQ(title, L"template_stooltipcmn");
    tip->DestroyWindow();  // frees it
    // The application is shared between tests, so the factory is taken out again.
    dlg_test::App().SetToolTipFactory(nullptr);
}

TEST(ToolTipFactoryTest, DialogsSwapInAManagerThatSitsInTheirOwnLoop)
{
    dlg_test::AddLayout(L"LAYOUT", L"tip_dlg", L"<SOUI width='100' height='50'><root/></SOUI>");
    ToolTipFactory* factory = new ToolTipFactory;
    dlg_test::App().SetToolTipFactory(factory);
    factory->Release();

    struct Dlg : SDlgBase {
        Dlg() : SDlgBase(L"LAYOUT:tip_dlg") {}
        // Each flag starts with the opposite of the expected value, so the test fails if OnInit
        // never runs.
        bool inOwnLoop = false, inMainLoop = true, isManager = false;
        BOOL OnInit(HWND, LPARAM)
        {
            isManager = dynamic_cast<SMgrTooltip*>(m_pTipCtrl) != nullptr;
            // A cast across to another interface of the same object, as the loops register their
            // filters under that type.
            auto* filter = dynamic_cast<SOUI::IMessageFilter*>(m_pTipCtrl);
            // Asked during initialisation because the modal loop belongs to the running DoModal.
            inOwnLoop = GetModalLoop()->HasMessageFilter(filter);
            inMainLoop = SMessageLoop::MainLoop()->HasMessageFilter(filter);
            // Posted, so the dialog closes only after its initialisation; the close yields
            // IDCANCEL.
            PostMessage(WM_CLOSE);
            // Marks the message as not handled, so that the chain passes WM_INITDIALOG on to
            // SDlgBase.
            SetMsgHandled(FALSE);
            return TRUE;
        }
        BEGIN_MSG_MAP_EX(Dlg)
        MSG_WM_INITDIALOG(OnInit)
        CHAIN_MSG_MAP(SDlgBase)
        END_MSG_MAP()
    } dlg;
    EXPECT_EQ(dlg.DoModal(nullptr), IDCANCEL);
    dlg_test::App().SetToolTipFactory(nullptr);
    EXPECT_TRUE(dlg.isManager);
    EXPECT_TRUE(dlg.inOwnLoop);
    EXPECT_FALSE(dlg.inMainLoop);
    // Once the dialog has ended it no longer holds a tooltip manager.
    EXPECT_EQ(dlg.GetToolTip(), nullptr);
}

}  // namespace
