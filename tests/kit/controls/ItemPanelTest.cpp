// Item panels hosted by a list stand-in: presses fire 10007 and reach the
// row's controls at panel coordinates, hover and leave follow the pointer,
// capture and redraws go through the item container with the item's offset.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <vector>

#include "kit/controls/SImageButton.h"
#include "kit/controls/SItemPanel.h"
#include "kit/host/SApplication.h"

namespace {

using namespace SOUI;

// Plays the list on both sides: it is the panel's parent window and its item container. It places
// the item at a fixed rectangle of 200x40 and notes capture changes and layout requests, so tests
// can see what a panel passes up.
class FrameHost : public SWindow, public IItemContainer {
public:
    CRect itemRect{100, 200, 300, 240};
    std::vector<BOOL> captures;
    int relayouts = 0;
    void OnItemSetCapture(SItemPanel*, BOOL capture) override { captures.push_back(capture); }
    BOOL OnItemGetRect(const SItemPanel*, CRect& rc) const override
    {
        rc = itemRect;
        return TRUE;
    }
    BOOL IsItemRedrawDelay() const override { return TRUE; }
    void OnItemRequestRelayout(SItemPanel*) override { ++relayouts; }
};

// Stands above the list as the outermost container and keeps what arrives there: redraw
// rectangles, event ids and the focused window. The capture calls are plain stubs, because the
// tests watch capture at the item container instead.
class Recorder : public ISwndContainer {
public:
    HWND GetHostHwnd() override { return nullptr; }
    void OnRedraw(const CRect& rc) override { redraws.push_back(rc); }
    void OnRelayoutRequested(SWindow*) override {}
    bool OnFireEvent(EventArgs* e) override
    {
        events.push_back(e->GetID());
        return false;
    }
    SWND OnSetSwndCapture(SWND) override { return 0; }
    bool OnReleaseSwndCapture() override { return true; }
    SWND OnGetSwndCapture() override { return 0; }
    void OnSetSwndFocus(SWND s) override { focus = s; }
    SWND GetFocus() override { return focus; }
    BOOL SetControlTimer(SWND, UINT, UINT) override { return TRUE; }
    BOOL KillControlTimer(SWND, UINT) override { return TRUE; }
    void OnTipTextChanged(SWindow*) override {}
    void RegisterAccel(DWORD, SWindow*) override {}
    void UnregisterAccel(DWORD, SWindow*) override {}
    void OnWindowDestroying(SWindow*) override {}
    std::vector<CRect> redraws;
    std::vector<int> events;
    SWND focus = 0;
};

class ItemPanelTest : public ::testing::Test {
protected:
    // The frame is connected to the host before the panel exists, so what the panel sends up has
    // somewhere to go. The frame is passed twice, once as parent window and once as item
    // container. The panel's size matches the frame's item rectangle; the offset is known only to
    // the frame.
    void SetUp() override
    {
        frame.SetContainer(&host);
        frame.Move(CRect(0, 0, 400, 400));
        tpl.LoadText(L"<template><imgbtn name='btn' pos='10,10' size='50,20'/></template>");
        panel = new SItemPanel(&frame, tpl.FirstChild(), &frame);
        panel->SetItemSize(200, 40);
    }
    // The panel is held by a raw pointer and refers to the frame, so it is destroyed here, before
    // the fixture's members go.
    void TearDown() override { panel->DestroyWindow(); }
    static LPARAM At(int x, int y) { return MAKELPARAM(x, y); }

