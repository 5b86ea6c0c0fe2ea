// Starts the start-up animation and then waits to be ended.
//   ui_loading_child.exe <program folder> <pipe name> <job name>
// Writes child_started.txt (the animation's process id) into the folder.
#include "UI/startup/SetupLoading.h"
#include "app/ToolLocator.h"

#include <windows.h>

#include <filesystem>
#include <fstream>
#include <string>

int wmain(int argc, wchar_t** argv)
{
    if (argc < 4) return 2;
    tool_locator::ScopedToolFoldersForTesting folders({argv[1], L"", L"", L""});
    SetupLoadingOptions options;
    options.pipeName = argv[2];
    options.jobName = argv[3];
    static CSetupLoading loading(options);
    if (loading.Start() != 0) return 3;
    {
        std::ofstream out(std::filesystem::path(std::wstring(argv[1]) + L"\\child_started.tmp"), std::ios::binary);
        out << GetProcessId(loading.Process());
    }
    MoveFileW((std::wstring(argv[1]) + L"\\child_started.tmp").c_str(),
              (std::wstring(argv[1]) + L"\\child_started.txt").c_str());
    // The test ends this process; the animation lives at most as long.
    WaitForSingleObject(loading.Process(), 60000);
    return 4;
}
