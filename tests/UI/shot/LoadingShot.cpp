// Screenshot check of the start-up animation stand-in: started and fed as
// start-up does ("加载中...", progress 30), then left on screen.
//   ui_shot_loading.exe <ready file>
#include "UI/startup/SetupLoading.h"
#include "tests/fakes/TestScratch.h"
#include "tests/fakes/ToolCopy.h"
#include "app/ToolLocator.h"
#include "base/Handles.h"

#include <windows.h>

#include <cstdio>
#include <string>

int wmain(int argc, wchar_t** argv)
{
    if (argc < 2) return 2;
    ov_test::ToolCopy tool(L"KrSetupLoading.exe");
    tool_locator::ScopedToolFoldersForTesting folders({tool.Folder(), L"", L"", L""});
    SetupLoadingOptions options;
    options.pipeName = L"\\\\.\\pipe\\" + ov_test::UniqueName(L"loadingshot");
    options.jobName = ov_test::UniqueName(L"loadingshotjob");
    CSetupLoading loading(options);
    if (loading.Start() != 0 || !loading.Greeted()) {
        std::printf("the animation did not start\n");
        return 3;
    }
    loading.SetState("加载中...");
    loading.SetProgress(30);
    if (!tool.WaitForEntry("line", "progress:30", 10000)) {
        std::printf("the animation did not read its lines\n");
        return 4;
    }
    for (const auto& entry : tool.Calls())
        if (entry.contains("line")) std::printf("read %s\n", entry["line"].get<std::string>().c_str());
    std::fflush(stdout);
    base::UniqueFileHandle{CreateFileW(argv[1], GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr)};
    // The script ends this process after its screenshot; the animation lives
    // at most as long.
    WaitForSingleObject(loading.Process(), 60000);
    loading.Exit();
    return 0;
}
