// A second start of the program in its own process, with the environment of
// a test's first run:
//   ui_program_child.exe <program> <data> <mutex> <title> <machine sub-key> <command line> [<start file>]
// The machine root is the test's scratch key under HKEY_CURRENT_USER. The
// start file gets the tick count at which the process began to run, so that
// the test can time the program apart from the process's start, which a busy
// machine can stretch to seconds.
#include "UI/startup/ProgramStartup.h"

#include "base/Handles.h"

#include <windows.h>

#include <string>

int wmain(int argc, wchar_t** argv)
{
    if (argc < 7) return 2;
    if (argc > 7) {
        const std::string tick = std::to_string(GetTickCount64());
        const base::UniqueFileHandle file(CreateFileW(argv[7], GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
        DWORD written = 0;
        if (!file || !WriteFile(file.get(), tick.data(), static_cast<DWORD>(tick.size()), &written, nullptr)) return 4;
    }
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
