// The whole program on its USB tab over virtual sticks, with the image the
// page proposes from the service emulator (run under run_with_server.py),
// in the protocol of tests/kit/shot/screenshot.sh: argv[1] is the ready
// file, argv[2] the scene:
//   none     no stick plugged: the drop-down's placeholder, make disabled;
//   stick    one stick of 14.53 GiB with the letters E and F listed, make
//            enabled;
//   confirm  the make confirmation over the page, naming that stick;
//   download the download step part-way: the resources done and the image
//            at 42 %, while the step's run waits for a task of its id that
//            lasts until the program closes;
//   error    the error page of a download step whose resource request the
//            service refuses: the common failure with its text;
//   list     that stick's page with the drive list opened: its one row
//            selected;
//   bcdmenu  the boot-menu manager opened from the page's "启动菜单管理"
//            over a fake bcdedit with two entries, its drop-down open: the
//            entry in use selected, the pointer on the other one.
// The welcome dialog is confirmed; the program then runs until the script
// ends the process.
#include "UI/main/MainDlg.h"
#include "UI/startup/ProgramStartup.h"
#include "UI/udisk/UDiskRenewHandler.h"
#include "UI/udisk/UDiskRenewPages.h"
#include "kit/controls/STabCtrl.h"
#include "kit/core/SWindow.h"
#include "kit/host/ModalDialogHook.h"
#include "kit/host/SHostDialog.h"
#include "tests/disk/ImageBuilders.h"
#include "tests/disk/StickFixture.h"
#include "tests/disk/VirtualDeviceTree.h"
#include "tests/disk/VirtualDisk.h"
#include "tests/fakes/DriveLetterFolders.h"
#include "tests/fakes/FakeTools.h"
#include "tests/UI/shot/ShotInstall.h"
#include "tests/fakes/TestScratch.h"
#include "tests/service/TestService.h"
#include "tests/uikit/shot/ShotProgram.h"
#include "uikit/CustomControls/SComboBoxEx.h"

#include <windows.h>

#include <cstdio>
#include <optional>
#include <string>

