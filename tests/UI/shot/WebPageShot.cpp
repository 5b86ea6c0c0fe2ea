// The whole program against the service emulator's demo fixture (run under
// run_with_server.py), in the protocol of tests/kit/shot/screenshot.sh:
// once the main window is up, the caption's sign ("个人中心") is clicked with
// the mouse, as a user clicks it, and the user centre opens. argv[1] is the
// ready file, written with the rectangles the probe looks at ("name l t r b",
// screen coordinates) once the dialog shows what it is checked for:
//   page   the demo fixture's user-centre page, loaded
//   error  the failure view, the page's address failing on the emulator
// The welcome dialog is confirmed; the program then runs until the script
// ends the process.
#include "UI/main/MainDlg.h"
#include "UI/startup/ProgramStartup.h"
#include "kit/core/SWindow.h"
#include "kit/host/ModalDialogHook.h"
#include "kit/host/SHostDialog.h"
#include "tests/fakes/MouseClick.h"
#include "tests/UI/shot/ShotInstall.h"
#include "tests/fakes/TestScratch.h"
#include "tests/service/TestService.h"
#include "tests/uikit/shot/ShotProgram.h"

#include <windows.h>

#include <cstdio>
#include <string>

namespace {

namespace svc = test_service;

constexpr wchar_t kWelcome[] = L"LAYOUT:XML_DLG_WELCOME";
constexpr wchar_t kWebDialog[] = L"LAYOUTGLOBAL:XML_WKEDLG";

std::wstring g_ready;
std::wstring g_mode;
bool g_clicked = false;

bool Shows(SOUI::SWindow* w)
{
    return w && w->IsVisible(true) && !w->GetWindowRect().IsRectEmpty();
}

class Answers : public SOUI::IModalDialogObserver {
public:
    bool OnModalDialog(SOUI::ModalDialog& dialog) override
    {
        if (dialog.Info().layout == kWelcome) {
            dialog.Press(L"btn_confirm");
            return false;
        }
        if (dialog.Info().layout != kWebDialog || !dialog.Host()) {
            dialog.End(dialog.Info().systemBox ? IDOK : 2);
            return false;
        }
        // The web dialog stays up for the picture; the last look wins.
        SOUI::SHostDialog& web = *dialog.Host();
        SOUI::SWindow* page = web.FindChildByName(L"wke_test");
        SOUI::SWindow* loading = web.FindChildByName(L"wnd_loading");
        SOUI::SWindow* error = web.FindChildByName(L"wnd_error");
        const bool ready = g_mode == L"error" ? Shows(error) : Shows(page) && !Shows(loading) && !Shows(error);
        if (!ready) {
            seen_ = 0;
            return true;
        }
        // A few ticks more, so that the window has its page's size and has
        // painted it.
        if (++seen_ == 5) Write(web, page, loading, error);
        return true;
    }

private:
    void Write(SOUI::SHostDialog& web, SOUI::SWindow* page, SOUI::SWindow* loading, SOUI::SWindow* error)
    {
        web.UpdateLayout();
        FILE* f = _wfopen(g_ready.c_str(), L"w");
        if (!f) return;
        shot::WriteWindowRect(f, "dialog", web.m_hWnd);
        if (g_mode == L"error") {
            shot::WriteRect(f, "error_box", web.m_hWnd, error->GetFirstChild());
            shot::WriteRect(f, "customer", web.m_hWnd, web.FindChildByName(L"btn_fail_cutomer"));
            // The loading view's text, where it lies beneath the error view.
            shot::WriteRect(f, "loading_text", web.m_hWnd, loading->GetLastChild());
        } else {
            shot::WriteRect(f, "page", web.m_hWnd, page);
        }
        fputs("ready\n", f);
        fclose(f);
    }
    int seen_ = 0;
};

void CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD)
{
    CMainDlg* main = CMainDlg::Existing();
    if (g_clicked || !main || !IsWindowVisible(main->m_hWnd) || !main->EngineReady()) return;
    SOUI::SWindow* sign = main->FindChildByName(L"btn_sign");
    // The sign names the user centre once the account module reported the
    // device's login; the welcome dialog has been confirmed by then.
    if (!Shows(sign) || sign->GetWindowText() != L"个人中心") return;
    ::SetWindowPos(main->m_hWnd, HWND_TOP, 0, 0, 0, 0, SWP_NOSIZE);
    main->UpdateLayout();
    g_clicked = ov_test::PostMouseClick(sign);
}

}  // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc < 3) return 2;
    g_ready = argv[1];
    g_mode = argv[2];
    ov_test::ScratchDir program(L"webshot_program"), data(L"webshot_data"), temp(L"webshot_temp");
    ov_test::ScratchRegistryKey machine(L"webshot_hklm"), user(L"webshot_hkcu");

    shot::InstallProgram(program, data);
    ov_test::WriteFileBytes(data.Join(L"vip_server.ini"), "[Server]\r\nConfigLoaded=0\r\n");
    ov_test::WriteFileBytes(data.Join(L"vip_local.ini"), "[Local]\r\nLogin=device\r\n");
    // The account site over plain HTTP, as the run command has it: the
    // engine stand-in's client does not trust the test CA.
    std::string ini = svc::ServiceIniText();
    const std::string https = svc::HttpsUrl(), http = svc::HttpUrl();
    for (const char* key : {"AccountSite=", "ManageSite=", "FeedbackSite="}) {
        const size_t at = ini.find(key);
        if (at != std::string::npos && ini.compare(at + strlen(key), https.size(), https) == 0)
            ini.replace(at + strlen(key), https.size(), http);
    }
    ov_test::WriteFileBytes(program.Join(L"service.ini"), ini);
    if (g_mode == L"error") svc::Fault("page", {{"kind", "status"}, {"status", 500}, {"times", 0}});

    ProgramEnvironment env = shot::InstalledEnvironment(program, data, temp, machine, user, L"ovwebshot");
    env.toolFolders = tool_locator::MakeToolFolders(L"", program.Path());

    Answers answers;
    SOUI::SetModalDialogObserverForTesting(&answers);
    const UINT_PTR timer = SetTimer(nullptr, 0, 50, &Tick);
    const int code = RunProgram(env, L"");
    KillTimer(nullptr, timer);
    SOUI::SetModalDialogObserverForTesting(nullptr);
    return code;
}
