// The online tab's controller in the running program: the error pages by
// code (window, texts, retry target, back), the codes the generic setter
// refuses, the timers it hands on, the return to the tab, and the error
// page's video advert against the service emulator (made once, its size
// answer, its fallback button) with the tutorial links.
#include "tests/UI/program/ProgramFixture.h"
#include "tests/UI/program/OnlinePageSupport.h"

#include "UI/modules/BLLWkeWebAd.h"
#include "app/ServiceSettings.h"
#include "tests/service/TestService.h"

#include <functional>

namespace {

using namespace online_test;
namespace svc = test_service;

// SetUp puts this key into answers_ with btn_confirm as its reply, so the tests need no step of
// their own for that layout.
constexpr wchar_t kWelcome[] = L"LAYOUT:XML_DLG_WELCOME";

// One name for each row of the case table in the first test, in the same order. ShownErrorWindows
// looks only at these names, so an error window left out here could stay visible beside another
// without failing the one-at-a-time check.
const wchar_t* const kErrorWindows[] = {
    L"wnd_env_error_workspace",
    L"wnd_env_error_sys_drive_space",
    L"wnd_env_error_removable_device",
    L"wnd_env_error_necessary_tools",
    L"wnd_env_error_no_network",
    L"wnd_env_error_cancel",
    L"wnd_env_error_sys_drive_total_space",
    L"wnd_env_error_common",
    L"wnd_download_error_need_space",
    L"wnd_download_error_network",
    L"wnd_download_error_common",
};

// The error windows shown now, by name.
std::vector<std::wstring> ShownErrorWindows()
{
    // Names come out in the order of kErrorWindows. The tests compare the whole vector with a
    // one-element list, which proves both that the wanted window is visible and that no other
    // listed one is.
    std::vector<std::wstring> shown;
    // A name that Child does not find is skipped like a hidden window. IsVisible(false) reads the
    // window's own flag and ignores its parents, so a window left on by mistake counts even when
    // the page around it is not in front.
    for (const wchar_t* name : kErrorWindows)
        if (SOUI::SWindow* w = Child(name); w && w->IsVisible(false)) shown.push_back(name);
    return shown;
}

// Gives the bare letter of the drive Windows is on, so C:\Windows yields "C". The colon or the
// word after the letter belongs to the expected texts, where it stands in the next segment.
std::wstring SystemDrive()
{
    // Filled with zeros so that windows[0] has a defined value even if the call below writes
    // nothing.
    wchar_t windows[MAX_PATH] = {};
    GetWindowsDirectoryW(windows, MAX_PATH);
    return std::wstring(1, windows[0]);
}

class OnlineControllerTest : public program_test::ProgramFixture {
protected:
    // The base class goes first because program_ is used right after it. The emulator is reset
    // before the test body, so a fault set by a test with svc::Fault comes after the reset.
    void SetUp() override
    {
        ProgramFixture::SetUp();
        svc::Reset();
        const std::wstring ini = program_.Join(L"service.ini");
        // A failed write ends SetUp here, and googletest then skips the test body but still runs
        // TearDown. Without the stop, the settings would be loaded from a file that is not there.
        ASSERT_TRUE(ov_test::WriteFileBytes(ini, svc::ServiceIniText()));
        // The settings pass through the same ini loader instead of being filled in by hand. They
        // are only held in env_ at this point, so a test can still change single fields before it
        // calls Run, as the advert tests do.
        env_.services = LoadServiceSettingsFile(ini);
        answers_ = {{kWelcome, L"btn_confirm"}};
    }
    void TearDown() override
    {
        // The settings are set through a free function and so do not go away with the fixture
        // object. The defaults are put back to keep the emulator's values from reaching a later
        // test.
        SetServiceSettings(DefaultServiceSettings());
        ProgramFixture::TearDown();
    }
};

// Each code shows its own window alone on page 4, with its texts; the retry
// button goes where the code says, back always to the selection.
TEST_F(OnlineControllerTest, EachCodeShowsItsWindowAloneWithItsTextsAndTargets)
{
    // Codes 1 and 2 name the system drive in their texts, so the expected strings are built from
    // the machine's own letter and not from a fixed C.
    const std::wstring c = SystemDrive();
    const std::wstring envHead = L"重装环境检测：未通过|";
    // The call to make is stored as a function because the codes have different entrances. Codes 1
    // to 5, 7 and 11 go through ShowError, 8 goes straight to ShowErrorWindow, and 9, 10 and 12
    // have calls that carry their own text.
    const struct Case {
        int code;
        std::function<void()> show;
        const wchar_t* window;
        // The visible texts joined with "|". A part filled in at run time is a segment of its own:
        // ShowNeedSpaceError with D and 12.50GB must give "磁盘（|D|:）", and later "|12.50GB|".
        std::wstring texts;
        int retryPage;  // -1: the window has no retry button
    } cases[] = {
        {1, [] { Online().Main().ShowError(1); }, L"wnd_env_error_workspace",
         envHead + L"无法设置工作目录|请保证除|" + c +
             L"|盘外，您有一个硬盘分区可用空间大于8.0GB，并确保是NTFS文件系统，关闭BitLocker分区加密|建议方案|"
             L"可按照教程提供的方法，手动进行分区|查看教程|，关闭BitLocker|查看教程|回到首页|重新检测",
         1},
        {2, [] { Online().Main().ShowError(2); }, L"wnd_env_error_sys_drive_space",
         envHead + L"剩余磁盘空间不足|磁盘（|" + c +
             L"|:）剩余空间不足！请先清理磁盘，至少需要磁盘剩余|1GB|可用空间。|回到首页|重新检测",
         1},
        {3, [] { Online().Main().ShowError(3); }, L"wnd_env_error_removable_device",
         envHead + L"当前系统已插入外置硬盘/U盘|请拨出当前系统已插入的外置硬盘/U盘,否则导致重装失败|回到首页|重新检测",
         1},
        {4, [] { Online().Main().ShowError(4); }, L"wnd_env_error_necessary_tools",
         envHead + L"检测到系统缺少必要工具|当前系统暂时无法使用重装工具|回到首页", -1},
        {5, [] { Online().Main().ShowError(5); }, L"wnd_env_error_no_network",
         envHead + L"网络未连接,请检查网络配置,并保持网络通畅|回到首页|重新检测", 1},
        {7, [] { Online().Main().ShowError(7); }, L"wnd_env_error_cancel",
         envHead + L"取消重装|您选择了取消重装系统|回到首页", -1},
        {8, [] { Online().Main().Error().ShowErrorWindow(8); }, L"wnd_env_error_sys_drive_total_space",
         envHead + L"当前系统盘容量为：|，无法进行系统重装，最小系统盘需求为|49GB|建议更换重装系统为win10|回到首页",
         -1},
        {9, [] { Online().ShowEnvCommonError(L"无法创建工作目录：拒绝访问"); }, L"wnd_env_error_common",
         envHead + L"无法创建工作目录：拒绝访问|回到首页", -1},
        {10, [] { Online().ShowNeedSpaceError(L"D", L"12.50GB"); }, L"wnd_download_error_need_space",
         L"重装文件下载：未通过|剩余磁盘空间不足|磁盘（|D|:）剩余空间不足！请先清理磁盘，至少需要磁盘剩余|12.50GB|"
         L"可用空间。|回到首页|重新检测",
         2},
        {11, [] { Online().Main().ShowError(11); }, L"wnd_download_error_network",
         L"重装文件下载：失败|网络未连接，请检查网络配置，并保持网络通畅|回到首页|重试", 2},
        {12, [] { Online().ShowDownloadCommonError(L"镜像文件校验失败"); }, L"wnd_download_error_common",
         L"重装文件下载：失败|镜像文件校验失败|回到首页", -1},
    };
    // What one case left behind, kept as numbers and strings because the checks run after Run has
    // returned. The -1 defaults match no expected page, status or code, so a value that was needed
    // but not recorded fails. Only the last entry gets afterBack.
    struct Seen {
        int page = -1, code = -1, afterNoMoveRetry = -1, afterBack = -1, status = -1;
        std::vector<std::wstring> windows;
        std::wstring texts;
        bool retryButton = false;
    };
    std::vector<Seen> seen;
    // The steps run in order inside the program. A step that returns false is tried again, which
    // is how Ready() waits for the start, and the last one ends the run through Quit().
    const int code = Run(L"",
                         {[] { return Ready(); },
                          [&] {
                              // Status page 2 stays while errors come and go.
                              SelectTab(L"tabctrl_page_online_renew_status", 2);
                              // The cases share one run on purpose: each call must hide the window
                              // the case before it left open, which a fresh program per case would
                              // not show.
                              for (const Case& k : cases) {
                                  Seen s;
                                  k.show();
                                  s.page = WorkPage();
                                  s.code = Online().Main().Error().Code();
                                  s.windows = ShownErrorWindows();
                                  SOUI::SWindow* window = Child(k.window);
                                  s.texts = VisibleTexts(window);
                                  // Asks whether the button exists in the window, not whether it
                                  // is visible. Windows with retryPage -1 must not have one.
                                  s.retryButton = ChildOf(window, L"btn_error_retry") != nullptr;
                                  // Codes 4, 7, 8, 9 and 12 have no retry button, so the click
                                  // goes to the one in the hidden window of code 1. With code 4
                                  // stored the page must stay 4; had the button followed its own
                                  // window, it would go to 1.
                                  if (k.retryPage < 0) {
                                      // A retry from another window follows the stored code: no move.
                                      ClickIn(Child(L"wnd_env_error_workspace"), L"btn_error_retry");
                                      s.afterNoMoveRetry = WorkPage();
                                  }
                                  // Read after the extra retry click, so the check covers both the
                                  // error display and that click.
                                  s.status = TabPage(L"tabctrl_page_online_renew_status");
                                  seen.push_back(s);
                              }
                              // Back from the last window goes to the selection.
                              ClickIn(Child(L"wnd_download_error_common"), L"btn_error_back_home");
                              // Going back leaves page 4, so it is done once, after the loop, and
                              // stored in the last entry, the one for code 12.
                              seen.back().afterBack = WorkPage();
                              return Quit();
                          }});
    EXPECT_EQ(code, 0);
    EXPECT_FALSE(timedOut_);
    // The loop below runs over seen, not over cases. If the run stopped early, the missing cases
    // would go unchecked without this stop.
    ASSERT_EQ(seen.size(), std::size(cases));
    for (size_t i = 0; i < seen.size(); ++i) {
        const Case& k = cases[i];
        const Seen& s = seen[i];
        SCOPED_TRACE(k.code);
        EXPECT_EQ(s.page, 4);
        EXPECT_EQ(s.code, k.code);
        EXPECT_EQ(s.windows, std::vector<std::wstring>{k.window}) << "one error window at a time";
        EXPECT_EQ(s.texts, k.texts);
        EXPECT_EQ(s.retryButton, k.retryPage >= 0);
        // Checks the code-to-page table directly, which also covers the codes whose own button is
        // not clicked here: 10 must give 2, and 12 must give -1.
        EXPECT_EQ(OnlineRenewErrorHandler::RetryPageOf(k.code), k.retryPage);
        if (k.retryPage < 0) {
            EXPECT_EQ(s.afterNoMoveRetry, 4);
        }
        EXPECT_EQ(s.status, 2) << "an error leaves the status strip where it was";
    }
    EXPECT_EQ(seen.back().afterBack, 0);
}

// The retry targets, clicked: the environment test again for codes 1, 2, 3
// and 5, the download again for 10 and 11; back from any window to page 0.
TEST_F(OnlineControllerTest, RetryAndBackMoveTheWorkTab)
{
    const struct {
        int code;
        const wchar_t* window;
        const wchar_t* button;
        int page;
    } cases[] = {
        {1, L"wnd_env_error_workspace", L"btn_error_retry", 1},
        {5, L"wnd_env_error_no_network", L"btn_error_retry", 1},
        {11, L"wnd_download_error_network", L"btn_error_retry", 2},
        {4, L"wnd_env_error_necessary_tools", L"btn_error_back_home", 0},
    };
    // A new program for each row, since the click moves the work tab away from the error page.
    // Each row therefore starts from the same state.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        // Starts at -1, which is no page in the table, so a run that never gets to its second step
        // fails the comparison.
        int page = -1;
        const int code = Run(L"",
                             {[] { return Ready(); },
                              [&] {
                                  Online().Main().ShowError(c.code);
                                  ClickIn(Child(c.window), c.button);
                                  // Read in the same step as the click, so it is the page the
                                  // click itself led to. For code 1 the tab goes from 4 to 1, and
                                  // for code 4 the back button takes it from 4 to 0.
                                  page = WorkPage();
                                  return Quit();
                              }});
        EXPECT_EQ(code, 0);
        EXPECT_EQ(page, c.page);
    }
}

