// The main window as the start-up function shows it: the start-up steps and
// the animation's lines, the three pages, the welcome dialog, the refusals
// while a flow is busy, the close confirmation, cache cleaning, the PE Plus
// switch and the routing of sent work.
#include "tests/UI/program/ProgramFixture.h"

#include "app/GlobalParamsMgr.h"
#include "UI/main/MainDlg.h"
#include "app/MainThreadDispatcher.h"
#include "UI/main/PartCaption.h"
#include "app/FirstStartRegistration.h"
#include "app/ProductSettings.h"
#include "BLL/access/RegistryPath.h"
#include "tests/disk/VirtualDisk.h"
#include "tests/fakes/ToolCopy.h"
#include "app/StringUtil.h"
#include "kit/controls/STabCtrl.h"
#include "kit/core/SWindow.h"
#include "uikit/part/SCtrlPart.h"
#include "base/Handles.h"

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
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
// window shows with its title, its icon, its three pages and the welcome dialog;
// closing it from the caption ends the run with 0.
TEST_F(MainWindowTest, StartsWithoutServerConfigurationAndClosesFromTheCaption)
{
    WriteServerIni("ConfigLoaded=0\r\n");
    answers_ = {{kWelcome, L"btn_confirm"}};
    std::wstring title;
    int pages = 0;
    bool bigIcon = false, smallIcon = false;
    const int code = Run(L"",
                         {[&] { return Shown() && SawDialog(kWelcome); },
                          [&] {
                              wchar_t text[256] = {};
                              GetWindowTextW(Main()->m_hWnd, text, 256);
                              title = text;
                              bigIcon = SendMessageW(Main()->m_hWnd, WM_GETICON, ICON_BIG, 0) != 0;
                              smallIcon = SendMessageW(Main()->m_hWnd, WM_GETICON, ICON_SMALL, 0) != 0;
                              pages = Tab(L"tabctrl_main") ? Tab(L"tabctrl_main")->GetPageCount() : 0;
                              return Click(L"btn_close");
                          }});
    EXPECT_EQ(code, 0);
    EXPECT_FALSE(timedOut_);
    EXPECT_EQ(title, env_.windowTitle);
    EXPECT_TRUE(bigIcon && smallIcon) << "the window has the program's icon";
    EXPECT_EQ(pages, 3);
    const std::vector<std::string> lines = AnimationLines();
    const std::vector<std::string> expected = {"state:加载中...", "progress:30", "progress:60", "progress:100",
                                               "exit:"};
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
    const std::vector<std::string> expected = {"state:加载中...", "progress:30",  "progress:60",
                                               "progress:80",     "progress:100", "exit:"};
    EXPECT_EQ(AnimationLines(), expected);
}

// The window is not resizable: after start-up neither the maximise nor the
// restore button has any area in the caption, whatever WM_SIZE says, and
// the minimise button sits right beside the close button.
TEST_F(MainWindowTest, TheCaptionHasNoMaximiseOrRestoreButton)
{
    WriteServerIni("ConfigLoaded=0\r\n");
    answers_ = {{kWelcome, L"btn_confirm"}};
    struct Look {
        bool maxShows = true, restoreShows = true;
        long minRight = 0, closeLeft = -1;
    };
    auto look = [] {
        Look l;
        auto shows = [](const wchar_t* name) {
            SOUI::SWindow* w = Child(name);
            return w && w->IsVisible(true) && !w->GetWindowRect().IsRectEmpty();
        };
        l.maxShows = shows(L"btn_max");
        l.restoreShows = shows(L"btn_restore");
        if (SOUI::SWindow* min = Child(L"btn_min")) l.minRight = min->GetWindowRect().right;
        if (SOUI::SWindow* close = Child(L"btn_close")) l.closeLeft = close->GetWindowRect().left;
        return l;
    };
    std::vector<Look> looks;
    auto sized = [&](WPARAM kind) {
        return [&, kind] {
            RECT rc = {};
            GetClientRect(Main()->m_hWnd, &rc);
            SendMessageW(Main()->m_hWnd, WM_SIZE, kind, MAKELPARAM(rc.right, rc.bottom));
            return true;
        };
    };
    auto record = [&] {
        looks.push_back(look());
        return true;
    };
    const int code = Run(L"",
                         {[&] { return Shown() && SawDialog(kWelcome); }, record, sized(SIZE_MAXIMIZED), record,
                          sized(SIZE_RESTORED), record, [&] { return Click(L"btn_close"); }});
    EXPECT_EQ(code, 0);
    ASSERT_EQ(looks.size(), 3u);
    for (size_t i = 0; i < looks.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_FALSE(looks[i].maxShows);
        EXPECT_FALSE(looks[i].restoreShows);
        EXPECT_EQ(looks[i].minRight, looks[i].closeLeft) << "no gap between minimise and close";
    }
}

}  // namespace

