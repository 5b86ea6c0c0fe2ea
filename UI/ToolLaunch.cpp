/*
 * Carries out a click on a tool according to its click_type: 1 opens a web link, 2 downloads a
 * program and runs it as the console user, 3 opens a downloaded file and reuses a stored copy.
 * Types other than 3 first look for an installed copy and start that instead. A file in the
 * toolbox folder must pass MayRunDownloadedTool before it is started, and is deleted when it does
 * not.
 */
#include "UI/ToolLaunch.h"

#include <windows.h>

#include "app/CommandLineQuote.h"
#include "app/FileUtil.h"
#include "app/Log.h"
#include "app/ProcessUtil.h"
#include "app/StringUtil.h"

namespace toolbox {

namespace {

HANDLE StartAsConsoleUser(const std::wstring& file, const ConsoleUserApi* api)
{
    // The path serves as a whole command line, so without quotes a space in it would split the
    // program name.
    const std::wstring line = command_interaction::QuoteArgument(file);
    return api ? CreateProcessAsConsoleUser(line, *api) : CreateProcessAsConsoleUser(line);
}

}  // namespace

bool IsWebUrl(const std::string& url)
{
    return UrlHasScheme(url, "http") || UrlHasScheme(url, "https");
}

std::wstring LaunchTool(const ToolInfo& tool, const LaunchSeams& seams, const LaunchCallbacks& callbacks)
{
    // A missing callback means the click cannot be cancelled.
    auto cancelled = [&] { return callbacks.cancelled && callbacks.cancelled(); };
    // Type 1 never touches the toolbox folder, so its preparation is skipped and folderReady stays
    // false.
    const bool downloads = tool.click_type != 1;
    // Before anything in the folder is looked at: a folder others may write
    // is emptied and made anew.
    const bool folderReady = downloads && PrepareToolboxFolder(seams.toolboxFolder, seams.folderSecurity);
    const std::wstring target = seams.toolboxFolder + L"\\" + ToolFileName(tool.click_url);

    if (tool.click_type == 3) {
        // A stored copy counts only if the folder could be prepared; otherwise control falls
        // through to the folderReady test below and nothing is started.
        if (folderReady && PathExistsNoRedirect(target)) {
            if (MayRunDownloadedTool(tool.click_url, target, seams.trust)) {
                if (seams.openFile)
                    seams.openFile(target);
            } else {
                OV_LOG_ERROR(L"工具签名校验失败，已删除: {}", target);
                // With the file gone, the next click finds no stored copy and downloads it again.
                DeleteFileW(target.c_str());
            }
            return L"4";
        }
    } else {
        const InstalledTool installed = FindInstalledTool(tool.config, seams.uninstallRoots);
        if (!installed.path.empty()) {
            // A key the user can write names a program the user may run,
            // not one this elevated process should open.
            if (installed.currentUser) {
                // Nothing waits for an installed tool, so its process handle is closed at once.
                if (HANDLE process = StartAsConsoleUser(installed.path, seams.consoleUser))
                    CloseHandle(process);
            } else if (seams.openFile) {
                seams.openFile(installed.path);
            }
            return L"4";
        }
    }

    const std::wstring action = std::to_wstring(tool.click_type);
    if (tool.click_type == 1) {
        // An address that is not http(s) opens nothing, yet the action is still reported as "1".
        if (IsWebUrl(tool.click_url) && seams.openUrl)
            seams.openUrl(Utf8ToWide(tool.click_url));
        return action;
    }
    if (!folderReady)
        return action;
    const async_http_client::Headers headers = seams.headers ? seams.headers(tool.click_url)
                                                             : async_http_client::Headers{};
    const ToolDownloadResult download =
        DownloadTool(seams.toolboxFolder, ToolFileName(tool.click_url), tool.click_url, headers,
                     [&](int32_t percent, int32_t speed) {
                         if (callbacks.progress)
                             callbacks.progress(percent, speed);
                         return !cancelled();
                     });
    // Sent after success, failure and cancellation alike, so the progress display is reset in each
    // case.
    if (callbacks.progress)
        callbacks.progress(0, 0);
    // Asked again because the cancellation may come after the last progress call.
    if (cancelled() || !download.ready)
        return action;
    // Other types end here: their file is downloaded but not started.
    if (tool.click_type != 2 && tool.click_type != 3)
        return action;
    if (!MayRunDownloadedTool(tool.click_url, download.path, seams.trust)) {
        OV_LOG_ERROR(L"工具签名校验失败，已删除: {}", download.path);
        DeleteFileW(download.path.c_str());
        return action;
    }
    if (tool.click_type == 2) {
        HANDLE process = StartAsConsoleUser(download.path, seams.consoleUser);
        if (!process)
            return action;
        // Raised only once a process exists, so each true is followed by a false when the wait
        // ends, be it by completion or by cancellation.
        if (callbacks.installing)
            callbacks.installing(true);
        WaitProcessTreeInJob(process, [&] { return !cancelled(); });
        if (callbacks.installing)
            callbacks.installing(false);
    } else if (seams.openFile) {
        seams.openFile(download.path);
    }
    return action;
}

}  // namespace toolbox
