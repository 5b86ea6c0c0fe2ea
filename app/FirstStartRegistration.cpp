/*
 * Registers the program with a newly reinstalled Windows through registry values, shortcuts and
 * firewall rules. RunFirstStartRegistration drives the run: it imports Wi-Fi profiles, passes the
 * single-instance check, waits for the desktop shell, then calls AddProductToRegistry and
 * AddShortcuts, runs netsh, deletes leftover folders, notifies the shell and restores the machine
 * identifier. One FirstStartEnvironment is handed through these steps, so they agree on folders
 * and registry roots. After the instance check no failed step ends the sequence.
 */
#include "app/FirstStartRegistration.h"

#include <shlobj.h>
#include <shlwapi.h>

#include <algorithm>
#include <iterator>

#include "app/CommandInteractor.h"
#include "app/FileUtil.h"
#include "app/Log.h"
#include "app/PathUtil.h"
#include "app/ProductConstants.h"
#include "app/ServiceSettings.h"
#include "app/StringUtil.h"
#include "app/ProductSettings.h"
#include "app/SingleExe.h"
#include "app/StringUtil.h"
#include "app/WifiProfiles.h"
#include "app/WindowsVersion.h"
#include "base/Handles.h"
#include "base/SubsystemLog.h"
#include "base/Win32Error.h"

namespace {

constexpr wchar_t kShellViewClass[] = L"SHELLDLL_DefView";

// Each format takes the rule name, the description and the program path, in that order. The quotes
// keep a path with spaces together as one netsh argument.
const wchar_t* const kFirewallRuleFormats[] = {
    L"advfirewall firewall add rule name=\"%s\" description=\"%s\" dir=in program=\"%s\" action=allow enable=yes "
    L"protocol=TCP",
    L"advfirewall firewall add rule name=\"%s\" description=\"%s\" dir=in program=\"%s\" action=allow enable=yes "
    L"protocol=UDP",
};

struct TextInputValue {
    const wchar_t* key;
    const wchar_t* value;
};

// Key paths are relative to the current user's root; AddProductToRegistry sets the named value to
// 1 in those keys that already exist.
const TextInputValue kTextInputValues[] = {
    {L"SOFTWARE\\Microsoft\\Input\\TSF\\Tsf3Override\\{81d4e9c9-1d3b-41bc-9e6c-4b40bf79e35e}", L"NoTsf3Override2"},
    {L"SOFTWARE\\Microsoft\\CTF\\TIP\\{81D4E9C9-1D3B-41BC-9E6C-4B40BF79E35E}", L"DummyValue"},
};

// The key's path and the value's name, for the log.
std::wstring ValuePath(const wchar_t* keyPath, const wchar_t* name)
{
    return std::wstring(keyPath) + L"\\" + (name ? name : L"(default)");
}

// The byte count includes the terminating null that REG_SZ data should carry: the text "2" is
// stored as (1 + 1) * 2 = 4 bytes. A null name writes the key's default value. Nothing is
// returned, so one failed value does not stop the ones after it.
void SetString(HKEY key, const wchar_t* keyPath, const wchar_t* name, const std::wstring& text)
{
    OV_WIN32_STATUS(app, warn, ValuePath(keyPath, name),
                    RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                                   static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t))));
}

void SetDword(HKEY key, const wchar_t* keyPath, const wchar_t* name, DWORD value)
{
    OV_WIN32_STATUS(app, warn, ValuePath(keyPath, name),
                    RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof(value)));
}

// Opens the key if it exists, otherwise creates it, so a repeated run overwrites the same values.
// KEY_WOW64_64KEY selects the 64-bit registry view even for a 32-bit process. Use the key only
// when the result is ERROR_SUCCESS.
LSTATUS CreateKey(HKEY root, const wchar_t* path, base::UniqueRegKey& key)
{
    return OV_WIN32_STATUS(app, warn, path,
                           RegCreateKeyExW(root, path, 0, nullptr, REG_OPTION_NON_VOLATILE,
                                           KEY_ALL_ACCESS | KEY_WOW64_64KEY, nullptr, key.put(), nullptr));
}

// Works on its own copy, so the caller's folder string keeps its form.
std::wstring WithTrailingBackslash(std::wstring path)
{
    EnsureTrailingSlash(path);
    return path;
}

