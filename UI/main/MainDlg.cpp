/*
 * Runs the main window: it builds the caption, the bottom bar and the three pages, passes messages
 * and events on to them, and decides when the user may change page or quit. GetInstance creates
 * the window and sends WM_INITDIALOG, whose handler wires the parts. kStartupDoneMessage later
 * shows the window and sets a timer, and OnTimer starts the download engine and raises
 * engineReady_, whose address the online and USB pages hold. Navigation and closing ask the pages'
 * work state first. DestroyInstance shuts the pages down before the window goes.
 */
#include "UI/main/MainDlg.h"

#include "base/Handles.h"

#include "UI/modules/AccountModule.h"
#include "app/ByteSize.h"
#include "UI/modules/CodeData.h"
#include "UI/dialogs/DlgSuccess.h"
#include "app/GlobalParamsMgr.h"
#include "app/Log.h"
#include "UI/main/MainDownloadEngine.h"
#include "app/MainThreadDispatcher.h"
#include "app/PathUtil.h"
#include "UI/main/PartBottom.h"
#include "UI/main/PartCaption.h"
#include "app/ProductSettings.h"
#include "UI/startup/ProgramEnvironment.h"
#include "app/StartupTrace.h"
#include "app/StringUtil.h"
#include "kit/controls/STabCtrl.h"
#include "kit/render/SBitmap.h"
#include "kit/core/SEvents.h"
#include "uikit/dialog/CDlgStack.h"
#include "uikit/dialog/CleanCacheDlg.h"
#include "uikit/dialog/CustomTextDlg.h"
#include "uikit/dialog/EasyDlgBase.h"
#include "uikit/part/SCtrlPart.h"

#include <ole2.h>

#include <memory>
#include <thread>

namespace {

// The one main window, owned here: GetInstance makes it and DestroyInstance deletes it.
CMainDlg* g_mainDlg = nullptr;

// Online, USB and toolbox are tabs 0, 1 and 2 of tabMain_; the arrays built from these names have
// to keep that order.
constexpr wchar_t kNavigationOnline[] = L"btn_navigation_online_renew";
constexpr wchar_t kNavigationUsb[] = L"btn_navigation_udisk_renew";
constexpr wchar_t kNavigationToolbox[] = L"btn_navigation_toolbox";

// The welcome reminder: a plain dialog on its layout.
class WelcomeDlg : public EasyDlgBase {
public:
    WelcomeDlg() : EasyDlgBase(L"LAYOUT:XML_DLG_WELCOME") {}
    int OnInitDialog(SOUI::SDlgBase*, HWND, LPARAM) override { return 0; }
    int OnClose() override { return 1; }
    int OnConfirm() override { return 1; }
    int OnCancel() override { return 1; }
};

// "Toolbox" begins with `first` (one character, letter case ignored).
bool ToolboxSettingBegins(wchar_t first)
{
    // A missing configuration or an empty value gives false for any character, so neither '0'
    // (hide the toolbox button) nor '1' (start on the toolbox) applies then.
    IAccountServerConfig* config = CAccountModule::Instance()->GetServerConfig();
    const wchar_t* value = config ? config->GetValue(L"Toolbox") : nullptr;
    return value && value[0] && towlower(value[0]) == towlower(first);
}

// Runs `work` on a helper thread while this thread answers the messages
// that other threads send to its windows, so that a worker blocked in a
// sent message can finish and be joined.
void RunServingSentMessages(const std::function<void()>& work)
{
    // Manual reset, so the signal stays up once the work has returned.
    base::UniqueHandle done{CreateEventW(nullptr, TRUE, FALSE, nullptr)};
    std::thread helper([&] {
        work();
        SetEvent(done.get());
    });
    HANDLE waitOn = done.get();
    for (;;) {
        // Joining at once could deadlock: the worker would wait in SendMessage for this thread
        // while this thread waits for the worker. The limit of one second makes the loop look
        // again even when nothing wakes it.
        const DWORD wait = MsgWaitForMultipleObjects(1, &waitOn, FALSE, 1000, QS_SENDMESSAGE);
        if (wait == WAIT_OBJECT_0) break;
        MSG msg;
        // Called for its side effect: pending sent messages are delivered during the peek.
        // PM_NOREMOVE leaves the queue itself untouched for the normal message loop.
        PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
    }
    helper.join();
}

}  // namespace

