// The pages of the USB tab, the main-window timers and messages of its
// steps, and the error kinds of its error page.
//
// The flow moves by selecting pages of the work tab; each step handler
// starts its step when the work tab's new page is its own, and selects its
// page of the step strip (the first three work pages have one each).
#pragma once

#include <windows.h>

#include "app/MainWindowMessages.h"

namespace udisk_renew {

// Pages of "tabctrl_page_udisk_renew_work" (and, for the first three, of
// "tabctrl_page_udisk_renew_status").
enum WorkPage : int {
    kSelectPage = 0,
    kDownloadPage = 1,
    kMakePage = 2,
    kErrorPage = 3,
};

// What the error page shows (0: nothing yet).
enum ErrorKind : int {
    kNoError = 0,
    kWorkspaceError = 1,  // no work folder could be laid out
    kNeedSpaceError = 2,  // too little free space on a drive
    kNetworkError = 3,    // the network is gone
    kCommonError = 4,     // any other failure, with its text
};

// Timers that the steps set on the main window, which hands them back
// through UDiskRenewHandler::HandleMessage.
inline constexpr UINT_PTR kDriveRefreshTimerId = main_window::kUsbDriveRefreshTimerId;
constexpr UINT kDriveRefreshDelayMs = 1000;
inline constexpr UINT_PTR kDownloadTimerId = main_window::kUsbDownloadTimerId;
constexpr UINT kDownloadTimerMs = 50;
inline constexpr UINT_PTR kMakeTimerId = main_window::kUsbMakeTimerId;

// The shell's media notification, registered by the drive page, and the
// refresh that the drive-refresh timer asks for.
inline constexpr UINT kMediaChangedMessage = main_window::kMediaChangedMessage;

inline constexpr wchar_t kPageName[] = L"page_udisk_renew";
inline constexpr wchar_t kWorkTabName[] = L"tabctrl_page_udisk_renew_work";
inline constexpr wchar_t kStatusTabName[] = L"tabctrl_page_udisk_renew_status";

}  // namespace udisk_renew