// The uninstaller sits in the program folder, beside the program: the same
// file that "UninstallString" names.
std::wstring UninstallerPath(const std::wstring& programFolder)
{
    return JoinPath(programFolder, kUninstallerExeName);
}

// Creates only the last path component, because CreateDirectoryW does not make missing parents.
// Callers with nested folders must therefore go from the outside in, as AddShortcuts does.
bool EnsureDirectory(const std::wstring& path)
{
    if (PathIsDirectoryW(path.c_str())) return true;
    if (CreateDirectoryW(path.c_str(), nullptr)) return true;
    // Another process may have made it meanwhile.
    base::LastErrorKeeper failure;
    if (PathIsDirectoryW(path.c_str())) return true;
    // Logs the code kept from CreateDirectoryW, since the second directory check may have changed
    // the thread's last error.
    OV_LOG_WIN32_CODE(app, warn, "CreateDirectoryW", path, failure.code());
    return false;
}

}  // namespace

// Fields not assigned here keep the defaults of the struct, among them the registry roots, the
// shell wait and the instance wait time. The leftover folders listed here are the ones the
// sequence later deletes, so add a path only if losing its contents is acceptable.
FirstStartEnvironment DefaultFirstStartEnvironment()
{
    FirstStartEnvironment env;
    env.programFolder = GetExeDir();
    env.configIniPath = GetConfigIniPath();
    env.buildNumber = GetCurrentBuildNumber();
    env.commonDesktopFolder = GetSpecialFolderPath(CSIDL_COMMON_DESKTOPDIRECTORY);
    env.commonProgramsFolder = GetSpecialFolderPath(CSIDL_COMMON_PROGRAMS);
    env.leftoverFolders = {L"C:\\Windows\\Setup\\Scripts", L"C:\\Drivers", L"C:\\Upgrades"};
    env.singleInstance = &g_singleExe;
    env.mutexName = kSingleInstanceMutex;
    env.mainWindowClass = kMainWindowClassName;
    env.mainWindowTitle = kProductTitle;
    env.productPage = Utf8ToWide(CurrentServiceSettings().productPage);
    return env;
}

std::wstring FormatProductExePath(const std::wstring& folder)
{
    return JoinPath(folder, kProductExeName);
}

BOOL CALLBACK FindShellViewProc(HWND window, LPARAM flag)
{
    // A window class name has at most 256 characters, so 257 leaves room for the terminator. The
    // zeroed buffer makes a failed GetClassNameW compare as an empty name, which does not match.
    wchar_t name[257] = {};
    GetClassNameW(window, name, static_cast<int>(std::size(name)));
    if (wcscmp(name, kShellViewClass) == 0) {
        *reinterpret_cast<int32_t*>(flag) = 1;
        return FALSE;
    }
    return TRUE;
}

// Both searches share one flag: when the first window already holds the view, the worker loop does
// not start.
bool IsDesktopShellReady(const DesktopShellWait& wait)
{
    int32_t found = 0;
    if (HWND shell = FindWindowW(wait.shellClass.c_str(), nullptr))
        EnumChildWindows(shell, FindShellViewProc, reinterpret_cast<LPARAM>(&found));
    // On newer systems the view moves into one of the WorkerW windows once
    // the wallpaper slideshow or animation has started.
    HWND worker = nullptr;
    // Passing the previous worker makes FindWindowExW continue after it, and the initial null
    // starts at the first top-level window. The loop ends at the first view found or when no such
    // window is left.
    while (!found && (worker = FindWindowExW(nullptr, worker, wait.workerClass.c_str(), nullptr)) != nullptr)
        EnumChildWindows(worker, FindShellViewProc, reinterpret_cast<LPARAM>(&found));
    return found != 0;
}

// Looks before testing the time, so even a timeout of 0 gets one look, and a last look follows the
// final sleep.
bool WaitForDesktopShell(const DesktopShellWait& wait)
{
    const ULONGLONG start = GetTickCount64();
    for (;;) {
        if (IsDesktopShellReady(wait)) return true;
        const ULONGLONG elapsed = GetTickCount64() - start;
        if (elapsed >= wait.timeoutMs) return false;
        // The sleep is cut to the time left: with the defaults, 179600 ms elapsed gives a sleep of
        // 400 ms instead of 1000. The subtraction cannot wrap, because the line above has returned
        // once elapsed reaches the timeout.
        Sleep(static_cast<DWORD>(std::min<ULONGLONG>(wait.pollMs, wait.timeoutMs - elapsed)));
    }
}

