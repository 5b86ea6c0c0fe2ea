/*
 * Shows one small popup near the main window and keeps its position and visibility in step with
 * it. Show builds the tip, sends it WM_INITDIALOG, places it and only then hooks the main window;
 * from there the hook passes messages to OnMainWindowMessage, which moves, shows, hides or closes
 * the tip. Two file-level variables hold the live tip and whether the user dismissed it. The
 * hook's callback keeps a bare pointer to the tip, so each closing path unhooks before the window
 * goes, and OnFinalMessage then deletes the object.
 */
#include "UI/dialogs/DlgUserInfoCompletionTip.h"

#include "UI/modules/AccountModule.h"
#include "app/PathUtil.h"
#include "base/SubsystemLog.h"
#include "kit/controls/SImageButton.h"
#include "kit/core/SEvents.h"
#include "kit/core/SUrlOpener.h"

#include <ctime>

namespace {

SDlgUserInfoCompletionTip* g_tip = nullptr;
// Set by CloseByUser alone. A tip that goes because the main window closes leaves it false, so
// Show may make another.
bool g_closedByUser = false;

}  // namespace

SDlgUserInfoCompletionTip* SDlgUserInfoCompletionTip::Show(HWND mainWindow, POINT anchor)
{
    if (g_closedByUser || g_tip || !::IsWindow(mainWindow)) return nullptr;
    auto* tip = new SDlgUserInfoCompletionTip(mainWindow, anchor);
    // Stored before Create, so code that runs while the window is being made already finds the tip
    // through Current.
    g_tip = tip;
    if (!tip->Create(mainWindow, WS_POPUP | WS_CLIPCHILDREN, WS_EX_TOOLWINDOW, 0, 0, 0, 0)) {
        OV_LOG_LAST_ERROR(ui, err, "CreateWindowExW", std::wstring_view(kLayout));
        g_tip = nullptr;
        delete tip;
        return nullptr;
    }
    // Window creation does not send WM_INITDIALOG, so it is sent by hand, and synchronously,
    // before the children are looked up.
    tip->SendMessage(WM_INITDIALOG, 0, 0);
    if (SOUI::SWindow* box = tip->FindChildByName(L"chk_donottip"))
        box->SubscribeEvent(SOUI::EVT_STATECHANGED,
                            SOUI::Subscriber(&SDlgUserInfoCompletionTip::OnDoNotTipChanged, tip));
    tip->Place();
    // Shown without taking the focus from the main window, and only while
    // the main window itself shows.
    ::ShowWindow(tip->m_hWnd, tip->MainWindowShows() ? SW_SHOWNOACTIVATE : SW_HIDE);
    // The callback runs for the main window's messages and uses `tip` unchecked; it must never
    // outlive the object.
    const int32_t hooked =
        tip->hook_.Hook(mainWindow, nullptr, [tip](HWND, uint32_t message, uint64_t wParam, int64_t) -> int64_t {
            tip->OnMainWindowMessage(message, static_cast<WPARAM>(wParam));
            return 0;
        });
    // Without the hook the tip stays where it was shown.
    if (hooked != 0)
        base::LogText(base::Subsystem::ui, spdlog::level::warn, OV_SOURCE_LOC, "用户信息提示无法跟随主窗口");
    return tip;
}

SDlgUserInfoCompletionTip* SDlgUserInfoCompletionTip::Current()
{
    return g_tip;
}

bool SDlgUserInfoCompletionTip::ClosedByUser()
{
    return g_closedByUser;
}

void SDlgUserInfoCompletionTip::ResetForTests()
{
    // Destroying the window ends in OnFinalMessage, which clears g_tip and deletes the tip, so the
    // pointer is not used afterwards.
    if (g_tip && g_tip->IsWindow()) g_tip->DestroyWindow();
    g_closedByUser = false;
}

SDlgUserInfoCompletionTip::SDlgUserInfoCompletionTip(HWND mainWindow, POINT anchor)
    : SHostWnd(kLayout), mainWindow_(mainWindow), anchor_(anchor)
{
}

SDlgUserInfoCompletionTip::~SDlgUserInfoCompletionTip()
{
    // The comparison keeps the end of one object from clearing a pointer to another.
    if (g_tip == this) g_tip = nullptr;
}

bool SDlgUserInfoCompletionTip::MainWindowShows() const
{
    // A minimised window still counts as visible, but nothing of it shows.
    return ::IsWindowVisible(mainWindow_) && !::IsIconic(mainWindow_);
}