// The pointer is stored before Create, so code that calls GetInstance while the window is being
// built gets this object and not a second one.
CMainDlg* CMainDlg::GetInstance()
{
    if (g_mainDlg) return g_mainDlg;
    g_mainDlg = new CMainDlg;
    g_mainDlg->Create(nullptr, WS_POPUP | WS_CLIPCHILDREN | WS_SYSMENU | WS_MINIMIZEBOX, 0, 0, 0, 0, 0);
    // The handle exists only after Create, and the dispatcher is given it before WM_INITDIALOG
    // sets up the pages.
    CMainThreadDispatcher::Instance()->SetTargetWindow(g_mainDlg->m_hWnd);
    // Sent and not posted, so OnInitDialog has finished before the window is measured below.
    g_mainDlg->SendMessage(WM_INITDIALOG, 0, 0);
    // Centred on the work area of its monitor.
    RECT window = {};
    ::GetWindowRect(g_mainDlg->m_hWnd, &window);
    // GetMonitorInfoW needs the structure's size filled in beforehand.
    MONITORINFO monitor = {sizeof(monitor)};
    GetMonitorInfoW(MonitorFromWindow(g_mainDlg->m_hWnd, MONITOR_DEFAULTTOPRIMARY), &monitor);
    const RECT& area = monitor.rcWork;
    // With a work area of 1920 by 1040 at the origin and a window of 1000 by 700, the window goes
    // to 460, 170. The area's own left and top are added for monitors that do not start at the
    // origin.
    const int width = window.right - window.left, height = window.bottom - window.top;
    ::SetWindowPos(g_mainDlg->m_hWnd, nullptr, area.left + (area.right - area.left - width) / 2,
                   area.top + (area.bottom - area.top - height) / 2, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    return g_mainDlg;
}

CMainDlg* CMainDlg::Existing()
{
    return g_mainDlg;
}

// The pages are shut down while the window still exists, because their workers may be waiting for
// it to answer a message. The pointer is cleared before the delete, so Existing gives null while
// the destructor runs.
void CMainDlg::DestroyInstance()
{
    CMainDlg* dlg = g_mainDlg;
    if (!dlg) return;
    dlg->ShutdownPages();
    if (dlg->IsWindow()) dlg->DestroyWindow();
    g_mainDlg = nullptr;
    delete dlg;
}

CMainDlg::CMainDlg() : SDlgBaseWnd(L"LAYOUT:XML_MAINWND"), toolboxPage_(task_scheduler::DefaultWorkerCount())
{
}

// Both handlers are made with new in OnInitDialog and belong to this object.
CMainDlg::~CMainDlg()
{
    delete captionHandler_;
    delete bottomHandler_;
}

// The pages stop one after another on a helper thread, which leaves this thread free to answer
// their workers. The call returns only after the helper is joined, so this outlives the lambda.
void CMainDlg::ShutdownPages()
{
    RunServingSentMessages([this] {
        onlinePage_.Shutdown();
        usbPage_.ShutdownSteps();
        toolboxPage_.Shutdown();
    });
}

// Windows looked up by name may be null and are tested before calls on them. The order matters for
// the caption and the bottom bar: the layout is loaded first, then the handler is attached, and
// only then does the part get its own WM_INITDIALOG.
int CMainDlg::OnInitDialog()
{
    captionPart_ = FindChildByName2<SOUI::SCtrlPart>(L"part_caption");
    bottomPart_ = FindChildByName2<SOUI::SCtrlPart>(L"part_bottom");
    tabMain_ = FindChildByName2<SOUI::STabCtrl>(L"tabctrl_main");

    const wchar_t* navigation[] = {kNavigationOnline, kNavigationUsb, kNavigationToolbox};
    for (int id = 0; id < 3; ++id) {
        if (SOUI::SWindow* button = FindChildByName(navigation[id])) {
            // The ID is the tab index that OnNavigationClick switches to.
            button->SetID(id);
            button->SetCheck(id == 0);
            button->SubscribeEvent(SOUI::EVT_CMD, SOUI::Subscriber(&CMainDlg::OnNavigationClick, this));
        }
    }
    if (captionPart_) m_parts.push_back(captionPart_);
    if (bottomPart_) m_parts.push_back(bottomPart_);

    const ProgramEnvironment& env = CurrentProgramEnvironment();
    captionHandler_ = new SPartCaption(this, captionPart_);
    bottomHandler_ = new SPartBottom(m_hWnd, bottomPart_);
    bottomHandler_->SetButtonSkins(L"skin_icon_website", L"skin_icon_kefu", L"skin_icon_download");

    if (captionPart_) captionPart_->SetAttribute(L"src", L"LAYOUTGLOBAL:part_main_caption");
    if (bottomPart_) bottomPart_->SetAttribute(L"src", L"LAYOUTGLOBAL:part_main_bottom");
    startup_trace::Step("main window: parts' layouts");
    if (captionPart_) {
        captionPart_->SetHandler(captionHandler_);
        captionPart_->SSendMessage(WM_INITDIALOG, 0, 0);
    }
    startup_trace::Step("main window: caption's start-up");
    if (bottomPart_) {
        bottomPart_->SetHandler(bottomHandler_);
        bottomPart_->SSendMessage(WM_INITDIALOG, 0, 0);
    }
    startup_trace::Step("main window: bottom bar");

    // The check marks are set by hand because this change of tab does not pass through
    // OnNavigationClick. It also comes before the online page subscribes to the tab control, so
    // that page is not told of it.
    if (GlobalParamsMgr::Instance().IsSuccessStart() && ToolboxSettingBegins(L'1')) {
        for (int id = 0; id < 3; ++id)
            if (SOUI::SWindow* button = FindChildByName(navigation[id])) button->SetCheck(id == 2);
        if (tabMain_) tabMain_->SetCurSel(2);
    }

    // Both buttons get no room in the layout, though WM_SIZE and _HandleEvent still serve them.
    if (SOUI::SWindow* button = FindChildByName(L"btn_max")) button->SetAttribute(L"size", L"0,0");
    if (SOUI::SWindow* button = FindChildByName(L"btn_restore")) button->SetAttribute(L"size", L"0,0");

    onlinePage_.host = this;
    onlinePage_.page = FindChildByName(L"page_online_renew");
    onlinePage_.mainTab = tabMain_;
    onlinePage_.rootTab = FindChildByName2<SOUI::STabCtrl>(L"tabctrl_page_online_renew_root");
    if (tabMain_)
        tabMain_->SubscribeEvent(SOUI::EVT_TAB_SELCHANGED,
                                 SOUI::Subscriber(&OnlineRenewHandler::OnMainTabSelChanged, &onlinePage_));
    // The page gets the flag's address and not its value, so it can see the change that OnTimer
    // makes later. The flag has to live as long as the page uses it; the USB page below shares it.
    onlinePage_.GetSelectWorkHandler().SetEngineReadyFlag(&engineReady_);
    onlinePage_.Main().OnInit(this);
    if (onlinePage_.rootTab) onlinePage_.rootTab->SetCurSel(1);
    startup_trace::Step("main window: online page");

    usbPage_.SelectWork().SetEngineReadyFlag(&engineReady_);
    usbPage_.OnInit(this);
    startup_trace::Step("main window: USB page");

    toolboxPage_.SetOwner(this);
    toolboxPage_.SetPageRoot(FindChildByName(L"page_toolbox"));
    if (SOUI::SWindow* root = toolboxPage_.PageRoot()) {
        if (SOUI::SWindow* scroll = root->FindChildByName(L"scrollview"))
            scroll->SubscribeEvent(SOUI::EVT_MOUSE_HOVER,
                                   SOUI::Subscriber(&ToolboxHandler::OnScrollViewHover, &toolboxPage_));
        root->SubscribeEvent(SOUI::EVT_MOUSE_HOVER,
                             SOUI::Subscriber(&ToolboxHandler::OnScrollViewHover, &toolboxPage_));
    }
    // OnNavigationClick calls this again each time it opens the toolbox, so it has to bear
    // repeated calls.
    toolboxPage_.OnStart();
    startup_trace::Step("main window: toolbox page");

    // WM_COPYDATA stays closed to processes of lower integrity: the records
    // carry addresses that only this process may hand in.
    initialised_ = 1;

    // These children come from the bottom bar's layout, so they can be found only after it was
    // loaded above.
    for (const wchar_t* name : {L"btn_web", L"btn_customer", L"btn_update", L"version"})
        if (SOUI::SWindow* w = bottomPart_ ? bottomPart_->FindChildByName(name) : nullptr)
            w->SetAttribute(L"colorText", L"#2786DF");

    // The default is written only where no setting exists, so one changed by SwitchPePlus is not
    // overwritten at the next start.
    if (!HasEnablePePlus(env.localMachine)) SetEnablePePlus(false, env.localMachine);
    return 0;
}

BOOL CMainDlg::ProcessWindowMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lResult, DWORD id)
{
    switch (uMsg) {
    case WM_CREATE:
        if (FAILED(RegisterDragDrop(hWnd, GetDropTarget())))
            MessageBoxW(nullptr, L"Error:主窗口无法注册拖拽", L"提示", MB_OK);
        break;  // continues to the base
    case WM_INITDIALOG:
        // The base goes first, so its own set-up is done before OnInitDialog looks for child
        // windows.
        SDlgBaseWnd::ProcessWindowMessage(hWnd, uMsg, wParam, lParam, lResult, id);
        lResult = OnInitDialog();
        return TRUE;
    case WM_CLOSE:
        // The base does not get this message, so the window stays until OnClose has decided to
        // post a quit.
        OnClose();
        lResult = 0;
        return TRUE;
    case WM_COMMAND:
        OnCommand(HIWORD(wParam), LOWORD(wParam));
        break;
    case WM_SIZE:
        // Ignored until OnInitDialog has finished. Minimising leaves the two buttons as they were;
        // otherwise exactly one of them is made visible.
        if (initialised_ && wParam != SIZE_MINIMIZED) {
            const bool maximised = wParam == SIZE_MAXIMIZED;
            if (SOUI::SWindow* restore = FindChildByName(L"btn_restore")) restore->SetVisible(maximised);
            if (SOUI::SWindow* max = FindChildByName(L"btn_max")) max->SetVisible(!maximised);
        }
        break;
    case WM_TIMER:
        // Only the start-up timer ends here; other timers go on to the pages below.
        if (wParam == kStartupTimerId) {
            OnTimer(wParam);
            lResult = 0;
            return TRUE;
        }
        break;
    case kStartupDoneMessage:
        lResult = OnStartupDone();
        return TRUE;
    case kMainWindowCallbackMessage: {
        ExecuteMainWindowCallback(wParam);
        lResult = 0;
        return TRUE;
    }
    case kRunOnMainWindowMessage:
        ExecuteMainWindowCall(wParam);
        lResult = 0;
        return TRUE;
    default:
        break;
    }
    // WM_CREATE, WM_COMMAND and WM_SIZE go straight to the base. What else gets this far, timers
    // included, is offered to the online page first, and the USB page sees it only if the online
    // page did not handle it.
    if (uMsg != WM_INITDIALOG && uMsg != WM_CREATE && uMsg != WM_COMMAND && uMsg != WM_SIZE && uMsg != WM_TIMER) {
        if (onlinePage_.HandleMessage(hWnd, uMsg, wParam, lParam, lResult)) return TRUE;
        if (usbPage_.HandleMessage(hWnd, uMsg, wParam, lParam, lResult)) return TRUE;
    } else if (uMsg == WM_TIMER) {
        if (onlinePage_.HandleMessage(hWnd, uMsg, wParam, lParam, lResult)) return TRUE;
        if (usbPage_.HandleMessage(hWnd, uMsg, wParam, lParam, lResult)) return TRUE;
    }
    return SDlgBaseWnd::ProcessWindowMessage(hWnd, uMsg, wParam, lParam, lResult, id);
}

