/*
 * Ends the online flow: it shows which image will be installed and lets the user close the program
 * or restart the computer. OnInit hooks the handler to the work tab, and selecting its page runs
 * OnStart, which reads the choice from the select step through the owner. An immediate restart has
 * stages that must keep their order: enable the shutdown privilege, wait, run shutdown.exe. The
 * privilege and tool helpers are free functions that keep no state and log their own failures.
 */
#include "UI/online/OnlineRenewStartRenewHandler.h"

#include "UI/online/OnlineRenewHandler.h"
#include "UI/online/OnlineRenewPages.h"
#include "UI/renew/PageEvents.h"
#include "UI/renew/RenewEvents.h"
#include "UI/startup/ProgramEnvironment.h"
#include "app/CommandInteractor.h"
#include "app/Log.h"
#include "app/ProgramClock.h"
#include "app/StringUtil.h"
#include "app/ToolLocator.h"
#include "base/Handles.h"
#include "base/SubsystemLog.h"
#include "kit/controls/STabCtrl.h"
#include "kit/core/SEvents.h"
#include "kit/host/SHostWnd.h"

namespace {

constexpr wchar_t kShutdownPrivilege[] = L"SeShutdownPrivilege";

}  // namespace

OnlineRenewStartRenewHandler::OnlineRenewStartRenewHandler(OnlineRenewHandler& owner) : owner_(owner)
{
}

void OnlineRenewStartRenewHandler::OnInit(SOUI::SHostWnd* host)
{
    BindPage(host, L"page_online_renew_start_renew");
    workTab_ = online_renew::FindWorkTab(host);
    if (workTab_)
        workTab_->SubscribeEvent(SOUI::EVT_TAB_SELCHANGED,
                                 SOUI::Subscriber(&OnlineRenewStartRenewHandler::OnWorkTabSelChanged, this));
}

bool OnlineRenewStartRenewHandler::HandleEvent(SOUI::EventArgs* evt)
{
    if (!IsClickFromPage(page_, evt)) return false;
    if (evt->nameFrom == L"btn_restart_late") {
        OnBtnRestartLate();
        return TakeEvent(evt);
    }
    if (evt->nameFrom == L"btn_restart") {
        OnBtnRestartImmediately();
        return TakeEvent(evt);
    }
    return false;
}

bool OnlineRenewStartRenewHandler::OnWorkTabSelChanged(SOUI::EventArgs* evt)
{
    if (NewTabPage(evt) == online_renew::kStartRenewPage) {
        SelectStatusPage(host_, online_renew::kStatusTabName, online_renew::kStartRenewPage);
        OnStart();
    }
    return false;
}

void OnlineRenewStartRenewHandler::OnStart()
{
    OV_LOG_INFO(L"===BEGIN===  在线重装 开始重装 开始 ===BEGIN===");
    // A copy, so the name shown and the event reported come from one state of the choice.
    const SelectedSystemImageInfo image = owner_.GetSelectWorkHandler().ChosenImage();
    if (SOUI::SWindow* target = page_ ? page_->FindChildByName(L"text_dst_system") : nullptr)
        target->SetWindowText(Utf8ToWide(image.system_name + " " + image.mirror.mirror_name).c_str());
    ReportProcessWithImage(image);
}

void OnlineRenewStartRenewHandler::OnBtnRestartLate()
{
    OV_LOG_INFO(L"稍后重启电脑");
    // Posted, not sent, so the click handler returns before the message loop sees the quit.
    if (host_) PostMessageW(MainWindow(), WM_QUIT, 0, 0);
}

void OnlineRenewStartRenewHandler::OnBtnRestartImmediately()
{
    if (!EnableShutdownPrivilege()) return;
    FlushDefaultLogger();
    OV_LOG_INFO(L"正在重启电脑，3 秒后执行关机命令");
    // The window does not answer meanwhile: nothing is left to do on it.
    ClockWait(kRestartDelayMs);
    // The result is dropped: a failure has been logged inside.
    RunShutdownTool(kRestartCommandLine);
}

bool EnableShutdownPrivilege()
{
    HANDLE raw = nullptr;
    if (!OV_WIN32_BOOL(ui, err, L"TOKEN_ADJUST_PRIVILEGES",
                       OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES, &raw)))
        return false;
    // Owns the token from here on and closes it on every return below.
    const base::UniqueHandle token(raw);
    TOKEN_PRIVILEGES privileges = {};
    // One entry, which is what the structure has room for as declared.
    privileges.PrivilegeCount = 1;
    privileges.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
    if (!OV_WIN32_BOOL(ui, err, kShutdownPrivilege,
                       LookupPrivilegeValueW(nullptr, kShutdownPrivilege, &privileges.Privileges[0].Luid)))
        return false;
    const auto& adjust = CurrentProgramEnvironment().adjustTokenPrivileges;
    // Cleared so that the code read below belongs to this call: a replacement that sets no error
    // would otherwise leave an older one, and a stale ERROR_NOT_ALL_ASSIGNED would count as a
    // refusal.
    SetLastError(ERROR_SUCCESS);
    const BOOL adjusted = adjust ? adjust(token.get(), &privileges)
                                 : AdjustTokenPrivileges(token.get(), FALSE, &privileges, 0, nullptr, nullptr);
    // Success with ERROR_NOT_ALL_ASSIGNED means the token lacks the
    // privilege: it is not enabled, so the restart could not happen.
    const DWORD code = GetLastError();
    if (!adjusted || code == ERROR_NOT_ALL_ASSIGNED) {
        OV_LOG_WIN32_CODE(ui, err, "AdjustTokenPrivileges", kShutdownPrivilege, code);
        return false;
    }
    return true;
}

bool RunShutdownTool(const std::wstring& commandLine)
{
    const std::optional<std::wstring> tool = tool_locator::LocateTool(
        L"shutdown.exe", tool_locator::kProgramFolder | tool_locator::kSystem32 | tool_locator::kWindowsFolder);
    if (!tool) {
        OV_LOG_ERROR(L"重启失败：找不到 shutdown.exe");
        return false;
    }
    command_interaction::CommandInteractor runner;
    command_interaction::ProcessRecord* record = runner.Launch(*tool, commandLine);
    if (!record) {
        OV_LOG_LAST_ERROR(ui, err, "CreateProcessW", *tool);
        return false;
    }
    // The exit code is read only after this wait, which holds the calling thread until the tool
    // ends.
    runner.WaitExit(record);
    OV_LOG_INFO(L"shutdown.exe 已结束，退出码 {}", record->exitCode);
    // True says that the tool ran, whatever its exit code.
    return true;
}
