// What a click on a toolbox tool does, on the click task's worker: an
// installed tool is started, a web link opened, anything else downloaded
// into the toolbox folder and then run as an installer (waited for) or
// opened. Every start is of a file the service meant: the folder only
// administrators may write, and over plain HTTP a verified signature.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "net/HttpClient.h"
#include "UI/toolbox/ToolDownload.h"
#include "UI/toolbox/ToolboxTools.h"

struct ConsoleUserApi;
struct ProgramEnvironment;

namespace toolbox {

struct LaunchSeams {
    std::wstring toolboxFolder;
    std::vector<UninstallRoot> uninstallRoots;
    // The shell's "open" of a file by the program itself.
    std::function<void(const std::wstring& file)> openFile;
    // The URL opener.
    std::function<void(const std::wstring& url)> openUrl;
    const ConsoleUserApi* consoleUser = nullptr;  // null: the system's
    TrustCheck trust;
    FolderSecurityReader folderSecurity;
    // The request headers for a URL (user agent, token where allowed).
    std::function<async_http_client::Headers(const std::string& url)> headers;
};

struct LaunchCallbacks {
    ToolProgress progress;                 // the download's progress
    std::function<void(bool)> installing;  // an installer started (true) and ended (false)
    std::function<bool()> cancelled;
    // The tool is not installed (or stored): it is about to be opened or
    // downloaded.
    std::function<void()> notInstalled;
};

// Runs the click; returns the report's "action": "4" for a tool found
// installed (or stored), otherwise the click type.
std::wstring LaunchTool(const ToolInfo& tool, const LaunchSeams& seams, const LaunchCallbacks& callbacks);

// Whether click_url may be opened as a web page (http or https).
bool IsWebUrl(const std::string& url);

// The click task: LaunchTool, then the click's usage event ("event_type"
// "ad", "ad_app" the tool id, "action" what LaunchTool returned), sent once
// the start, download or installation has ended.
std::wstring RunToolClick(const ToolInfo& tool, const LaunchSeams& seams, const LaunchCallbacks& callbacks);

// "toolbox" in the environment's temporary folder of the program
// (GetProductTempDir() when it names none).
std::wstring ToolboxFolderFor(const ProgramEnvironment& env);
// The seams of a click in the program's environment: its toolbox folder and
// uninstall roots, the shell's open, the URL opener, its console-user start,
// trust check and folder read-back (the system's where it has none), and
// the service request headers.
LaunchSeams LaunchSeamsFor(const ProgramEnvironment& env);

}  // namespace toolbox
