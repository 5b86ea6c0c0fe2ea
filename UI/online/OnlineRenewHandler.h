// The online tab of the main window ("page_online_renew", page 0 of
// "tabctrl_main"): the controller of the online reinstall. It binds the
// tab's pages, owns the work area with its steps, offers them the tab's
// events, hands the main window's timers to the two steps that animate, and
// shows the error pages that carry a text of the caller.
//
// The main window fills the host and the page's controls, subscribes
// OnMainTabSelChanged to its main tab, initialises the work area and then
// selects root page 1; it offers every event it does not take itself and
// chains its window messages here.
//
// Pages of "tabctrl_page_online_renew_root": 0 the dashboard, never shown;
// 1 the work area (OnlineRenewMainHandler.h).
#pragma once

#include "UI/online/OnlineRenewMainHandler.h"

#include <windows.h>

#include <string>

// The dashboard page's handler: the page is never shown, so it does nothing.
class OnlineRenewDashboardHandler {};

class OnlineRenewHandler {
public:
    OnlineRenewHandler();
    virtual ~OnlineRenewHandler();
    OnlineRenewHandler(const OnlineRenewHandler&) = delete;
    OnlineRenewHandler& operator=(const OnlineRenewHandler&) = delete;

    SOUI::SHostWnd* host = nullptr;
    SOUI::SWindow* page = nullptr;  // "page_online_renew"; unbound: every event is refused
    SOUI::STabCtrl* mainTab = nullptr;
    SOUI::STabCtrl* rootTab = nullptr;

    // Events whose sender is the page or inside it go to the work area.
    virtual bool HandleEvent(SOUI::EventArgs* evt);
    // WM_TIMER goes to the environment test (timer 50), then to the download
    // (timer 58); everything else passes.
    BOOL HandleMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result);
    // Page 0 of the main tab selected: the work area comes to the front.
    bool OnMainTabSelChanged(SOUI::EventArgs* evt);

    // Error code 9 with the caller's text.
    void ShowEnvCommonError(const std::wstring& text);
    // Error code 12 with the caller's text.
    void ShowDownloadCommonError(const std::wstring& text);
    // Error code 10 with the drive and the needed size as the caller wrote
    // them.
    void ShowNeedSpaceError(const std::wstring& drive, const std::wstring& size);

    OnlineRenewMainHandler& Main() { return main_; }
    OnlineRenewSelectWorkHandler& GetSelectWorkHandler() { return main_.SelectWork(); }
    OnlineRenewEnvTestHandler& GetEnvTestHandler() { return main_.EnvTest(); }
    // The step the online flow shows (the work tab's page), 0 without one.
    int WorkPage() const;
    // Cancels and joins the steps' tasks; the main window calls it while it
    // still answers the messages that waiting tasks send.
    void Shutdown();

private:
    void SetErrorText(SOUI::SWindow* window, const wchar_t* name, const std::wstring& text);

    OnlineRenewMainHandler main_;
    OnlineRenewDashboardHandler dashboard_;
};
