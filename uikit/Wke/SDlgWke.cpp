/*
 * Runs a modal dialog around a web view that shows one of several pages, chosen by m_type.
 * Opening, switching and reloading all end in InitPageByType, which binds the script functions and
 * sets the address. The page answers with messages: OnPageState sizes and reveals the dialog or
 * shows the error view, and OnPageCommand closes it or moves to another page. The loading, error
 * and page views share one window, so the order of the Show and Resize calls decides what is seen
 * and how large it is.
 */
#include "uikit/Wke/SDlgWke.h"

#include "app/ProductConstants.h"
#include "app/StringUtil.h"
#include "uikit/Wke/WkePageServices.h"

#include "uikit/dialog/CDlgStack.h"
#include "uikit/dpi/DpiScale.h"
#include "uikit/theme/ThemeName.h"

#include <shlwapi.h>

#include <cmath>

namespace SOUI {

// Width and height by page type, before scaling. Reload multiplies them by the scale: type 10 at
// 150 percent becomes 852 by 933 pixels, plus the padding.
const std::map<int, SIZE> WkeDlgSizeTable = {
    {1, {400, 480}},
    {4, {460, 560}},
    {5, {750, 470}},
    {10, {568, 622}},
};

namespace {

constexpr wchar_t kLayout[] = L"LAYOUTGLOBAL:XML_WKEDLG";
constexpr int kFadeMs = 80;

// Page commands of message 1157.
enum PageCommand {
    kEndWithZero = 0,
    kEndWithOne = 1,
    kOpenRegistration = 12,
    kOpenLogin = 14,
    kEndClosed = -1,
    kEndLogout = -2,
    kEndConfirmed = -3,
    kEndFour = -4,
    kEndFive = -5,
    kOpenFeedback = -7,
};

IWkePageServices* Services()
{
    return WkePageServices();
}

SStringW Decimal(int value)
{
    // Sixteen characters hold the longest int, "-2147483648", and its terminating null.
    wchar_t text[16];
    swprintf(text, 16, L"%d", value);
    return text;
}

}  // namespace

SDlgWke::SDlgWke() : SDlgBase(kLayout)
{
    // The page's own theme, not the dialogs' one.
    m_themeName = ::ThemeName;
}

SDlgWke::~SDlgWke() = default;

int SDlgWke::Px(int n) const
{
    // Rounds halves up: 5 at a scale of 150 gives 7.5 and so 8.
    return static_cast<int>(std::floor(static_cast<double>(n) * GetScale() / 100.0 + 0.5));
}

CRect SDlgWke::Padding() const
{
    SWindow* root = GetRoot();
    return root ? root->GetStyle().GetPadding(root->GetScale()) : CRect();
}

// Keeps the top left corner where it is, so callers that want the dialog centred call CenterWindow
// afterwards.
void SDlgWke::Resize(int width, int height)
{
    ::SetWindowPos(m_hWnd, nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void SDlgWke::FadeIn()
{
    ::AnimateWindow(m_hWnd, kFadeMs, AW_BLEND);
    // A layered window may refuse the animation; it must be shown anyway.
    if (!::IsWindowVisible(m_hWnd)) ::ShowWindow(m_hWnd, SW_SHOWNA);
}

// Switching on shrinks the dialog to a square of 140 units plus padding and the page to nothing,
// though the page goes on loading. Switching off restores the page's size attribute but not the
// dialog's size, which is left to the caller.
void SDlgWke::ShowLoading(bool on)
{
    if (m_wndLoading) m_wndLoading->SetVisible(on, true);
    if (on) {
        const CRect p = Padding();
        Resize(Px(140) + p.left + p.right, Px(140) + p.top + p.bottom);
        if (m_web) m_web->SetAttribute(L"size", L"0,0");
    } else if (m_web) {
        m_web->SetAttribute(L"size", L"-2,-2");
    }
    m_loadingShown = on;
}

void SDlgWke::HideCaption()
{
    if (!m_caption) return;
    m_caption->SetAttribute(L"pos", L"0,0,0,0");
    m_caption->SetVisible(false, true);
    if (SWindow* parent = m_caption->GetParent()) parent->RequestRelayout();
    UpdateLayout();
}

// Switching on also sets the size, position and corners of the dialog; switching off only swaps
// the views and leaves the size alone.
void SDlgWke::ShowError(bool on)
{
    if (m_wndError) m_wndError->SetVisible(on, true);
    if (on) {
        Resize(Px(160), Px(160));
        CenterWindow();
        SetCorner(4);
    }
    if (m_web) m_web->SetVisible(!on, true);
}

void SDlgWke::SetCorner(int corner)
{
    if (m_web) {
        m_web->SetAttribute(L"corner", Decimal(corner));
        m_web->SetAttribute(L"class", L"gts_wke_bkgnd_page");
    }
    SWindow* root = GetRoot();
    // Any corner but 0 selects the rounded class and shadow skin; 0 selects the plain ones.
    if (corner != 0) {
        if (m_wndRoot) m_wndRoot->SetAttribute(L"class", L"gts_wke_bkgnd_round");
        if (root) root->SetAttribute(L"skin", L"gs_bg_round_shadow");
    } else {
        if (m_wndRoot) m_wndRoot->SetAttribute(L"class", L"gts_wke_bkgnd_normal");
        if (root) root->SetAttribute(L"skin", L"gs_bg_border_shadow");
    }
}

BOOL SDlgWke::OnInitDialog(HWND hWnd, WPARAM wParam, LPARAM lParam, LRESULT& lResult)
{
    // The children are looked up first because the helpers below work on these pointers. Each
    // helper tests for null, so a layout without one of them still opens.
    m_wndError = FindChildByName(L"wnd_error");
    m_wndRoot = FindChildByName(L"wnd_root");
    m_caption = FindChildByName(L"caption_wke");
    m_wndLoading = FindChildByName(L"wnd_loading");
    m_web = FindChildByName2<SWkeWebkit>(L"wke_test");
    m_title = FindChildByName(L"title_name");
    SDlgBase::HandleMessage(hWnd, WM_INITDIALOG, wParam, lParam, lResult);

    ShowError(false);
    HideCaption();
    SetCorner(4);
    // Must come before InitPageByType, which may replace the loading view with the error view at
    // once.
    ShowLoading(true);
    InitPageByType(m_type);
    // Until this is set, OnDpiChanged does not send the page state again.
    m_initialised = true;

    if (IWkePageServices* services = Services()) {
        // The developer tools are set up only if the configured file exists, the view has been
        // created and the library offers the call.
        const std::wstring devTools = services->GetLocalSetting(L"DevToolPath");
        if (!devTools.empty() && ::PathFileExistsW(devTools.c_str()) && m_web && m_web->GetView() && wkeSetDebugConfig)
            wkeSetDebugConfig(m_web->GetView(), "showDevTools", WideToUtf8(devTools).c_str());
    }
    lResult = TRUE;
    return TRUE;
}

void SDlgWke::InitPageByType(int type)
{
    BindCommonScriptFunctions();
    m_type = type;
    // Counts as failed until OnPageState hears that the page has loaded.
    m_pageState = kPageStateFailed;
    IWkePageServices* services = Services();
    std::wstring url;
    if (services) {
        switch (type) {
        case 1:
            url = services->GetLoginUrl(m_loginKind);
            break;
        case 4:
        case 9:
            services->NotifyHotPlug(2);
            url = services->GetUserCenterUrl();
            break;
        case 5:
            url = services->GetAboutUrl();
            break;
        case 7:
            // Asks for login kind 0, whatever m_loginKind holds, while type 1 passes the stored
            // kind.
            url = services->GetLoginUrl(0);
            if (m_title) m_title->SetWindowText(L"登录");
            break;
        case 8:
            url = services->GetRegisterUrl(WkeDlgRegisterPath);
            break;
        case 10:
            url = services->GetFeedbackUrl();
            break;
        default:
            break;
        }
    }
    // Done before the address is set, so the functions are in place when the page's scripts start.
    BindPageScriptFunctions(type);
    if (type == 10 && m_web && m_web->GetView() && wkeSetHandle) {
        wkeSetHandle(m_web->GetView(), m_hWnd);
        wkeSetHandle(m_web->GetView(), nullptr);
    }
    m_pageUrl = url;
    if (m_web) m_web->SetAttribute(L"url", url.c_str());
    // The address is empty without services, for an unlisted type or when the service has none.
    // The error view then comes up without waiting for a page state.
    if (url.empty()) {
        ShowLoading(false);
        HideCaption();
        ShowError(true);
    }
}

void SDlgWke::OnPageState(int code)
{
    // A page message may be handled when the window no longer exists.
    if (!IsWindow()) return;
    if (code == SWkeWebkit::kPageLoaded) {
        m_pageState = kPageStateLoaded;
        ShowError(false);
        const CSize content = m_web ? m_web->GetContentSize() : CSize();
        const CRect p = Padding();
        int width = content.cx + p.left + p.right;
        int height = content.cy + p.top + p.bottom;
        // These three types get rounded corners and just the page plus padding: content of 460 by
        // 560 with a padding of 10 on each side gives 480 by 580. Other types add the caption's
        // height and have square corners.
        if (m_type == 7 || m_type == 8 || m_type == 9) {
            SetCorner(17);
        } else {
            height += m_caption ? m_caption->GetWindowRect().Height() : 0;
            SetCorner(0);
        }
        HideCaption();
        // Read before ShowLoading(false) clears the flag. The dialog fades in only when it comes
        // from the loading view, so a loaded state sent again after a change of scale just resizes
        // it.
        const bool wasLoading = m_loadingShown;
        Resize(width, height);
        CenterWindow();
        ShowLoading(false);
        if (wasLoading) {
            FadeIn();
            CenterWindow();
        }
        if (m_web) m_web->SetFocus();
    } else if (code == SWkeWebkit::kPageFailed || code == SWkeWebkit::kPageTimedOut) {
        m_pageState = kPageStateFailed;
        HideCaption();
        ShowError(true);
        FadeIn();
        if (IWkePageServices* services = Services()) services->ReportPageLoadFail(m_pageUrl);
    }
}

// Loads the page of m_type in the same window, so the caller sets the new type first.
void SDlgWke::SwitchPage()
{
    ShowError(false);
    HideCaption();
    ShowLoading(true);
    CenterWindow();
    InitPageByType(m_type);
}

void SDlgWke::OnPageCommand(int command)
{
    if (!IsWindow()) return;
    // The dialog's result often differs from the command: kEndClosed (-1) ends it with 8, and
    // kEndConfirmed (-3) with 1, the same result as kEndWithOne.
    switch (command) {
    case kEndWithZero:
        EndDialog(0);
        break;
    case kEndWithOne:
        EndDialog(1);
        break;
    case kOpenRegistration:
        m_type = 8;
        SwitchPage();
        break;
    case kOpenLogin:
        m_type = 7;
        SwitchPage();
        break;
    case kEndClosed:
        EndDialog(8);
        break;
    case kEndLogout:
        EndDialog(-2);
        break;
    case kEndConfirmed:
        EndDialog(1);
        break;
    case kEndFour:
        EndDialog(-4);
        break;
    case kEndFive:
        EndDialog(-5);
        break;
    case kOpenFeedback: {
        SDlgWke feedback;
        feedback.SetType(10);
        // Opens a second dialog and blocks here until it closes; this one keeps its page and stays
        // open.
        feedback.DoModal(CDlgStack::Instance()->FindModalParent());
        break;
    }
    default:
        break;
    }
}

void SDlgWke::Reload()
{
    auto it = WkeDlgSizeTable.find(m_type);
    // A type that is not in the table gets 400 by 400 pixels, unscaled.
    const int w = it != WkeDlgSizeTable.end() ? Px(it->second.cx) : 400;
    const int h = it != WkeDlgSizeTable.end() ? Px(it->second.cy) : 400;
    const CRect p = Padding();
    Resize(w + p.left + p.right, h + p.top + p.bottom);
    // The reload is never timed.
    if (m_web) m_web->SetLoadTimeoutEnabled(false);
    ShowError(false);
    HideCaption();
    // Reloading shows no loading view, and with the flag cleared here OnPageState does not fade
    // the dialog in again.
    ShowLoading(false);
    CenterWindow();
    InitPageByType(m_type);
}

void SDlgWke::OpenCustomerService()
{
    if (IWkePageServices* services = Services())
        services->OpenCustomerService(kProductTitle, L"pc_button", services->GetAppSiteBase());
}

void SDlgWke::OnDpiChanged(WPARAM wParam, LPARAM lParam)
{
    // The high word of wParam is the new DPI: 144 gives 144 * 100 / 96 = 150 percent.
    const int scale = dpi_scale::NormalizeScale(static_cast<int>(HIWORD(wParam)) * 100 / 96);
    if (const RECT* suggested = reinterpret_cast<const RECT*>(lParam)) ApplyScale(scale, suggested);
    // Sizes the dialog to its page again, or shows the error view again.
    if (m_initialised) ::SendMessageW(m_hWnd, SWkeWebkit::kMsgPageState, static_cast<WPARAM>(m_pageState), 0);
}

BOOL SDlgWke::_HandleEvent(EventArgs* evt)
{
    if (evt && evt->GetID() == EVT_CMD) {
        if (evt->nameFrom == L"btn_close") {
            // The same result as WM_CLOSE, so callers cannot tell the button from a closed window.
            EndDialog(2);
            return TRUE;
        }
        if (evt->nameFrom == L"btn_flush") {
            Reload();
            return TRUE;
        }
        if (evt->nameFrom == L"btn_fail_cutomer") {
            OpenCustomerService();
            return TRUE;
        }
    }
    return SDlgBase::_HandleEvent(evt);
}

BOOL SDlgWke::ProcessWindowMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lResult, DWORD)
{
    // The flag is put back afterwards, so messages handled in here, nested ones included, leave
    // the caller's value unchanged. The return value alone says whether the message was handled.
    const BOOL savedHandled = IsMsgHandled();
    const BOOL handled = HandleMessage(hWnd, uMsg, wParam, lParam, lResult);
    SetMsgHandled(savedHandled);
    return handled;
}

BOOL SDlgWke::HandleMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lResult)
{
    switch (uMsg) {
    case WM_CLOSE:
        EndDialog(2);
        lResult = 0;
        return TRUE;
    case WM_INITDIALOG:
        return OnInitDialog(hWnd, wParam, lParam, lResult);
    case WM_DPICHANGED:
        OnDpiChanged(wParam, lParam);
        lResult = 0;
        return TRUE;
    case kMsgWkePageCommand:
        // Commands may be negative while wParam is unsigned; the casts bring back values such as
        // -7.
        OnPageCommand(static_cast<int>(static_cast<INT_PTR>(wParam)));
        lResult = 0;
        return TRUE;
    case SWkeWebkit::kMsgPageState:
        OnPageState(static_cast<int>(static_cast<INT_PTR>(wParam)));
        lResult = 0;
        return TRUE;
    default:
        return SDlgBase::HandleMessage(hWnd, uMsg, wParam, lParam, lResult);
    }
}

}  // namespace SOUI
