// The whole program on the online tab's download step (run under
// run_with_server.py), in the protocol of tests/kit/shot/screenshot.sh:
// argv[1] is the ready file, written with the rectangles the probe looks at
// ("name l t r b", screen coordinates) once the step shows the resources
// done and the image at 42 %. The step's task waits on a resource the
// service holds back, so the page stays; the program then runs until the
// script ends the process.
#include "UI/main/MainDlg.h"
#include "UI/online/OnlineRenewDownloadHandler.h"
#include "UI/online/OnlineRenewHandler.h"
#include "UI/online/OnlineRenewPages.h"
#include "UI/startup/ProgramStartup.h"
#include "kit/controls/STabCtrl.h"
#include "kit/core/SWindow.h"
#include "kit/host/ModalDialogHook.h"
#include "tests/UI/shot/ShotInstall.h"
#include "tests/fakes/TestScratch.h"
#include "tests/service/TestService.h"
#include "tests/uikit/shot/ShotProgram.h"

#include <windows.h>

#include <cstdio>
#include <string>

namespace {

namespace svc = test_service;

std::wstring g_ready;
std::wstring g_work;
int g_stage = 0;

void CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD)
{
    CMainDlg* main = CMainDlg::Existing();
    if (g_stage == 3 || !main || !IsWindowVisible(main->m_hWnd) || !main->EngineReady()) return;
    OnlineRenewHandler& online = main->OnlinePage();
    OnlineRenewDownloadHandler& step = online.Main().Download();
    SOUI::SWindow* page = step.Page();
    if (!page) return;
    if (g_stage == 0) {
        // The image the page names, and a boot file the service holds back.
        OnlineDownloadInputs inputs;
        inputs.image.system_name = "Windows 11";
        inputs.image.mirror.mirror_name = "专业版 23H2";
        inputs.workFolder = g_work;
        inputs.resources["boot"] = {"boot", svc::HttpUrl("/bytes/262144?delay_ms=110000"), "boot.sdi", 262144,
                                    std::string(32, 'a')};
        if (SOUI::STabCtrl* work = online.Main().WorkTab()) work->SetCurSel(online_renew::kDownloadPage);
        step.StartDownloads(inputs);
        g_stage = 1;
        return;
    }
    if (g_stage == 1) {
        DownloadCounters& counters = step.Counters();
        counters.filePercent = 100;
        counters.fileCount = 3;
        counters.systemPercent = 42;
        g_stage = 2;
        return;
    }
    SOUI::SWindow* tick = page->FindChildByName(L"icon_success_download_file");
    SOUI::SWindow* bar = page->FindChildByName(L"pg_download_system");
    if (!page->IsVisible(true) || !tick || !tick->IsVisible(true) || !bar) return;
    ::SetWindowPos(main->m_hWnd, HWND_TOP, 0, 0, 0, 0, SWP_NOSIZE);
    main->UpdateLayout();
    FILE* f = _wfopen(g_ready.c_str(), L"w");
    if (!f) return;
    shot::WriteWindowRect(f, "main", main->m_hWnd);
    shot::WriteRect(f, "file_tick", main->m_hWnd, tick);
    shot::WriteRect(f, "file_bar", main->m_hWnd, page->FindChildByName(L"pg_download_file"));
    shot::WriteRect(f, "system_bar", main->m_hWnd, bar);
    shot::WriteRect(f, "system_sign", main->m_hWnd, page->FindChildByName(L"textanimate_download_system"));
    shot::WriteRect(f, "system_name", main->m_hWnd, page->FindChildByName(L"text_dst_system"));
    shot::WriteRect(f, "system_percent", main->m_hWnd, page->FindChildByName(L"text_download_system_percent"));
    fputs("ready\n", f);
    fclose(f);
    g_stage = 3;
}

}  // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc < 2) return 2;
    g_ready = argv[1];
    ov_test::ScratchDir install(L"dlshot_install"), data(L"dlshot_data"), temp(L"dlshot_temp");
    ov_test::ScratchDir program(install, L"program");
    ov_test::ScratchRegistryKey machine(L"dlshot_hklm"), user(L"dlshot_hkcu");
    g_work = data.Join(L"work");
    CreateDirectoryW(g_work.c_str(), nullptr);
    CreateDirectoryW((g_work + L"\\pe").c_str(), nullptr);

    shot::InstallProgram(program, data);
    ov_test::WriteFileBytes(data.Join(L"vip_server.ini"), shot::VipServerIniWithFixtureDownloads());
    ov_test::WriteFileBytes(program.Join(L"service.ini"), svc::ServiceIniText());

    ProgramEnvironment env = shot::InstalledEnvironment(program, data, temp, machine, user, L"ovdlshot");
    env.toolFolders = tool_locator::MakeToolFolders(L"", program.Path());

    shot::WelcomeAnswer answers;
    SOUI::SetModalDialogObserverForTesting(&answers);
    const UINT_PTR timer = SetTimer(nullptr, 0, 50, &Tick);
    const int code = RunProgram(env, L"");
    KillTimer(nullptr, timer);
    SOUI::SetModalDialogObserverForTesting(nullptr);
    return code;
}
