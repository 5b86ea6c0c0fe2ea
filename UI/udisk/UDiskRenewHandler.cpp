/*
 * Joins the steps of the USB page and hands them the window's events and messages. A page event is
 * offered to the steps in turn until one takes it, while timers and device messages are sorted by
 * id. The steps keep a reference to this object and reach each other and the common error page
 * through it.
 */
#include "UI/udisk/UDiskRenewHandler.h"

#include "UI/renew/PageEvents.h"
#include "UI/udisk/UDiskRenewPages.h"
#include "kit/controls/STabCtrl.h"
#include "kit/core/SEvents.h"
#include "kit/host/SHostWnd.h"

#include <dbt.h>
#include <shlobj.h>

// The steps receive *this before it is fully built, so their constructors may store the reference
// but not call through it.
UDiskRenewHandler::UDiskRenewHandler() : selectWork_(*this), download_(*this), error_(*this), startRenew_(*this)
{
}

UDiskRenewHandler::~UDiskRenewHandler()
{
    ShutdownSteps();
}

void UDiskRenewHandler::ShutdownSteps()
{
    // The steps are stopped together before any is destroyed, because a download task still uses
    // the error and selection steps. error_ runs no task and needs no call.
    startRenew_.Shutdown();
    download_.Shutdown();
    selectWork_.Shutdown();
}

void UDiskRenewHandler::OnInit(SOUI::SHostWnd* mainWindow)
{
    host_ = mainWindow;
    page_ = mainWindow ? mainWindow->FindChildByName(udisk_renew::kPageName) : nullptr;
    // Without the page the steps stay unbound; HandleEvent and the refresh timer test page_ for
    // this reason.
    if (!page_) return;
    workTab_ = mainWindow->FindChildByName2<SOUI::STabCtrl>(udisk_renew::kWorkTabName);
    selectWork_.OnInit(mainWindow);
    download_.OnInit(mainWindow, workTab_);
    error_.OnInit(mainWindow, workTab_);
    startRenew_.OnInit(mainWindow, workTab_);
}

bool UDiskRenewHandler::HandleEvent(SOUI::EventArgs* evt)
{
    if (!page_ || !IsEventFromPage(page_, evt)) return false;
    return selectWork_.HandleEvent(evt) || download_.HandleEvent(evt) || error_.HandleEvent(evt) ||
        startRenew_.HandleEvent(evt);
}

BOOL UDiskRenewHandler::HandleMessage(HWND, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result)
{
    switch (msg) {
    case WM_TIMER:
        result = 0;
        // No return here: the id is still offered to the other steps, and FALSE leaves the message
        // open to further handling.
        if (wParam == udisk_renew::kDriveRefreshTimerId && page_) selectWork_.OnRefreshTimer();
        if (download_.OnTimer(wParam)) return TRUE;
        startRenew_.OnTimer(wParam);
        return FALSE;
    case udisk_renew::kMediaChangedMessage: {
        // A shell notification of the new delivery leaves its data in shared
        // memory, which the receiver gives back; the timer's own refresh
        // carries none.
        if (wParam) {
            // The item list and event id are required by the call but not used, since
            // OnMediaChanged takes no details. A successful lock must be paired with the unlock.
            PIDLIST_ABSOLUTE* items = nullptr;
            LONG event = 0;
            if (HANDLE lock = SHChangeNotification_Lock(reinterpret_cast<HANDLE>(wParam), static_cast<DWORD>(lParam),
                                                        &items, &event))
                SHChangeNotification_Unlock(lock);
        }
        selectWork_.OnMediaChanged();
        result = 0;
        return TRUE;
    }
    case WM_DEVICECHANGE:
        // The step's value becomes the answer to the system's device broadcast.
        result = selectWork_.OnDeviceChange(wParam);
        return TRUE;
    default:
        return FALSE;
    }
}

void UDiskRenewHandler::ShowCommonError(const std::wstring& text)
{
    error_.Show(udisk_renew::kCommonError, text);
}

void UDiskRenewHandler::ShowNeedSpaceError(const std::wstring& drive, const std::wstring& size)
{
    error_.Show(udisk_renew::kNeedSpaceError, {}, drive, size);
}

int UDiskRenewHandler::WorkPage() const
{
    // Without a work tab the result is 0, which cannot be told apart from the first page.
    return workTab_ ? workTab_->GetCurSel() : 0;
}
