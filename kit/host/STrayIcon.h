#pragma once
// The notification-area icon of the main window: a hidden message window
// that owns the icon and turns the shell's callbacks into actions.
//
// Left double-click brings the owner back; right-click shows the tray menu
// when one is loaded (the program ships none, so then nothing happens).
// The icon is added again when the shell restarts ("TaskbarCreated").

#include <windows.h>
#include <shellapi.h>

#include "kit/core/SString.h"
#include "kit/host/CSimpleWnd.h"
#include "kit/host/SMenuEx.h"

namespace SOUI {

class STrayIcon : public CSimpleWnd {
public:
    // The shell's callback to our own window; private to it.
    static constexpr UINT kCallbackMsg = WM_USER + 1;
    static constexpr UINT kIconId = 1;

    STrayIcon() = default;
    ~STrayIcon() override;

    // Creates the message window and adds the icon. The window is created
    // even when the shell refuses the icon (no notification area yet); the
    // icon then appears on "TaskbarCreated". Returns whether the shell took it.
    BOOL Create(HWND owner, HICON icon, LPCWSTR tip);
    void Destroy();

    BOOL SetIcon(HICON icon);
    BOOL SetTip(LPCWSTR tip);
    // The tray menu document's root; TRUE when it held items.
    BOOL LoadMenu(SXmlNode root) { return m_menu.LoadMenu(root); }

    bool IsIconShown() const { return m_bShown; }
    HWND GetOwnerWnd() const { return m_owner; }

protected:
    LRESULT OnTrayCallback(UINT uMsg, WPARAM wParam, LPARAM lParam);
    LRESULT OnTaskbarCreated(UINT uMsg, WPARAM wParam, LPARAM lParam);
    BOOL ProcessWindowMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lResult,
                              DWORD dwMsgMapID = 0) override;

private:
    BOOL Notify(DWORD action);
    void ShowOwner();

    HWND m_owner = nullptr;
    HICON m_icon = nullptr;
    SStringW m_tip;
    SMenuEx m_menu;
    bool m_bShown = false;
    UINT m_taskbarCreated = 0;
};

}  // namespace SOUI