// The window's own buttons come first, then the online, USB and toolbox pages in that order, then
// the base. The first to return true ends the event.
BOOL CMainDlg::_HandleEvent(SOUI::EventArgs* evt)
{
    if (evt->GetID() == SOUI::EVT_CMD) {
        const SOUI::SStringW& name = evt->nameFrom;
        if (name == L"btn_close") {
            OnClose();
            return TRUE;
        }
        // 0 stands for a name that is none of the three, and the event then goes on to the pages.
        const WPARAM command = name == L"btn_min" ? SC_MINIMIZE
            : name == L"btn_max"                  ? SC_MAXIMIZE
            : name == L"btn_restore"              ? SC_RESTORE
                                                  : 0;
        if (command) {
            SendMessage(WM_SYSCOMMAND, command, 0);
            return TRUE;
        }
    }
    if (onlinePage_.HandleEvent(evt)) return TRUE;
    if (usbPage_.HandleEvent(evt)) return TRUE;
    if (toolboxPage_.HandleEvent(evt)) return TRUE;
    return SDlgBaseWnd::_HandleEvent(evt);
}

void CMainDlg::OnCommand(UINT code, UINT id)
{
    // Menu choices carry code 0. Other codes are dropped here, but ProcessWindowMessage still
    // hands the message to the base.
    if (code != 0) return;
    switch (id) {
    case 41:
        ShowWindow(SW_HIDE);
        break;
    case 42:
        if (::IsWindowVisible(m_hWnd))
            ShowWindow(SW_HIDE);
        else
            ActivateWindow(m_hWnd);
        break;
    case 43:
        OnClose();
        break;
    case 666:
        CleanCache();
        break;
    case 777:
        SwitchPePlus();
        break;
    default:
        break;
    }
}

