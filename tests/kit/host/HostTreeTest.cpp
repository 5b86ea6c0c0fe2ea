// Hosts carrying a window tree: mouse routing, hover, capture, timers,
// tooltips, events, the dialog rule, scale and content sizing. Driven with
// real window messages sent to the host.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "tests/kit/host/HostTestUtil.h"
#include "kit/core/SCoreObjects.h"
#include "kit/core/SEvents.h"
#include "kit/core/SResProvider.h"
#include "kit/core/SUiContext.h"
#include "kit/core/SWindow.h"
#include "kit/host/SApplication.h"
#include "kit/host/SHostDialog.h"
#include "kit/host/SHostWnd.h"

namespace {

using namespace SOUI;

// Child positions count from the parent's corner: card covers (10,10)-(210,110), so btn, at 20,20
// inside it, covers (30,30)-(80,60). The tests aim their mouse points by these rectangles, so
// moving a window here means changing their coordinates too. The bar lies over card but lets the
// mouse through, and off covers (250,10)-(350,110) while disabled.
const wchar_t* kTreeLayout = L"<SOUI title='tree' width='400' height='300'>"
                             L"<root>"
                             L"<window name='card' pos='10,10' size='200,100' trackMouseEvent='1' tip='卡片'>"
                             L"<window name='btn' pos='20,20' size='50,30'/>"
                             L"<window name='bar' pos='0,0' size='-2,-2' msgTransparent='1'/>"
                             L"</window>"
                             L"<window name='off' pos='250,10' size='100,100' enable='0'/>"
                             L"<window name='close' id='8' pos='0,200' size='10,10'/>"
                             L"<window name='ok' id='IDOK' pos='20,200' size='10,10'/>"
                             L"<window name='other' id='3' pos='40,200' size='10,10'/>"
                             L"</root></SOUI>";

// One recorded event: the event's id, such as EVT_CMD, and the name of the window that sent it,
// which is empty for a window without a name.
struct Ev {
    int id;
    std::wstring name;
};

// Logs each event before handing it to SHostDialog, so an event whose handling ends the dialog is
// in the list as well.
class RecordingHost : public SHostDialog {
public:
    using SHostDialog::SHostDialog;
    std::vector<Ev> events;
    // Puts a tip in place without a factory. The tests declare the tip after the host, so it dies
    // first, and they call SetTip(nullptr) at the end so that the host is not left holding its
    // address.
    void SetTip(IToolTip* tip) { m_pTipCtrl = tip; }
    // Senders of one kind of event, in the order they fired. Unnamed windows, such as the root,
    // are dropped, so expected lists hold named windows alone.
    std::vector<std::wstring> Named(int id) const
    {
        std::vector<std::wstring> out;
        for (const Ev& e : events)
            if (e.id == id && !e.name.empty()) out.push_back(e.name);
        return out;
    }

protected:
    BOOL _HandleEvent(EventArgs* evt) override
    {
        events.push_back({evt->GetID(), evt->nameFrom.c_str()});
        return SHostDialog::_HandleEvent(evt);
    }
};

// Stands in for the tooltip and keeps a log of what the host tells it. A 'U' call carries the
// window in key (the high half of the TIPID), the part's cookie (the low half), the target
// rectangle and the text; a 'C' call is a clear and has zeros and an empty text there.
struct RecordingTip : IToolTip {
    struct Call {
        char kind;
        DWORD key;
        RECT rc;
        std::wstring text;
        DWORD cookie;
    };
    std::vector<Call> calls;
    void UpdateTip(const TIPID& id, RECT rc, LPCWSTR text, int) override
    {
        calls.push_back({'U', id.dwHi, rc, text, id.dwLow});
    }
    void ClearTip() override { calls.push_back({'C', 0, {}, L"", 0}); }
    void RelayEvent(const MSG*) override {}
};

// Two halves with tips of their own, told apart by the cookie; no tip
// below y 40.
class HalvesWnd : public SWindow {
public:
    // With the window at (0,150)-(100,250) the centre is x 50: x 49 gives cookie 1 and the target
    // (0,150)-(50,190), x 50 gives cookie 2 and (50,150)-(100,190). From y 190 down the answer is
    // false, meaning no tip of its own at that point.
    bool UpdateToolTip(CPoint pt, SwndToolTipInfo& info) override
    {
        const CRect rc = GetWindowRect();
        if (pt.y >= rc.top + 40) return false;
        const bool left = pt.x < rc.CenterPoint().x;
        info.swnd = GetSwnd();
        info.dwCookie = left ? 1 : 2;
        info.rcTarget = left ? CRect(rc.left, rc.top, rc.CenterPoint().x, rc.top + 40)
                             : CRect(rc.CenterPoint().x, rc.top, rc.right, rc.top + 40);
        info.strTip = left ? L"左" : L"右";
        return true;
    }
};

class TimerWnd : public SWindow {
public:
    std::vector<UINT> timers;
    // Returning TRUE for WM_TIMER marks it as handled and keeps it from the base class; everything
    // else takes the normal path.
    BOOL ProcessSwndMessage(UINT m, WPARAM w, LPARAM l, LRESULT& r) override
    {
        if (m == WM_TIMER) {
            timers.push_back(static_cast<UINT>(w));
            return TRUE;
        }
        return SWindow::ProcessSwndMessage(m, w, l, r);
    }
};

// Gives each test a fresh context with the core classes registered and three layouts in memory:
// the shared tree, a fixed-size one for scaling, and one sized by its content.
class HostTree : public ::testing::Test {
protected:
    void SetUp() override
    {
        RegisterCoreObjects(ctx.Factories());
        res = new SResProviderMem;
        res->AddText(L"LAYOUT", L"tree", kTreeLayout);
        res->AddText(
            L"LAYOUT", L"scaled",
            L"<SOUI width='400' height='480'><root><window name='card' pos='0,0' size='200,100'/></root></SOUI>");
        res->AddText(L"LAYOUT", L"fit",
                     L"<SOUI width='-1' height='-1'><root><window name='box' pos='0,0' size='120,40'/></root></SOUI>");
        ctx.AddResProvider(res, nullptr);
        // Drops the fixture's own reference after the context has been given the provider. The raw
        // pointer stays in res, and the factory test still adds a layout through it, so it relies
        // on the provider being kept alive by the context.
        res->Release();
    }
    // The point is in client coordinates. SendMessage returns after the host has handled the move,
    // so a test can check the outcome on the next line without pumping messages.
    void Move(SHostWnd& h, int x, int y) { h.SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(x, y)); }
    // An unknown name gives 0, the same value the host reports for no hover or no capture.
    SWND Swnd(SHostWnd& h, const wchar_t* name)
    {
        SWindow* w = h.FindChildByName(name);
        return w ? w->GetSwnd() : 0;
    }
    SUiContext ctx;
    SResProviderMem* res = nullptr;
};

