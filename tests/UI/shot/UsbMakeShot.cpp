// The whole program on the USB tab's make page, in the protocol of
// tests/kit/shot/screenshot.sh: argv[1] is the ready file, argv[2] the
// state to show: "making" (part-way: a status and 35 %) or "finish" (the
// finished window). The make that entering the page starts is held at its
// first pause by the program clock, so that the page stays on the making
// window until the shot is taken; the welcome dialog is confirmed.
#include "UI/main/MainDlg.h"
#include "UI/startup/ProgramStartup.h"
#include "UI/udisk/UDiskRenewHandler.h"
#include "UI/udisk/UDiskRenewPages.h"
#include "app/ProgramClock.h"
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
bool g_finish = false;
bool g_written = false;
HANDLE g_release = nullptr;

void CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD)
{
    CMainDlg* main = CMainDlg::Existing();
    if (g_written || !main || !IsWindowVisible(main->m_hWnd) || !main->EngineReady()) return;
    UDiskRenewHandler& usb = main->UsbPage();
    SOUI::SWindow* page = usb.StartRenew().Page();
    auto* mainTab = main->FindChildByName2<SOUI::STabCtrl>(L"tabctrl_main");
    if (!page || !mainTab || !usb.WorkTab()) return;
    if (mainTab->GetCurSel() != 1) {
        if (SOUI::SWindow* nav = main->FindChildByName(L"btn_navigation_udisk_renew")) nav->FireCommand();
        return;
    }
    if (usb.WorkPage() != udisk_renew::kMakePage) {
        usb.WorkTab()->SetCurSel(udisk_renew::kMakePage);
        return;
    }
    SOUI::SWindow* shown = nullptr;
    if (g_finish) {
        usb.StartRenew().ShowFinish();
        shown = page->FindChildByName(L"wnd_udisk_finish");
    } else {
        usb.StartRenew().ShowStatus(udisk_make::MakeStatus::kExtractingPE);
        usb.StartRenew().SetPercents(50, 20);
        SendMessageW(main->m_hWnd, WM_TIMER, udisk_renew::kMakeTimerId, 0);
        shown = page->FindChildByName(L"wnd_udisk_install");
    }
    if (!shown || !shown->IsVisible(true)) return;
    ::SetWindowPos(main->m_hWnd, HWND_TOP, 0, 0, 0, 0, SWP_NOSIZE);
    main->UpdateLayout();
    FILE* f = _wfopen(g_ready.c_str(), L"w");
    if (!f) return;
    shot::WriteWindowRect(f, "main", main->m_hWnd);
    if (g_finish) {
        SOUI::SWindow* buttons = shown->FindChildByName(L"btn_help");
        shot::WriteRect(f, "title", main->m_hWnd,
                        shown->GetFirstChild() ? shown->GetFirstChild()->GetNextSibling() : nullptr);
        shot::WriteRect(f, "icon", main->m_hWnd, shown->GetFirstChild());
        shot::WriteRect(f, "button", main->m_hWnd, buttons);
    } else {
        shot::WriteRect(f, "status", main->m_hWnd, page->FindChildByName(L"text_install_status"));
        shot::WriteRect(f, "percent", main->m_hWnd, page->FindChildByName(L"text_install_progress"));
    }
    fputs("ready\n", f);
    fclose(f);
    g_written = true;
}

}  // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc < 3) return 2;
    g_ready = argv[1];
    g_finish = std::wstring(argv[2]) == L"finish";
    ov_test::ScratchDir program(L"mkshot_program"), data(L"mkshot_data"), temp(L"mkshot_temp");
    ov_test::ScratchRegistryKey machine(L"mkshot_hklm"), user(L"mkshot_hkcu");

    shot::InstallProgram(program, data);
    ov_test::WriteFileBytes(program.Join(L"service.ini"), svc::ServiceIniText());

    ProgramEnvironment env = shot::InstalledEnvironment(program, data, temp, machine, user, L"ovmkshot");
    env.toolFolders = tool_locator::MakeToolFolders(L"", program.Path());
    // The make's first pause lasts until the program ends, so that nothing
    // of it reaches the page.
    g_release = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    env.clock.wait = [](DWORD ms) {
        if (ms == 1000) WaitForSingleObject(g_release, 120000);
    };

    shot::WelcomeAnswer answers;
    SOUI::SetModalDialogObserverForTesting(&answers);
    const UINT_PTR timer = SetTimer(nullptr, 0, 50, &Tick);
    const int code = RunProgram(env, L"");
    KillTimer(nullptr, timer);
    SetEvent(g_release);
    SOUI::SetModalDialogObserverForTesting(nullptr);
    return code;
}
