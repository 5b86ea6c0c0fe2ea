// The whole program on its toolbox page, with a tool list of Chinese names
// from the service emulator (run under run_with_server.py), in the protocol
// of tests/kit/shot/screenshot.sh: argv[1] is the ready file, written with
// the rectangles the probe looks at ("name l t r b", screen coordinates)
// once the page is built and the tools' logos, which the emulator serves,
// have arrived. The welcome dialog is confirmed; the program then
// runs until the script ends the process.
#include "UI/main/MainDlg.h"
#include "UI/startup/ProgramStartup.h"
#include "UI/toolbox/ToolboxHandler.h"
#include "kit/core/SWindow.h"
#include "kit/host/ModalDialogHook.h"
#include "uikit/CustomControls/SImageWndEx.h"
#include "tests/UI/shot/ShotInstall.h"
#include "tests/fakes/TestScratch.h"
#include "tests/kit/render/ImageFixtures.h"
#include "tests/service/TestService.h"
#include "tests/uikit/shot/ShotProgram.h"

#include <windows.h>

#include <cstdio>
#include <string>

namespace {

namespace svc = test_service;

// At file scope because a timer callback receives no pointer of the caller's own.
std::wstring g_ready;
// Set only after the ready file is closed, so a failed open leaves it false and the next tick
// tries again.
bool g_written = false;

// The logo every tool shows: a pink square with a white dot, served by the
// emulator.
std::string LogoUrl()
{
    std::vector<kittest::Rgba> pixels(16 * 16, kittest::Rgba{0xE9, 0x1E, 0x63, 255});
    // The dot covers columns and rows 6 to 9 of a row-major image: its first pixel is index 6 * 16
    // + 6 = 102, its last 9 * 16 + 9 = 153.
    for (int y = 6; y < 10; ++y)
        for (int x = 6; x < 10; ++x) pixels[static_cast<size_t>(y * 16 + x)] = {255, 255, 255, 255};
    const std::vector<uint8_t> png = kittest::EncodePng(16, 16, pixels);
    // The string is built from a byte range, so zero bytes inside the PNG do not cut it short.
    return svc::HttpUrl(svc::BodyPath(std::string(png.begin(), png.end()), "image/png"));
}

// The id also serves as the order value, so the tools are ordered by ascending id.
nlohmann::json Tool(int id, const char* name, int type, const char* description, int recommend)
{
    return {{"id", id},
            {"tool_name", name},
            {"tool_type", type},
            {"logo_url", LogoUrl()},
            {"click_type", 1},
            {"click_url", "https://127.0.0.1/page/"},
            {"is_recommend", recommend},
            {"description", description},
            {"order", id},
            {"config", ""}};
}

nlohmann::json ToolList()
{
    nlohmann::json result;
    result["types"] = {{{"id", 1}, {"name", "装机必备"}}, {{"id", 2}, {"name", "效率提升"}}};
    // Three entries are recommended, matching the three card rectangles that Tick writes. The
    // other four cover both types, one of type 1 and three of type 2. The last name carries angle
    // brackets and an ampersand, which are special characters in markup.
    result["tools"] = {Tool(101, "驱动精灵", 1, "自动检测并安装电脑缺少的驱动程序", 1),
                       Tool(102, "解压缩工具", 2, "支持多种格式的压缩与解压", 1),
                       Tool(103, "系统清理大师", 1, "清理系统垃圾，释放磁盘空间", 1),
                       Tool(104, "拼音输入法", 1, "智能拼音，输入更快更准", 0),
                       Tool(105, "浏览器", 2, "快速安全的上网浏览器", 0),
                       Tool(106, "看图工具", 2, "轻巧的图片查看器", 0),
                       Tool(107, "办公套件 <专业版> & 模板", 2, "文字、表格与演示", 0)};
    return result;
}

// Polls the page instead of waiting: each unmet condition returns, leaving the message loop free
// to make progress before the next tick checks everything again from the start.
void CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD)
{
    CMainDlg* main = CMainDlg::Existing();
    if (g_written || !main || !IsWindowVisible(main->m_hWnd) || !main->EngineReady()) return;
    ToolboxHandler& page = main->ToolboxPage();
    SOUI::SWindow* root = page.PageRoot();
    SOUI::SWindow* tab = main->FindChildByName(L"btn_navigation_toolbox");
    if (!root || !tab) return;
    // The click is repeated on later ticks until the page is visible; the code below never runs in
    // the tick that clicked.
    if (!root->IsVisible(true)) {
        tab->FireCommand();
        return;
    }
    SOUI::SWindow* top = root->FindChildByName(L"wnd_adv_top");
    SOUI::SWindow* body = root->FindChildByName(L"wnd_adv_body");
    if (!page.Loaded() || !top || !top->IsVisible() || !body || body->GetChildrenCount() < 2) return;
    // The item is reached by position: the first section's first child is its heading, its last
    // child the grid, and the grid's first child the item. A missing level gives null and ends in
    // another wait.
    SOUI::SWindow* section = body->GetFirstChild();
    SOUI::SWindow* grid = section ? section->GetLastChild() : nullptr;
    SOUI::SWindow* item = grid ? grid->GetFirstChild() : nullptr;
    auto* cardLogo = root->FindChildByName2<SOUI::SImageWndEx>(L"img_icon");
    auto* itemLogo = item ? dynamic_cast<SOUI::SImageWndEx*>(item->GetFirstChild()) : nullptr;
    // Controls can exist before their pictures arrive, so one card logo and one item logo are both
    // checked before anything is measured.
    if (!cardLogo || !itemLogo || !cardLogo->GetHolder()->HasPicture() || !itemLogo->GetHolder()->HasPicture()) return;
    ::SetWindowPos(main->m_hWnd, HWND_TOP, 0, 0, 0, 0, SWP_NOSIZE);
    // Brings the layout up to date before the rectangles are read from it.
    main->UpdateLayout();
    FILE* f = _wfopen(g_ready.c_str(), L"w");
    if (!f) return;
    shot::WriteWindowRect(f, "main", main->m_hWnd);
    const char* cards[] = {"card0", "card1", "card2"};
    for (int i = 0; i < 3; ++i)
        shot::WriteRect(f, cards[i], main->m_hWnd,
                        root->FindChildByName((L"wnd_adv_top" + std::to_wstring(i)).c_str()));
    shot::WriteRect(f, "heading", main->m_hWnd, section ? section->GetFirstChild() : nullptr);
    shot::WriteRect(f, "item", main->m_hWnd, item);
    shot::WriteRect(f, "card_logo", main->m_hWnd, cardLogo);
    shot::WriteRect(f, "item_logo", main->m_hWnd, itemLogo);
    // Written last, after all the rectangles, so its presence marks a complete list.
    fputs("ready\n", f);
    fclose(f);
    g_written = true;
}

}  // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc < 2) return 2;
    g_ready = argv[1];
    ov_test::ScratchDir program(L"tbshot_program"), data(L"tbshot_data"), temp(L"tbshot_temp");
    ov_test::ScratchRegistryKey machine(L"tbshot_hklm"), user(L"tbshot_hkcu");

    shot::InstallProgram(program, data);
    ov_test::WriteFileBytes(data.Join(L"vip_server.ini"), shot::VipServerIniWithFixtureDownloads());
    // Must precede InstalledEnvironment, which reads this file while building the environment.
    ov_test::WriteFileBytes(program.Join(L"service.ini"), svc::ServiceIniText());
    // Replaces the result member of the tools reply before the program starts, so its first
    // request already gets this list.
    svc::Fault("tools", {{"kind", "set"}, {"member", "result"}, {"value", ToolList()}, {"times", 0}});

    ProgramEnvironment env = shot::InstalledEnvironment(program, data, temp, machine, user, L"ovtbshot");
    env.toolFolders = tool_locator::MakeToolFolders(L"", program.Path());

    shot::WelcomeAnswer answers;
    SOUI::SetModalDialogObserverForTesting(&answers);
    // With no window given, the requested id is ignored and the returned one is needed for
    // KillTimer. Ticks are dispatched by this thread's message loop, so Tick first runs inside
    // RunProgram.
    const UINT_PTR timer = SetTimer(nullptr, 0, 50, &Tick);
    const int code = RunProgram(env, L"");
    KillTimer(nullptr, timer);
    // The observer is a local of this function, so it is unregistered before it goes out of scope.
    SOUI::SetModalDialogObserverForTesting(nullptr);
    return code;
}