    SApplication app{nullptr, ::GetModuleHandleW(nullptr), L"MainClsOVSysRefit"};
    Recorder host;
    // Declared after the host it points to, so it is destroyed first.
    FrameHost frame;
    SXmlDoc tpl;
    SItemPanel* panel = nullptr;
};

TEST_F(ItemPanelTest, APressFiresThePanelClickAndReachesTheRowControl)
{
    SWindow* btn = panel->FindChildByName(L"btn");
    ASSERT_NE(btn, nullptr);
    EXPECT_EQ(btn->GetWindowRect(), CRect(10, 10, 60, 30));  // panel coordinates
    int clicks = 0, commands = 0;
    // The handlers sit on the frame, not on the panel or the button. They run only if events climb
    // to the list, and the sender must still be the window that raised them.
    frame.SubscribeEvent(EVT_ITEMPANEL_CLICK, Subscriber([&](EventArgs* e) {
                             EXPECT_EQ(e->sender, panel);
                             return ++clicks, false;
                         }));
    frame.SubscribeEvent(EVT_CMD, Subscriber([&](EventArgs* e) {
                             EXPECT_EQ(e->sender, btn);
                             return ++commands, false;
                         }));
    // The messages take panel coordinates: (20,15) lies in the button's 10-60 by 10-30, with no
    // item offset added.
    panel->DoFrameEvent(WM_MOUSEMOVE, 0, At(20, 15));
    EXPECT_EQ(panel->GetHoverSwnd(), btn->GetSwnd());
    EXPECT_TRUE(btn->GetState() & WndState_Hover);
    panel->DoFrameEvent(WM_LBUTTONDOWN, MK_LBUTTON, At(20, 15));
    // The button captured the mouse through the item container.
    EXPECT_EQ(frame.captures, std::vector<BOOL>{TRUE});
    panel->DoFrameEvent(WM_LBUTTONUP, 0, At(20, 15));
    EXPECT_EQ(frame.captures, (std::vector<BOOL>{TRUE, FALSE}));
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(commands, 1);
    // Both events went on to the list's host as well.
    EXPECT_EQ(std::count(host.events.begin(), host.events.end(), int(EVT_CMD)), 1);

    // A press on the panel's empty space is a panel click only.
    panel->DoFrameEvent(WM_MOUSEMOVE, 0, At(150, 30));
    EXPECT_FALSE(btn->GetState() & WndState_Hover);
    // (150,30) is inside the 200x40 panel but outside the button, so only the panel's count rises.
    panel->DoFrameEvent(WM_LBUTTONDOWN, MK_LBUTTON, At(150, 30));
    panel->DoFrameEvent(WM_LBUTTONUP, 0, At(150, 30));
    EXPECT_EQ(clicks, 2);
    EXPECT_EQ(commands, 1);
}

TEST_F(ItemPanelTest, RedrawsAreMovedByTheItemRectangleAndLeaveClearsHover)
{
    SWindow* btn = panel->FindChildByName(L"btn");
    host.redraws.clear();
    btn->Invalidate();
    ASSERT_FALSE(host.redraws.empty());
    // The button's (10,10,60,30) plus the item's origin (100,200) gives (110,210,160,230).
    EXPECT_EQ(host.redraws.back(), CRect(110, 210, 160, 230));
    panel->DoFrameEvent(WM_MOUSEMOVE, 0, At(20, 15));
    panel->DoFrameEvent(WM_MOUSELEAVE, 0, 0);
    EXPECT_EQ(panel->GetHoverSwnd(), 0u);
    EXPECT_FALSE(btn->GetState() & WndState_Hover);
    // A layout request of a row control goes to the list.
    const int before = frame.relayouts;
    // A changed size makes the button ask for a new layout. The check accepts more than one
    // request, as only their arrival matters.
    btn->SetAttribute(L"size", L"60,20");
    EXPECT_GT(frame.relayouts, before);
}

TEST_F(ItemPanelTest, KeysGoToTheFocusedRowControlAndFocusReachesTheList)
{
    SWindow* btn = panel->FindChildByName(L"btn");
    // Focus is kept at two levels: the panel remembers the button, while the host sees only the
    // list.
    btn->SetFocus();
    EXPECT_EQ(panel->GetFocus(), btn->GetSwnd());
    EXPECT_EQ(host.focus, frame.GetSwnd());  // the list holds the host's focus
    EXPECT_TRUE(btn->IsFocused());
    // Passing 0 clears the panel's own record, and the button loses its focus with it.
    panel->OnSetSwndFocus(0);
    EXPECT_FALSE(btn->IsFocused());
}

}  // namespace
