/*
 * Decides whether a newer version exists, asks the user and hands over to the separate updater
 * process. CheckForUpdate takes versions and the force flag from the account module, while boxes,
 * shell and paths come through the environment, so those can be replaced by a caller. True is
 * returned only after the shell accepted the updater; being up to date, a refusal and each failure
 * give false.
 */
#include "UI/modules/UpdateCheck.h"

#include "UI/modules/AccountModule.h"
#include "app/ToolLocator.h"
#include "app/PathUtil.h"
#include "app/VersionCompare.h"
#include "UI/common/UiText.h"
#include "app/WindowsVersion.h"
#include "base/SubsystemLog.h"

#include "uikit/dialog/SDlgTipChina.h"

#include <shellapi.h>

#include <cwchar>

namespace {

std::wstring Text(const wchar_t* text)
{
    return text ? std::wstring(text) : std::wstring();
}

std::wstring Tr(const wchar_t* text)
{
    return TrText(text);
}

int ShowTip(HWND owner, const UpdatePrompt& prompt)
{
    SOUI::SDlgTipChina box(prompt.title.c_str(), prompt.okText.c_str(), prompt.noText.c_str());
    box.AddText(prompt.text.c_str());
    return static_cast<int>(box.DoModal(owner));
}

// Windows normally refuses SetForegroundWindow to a background process. Sharing the input state
// with the foreground thread for the length of the call gets round that refusal.
void BringToFront(HWND owner)
{
    if (!::IsWindow(owner)) return;
    if (::IsIconic(owner)) ::SendMessageW(owner, WM_SYSCOMMAND, SC_RESTORE, 0);
    ::ShowWindow(owner, SW_SHOW);
    const DWORD self = ::GetCurrentThreadId();
    // Without a foreground window this is 0, and no attachment is tried.
    const DWORD foreground = ::GetWindowThreadProcessId(::GetForegroundWindow(), nullptr);
    const bool attach = foreground != 0 && foreground != self && ::AttachThreadInput(self, foreground, TRUE);
    ::SetForegroundWindow(owner);
    // Detached only if the attach succeeded; otherwise the two threads would go on sharing their
    // input state.
    if (attach) ::AttachThreadInput(self, foreground, FALSE);
}

// The empty last text leaves the box with a single button.
UpdatePrompt Message(const wchar_t* text)
{
    return {Tr(L"提示"), Tr(text), Tr(L"确认"), L""};
}

}  // namespace

UpdateCheckEnvironment DefaultUpdateCheckEnvironment()
{
    UpdateCheckEnvironment env;
    env.showPrompt = ShowTip;
    env.shellOpen = [](const std::wstring& file, const std::wstring& parameters) {
        return OV_SHELL_EXECUTE(ui, err, file,
                                ::ShellExecuteW(nullptr, L"open", file.c_str(), parameters.c_str(), nullptr, SW_SHOW));
    };
    // An empty path is the signal that makes CheckForUpdate stop before it starts the updater.
    if (!GetModulePath(env.programPath)) env.programPath.clear();
    env.commonAppData = GetCommonAppDataDir();
    env.processId = ::GetCurrentProcessId();
    return env;
}

// "1" and "2x" force the update; "", "0", "x1" and "-1" do not.
bool IsForcedUpdate(const std::wstring& forceUpdate)
{
    // Leading digits count, like the C runtime's conversion; none is 0.
    return std::wcstol(forceUpdate.c_str(), nullptr, 10) >= 1;
}

