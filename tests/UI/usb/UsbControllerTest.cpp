// The USB tab's controller in the running program: each error kind with its
// window, texts and retry target, the links of the error page, the events it
// refuses, the routing of device messages, the media notification and the
// timers, and the order in which it ends its steps.
#include "tests/UI/usb/UsbPageFixture.h"

#include "UI/udisk/UDiskRenewPages.h"
#include "app/StringUtil.h"
#include "kit/controls/STabCtrl.h"
#include "kit/core/SEvents.h"

#include <dbt.h>

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

namespace usb_test {
namespace {

constexpr const wchar_t* kErrorWindows[] = {L"wnd_download_error_workspace", L"wnd_download_error_need_space",
                                            L"wnd_download_error_network", L"wnd_download_error_common"};

class UsbControllerTest : public UsbPageFixture {
protected:
    // The error windows shown now.
    static std::vector<std::wstring> ShownErrorWindows()
    {
        std::vector<std::wstring> shown;
        for (const wchar_t* name : kErrorWindows)
            if (VisibleInPage(name)) shown.push_back(name);
        return shown;
    }
    static SOUI::SWindow* InWindow(const wchar_t* window, const wchar_t* name)
    {
        SOUI::SWindow* w = UsbChild(window);
        return w ? w->FindChildByName(name) : nullptr;
    }
};

TEST_F(UsbControllerTest, EachErrorKindShowsItsWindowAndRetriesToItsPage)
{
    OfferNoImage();
    struct Case {
        int kind;
        std::function<void()> show;
        const wchar_t* window;
        std::vector<std::wstring> texts;  // shown in the window
        const wchar_t* button;            // pressed afterwards
        int pageAfter;
    };
    const std::vector<Case> cases = {
        {1,
         [] { Usb().Download().OnWorkspaceUnavailable(); },
         L"wnd_download_error_workspace",
         {L"重装文件下载：未通过", L"无法设置工作目录",
          L"请保证您有任意一个硬盘分区可用空间大于8.0GB，并确保是NTFS文件系统，关闭BitLocker分区加密", L"建议方案",
          L"查看教程", L"回到首页", L"重试"},
         L"btn_error_retry",
         udisk_renew::kDownloadPage},
        {2,
         [] { Usb().ShowNeedSpaceError(L"D", L"2.50GB"); },
         L"wnd_download_error_need_space",
         {L"重装文件下载：失败", L"剩余磁盘空间不足", L"磁盘（", L"D",
          L":）剩余空间不足！请先清理磁盘，至少需要磁盘剩余", L"2.50GB", L"可用空间。", L"重新检测"},
         L"btn_error_retry",
         udisk_renew::kSelectPage},
        {3,
         [] { Usb().Download().OnNetworkUnavailable(); },
         L"wnd_download_error_network",
         {L"重装文件下载：失败", L"网络未连接，请检查网络配置，并保持网络通畅", L"重试"},
         L"btn_error_retry",
         udisk_renew::kDownloadPage},
        {4,
         [] { Usb().ShowCommonError(L"系统镜像下载失败，请重试"); },
         L"wnd_download_error_common",
         {L"重装文件下载：失败", L"系统镜像下载失败，请重试", L"回到首页"},
         L"btn_error_back_home",
         udisk_renew::kSelectPage},
        // The same kind again shows the same window, with the new text.
        {4,
         [] { Usb().ShowCommonError(L"解析网络数据失败"); },
         L"wnd_download_error_common",
         {L"解析网络数据失败"},
         L"btn_error_back_home",
         udisk_renew::kSelectPage},
    };
    struct Seen {
        int page = -1, kind = -1, pageAfter = -1;
        std::vector<std::wstring> shown;
        std::vector<std::wstring> texts;
        bool retryShown = false;
    };
    std::vector<Seen> seen;
    std::vector<Step> steps = {Started(false), [] { return ShowUsbTab(); }};
    for (const Case& c : cases) {
        steps.push_back([&] {
            // From another page each time, as a step reports it.
            Usb().WorkTab()->SetCurSel(udisk_renew::kSelectPage);
            c.show();
            Seen s;
            s.page = WorkPage();
            s.kind = Usb().Error().Kind();
            s.shown = ShownErrorWindows();
            for (SOUI::SWindow* w = UsbChild(c.window); w; w = nullptr) {
                std::vector<SOUI::SWindow*> open = {w};
                while (!open.empty()) {
                    SOUI::SWindow* at = open.back();
                    open.pop_back();
                    if (at->IsVisible(true) && !at->GetWindowText().IsEmpty())
                        s.texts.push_back(at->GetWindowText().c_str());
                    for (SOUI::SWindow* child = at->GetFirstChild(); child; child = child->GetNextSibling())
                        open.push_back(child);
                }
            }
            SOUI::SWindow* retry = InWindow(c.window, L"btn_error_retry");
            s.retryShown = retry && retry->IsVisible(true);
            if (SOUI::SWindow* button = InWindow(c.window, c.button)) button->FireCommand();
            s.pageAfter = WorkPage();
            seen.push_back(s);
            return true;
        });
    }
    steps.push_back([] {
        PostQuitMessage(0);
        return true;
    });
    EXPECT_EQ(Run(L"", steps), 0);
    EXPECT_FALSE(timedOut_);
    ASSERT_EQ(seen.size(), cases.size());
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        const Seen& s = seen[i];
        SCOPED_TRACE(ov_test::ToUtf8(c.window));
        EXPECT_EQ(s.page, udisk_renew::kErrorPage);
        EXPECT_EQ(s.kind, c.kind);
        EXPECT_EQ(s.shown, std::vector<std::wstring>{c.window});
        for (const std::wstring& text : c.texts)
            EXPECT_NE(std::find(s.texts.begin(), s.texts.end(), text), s.texts.end()) << ov_test::ToUtf8(text);
        EXPECT_EQ(s.retryShown, c.kind != 4) << "the common page has no retry";
        EXPECT_EQ(s.pageAfter, c.pageAfter);
    }
}

// The error page's links open the settings' pages; clicks from outside the
// page and events that are no clicks are left alone.
TEST_F(UsbControllerTest, LinksOpenTheSettingsPagesAndEventsFromElsewhereAreNotTaken)
{
    OfferNoImage();
    bool outside = true, notClick = true;
    EXPECT_EQ(Run(L"",
                  {Started(false),
                   [&] {
                       Usb().Download().OnWorkspaceUnavailable();
                       Click(L"link_udisk_partition_tutorial");
                       Click(L"link_udisk_bitlocker_tutorial");
                       Click(L"btn_ad");
                       // A click on the toolbox page named like a USB button.
                       SOUI::EventCmd click(Main()->FindChildByName(L"btn_navigation_toolbox"));
                       click.nameFrom = L"btn_error_retry";
                       outside = Usb().HandleEvent(&click);
                       SOUI::EventTabSelChanged change(UsbChild(L"btn_error_retry"));
                       change.nameFrom = L"btn_error_retry";
                       notClick = Usb().HandleEvent(&change);
                       PostQuitMessage(0);
                       return true;
                   }}),
              0);
    EXPECT_FALSE(outside);
    EXPECT_FALSE(notClick);
    const std::wstring tutorial = Utf8ToWide(env_.services.tutorialPage);
    const std::wstring product = Utf8ToWide(env_.services.productPage);
    ASSERT_FALSE(tutorial.empty());
    EXPECT_EQ(opened_, (std::vector<std::wstring>{tutorial, tutorial, product}));
}

// Device messages and the media notification are handled with result 0,
// whatever their kind; timer 56 is not marked handled, timer 59 is; other
// messages are left to the main window. A controller without its page
// handles no timer.
TEST_F(UsbControllerTest, DeviceMessagesAndTimersAreRouted)
{
    OfferNoImage();
    std::vector<std::pair<BOOL, LRESULT>> results;
    EXPECT_EQ(Run(L"",
                  {Started(false), DrivesListed(0),
                   [&] {
                       const HWND main = Main()->m_hWnd;
                       const auto route = [&](UINT msg, WPARAM wParam) {
                           LRESULT result = 77;
                           const BOOL handled = Usb().HandleMessage(main, msg, wParam, 0, result);
                           results.push_back({handled, handled ? result : -1});
                       };
                       for (WPARAM event : {WPARAM(DBT_DEVNODES_CHANGED), WPARAM(DBT_DEVICEARRIVAL),
                                            WPARAM(DBT_DEVICEREMOVECOMPLETE), WPARAM(DBT_CUSTOMEVENT), WPARAM(0x1234)})
                           route(WM_DEVICECHANGE, event);
                       route(udisk_renew::kMediaChangedMessage, 0);
                       route(WM_TIMER, udisk_renew::kDriveRefreshTimerId);
                       route(WM_TIMER, udisk_renew::kDownloadTimerId);
                       route(WM_USER + 5, 0);
                       UDiskRenewHandler unbound;
                       LRESULT result = 77;
                       results.push_back(
                           {unbound.HandleMessage(main, WM_TIMER, udisk_renew::kDriveRefreshTimerId, 0, result), -1});
                       PostQuitMessage(0);
                       return true;
                   }}),
              0);
    const std::vector<std::pair<BOOL, LRESULT>> expected = {{TRUE, 0},   {TRUE, 0},  {TRUE, 0},   {TRUE, 0},
                                                            {TRUE, 0},   {TRUE, 0},  {FALSE, -1}, {TRUE, 0},
                                                            {FALSE, -1}, {FALSE, -1}};
    EXPECT_EQ(results, expected);
}

// The controller ends its steps in the order they depend on each other:
// the make's tasks, which read the download's paths and the drive page's
// drive, then the download's, which read the drive page's choice, then the
// drive page's; none outlives the controller.
TEST(UsbControllerEnd, TheMakeEndsFirstThenTheDownloadThenTheDrivePage)
{
    std::mutex lock;
    std::vector<std::string> ended;
    std::atomic<int> running{0};
    const auto until = [&](const char* name) {
        return [&, name](const std::shared_ptr<task_scheduler::Context>& context) {
            ++running;
            while (!context->IsCancelled()) Sleep(1);
            std::lock_guard<std::mutex> guard(lock);
            ended.push_back(name);
            return 0;
        };
    };
    {
        UDiskRenewHandler page;
        page.SelectWork().Scheduler().Post(until("drive page"));
        page.Download().Scheduler().Post(until("download"));
        page.StartRenew().Scheduler().Post(until("make"));
        for (int i = 0; i < 10000 && running.load() < 3; ++i) Sleep(1);
        ASSERT_EQ(running.load(), 3);
    }
    EXPECT_EQ(ended, (std::vector<std::string>{"make", "download", "drive page"}));
}

}  // namespace
}  // namespace usb_test
