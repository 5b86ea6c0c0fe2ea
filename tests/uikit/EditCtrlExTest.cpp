// The edit extension: its editing state follows the focus, ends on its
// accelerator or on a click outside it in any window of the loop, fires
// one event per change, and a disabled control's colours.
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/uikit/ControlTestSupport.h"
#include "uikit/CustomControls/SCtrlEditEx.h"

namespace {

using namespace SOUI;

class EditCtrlExTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        env.app.RegisterWindowClass<SCtrlEditEx>();
        host = env.MakeHost(L"edit2",
                            L"<SOUI width='300' height='100'><root colorBkgnd='#FFFFFF'>"
                            L"<edit2 name='ed' pos='10,10' size='150,40' readOnly='1' font='size:24' "
                            L"accel='f2' cueText='MMMMMM' cueColor='#FF0000' colorText='#000000' "
                            L"colorTextDisable='#0000FF'/>"
                            L"<window name='other' pos='200,10' size='50,40' focusable='1'/>"
                            L"</root></SOUI>");
        ASSERT_NE(host, nullptr);
        ::SetWindowPos(host->m_hWnd, nullptr, 0, 0, 300, 100, SWP_NOZORDER | SWP_NOACTIVATE);
        ed = host->FindChildByName2<SCtrlEditEx>(L"ed");
        ASSERT_NE(ed, nullptr);
        ed->SubscribeEvent(EVT_EDIT_STATE_CHANGED, Subscriber([this](EventArgs* e) {
                               states.push_back(static_cast<SEvtEditStateChanged*>(e)->bEditState);
                               return false;
                           }));
    }
    void PressKey(UINT vk) { ::SendMessageW(host->m_hWnd, WM_KEYDOWN, vk, 0); }
    // A click as the loop sees it, before it is dispatched.
    void ClickThroughLoop(HWND hwnd, int x, int y)
    {
        MSG msg{};
        msg.hwnd = hwnd;
        msg.message = WM_LBUTTONDOWN;
        msg.wParam = MK_LBUTTON;
        msg.lParam = MAKELPARAM(x, y);
        EXPECT_FALSE(SMessageLoop::MainLoop()->PreTranslateMessage(&msg));  // never swallowed
    }

    uikit_test::UiEnv env;
    std::unique_ptr<SHostWnd> host;
    SCtrlEditEx* ed = nullptr;
    std::vector<int> states;
};

TEST_F(EditCtrlExTest, FocusBeginsAndEndsEditingWithOneEventEach)
{
    EXPECT_TRUE(ed->IsClass(L"edit2"));
    EXPECT_TRUE(ed->IsClass(L"edit"));
    EXPECT_TRUE(ed->IsClass(L"richedit"));
    EXPECT_STREQ(SCtrlEditEx::GetBaseClassName(), L"edit");
    EXPECT_FALSE(ed->IsEditing());
    ed->SetFocus();
    EXPECT_TRUE(ed->IsEditing());
    EXPECT_TRUE(ed->IsChecked());  // the editing look
    EXPECT_TRUE(SMessageLoop::MainLoop()->HasMessageFilter(ed));
    ed->SetFocus();  // no change, no event
    host->FindChildByName(L"other")->SetFocus();
    EXPECT_FALSE(ed->IsEditing());
    EXPECT_FALSE(ed->IsChecked());
    EXPECT_FALSE(SMessageLoop::MainLoop()->HasMessageFilter(ed));
    ed->SetFocus();
    ed->KillFocus();
    EXPECT_EQ(states, (std::vector<int>{1, 0, 1, 0}));
}

