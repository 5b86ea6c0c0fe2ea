/*
 * Runs the caption bar, the later part of the program's start-up and the login dialogs. OnInit
 * registers the main window, sets up the account module through InitBusinessModules and then loads
 * the hot-plug module. With a server configuration, a posted kPostInitMessage leads through
 * OnMessage to OnStartupFinished; without one, kStartupDoneMessage is posted directly. Login
 * changes reach OnLoginChanged, which refreshes the user area, closes or resets the login dialog
 * and informs the hot-plug module. loginDialog_ and qqLoginDialog_ are set only while those modal
 * dialogs run, so handlers called from the nested message loops test them first.
 */
#include "UI/main/PartCaption.h"

#include "UI/modules/AccountModule.h"
#include "UI/main/CopyDataRecord.h"
#include "UI/dialogs/DlgQQLogin.h"
#include "UI/dialogs/DlgUserInfoCompletionTip.h"
#include "UI/modules/HotPlugModule.h"
#include "UI/main/MainDlg.h"
#include "app/MainThreadDispatcher.h"
#include "app/ProductConstants.h"
#include "UI/startup/ProgramEnvironment.h"
#include "UI/startup/ProgramStartup.h"
#include "uikit/CustomControls/SImageWndEx.h"
#include "UI/startup/SetupLoading.h"
#include "app/StartupTrace.h"
#include "app/StringUtil.h"
#include "UI/common/UiText.h"
#include "UI/modules/UpdateCheck.h"
#include "uikit/Wke/SDlgWke.h"
#include "uikit/WkeEngine.h"
#include "kit/core/SEvents.h"
#include "kit/core/SUrlOpener.h"
#include "uikit/dialog/CDlgStack.h"
#include "uikit/dialog/SDlgTipChina.h"
#include "kit/core/SUiContext.h"
#include "kit/host/SMenuEx.h"

#include <cmath>
#include <map>
#include <mutex>

namespace {

constexpr wchar_t kProductTitleText[] = L"Osvin一键系统重装(联运版)";

// Set only while the tip's modal loop runs; ShowLoginResult uses it to refuse a second tip on top
// of the first.
SOUI::SDlgTipChina* g_loginResultTip = nullptr;

std::wstring Text(const wchar_t* value)
{
    return value ? value : L"";
}

std::wstring AccountSite()
{
    return CAccountModule::Instance()->GetAppSiteBase();
}

void OpenCustomerService(const wchar_t* title, const wchar_t* source)
{
    if (IAccountWebHelper* web = CAccountModule::Instance()->GetWebHelper())
        web->OpenCustomerService(title, source, 0, AccountSite().c_str());
}

}  // namespace

std::wstring LoginResultText(int code)
{
    // Built on the first call and never freed, so the texts keep the translation of that moment. A
    // code outside the table, such as 7, gets the general text at the end.
    static const std::map<int, std::wstring>* texts = [] {
        auto* table = new std::map<int, std::wstring>{
            {-10001, TrText(L"网络异常，请重新登录")},
            {-10002, TrText(L"服务器json解析异常，请重新登录")},
            {-10003, TrText(L"用户信息返回异常，请重新登录")},
            {-1, TrText(L"用户信息返回异常，请重新登录")},
            {-10, TrText(L"当前账号已达到最大的同时登录设备数")},
            {500, TrText(L"当前账号已达到最大的同时登录设备数")},
            {-10005, TrText(L"获取用户信息出现未知错误")},
            {-10006, TrText(L"无法同步用户信息")},
            {-13, TrText(L"您的账户涉嫌租借账号行为，我们已暂\n时限制登录，如有异议，请联系客服")},
            {-14, TrText(L"你的账户存在异常退款行为，我们已暂\n时限制登录，如有异议，请联系客服")},
        };
        return table;
    }();
    const auto found = texts->find(code);
    return found != texts->end() ? found->second : TrText(L"未知的错误，请联系客服");
}