TEST_F(HostTree, LayoutGivesTitleSizeAndTree)
{
    RecordingHost host(L"LAYOUT:tree");
    // The size passed here is 0 by 0, so the 400 by 300 checked below can come from nowhere but
    // the layout.
    ASSERT_NE(host.Create(nullptr, WS_POPUP, 0, 0, 0, 0, 0), nullptr);
    wchar_t title[32] = {};
    host.GetWindowText(title, 32);
    EXPECT_STREQ(title, L"tree");
    RECT rc{};
    host.GetWindowRect(&rc);
    EXPECT_EQ(rc.right - rc.left, 400);
    EXPECT_EQ(rc.bottom - rc.top, 300);
    ASSERT_NE(host.FindChildByName(L"btn"), nullptr);
    // Card starts at 10 and btn 20 further in, which gives 30; adding btn's size of 50 by 30 gives
    // 80 and 60.
    EXPECT_EQ(host.FindChildByName(L"btn")->GetWindowRect(), CRect(30, 30, 80, 60));
    EXPECT_EQ(host.FindChildByID(8), host.FindChildByName(L"close"));
}

TEST_F(HostTree, HoverCoversATrackingWindowWithItsChildren)
{
    RecordingHost host(L"LAYOUT:tree");
    ASSERT_NE(host.Create(nullptr, WS_POPUP, 0, 0, 0, 0, 0), nullptr);
    Move(host, 15, 15);    // card
    Move(host, 40, 40);    // its child btn: card keeps its hover
    Move(host, 150, 80);   // back on card (the bar is transparent)
    Move(host, 300, 250);  // the root
    // Going from card to btn adds a hover for btn but no leave for card, and coming back adds a
    // leave for btn but no second hover for card. Card's own leave comes with the move to the
    // root, which is why it is last.
    const std::vector<std::wstring> hovers = {L"card", L"btn"};
    const std::vector<std::wstring> leaves = {L"btn", L"card"};
    EXPECT_EQ(host.Named(EVT_MOUSE_HOVER), hovers);
    EXPECT_EQ(host.Named(EVT_MOUSE_LEAVE), leaves);
    EXPECT_EQ(host.GetHover(), host.GetRoot()->GetSwnd());
    // Leaving the host window leaves everything.
    host.SendMessage(WM_MOUSELEAVE);
    EXPECT_EQ(host.GetHover(), 0u);
}