namespace {

namespace svc = test_service;

std::wstring g_ready;
std::wstring g_scene;
bool g_written = false;
bool g_clicked = false;
int g_downloadStage = 0;
bool g_errorStarted = false;
constexpr wchar_t kBcdMenu[] = L"LAYOUT:XML_DLG_BCD_MENU";

SOUI::SWindow* UsbChild(CMainDlg* main, const wchar_t* name)
{
    SOUI::SWindow* page = main->UsbPage().Page();
    return page ? page->FindChildByName(name) : nullptr;
}

// "name l t r b" of a rectangle in the client area of `host`, in screen
// coordinates.
void WriteClientRect(FILE* f, const char* name, HWND host, const SOUI::CRect& rc)
{
    POINT tl{rc.left, rc.top}, br{rc.right, rc.bottom};
    ::ClientToScreen(host, &tl);
    ::ClientToScreen(host, &br);
    fprintf(f, "%s %ld %ld %ld %ld\n", name, tl.x, tl.y, br.x, br.y);
}

// Once the open drop-down of `combo` is laid out (and, with `hover`, shows
// that entry hot), writes the ready file: the main window, the drop-down,
// the list and its first two rows. Until then it opens the drop-down and
// puts the pointer on the `hover` entry.
bool WriteOpenList(SOUI::SComboBoxEx* combo, int hover)
{
    SOUI::SDropDownWnd* dd = combo->GetDropDownWnd();
    if (!dd) {
        combo->DropDown();
        return false;
    }
    SOUI::SListBoxEx* list = combo->GetListBox();
    if (!::IsWindowVisible(dd->m_hWnd) || dd->GetRoot()->IsLayoutDirty() || !list) return false;
    if (hover >= 0 && list->GetHotItem() != hover) {
        // The real pointer, so that the next look of the list keeps the entry hot.
        const SOUI::CPoint at = list->GetItemRect(hover).CenterPoint();
        POINT screen{at.x, at.y};
        ::ClientToScreen(dd->m_hWnd, &screen);
        ::SetCursorPos(screen.x, screen.y);
        ::PostMessageW(dd->m_hWnd, WM_MOUSEMOVE, 0, MAKELPARAM(at.x, at.y));
        return false;
    }
    FILE* f = _wfopen(g_ready.c_str(), L"w");
    if (!f) return false;
    if (CMainDlg* main = CMainDlg::Existing()) shot::WriteWindowRect(f, "main", main->m_hWnd);
    shot::WriteWindowRect(f, "dropdown", dd->m_hWnd);
    shot::WriteRect(f, "list", dd->m_hWnd, list);
    for (int i = 0; i < list->GetCount() && i < 2; ++i)
        WriteClientRect(f, i == 0 ? "row0" : "row1", dd->m_hWnd, list->GetItemRect(i));
    fputs("ready\n", f);
    fclose(f);
    g_written = true;
    return true;
}

// Confirms the welcome dialog; holds the make confirmation open and, once it
// is laid out, writes the ready file with its rectangles; holds the
// boot-menu manager open and pictures its drop-down once its entries are in.
class Answers : public SOUI::IModalDialogObserver {
public:
    bool OnModalDialog(SOUI::ModalDialog& dialog) override
    {
        if (dialog.Info().systemBox) {
            dialog.End(IDOK);
            return false;
        }
        if (dialog.Info().layout == kBcdMenu) {
            SOUI::SHostDialog* host = dialog.Host();
            auto* combo =
                host ? host->GetRoot()->FindChildByName2<SOUI::SComboBoxEx>(L"cbx_bcdmenu_select_system") : nullptr;
            if (!g_written && combo && combo->GetCount() >= 2 && combo->GetCurSel() == 0) WriteOpenList(combo, 1);
            return true;
        }
        if (dialog.Info().layout != L"LAYOUT:XML_DLG_CUSTOM_TEXT") {
            dialog.Press(L"btn_confirm");
            return false;
        }
        SOUI::SHostDialog* host = dialog.Host();
        CMainDlg* main = CMainDlg::Existing();
        if (g_written || !host || !main) return true;
        // The box gets its size from a layout the kit posts to itself, which
        // may come several looks after the box is up.
        if (host->GetRoot()->IsLayoutDirty()) return true;
        FILE* f = _wfopen(g_ready.c_str(), L"w");
        if (!f) return true;
        shot::WriteWindowRect(f, "main", main->m_hWnd);
        shot::WriteRect(f, "box", host->m_hWnd, host->FindChildByName(L"dlg_main"));
        shot::WriteRect(f, "text", host->m_hWnd, host->FindChildByName(L"text_content"));
        shot::WriteRect(f, "confirm", host->m_hWnd, host->FindChildByName(L"btn_confirm"));
        fputs("ready\n", f);
        fclose(f);
        g_written = true;
        return true;
    }
    void OnModalDialogEnded(const SOUI::ModalDialogInfo&, INT_PTR) override {}
};

// The download scene, once the stick and the image are there: the step
// started, then its counters part-way, then the page once it shows them.
void DownloadTick(CMainDlg* main, UDiskRenewHandler& usb)
{
    UDiskRenewDownloadHandler& step = usb.Download();
    if (g_downloadStage == 0) {
        // A download task of the same id that lasts until the program
        // closes: the step's run waits for it, so the counters stay as set.
        step.Scheduler().Add(task_scheduler::MakeTopTask(UDiskRenewDownloadHandler::kDownloadTaskId,
                                                         [](const std::shared_ptr<task_scheduler::Context>& context) {
                                                             while (!context->IsCancelled()) Sleep(50);
                                                             return 0;
                                                         }));
        if (SOUI::STabCtrl* work = usb.WorkTab()) work->SetCurSel(udisk_renew::kDownloadPage);
        g_downloadStage = 1;
        return;
    }
    if (g_downloadStage == 1) {
        DownloadCounters& counters = step.Counters();
        counters.filePercent = 100;
        counters.fileCount = 6;
        counters.systemPercent = 42;
        g_downloadStage = 2;
        return;
    }
    SOUI::SWindow* page = step.Page();
    SOUI::SWindow* tick = page ? page->FindChildByName(L"icon_success_download_file") : nullptr;
    if (!page || !page->IsVisible(true) || !tick || !tick->IsVisible(true)) return;
    FILE* f = _wfopen(g_ready.c_str(), L"w");
    if (!f) return;
    shot::WriteWindowRect(f, "main", main->m_hWnd);
    shot::WriteRect(f, "strip", main->m_hWnd, main->FindChildByName(L"tabctrl_page_udisk_renew_status"));
    shot::WriteRect(f, "file_tick", main->m_hWnd, tick);
    shot::WriteRect(f, "file_bar", main->m_hWnd, page->FindChildByName(L"pg_download_file"));
    shot::WriteRect(f, "system_bar", main->m_hWnd, page->FindChildByName(L"pg_download_system"));
    shot::WriteRect(f, "system_sign", main->m_hWnd, page->FindChildByName(L"textanimate_download_system"));
    shot::WriteRect(f, "system_name", main->m_hWnd, page->FindChildByName(L"text_dst_system"));
    shot::WriteRect(f, "system_percent", main->m_hWnd, page->FindChildByName(L"text_download_system_percent"));
    fputs("ready\n", f);
    fclose(f);
    g_written = true;
}

// The error scene: the download step started, then its error page once the
// refused request has put it there.
void ErrorTick(CMainDlg* main, UDiskRenewHandler& usb)
{
    if (!g_errorStarted) {
        g_errorStarted = true;
        if (SOUI::STabCtrl* work = usb.WorkTab()) work->SetCurSel(udisk_renew::kDownloadPage);
        return;
    }
    SOUI::SWindow* wnd = UsbChild(main, L"wnd_download_error_common");
    SOUI::SWindow* text = UsbChild(main, L"text_common_error");
    if (usb.WorkPage() != udisk_renew::kErrorPage || !wnd || !wnd->IsVisible(true) || !text ||
        text->GetWindowText().IsEmpty())
        return;
    FILE* f = _wfopen(g_ready.c_str(), L"w");
    if (!f) return;
    shot::WriteWindowRect(f, "main", main->m_hWnd);
    shot::WriteRect(f, "box", main->m_hWnd, text->GetParent());
    shot::WriteRect(f, "text", main->m_hWnd, text);
    shot::WriteRect(f, "back", main->m_hWnd, wnd->FindChildByName(L"btn_error_back_home"));
    fputs("ready\n", f);
    fclose(f);
    g_written = true;
}

void CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD)
{
    CMainDlg* main = CMainDlg::Existing();
    if (g_written || g_clicked || !main || !IsWindowVisible(main->m_hWnd) || !main->EngineReady()) return;
    UDiskRenewHandler& usb = main->UsbPage();
    SOUI::SWindow* page = usb.Page();
    SOUI::SWindow* tab = main->FindChildByName(L"btn_navigation_udisk_renew");
    if (!page || !tab) return;
    if (!page->IsVisible(true)) {
        tab->FireCommand();
        return;
    }
    const size_t sticks = g_scene == L"none" ? 0 : 1;
    auto* combo = page->FindChildByName2<SOUI::SComboBoxEx>(L"cbx_select_udisk");
    if (usb.SelectWork().ChosenImage().system_name.empty() || !combo ||
        usb.SelectWork().ShownDrives().size() != sticks || static_cast<size_t>(combo->GetCount()) != sticks)
        return;
    if (g_scene == L"list" && combo->GetDropDownWnd()) {
        // Open: the main window stays where the drop-down was placed over it.
        WriteOpenList(combo, -1);
        return;
    }
    ::SetWindowPos(main->m_hWnd, HWND_TOP, 0, 0, 0, 0, SWP_NOSIZE);
    main->UpdateLayout();
    if (g_scene == L"download") {
        DownloadTick(main, usb);
        return;
    }
    if (g_scene == L"error") {
        ErrorTick(main, usb);
        return;
    }
    if (g_scene == L"confirm") {
        g_clicked = true;
        if (SOUI::SWindow* make = UsbChild(main, L"btn_make_boot_udisk")) make->FireCommand();
        return;
    }
    if (g_scene == L"bcdmenu") {
        g_clicked = true;
        if (SOUI::SWindow* bcdedit = UsbChild(main, L"btn_bcdedit")) bcdedit->FireCommand();
        return;
    }
    if (g_scene == L"list") {
        WriteOpenList(combo, -1);
        return;
    }
    FILE* f = _wfopen(g_ready.c_str(), L"w");
    if (!f) return;
    shot::WriteWindowRect(f, "main", main->m_hWnd);
    shot::WriteRect(f, "combo", main->m_hWnd, combo);
    shot::WriteRect(f, "make", main->m_hWnd, UsbChild(main, L"btn_make_boot_udisk"));
    shot::WriteRect(f, "image", main->m_hWnd, UsbChild(main, L"text_select_system"));
    shot::WriteRect(f, "strip", main->m_hWnd, main->FindChildByName(L"tabctrl_page_udisk_renew_status"));
    fputs("ready\n", f);
    fclose(f);
    g_written = true;
}