// The result tells only whether the configuration loaded, not whether the reporter started. A
// failed load does not return early: the report switch is still read, and "1" starts the reporter.
bool LoadServerConfigAndStartReporter(bool enableServerConfig)
{
    const ServiceSettings& services = CurrentProgramEnvironment().services;
    CAccountModule* account = CAccountModule::Instance();
    IAccountServerConfig* config = account->GetServerConfig();
    IAccountWebHelper* web = account->GetWebHelper();
    if (!config || !web) return false;
    const long long context = web->GetContextValue(0);
    config->EnableServerConfig(enableServerConfig);
    const bool loaded = config->LoadServerConfig(context);
    if (Text(config->GetReportSwitch()) == L"1") {
        if (IAccountReporter* reporter = account->GetReporter()) {
            // Product code, key and service address are set before Start, so the reporter never
            // starts without them.
            reporter->SetProductCode(L"198350000");
            reporter->SetAppKey(Utf8ToWide(services.applicationKey).c_str());
            reporter->SetServiceUrl(Utf8ToWide(services.logService).c_str());
            reporter->Start();
            reporter->SetReportOption(0);
        }
    }
    return loaded;
}

SPartCaption::SPartCaption(CMainDlg* owner, SOUI::SWindow* partWindow) : owner_(owner), partWindow_(partWindow)
{
}

SPartCaption::~SPartCaption()
{
    ReleaseHotPlugModule(GetHotPlugModule());
}

HWND SPartCaption::MainHwnd() const
{
    return owner_ ? owner_->m_hWnd : nullptr;
}

void SPartCaption::OnInit(UINT, WPARAM, LPARAM)
{
    const HWND main = MainHwnd();
    // The dialog stack and the dispatcher learn the main window first, before anything below can
    // open a dialog or hand work to the UI thread.
    CDlgStack::Instance()->AddOwnerWindow(main);
    CDlgStack::Instance()->SetMainWindow(main);
    CMainThreadDispatcher::Instance()->SetTargetWindow(main);

    const std::wstring& title = CurrentProgramEnvironment().windowTitle;
    if (partWindow_) {
        headImage_ = partWindow_->FindChildByName2<SOUI::SImageWndEx>(L"img_head");
        signButton_ = partWindow_->FindChildByName(L"btn_sign");
        menuButton_ = partWindow_->FindChildByName(L"btn_menu");
        titleText_ = partWindow_->FindChildByName(L"text_title");
        if (signButton_) signButton_->SubscribeEvent(SOUI::EVT_CMD, SOUI::Subscriber(&SPartCaption::OnBtnSign, this));
        if (menuButton_) menuButton_->SubscribeEvent(SOUI::EVT_CMD, SOUI::Subscriber(&SPartCaption::ShowMenu, this));
        if (titleText_) titleText_->SetWindowText(kProductTitleText);
        // The caption control keeps the fixed product title; only the system's window title takes
        // the environment's text, if there is one.
        SetWindowTextW(main, title.empty() ? kProductTitleText : title.c_str());
    }

    CSetupLoading& animation = ProgramAnimation();
    animation.SetState(WideToUtf8(L"加载中..."));
    animation.SetProgress(30);

    if (IAccountExport* root = CAccountModule::Instance()->GetExport()) root->SetMainWindow(main);
    startup_trace::Step("caption: controls and animation 30");
    InitBusinessModules();

    // Comes after InitBusinessModules, so the configuration path is read from an account module
    // that already has its settings.
    LoadHotPlugModule(GetHotPlugModule(), CAccountModule::Instance()->GetConfigPath());
    NotifyHotPlugEvent(GetHotPlugModule(), 0);
    startup_trace::Step("caption: hot-plug module");
}

void SPartCaption::InitBusinessModules()
{
    const ProgramEnvironment& env = CurrentProgramEnvironment();
    CAccountModule* account = CAccountModule::Instance();
    // The settings must be in place before the steps below, which load the server configuration
    // and refresh the saved login through the same module.
    account->InitFromSettings(EnvironmentConfigIniPath(env), env.services);
    IAccountExport* root = account->GetExport();
    if (root) root->SetManageSite(Utf8ToWide(env.services.manageSite).c_str(), 0);

    const bool configLoaded = LoadServerConfigAndStartReporter(true);
    startup_trace::Step("caption: server configuration");
    CSetupLoading& animation = ProgramAnimation();
    animation.SetProgress(60);
    account->RefreshLogin();
    startup_trace::Step("caption: saved login");

    if (configLoaded) {
        // Posted rather than called, so that OnInit can go on to load the hot-plug module before
        // OnStartupFinished runs.
        PostMessageW(MainHwnd(), kPostInitMessage, 0, 0);
        return;
    }
    // Without a configuration the update check and the user-information tip of OnStartupFinished
    // are left out, so the animation has to be ended here.
    animation.SetProgress(100);
    animation.Exit();
    PostMessageW(MainHwnd(), kStartupDoneMessage, 0, 0);
}