// For the program C:\Apps\Tool.exe and the data folder C:\ProgramData, the default path is
// C:\ProgramData\Tool\config.ini, and /inipath is left out when configPath equals it.
std::wstring BuildUpdaterParameters(const std::wstring& programPath, const std::wstring& configPath,
                                    const std::wstring& commonAppData, DWORD processId, const std::wstring& baseUrl,
                                    const std::wstring& versionInfo)
{
    // With no separator, find_last_of gives npos, and npos + 1 wraps to 0, so the whole text is
    // the name.
    std::wstring name = programPath.substr(programPath.find_last_of(L"\\/") + 1);
    const size_t dot = name.find_last_of(L'.');
    // Only the last extension goes: Tool.v2.exe becomes Tool.v2.
    if (dot != std::wstring::npos) name.resize(dot);
    std::wstring defaultPath = commonAppData;
    EnsureTrailingSlash(defaultPath);
    defaultPath += name;
    EnsureTrailingSlash(defaultPath);
    defaultPath += L"config.ini";
    NormalizeSlashes(defaultPath);

    auto item = [](const wchar_t* name, const std::wstring& value) {
        return std::wstring(name) + L"=\"" + value + L"\"";
    };
    std::wstring parameters = item(L"/appfile", programPath);
    // The comparison is exact, so a path that differs only in letter case still adds the switch.
    if (configPath != defaultPath) parameters += L" " + item(L"/inipath", configPath);
    parameters += L" " + item(L"/oversea", L"0");
    parameters += L" " + item(L"/ppid", std::to_wstring(processId));
    parameters += L" " + item(L"/urlbasemain", baseUrl);
    parameters += L" " + item(L"/verinfo", versionInfo);
    return parameters;
}

bool CheckForUpdate(HWND owner, const std::wstring& baseUrl, bool announce)
{
    return CheckForUpdate(owner, baseUrl, announce, DefaultUpdateCheckEnvironment());
}

// announce governs only the "already up to date" box; the update question and the error boxes
// appear either way.
bool CheckForUpdate(HWND owner, const std::wstring& baseUrl, bool announce, const UpdateCheckEnvironment& env)
{
    CAccountModule* account = CAccountModule::Instance();
    IAccountServerConfig* server = account->GetServerConfig();
    IAccountDeviceInfo* device = account->GetDeviceInfo();
    // A missing server or device object gives an empty version text, which is passed to the
    // comparison as it is.
    const std::wstring latest = server ? Text(server->GetLatestVersion()) : std::wstring();
    const std::wstring current = device ? Text(device->GetCurrentVersion()) : std::wstring();

    if (!IsNewerVersion(latest, current)) {
        if (announce) env.showPrompt(owner, Message(L"当前已是最新版！"));
        return false;
    }

    const bool forced = server && IsForcedUpdate(Text(server->GetValue(L"ForceUpdate")));
    // A forced update has no second button.
    UpdatePrompt prompt{Tr(L"提示"), Tr(L"检测到新版本，是否关闭软件并更新？"), Tr(L"更新"),
                        forced ? std::wstring() : Tr(L"取消")};
    BringToFront(owner);
    // When forced, the answer is ignored: closing the box also goes on to the update.
    if (env.showPrompt(owner, prompt) != IDOK && !forced) return false;

    const std::wstring versionInfo = device ? Text(device->GetVersionInfo()) : std::wstring();
    // Without the program's folder the updater is not started at all: a bare
    // name would be looked up in the current folder and on PATH.
    const std::wstring programFolder = tool_locator::CurrentToolFolders().program;
    if (env.programPath.empty() || programFolder.empty()) {
        env.showPrompt(owner, Message(L"Error:无法获取本产品路径"));
        return false;
    }
    // A missing updater is still handed to the shell by its full path, so
    // that the box shows the shell's own reason.
    const std::wstring updater = tool_locator::LocateTool(L"KrUp.exe", tool_locator::kProgramFolder)
                                     .value_or(JoinPath(programFolder, L"KrUp.exe"));
    const std::wstring parameters = BuildUpdaterParameters(env.programPath, account->GetConfigPath(), env.commonAppData,
                                                           env.processId, baseUrl, versionInfo);
    const INT_PTR result = env.shellOpen(updater, parameters);
    // ShellExecuteW reports success with a value above 32; lower values are error codes, and the
    // box shows the number.
    if (result <= 32) {
        wchar_t text[64];
        std::swprintf(text, 64, L"Error:无法启动更新器,%d", static_cast<int>(result));
        env.showPrompt(owner, {Tr(L"提示"), Tr(text), Tr(L"确认"), L""});
        return false;
    }
    return true;
}