TEST_F(EditCtrlExTest, AcceleratorEndsEditingOnlyWhileEditing)
{
    EXPECT_EQ(ed->GetEndAccel(), ParseAccelerator(L"f2"));
    PressKey(VK_F2);  // not editing: the key is not ours
    EXPECT_TRUE(states.empty());
    ed->SetFocus();
    PressKey(VK_F2);
    EXPECT_FALSE(ed->IsEditing());
    EXPECT_FALSE(ed->IsFocused());
    EXPECT_EQ(states, (std::vector<int>{1, 0}));
    // A new key while editing moves the registration at once.
    ed->SetFocus();
    ed->SetAttribute(L"ACCEL", L"f3");
    PressKey(VK_F2);
    EXPECT_TRUE(ed->IsEditing());
    PressKey(VK_F3);
    EXPECT_FALSE(ed->IsEditing());
    EXPECT_EQ(states, (std::vector<int>{1, 0, 1, 0}));
}

TEST_F(EditCtrlExTest, ClickOutsideInAnyWindowOfTheLoopEndsEditing)
{
    auto other = env.MakeHost(L"second", L"<SOUI width='100' height='100'><root/></SOUI>");
    ASSERT_NE(other, nullptr);
    ::SetWindowPos(other->m_hWnd, nullptr, 400, 300, 100, 100, SWP_NOZORDER | SWP_NOACTIVATE);
    ed->SetFocus();
    ClickThroughLoop(host->m_hWnd, 20, 20);  // inside the control
    EXPECT_TRUE(ed->IsEditing());
    ClickThroughLoop(host->m_hWnd, 159, 49);  // its last pixel
    EXPECT_TRUE(ed->IsEditing());
    ClickThroughLoop(other->m_hWnd, 15, 15);  // another window of the loop
    EXPECT_FALSE(ed->IsEditing());
    ed->SetFocus();
    ClickThroughLoop(host->m_hWnd, 220, 20);  // another control of this window
    EXPECT_FALSE(ed->IsEditing());
    EXPECT_EQ(states, (std::vector<int>{1, 0, 1, 0}));
}

TEST_F(EditCtrlExTest, DestroyedWhileEditingLeavesNoFilterOrKeyBehind)
{
    ed->SetFocus();
    ASSERT_TRUE(SMessageLoop::MainLoop()->HasMessageFilter(ed));
    SOUI::IMessageFilter* filter = ed;
    ed->DestroyWindow();
    EXPECT_FALSE(SMessageLoop::MainLoop()->HasMessageFilter(filter));
    PressKey(VK_F2);  // must not reach the deleted control
    ClickThroughLoop(host->m_hWnd, 250, 80);
}

// The least green of the pixels in the control: 0 where red text is fully
// covering, higher where it is faded.
int MinChannel(IRenderTarget* rt, int shift)
{
    int least = 255;
    for (int y = 12; y < 48; ++y)
        for (int x = 12; x < 158; ++x) least = std::min<int>(least, (uikit_test::PixelAt(rt, x, y) >> shift) & 0xFF);
    return least;
}

TEST_F(EditCtrlExTest, DisabledControlFadesTheCueAndUsesTheDisabledTextColour)
{
    IRenderTarget* rt = host->RenderNow();
    ASSERT_NE(rt, nullptr);
    const int greenEnabled = MinChannel(rt, 8);
    ed->EnableWindow(false);
    rt = host->RenderNow();
    const int greenDisabled = MinChannel(rt, 8);
    EXPECT_LT(greenEnabled, 40);
    // 70 % of full opacity leaves at least 30 % of the white.
    EXPECT_GE(greenDisabled, 70);
    EXPECT_LT(greenDisabled, 110);
    EXPECT_EQ(ed->GetCueColor(), RGBA(0xFF, 0, 0, 0xFF));  // unchanged by the paint

    ed->SetWindowText(L"MMMMMM");
    rt = host->RenderNow();
    EXPECT_LT(MinChannel(rt, 16), 40);  // blue text: the red channel goes
    EXPECT_GT(MinChannel(rt, 0), 200);  // and the blue one stays
    ed->EnableWindow(true);
    rt = host->RenderNow();
    EXPECT_LT(MinChannel(rt, 0), 40);  // black text again: blue channel gone too
}

}  // namespace