void SPartCaption::OnStartupFinished()
{
    // The step stays false until the check finds no update under way. While it is false
    // CompleteStartupIfDone posts nothing, so a start that ends in an update never reports itself
    // done from here.
    startupSteps_[L"UpdateApp"] = false;
    CSetupLoading& animation = ProgramAnimation();
    animation.SetProgress(80);
    animation.SetProgress(100);
    animation.Exit();
    startup_trace::Step("caption: start-up animation ended");
    ShowWindow(MainHwnd(), SW_SHOWNORMAL);
    startup_trace::Step("caption: main window shown");

    const bool updating = CheckForUpdate(GetDesktopWindow(), AccountSite(), false);
    startup_trace::Step("caption: update check");
    if (updating) {
        // Set before the close is posted, because PrepareQuit reads it to leave out the hot-plug
        // module's event 6.
        quittingForUpdate_ = true;
        PostMessageW(MainHwnd(), WM_CLOSE, 0, 0);
    } else {
        startupSteps_[L"UpdateApp"] = true;
        CompleteStartupIfDone();
    }
    // The main window has just been shown, so dialogs already open are raised to topmost, without
    // moving, resizing or activating them, to keep them above it.
    const auto& dialogs = CDlgStack::Instance()->Dialogs();
    for (auto it = dialogs.rbegin(); it != dialogs.rend(); ++it)
        if (HWND hwnd = (*it)->RecallHwnd())
            SetWindowPos(hwnd, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    if (!quittingForUpdate_) OfferUserInfoTip();
}

bool UserInfoTipQualifies(const std::wstring& loginKind)
{
    for (const wchar_t* kind : {L"1", L"4", L"2"})
        if (loginKind != kind) return false;
    return true;
}

void SPartCaption::OfferUserInfoTip()
{
    if (SDlgUserInfoCompletionTip::ClosedByUser()) return;
    IAccountUser* user = CAccountModule::Instance()->GetUser();
    if (!user || !user->IsLoggedIn() || !UserInfoTipQualifies(Text(user->GetLoginKind()))) return;
    ShowUserInfoTip();
}

void SPartCaption::ShowUserInfoTip()
{
    if (!headImage_ || !owner_) return;
    const SOUI::CRect head = headImage_->GetWindowRect();
    // The tip hangs from the middle of the picture's lower edge: left 100 and right 140 give x =
    // 120. The event and the stored number below follow only if Show succeeds.
    const POINT anchor{(head.left + head.right) / 2, head.bottom};
    if (!SDlgUserInfoCompletionTip::Show(MainHwnd(), anchor)) return;
    NotifyHotPlugEvent(GetHotPlugModule(), 3);
    if (IAccountSettings* settings = CAccountModule::Instance()->GetSettings())
        settings->SetNumber(L"DoNotShowUserInfoCompletionTipRecently", 0);
}

// Posts the done message once no recorded step is false; a single unfinished step holds it back.
void SPartCaption::CompleteStartupIfDone()
{
    for (const auto& step : startupSteps_)
        if (!step.second) return;
    PostMessageW(MainHwnd(), kStartupDoneMessage, 0, 0);
}

void SPartCaption::RefreshUserArea()
{
    if (!partWindow_) return;
    CAccountModule* account = CAccountModule::Instance();
    IAccountServerConfig* config = account->GetServerConfig();
    IAccountUser* user = account->GetUser();
    // A switched-off account feature outranks the login state: both controls are hidden and
    // neither look is applied. Without a configuration object the feature counts as on.
    if (config && !config->IsAccountEnabled()) {
        if (signButton_) signButton_->SetVisible(false, true);
        if (headImage_) headImage_->SetVisible(false, true);
        partWindow_->Invalidate();
        return;
    }
    if (user && user->IsLoggedIn()) {
        // An earlier call may have hidden the button through the branch above.
        if (signButton_ && !signButton_->IsVisible()) signButton_->SetVisible(true, true);
        ApplyLoggedInLook();
        if (signButton_) {
            signButton_->SetWindowText(TrText(L"个人中心").c_str());
            signButton_->SetAttribute(L"tip", TrText(L"个人中心").c_str());
        }
        if (headImage_) {
            headImage_->SetAttribute(L"class", L"gcls_md_head_show");
            headImage_->SetVisible(true, true);
        }
    } else {
        if (signButton_) {
            signButton_->SetAttribute(L"class", L"gts_md_btn_sign");
            signButton_->SetWindowText(TrText(L"登录").c_str());
            signButton_->SetAttribute(L"tip", TrText(L"点击登录").c_str());
        }
        if (headImage_) {
            headImage_->SetAttribute(L"class", L"gcls_md_head_hide");
            headImage_->SetVisible(false, true);
        }
    }
    partWindow_->Invalidate();
}

void SPartCaption::ApplyLoggedInLook()
{
    IAccountUser* user = CAccountModule::Instance()->GetUser();
    if (headImage_) {
        // The address is emptied first, so the control never goes straight from one user's picture
        // address to the next, or to the same one again.
        headImage_->SetUrl(L"");
        headImage_->SetUrl(user ? Text(user->GetHeadImageUrl()).c_str() : L"");
    }
    if (signButton_) signButton_->SetAttribute(L"class", L"gcls_md_btn_signed");
}

int SPartCaption::ShowLoginDialog(int preset)
{
    auto* dialog = new SOUI::SDlgWke;
    dialog->SetType(1);
    dialog->SetLoginKind(preset);
    // Published before DoModal, because the QQ login, the login-change handler and the caption
    // script reach the dialog through this pointer while its loop runs. It is cleared before the
    // delete so that none of them meets a freed object.
    loginDialog_ = dialog;
    if (IAccountUser* user = CAccountModule::Instance()->GetUser()) user->SetLoginScene(L"0");
    const int code = static_cast<int>(dialog->DoModal(CDlgStack::Instance()->FindModalParent()));
    loginDialog_ = nullptr;
    delete dialog;
    return code;
}

void SPartCaption::ShowUserInfoDialog()
{
    auto* dialog = new SOUI::SDlgWke;
    dialog->SetType(4);
    const int code = static_cast<int>(dialog->DoModal(CDlgStack::Instance()->FindModalParent()));
    delete dialog;
    // The page asks for a logout by ending with -2; the dialog is already deleted when the
    // logout's messages go out.
    if (code == -2) Logout();
}

bool SPartCaption::Logout()
{
    if (IAccountUser* user = CAccountModule::Instance()->GetUser()) user->Logout();
    // Sent, not posted, so the user area is up to date before this returns. Both parameters are 0,
    // which makes OnLoginChanged refresh without showing a result tip, so the call from
    // ShowLoginResult does not loop.
    SendMessageW(MainHwnd(), kLoginChangedMessage, 0, 0);
    return CAccountModule::Instance()->CheckSavedLogin();
}

// Explains a failed login and returns true if the user wants to log in again; opening the login
// dialog is left to the caller. Code 1, or a tip already open, returns false with neither a tip
// nor a logout.
bool SPartCaption::ShowLoginResult(int code)
{
    if (g_loginResultTip) return false;
    if (code == 1) return false;
    const std::wstring text = LoginResultText(code);
    SOUI::SDlgTipChina tip;
    g_loginResultTip = &tip;
    tip.SetTitle(TrText(L"提示").c_str());
    bool again = false;
    // Captures a local by reference, which holds because DoModal returns before this function
    // does.
    const auto loginAgain = [&again] {
        again = true;
        return true;
    };
    // These two codes are account restrictions, so the tip adds the display ID and offers customer
    // service where the others offer cancel.
    if (code == -13 || code == -14) {
        IAccountUser* user = CAccountModule::Instance()->GetUser();
        tip.AddText((L"ID：" + (user ? Text(user->GetDisplayId()) : std::wstring())).c_str());
        tip.AddText(text.c_str());
        tip.SetOkText(TrText(L"重新登录").c_str()).SetOkCallback(loginAgain);
        tip.SetNoText(TrText(L"联系客服").c_str()).SetNoCallback([&tip] {
            // The tip gives up its topmost place so that the customer service window can come in
            // front of it.
            SetWindowPos(tip.m_hWnd, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOOWNERZORDER);
            OpenCustomerService(kProductTitleText, L"pc_button");
            return false;
        });
    } else {
        tip.AddText(text.c_str());
        tip.SetOkText(TrText(L"重新登录").c_str()).SetOkCallback(loginAgain);
        tip.SetNoText(TrText(L"取消").c_str());
    }
    tip.DoModal(CDlgStack::Instance()->FindModalParent());
    // The tip is a local object, so the pointer is cleared as soon as its loop ends. The logout
    // then runs whichever button was pressed.
    g_loginResultTip = nullptr;
    Logout();
    return again;
}

bool SPartCaption::OnBtnSign(SOUI::EventArgs*)
{
    IAccountUser* user = CAccountModule::Instance()->GetUser();
    // A missing user or an empty user id is treated as a network fault, not as a plain logged-out
    // state: after the message the program quits.
    if (!user || Text(user->GetUserId()).empty()) {
        SOUI::SDlgTipChina tip;
        tip.SetTitle(kProductTitleText);
        tip.AddText(L"网络异常，请重启软件后重试！");
        tip.SetOkText(L"确定");
        tip.SetNoText(L"");
        tip.DoModal(nullptr);
        PostQuitMessage(0);
        return true;
    }
    // Login kind "8" opens the user page directly, without VerifyLogin.
    if (Text(user->GetLoginKind()) == L"8") {
        ShowUserInfoDialog();
        return true;
    }
    int code = 0;
    user->VerifyLogin(&code);
    if (code == 0) {
        ShowUserInfoDialog();
        return true;
    }
    // Reached only with a non-zero code; the login dialog opens only if the user chose to log in
    // again.
    if (ShowLoginResult(code)) ShowLoginDialog(0);
    return true;
}

// Puts the menu at the button's left edge, 10 units below it, scaled and rounded: at 150 percent a
// bottom of 40 gives y = 40 + 15 = 55, and at 125 percent 12.5 rounds up to 13.
POINT SPartCaption::MenuPosition(const RECT& buttonOnScreen, int scalePercent)
{
    const int offset = static_cast<int>(std::lround(10.0 * scalePercent / 100.0));
    return POINT{buttonOnScreen.left, buttonOnScreen.bottom + offset};
}

bool SPartCaption::ShowMenu(SOUI::EventArgs*)
{
    if (!menuButton_ || !owner_) return true;
    SOUI::SXmlDoc doc;
    SOUI::SUiContext* context = SOUI::SUiContext::Current();
    if (!context || !context->LoadXmlDoc(doc, menuResource_.c_str())) return true;
    SOUI::SMenuEx menu;
    if (!menu.LoadMenu(doc.FirstChild())) return true;
    const SOUI::CRect rect = menuButton_->GetWindowRect();
    POINT corner{rect.left, rect.top};
    POINT bottom{rect.right, rect.bottom};
    // The button's rectangle is relative to the main window, while MenuPosition and the menu work
    // in screen coordinates, so both corners are converted.
    ClientToScreen(MainHwnd(), &corner);
    ClientToScreen(MainHwnd(), &bottom);
    const RECT screen{corner.x, corner.y, bottom.x, bottom.y};
    const POINT at = MenuPosition(screen, menuButton_->GetScale());
    menu.TrackPopupMenu(0, at.x, at.y, MainHwnd(), partWindow_ ? partWindow_->GetScale() : 100);
    return true;
}

void SPartCaption::OnCommand(UINT code, UINT id, LPARAM)
{
    // In WM_COMMAND a menu choice carries code 0 and an accelerator 1, so only menu choices, and
    // commands posted in the same form by the bottom bar, get through.
    if (code != 0) return;
    CAccountModule* account = CAccountModule::Instance();
    switch (id) {
    case 1: {
        IAccountServerConfig* config = account->GetServerConfig();
        std::wstring page = config ? Text(config->GetValue(L"jcurl")) : std::wstring();
        // The server's page is used only if it is a web address; an empty or other value falls
        // back to the tutorial page from the service settings.
        if (!SOUI::IsWebAddress(page)) page = Utf8ToWide(CurrentProgramEnvironment().services.tutorialPage);
        SOUI::OpenWebAddress(nullptr, page);
        break;
    }
    case 2:
        if (IAccountWebHelper* web = account->GetWebHelper())
            web->OpenCustomerService(kProductIdentifier, L"pc_menu", 0,
                                     Utf8ToWide(CurrentProgramEnvironment().services.productPage).c_str());
        break;
    case 3: {
        SOUI::SDlgWke dialog;
        dialog.SetType(10);
        dialog.DoModal(CDlgStack::Instance()->FindModalParent());
        break;
    }
    case 4:
        if (CheckForUpdate(CDlgStack::Instance()->FindModalParent(), AccountSite(), true)) {
            // The same way out as at start-up: the flag first, then the posted close.
            quittingForUpdate_ = true;
            PostMessageW(MainHwnd(), WM_CLOSE, 0, 0);
        }
        break;
    case 6: {
        SOUI::SDlgWke dialog;
        dialog.SetType(5);
        dialog.DoModal(CDlgStack::Instance()->FindModalParent());
        break;
    }
    default:
        break;
    }
}

LRESULT SPartCaption::OnMessage(UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case kPostInitMessage:
        OnStartupFinished();
        break;
    case kLoginAnotherMessage:
        ShowLoginDialog(static_cast<int>(lParam));
        // The login dialog is modal, so the user page opens only after it has closed, whatever its
        // result.
        if (wParam == 4) ShowUserInfoDialog();
        break;
    case kQQLoginMessage:
        // Needs the open login dialog, whose text it takes. The pointer is kept during DoModal so
        // that OnLoginChanged can end this dialog from inside its loop.
        if (loginDialog_) {
            auto* dialog = new SOUI::SDlgQQLogin(loginDialog_->GetQQLoginText());
            qqLoginDialog_ = dialog;
            dialog->DoModal(CDlgStack::Instance()->FindModalParent());
            qqLoginDialog_ = nullptr;
            delete dialog;
        }
        break;
    case kImageLoadedMessage:
        if (headImage_) headImage_->SSendMessage(msg, wParam, lParam);
        break;
    case kLoginChangedMessage:
        OnLoginChanged(wParam, lParam);
        break;
    case kLoginCustomerMessage:
        OpenCustomerService(kProductTitleText, L"pc_login");
        break;
    case kLoginResultMessage:
        // Zero means there is nothing to report.
        if (lParam != 0 && ShowLoginResult(static_cast<int>(lParam))) ShowLoginDialog(0);
        break;
    default:
        break;
    }
    return 0;
}