// The timer is killed before a dialog opens, because the dialog's modal loop dispatches timers and
// would run all this again. The flag is raised only after the call that starts the engine, so a
// page does not see it too early.
void CMainDlg::OnTimer(UINT_PTR)
{
    StartMainDownloadEngine();
    engineReady_.exchange(true);
    KillTimer(kStartupTimerId);
    startup_trace::Step("download engine");
    if (!GlobalParamsMgr::Instance().IsSuccessStart()) {
        WelcomeDlg welcome;
        welcome.DoModal(m_hWnd);
        return;
    }
    SOUI::SDlgSuccess success;
    success.DoModal(m_hWnd);
    // When the closed dialog reports AdLoaded as 0, the message loop is told to end.
    if (success.AdLoaded() == 0) PostMessage(WM_QUIT, 0, 0);
}

LRESULT CMainDlg::OnStartupDone()
{
    // Only a setting that begins with '0' hides the button; a missing setting leaves it visible.
    if (SOUI::SWindow* toolbox = FindChildByName(kNavigationToolbox))
        toolbox->SetVisible(!ToolboxSettingBegins(L'0'), true);
    ShowWindow(SW_SHOW);
    // The timer puts off the engine and the modal dialog until this handler has returned to the
    // message loop.
    SetTimer(kStartupTimerId, 0, nullptr);
    ReportDeviceInfo();
    startup_trace::Step("start-up done");
    return 0;
}

