// Panels, scroll views and edits inside a real host window, driven with
// window messages: the wheel over children and through the focus, the
// thumb dragged with the host's capture, the hover event, and the native
// EDIT of an editable edit (focus, text both ways, keys to the host's
// accelerators, the end of editing).
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "tests/kit/host/HostTestUtil.h"
#include "kit/controls/SEdit.h"
#include "kit/controls/SImageButton.h"
#include "kit/controls/SScrollView.h"
#include "kit/core/SCoreObjects.h"
#include "kit/core/SEvents.h"
#include "kit/core/SResProvider.h"
#include "kit/core/SUiContext.h"
#include "kit/host/SHostWnd.h"

namespace {

using namespace SOUI;

const wchar_t* kLayout =
    L"<SOUI title='scroll' width='400' height='300'>"
    L"<root>"
    L"<scrollview name='sv' pos='0,0' size='200,100' sbWid='10' sbArrowSize='0' layout='vbox' scrollSpeed='10'>"
    L"<window name='r0' size='-2,100'/><window name='r1' size='-2,100'/><window name='r2' size='-2,100'/>"
    L"</scrollview>"
    L"<edit name='ed' pos='220,10' size='150,30' inset='3' cueText='输入' text='起始'/>"
    L"<edit name='ro' pos='220,50' size='150,30' readOnly='1' text='只读'/>"
    L"<imgbtn name='btn_close' id='8' pos='220,100' size='40,20' accel='esc'/>"
    L"<window name='pane' pos='220,140' size='150,40'>"
    L"<edit name='inner' pos='0,0' size='-2,-2'/></window>"
    L"</root></SOUI>";

class Host : public SHostWnd {
public:
    using SHostWnd::SHostWnd;
    std::vector<std::pair<int, std::wstring>> events;
    std::vector<UINT> notifies;

protected:
    BOOL _HandleEvent(EventArgs* e) override
    {
        events.push_back({e->GetID(), e->nameFrom.c_str()});
        if (e->GetID() == EVT_RE_NOTIFY) notifies.push_back(static_cast<EventRENotify*>(e)->iNotify);
        return FALSE;
    }
};

class ScrollEditHost : public ::testing::Test {
protected:
    void SetUp() override
    {
        RegisterCoreObjects(ctx.Factories());
        ctx.Factories().Register<SPanel>();
        ctx.Factories().Register<SScrollView>();
        ctx.Factories().Register<SRichEdit>();
        ctx.Factories().Register<SEdit>();
        ctx.Factories().Register<SButton>();
        ctx.Factories().Register<SImageButton>();
        auto* res = new SResProviderMem;
        res->AddText(L"LAYOUT", L"scroll", kLayout);
        ctx.AddResProvider(res, nullptr);
        res->Release();
        ASSERT_NE(host.Create(nullptr, WS_POPUP, 0, 0, 0, 0, 0), nullptr);
        host.ShowWindow(SW_SHOWNOACTIVATE);
        sv = host.FindChildByName2<SScrollView>(L"sv");
        ed = host.FindChildByName2<SEdit>(L"ed");
        ASSERT_NE(nullptr, sv);
        ASSERT_NE(nullptr, ed);
    }
    void TearDown() override { host.DestroyWindow(); }
    void Move(int x, int y, WPARAM keys = 0) { host.SendMessage(WM_MOUSEMOVE, keys, MAKELPARAM(x, y)); }
    void Click(int x, int y)
    {
        Move(x, y);
        host.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
        host.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(x, y));
    }
    void Wheel(int notches) { host.SendMessage(WM_MOUSEWHEEL, MAKEWPARAM(0, WORD(-notches * WHEEL_DELTA)), 0); }
    int Count(int id, const wchar_t* name) const
    {
        int n = 0;
        for (auto& e : host.events) n += e.first == id && e.second == name;
        return n;
    }

    SUiContext ctx;
    Host host{L"LAYOUT:scroll"};
    SScrollView* sv = nullptr;
    SEdit* ed = nullptr;
};

TEST_F(ScrollEditHost, WheelOverAChildScrollsTheViewAndTheFocusedViewTakesItElsewhere)
{
    Move(50, 50);  // over r0, inside the view
    Wheel(2);
    EXPECT_EQ(20, sv->GetScrollPos(TRUE));
    EXPECT_EQ(CRect(0, -20, 190, 80), host.FindChildByName(L"r0")->GetWindowRect());
    // Over the root the wheel finds no taker...
    Move(300, 280);
    Wheel(1);
    EXPECT_EQ(20, sv->GetScrollPos(TRUE));
    // ...until the view has the focus.
    sv->SetFocus();
    Wheel(1);
    EXPECT_EQ(30, sv->GetScrollPos(TRUE));
    // The hover event of the view fires when the pointer enters it.
    host.events.clear();
    Move(195, 50);  // on the bar: the view itself, not a row
    EXPECT_EQ(1, Count(EVT_MOUSE_HOVER, L"sv"));
}

