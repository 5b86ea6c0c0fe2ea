/*
 * Checks menus built from a text document, the tray icon's window and the drawing surface for
 * layered windows, using real system objects. Menus are read back through the system's menu
 * functions, and a choice is made by queuing keys for the menu's own loop. The tray test sends the
 * callback message itself, so it needs no shell. CommandOwner is the window that receives the
 * commands and is shown again by the tray icon.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "tests/kit/host/HostTestUtil.h"
#include "kit/host/SHostWnd.h"
#include "kit/host/SLayeredUpdate.h"
#include "kit/host/SMenuEx.h"
#include "kit/host/STrayIcon.h"

namespace {

using namespace SOUI;

// Gives six top-level entries: the separator takes position 3 and the submenu position 5, while id
// 6 lives inside the submenu. An item's text comes either from its content or from its text
// attribute, and both forms appear here.
const wchar_t* kMainMenu = L"<menu class=\"gcls_md_menu\" fontSize=\"14\">"
                           L"<item id=\"666\">清理缓存</item><item id=\"1\">软件教程</item>"
                           L"<item id=\"4\" enable=\"0\">检查更新</item><sep/>"
                           L"<item id=\"3\" text=\"问题反馈\" check=\"1\"/>"
                           L"<item text=\"更多\"><item id=\"6\">关于我们</item></item>"
                           L"</menu>";

std::wstring ItemText(HMENU m, UINT pos)
{
    wchar_t buf[64] = {};
    ::GetMenuStringW(m, pos, buf, 64, MF_BYPOSITION);
    return buf;
}

TEST(SMenuEx, BuildsANativeMenuFromTheDocument)
{
    SMenuEx menu;
    ASSERT_TRUE(menu.LoadMenuText(kMainMenu));
    HMENU m = menu.GetMenuHandle();
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(menu.GetClassName(), L"gcls_md_menu");
    ASSERT_EQ(::GetMenuItemCount(m), 6);
    struct Row {
        UINT pos;
        UINT id;
        const wchar_t* text;
        UINT stateBits;
    };
    // Positions 3 and 5 are left out because a separator and a submenu have no command id to
    // compare; they are checked on their own below.
    const Row rows[] = {{0, 666, L"清理缓存", 0},
                        {1, 1, L"软件教程", 0},
                        {2, 4, L"检查更新", MF_GRAYED},
                        {4, 3, L"问题反馈", MF_CHECKED}};
    for (const Row& r : rows) {
        EXPECT_EQ(::GetMenuItemID(m, r.pos), r.id) << r.pos;
        EXPECT_EQ(ItemText(m, r.pos), r.text) << r.pos;
        // The mask keeps the two bits under test, so other state flags do not disturb the
        // comparison.
        EXPECT_EQ(::GetMenuState(m, r.pos, MF_BYPOSITION) & (MF_GRAYED | MF_CHECKED), r.stateBits) << r.pos;
    }
    EXPECT_TRUE(::GetMenuState(m, 3, MF_BYPOSITION) & MF_SEPARATOR);
    HMENU sub = ::GetSubMenu(m, 5);
    ASSERT_NE(sub, nullptr);
    EXPECT_EQ(ItemText(m, 5), L"更多");
    EXPECT_EQ(::GetMenuItemID(sub, 0), 6u);
}

// Each bad document is loaded into the same object, and none may leave a handle behind. Tracking
// without a menu must return 0 at once, as there is no loop to wait in.
TEST(SMenuEx, EmptyOrMalformedDocumentsGiveNoMenu)
{
    SMenuEx menu;
    EXPECT_FALSE(menu.LoadMenuText(L"<menu/>"));
    EXPECT_EQ(menu.GetMenuHandle(), nullptr);
    EXPECT_FALSE(menu.LoadMenuText(L"<menu><item id='1'>"));
    EXPECT_FALSE(menu.LoadMenu(SXmlNode()));
    EXPECT_EQ(menu.TrackPopupMenu(0, 0, 0, nullptr), 0u);
}

class CommandOwner : public SHostWnd {
public:
    std::vector<std::pair<UINT, int>> commands;

protected:
    // Keeps the notification code beside the id, since a menu choice is told from a control's
    // notification by its code of 0.
    void OnCommand(UINT code, int id, HWND) { commands.push_back({code, id}); }
    BEGIN_MSG_MAP_EX(CommandOwner)
    MSG_WM_COMMAND(OnCommand)
    CHAIN_MSG_MAP(SHostWnd)
    END_MSG_MAP()
};

TEST(SMenuEx, TheChosenItemReachesTheOwnerAsCommandWithCodeZero)
{
    CommandOwner owner;
    ASSERT_NE(owner.Create(nullptr, WS_POPUP | WS_VISIBLE, 0, 0, 0, 200, 200), nullptr);
    SMenuEx menu;
    ASSERT_TRUE(menu.LoadMenuText(kMainMenu));
    // Keys already queued are read by the menu's own loop: down to the second
    // item, then choose it.
    ::PostMessageW(owner.m_hWnd, WM_KEYDOWN, VK_DOWN, 0);
    ::PostMessageW(owner.m_hWnd, WM_KEYDOWN, VK_DOWN, 0);
    ::PostMessageW(owner.m_hWnd, WM_KEYDOWN, VK_RETURN, 0);
    menu.TrackPopupMenu(0, 10, 10, owner.m_hWnd);
    // Pumps because the command may still be in the owner's queue when the menu closes. Two
    // presses of Down move from nothing to position 0 and then to position 1, whose id is 1.
    ASSERT_TRUE(kit_test::PumpUntil([&] { return !owner.commands.empty(); }, 3000));
    EXPECT_EQ(owner.commands[0].first, 0u);
    EXPECT_EQ(owner.commands[0].second, 1);
}

TEST(STrayIcon, DoubleClickBringsTheOwnerBackAndOtherIconsAreIgnored)
{
    CommandOwner owner;
    ASSERT_NE(owner.Create(nullptr, WS_POPUP, 0, 0, 0, 100, 100), nullptr);
    STrayIcon tray;
    HICON icon = ::LoadIconW(nullptr, IDI_APPLICATION);
    tray.Create(owner.m_hWnd, icon, L"Osvin一键系统重装");  // the shell may refuse it here
    // What the test needs is the tray's own window; whether the shell took the icon makes no
    // difference to the messages sent below.
    ASSERT_TRUE(tray.IsWindow());
    EXPECT_EQ(tray.GetOwnerWnd(), owner.m_hWnd);
    EXPECT_FALSE(owner.IsWindowVisible());
    // The icon id travels in wParam and the mouse message in lParam. An id one too high must leave
    // the owner hidden.
    tray.SendMessage(STrayIcon::kCallbackMsg, STrayIcon::kIconId + 1, WM_LBUTTONDBLCLK);
    EXPECT_FALSE(owner.IsWindowVisible());
    tray.SendMessage(STrayIcon::kCallbackMsg, STrayIcon::kIconId, WM_LBUTTONDBLCLK);
    EXPECT_TRUE(owner.IsWindowVisible());
    // No tray menu: a right-click does nothing.
    tray.SendMessage(STrayIcon::kCallbackMsg, STrayIcon::kIconId, WM_RBUTTONUP);
    EXPECT_TRUE(owner.commands.empty());
    tray.Destroy();
    EXPECT_FALSE(tray.IsWindow());
    EXPECT_FALSE(tray.IsIconShown());
}

TEST(SLayeredSurface, UpdatesALayeredWindowWithPerPixelAlpha)
{
    SHostWnd host;
    ASSERT_NE(host.Create(nullptr, WS_POPUP, 0, 0, 0, 40, 30), nullptr);
    SLayeredSurface surface;
    ASSERT_TRUE(surface.Resize(40, 30));
    // Premultiplied: #333333 at alpha 0x88 inside a transparent 7-px frame.
    for (int y = 0; y < 30; ++y) {
        for (int x = 0; x < 40; ++x) {
            const bool inside = x >= 7 && x < 33 && y >= 7 && y < 23;
            // Each colour channel is scaled by alpha: 0x33 * 0x88 / 255 is 51 * 136 / 255, rounded
            // down to 27, so an inner pixel is 0x881B1B1B. Outside, the whole pixel is 0.
            const DWORD a = inside ? 0x88 : 0, c = 0x33 * a / 255;
            surface.Bits()[y * 40 + x] = (a << 24) | (c << 16) | (c << 8) | c;
        }
    }
    POINT at{100, 120};
    // The host was created without the layered style, so the update has to add it, and it also
    // moves the window to the given point.
    EXPECT_TRUE(surface.Update(host.m_hWnd, &at));
    EXPECT_TRUE(host.GetExStyle() & WS_EX_LAYERED);
    RECT rc{};
    host.GetWindowRect(&rc);
    EXPECT_EQ(rc.left, 100);
    EXPECT_EQ(rc.top, 120);
    EXPECT_EQ(rc.right - rc.left, 40);
    // Same size again keeps the bits; a new size gives a fresh surface.
    DWORD* bits = surface.Bits();
    EXPECT_TRUE(surface.Resize(40, 30));
    EXPECT_EQ(surface.Bits(), bits);
    EXPECT_TRUE(surface.Resize(60, 30));
    EXPECT_EQ(surface.Size().cx, 60);
    // A width of 0 is refused, and the former surface is let go as well, so there is no device
    // context afterwards.
    EXPECT_FALSE(surface.Resize(0, 30));
    EXPECT_EQ(surface.GetDC(), nullptr);
}

}  // namespace