void CMainDlg::OnFramePresented()
{
    // Decoded images are part of the total, so the drawing surfaces are the remainder: of 40
    // bitmaps with 30 decoded, the second entry counts 10. The bytes are split in the same way.
    const SOUI::BitmapMemory bitmaps = SOUI::LiveBitmapMemory();
    const startup_trace::MemoryShare kit[] = {
        {"decoded images (" + std::to_string(bitmaps.decoded) + ")", bitmaps.decodedBytes},
        {"drawing surfaces (" + std::to_string(bitmaps.bitmaps - bitmaps.decoded) + ")",
         bitmaps.bytes - bitmaps.decodedBytes},
    };
    startup_trace::FirstFullPaint(kit, std::size(kit));
}

void CMainDlg::ReportDeviceInfo()
{
    std::vector<NetAdapterInfo> adapters;
    // No event is sent when the adapters cannot be read or there are none.
    if (EnvironmentNetworkAdapters(adapters) != 0 || adapters.empty()) return;
    std::map<std::wstring, std::wstring> extra;
    for (size_t i = 0; i < adapters.size(); ++i) {
        // The keys count from 1: the first adapter gives network_1 and, if it has hardware IDs,
        // network_1_Id with the first of them.
        const int n = static_cast<int>(i + 1);
        extra[L"network_" + std::to_wstring(n)] = adapters[i].description;
        if (!adapters[i].hardwareIds.empty())
            extra[L"network_" + std::to_wstring(n) + L"_Id"] = adapters[i].hardwareIds[0];
    }
    extra[L"event_type"] = L"device";
    ReportEvent(L"MainWnd", L"", L"user_device", extra, L"parameter");
}

