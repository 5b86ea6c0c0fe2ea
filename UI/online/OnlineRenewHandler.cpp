/*
 * Connects the main window to the online tab's work area. Events and timer messages pass down to
 * main_ and its steps, and the result tells the caller whether one of them took it. The error
 * methods go the other way: they have the error step show a window, then write the caller's text
 * into its named children.
 */
#include "UI/online/OnlineRenewHandler.h"

#include "UI/online/OnlineRenewPages.h"
#include "UI/renew/PageEvents.h"
#include "kit/controls/STabCtrl.h"
#include "kit/core/SEvents.h"
#include "kit/host/SHostWnd.h"

// main_ gets a reference to an object still under construction, so the constructors it is passed
// on to may store it but must not call back through it.
OnlineRenewHandler::OnlineRenewHandler() : main_(*this)
{
}

OnlineRenewHandler::~OnlineRenewHandler() = default;

bool OnlineRenewHandler::HandleEvent(SOUI::EventArgs* evt)
{
    if (!IsEventFromPage(page, evt)) return false;
    return main_.HandleEvent(evt);
}

BOOL OnlineRenewHandler::HandleMessage(HWND, UINT msg, WPARAM wParam, LPARAM, LRESULT& result)
{
    if (msg != WM_TIMER) return FALSE;
    const UINT_PTR id = static_cast<UINT_PTR>(wParam);
    // The download step sees the timer only if the environment test did not take it.
    if (main_.EnvTest().OnTimer(id) || main_.Download().OnTimer(id)) {
        result = 0;
        return TRUE;
    }
    return FALSE;
}

bool OnlineRenewHandler::OnMainTabSelChanged(SOUI::EventArgs* evt)
{
    if (NewTabPage(evt) == 0 && rootTab) rootTab->SetCurSel(online_renew::kWorkAreaPage);
    return false;
}

void OnlineRenewHandler::SetErrorText(SOUI::SWindow* window, const wchar_t* name, const std::wstring& text)
{
    // ShowErrorWindow can return null, and callers pass that on unchecked; a null window or
    // missing child just leaves the text unset.
    if (SOUI::SWindow* target = window ? window->FindChildByName(name) : nullptr) target->SetWindowText(text.c_str());
}

void OnlineRenewHandler::ShowEnvCommonError(const std::wstring& text)
{
    SetErrorText(main_.Error().ShowErrorWindow(9), L"text_common_error", text);
}

void OnlineRenewHandler::ShowDownloadCommonError(const std::wstring& text)
{
    SetErrorText(main_.Error().ShowErrorWindow(12), L"text_common_error", text);
}

void OnlineRenewHandler::ShowNeedSpaceError(const std::wstring& drive, const std::wstring& size)
{
    SOUI::SWindow* window = main_.Error().ShowErrorWindow(10);
    SetErrorText(window, L"text_drive", drive);
    SetErrorText(window, L"text_need_space", size);
}

int OnlineRenewHandler::WorkPage() const
{
    SOUI::STabCtrl* work = main_.WorkTab();
    return work ? work->GetCurSel() : 0;
}

void OnlineRenewHandler::Shutdown()
{
    main_.Shutdown();
}