void SDlgUserInfoCompletionTip::Place()
{
    RECT main{};
    RECT self{};
    if (!::GetWindowRect(mainWindow_, &main) || !::GetWindowRect(m_hWnd, &self)) return;
    const int width = self.right - self.left;
    // With the main window's left edge at 100, an anchor x of 300 and a tip 200 wide, x is 300:
    // the tip spans 300 to 500, centred on 400.
    const int x = anchor_.x + main.left - width / 2;
    const int y = main.top + anchor_.y;
    ::SetWindowPos(m_hWnd, HWND_TOPMOST, x, y, 0, 0, SWP_NOSIZE | SWP_NOACTIVATE);
}

void SDlgUserInfoCompletionTip::FollowMainWindow()
{
    if (!IsWindow() || !::IsWindow(mainWindow_)) return;
    if (MainWindowShows()) {
        // Moved before it is shown, so it does not appear at its old place first.
        Place();
        if (!IsWindowVisible()) ::ShowWindow(m_hWnd, SW_SHOWNOACTIVATE);
    } else if (IsWindowVisible()) {
        ::ShowWindow(m_hWnd, SW_HIDE);
    }
}

void SDlgUserInfoCompletionTip::OnMainWindowMessage(UINT message, WPARAM wParam)
{
    switch (message) {
    case WM_CLOSE:
    case WM_QUIT:
        // Posted, not handled at once: this runs inside the hook's callback, which should return
        // before the hook is removed and the tip destroyed.
        PostMessage(WM_CLOSE);
        break;
    case WM_WINDOWPOSCHANGED:
        FollowMainWindow();
        break;
    case WM_SHOWWINDOW:
        // This message arrives before the visibility changes, so wParam decides; MainWindowShows
        // would still give the old state.
        if (IsWindow()) ::ShowWindow(m_hWnd, wParam ? SW_SHOWNOACTIVATE : SW_HIDE);
        break;
    default:
        break;
    }
}

void SDlgUserInfoCompletionTip::OpenProfilePage()
{
    CAccountModule* account = CAccountModule::Instance();
    IAccountUser* user = account->GetUser();
    // Every signed-in user has a profile to complete, whatever the login.
    if (!user || !user->IsLoggedIn()) return;
    SOUI::OpenWebAddress(nullptr, account->GetAppSiteBase() + L"user#edit");
}

void SDlgUserInfoCompletionTip::CloseByUser()
{
    if (IAccountSettings* settings = CAccountModule::Instance()->GetSettings())
        settings->SetNumber(L"LastShowTransferTipTimeStamp", static_cast<long long>(std::time(nullptr)));
    g_closedByUser = true;
    hook_.UnHook();
    // Has to stay last, since destroying the window leads to the deletion of this object.
    DestroyWindow();
}

bool SDlgUserInfoCompletionTip::OnDoNotTipChanged(SOUI::EventArgs* evt)
{
    auto* changed = static_cast<SOUI::EventSwndStateChanged*>(evt);
    // Other state changes, such as hovering, raise this event too and must not write the setting.
    if (!changed->CheckChanged()) return false;
    const bool ticked = (changed->dwNewState & SOUI::WndState_Check) != 0;
    if (IAccountSettings* settings = CAccountModule::Instance()->GetSettings())
        settings->SetNumber(L"DoNotShowTransferTipRecently", ticked ? 1 : 0);
    return false;
}

BOOL SDlgUserInfoCompletionTip::_HandleEvent(SOUI::EventArgs* evt)
{
    if (evt && evt->GetID() == SOUI::EVT_CMD) {
        if (evt->idFrom == IDOK) {
            OpenProfilePage();
            return TRUE;
        }
        if (evt->idFrom == IDCLOSE) {
            CloseByUser();
            return TRUE;
        }
    }
    return SHostWnd::_HandleEvent(evt);
}

BOOL SDlgUserInfoCompletionTip::ProcessWindowMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam,
                                                     LRESULT& lResult, DWORD dwMsgMapID)
{
    switch (uMsg) {
    case WM_INITDIALOG:
        BringWindowToFront(hWnd);
        break;
    case WM_CLOSE:
        // The main window is closing: the tip goes with it.
        hook_.UnHook();
        DestroyWindow();
        lResult = 0;
        return TRUE;
    case WM_DESTROY:
        // After WM_CLOSE or CloseByUser this is a second UnHook, so UnHook has to accept being
        // repeated.
        hook_.UnHook();
        break;
    default:
        break;
    }
    // The DPI handler's result is dropped, so the base class still handles the message and sets
    // lResult.
    LRESULT ignored = 0;
    OnDpiMessage(hWnd, uMsg, wParam, lParam, &ignored);
    return SHostWnd::ProcessWindowMessage(hWnd, uMsg, wParam, lParam, lResult, dwMsgMapID);
}

void SDlgUserInfoCompletionTip::OnFinalMessage(HWND hWnd)
{
    SHostWnd::OnFinalMessage(hWnd);
    if (g_tip == this) g_tip = nullptr;
    delete this;
}