// Without a tab control the answer is 0, the online page.
int CMainDlg::MainPage() const
{
    return tabMain_ ? tabMain_->GetCurSel() : 0;
}

// The stricter test, used for navigation: any work page but 0 counts. The cast lifts the const of
// this method for the call to WorkPage.
bool CMainDlg::OnlineBusy() const
{
    return const_cast<OnlineRenewHandler&>(onlinePage_).WorkPage() != 0;
}

// Page 3 does not count here because OnClose deals with it through OnAppQuit; it still blocks
// navigation through OnlineBusy.
bool CMainDlg::OnlineBusyForClose() const
{
    const int page = const_cast<OnlineRenewHandler&>(onlinePage_).WorkPage();
    return page != 0 && page != 3;
}

// Page 2 stops being busy once its finish state is no longer 0: page 1 is busy, page 2 with state
// 0 is busy, page 2 with state 1 is not.
bool CMainDlg::UsbBusy() const
{
    const int page = usbPage_.WorkPage();
    return page != 0 && !(page == 2 && usbPage_.WriteFinishState() != 0);
}

// Modal, so the caller goes on only after the tip is closed. An empty second line adds no line
// break.
void CMainDlg::ShowTip(const std::wstring& line1, const std::wstring& line2, const std::wstring& confirm, int width,
                       int height)
{
    CustomTextDlg tip(L"提示", confirm, L"", width, height);
    tip.m_body << line1;
    if (!line2.empty()) tip.m_body << L"\n" << line2;
    tip.DoModal(m_hWnd);
}

// A busy online page blocks the way to the USB page and the toolbox; a busy USB page blocks the
// way to the online page and the toolbox. A refusal returns before the tab or the check marks are
// changed here. The button's ID is the target tab.
bool CMainDlg::OnNavigationClick(SOUI::EventArgs* evt)
{
    auto* button = dynamic_cast<SOUI::SWindow*>(evt->sender);
    if (!button || !tabMain_) return false;
    const int target = button->GetID();
    if (tabMain_->GetCurSel() == target) return false;
    const auto onlineRefusal = [this] {
        ShowTip(L"正在检测系统重装环节，请等待任务结", L"束后再重试", L"好的", 320, 194);
    };
    const auto usbRefusal = [this] { ShowTip(L"正在制作U盘启动盘，请等待任务结束后", L"再重试", L"好的", 320, 194); };
    switch (target) {
    case 0:
        if (UsbBusy()) {
            usbRefusal();
            return false;
        }
        tabMain_->SetCurSel(0);
        // The online page is put back on root tab 1, the one it has after start-up.
        if (onlinePage_.rootTab) onlinePage_.rootTab->SetCurSel(1);
        break;
    case 1:
        if (OnlineBusy()) {
            onlineRefusal();
            return false;
        }
        tabMain_->SetCurSel(1);
        break;
    case 2:
        if (OnlineBusy()) {
            onlineRefusal();
            return false;
        }
        if (UsbBusy()) {
            usbRefusal();
            return false;
        }
        tabMain_->SetCurSel(2);
        if (SOUI::SWindow* root = toolboxPage_.PageRoot())
            if (SOUI::SWindow* scroll = root->FindChildByName(L"scrollview")) scroll->SetFocus();
        toolboxPage_.OnStart();
        break;
    default:
        return false;
    }
    for (const wchar_t* name : {kNavigationOnline, kNavigationUsb, kNavigationToolbox})
        if (SOUI::SWindow* w = FindChildByName(name)) w->SetCheck(w == button);
    return false;
}

