// A second start of the program in its own process, with the environment of
// a test's first run:
//   ui_program_child.exe <program> <data> <mutex> <title> <machine sub-key> <command line>
// The machine root is the test's scratch key under HKEY_CURRENT_USER.
#include "UI/startup/ProgramStartup.h"

#include <windows.h>

int wmain(int argc, wchar_t** argv)
{
    if (argc < 7) return 2;
    ProgramEnvironment env;
    env.module = GetModuleHandleW(nullptr);
    env.programFolder = argv[1];
    env.dataFolder = argv[2];
    env.mutexName = argv[3];
    env.windowClass = L"MainClsOVSysRefit";
    env.windowTitle = argv[4];
    HKEY machine = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, argv[5], 0, KEY_ALL_ACCESS, &machine) != ERROR_SUCCESS) return 3;
    env.localMachine = machine;
    env.currentUser = machine;
    env.toolFolders = tool_locator::MakeToolFolders(L"", env.programFolder);
    env.loading.pipeName = std::wstring(L"\\\\.\\pipe\\") + argv[3] + L"child";
    env.loading.jobName = std::wstring(argv[3]) + L"childjob";
    env.firstStart.programFolder = env.programFolder;
    env.firstStart.configIniPath = env.dataFolder + L"\\config.ini";
    env.firstStart.localMachine = machine;
    env.firstStart.classesRoot = machine;
    env.firstStart.currentUser = machine;
    env.firstStart.desktop.timeoutMs = 0;
    env.urlOpener = [](HWND, const std::wstring&) { return true; };
    return RunProgram(env, argv[6]);
}
