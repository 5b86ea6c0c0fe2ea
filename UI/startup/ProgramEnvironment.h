// Everything the program's run takes from the machine it runs on: where its
// files are, which registry roots and services it uses, the names that make
// it one instance, and the seams behind which the outside world sits. The
// program builds WindowsProgramEnvironment(); tests build a scratch one and
// run the whole program in their own process.
#pragma once

#include "app/FirstStartRegistration.h"
#include "app/ProgramClock.h"
#include "app/ServiceSettings.h"
#include "UI/startup/SetupLoading.h"
#include "app/probes/MachineFacts.h"
#include "app/probes/SystemProbes.h"
#include "app/PathSeam.h"
#include "app/ToolLocator.h"
#include "kit/core/SUrlOpener.h"

#include <windows.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace disk {
class IDiskSystem;
class IDeviceTree;
}  // namespace disk
namespace uefi {
class IFirmware;
}
struct ConsoleUserApi;

struct ProgramEnvironment {
    HINSTANCE module = nullptr;  // the module whose resources hold the UI
    std::wstring programFolder;  // no trailing backslash
    std::wstring dataFolder;     // holds config.ini
    HKEY localMachine = HKEY_LOCAL_MACHINE;
    HKEY currentUser = HKEY_CURRENT_USER;
    ServiceSettings services;
    tool_locator::ToolFolders toolFolders;

    // One instance per machine: the mutex, and the main window's class and
    // title by which a second start finds the first.
    std::wstring mutexName;
    std::wstring windowClass;
    std::wstring windowTitle;
    DWORD singleInstanceWaitMs = 3000;

    SetupLoadingOptions loading;           // the start-up animation's pipe and job
    FirstStartEnvironment firstStart;      // the registration after a reinstall
    std::vector<std::wstring> cacheRoots;  // cache cleaning's drive roots; empty: every fixed drive
    std::wstring tempFolder;  // the program's temporary folder (holds "toolbox"); empty: GetProductTempDir()

    // Seams; null or empty: Windows itself.
    // Drive letters whose files live in folders (app/PathSeam.h). The run
    // keeps the program, data, temporary and tool folders real besides the
    // map's own kept folders.
    path_seam::DriveFolders driveFolders;
    disk::IDiskSystem* diskSystem = nullptr;
    disk::IDeviceTree* deviceTree = nullptr;  // the drive scan's device lists and hubs
    uefi::IFirmware* firmware = nullptr;
    SOUI::UrlOpener urlOpener;
    const ConsoleUserApi* consoleUser = nullptr;
    std::function<uint32_t(std::vector<NetAdapterInfo>&)> enumNetworkAdapters;
    // GetSystemPowerStatus: the confirmation dialog's notebook test.
    std::function<BOOL(SYSTEM_POWER_STATUS*)> powerStatus;
    // Whether a downloaded file's Authenticode signature verifies
    // (WinVerifyTrust).
    std::function<bool(const std::wstring& file)> trustCheck;
    // A folder's access list read back as SDDL text; false when it cannot be
    // read (GetNamedSecurityInfo). Wine keeps no access lists on files.
    std::function<bool(const std::wstring& folder, std::wstring& sddl)> folderSecurity;
    // The local time of day the program reads (a formatted volume's ID).
    std::function<SYSTEMTIME()> localTime;
    // The processor and the running Windows as the probes answer them.
    MachineFacts machine;
    // The workflows' deliberate pauses.
    ProgramClock clock;
    // AdjustTokenPrivileges(token, FALSE, privileges, 0, null, null) with its
    // last error: the restart's shutdown privilege.
    std::function<BOOL(HANDLE token, TOKEN_PRIVILEGES* privileges)> adjustTokenPrivileges;
    // The last step of shutdown; the program's ends the process with code 0.
    std::function<void()> stopDownloadEngine;
};

// The running executable's folder, ProgramData's product folder, the
// machine's roots, tools and the service.ini beside the program.
ProgramEnvironment WindowsProgramEnvironment(HINSTANCE module);

// The environment of the run in progress (the Windows one before a run).
const ProgramEnvironment& CurrentProgramEnvironment();
void SetCurrentProgramEnvironment(const ProgramEnvironment& env);

// <data folder>\config.ini.
std::wstring EnvironmentConfigIniPath(const ProgramEnvironment& env);
// The adapters through the environment's seam.
uint32_t EnvironmentNetworkAdapters(std::vector<NetAdapterInfo>& adapters);
