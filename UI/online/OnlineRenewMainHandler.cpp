/*
 * Builds the five steps around one shared owner, binds them to the host and passes events along
 * them until one accepts. ShowError is the route for error pages that need no text from the
 * caller; it fills in the system drive itself.
 */
#include "UI/online/OnlineRenewMainHandler.h"

#include "UI/online/OnlineRenewHandler.h"
#include "UI/online/OnlineRenewPages.h"
#include "UI/renew/PageEvents.h"
#include "kit/controls/STabCtrl.h"
#include "kit/host/SHostWnd.h"

#include <string>

OnlineRenewMainHandler::OnlineRenewMainHandler(OnlineRenewHandler& owner)
    : owner_(owner), selectWork_(owner), envTest_(owner), download_(owner), startRenew_(owner), error_(owner)
{
}

OnlineRenewMainHandler::~OnlineRenewMainHandler() = default;

void OnlineRenewMainHandler::OnInit(SOUI::SHostWnd* host)
{
    host_ = host;
    // Copied once, so the owner's page must be set before OnInit; a later change there is not
    // picked up.
    page_ = owner_.page;
    workTab_ = online_renew::FindWorkTab(host);
    statusTab_ = host ? host->FindChildByName2<SOUI::STabCtrl>(online_renew::kStatusTabName) : nullptr;
    selectWork_.OnInit(host);
    envTest_.OnInit(host);
    download_.OnInit(host);
    startRenew_.OnInit(host);
    error_.OnInit(host);
}

bool OnlineRenewMainHandler::HandleEvent(SOUI::EventArgs* evt)
{
    if (!IsEventFromPage(page_, evt)) return false;
    return selectWork_.HandleEvent(evt) || envTest_.HandleEvent(evt) || download_.HandleEvent(evt) ||
        startRenew_.HandleEvent(evt) || error_.HandleEvent(evt);
}

void OnlineRenewMainHandler::ShowError(int code)
{
    // Codes 9, 10 and 12 are left out because their windows need the caller's text, which
    // OnlineRenewHandler's own methods supply.
    switch (code) {
    case 1:
    case 2:
    case 3:
    case 4:
    case 5:
    case 7:
    case 11:
        break;
    default:
        return;
    }
    SOUI::SWindow* window = error_.ShowErrorWindow(code);
    if (code == 1 || code == 2) {
        wchar_t windows[MAX_PATH] = {};
        // Only the first character is used: C:\Windows gives "C". The buffer starts zeroed, so a
        // failed call leaves the text empty.
        GetWindowsDirectoryW(windows, MAX_PATH);
        if (SOUI::SWindow* drive = window ? window->FindChildByName(L"text_sys_drive") : nullptr)
            drive->SetWindowText(std::wstring(1, windows[0]).c_str());
    }
    if (code == 2) error_.ShowVideoAd();
}

void OnlineRenewMainHandler::Shutdown()
{
    // Goes from the later steps back to the first, the reverse of the order in OnInit.
    download_.Shutdown();
    envTest_.Shutdown();
    selectWork_.Shutdown();
}
