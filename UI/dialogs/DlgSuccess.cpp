/*
 * Shows the closing dialog after a successful reinstallation, reports the outcome with the
 * system's name, version and architecture, and displays an advertisement. OnInit first routes
 * main-thread tasks to this window, then sends the report, sets up the web view and finally checks
 * for a network adapter. The view's load state decides whether the page or two substitute buttons
 * are shown. When the window is destroyed, the task routing is withdrawn.
 */
#include "UI/dialogs/DlgSuccess.h"

#include "UI/modules/AccountModule.h"
#include "UI/modules/BLLWkeWebAd.h"
#include "UI/modules/CodeData.h"
#include "app/MainThreadDispatcher.h"
#include "app/MgrMainThreadTask.h"
#include "UI/main/PartCaption.h"
#include "UI/startup/ProgramEnvironment.h"
#include "BLL/access/RegistryKey.h"
#include "BLL/RequestSigning.h"
#include "app/StringUtil.h"
#include "uikit/Wke/SWkeWebkit.h"
#include "kit/core/SEvents.h"
#include "kit/core/SUrlOpener.h"
#include "uikit/dialog/CDlgStack.h"
#include "uikit/theme/ThemeName.h"

#include <stdexcept>

namespace {

constexpr wchar_t kTitle[] = L"Osvin一键系统重装(联运版)";
constexpr wchar_t kStoreAd1[] = L"soft/show/appid/600001420";
constexpr wchar_t kStoreAd2[] = L"soft/show/appid/600002496";

void Display(SOUI::SWindow* w, bool shown)
{
    // Lookups by name can fail, so a missing control is skipped here instead of at each call.
    if (!w) return;
    w->SetAttribute(L"display", shown ? L"1" : L"0");
    w->SetVisible(shown, true);
}

}  // namespace

std::wstring SystemNameForBuild(int build)
{
    // Tested from the newest down, so the first match wins: 22631 gives win11, 19045 gives win10,
    // 7601 gives win7. Builds below 7600, including the 0 of a failed read, give an empty name.
    if (build >= 21996) return L"win11";
    // Builds below 19041 that are still Windows 10 (1507 to 1909) count as
    // Windows 10 too.
    if (build >= 10240) return L"win10";
    if (build >= 7600) return L"win7";
    return L"";
}

std::wstring SystemReportText(int build, const std::wstring& displayVersion, WORD architecture)
{
    // Build 22631 with "23H2" on AMD64 gives "win11 23H2 x64"; build 7601 on Intel gives "win7 SP1
    // x86" whatever displayVersion holds. With no known name both leading parts are empty but
    // their spaces stay, so the text starts with two spaces.
    const std::wstring name = SystemNameForBuild(build);
    std::wstring version;
    if (name == L"win7")
        version = L"SP1";
    else if (name == L"win10" || name == L"win11")
        version = displayVersion;
    const wchar_t* arch = architecture == PROCESSOR_ARCHITECTURE_INTEL                                  ? L"x86"
        : (architecture == PROCESSOR_ARCHITECTURE_AMD64 || architecture == PROCESSOR_ARCHITECTURE_IA64) ? L"x64"
                                                                                                        : L"Unknown";
    return name + L" " + version + L" " + arch;
}