namespace BLLWin {

void AddProductToRegistry()
{
    AddProductToRegistry(DefaultFirstStartEnvironment());
}

// Writes three independent groups of values; a key that cannot be created skips only its own
// group. The one key holder is reused, and is reset after each group so that the handle is closed
// before the next open.
void AddProductToRegistry(const FirstStartEnvironment& env)
{
    const std::wstring folderWithSlash = WithTrailingBackslash(env.programFolder);
    const std::wstring exePath = FormatProductExePath(env.programFolder);

    base::UniqueRegKey key;
    LSTATUS rc = CreateKey(env.localMachine, kUninstallRegistryKey, key);
    if (rc != ERROR_SUCCESS) {
        OV_LOG_WARN(L"Registry create key of uninstall is Error. Error code: {}", rc);
    } else {
        OV_LOG_TRACE(L"Registry create key of uninstall is OK");
        const wchar_t* const path = kUninstallRegistryKey;
        SetString(key.get(), path, L"DisplayName", kProductTitle);
        SetString(key.get(), path, L"InstallLocation", folderWithSlash);
        SetString(key.get(), path, L"Path", env.programFolder);
        SetString(key.get(), path, L"UninstallString", UninstallerPath(env.programFolder));
        SetString(key.get(), path, L"DisplayIcon", exePath);
        SetString(key.get(), path, L"DisplayVersion", kDisplayVersion);
        SetString(key.get(), path, L"Publisher", kPublisherName);
        // Without a product page both link values are left out rather than written as empty text.
        if (!env.productPage.empty()) {
            SetString(key.get(), path, L"URLInfoAbout", env.productPage);
            SetString(key.get(), path, L"URLUpdateInfo", env.productPage);
        }
        SetString(key.get(), path, L"Ver", L"2");
        SetDword(key.get(), path, L"NoModify", 1);
        // Windows reads EstimatedSize in kilobytes, hence the shift by 10: 5000000 bytes become
        // 4882. A negative sum counts as 0, as it would otherwise turn into a huge unsigned
        // number.
        const int64_t bytes = SumFolderBytes(env.programFolder);
        SetDword(key.get(), path, L"EstimatedSize",
                 static_cast<DWORD>(static_cast<uint64_t>(bytes > 0 ? bytes : 0) >> 10));
        key.reset();
    }

    rc = CreateKey(env.classesRoot, kApplicationRegistryKey, key);
    if (rc != ERROR_SUCCESS) {
        OV_LOG_WARN(L"Registry create key of applications is Error. Error code: {}", rc);
    } else {
        OV_LOG_TRACE(L"Registry create key of applications is OK");
        const wchar_t* const path = kApplicationRegistryKey;
        SetString(key.get(), path, nullptr, kProductTitle);
        SetString(key.get(), path, L"FriendlyAppName", kProductTitle);
        SetString(key.get(), path, L"DefaultIcon", exePath);
        key.reset();
    }

    // Build 19045 enters this block and build 22000 does not. A build number left at 0 counts as
    // an older system too.
    if (env.buildNumber < kFirstWindows11Build) {
        for (const TextInputValue& entry : kTextInputValues) {
            // Only where the text service is installed: missing keys stay missing.
            if (RegOpenKeyExW(env.currentUser, entry.key, 0, KEY_SET_VALUE | KEY_WOW64_64KEY, key.put()) ==
                ERROR_SUCCESS) {
                SetDword(key.get(), entry.key, entry.value, 1);
                key.reset();
            }
        }
    }
}

void AddShortcuts()
{
    AddShortcuts(DefaultFirstStartEnvironment());
}

// The desktop and the menu are handled separately: an empty desktop folder skips only that
// shortcut, while a menu folder that is empty or cannot be made ends the method with the desktop
// shortcut already attempted.
void AddShortcuts(const FirstStartEnvironment& env)
{
    const std::wstring exePath = FormatProductExePath(env.programFolder);
    OV_LOG_TRACE(L"Main Product Path: {}", exePath);
    const std::wstring uninstaller = UninstallerPath(env.programFolder);
    OV_LOG_TRACE(L"Uninstall Path: {}", uninstaller);

    // An empty folder stays empty instead of gaining a backslash, so the test below can still
    // recognise it.
    const std::wstring desktop =
        env.commonDesktopFolder.empty() ? std::wstring() : WithTrailingBackslash(env.commonDesktopFolder);
    OV_LOG_TRACE(L"All Desktop Path: {}", desktop);
    if (!desktop.empty()) CreateShortcut(exePath, desktop, kProductTitle, kProductTitle);

    OV_LOG_TRACE(L"Programs Path: {}", env.commonProgramsFolder);
    if (env.commonProgramsFolder.empty()) return;
    const std::wstring publisherFolder = WithTrailingBackslash(env.commonProgramsFolder) + kPublisherName + L"\\";
    // The publisher folder has to exist before the product folder can be created inside it.
    if (!EnsureDirectory(publisherFolder)) return;
    OV_LOG_TRACE(L"Add compname Path OK: {}", publisherFolder);
    const std::wstring productFolder = publisherFolder + kProductTitle + L"\\";
    if (!EnsureDirectory(productFolder)) return;
    OV_LOG_TRACE(L"Add product Path OK: {}", productFolder);

    CreateShortcut(exePath, productFolder, kProductTitle, kProductTitle);
    CreateShortcut(uninstaller, productFolder, kUninstallShortcutName, kUninstallShortcutName);
}

}  // namespace BLLWin