TEST_F(ScrollEditHost, ThumbDragUsesTheHostCapture)
{
    // 300 high in 100: thumb 33 px of the 100-px rail, free 67 px for 200.
    const CRect thumb = sv->GetSbPartRect(TRUE, ScrollBarPart::Thumb);
    EXPECT_EQ(CRect(190, 0, 200, 33), thumb);
    Move(195, 10);
    host.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(195, 10));
    EXPECT_EQ(host.m_hWnd, ::GetCapture());
    EXPECT_EQ(sv->GetSwnd(), host.OnGetSwndCapture());
    Move(100, 77, MK_LBUTTON);  // 67 px down, off the bar: still dragging
    EXPECT_EQ(200, sv->GetScrollPos(TRUE));
    host.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(100, 77));
    EXPECT_EQ(0u, host.OnGetSwndCapture());
    EXPECT_EQ(CRect(0, 0, 190, 100), host.FindChildByName(L"r2")->GetWindowRect());
}

TEST_F(ScrollEditHost, ClickStartsANativeEditThatSendsItsTextBack)
{
    EXPECT_EQ(nullptr, ed->GetNativeEditHwnd());
    Click(250, 20);
    HWND e = ed->GetNativeEditHwnd();
    ASSERT_NE(nullptr, e);
    EXPECT_EQ(e, ::GetFocus());
    EXPECT_TRUE(ed->IsFocused());
    // Over the text rectangle, in host coordinates.
    RECT rc{};
    ::GetWindowRect(::GetParent(e), &rc);
    ::MapWindowPoints(nullptr, host.m_hWnd, reinterpret_cast<POINT*>(&rc), 2);
    EXPECT_EQ(ed->GetTextRect(), CRect(rc));
    EXPECT_EQ(CRect(223, 13, 367, 37), ed->GetTextRect());
    wchar_t buf[32] = {};
    ::GetWindowTextW(e, buf, 32);
    EXPECT_STREQ(L"起始", buf);
    // Typing comes back as the window text, with a change notice.
    ::SendMessageW(e, WM_CHAR, L'好', 1);
    EXPECT_EQ(SStringW(L"起始好"), ed->GetWindowText());
    EXPECT_NE(host.notifies.end(), std::find(host.notifies.begin(), host.notifies.end(), UINT(EN_CHANGE)));
    // And a text set by code goes into the EDIT.
    ed->SetWindowText(L"新");
    ::GetWindowTextW(e, buf, 32);
    EXPECT_STREQ(L"新", buf);
    // A click on the read-only edit moves nothing native there, but another
    // focus owner ends the editing: the EDIT goes, the text stays.
    Click(250, 60);
    EXPECT_EQ(nullptr, host.FindChildByName2<SEdit>(L"ro")->GetNativeEditHwnd());
    host.OnSetSwndFocus(sv->GetSwnd());
    EXPECT_EQ(nullptr, ed->GetNativeEditHwnd());
    EXPECT_FALSE(::IsWindow(e));
    EXPECT_EQ(SStringW(L"新"), ed->GetWindowText());
}

TEST_F(ScrollEditHost, EscapeWhileTypingReachesTheHostAccelerator)
{
    Click(250, 20);
    HWND e = ed->GetNativeEditHwnd();
    ASSERT_NE(nullptr, e);
    host.events.clear();
    ::SendMessageW(e, WM_KEYDOWN, VK_ESCAPE, 0);
    ::SendMessageW(e, WM_CHAR, 0x1B, 0);
    EXPECT_EQ(1, Count(EVT_CMD, L"btn_close"));
    // Ordinary letters stay in the EDIT.
    ::SendMessageW(e, WM_CHAR, L'x', 0);
    EXPECT_EQ(SStringW(L"起始x"), ed->GetWindowText());
}

TEST_F(ScrollEditHost, LosingTheNativeFocusOrBeingHiddenEndsEditing)
{
    Click(250, 20);
    ASSERT_NE(nullptr, ed->GetNativeEditHwnd());
    // Native focus elsewhere (another window of the thread).
    HWND other =
        ::CreateWindowExW(0, L"STATIC", L"", WS_POPUP | WS_VISIBLE, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    ::SetFocus(other);
    EXPECT_EQ(nullptr, ed->GetNativeEditHwnd());
    EXPECT_FALSE(ed->IsFocused());
    ::DestroyWindow(other);
    // Hiding a parent while editing takes the EDIT away too.
    auto* inner = host.FindChildByName2<SEdit>(L"inner");
    Click(250, 150);
    ASSERT_NE(nullptr, inner->GetNativeEditHwnd());
    host.FindChildByName(L"pane")->SetVisible(false);
    EXPECT_EQ(nullptr, inner->GetNativeEditHwnd());
    // Destroying the host while editing leaves nothing behind.
    Click(250, 20);
    ASSERT_NE(nullptr, ed->GetNativeEditHwnd());
    HWND holder = ::GetParent(ed->GetNativeEditHwnd());
    host.DestroyWindow();
    EXPECT_FALSE(::IsWindow(holder));
}

}  // namespace
