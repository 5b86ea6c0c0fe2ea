// The whole program against the service emulator's demo fixture (run under
// run_with_server.py), in the protocol of tests/kit/shot/screenshot.sh, with
// the device signed in. argv[1] is the ready file, written with the
// rectangles the probe looks at ("name l t r b", screen coordinates) once the
// screen shows what it is checked for, by the mode in argv[2]:
//   page     the user centre, opened with a mouse click on the caption's
//            sign ("个人中心"), as a user clicks it: the demo fixture's page,
//            loaded
//   error    the same, the page's address failing on the emulator: the
//            failure view
//   loading  the same, the page's reply held back by the emulator: the
//            loading view with its animation
//   head     the signed-in caption, no avatar address: the placeholder head
//            image
//   avatar   the signed-in caption, the avatar address a picture of the
//            test's: the picture, loaded, in the head image
// The welcome dialog is confirmed; the program then runs until the script
// ends the process.
#include "UI/main/MainDlg.h"
#include "UI/startup/ProgramStartup.h"
#include "base/TextConvert.h"
#include "kit/controls/SGifPlayer.h"
#include "tests/kit/render/ImageFixtures.h"
#include "uikit/CustomControls/SImageWndEx.h"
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
bool g_written = false;

bool Shows(SOUI::SWindow* w)
{
    return w && w->IsVisible(true) && !w->GetWindowRect().IsRectEmpty();
}

bool CaptionMode()
{
    return g_mode == L"head" || g_mode == L"avatar";
}

// The web dialog's view that the mode waits for shows.
bool WebReady(SOUI::SWindow* page, SOUI::SWindow* loading, SOUI::SWindow* error)
{
    if (g_mode == L"error") return Shows(error);
    if (g_mode == L"loading") {
        // The animation has moved on from its first frame (or has no frames
        // to move: the probe then finds nothing drawn).
        auto* gif = loading ? dynamic_cast<SOUI::SGifPlayer*>(loading->GetFirstChild()) : nullptr;
        return Shows(loading) && !Shows(error) && gif && (!gif->GetAniSkin() || gif->GetCurrentFrame() > 0);
    }
    return Shows(page) && !Shows(loading) && !Shows(error);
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
        if (!WebReady(page, loading, error)) {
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
        } else if (g_mode == L"loading") {
            shot::WriteRect(f, "animation", web.m_hWnd, loading->GetFirstChild());
            shot::WriteRect(f, "loading_text", web.m_hWnd, loading->GetLastChild());
        } else {
            shot::WriteRect(f, "page", web.m_hWnd, page);
        }
        fputs("ready\n", f);
        fclose(f);
    }
    int seen_ = 0;
};

// The caption once the sign names the user centre and the head image shows
// what the mode waits for: the placeholder, or the picture loaded.
void WriteCaption(CMainDlg& main)
{
    auto* head = main.FindChildByName2<SOUI::SImageWndEx>(L"img_head");
    if (!Shows(head)) return;
    if (g_mode == L"avatar" && !head->GetHolder()->HasPicture()) return;
    main.UpdateLayout();
    FILE* f = _wfopen(g_ready.c_str(), L"w");
    if (!f) return;
    shot::WriteWindowRect(f, "main", main.m_hWnd);
    shot::WriteRect(f, "head", main.m_hWnd, head);
    if (g_mode == L"avatar") shot::WriteRect(f, "picture", main.m_hWnd, head);
    shot::WriteRect(f, "sign", main.m_hWnd, main.FindChildByName(L"btn_sign"));
    fputs("ready\n", f);
    fclose(f);
    g_written = true;
}

void CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD)
{
    CMainDlg* main = CMainDlg::Existing();
    if (g_clicked || g_written || !main || !IsWindowVisible(main->m_hWnd) || !main->EngineReady()) return;
    SOUI::SWindow* sign = main->FindChildByName(L"btn_sign");
    // The sign names the user centre once the account module reported the
    // device's login; the welcome dialog has been confirmed by then.
    if (!Shows(sign) || sign->GetWindowText() != L"个人中心") return;
    ::SetWindowPos(main->m_hWnd, HWND_TOP, 0, 0, 0, 0, SWP_NOSIZE);
    main->UpdateLayout();
    if (CaptionMode()) {
        WriteCaption(*main);
        return;
    }
    g_clicked = ov_test::PostMouseClick(sign);
}

// A picture of the user's own: 64 x 64, orange with a white band across,
// so that the probe can tell it from the placeholder and see it scaled.
std::string AvatarPng()
{
    std::vector<kittest::Rgba> pixels;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            pixels.push_back(y >= 28 && y < 36 ? kittest::Rgba{255, 255, 255, 255} : kittest::Rgba{240, 120, 20, 255});
    const std::vector<uint8_t> png = kittest::EncodePng(64, 64, pixels);
    return std::string(png.begin(), png.end());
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
    std::string server = "[Server]\r\nConfigLoaded=0\r\n";
    if (g_mode == L"avatar") {
        ov_test::WriteFileBytes(temp.Join(L"avatar.png"), AvatarPng());
        server += "HeadImageUrl=file:///" + base::Utf8FromWide(temp.Join(L"avatar.png")) + "\r\n";
    }
    ov_test::WriteFileBytes(data.Join(L"vip_server.ini"), server);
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
    // The page's reply is held back for longer than the check runs.
    if (g_mode == L"loading") svc::Fault("page", {{"kind", "stall"}, {"after_bytes", 0}, {"ms", 600000}, {"times", 0}});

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
