// What the toolbox page does away from its controls: the tool list reply,
// the names it derives from a tool, the lookup of installed tools under the
// uninstall keys, the toolbox folder that only administrators may write, and
// the rule that decides whether a downloaded tool may be started.
//
// The program runs elevated: whatever it starts from the toolbox folder runs
// with full rights, so the folder must not be writable by others and a file
// fetched over plain HTTP must carry a valid signature.
#pragma once

#include "base/Handles.h"

#include <windows.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct ToolType {
    int32_t id = 0;
    std::string name;
    int32_t module = 0;
    int32_t order = 0;
};

struct ToolInfo {
    int32_t id = 0;
    std::string tool_name;
    int32_t tool_type = 0;
    std::string logo_url;
    int32_t click_type = 0;
    std::string click_url;
    int32_t is_recommend = 0;
    std::string description;
    int32_t order = 0;
    std::string config;
};

struct ToolListReply {
    int32_t httpStatus = -1;
    int32_t code = 0;
    std::string msg;
    std::vector<ToolType> types;
    std::vector<ToolInfo> tools;
};

namespace toolbox {

// Reads a reply body (only for status 200). Elements keep the reply's
// order; a member an element lacks, or one of another type, reads as 0 or
// empty, never as the previous element's value.
ToolListReply ParseToolListReply(int32_t httpStatus, const std::string& body);

// The recommended tools (is_recommend 1), in reply order.
std::vector<ToolInfo> RecommendedTools(const std::vector<ToolInfo>& tools);

// The click task's id: the tool name followed by its id ("Foo12").
std::string ToolTaskId(const ToolInfo& tool);

// The file name of a downloaded tool: the MD5 of click_url in upper-case
// hexadecimal, then ".exe".
std::wstring ToolFileName(const std::string& clickUrl);

// Whether the last path component has the extension ".exe" (any case).
// The extension runs from the component's last dot; "." and "..", and a
// component whose only dot is its first character, have none; from a ":"
// in the component on, the text is not part of it.
bool HasExeExtension(const std::wstring& path);

// One uninstall root, searched in the order given.
struct UninstallRoot {
    HKEY root;
    std::wstring path;  // the Uninstall key below root
    bool currentUser;   // a key the user can write: start as the console user
};
// HKLM 64-bit, HKCU, HKLM WOW6432Node under the given roots.
std::vector<UninstallRoot> DefaultUninstallRoots(HKEY localMachine, HKEY currentUser);

struct InstalledTool {
    std::wstring path;  // empty: not installed
    bool currentUser = false;
};
// The first "DisplayIcon" under <root>\<config> that names an existing
// ".exe" file, used unchanged.
InstalledTool FindInstalledTool(const std::string& config, const std::vector<UninstallRoot>& roots);

// ---- the toolbox folder ----

// Full access for SYSTEM and Administrators, read and execute for everyone,
// protected from inheritance. Empty on failure.
base::UniqueLocalMemory<PSECURITY_DESCRIPTOR> NewToolboxFolderSecurityDescriptor();
// Whether a descriptor's access list lets nobody but SYSTEM and
// Administrators write (a missing list lets everyone).
bool OnlyAdministratorsWrite(PSECURITY_DESCRIPTOR descriptor);
// Reads a folder's access list as SDDL text; false when it cannot.
using FolderSecurityReader = std::function<bool(const std::wstring& folder, std::wstring& sddl)>;
bool ReadFolderSecurity(const std::wstring& folder, std::wstring& sddl);
// Makes the folder ready for use: created with the toolbox descriptor when
// missing; a folder whose read-back list lets others write (or that cannot
// be read) is emptied and made anew before anything in it is used.
bool PrepareToolboxFolder(const std::wstring& folder, const FolderSecurityReader& readBack);

// ---- starting downloaded tools ----

// Whether url starts with scheme (lower case) and "://", in any case.
bool UrlHasScheme(const std::string& url, const char* scheme);
// Whether a file's Authenticode signature verifies.
using TrustCheck = std::function<bool(const std::wstring& file)>;
bool VerifyAuthenticode(const std::wstring& file);
// A tool fetched over https may run; one fetched over plain http only when
// its signature verifies; anything else never.
bool MayRunDownloadedTool(const std::string& clickUrl, const std::wstring& file, const TrustCheck& trust);

}  // namespace toolbox
