// The online page of the main window: the dashboard and the work area of
// the online reinstall, whose steps fill the work tab's pages. The main
// window fills the owner and the page's controls, offers it every event it
// does not handle itself and chains its window messages (the page's timers
// are set on the main window).
#pragma once

#include <windows.h>

namespace SOUI {
class SHostWnd;
class SWindow;
class STabCtrl;
struct EventArgs;
}  // namespace SOUI

// The online flow's work area; its work tab "tabctrl_page_online_renew_work"
// has the pages 0 image selection, 1 environment test, 2 download, 3 ready
// to restart and 4 error page.
class OnlineRenewMainHandler {
public:
    void OnInit(SOUI::SHostWnd* mainWindow);
    SOUI::STabCtrl* WorkTab() const { return workTab_; }

private:
    SOUI::STabCtrl* workTab_ = nullptr;
};

class OnlineRenewDashboardHandler {};

class OnlineRenewHandler {
public:
    OnlineRenewHandler();
    ~OnlineRenewHandler();
    OnlineRenewHandler(const OnlineRenewHandler&) = delete;
    OnlineRenewHandler& operator=(const OnlineRenewHandler&) = delete;

    SOUI::SHostWnd* owner = nullptr;
    SOUI::SWindow* page = nullptr;
    SOUI::STabCtrl* tabMain = nullptr;
    SOUI::STabCtrl* tabRoot = nullptr;

    bool HandleEvent(SOUI::EventArgs* evt);
    BOOL HandleMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result);
    // Page 0 of the main tab selected: the work area comes to the front.
    bool OnMainTabSelChanged(SOUI::EventArgs* evt);

    OnlineRenewMainHandler& Main() { return *main_; }
    // The step the online flow shows (the work tab's page), 0 without one.
    int WorkPage() const;

private:
    OnlineRenewMainHandler* main_;
    OnlineRenewDashboardHandler* dashboard_;
};