TEST_F(HostTree, ClicksGoThroughMouseTransparentWindowsAndNotToDisabledOnes)
{
    RecordingHost host(L"LAYOUT:tree");
    ASSERT_NE(host.Create(nullptr, WS_POPUP, 0, 0, 0, 0, 0), nullptr);
    struct Row {
        int x, y;
        const wchar_t* expect;  // sender of the button-down event, or null
    };
    // The second point is inside the bar and outside btn, so the press must fall through to card.
    // The third is inside the disabled window.
    const Row rows[] = {{40, 40, L"btn"}, {150, 80, L"card"}, {300, 50, nullptr}};
    for (const Row& r : rows) {
        // Starts each row with an empty log, so the count of one button-down belongs to this click
        // alone.
        host.events.clear();
        Move(host, r.x, r.y);
        host.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(r.x, r.y));
        host.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(r.x, r.y));
        const auto downs = host.Named(EVT_LBUTTONDOWN);
        if (r.expect) {
            ASSERT_EQ(downs.size(), 1u) << r.x << "," << r.y;
            EXPECT_EQ(downs[0], r.expect);
        } else {
            EXPECT_TRUE(downs.empty()) << "disabled window took a press";
            // A disabled window refuses the press but still takes part in hovering.
            EXPECT_EQ(host.Named(EVT_MOUSE_HOVER), std::vector<std::wstring>{L"off"});
        }
    }
}

TEST_F(HostTree, CaptureKeepsMessagesOnTheCapturingControl)
{
    RecordingHost host(L"LAYOUT:tree");
    ASSERT_NE(host.Create(nullptr, WS_POPUP, 0, 0, 0, 0, 0), nullptr);
    const SWND btn = Swnd(host, L"btn");
    Move(host, 40, 40);
    host.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(40, 40));
    EXPECT_EQ(host.OnGetSwndCapture(), btn);
    // With btn holding the capture and the pointer outside it, no window is hovered: hover becomes
    // 0, and off gets no hover event until the button is up.
    Move(host, 300, 50);  // over "off", but the capture holds
    EXPECT_EQ(host.GetHover(), 0u);
    EXPECT_TRUE(host.Named(EVT_MOUSE_HOVER) == (std::vector<std::wstring>{L"card", L"btn"}));
    // The release alone must bring the hover up to date at the point it carries; no further mouse
    // move is sent before the check.
    host.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(300, 50));
    EXPECT_EQ(host.OnGetSwndCapture(), 0u);
    // Released: hover follows the pointer again.
    EXPECT_EQ(host.GetHover(), Swnd(host, L"off"));
}

