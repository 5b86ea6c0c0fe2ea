// Registration on the first start after a reinstall (start-up action
// "/success"): the new system has no trace of the installation, so the
// program restores the saved Wi-Fi profiles, writes its uninstall entry and
// shortcuts, lets itself through the firewall, removes what the reinstall
// left on drive C and puts the machine identifier back.
//
// Nothing here reports a failure to the user; the start-up goes on.
//
// Everything the sequence touches outside the process is named by a
// FirstStartEnvironment, so that tests can run it against scratch folders,
// scratch registry keys and a fake netsh; the program uses
// DefaultFirstStartEnvironment().
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "app/NetshRunner.h"

class CSingleExe;

inline constexpr wchar_t kUninstallRegistryKey[] =
    L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\OVSysRefitTeluroLy";
inline constexpr wchar_t kApplicationRegistryKey[] = L"Applications\\OVSysRefitTeluroLy.App";
inline constexpr wchar_t kUninstallShortcutName[] = L"卸载 Osvin一键系统重装(联运版)";
// Windows 11 and later keep the text-input values themselves.
inline constexpr uint32_t kFirstWindows11Build = 21996;

// How the sequence waits for the desktop shell: a top-level window of
// `shellClass` or of `workerClass` with a "SHELLDLL_DefView" child.
struct DesktopShellWait {
    std::wstring shellClass = L"Progman";
    std::wstring workerClass = L"WorkerW";
    DWORD pollMs = 1000;
    // A shell that never shows must not keep the program from starting.
    DWORD timeoutMs = 180000;
};

struct FirstStartEnvironment {
    std::wstring programFolder;  // the executable's folder, no trailing backslash
    std::wstring configIniPath;  // its folder holds "wifi_backup"
    HKEY localMachine = HKEY_LOCAL_MACHINE;
    HKEY classesRoot = HKEY_CLASSES_ROOT;
    HKEY currentUser = HKEY_CURRENT_USER;
    uint32_t buildNumber = 0;
    std::wstring commonDesktopFolder;   // with a trailing backslash
    std::wstring commonProgramsFolder;  // with a trailing backslash; empty: no menu shortcuts
    std::vector<std::wstring> leftoverFolders;
    NetshOptions netsh;
    DesktopShellWait desktop;
    CSingleExe* singleInstance = nullptr;  // default: g_singleExe
    std::wstring mutexName;
    std::wstring mainWindowClass;
    std::wstring mainWindowTitle;
    uint32_t singleInstanceWaitMs = 3000;
    // The product page of the uninstall entry (the service settings' page);
    // empty: the entry names none.
    std::wstring productPage;
};

// The real locations: this executable's folder, config.ini in ProgramData,
// the predefined registry roots, the all-users desktop and Programs folders,
// "C:\Windows\Setup\Scripts", "C:\Drivers", "C:\Upgrades", System32's netsh.
FirstStartEnvironment DefaultFirstStartEnvironment();

// The whole sequence. False when another instance already runs (nothing
// after the single-instance check is done then); true otherwise.
bool RunFirstStartRegistration();
bool RunFirstStartRegistration(const FirstStartEnvironment& env);

// folder + "\OVSysRefitTeluroLy.exe": the path that the uninstall entry, the
// shortcuts and the firewall rules all name.
std::wstring FormatProductExePath(const std::wstring& folder);

// Child-window enumeration callback: `flag` points at a 32-bit flag that is
// set to 1 (and the enumeration stopped) at a "SHELLDLL_DefView" window.
BOOL CALLBACK FindShellViewProc(HWND window, LPARAM flag);
// One look for the shell's view window.
bool IsDesktopShellReady(const DesktopShellWait& wait);
// Looks every wait.pollMs until the view exists (true) or wait.timeoutMs has
// passed (false).
bool WaitForDesktopShell(const DesktopShellWait& wait);

namespace BLLWin {
// The uninstall entry, the application key and, before Windows 11, the
// text-input compatibility values (only into keys that exist).
void AddProductToRegistry();
void AddProductToRegistry(const FirstStartEnvironment& env);
// The all-users desktop shortcut and the two Programs-menu shortcuts.
void AddShortcuts();
void AddShortcuts(const FirstStartEnvironment& env);
}  // namespace BLLWin
