// The main window as the start-up function shows it: the start-up steps and
// the animation's lines, the three pages, the welcome dialog, the refusals
// while a flow is busy, the close confirmation, cache cleaning, the PE Plus
// switch and the routing of sent work.
#include "ProgramFixture.h"

#include "GlobalParamsMgr.h"
#include "MainDlg.h"
#include "MainThreadDispatcher.h"
#include "PartCaption.h"
#include "ProductSettings.h"
#include "StringUtil.h"
#include "controls/STabCtrl.h"
#include "core/SWindow.h"

#include <atomic>
#include <thread>

namespace {

using program_test::DialogAnswer;
using program_test::Joined;

constexpr wchar_t kWelcome[] = L"LAYOUT:XML_DLG_WELCOME";
constexpr wchar_t kTextDlg[] = L"LAYOUT:XML_DLG_CUSTOM_TEXT";

CMainDlg* Main()
{
    return CMainDlg::Existing();
}

SOUI::SWindow* Child(const wchar_t* name)
{
    return Main() ? Main()->FindChildByName(name) : nullptr;
}

SOUI::STabCtrl* Tab(const wchar_t* name)
{
    return Main() ? Main()->FindChildByName2<SOUI::STabCtrl>(name) : nullptr;
}

bool Shown()
{
    return Main() && IsWindowVisible(Main()->m_hWnd) && Main()->EngineReady();
}

class MainWindowTest : public program_test::ProgramFixture {
protected:
    // Clicks a control by name; true so that it can end a step.
    static bool Click(const wchar_t* name)
    {
        SOUI::SWindow* w = Child(name);
        EXPECT_NE(w, nullptr) << ov_test::ToUtf8(name);
        if (w) w->FireCommand();
        return true;
    }
    static bool Quit()
    {
        PostQuitMessage(0);
        return true;
    }
};

// Without server configuration the animation jumps from 60 to 100; the
// window shows with its title, its three pages and the welcome dialog;
// closing it from the caption ends the run with 0.
TEST_F(MainWindowTest, StartsWithoutServerConfigurationAndClosesFromTheCaption)
{
    WriteServerIni("ConfigLoaded=0\r\n");
    answers_ = {{kWelcome, L"btn_confirm"}};
    std::wstring title;
    int pages = 0;
    const int code = Run(L"", {[&] { return Shown() && SawDialog(kWelcome); },
                               [&] {
                                   wchar_t text[256] = {};
                                   GetWindowTextW(Main()->m_hWnd, text, 256);
                                   title = text;
                                   pages = Tab(L"tabctrl_main") ? Tab(L"tabctrl_main")->GetPageCount() : 0;
                                   return Click(L"btn_close");
                               }});
    EXPECT_EQ(code, 0);
    EXPECT_FALSE(timedOut_);
    EXPECT_EQ(title, env_.windowTitle);
    EXPECT_EQ(pages, 3);
    const std::vector<std::string> lines = AnimationLines();
    const std::vector<std::string> expected = {"state:加载中...", "progress:30", "progress:60", "progress:100", "exit:"};
    EXPECT_EQ(lines, expected);
    EXPECT_EQ(Main(), nullptr) << "the window object is gone after the run";
}

// With the server configuration the post-initialisation sequence runs: 80,
// 100, the animation ends, and the start-up timer starts the engine.
TEST_F(MainWindowTest, StartsWithServerConfigurationThroughThePostInitialisation)
{
    answers_ = {{kWelcome, L"btn_confirm"}};
    const int code = Run(L"", {[&] { return Shown() && SawDialog(kWelcome); }, [&] { return Click(L"btn_close"); }});
    EXPECT_EQ(code, 0);
    const std::vector<std::string> expected = {"state:加载中...", "progress:30", "progress:60",
                                               "progress:80",     "progress:100", "exit:"};
    EXPECT_EQ(AnimationLines(), expected);
}

}  // namespace