TEST_F(HostTree, ControlTimersReachTheirControlOnly)
{
    RecordingHost host(L"LAYOUT:tree");
    ASSERT_NE(host.Create(nullptr, WS_POPUP, 0, 0, 0, 0, 0), nullptr);
    auto* a = new TimerWnd;
    auto* b = new TimerWnd;
    // The controls are handed to the root here and the test does not delete them.
    host.GetRoot()->InsertChild(a);
    host.GetRoot()->InsertChild(b);
    ASSERT_TRUE(a->SetTimer(89, 1));
    ASSERT_TRUE(b->SetTimer(110, 1));
    // Waits until both controls have had a tick, so the loops below cannot pass on an empty list.
    // The two ids differ, so a tick sent to the wrong control would show up as a foreign number.
    ASSERT_TRUE(kit_test::PumpUntil([&] { return !a->timers.empty() && !b->timers.empty(); }));
    a->KillTimer(89);
    b->KillTimer(110);
    for (UINT t : a->timers) EXPECT_EQ(t, 89u);
    for (UINT t : b->timers) EXPECT_EQ(t, 110u);
}

TEST_F(HostTree, TooltipIsFedTheHoveredControlsTipAndCleared)
{
    RecordingHost host(L"LAYOUT:tree");
    ASSERT_NE(host.Create(nullptr, WS_POPUP, 0, 0, 0, 0, 0), nullptr);
    RecordingTip tip;
    host.SetTip(&tip);
    const SWND card = Swnd(host, L"card");
    Move(host, 15, 15);
    ASSERT_EQ(tip.calls.size(), 1u);
    EXPECT_EQ(tip.calls[0].kind, 'U');
    EXPECT_EQ(tip.calls[0].key, card);
    EXPECT_EQ(CRect(tip.calls[0].rc), CRect(10, 10, 210, 110));
    EXPECT_EQ(tip.calls[0].text, L"卡片");
    Move(host, 40, 40);  // the child has no tip: the card's
    EXPECT_EQ(tip.calls.back().key, card);
    // Changing the text under a resting pointer must reach the tooltip at once, without a mouse
    // move.
    host.FindChildByName(L"card")->SetToolTipText(L"新提示");
    EXPECT_EQ(tip.calls.back().kind, 'U');
    EXPECT_EQ(tip.calls.back().text, L"新提示");
    // The root has no tip, so leaving card ends in a clear.
    Move(host, 300, 250);
    EXPECT_EQ(tip.calls.back().kind, 'C');
    const size_t n = tip.calls.size();
    Move(host, 310, 260);  // still nothing with a tip: no second clear
    EXPECT_EQ(tip.calls.size(), n);
    host.SetTip(nullptr);
}

