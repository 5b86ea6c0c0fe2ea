// The small tip under the caption's account area that offers the user's
// profile page. It is not modal: it sits below the anchor the caption gives
// (a point in main-window coordinates), stays above the main window while
// that shows and hides with it, following it through a hook on the main
// window's procedure. Closing it keeps it away for the rest of the process;
// "近期不再提醒" is written to the account settings.
//
// One tip per process: Show makes it, and the object deletes itself once its
// window is gone.
#pragma once

#include "uikit/Share/CHookWndProc/CHookWndProc.h"
#include "kit/host/SHostWnd.h"
#include "uikit/dpi/SDpiHandler.h"

#include <windows.h>

class SDlgUserInfoCompletionTip : public SOUI::SHostWnd, public SOUI::SDpiHandler<SDlgUserInfoCompletionTip> {
public:
    static constexpr wchar_t kLayout[] = L"LAYOUTGLOBAL:XML_USERINFO_COMPLETION_TIP";

    // Creates the tip owned by `mainWindow` and places it under `anchor`;
    // null when the tip was closed before in this process, one is already
    // up, or the window could not be made.
    static SDlgUserInfoCompletionTip* Show(HWND mainWindow, POINT anchor);
    // The tip while its window exists, else null.
    static SDlgUserInfoCompletionTip* Current();
    // Set once the user closed the tip; never cleared but by tests.
    static bool ClosedByUser();
    static void ResetForTests();

    SDlgUserInfoCompletionTip(const SDlgUserInfoCompletionTip&) = delete;
    SDlgUserInfoCompletionTip& operator=(const SDlgUserInfoCompletionTip&) = delete;

    // Under the anchor, centred on its x, topmost, the size kept.
    void Place();
    // What the main window's procedure passes on to the tip.
    void OnMainWindowMessage(UINT message, WPARAM wParam);
    // The profile page for a signed-in user (the tip stays open).
    void OpenProfilePage();

    BOOL ProcessWindowMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lResult,
                              DWORD dwMsgMapID = 0) override;

protected:
    BOOL _HandleEvent(SOUI::EventArgs* evt) override;
    void OnFinalMessage(HWND hWnd) override;

private:
    SDlgUserInfoCompletionTip(HWND mainWindow, POINT anchor);
    ~SDlgUserInfoCompletionTip() override;

    bool MainWindowShows() const;
    void FollowMainWindow();
    void CloseByUser();
    bool OnDoNotTipChanged(SOUI::EventArgs* evt);

    HWND mainWindow_;
    POINT anchor_;
    CHookWndProc hook_;
};