std::string Catalogue()
{
    const nlohmann::json image = {{"mirror_val", "win10-22h2-pro"},
                                  {"mirror_name", "专业版"},
                                  {"is_recommend", 1},
                                  {"mirror_index", 6},
                                  {"arch", "amdx64"},
                                  {"mirror_size", 5368709120LL},
                                  {"update_time", "2024-03-12"},
                                  {"mirror_url", "https://localhost/files/x.iso"},
                                  {"mirror_suffix", "iso"},
                                  {"mirror_md5", "0123456789abcdef0123456789abcdef"},
                                  {"mirror_version", 19045},
                                  {"version", "22H2"}};
    const nlohmann::json reply = {
        {"code", 200},
        {"result", {{{"system_val", "win10"}, {"system_name", "Windows 10"}, {"logo_url", ""}, {"data", {image}}}}}};
    return reply.dump();
}

}  // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc < 3) return 2;
    g_ready = argv[1];
    g_scene = argv[2];
    ov_test::ScratchDir program(L"usbshot_program"), data(L"usbshot_data"), temp(L"usbshot_temp");
    ov_test::ScratchRegistryKey machine(L"usbshot_hklm"), user(L"usbshot_hkcu");

    shot::InstallProgram(program, data);
    ov_test::WriteFileBytes(data.Join(L"vip_server.ini"), "[Server]\r\nConfigLoaded=0\r\n");
    ov_test::WriteFileBytes(program.Join(L"service.ini"), svc::ServiceIniText());
    svc::Fault("catalogue", {{"kind", "body"}, {"body", Catalogue()}, {"times", 0}});
    if (g_scene == L"error") svc::Fault("resource", {{"kind", "status"}, {"status", 500}, {"times", 0}});

    disktest::VirtualDiskSystem disks;
    disktest::VirtualDeviceTree tree;
    disks.AddFixedDrive({'C', "NTFS", 100ULL << 30, 50ULL << 30});
    // Whatever the download step writes on C: goes to a scratch folder.
    ov_test::DriveLetterFolders letters(L"C");
    disktest::TempImage image(30472656ULL * 512, L"ush");
    if (g_scene != L"none") {
        disktest::WriteMbr(image, 0x5511,
                           {{0x0C, 2048, 100 * 2048, false}, {0x0C, 2048 + 100 * 2048, 100 * 2048, false}});
        disktest::VirtualDiskOptions options;
        options.imagePath = image.path();
        disktest::PlugStickWithSerial(disks, tree, 1, options, "4C530001230825117163", 1, L"SanDisk Ultra");
        disks.AssignLetter('E', 1, 1 << 20);
        disks.AssignLetter('F', 1, 101u << 20);
    }

    ProgramEnvironment env = shot::InstalledEnvironment(program, data, temp, machine, user, L"ovusbshot");
    env.toolFolders = tool_locator::MakeToolFolders(L"", program.Path());
    // The boot-menu manager lists the system store through bcdedit, which
    // Wine has not: the fake's, with the entry in use and one more.
    std::optional<ov_test::FakeSystemFolders> system;
    if (g_scene == L"bcdmenu") {
        system.emplace(program.Path());
        const ov_test::FakeToolCopy bcdedit = system->AddBcdedit(system->Folders().system32);
        ov_test::WriteFileBytes(bcdedit.File(L"bcdedit_store.txt"),
                                "{current}\tWindows 10\n{5b8e7c1a-3f2d-11ee-9a4c-806e6f6e6963}\tWindows 7 旗舰版\n");
        env.toolFolders = system->Folders();
    }
    env.diskSystem = &disks;
    env.driveFolders = letters.Map();
    env.deviceTree = &tree;

    Answers answers;
    SOUI::SetModalDialogObserverForTesting(&answers);
    const UINT_PTR timer = SetTimer(nullptr, 0, 50, &Tick);
    const int code = RunProgram(env, L"");
    KillTimer(nullptr, timer);
    SOUI::SetModalDialogObserverForTesting(nullptr);
    return code;
}
