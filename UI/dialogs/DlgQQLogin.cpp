/*
 * Shows a login page in an embedded browser and switches the dialog between loading, error and
 * page states. OnInit looks up the controls, shows the loading state and then gives the browser
 * its address. The outcome arrives as a window message whose wParam is the result code;
 * OnPageResult turns it into visible panels and a window size. The last handled code is
 * remembered, so a DPI change can replay it and lay the same state out at the new scale.
 */
#include "UI/dialogs/DlgQQLogin.h"

#include "UI/modules/AccountModule.h"
#include "uikit/Wke/SWkeWebkit.h"
#include "kit/core/SEvents.h"
#include "uikit/dpi/DpiScale.h"

#include <cmath>

namespace SOUI {

namespace {
constexpr UINT kPageResultMessage = 1158;
constexpr wchar_t kTitle[] = L"Osvin一键系统重装(联运版)";
}  // namespace

SDlgQQLogin::SDlgQQLogin(std::wstring loginUrl)
    : SDlgBase(L"LAYOUTGLOBAL:XML_DLG_QQ_LOGIN"), loginUrl_(std::move(loginUrl))
{
}

int SDlgQQLogin::Px(int n) const
{
    // Rounds to the nearest pixel, halves upwards: 460 at scale 125 gives 575, and 7 at scale 150
    // gives 10.5, which becomes 11.
    return static_cast<int>(std::floor(static_cast<double>(n) * GetScale() / 100.0 + 0.5));
}

void SDlgQQLogin::ResizeKeepingCorner(int width, int height)
{
    ::SetWindowPos(m_hWnd, nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void SDlgQQLogin::CentreOnParent()
{
    // Centres on the owner window.
    CenterWindow(::GetWindow(m_hWnd, GW_OWNER));
}

void SDlgQQLogin::ShowLoadingState()
{
    if (mainPanel_) mainPanel_->SetVisible(false, true);
    if (loadingPanel_) loadingPanel_->SetVisible(true, true);
    // The animation's box and the root's padding, scaled as one size.
    SWindow* root = GetRoot();
    // Taken at scale 100 because Px applies the scale afterwards; padding that was already scaled
    // would be enlarged twice. With 10 on each side the width is Px(160), which is 240 at scale
    // 150.
    const CRect padding = root ? root->GetStyle().GetPadding(100) : CRect();
    ResizeKeepingCorner(Px(140 + padding.left + padding.right), Px(140 + padding.top + padding.bottom));
    loadingShown_ = true;
}

void SDlgQQLogin::OnInit()
{
    if (SWindow* title = FindChildByName(L"text_title")) title->SetWindowText(kTitle);
    mainPanel_ = FindChildByName(L"dlg_main");
    loadingPanel_ = FindChildByName(L"wnd_loading");
    errorPanel_ = FindChildByName(L"wnd_error");
    browser_ = FindChildByName2<SWkeWebkit>(L"wke_login");
    if (mainPanel_) mainPanel_->SetVisible(true, true);
    if (errorPanel_) errorPanel_->SetVisible(false, true);
    // Needs the panel pointers found above, and sizes the window before it is centred.
    ShowLoadingState();
    CentreOnParent();
    // Loading starts only after the loading state is in place, so a quick result is not covered by
    // it again.
    if (browser_) browser_->SetAttribute(L"url", loginUrl_.c_str());
    // From here on a DPI change may replay the last result.
    initialised_ = true;
}

void SDlgQQLogin::OnPageResult(int result)
{
    if (result == 0) {
        lastResult_ = 0;
        // Never reset, so once a page has loaded, later failure codes no longer replace it with
        // the error panel.
        loaded_ = true;
        if (errorPanel_) errorPanel_->SetVisible(false, true);
        if (mainPanel_) mainPanel_->SetVisible(true, true);
        // Resized before centring, since the centred position depends on the final size.
        ResizeKeepingCorner(Px(460), Px(560));
        if (::GetWindow(m_hWnd, GW_OWNER))
            CentreOnParent();
        else
            CenterWindow(::GetDesktopWindow());
        if (loadingPanel_) loadingPanel_->SetVisible(false, true);
        loadingShown_ = false;
        if (browser_) browser_->SetFocus();
        return;
    }
    // Other codes, including the initial -1, match neither branch and change nothing.
    if ((result == -9999 || result == -9998) && !loaded_) {
        lastResult_ = result;
        if (errorPanel_) errorPanel_->SetVisible(true, true);
        if (mainPanel_) mainPanel_->SetVisible(false, true);
        if (loadingPanel_) loadingPanel_->SetVisible(false, true);
        loadingShown_ = false;
        ResizeKeepingCorner(Px(160), Px(160));
        CentreOnParent();
        ::AnimateWindow(m_hWnd, 80, AW_BLEND);
        // The window may still be hidden when the load fails; SW_SHOWNA shows it without taking
        // the focus.
        if (!::IsWindowVisible(m_hWnd)) ::ShowWindow(m_hWnd, SW_SHOWNA);
    }
}

BOOL SDlgQQLogin::_HandleEvent(EventArgs* evt)
{
    if (evt && evt->GetID() == EVT_CMD) {
        // Named buttons are checked before the numeric ids. The dialog ends with 1 for IDOK, 2 for
        // IDCANCEL and 8 for either way of closing.
        if (evt->nameFrom == L"btn_close") {
            EndDialog(8);
            return TRUE;
        }
        if (evt->nameFrom == L"btn_flush") {
            // Clears the error panel first, because ShowLoadingState only switches the main and
            // loading panels.
            if (errorPanel_) errorPanel_->SetVisible(false, true);
            if (mainPanel_) mainPanel_->SetVisible(true, true);
            ShowLoadingState();
            CentreOnParent();
            // Setting the address again starts the login from its original URL, not from a page
            // reached later.
            if (browser_) browser_->SetAttribute(L"url", loginUrl_.c_str());
            return TRUE;
        }
        if (evt->nameFrom == L"btn_fail_cutomer") {
            CAccountModule* account = CAccountModule::Instance();
            if (IAccountWebHelper* web = account->GetWebHelper())
                web->OpenCustomerService(kTitle, L"pc_button", 0, account->GetAppSiteBase().c_str());
            return TRUE;
        }
        switch (evt->idFrom) {
        case IDOK:
            EndDialog(1);
            return TRUE;
        case IDCANCEL:
            EndDialog(2);
            return TRUE;
        case IDCLOSE:
            EndDialog(8);
            return TRUE;
        default:
            break;
        }
    }
    return SDlgBase::_HandleEvent(evt);
}

BOOL SDlgQQLogin::ProcessWindowMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lResult, DWORD)
{
    // Saved here and put back at the end, so handling a message, nested ones included, leaves the
    // caller's flag as it was.
    const BOOL savedHandled = IsMsgHandled();
    BOOL handled = TRUE;
    switch (uMsg) {
    case WM_INITDIALOG:
        // The base class goes first: OnInit looks up controls by name and needs the dialog to be
        // built.
        SDlgBase::HandleMessage(hWnd, uMsg, wParam, lParam, lResult);
        OnInit();
        lResult = TRUE;
        break;
    case WM_CLOSE:
        EndDialog(8);
        lResult = 0;
        break;
    case kPageResultMessage:
        // The code travels as an unsigned WPARAM; going through INT_PTR restores the sign, so
        // -9999 arrives as -9999.
        if (IsWindow()) OnPageResult(static_cast<int>(static_cast<INT_PTR>(wParam)));
        lResult = 0;
        break;
    case WM_DPICHANGED:
        // The high word is the new DPI, and 96 DPI is scale 100: 144 gives 150, 120 gives 125.
        if (const RECT* suggested = reinterpret_cast<const RECT*>(lParam))
            ApplyScale(dpi_scale::NormalizeScale(static_cast<int>(HIWORD(wParam)) * 100 / 96), suggested);
        // Sizes were computed at the old scale. Replaying the last code resizes the page or error
        // state; before any result it is -1 and does nothing.
        if (initialised_) ::SendMessageW(m_hWnd, kPageResultMessage, static_cast<WPARAM>(lastResult_), 0);
        lResult = 0;
        break;
    default:
        handled = SDlgBase::HandleMessage(hWnd, uMsg, wParam, lParam, lResult);
        break;
    }
    SetMsgHandled(savedHandled);
    return handled;
}

}  // namespace SOUI