bool RunFirstStartRegistration()
{
    return RunFirstStartRegistration(DefaultFirstStartEnvironment());
}

// The order matters: the instance check comes before the registry, shortcut, firewall and deletion
// steps, so a second instance does none of them.
bool RunFirstStartRegistration(const FirstStartEnvironment& env)
{
    // 1. Wi-Fi profiles saved before the reinstall.
    const std::wstring wifiFolder = JoinPath(GetParentDir(env.configIniPath), kWifiBackupFolderName);
    // Runs ahead of the instance check, so the profiles are imported even when this call then
    // returns false. Without the backup folder the step is skipped.
    if (IsDirectoryNoRedirect(wifiFolder)) ImportWifiProfiles(wifiFolder, env.netsh);

    // 2. Only one instance registers; the mutex stays held for the run.
    CSingleExe& single = env.singleInstance ? *env.singleInstance : g_singleExe;
    // The mutex name, window class, title and wait time must be set before Init, which does the
    // check with them.
    single.SetMutexName(env.mutexName);
    single.SetWindowClass(env.mainWindowClass);
    single.SetTitle(env.mainWindowTitle);
    single.SetWaitTime(env.singleInstanceWaitMs);
    if (!single.Init()) return false;  // EXIT POINT: another instance runs

    // 3. Shortcuts and the shell notification need the desktop shell.
    if (!WaitForDesktopShell(env.desktop))
        OV_LOG_WARN(L"Desktop shell not found after {} ms; registering without it", env.desktop.timeoutMs);

    // 4, 5.
    BLLWin::AddProductToRegistry(env);
    BLLWin::AddShortcuts(env);

    // 6. Inbound firewall rules for the program, TCP then UDP.
    const std::wstring program = FormatProductExePath(env.programFolder);
    {
        command_interaction::CommandInteractor runner;
        // A failed rule is only logged, so the UDP rule is still tried when the TCP one fails.
        for (const wchar_t* format : kFirewallRuleFormats) {
            const std::wstring arguments =
                FormatString(format, kProductIdentifier, kProductIdentifier, program.c_str());
            const NetshRunResult result = RunNetsh(runner, arguments, env.netsh);
            if (!result.Succeeded())
                OV_LOG_WARN(L"netsh {} failed: started {}, timed out {}, exit code {}", arguments, result.started,
                            result.timedOut, result.exitCode);
        }
    }

    // 7. What the reinstall left on drive C.
    for (const std::wstring& folder : env.leftoverFolders) ShellDeletePath(folder);

    // 8.
    SHChangeNotify(SHCNE_ASSOCCHANGED, SHCNF_IDLIST, nullptr, nullptr);

    // 9. The machine identifier travels in config.ini.
    RestoreMachineIdFromIni(env.configIniPath, env.currentUser);
    // True means that the sequence ran to its end, not that each step succeeded.
    return true;
}
