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
#include "UI/ToolDownload.h"
#include "UI/ToolboxTools.h"

struct ConsoleUserApi;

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
};

// Runs the click; returns the report's "action": "4" for a tool found
// installed (or stored), otherwise the click type.
std::wstring LaunchTool(const ToolInfo& tool, const LaunchSeams& seams, const LaunchCallbacks& callbacks);

// Whether click_url may be opened as a web page (http or https).
bool IsWebUrl(const std::string& url);

}  // namespace toolbox