namespace {

void SelectWork(const wchar_t* tab, int page)
{
    if (SOUI::STabCtrl* t = Tab(tab)) t->SetCurSel(page);
}

// Refusals per busy flow: the tip's lines, and the page that stays.
TEST_F(MainWindowTest, NavigationIsRefusedWhileAFlowIsBusy)
{
    WriteServerIni("ConfigLoaded=0\r\n");
    answers_ = {{kWelcome, L"btn_confirm"}, {kTextDlg, L"btn_confirm"}};
    struct Case {
        const wchar_t* workTab;
        int workPage;
        int usbFinished;
        const wchar_t* button;
        const wchar_t* firstLine;  // empty: the switch happens
        int pageAfter;
    };
    const Case cases[] = {
        {L"tabctrl_page_online_renew_work", 1, 0, L"btn_navigation_udisk_renew", L"正在检测系统重装环节，请等待任务结",
         0},
        {L"tabctrl_page_online_renew_work", 3, 0, L"btn_navigation_toolbox", L"正在检测系统重装环节，请等待任务结", 0},
        {L"tabctrl_page_online_renew_work", 0, 0, L"btn_navigation_toolbox", L"", 2},
    };
    std::vector<std::wstring> firstLines;
    std::vector<int> pagesAfter;
    std::vector<int> starts;
    std::vector<Step> steps = {[&] { return Shown() && SawDialog(kWelcome); }};
    for (const Case& c : cases) {
        steps.push_back([&c, this] {
            seen_.clear();
            SelectWork(L"tabctrl_main", 0);
            SelectWork(c.workTab, c.workPage);
            Main()->UsbPage().SetWriteFinishState(c.usbFinished);
            return Click(c.button);
        });
        steps.push_back([&] {
            const program_test::SeenDialog* tip = LastDialog(kTextDlg);
            firstLines.push_back(tip && !tip->texts.empty() ? Joined(tip->texts) : L"");
            pagesAfter.push_back(Tab(L"tabctrl_main")->GetCurSel());
            starts.push_back(Main()->ToolboxPage().StartCount());
            return true;
        });
    }
    // A USB drive job that runs refuses the online page; one that has ended
    // does not.
    steps.push_back([&] {
        seen_.clear();
        SelectWork(L"tabctrl_page_online_renew_work", 0);
        SelectWork(L"tabctrl_main", 1);
        SelectWork(L"tabctrl_page_udisk_renew_work", 2);
        Main()->UsbPage().SetWriteFinishState(0);
        return Click(L"btn_navigation_online_renew");
    });
    std::wstring usbRefusal;
    int usbPageAfter = -1;
    steps.push_back([&] {
        const program_test::SeenDialog* tip = LastDialog(kTextDlg);
        usbRefusal = tip ? Joined(tip->texts) : L"";
        usbPageAfter = Tab(L"tabctrl_main")->GetCurSel();
        Main()->UsbPage().SetWriteFinishState(1);
        return Click(L"btn_navigation_online_renew");
    });
    int finishedPageAfter = -1;
    steps.push_back([&] {
        finishedPageAfter = Tab(L"tabctrl_main")->GetCurSel();
        SelectWork(L"tabctrl_page_udisk_renew_work", 0);
        return Quit();
    });
    EXPECT_EQ(Run(L"", steps), 0);
    ASSERT_EQ(firstLines.size(), 3u);
    EXPECT_NE(firstLines[0].find(L"正在检测系统重装环节，请等待任务结"), std::wstring::npos)
        << ov_test::ToUtf8(firstLines[0]);
    EXPECT_NE(firstLines[0].find(L"束后再重试"), std::wstring::npos);
    EXPECT_EQ(pagesAfter[0], 0);
    EXPECT_NE(firstLines[1].find(L"正在检测系统重装环节"), std::wstring::npos)
        << "the restart page is busy for switching";
    EXPECT_EQ(pagesAfter[1], 0);
    EXPECT_EQ(firstLines[2], L"");
    EXPECT_EQ(pagesAfter[2], 2);
    EXPECT_EQ(starts[2], starts[1] + 1) << "the toolbox reloads on every switch to it";
    EXPECT_NE(usbRefusal.find(L"正在制作U盘启动盘，请等待任务结束后"), std::wstring::npos)
        << ov_test::ToUtf8(usbRefusal);
    EXPECT_EQ(usbPageAfter, 1);
    EXPECT_EQ(finishedPageAfter, 0);
}

// Closing: the restart page asks nothing; the error page asks, with the
// quit flag up while the question is open; cancelling keeps the program,
// confirming ends it.
TEST_F(MainWindowTest, CloseAsksOnlyWhileAFlowIsBusy)
{
    WriteServerIni("ConfigLoaded=0\r\n");
    // The USB download step that the second run starts sees no fixed drive,
    // so that it never lays out a work folder on the machine's own.
    disktest::VirtualDiskSystem noDrives;
    env_.diskSystem = &noDrives;
    bool flagDuringQuestion = false;
    int answer = 2;
    answers_ = {{kWelcome, L"btn_confirm"}, {kTextDlg, L"", 0, [&](SOUI::ModalDialog& d) {
                                                 flagDuringQuestion = GlobalParamsMgr::Instance().IsQuitConfirming();
                                                 d.End(answer);
                                             }}};
    // The inspect callback ends the dialog itself; the table's End then does
    // nothing more to an ended dialog.
    std::wstring question;
    const int code = Run(L"",
                         {[&] { return Shown() && SawDialog(kWelcome); },
                          [&] {
                              seen_.clear();
                              SelectWork(L"tabctrl_page_online_renew_work", 4);
                              Main()->OnClose();
                              return true;
                          },
                          [&] {
                              const program_test::SeenDialog* d = LastDialog(kTextDlg);
                              question = d ? Joined(d->texts) : L"";
                              EXPECT_FALSE(GlobalParamsMgr::Instance().IsQuitConfirming());
                              seen_.clear();
                              SelectWork(L"tabctrl_page_online_renew_work", 3);
                              Main()->OnClose();
                              return true;
                          }});
    EXPECT_EQ(code, 0);
    EXPECT_FALSE(timedOut_) << "the restart page closes without a question";
    EXPECT_NE(question.find(L"是否关闭软件，停止重装？"), std::wstring::npos) << ov_test::ToUtf8(question);
    EXPECT_TRUE(flagDuringQuestion);
    EXPECT_FALSE(SawDialog(kTextDlg)) << "no question on the restart page";

    // A running USB drive job asks too; confirmed, the program ends and the
    // flag is down again.
    answer = 1;
    flagDuringQuestion = false;
    seen_.clear();
    const int confirmed = Run(L"",
                              {[&] { return Shown() && SawDialog(kWelcome); },
                               [&] {
                                   SelectWork(L"tabctrl_main", 1);
                                   SelectWork(L"tabctrl_page_udisk_renew_work", 1);
                                   Main()->OnClose();
                                   return true;
                               },
                               [] { return false; }});
    EXPECT_EQ(confirmed, 0);
    EXPECT_FALSE(timedOut_) << "the confirmed question ends the program";
    EXPECT_TRUE(flagDuringQuestion);
    EXPECT_FALSE(GlobalParamsMgr::Instance().IsQuitConfirming());
    const program_test::SeenDialog* asked = LastDialog(kTextDlg);
    ASSERT_NE(asked, nullptr);
    EXPECT_NE(Joined(asked->texts).find(L"停止重装不会对当前系统产生影响"), std::wstring::npos);
}

// Cache cleaning: refused on a busy flow and on the toolbox page, nothing
// to clean, and 8 MiB freed from a scratch drive root. The progress dialog
// is left to close itself when its task is done: ended early, the window
// would read the freed bytes before the task has counted them.
TEST_F(MainWindowTest, CacheCleaningAnswers)
{
    WriteServerIni("ConfigLoaded=0\r\n");
    ov_test::ScratchDir drive(L"drive");
    env_.cacheRoots = {drive.Path() + L"\\"};
    std::vector<std::wstring> answersSeen;
    answers_ = {{kWelcome, L"btn_confirm"},
                {kTextDlg, L"", 0,
                 [&](SOUI::ModalDialog& d) {
                     answersSeen.push_back(Joined(d.Texts()));
                     d.Press(L"btn_confirm");
                 }},
                {L"LAYOUT:XML_CLEAN_CACHE_TIP", L"", 0, nullptr, [](SOUI::ModalDialog&) { return false; }}};
    const auto clean = [&](int mainPage, int workPage) {
        return [&, mainPage, workPage] {
            SelectWork(L"tabctrl_main", mainPage);
            SelectWork(L"tabctrl_page_online_renew_work", workPage);
            Main()->OnCommand(0, 666);
            SelectWork(L"tabctrl_page_online_renew_work", 0);
            return true;
        };
    };
    const int code =
        Run(L"",
            {[&] { return Shown() && SawDialog(kWelcome); },
             // Page 2 starts the download step, whose task (with no
             // environment test behind it) ends on its error page. That may
             // come while the refusal is still up, so the page is left to
             // the task until it has shown its end.
             [&] {
                 SelectWork(L"tabctrl_main", 0);
                 SelectWork(L"tabctrl_page_online_renew_work", 2);
                 Main()->OnCommand(0, 666);
                 return true;
             },
             [&] { return Tab(L"tabctrl_page_online_renew_work")->GetCurSel() == 4; }, clean(2, 0), clean(0, 0),
             [&] {
                 CreateDirectoryW((drive.Path() + L"\\$$OVSysRefitTeluroLy$$").c_str(), nullptr);
                 ov_test::WriteFileBytes(drive.Path() + L"\\$$OVSysRefitTeluroLy$$\\x.bin",
                                         std::string(8 * 1024 * 1024, 'x'));
                 return true;
             },
             clean(0, 0), [&] { return Quit(); }},
            60000);
    EXPECT_EQ(code, 0);
    std::vector<std::wstring> results;
    for (const auto& text : answersSeen)
        if (text.find(L"清理缓存将删除") == std::wstring::npos) results.push_back(text);
    ASSERT_EQ(results.size(), 4u);
    EXPECT_NE(results[0].find(L"清理失败，请任务结束后重试！"), std::wstring::npos);
    EXPECT_NE(results[1].find(L"清理失败，请任务结束后重试！"), std::wstring::npos) << "the toolbox page";
    EXPECT_NE(results[2].find(L"暂无可清理的缓存！"), std::wstring::npos) << ov_test::ToUtf8(results[2]);
    EXPECT_NE(results[3].find(L"清理完成，已经释放8.00MB空间！"), std::wstring::npos)
        << ov_test::ToUtf8(Joined(results));
}

// The bottom part's handler with every command it is given noted.
class CommandNotingHandler : public SOUI::ISCtrlPartHandler {
public:
    explicit CommandNotingHandler(SOUI::ISCtrlPartHandler* inner) : inner_(inner) {}
    std::vector<std::pair<UINT, UINT>> commands;  // code, id