TEST_F(HostTree, TooltipFollowsThePartsOfAControlUnderThePointer)
{
    RecordingHost host(L"LAYOUT:tree");
    ASSERT_NE(host.Create(nullptr, WS_POPUP, 0, 0, 0, 0, 0), nullptr);
    RecordingTip tip;
    host.SetTip(&tip);
    auto* halves = new HalvesWnd;
    host.GetRoot()->InsertChild(halves);
    // The control has no layout entry, so its rectangle is set by hand. It lies clear of card, and
    // its parent is the root, so no other tip can step in where it has none.
    halves->Move(CRect(0, 150, 100, 250));
    Move(host, 10, 160);
    ASSERT_EQ(tip.calls.size(), 1u);
    EXPECT_EQ(tip.calls[0].cookie, 1u);
    EXPECT_EQ(CRect(tip.calls[0].rc), CRect(0, 150, 50, 190));
    Move(host, 20, 170);  // the same part: the tooltip is not told again
    EXPECT_EQ(tip.calls.size(), 1u);
    Move(host, 70, 170);
    ASSERT_EQ(tip.calls.size(), 2u);
    EXPECT_EQ(tip.calls[1].key, halves->GetSwnd());
    EXPECT_EQ(tip.calls[1].cookie, 2u);
    EXPECT_EQ(tip.calls[1].text, L"右");
    // Here y 220 is past the limit of 190, so UpdateToolTip returns false and the search up the
    // parents finds nothing either.
    Move(host, 70, 220);  // no part there, nor a parent with a tip
    EXPECT_EQ(tip.calls.back().kind, 'C');
    Move(host, 70, 170);  // the same part again after a clear is told again
    EXPECT_EQ(tip.calls.back().kind, 'U');
    EXPECT_EQ(tip.calls.back().cookie, 2u);
    host.SetTip(nullptr);
}

// Each row fires the command of one control inside a modal dialog. Ids 8 and 1 end the dialog with
// the id as its result; id 3 does not, so the handler's fallback value 77 comes back instead.
TEST_F(HostTree, CommandsOfControlsWithIds128EndTheDialog)
{
    struct Row {
        const wchar_t* name;
        INT_PTR expected;
    };
    const Row rows[] = {{L"close", 8}, {L"ok", 1}, {L"other", 77}};
    for (const Row& r : rows) {
        class Dlg : public RecordingHost {
        public:
            using RecordingHost::RecordingHost;
            const wchar_t* fire = nullptr;

        protected:
            BOOL OnInit(HWND, LPARAM)
            {
                // Posted rather than called directly, so the command fires after initialisation is
                // over, from the dialog's message loop.
                PostMessage(WM_APP + 9);
                return TRUE;
            }
            LRESULT OnGo(UINT, WPARAM, LPARAM)
            {
                FindChildByName(fire)->FireCommand();
                // Ends the dialog when the command did not, without which DoModal would never
                // return for the row with id 3. If the command already gave a result, that result
                // is left alone.
                if (!HasResult()) EndDialog(77);
                return 0;
            }
            BEGIN_MSG_MAP_EX(Dlg)
            MSG_WM_INITDIALOG(OnInit)
            MESSAGE_HANDLER_EX(WM_APP + 9, OnGo)
            CHAIN_MSG_MAP(RecordingHost)
            END_MSG_MAP()
        } dlg(L"LAYOUT:tree");
        dlg.fire = r.name;
        EXPECT_EQ(dlg.DoModal(nullptr), r.expected) << r.name;
        EXPECT_EQ(dlg.Named(EVT_CMD), std::vector<std::wstring>{r.name});
    }
}

TEST_F(HostTree, SetScaleMessageRescalesTheHostAndItsTree)
{
    const LayoutUnit saved = SLayoutSize::DefaultUnit();
    // The layout's plain numbers must be read as dp for the scale to apply to them. The default is
    // shared by the whole process, so it is saved first and put back after the host is gone.
    SLayoutSize::SetDefaultUnit(LayoutUnit::dp);
    {
        SHostWnd host(L"LAYOUT:scaled");
        ASSERT_NE(host.Create(nullptr, WS_POPUP, 0, 0, 0, 0, 0), nullptr);
        // At 150 percent 400 by 480 becomes 600 by 720, and card's 200 by 100 becomes 300 by 150.
        host.SendMessage(UM_SETSCALE, 150);
        host.UpdateLayout();
        RECT rc{};
        host.GetWindowRect(&rc);
        EXPECT_EQ(rc.right - rc.left, 600);
        EXPECT_EQ(rc.bottom - rc.top, 720);
        EXPECT_EQ(host.GetRoot()->GetWindowRect(), CRect(0, 0, 600, 720));
        EXPECT_EQ(host.FindChildByName(L"card")->GetWindowRect(), CRect(0, 0, 300, 150));
    }
    SLayoutSize::SetDefaultUnit(saved);
}

