// The whole program on the online environment test, against the service
// emulator (run under run_with_server.py) and a computer made of seams
// (tests/UI/online/EnvMachine.h), in the protocol of
// tests/kit/shot/screenshot.sh: argv[1] is the ready file, argv[2] the view.
//
//   rows     the test page with its first two rows passed: the animation is
//            driven by hand and held there
//   failure  the page a failed check leads to: a Windows 11 image on a
//            47 GiB system drive (error code 8 with both sizes)
//
// The welcome dialog is confirmed; the program runs until the script ends
// the process.
#include "UI/main/MainDlg.h"
#include "UI/online/OnlineRenewEnvTestHandler.h"
#include "UI/online/OnlineRenewHandler.h"
#include "UI/online/OnlineRenewPages.h"
#include "UI/startup/ProgramStartup.h"
#include "kit/controls/STabCtrl.h"
#include "kit/core/SWindow.h"
#include "kit/host/ModalDialogHook.h"
#include "tests/UI/online/EnvMachine.h"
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
bool g_failure = false;
bool g_started = false;
bool g_written = false;

SelectedSystemImageInfo Image()
{
    SelectedSystemImageInfo image;
    image.system_val = g_failure ? "win11" : "win10";
    image.system_name = g_failure ? "Windows 11" : "Windows 10";
    image.mirror.mirror_val = "shot";
    image.mirror.mirror_name = "专业版";
    image.mirror.arch = "amdx64";
    image.mirror.mirror_version = g_failure ? 26100 : 19045;
    image.mirror.mirror_md5 = "0123abcd";
    image.mirror.mirror_suffix = "iso";
    return image;
}

void Write(CMainDlg* main, const std::initializer_list<std::pair<const char*, SOUI::SWindow*>>& rects)
{
    ::SetWindowPos(main->m_hWnd, HWND_TOP, 0, 0, 0, 0, SWP_NOSIZE);
    main->UpdateLayout();
    FILE* f = _wfopen(g_ready.c_str(), L"w");
    if (!f) return;
    shot::WriteWindowRect(f, "main", main->m_hWnd);
    for (const auto& [name, window] : rects) shot::WriteRect(f, name, main->m_hWnd, window);
    fputs("ready\n", f);
    fclose(f);
    g_written = true;
}

void CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD)
{
    CMainDlg* main = CMainDlg::Existing();
    if (g_written || !main || !IsWindowVisible(main->m_hWnd) || !main->EngineReady()) return;
    OnlineRenewHandler& online = main->OnlinePage();
    auto* work = main->FindChildByName2<SOUI::STabCtrl>(L"tabctrl_page_online_renew_work");
    if (!work) return;
    if (!g_started) {
        // The selection page's own proposal first, so that it cannot replace
        // this choice later.
        if (online.GetSelectWorkHandler().ChosenImage().system_name.empty()) return;
        online.GetSelectWorkHandler().ApplyRecommendedImage(Image());
        work->SetCurSel(online_renew::kEnvTestPage);
        g_started = true;
        if (g_failure) return;
        // Two rows played by hand, then held: the main window's own timer
        // goes each time.
        OnlineRenewEnvTestHandler& test = online.GetEnvTestHandler();
        const int ticks = OnlineRenewEnvTestHandler::kRows[0].steps + OnlineRenewEnvTestHandler::kRows[1].steps;
        KillTimer(main->m_hWnd, online_renew::kEnvTestTimerId);
        for (int i = 0; i < ticks; ++i) {
            test.OnTimer(online_renew::kEnvTestTimerId);
            KillTimer(main->m_hWnd, online_renew::kEnvTestTimerId);
        }
        return;
    }
    if (g_failure) {
        if (work->GetCurSel() != online_renew::kErrorPage) return;
        SOUI::SWindow* window = main->FindChildByName(L"wnd_env_error_sys_drive_total_space");
        Write(main,
              {{"error", window},
               {"current", main->FindChildByName(L"text_current_total_space")},
               {"needed", main->FindChildByName(L"text_need_total_space")}});
        return;
    }
    SOUI::SWindow* page = online.GetEnvTestHandler().Page();
    if (!page) return;
    Write(main,
          {{"tip", page->FindChildByName(L"text_tip1")},
           {"icon1", page->FindChildByName(L"icon_success_env_one")},
           {"icon2", page->FindChildByName(L"icon_success_env_two")},
           {"status1", page->FindChildByName(L"text_env_one_status")},
           {"status3", page->FindChildByName(L"text_env_three_status")},
           {"progress1", page->FindChildByName(L"pg_env_one")},
           {"progress3", page->FindChildByName(L"pg_env_three")}});
}

}  // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc < 3) return 2;
    g_ready = argv[1];
    g_failure = std::wstring(argv[2]) == L"failure";
    ov_test::ScratchDir program(L"envshot_program"), data(L"envshot_data"), temp(L"envshot_temp");
    ov_test::ScratchRegistryKey machine(L"envshot_hklm"), user(L"envshot_hkcu");
    env_test::EnvMachine computer;
    if (g_failure) computer.SetSystemSpace(47 * env_test::kGiB, 20 * env_test::kGiB);

    shot::InstallProgram(program, data);
    ov_test::WriteFileBytes(data.Join(L"vip_server.ini"), shot::VipServerIniWithFixtureDownloads());
    ov_test::WriteFileBytes(program.Join(L"service.ini"), svc::ServiceIniText());

    ProgramEnvironment env = shot::InstalledEnvironment(program, data, temp, machine, user, L"ovenvshot");
    env.toolFolders = computer.tools.Folders();
    env.toolFolders.program = program.Path();
    env.diskSystem = &computer.disks;
    env.driveFolders = computer.letters.Map();
    env.machine = computer.Facts();

    shot::WelcomeAnswer answers;
    SOUI::SetModalDialogObserverForTesting(&answers);
    const UINT_PTR timer = SetTimer(nullptr, 0, 50, &Tick);
    const int code = RunProgram(env, L"");
    KillTimer(nullptr, timer);
    SOUI::SetModalDialogObserverForTesting(nullptr);
    return code;
}