void CMainDlg::OnClose()
{
    // Only the shown page is asked, since OnNavigationClick does not leave a busy one. The toolbox
    // page does not count as busy here.
    const int page = MainPage();
    // Page 3 is told of the quit before the busy test, which then lets it close without a
    // question.
    if (page == 0 && onlinePage_.WorkPage() == 3) onlinePage_.Main().StartRenew().OnAppQuit();
    const bool busy = (page == 0 && OnlineBusyForClose()) || (page == 1 && UsbBusy());
    if (!busy) {
        // PrepareQuit can refuse, and the window then stays open.
        if (!captionHandler_ || captionHandler_->PrepareQuit()) PostMessage(WM_QUIT, 0, 0);
        return;
    }
    // Raised just while the question is open and lowered again after either answer.
    GlobalParamsMgr::Instance().ExchangeQuitConfirming(true);
    CustomTextDlg confirm(L"提示", L"确定", L"取消", 320, 232);
    confirm.SetLineSpacing(5);
    confirm.SetTextPosition(30, 53);
    confirm.m_body << L"是否关闭软件，停止重装？\n停止重装不会对当前系统产生影响";
    if (confirm.DoModal(m_hWnd) == 1 && (!captionHandler_ || captionHandler_->PrepareQuit()))
        PostMessage(WM_QUIT, 0, 0);
    GlobalParamsMgr::Instance().ExchangeQuitConfirming(false);
}

void CMainDlg::CleanCache()
{
    {
        // The inner block destroys this dialog before the next one opens.
        CustomTextDlg ask(L"提示", L"清理", L"取消", 300, 224);
        ask.m_body << L"      清理缓存将删除历史下载的所有文\n件，确定继续执行该操作吗?";
        if (ask.DoModal(m_hWnd) != 1) return;
    }
    // Read after the answer, since the state may have changed while the question was open. Only
    // work page 0 passes: a finished USB write on page 2 is refused too, although UsbBusy does not
    // count it, and so is a call from the toolbox.
    const int page = MainPage();
    const bool allowed = (page == 0 && onlinePage_.WorkPage() == 0) || (page == 1 && usbPage_.WorkPage() == 0);
    if (!allowed) {
        ShowTip(L"清理失败，请任务结束后重试！", L"", L"确定", 300, 204);
        return;
    }
    const std::vector<std::wstring>& roots = CurrentProgramEnvironment().cacheRoots;
    // An empty list of roots is not passed on; the dialog is then made without one.
    std::unique_ptr<CleanCacheDlg> clean =
        roots.empty() ? std::make_unique<CleanCacheDlg>() : std::make_unique<CleanCacheDlg>(roots);
    clean->DoModal(m_hWnd);
    const uint64_t freed = clean->FreedBytes();
    if (freed > 0)
        ShowTip(L"清理完成，已经释放" + SizeWithUnit::ToText(ChooseSizeUnit(SizeInBytes(freed))) + L"空间！", L"",
                L"确定", 300, 204);
    else
        ShowTip(L"暂无可清理的缓存！", L"", L"确定", 300, 204);
}

// OnInitDialog writes the setting if it is absent, so there is normally a stored value to flip.
// The tip reads the same in both directions; the log tells which state was set.
void CMainDlg::SwitchPePlus()
{
    const HKEY root = CurrentProgramEnvironment().localMachine;
    const bool enabled = !IsEnablePePlus(root);
    SetEnablePePlus(enabled, root);
    OV_LOG_INFO(L"注册表开启PE Plus状态: {}", enabled ? 1 : 0);
    ShowTip(L"修复完成，请重新运行重装流程", L"", L"确定", 280, 184);
}