TEST_F(HostTree, ContentSizedHostFollowsItsContentUntilASizeIsSet)
{
    SHostWnd host(L"LAYOUT:fit");
    ASSERT_NE(host.Create(nullptr, WS_POPUP, 0, 0, 0, 0, 0), nullptr);
    // Measures the real window, not the layout's idea of it, so the checks prove that the window
    // itself was resized.
    auto size = [&] {
        RECT rc{};
        host.GetWindowRect(&rc);
        return CSize(rc.right - rc.left, rc.bottom - rc.top);
    };
    EXPECT_EQ(size(), CSize(120, 40));
    host.FindChildByName(L"box")->SetAttribute(L"size", L"200,50");
    host.UpdateLayout();
    EXPECT_EQ(size(), CSize(200, 50));
    // Fixes the width alone. The height is still taken from the content, so a box of 250 by 60
    // next gives a window of 300 by 60.
    EXPECT_EQ(host.SetHostAttribute(L"width", L"300"), S_OK);
    host.FindChildByName(L"box")->SetAttribute(L"size", L"250,60");
    host.UpdateLayout();
    EXPECT_EQ(size(), CSize(300, 60));
}

// The tooltip factory is asked after the layout's title is on the window.
struct TitleFactory : TObjRefImpl<IToolTipFactory> {
    std::vector<std::wstring> titles;
    // The one tip handed out to hosts. Its address is what the test compares, and destroyed counts
    // how often that address comes back.
    RecordingTip made;
    int destroyed = 0;
    IToolTip* CreateToolTip(HWND h) override
    {
        wchar_t buf[64] = {};
        ::GetWindowTextW(h, buf, 64);
        titles.push_back(buf);
        // The window titled as the tooltip's own layout gets no tip, so a host must cope with a
        // factory that returns null.
        return std::wstring(buf) == L"template_stooltipcmn" ? nullptr : &made;
    }
    void DestroyToolTip(IToolTip* t) override
    {
        if (t == &made) ++destroyed;
    }
};

TEST_F(HostTree, TheFactorySeesTheLayoutTitleAndGetsTheTipBack)
{
    // The application's context is the current one while it lives.
    SApplication app(nullptr, ::GetModuleHandleW(nullptr), L"MainClsOVSysRefit");
    ASSERT_EQ(SUiContext::Current(), &app.Context());
    // The application has a context of its own, apart from the fixture's, so the core classes and
    // the provider have to be registered there too.
    RegisterCoreObjects(app.Context().Factories());
    res->AddText(L"LAYOUT", L"tipwnd", L"<SOUI title='template_stooltipcmn'><root/></SOUI>");
    app.AddResProvider(res, nullptr);
    TitleFactory factory;
    app.SetToolTipFactory(&factory);
    {
        // The inner scope destroys both hosts before the counts are read. Two hosts asked the
        // factory but one got a tip, so one tip is given back.
        SHostWnd host(L"LAYOUT:tree");
        ASSERT_NE(host.Create(nullptr, WS_POPUP, 0, 0, 0, 0, 0), nullptr);
        EXPECT_EQ(host.GetToolTip(), &factory.made);
        SHostWnd tipHost(L"LAYOUT:tipwnd");
        ASSERT_NE(tipHost.Create(nullptr, WS_POPUP, 0, 0, 0, 0, 0), nullptr);
        EXPECT_EQ(tipHost.GetToolTip(), nullptr);
    }
    const std::vector<std::wstring> titles = {L"tree", L"template_stooltipcmn"};
    EXPECT_EQ(factory.titles, titles);
    EXPECT_EQ(factory.destroyed, 1);
    // The factory is declared after the application and dies before it, so it is taken out first.
    app.SetToolTipFactory(nullptr);
}

}  // namespace