// Codes without a generic window (6, 8, 12 and those outside 1..12) change
// nothing: neither the page nor the window shown nor the stored code.
TEST_F(OnlineControllerTest, TheGenericSetterRefusesOtherCodes)
{
    struct Seen {
        int page, code;
        std::vector<std::wstring> windows;
    };
    std::vector<Seen> seen;
    const int code = Run(L"",
                         {[] { return Ready(); },
                          [&] {
                              // First round, on a program that has shown no error yet. Codes 8 and
                              // 12 do have windows but are reached by other calls, while 0, 13 and
                              // -1 lie just outside the range at either end.
                              for (int refused : {6, 8, 12, 0, 13, -1}) {
                                  Online().Main().ShowError(refused);
                                  seen.push_back({WorkPage(), Online().Main().Error().Code(), ShownErrorWindows()});
                              }
                              // Second round, with a real error in place. A setter that cleared
                              // the state on a refused code would pass the first round, where
                              // everything is still at zero, but would lose page 4 and code 3
                              // here.
                              Online().Main().ShowError(3);
                              for (int refused : {6, 8, 12}) {
                                  Online().Main().ShowError(refused);
                                  seen.push_back({WorkPage(), Online().Main().Error().Code(), ShownErrorWindows()});
                              }
                              return Quit();
                          }});
    EXPECT_EQ(code, 0);
    // Six entries from the first round and three from the second. The loops below index by these
    // fixed positions, so the count has to hold before they run.
    ASSERT_EQ(seen.size(), 9u);
    for (size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(seen[i].page, 0) << i;
        EXPECT_EQ(seen[i].code, 0) << i;
        EXPECT_TRUE(seen[i].windows.empty()) << i;
    }
    for (size_t i = 6; i < 9; ++i) {
        EXPECT_EQ(seen[i].page, 4) << i;
        EXPECT_EQ(seen[i].code, 3) << i;
        EXPECT_EQ(seen[i].windows, std::vector<std::wstring>{L"wnd_env_error_removable_device"}) << i;
    }
}