void SPartCaption::OnLoginChanged(WPARAM wParam, LPARAM lParam)
{
    RefreshUserArea();
    IAccountUser* user = CAccountModule::Instance()->GetUser();
    if (wParam == 1) {
        // Only a dialog on page type 1 is closed, and login kind "8" leaves it open. The QQ dialog
        // runs inside the login dialog's loop, so it is ended first.
        if (!(user && Text(user->GetLoginKind()) == L"8") && loginDialog_ && loginDialog_->GetPageType() == 1) {
            if (qqLoginDialog_) qqLoginDialog_->EndDialog(1);
            loginDialog_->EndDialog(1);
        }
    } else if (lParam != 0) {
        const bool again = ShowLoginResult(static_cast<int>(lParam));
        // Tested after the tip, since the dialog may have closed while the tip was up. An open
        // dialog returns to its login page whatever the user chose; without one, a new dialog
        // needs the user's consent.
        if (loginDialog_)
            loginDialog_->InitPageByType(1);
        else if (again)
            ShowLoginDialog(0);
    }
    // Reached on every path, so the hot-plug module also hears of logouts and failed logins.
    SendUserToHotPlug(GetHotPlugModule());
    SendMessageW(MainHwnd(), kLoginStateNotifyMessage, 0, 0);
}

LRESULT SPartCaption::OnCopyData(WPARAM, LPARAM lParam)
{
    const CopyDataRecord* record = CopyDataRecordOf(lParam, kCopyDataRunCaptionScript);
    // Only an address this process registered for its own send is followed.
    if (!record || !IsRegisteredScriptAddress(record->script)) return 0;
    // The script runs in the login dialog's page, so it is dropped when that dialog is closed or
    // has no view yet.
    if (loginDialog_ && loginDialog_->GetWebView() && loginDialog_->GetWebView()->GetView() && wkeRunJSW)
        wkeRunJSW(loginDialog_->GetWebView()->GetView(), record->script);
    return 0;
}

// Never refuses the quit; the result is true on both paths. Event 6 goes to the hot-plug module
// only if the quit is not for an update.
bool SPartCaption::PrepareQuit()
{
    if (quittingForUpdate_) return true;
    NotifyHotPlugEvent(GetHotPlugModule(), 6);
    return true;
}