    void OnInit(UINT msg, WPARAM wParam, LPARAM lParam) override { inner_->OnInit(msg, wParam, lParam); }
    void OnCommand(UINT code, UINT id, LPARAM lParam) override
    {
        commands.emplace_back(code, id);
        inner_->OnCommand(code, id, lParam);
    }
    LRESULT OnMessage(UINT msg, WPARAM wParam, LPARAM lParam) override
    {
        return inner_->OnMessage(msg, wParam, lParam);
    }
    LRESULT OnCopyData(WPARAM wParam, LPARAM lParam) override { return inner_->OnCopyData(wParam, lParam); }
    void OnTimer(UINT_PTR id) override { inner_->OnTimer(id); }

private:
    SOUI::ISCtrlPartHandler* inner_;
};

// Command 777 inverts EnablePePlus (written as 0 at start-up) and logs it;
// codes other than 0 are left to the parts, and the parts get every
// command, the main window's own too.
TEST_F(MainWindowTest, PePlusSwitchAndCommandCodes)
{
    WriteServerIni("ConfigLoaded=0\r\n");
    answers_ = {{kWelcome, L"btn_confirm"}, {kTextDlg, L"btn_confirm"}};
    bool before = true, after = false, unchanged = false;
    SOUI::SCtrlPart* bottom = nullptr;
    SOUI::ISCtrlPartHandler* original = nullptr;
    std::unique_ptr<CommandNotingHandler> noting;
    std::vector<std::pair<UINT, UINT>> partCommands;
    const int code = Run(L"",
                         {[&] { return Shown() && SawDialog(kWelcome); },
                          [&] {
                              bottom = Main()->FindChildByName2<SOUI::SCtrlPart>(L"part_bottom");
                              if (!bottom || !bottom->GetHandler()) return Quit();
                              original = bottom->GetHandler();
                              noting = std::make_unique<CommandNotingHandler>(original);
                              bottom->SetHandler(noting.get());
                              before = IsEnablePePlus(machine_.Handle());
                              SendMessageW(Main()->m_hWnd, WM_COMMAND, MAKEWPARAM(777, 0), 0);
                              return true;
                          },
                          [&] {
                              after = IsEnablePePlus(machine_.Handle());
                              SendMessageW(Main()->m_hWnd, WM_COMMAND, MAKEWPARAM(777, 1), 0);
                              unchanged = IsEnablePePlus(machine_.Handle()) == after;
                              if (noting) {
                                  partCommands = noting->commands;
                                  bottom->SetHandler(original);
                              }
                              return Quit();
                          }});
    EXPECT_EQ(code, 0);
    EXPECT_FALSE(before) << "start-up writes the missing value as 0";
    EXPECT_TRUE(after);
    EXPECT_TRUE(unchanged) << "a command with code 1 is not the main window's";
    const std::vector<std::pair<UINT, UINT>> expectedCommands = {{0u, 777u}, {1u, 777u}};
    EXPECT_EQ(partCommands, expectedCommands) << "both reach the part";
    EXPECT_NE(ProgramLog().find("注册表开启PE Plus状态: 1"), std::string::npos);
    const program_test::SeenDialog* tip = LastDialog(kTextDlg);
    ASSERT_NE(tip, nullptr);
    EXPECT_NE(Joined(tip->texts).find(L"修复完成，请重新运行重装流程"), std::wstring::npos);
}

// A worker that waits in 0x8006 while the program closes does not hold the
// shutdown: the UI thread answers it while it joins the page's workers.
TEST_F(MainWindowTest, ClosingWhileAWorkerWaitsInASentMessage)
{
    WriteServerIni("ConfigLoaded=0\r\n");
    answers_ = {{kWelcome, L"btn_confirm"}};
    std::atomic<bool> ran{false};
    const DWORD start = GetTickCount();
    const int code =
        Run(L"",
            {[&] { return Shown() && SawDialog(kWelcome); },
             [&] {
                 HWND main = Main()->m_hWnd;
                 Main()->ToolboxPage().Scheduler().Add(task_scheduler::MakeTopTask(
                     "WAITS_IN_SENT_MESSAGE", [main, &ran](const std::shared_ptr<task_scheduler::Context>& context) {
                         // Sent once the shutdown has cancelled the page's tasks,
                         // while it waits to join this worker.
                         std::unique_lock<std::mutex> lock(context->mutex);
                         context->cancelSignal.wait_for(lock, std::chrono::seconds(10),
                                                        [&] { return context->IsCancelled(); });
                         lock.unlock();
                         RunOnMainWindow(main, [&ran] { ran = true; });
                         return 0;
                     }));
                 return Quit();
             }});
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(ran.load());
    EXPECT_LT(GetTickCount() - start, 20000u);
}

}  // namespace