// The main window's timers: 50 goes to the environment test, 58 to the
// download, no other id is taken by either.
TEST_F(OnlineControllerTest, TimersReachOnlyTheirSteps)
{
    std::vector<int> taken;
    std::vector<int> envTest, download;
    const int code =
        Run(L"",
            {[] { return Ready(); },
             [&] {
                 // The two ids that are taken come first, so the expected lists have their ones at
                 // index 0 and 1. Each id is sent through the controller and then to both steps
                 // directly, which shows which of the two accepted it.
                 for (UINT_PTR id : {50, 58, 51, 55, 56, 59, 60, 61, 63}) {
                     LRESULT result = 1;
                     taken.push_back(Online().HandleMessage(Main()->m_hWnd, WM_TIMER, id, 0, result) ? 1 : 0);
                     envTest.push_back(Online().GetEnvTestHandler().OnTimer(id) ? 1 : 0);
                     download.push_back(Online().Main().Download().OnTimer(id) ? 1 : 0);
                 }
                 LRESULT result = 0;
                 // The same number 50 in a message that is not WM_TIMER. It adds a tenth entry to
                 // taken, which must be 0: the id alone is not enough.
                 taken.push_back(Online().HandleMessage(Main()->m_hWnd, WM_USER, 50, 0, result));
                 return Quit();
             }});
    EXPECT_EQ(code, 0);
    EXPECT_EQ(taken, (std::vector<int>{1, 1, 0, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(envTest, (std::vector<int>{1, 0, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(download, (std::vector<int>{0, 1, 0, 0, 0, 0, 0, 0, 0}));
}

// Back on the online tab the work area is in front again, and the work tab
// stays on its page.
TEST_F(OnlineControllerTest, ReturningToTheTabShowsTheWorkArea)
{
    std::vector<int> root, work;
    const int code = Run(L"",
                         {[] { return Ready(); },
                          [&] {
                              root.push_back(TabPage(L"tabctrl_page_online_renew_root"));
                              // Moves the root tab off the work area first. Without this it would
                              // still be on 1 from the start, and the later reading would prove
                              // nothing.
                              SelectTab(L"tabctrl_page_online_renew_root", 0);
                              return Click(L"btn_navigation_udisk_renew");
                          },
                          [&] { return Click(L"btn_navigation_online_renew"); },
                          [&] {
                              root.push_back(TabPage(L"tabctrl_page_online_renew_root"));
                              work.push_back(WorkPage());
                              // The main tab switched by code, with the flow on page 4.
                              Online().Main().ShowError(7);
                              // The same check by another way: the main tab is switched by code
                              // and not by the navigation buttons. It goes to page 2 before 0, so
                              // that selecting 0 is a real change of page.
                              SelectTab(L"tabctrl_page_online_renew_root", 0);
                              SelectTab(L"tabctrl_main", 2);
                              SelectTab(L"tabctrl_main", 0);
                              root.push_back(TabPage(L"tabctrl_page_online_renew_root"));
                              work.push_back(WorkPage());
                              return Quit();
                          }});
    EXPECT_EQ(code, 0);
    EXPECT_EQ(root, (std::vector<int>{1, 1, 1}));
    // Only two entries, as the work page is not read before the first return. It is 0 while no
    // error is shown and 4 after code 7, so coming back resets neither.
    EXPECT_EQ(work, (std::vector<int>{0, 4}));
}

// The video advert of code 2: one panel and one page request however often
// the code comes; the size answer; a page that fails leaves the fallback
// button, whose click opens the product page; the tutorial links open the
// tutorial page.
TEST_F(OnlineControllerTest, TheVideoAdvertIsMadeOnceAndFallsBackToItsButton)
{
    // The web engine's stand-in fetches over plain HTTP only.
    env_.services.webService = svc::ServiceBase("web");
    env_.services.productPage = "https://127.0.0.1:9/product";
    env_.services.tutorialPage = "https://127.0.0.1:9/tutorial";
    // Set before Run because the first ShowError(2) already asks for the advert page. The 500
    // answer makes the load fail, and only then can the step that waits for btn_ad succeed.
    svc::Fault("video_ad", {{"kind", "status"}, {"status", 500}, {"times", 0}});
    std::wstring sizeBefore, sizeAfter;
    const CBLLWkeWebAd* first = nullptr;
    const CBLLWkeWebAd* second = nullptr;
    const int code =
        Run(L"",
            {[] { return Ready(); },
             [&] {
                 // Taken before any error has been shown, so there is no need of a panel to build
                 // the size answer. It must be the same text once the panel exists.
                 sizeBefore = Online().Main().Error().BuildAdSizeJson();
                 Online().Main().ShowError(2);
                 first = Online().Main().Error().AdPanel();
                 sizeAfter = Online().Main().Error().BuildAdSizeJson();
                 return true;
             },
             [] {
                 // IsVisible(true) includes the parents, so this waits until the button can really
                 // be seen. It stays false until the failed load has been handled.
                 SOUI::SWindow* button = ChildOf(Child(L"wnd_env_error_sys_drive_space"), L"btn_ad");
                 return button && button->IsVisible(true);
             },
             [&] {
                 // Checks the view's own flag, so it must be hidden itself and not merely sit in a
                 // hidden window. This is an EXPECT because a googletest ASSERT returns without a
                 // value and cannot be used in a step that returns bool.
                 EXPECT_FALSE(ChildOf(Child(L"wnd_env_error_sys_drive_space"), L"ui_ad")->IsVisible(false));
                 // Another error comes in between so that the second ShowError(2) has to open its
                 // window anew. A panel made per opening would then show as a different pointer
                 // and a second request.
                 Online().Main().ShowError(5);
                 Online().Main().ShowError(2);
                 second = Online().Main().Error().AdPanel();
                 ClickIn(Child(L"wnd_env_error_sys_drive_space"), L"btn_ad");
                 Online().Main().ShowError(1);
                 ClickIn(Child(L"wnd_env_error_workspace"), L"link_tutorial");
                 return Quit();
             }});
    EXPECT_EQ(code, 0);
    EXPECT_FALSE(timedOut_);
    EXPECT_EQ(sizeBefore, L"{\"width\": 790, \"height\": 180, \"index\": 2 }");
    EXPECT_EQ(sizeAfter, L"{\"width\": 790, \"height\": 180, \"index\": 2 }");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first, second) << "the panel is made once";
    const std::vector<nlohmann::json> requests = svc::RequestsForRoute("video_ad");
    // Code 2 was shown twice, yet one request is expected. The stop also protects requests[0]
    // below from an empty list.
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].value("verdict", ""), "ok") << requests[0].dump();
    const nlohmann::json query = svc::QueryOf(requests[0]);
    EXPECT_EQ(query.value("dev", ""), "soui");
    EXPECT_EQ(query.value("theme", ""), "default");
    // In the order of the clicks: btn_ad in the window of code 2, then link_tutorial in the window
    // of code 1.
    EXPECT_EQ(opened_, (std::vector<std::wstring>{L"https://127.0.0.1:9/product", L"https://127.0.0.1:9/tutorial"}));
}

}  // namespace

namespace {

// A page that loads takes the advert area: the view shows, the button not.
TEST_F(OnlineControllerTest, ALoadedVideoAdvertShowsInItsView)
{
    env_.services.webService = svc::ServiceBase("web");
    // Starts as true, so the final check fails if the step that reads the button is never reached.
    bool buttonShown = true;
    const int code = Run(L"",
                         {[] { return Ready(); },
                          [] {
                              Online().Main().ShowError(2);
                              return true;
                          },
                          [] {
                              // The panel may still be null when this is polled. A load that does
                              // not end with the value 1 leaves the step waiting, and the run then
                              // shows up through timedOut_.
                              const CBLLWkeWebAd* panel = Online().Main().Error().AdPanel();
                              return panel && panel->Loaded() == 1;
                          },
                          [&] {
                              SOUI::SWindow* window = Child(L"wnd_env_error_sys_drive_space");
                              EXPECT_TRUE(ChildOf(window, L"ui_ad")->IsVisible(true));
                              // Reads the button's own flag while the view above is checked
                              // together with its parents: the view must really be seen, and the
                              // button must be off by itself.
                              buttonShown = ChildOf(window, L"btn_ad")->IsVisible(false);
                              return Quit();
                          }});
    EXPECT_EQ(code, 0);
    EXPECT_FALSE(timedOut_);
    EXPECT_FALSE(buttonShown);
}

}  // namespace
