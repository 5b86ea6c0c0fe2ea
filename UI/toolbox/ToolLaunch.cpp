#include "UI/toolbox/ToolLaunch.h"

#include <windows.h>
#include <shellapi.h>

#include <chrono>
#include <map>
#include <memory>
#include <mutex>

#include "app/CommandLineQuote.h"
#include "app/FileUtil.h"
#include "app/Log.h"
#include "app/ProcessUtil.h"
#include "app/StringUtil.h"
#include "BLL/DownloadLogHelper.h"
#include "UI/modules/CodeData.h"
#include "UI/startup/ProgramEnvironment.h"
#include "base/Handles.h"
#include "base/SubsystemLog.h"
#include "base/TextConvert.h"
#include "kit/core/SUrlOpener.h"

namespace toolbox {

namespace {

HANDLE StartAsConsoleUser(const std::wstring& file, const ConsoleUserApi* api)
{
    const std::wstring line = command_interaction::QuoteArgument(file);
    HANDLE process = api ? CreateProcessAsConsoleUser(line, *api) : CreateProcessAsConsoleUser(line);
    if (!process) OV_LOG_LAST_ERROR(ui, err, "CreateProcessAsConsoleUser", file);
    return process;
}

// The turn of one file of the toolbox folder. Clicks of different tools run
// side by side; two tools with one click_url share a file, and their clicks
// take turns from the look at the stored file to the end of the run, so
// that one never replaces or starts the file while the other writes it.
std::timed_mutex& TurnOf(const std::wstring& file)
{
    static std::mutex guard;
    static std::map<std::wstring, std::unique_ptr<std::timed_mutex>> turns;  // one per file, kept
    const std::lock_guard<std::mutex> held(guard);
    std::unique_ptr<std::timed_mutex>& turn = turns[file];
    if (!turn) turn = std::make_unique<std::timed_mutex>();
    return *turn;
}

// The toolbox folder's parent is the user's, and whoever may write it may
// move the checked folder away and put one of their own in its place while
// the tool downloads, is checked or starts. Held open without delete
// sharing, the folder (and with it its parent) cannot be moved or renamed
// until the click is done.
bool PinFolder(const std::wstring& folder, base::UniqueFileHandle& pinned)
{
    pinned.reset(CreateFileW(folder.c_str(), FILE_LIST_DIRECTORY, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                             OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!pinned) OV_LOG_LAST_ERROR(ui, err, "CreateFileW", folder);
    return static_cast<bool>(pinned);
}

void ShellOpen(const std::wstring& file)
{
    OV_SHELL_EXECUTE(ui, err, file, ShellExecuteW(nullptr, L"open", file.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
}

}  // namespace

bool IsWebUrl(const std::string& url)
{
    return UrlHasScheme(url, "http") || UrlHasScheme(url, "https");
}

std::wstring LaunchTool(const ToolInfo& tool, const LaunchSeams& seams, const LaunchCallbacks& callbacks)
{
    auto cancelled = [&] { return callbacks.cancelled && callbacks.cancelled(); };
    const bool downloads = tool.click_type != 1;
    const std::wstring target = seams.toolboxFolder + L"\\" + ToolFileName(tool.click_url);
    std::unique_lock<std::timed_mutex> turn(TurnOf(target), std::defer_lock);
    base::UniqueFileHandle pinned;
    while (downloads && !turn.try_lock_for(std::chrono::milliseconds(100)))
        if (cancelled()) return std::to_wstring(tool.click_type);
    // Before anything in the folder is looked at: a folder others may write
    // is emptied and made anew.
    const bool folderReady = downloads && PrepareToolboxFolder(seams.toolboxFolder, seams.folderSecurity) &&
        PinFolder(seams.toolboxFolder, pinned);

    // Only a file of its own is a kept tool; a folder or link in its place
    // is a target that cannot be written, so nothing is downloaded or run.
    const bool keptTarget = tool.click_type == 3 && folderReady && PathExistsNoRedirect(target);
    if (keptTarget && !IsRegularFileNoRedirect(target)) {
        OV_LOG_ERROR(L"工具位置不是普通文件，不下载也不打开: {}", target);
        if (callbacks.notInstalled) callbacks.notInstalled();
        return std::to_wstring(tool.click_type);
    }
    if (tool.click_type == 3) {
        if (keptTarget) {
            if (MayRunDownloadedTool(tool.click_url, target, seams.trust)) {
                if (seams.openFile) seams.openFile(target);
            } else {
                OV_LOG_ERROR(L"工具签名校验失败，已删除: {}", target);
                OV_WIN32_BOOL(ui, err, target, DeleteFileW(target.c_str()));
            }
            return L"4";
        }
    } else {
        const InstalledTool installed = FindInstalledTool(tool.config, seams.uninstallRoots);
        if (!installed.path.empty()) {
            // A key the user can write names a program the user may run,
            // not one this elevated process should open.
            if (installed.currentUser) {
                // Started and left to run: its handle is not kept.
                const base::UniqueHandle process(StartAsConsoleUser(installed.path, seams.consoleUser));
            } else if (seams.openFile) {
                seams.openFile(installed.path);
            }
            return L"4";
        }
    }

    if (callbacks.notInstalled) callbacks.notInstalled();
    const std::wstring action = std::to_wstring(tool.click_type);
    if (tool.click_type == 1) {
        if (IsWebUrl(tool.click_url) && seams.openUrl) seams.openUrl(Utf8ToWide(tool.click_url));
        return action;
    }
    if (!folderReady) return action;
    const async_http_client::Headers headers =
        seams.headers ? seams.headers(tool.click_url) : async_http_client::Headers{};
    const ToolDownloadResult download = DownloadTool(seams.toolboxFolder, ToolFileName(tool.click_url), tool.click_url,
                                                     headers, [&](int32_t percent, int32_t speed) {
                                                         if (callbacks.progress) callbacks.progress(percent, speed);
                                                         return !cancelled();
                                                     });
    if (callbacks.progress) callbacks.progress(0, 0);
    if (cancelled() || !download.ready) return action;
    if (tool.click_type != 2 && tool.click_type != 3) return action;
    if (!MayRunDownloadedTool(tool.click_url, download.path, seams.trust)) {
        OV_LOG_ERROR(L"工具签名校验失败，已删除: {}", download.path);
        OV_WIN32_BOOL(ui, err, download.path, DeleteFileW(download.path.c_str()));
        return action;
    }
    if (tool.click_type == 2) {
        HANDLE process = StartAsConsoleUser(download.path, seams.consoleUser);
        if (!process) return action;
        if (callbacks.installing) callbacks.installing(true);
        WaitProcessTreeInJob(process, [&] { return !cancelled(); });
        if (callbacks.installing) callbacks.installing(false);
    } else if (seams.openFile) {
        seams.openFile(download.path);
    }
    return action;
}

std::wstring RunToolClick(const ToolInfo& tool, const LaunchSeams& seams, const LaunchCallbacks& callbacks)
{
    const std::wstring action = LaunchTool(tool, seams, callbacks);
    ReportEvent(L"MainWnd", L"", L"process",
                {{L"event_type", L"ad"}, {L"ad_app", std::to_wstring(tool.id)}, {L"action", action}}, L"parameter");
    return action;
}

std::wstring ToolboxFolderFor(const ProgramEnvironment& env)
{
    const std::wstring temp = env.tempFolder.empty() ? GetProductTempDir() : env.tempFolder;
    return temp + L"\\toolbox";
}

LaunchSeams LaunchSeamsFor(const ProgramEnvironment& env)
{
    LaunchSeams seams;
    seams.toolboxFolder = ToolboxFolderFor(env);
    seams.uninstallRoots = DefaultUninstallRoots(env.localMachine, env.currentUser);
    seams.openFile = ShellOpen;
    seams.openUrl = [](const std::wstring& url) { SOUI::OpenWebAddress(GetDesktopWindow(), url); };
    seams.consoleUser = env.consoleUser;
    seams.trust = env.trustCheck ? TrustCheck(env.trustCheck) : TrustCheck(VerifyAuthenticode);
    seams.folderSecurity =
        env.folderSecurity ? FolderSecurityReader(env.folderSecurity) : FolderSecurityReader(ReadFolderSecurity);
    seams.headers = [](const std::string& url) { return MakeServiceRequestHeaders(url); };
    return seams;
}

}  // namespace toolbox
