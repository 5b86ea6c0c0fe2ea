// The pages of the online tab and the main-window timers of its steps.
//
// The flow moves by selecting pages of the work tab; each step handler
// starts its step when the work tab's new page is its own, and selects its
// page of the status strip.
#pragma once

#include <windows.h>

#include "app/MainWindowMessages.h"

namespace online_renew {

// Pages of "tabctrl_page_online_renew_work" (and, for the first four, of
// "tabctrl_page_online_renew_status").
enum WorkPage : int {
    kSelectPage = 0,
    kEnvTestPage = 1,
    kDownloadPage = 2,
    kStartRenewPage = 3,
    kErrorPage = 4,
};

// Pages of "tabctrl_page_online_renew_root": the dashboard is never shown.
enum RootPage : int {
    kDashboardPage = 0,
    kWorkAreaPage = 1,
};

// Timers that the steps set on the main window, which hands them back
// through OnlineRenewHandler::HandleMessage.
inline constexpr UINT_PTR kEnvTestTimerId = main_window::kOnlineEnvTestTimerId;
inline constexpr UINT_PTR kDownloadTimerId = main_window::kOnlineDownloadTimerId;

// The names of the pages' tabs.
inline constexpr wchar_t kWorkTabName[] = L"tabctrl_page_online_renew_work";
inline constexpr wchar_t kStatusTabName[] = L"tabctrl_page_online_renew_status";

}  // namespace online_renew

namespace SOUI {
class SHostWnd;
class STabCtrl;
}  // namespace SOUI

namespace online_renew {

SOUI::STabCtrl* FindWorkTab(SOUI::SHostWnd* host);

}  // namespace online_renew