namespace {

// A second start with the same environment ends with 0 within about 3 s and
// brings the first window forward; "/success" while one runs ends with 0
// before any registration. The time runs from the second process's own
// start, not from its creation, which a busy machine can stretch to seconds.
TEST_F(MainWindowTest, SecondStartBringsTheFirstWindowForward)
{
    WriteServerIni("ConfigLoaded=0\r\n");
    answers_ = {{kWelcome, L"btn_confirm"}};
    const ov_test::ScratchDir marks(L"childstart");
    const std::wstring startFile = marks.Join(L"start.txt");
    const auto start = [&](const wchar_t* commandLine, DWORD& exitCode, DWORD& ms) {
        const std::wstring args = L"\"" + env_.programFolder + L"\" \"" + env_.dataFolder + L"\" \"" + env_.mutexName +
            L"\" \"" + env_.windowTitle + L"\" \"" + machine_.SubKey() + L"\" \"" + commandLine + L"\" \"" + startFile +
            L"\"";
        base::UniqueHandle process, thread;
        DeleteFileW(startFile.c_str());
        exitCode = 999;
        ms = ~DWORD{0};
        if (!ov_test::StartBesideTest(L"ui_program_child.exe", args, process, thread)) return;
        // The child's wait for the first window runs while this loop serves
        // it; the bound is for a child that hangs.
        const HANDLE waited = process.get();
        const ULONGLONG deadline = GetTickCount64() + 60000;
        for (ULONGLONG now; (now = GetTickCount64()) < deadline;) {
            const DWORD woke =
                MsgWaitForMultipleObjects(1, &waited, FALSE, static_cast<DWORD>(deadline - now), QS_ALLINPUT);
            if (woke != WAIT_OBJECT_0 + 1) break;
            MSG msg;
            while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
        }
        const ULONGLONG ended = GetTickCount64();
        GetExitCodeProcess(process.get(), &exitCode);
        const std::string begun = ov_test::ReadFileBytes(startFile);
        if (!begun.empty()) ms = static_cast<DWORD>(ended - std::stoull(begun));
    };
    DWORD second = 999, secondMs = 0, success = 999, successMs = 0;
    bool foreground = false;
    const int code = Run(L"",
                         {[&] { return Shown() && SawDialog(kWelcome); },
                          [&] {
                              ShowWindow(Main()->m_hWnd, SW_MINIMIZE);
                              start(L"", second, secondMs);
                              foreground = !IsIconic(Main()->m_hWnd) && IsWindowVisible(Main()->m_hWnd);
                              start(L"/success", success, successMs);
                              return Quit();
                          }},
                         60000);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(second, 0u);
    EXPECT_LT(secondMs, 10000u);
    EXPECT_TRUE(foreground) << "the running window is restored";
    EXPECT_EQ(success, 0u);
    EXPECT_FALSE(RegistryKeyExists(machine_.Handle(), kUninstallRegistryKey)) << "no registration while one runs";
}

// Without config.ini the box offers the download; "下载软件" opens the
// product page; no main window; 0.
TEST_F(MainWindowTest, IncompleteInstallationOffersTheDownload)
{
    DeleteFileW(data_.Join(L"config.ini").c_str());
    env_.services.productPage = "https://127.0.0.1:9/product";
    answers_ = {{L"LAYOUTGLOBAL:XML_TIP", L"btn_ok"}};
    EXPECT_EQ(Run(L"", {}), 0);
    const program_test::SeenDialog* box = LastDialog(L"LAYOUTGLOBAL:XML_TIP");
    ASSERT_NE(box, nullptr);
    EXPECT_NE(Joined(box->texts).find(L"检测到程序不完整，请重新下载安装！"), std::wstring::npos);
    ASSERT_EQ(opened_.size(), 1u);
    EXPECT_EQ(opened_[0], L"https://127.0.0.1:9/product");
}

TEST_F(MainWindowTest, MissingCrashModuleShowsItsBoxAndStartUpGoesOn)
{
    // A run before it in this process keeps its module loaded for good.
    if (GetModuleHandleW(L"catchhelper.dll")) GTEST_SKIP() << "the crash module is loaded in this process already";
    ASSERT_TRUE(DeleteFileW(program_.Join(L"catchhelper.dll").c_str()));
    WriteServerIni("ConfigLoaded=0\r\n");
    answers_ = {{kWelcome, L"btn_confirm"}};
    EXPECT_EQ(Run(L"", {[&] { return Shown() && SawDialog(kWelcome); }, [&] { return Quit(); }}), 0);
    EXPECT_FALSE(timedOut_);
    ASSERT_FALSE(systemBoxes_.empty());
    EXPECT_NE(systemBoxes_[0].find(L"无法加载DLL,catchhelper.dll"), std::wstring::npos);
}

}  // namespace