namespace SOUI {

BOOL SDlgErrorNetwork::_HandleEvent(EventArgs* evt)
{
    if (evt && evt->GetID() == EVT_CMD && evt->nameFrom == L"btn_close") {
        EndDialog(8);
        return TRUE;
    }
    return SDlgBase::_HandleEvent(evt);
}

SDlgSuccess::SDlgSuccess() : SDlgBase(L"LAYOUT:XML_DLG_SUCCESS")
{
}

SDlgSuccess::~SDlgSuccess()
{
    // The panel holds a callback that captures this dialog, so it goes before the other members
    // and the base class.
    adPanel_.reset();
}

void SDlgSuccess::OnAdLoadState(int kind)
{
    // The page and the two buttons exclude each other: a finished load shows the page, a failed
    // one the buttons. Other notifications leave the display alone.
    if (kind == EventWkeNotify::NotifyLoadingFinish) {
        adLoaded_ = 1;
        Display(adView_, true);
        Display(adButton1_, false);
        Display(adButton2_, false);
    } else if (kind == EventWkeNotify::NotifyLoadUrlFail) {
        adLoaded_ = 0;
        Display(adView_, false);
        Display(adButton1_, true);
        Display(adButton2_, true);
    }
}

void SDlgSuccess::ReportResult()
{
    const ProgramEnvironment& env = CurrentProgramEnvironment();
    CAccountModule* account = CAccountModule::Instance();
    // The settings must be in place before the export is asked for and the server configuration is
    // loaded.
    account->InitFromSettings(EnvironmentConfigIniPath(env), env.services);
    if (IAccountExport* root = account->GetExport()) {
        root->SetMainWindow(m_hWnd);
        root->SetManageSite(Utf8ToWide(env.services.manageSite).c_str(), 0);
    }
    const bool loaded = LoadServerConfigAndStartReporter(false);
    // Without the server configuration there is no login refresh and no report; the dialog itself
    // still opens.
    if (!loaded) return;
    account->RefreshLogin();

    int build = 0;
    std::wstring displayVersion;
    try {
        CRegistryKey key(env.localMachine, L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\");
        // The build is read before the display version, so if the second read throws, the build is
        // kept and the report can still name the system.
        build = _wtoi(key.GetStringValue(L"CurrentBuildNumber").c_str());
        displayVersion = key.GetStringValue(L"DisplayVersion");
    } catch (const std::exception&) {
    }
    SYSTEM_INFO info = {};
    // The native variant gives the real processor architecture even when a 32-bit process runs on
    // 64-bit Windows; GetSystemInfo would say x86 there.
    GetNativeSystemInfo(&info);
    ReportEvent(L"MainWnd", L"", L"process",
                {{L"renew_result", L"1"},
                 {L"renew_cause", L""},
                 {L"system", SystemReportText(build, displayVersion, info.wProcessorArchitecture)}},
                L"parameter");
}

void SDlgSuccess::OnInit()
{
    // Set before the report and the advertisement start work that may post tasks to the main
    // thread.
    CMainThreadDispatcher::Instance()->SetTargetWindow(m_hWnd);
    ReportResult();

    if (SWindow* title = FindChildByName(L"text_title")) title->SetWindowText(kTitle);
    ::SetWindowTextW(m_hWnd, kTitle);

    adView_ = FindChildByName2<SWkeWebkit>(L"ui_ad");
    adButton1_ = FindChildByName(L"btn_ad1");
    adButton2_ = FindChildByName(L"btn_ad2");
    adPanel_ = std::make_unique<CBLLWkeWebAd>(adView_);
    adPanel_->position = L"1";
    // Both buttons stay hidden until a load failure calls for them.
    Display(adButton1_, false);
    Display(adButton2_, false);

    const ProgramEnvironment& env = CurrentProgramEnvironment();
    async_http_client::Parameters query{
        {"dev", "soui"}, {"theme", WideToUtf8(::ThemeName)}, {"style", "4"}, {"order", "1"}};
    const std::wstring url =
        Utf8ToWide(env.services.webService + "Index/Ad/videoAd?" + BuildQueryString(AddSignedCommonParams(query)));

    SWkeWebkit* view = adView_;
    // Captures only the view pointer and measures at each call, so the size is current. A view of
    // 640 by 360 gives {"width": 640, "height": 360, "index": 1 }; even the longest integers need
    // 58 characters, well within the buffer.
    adPanel_->SetSizeCallback([view] {
        const CRect rc = view ? view->GetWindowRect() : CRect();
        wchar_t text[96];
        swprintf(text, 96, L"{\"width\": %d, \"height\": %d, \"index\": %d }", rc.Width(), rc.Height(), 1);
        return std::wstring(text);
    });
    // Both callbacks are in place before SetUrl, so a load that ends quickly is not missed.
    adPanel_->SetLoadStateCallback([this](EventWkeNotify::NotifyNum kind) { OnAdLoadState(kind); });
    adPanel_->SetUrl(url);

    std::vector<NetAdapterInfo> adapters;
    // A failed query and an empty adapter list are treated alike. The check comes last because
    // DoModal holds OnInit up until the message is closed, and by then the advertisement is
    // already loading.
    if (EnvironmentNetworkAdapters(adapters) != 0 || adapters.empty()) {
        SDlgErrorNetwork network;
        network.DoModal(CDlgStack::Instance()->FindModalParent());
    }
}

BOOL SDlgSuccess::_HandleEvent(EventArgs* evt)
{
    if (evt && evt->GetID() == EVT_CMD) {
        if (evt->nameFrom == L"btn_close" || evt->nameFrom == L"btn_ok") {
            EndDialog(8);
            return TRUE;
        }
        const std::string base = CurrentProgramEnvironment().services.webService;
        if (evt->nameFrom == L"btn_ad1" || evt->nameFrom == L"btn_ad2") {
            // The desktop serves as owner, and the store path is joined directly to the service
            // address.
            OpenWebAddress(::GetDesktopWindow(),
                           Utf8ToWide(base) + (evt->nameFrom == L"btn_ad1" ? kStoreAd1 : kStoreAd2));
            return TRUE;
        }
    }
    return SDlgBase::_HandleEvent(evt);
}

BOOL SDlgSuccess::ProcessWindowMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lResult, DWORD)
{
    const BOOL savedHandled = IsMsgHandled();
    BOOL handled;
    if (uMsg == WM_INITDIALOG) {
        // The base class builds the dialog first, since OnInit needs its window handle and
        // controls.
        SDlgBase::HandleMessage(hWnd, uMsg, wParam, lParam, lResult);
        OnInit();
        lResult = TRUE;
        handled = TRUE;
    } else if (uMsg == kMainThreadTaskMessage) {
        // Tasks sent to this window as dispatcher target are run here and not passed to the base
        // class.
        CMainThreadDispatcher::Instance()->OnTaskMessage(hWnd, uMsg, wParam, lParam);
        lResult = 0;
        handled = TRUE;
    } else if (uMsg == WM_DESTROY) {
        // The target goes back to the main window: work posted after the
        // dialog must not be addressed to its closed window.
        CMainThreadDispatcher::Instance()->RemoveTargetWindow(hWnd);
        handled = SDlgBase::HandleMessage(hWnd, uMsg, wParam, lParam, lResult);
    } else {
        handled = SDlgBase::HandleMessage(hWnd, uMsg, wParam, lParam, lResult);
    }
    // Restores the flag saved on entry, so nested messages do not change what the caller sees.
    SetMsgHandled(savedHandled);
    return handled;
}

}  // namespace SOUI
