// The whole program on its online tab against the service emulator's demo
// catalogue (run under run_with_server.py), in the protocol of
// tests/kit/shot/screenshot.sh: argv[1] is the ready file, argv[2] the view:
//   select   the selection page with the recommended image proposed
//   chooser  the image chooser over it, its tiles loaded (on a GPT system
//            disk, so the catalogue's x86 image is shown not supported)
//   restart  the restart page with the chosen image
// The machine behind the seams is a Windows 10 Pro on a virtual GPT disk.
// The ready file lists the rectangles the probe looks at; the program then
// runs until the script ends the process.
#include "UI/main/MainDlg.h"
#include "UI/startup/ProgramStartup.h"
#include "disk/GptTypes.h"
#include "kit/controls/STabCtrl.h"
#include "kit/controls/STileView.h"
#include "kit/core/SWindow.h"
#include "kit/host/ModalDialogHook.h"
#include "kit/host/SHostDialog.h"
#include "tests/disk/ImageBuilders.h"
#include "tests/disk/VirtualDisk.h"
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
std::wstring g_view;
bool g_written = false;
bool g_opened = false;

CMainDlg* Main()
{
    return CMainDlg::Existing();
}

SOUI::SWindow* Child(const wchar_t* name)
{
    return Main() ? Main()->FindChildByName(name) : nullptr;
}

FILE* OpenReady()
{
    return _wfopen(g_ready.c_str(), L"w");
}

// The welcome reminder is confirmed; the chooser is left open once its
// tiles are in, and the ready file names its parts.
class Answers : public SOUI::IModalDialogObserver {
public:
    bool OnModalDialog(SOUI::ModalDialog& dialog) override
    {
        if (dialog.Info().systemBox) {
            dialog.End(IDOK);
            return false;
        }
        if (dialog.Info().layout != L"LAYOUT:XML_DLG_SELECT_SYSTEM") {
            dialog.Press(L"btn_confirm");
            return false;
        }
        if (g_written) return true;
        SOUI::SHostDialog* host = dialog.Host();
        SOUI::SWindow* root = host->GetRoot();
        auto* view = host->FindChildByName2<SOUI::STileView>(L"tv_system_image");
        SOUI::SWindow* status = root->FindChildByName(L"wnd_status");
        if (!view || !status || status->IsVisible(false) || view->GetVisibleCount() < 2) return true;
        // The rectangles are written once the dialog stands still where it
        // is shown.
        RECT now = {};
        ::GetWindowRect(host->m_hWnd, &now);
        const bool still = ::IsWindowVisible(host->m_hWnd) && ::EqualRect(&now, &last_);
        last_ = now;
        if (!still) return true;
        host->UpdateLayout();
        FILE* f = OpenReady();
        if (!f) return true;
        shot::WriteWindowRect(f, "dialog", host->m_hWnd);
        shot::WriteRect(f, "selected", host->m_hWnd, view->GetItemPanel(0)->FindChildByName(L"btn_system_image"));
        shot::WriteRect(f, "unsupported", host->m_hWnd, view->GetItemPanel(1)->FindChildByName(L"btn_system_image"));
        shot::WriteRect(f, "unsupported_mark", host->m_hWnd,
                        view->GetItemPanel(1)->FindChildByName(L"wnd_not_supported"));
        shot::WriteRect(f, "icon", host->m_hWnd, view->GetItemPanel(0)->FindChildByName(L"icon_system_image"));
        shot::WriteRect(f, "check", host->m_hWnd, view->GetItemPanel(0)->FindChildByName(L"chk_system_image"));
        shot::WriteRect(f, "category", host->m_hWnd, root->FindChildByName(L"btn_selection_win10"));
        shot::WriteRect(f, "confirm", host->m_hWnd, root->FindChildByName(L"btn_confirm"));
        fputs("ready\n", f);
        fclose(f);
        g_written = true;
        return true;
    }
    void OnModalDialogEnded(const SOUI::ModalDialogInfo&, INT_PTR) override {}

private:
    RECT last_ = {};
};

void CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD)
{
    CMainDlg* main = Main();
    if (g_written || !main || !IsWindowVisible(main->m_hWnd) || !main->EngineReady()) return;
    SOUI::SWindow* chosen = Child(L"text_select_system");
    if (!chosen || std::wstring(chosen->GetWindowText().c_str()) != L"Windows 10 专业版") return;
    // Raised once, before the chooser: raising it later would put the owner
    // and its mask over the dialog.
    if (g_opened) return;
    ::SetWindowPos(main->m_hWnd, HWND_TOP, 0, 0, 0, 0, SWP_NOSIZE);
    if (g_view == L"chooser") {
        g_opened = true;
        // The click runs the chooser's modal loop inside this tick.
        Child(L"btn_select_system")->FireCommand();
        return;
    }
    if (g_view == L"restart") {
        auto* work = main->FindChildByName2<SOUI::STabCtrl>(L"tabctrl_page_online_renew_work");
        if (work->GetCurSel() != 3) {
            work->SetCurSel(3);
            return;
        }
    }
    main->UpdateLayout();
    FILE* f = OpenReady();
    if (!f) return;
    shot::WriteWindowRect(f, "main", main->m_hWnd);
    // The current step's icon: the first of the select strip, the fourth of
    // the restart strip (icon, caption and line per step).
    SOUI::SWindow* strip =
        main->FindChildByName(g_view == L"restart" ? L"status_step_renew04" : L"status_step_select01")->GetFirstChild();
    SOUI::SWindow* icon = strip ? strip->GetFirstChild() : nullptr;
    for (int i = 0; icon && g_view == L"restart" && i < 9; ++i) icon = icon->GetNextSibling();
    shot::WriteRect(f, "status_icon", main->m_hWnd, icon);
    if (g_view == L"restart") {
        shot::WriteRect(f, "restart", main->m_hWnd, Child(L"btn_restart"));
        shot::WriteRect(f, "later", main->m_hWnd, Child(L"btn_restart_late"));
        // The download page names the image under the same name.
        SOUI::SWindow* page = Child(L"page_online_renew_start_renew");
        shot::WriteRect(f, "image", main->m_hWnd, page ? page->FindChildByName(L"text_dst_system") : nullptr);
    } else {
        shot::WriteRect(f, "renew", main->m_hWnd, Child(L"btn_renew"));
        shot::WriteRect(f, "image", main->m_hWnd, Child(L"text_select_system"));
        shot::WriteRect(f, "info", main->m_hWnd, Child(L"select_work_info"));
        shot::WriteRect(f, "gpt_tip", main->m_hWnd, Child(L"wnd_partition_gpt_tip"));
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
    g_view = argv[2];
    ov_test::ScratchDir program(L"olshot_program"), data(L"olshot_data"), temp(L"olshot_temp");
    ov_test::ScratchRegistryKey machine(L"olshot_hklm"), user(L"olshot_hkcu");

    shot::InstallProgram(program, data);
    ov_test::WriteFileBytes(data.Join(L"vip_server.ini"), shot::VipServerIniWithFixtureDownloads());
    ov_test::WriteFileBytes(program.Join(L"service.ini"), svc::ServiceIniText());

    // C: on a GPT disk of its own.
    disktest::TempImage image(64ull << 20, L"olshot");
    disktest::VirtualDiskSystem disks;
    disktest::VirtualDiskOptions options;
    options.imagePath = image.path();
    options.removable = false;
    disks.AddDisk(1, options);
    const GUID id = {9, 9, 9, {9, 9, 9, 9, 9, 9, 9, 9}};
    disktest::WriteGpt(image, 512, 64ull << 20, id, {{kGptTypeMsBasicData, id, 4096, 4096 + 81919, L"Windows"}});
    disktest::WriteBootSector(image, 4096ull * 512, "NTFS    ");
    wchar_t windows[MAX_PATH] = {};
    GetWindowsDirectoryW(windows, MAX_PATH);
    disks.AssignLetter(static_cast<char>(windows[0]), 1, 4096ull * 512);

    ProgramEnvironment env = shot::InstalledEnvironment(program, data, temp, machine, user, L"ovolshot");
    env.toolFolders = tool_locator::MakeToolFolders(L"", program.Path());
    env.diskSystem = &disks;
    env.machine.osCaption = [] { return std::wstring(L"Windows 10 专业版"); };
    env.machine.osDisplayVersion = [] { return std::wstring(L"22H2"); };
    env.machine.osBuild = [] { return int64_t{19045}; };
    env.machine.osBitness = [] { return 64; };
    env.machine.cpuBrand = [] { return std::string("Intel(R) Core(TM) i5-4590 CPU @ 3.30GHz"); };

    Answers answers;
    SOUI::SetModalDialogObserverForTesting(&answers);
    const UINT_PTR timer = SetTimer(nullptr, 0, 50, &Tick);
    const int code = RunProgram(env, L"");
    KillTimer(nullptr, timer);
    SOUI::SetModalDialogObserverForTesting(nullptr);
    return code;
}
