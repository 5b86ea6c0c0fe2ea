// The online tab's download step in the running program: its two rows on
// timer 58, the error page each failure of the download core leads to (and
// none once the task is cancelled), and a run that ends on one of them.
#include "tests/UI/program/ProgramFixture.h"
#include "tests/UI/program/OnlinePageSupport.h"

#include "UI/online/OnlineRenewDownloadHandler.h"
#include "UI/online/OnlineRenewPages.h"
#include "app/PathUtil.h"
#include "app/ServiceSettings.h"
#include "kit/controls/SProgress.h"
#include "tests/service/TestService.h"

#include <atomic>
#include <memory>
#include <thread>

namespace {

using namespace online_test;
namespace svc = test_service;

constexpr wchar_t kWelcome[] = L"LAYOUT:XML_DLG_WELCOME";

// Looks the handler up anew on each call instead of keeping it, because every Run brings up the
// program again. Use it only inside steps, while the program runs.
OnlineRenewDownloadHandler& Download()
{
    return Online().Main().Download();
}

// Searches below the download page only. An unknown name gives nullptr, which the helpers below
// handle.
SOUI::SWindow* InPage(const wchar_t* name)
{
    return ChildOf(Child(L"page_online_renew_download"), name);
}

// A missing window counts as not shown, so a false alone does not prove that the name is right. In
// the timer test each of the four names is also expected to be shown at least once. The page
// itself need not be in front, as only the window's own flag is read.
bool Shown(const wchar_t* name)
{
    SOUI::SWindow* w = InPage(name);
    return w && w->IsVisible(false);
}

int BarValue(const wchar_t* name)
{
    // The cast is not checked at run time, so the name must be that of an SProgress. A bar that is
    // not found gives -1, which no expected percentage equals.
    auto* bar = static_cast<SOUI::SProgress*>(InPage(name));
    return bar ? bar->GetValue() : -1;
}

class OnlineDownloadTest : public program_test::ProgramFixture {
protected:
    // The ini is written and read back through the loader, and the result waits in env_ until Run.
    // A failed write ends SetUp, and the test body is then skipped.
    void SetUp() override
    {
        ProgramFixture::SetUp();
        svc::Reset();
        const std::wstring ini = program_.Join(L"service.ini");
        ASSERT_TRUE(ov_test::WriteFileBytes(ini, svc::ServiceIniText()));
        env_.services = LoadServiceSettingsFile(ini);
        answers_ = {{kWelcome, L"btn_confirm"}};
    }
    void TearDown() override
    {
        // Puts the default settings back, since they are set through a free function and do not
        // end with the fixture.
        SetServiceSettings(DefaultServiceSettings());
        ProgramFixture::TearDown();
    }
};

// Timer 58 shows the counters: the file row's sign turns into its tick at
// 100, the system row's only once the file row is done; the bars and the
// four numbers follow; the step takes timer 58 and no other.
TEST_F(OnlineDownloadTest, TimerShowsTheTwoRowsFromTheCounters)
{
    // The rows run in this order in one program, so each also checks what the one before it left.
    // The file sign shown at 40 must be gone at 100, and the system sign shown at 60 must give way
    // to its tick at 100.
    const struct Case {
        int file, system, fileCount, systemCount;
        bool fileSign, fileTick, systemSign, systemTick;
    } cases[] = {
        {40, 0, 1, 0, true, false, false, false},  // the system row keeps what it had
        {100, 60, 3, 0, false, true, true, false},
        {100, 100, 3, 1, false, true, false, true},
    };
    struct Seen {
        bool fileSign, fileTick, systemSign, systemTick;
        int fileBar, systemBar;
        std::wstring texts;
    };
    std::vector<Seen> seen;
    // Starts as TRUE so that the final EXPECT_FALSE fails if the call is never made.
    BOOL otherTimer = TRUE;
    const int code =
        Run(L"",
            {[] { return Ready(); },
             [&] {
                 // A reference to the handler's live counters. The test writes them as a download
                 // would, with no download running, and the timer message then shows them.
                 DownloadCounters& counters = Download().Counters();
                 for (const Case& c : cases) {
                     counters.filePercent = c.file;
                     counters.systemPercent = c.system;
                     counters.fileCount = c.fileCount;
                     counters.systemCount = c.systemCount;
                     LRESULT result = 0;
                     // The message is handed over directly rather than waiting for a real timer,
                     // so the display is up to date when the next statement reads it.
                     Online().HandleMessage(Main()->m_hWnd, WM_TIMER, online_renew::kDownloadTimerId, 0, result);
                     seen.push_back({Shown(L"textanimate_download_file"), Shown(L"icon_success_download_file"),
                                     Shown(L"textanimate_download_system"), Shown(L"icon_success_download_system"),
                                     BarValue(L"pg_download_file"), BarValue(L"pg_download_system"),
                                     TextOf(InPage(L"text_download_file_percent")) + L"|" +
                                         TextOf(InPage(L"text_download_system_percent")) + L"|" +
                                         TextOf(InPage(L"text_download_file_count")) + L"|" +
                                         TextOf(InPage(L"text_download_system_count"))});
                 }
                 otherTimer = Download().OnTimer(online_renew::kEnvTestTimerId);
                 return Quit();
             }});
    EXPECT_EQ(code, 0);
    ASSERT_EQ(seen.size(), std::size(cases));
    for (size_t i = 0; i < seen.size(); ++i) {
        const Case& c = cases[i];
        const Seen& s = seen[i];
        SCOPED_TRACE(i);
        EXPECT_EQ(s.fileSign, c.fileSign);
        EXPECT_EQ(s.fileTick, c.fileTick);
        EXPECT_EQ(s.systemSign, c.systemSign);
        EXPECT_EQ(s.systemTick, c.systemTick);
        EXPECT_EQ(s.fileBar, c.file);
        EXPECT_EQ(s.systemBar, c.system);
        // The four numbers in the order they were read: file percent, system percent, file count,
        // system count. The second case must give "100|60|3|0".
        EXPECT_EQ(s.texts,
                  std::to_wstring(c.file) + L"|" + std::to_wstring(c.system) + L"|" + std::to_wstring(c.fileCount) +
                      L"|" + std::to_wstring(c.systemCount));
    }
    EXPECT_FALSE(otherTimer);
}

// Each failure of the core shows its page from the task's worker; once the
// task is cancelled nothing is shown.
TEST_F(OnlineDownloadTest, EachFailureShowsItsErrorPage)
{
    // Only the lack of space needs a drive and a size in its report; the other failures give just
    // their kind. The last row repeats kResourceDownload with the task cancelled, so its empty
    // result comes from the cancel and not from the kind of failure.
    const struct Case {
        DownloadFailureReport report;
        bool cancelled;
        const wchar_t* window;  // nullptr: nothing shown
        std::wstring texts;
    } cases[] = {
        {{DownloadFailure::kNeedSpace, L'D', L"1.25GB"},
         false,
         L"wnd_download_error_need_space",
         L"重装文件下载：未通过|剩余磁盘空间不足|磁盘（|D|:）剩余空间不足！请先清理磁盘，至少需要磁盘剩余|1.25GB|"
         L"可用空间。|回到首页|重新检测"},
        {{DownloadFailure::kNetworkUnavailable},
         false,
         L"wnd_download_error_network",
         L"重装文件下载：失败|网络未连接，请检查网络配置，并保持网络通畅|回到首页|重试"},
        {{DownloadFailure::kResourceFileCreate},
         false,
         L"wnd_download_error_common",
         L"重装文件下载：失败|必要文件下载失败，无法创建该文件|回到首页"},
        {{DownloadFailure::kResourceDownload},
         false,
         L"wnd_download_error_common",
         L"重装文件下载：失败|必要文件下载失败，请重试|回到首页"},
        {{DownloadFailure::kImageFileCreate},
         false,
         L"wnd_download_error_common",
         L"重装文件下载：失败|系统镜像文件下载失败，无法创建该文件|回到首页"},
        {{DownloadFailure::kImageDownload},
         false,
         L"wnd_download_error_common",
         L"重装文件下载：失败|系统镜像下载失败，请重试|回到首页"},
        {{DownloadFailure::kException},
         false,
         L"wnd_download_error_common",
         L"重装文件下载：失败|资源下载失败，请重试！|回到首页"},
        {{DownloadFailure::kResourceDownload}, true, nullptr, L""},
    };
    // A new program per case. The cancelled one needs this, since its expected page 0 holds only
    // if no earlier error has moved the tab.
    for (const Case& c : cases) {
        SCOPED_TRACE(ov_test::ToUtf8(c.window ? c.window : L"cancelled"));
        std::unique_ptr<std::thread> worker;
        // Written by the worker and read by a step on the UI thread, hence atomic. The worker sets
        // it after ReportFailure has returned, so once it is true the page has been dealt with.
        std::atomic<bool> reported{false};
        int page = -1;
        std::wstring texts;
        const int code = Run(L"",
                             {[] { return Ready(); },
                              [&] {
                                  auto context = std::make_shared<task_scheduler::Context>();
                                  // Set before the thread starts, so the worker sees the cancel
                                  // from its first look. The thread captures the shared pointer by
                                  // value and so keeps the context alive by itself.
                                  if (c.cancelled) context->cancel = 1;
                                  // The worker waits for the UI thread, which these steps leave free.
                                  worker = std::make_unique<std::thread>([&, context] {
                                      OnlineRenewDownloadHandler::Pages pages(Download(), context);
                                      pages.ReportFailure(c.report);
                                      reported = true;
                                  });
                                  return true;
                              },
                              [&] { return reported.load(); },
                              [&] {
                                  worker->join();
                                  page = WorkPage();
                                  texts = c.window ? VisibleTexts(Child(c.window)) : L"";
                                  return Quit();
                              }});
        EXPECT_EQ(code, 0);
        EXPECT_EQ(page, c.window ? 4 : 0);
        EXPECT_EQ(texts, c.texts);
        // Needed when the run ended before the step that joins. Destroying a std::thread that is
        // still joinable ends the process, and the worker also holds references to this loop's
        // locals.
        if (worker && worker->joinable()) worker->join();
    }
}

// A run whose resource the online table does not know ends on page 12,
// between the step's begin and end lines.
TEST_F(OnlineDownloadTest, ARunThatFailsEndsOnItsErrorPage)
{
    int page = -1;
    std::wstring texts;
    const int code = Run(L"",
                         {[] { return Ready(); },
                          [&] {
                              OnlineDownloadInputs inputs;
                              inputs.image.system_name = "Windows 10";
                              inputs.image.mirror.mirror_name = "专业版";
                              inputs.workFolder = data_.Join(L"work");
                              // The entry is complete in form, with a name, a source, a file name,
                              // a size and 32 characters for the MD5, so what makes it fail is its
                              // name.
                              inputs.resources["Devices_Win11x64_db"] = {"Devices_Win11x64_db", "https://localhost/x",
                                                                         "x.db", 10, std::string(32, 'a')};
                              Download().StartDownloads(inputs);
                              return true;
                          },
                          [&] { return WorkPage() == 4; },
                          [&] {
                              page = WorkPage();
                              texts = VisibleTexts(Child(L"wnd_download_error_common"));
                              return Quit();
                          }});
    EXPECT_EQ(code, 0);
    EXPECT_FALSE(timedOut_);
    EXPECT_EQ(page, 4);
    EXPECT_EQ(texts, L"重装文件下载：失败|必要文件下载失败，请重试|回到首页");
    // Read after Run has returned, since the end line may be written later than the error page
    // appears.
    const std::string log = ProgramLog();
    const size_t begin = log.find("===BEGIN===  在线重装 资源下载 开始 ===BEGIN===");
    const size_t failed = log.find("[在线资源] 下载失败：文件=x.db");
    const size_t end = log.find("===END===  在线重装 资源下载 结束 ===END===");
    // The three finds are checked first because npos is the largest size_t. Without this, a
    // missing end line would still pass the comparison failed < end.
    ASSERT_NE(begin, std::string::npos);
    ASSERT_NE(failed, std::string::npos);
    ASSERT_NE(end, std::string::npos);
    EXPECT_LT(begin, failed);
    EXPECT_LT(failed, end);
}

// A second start while the first run still downloads cancels that run: two
// runs would write the same files at once. The first one stops its transfer
// and shows nothing; the page is the second one's.
TEST_F(OnlineDownloadTest, ANewStartCancelsTheRunBeforeIt)
{
    // Size and MD5 are taken from the emulator's own data, so the first run's file is a valid one
    // and it is the cancel that stops it.
    const nlohmann::json boot = svc::Fixture().at("files").at("boot.sdi");
    // The account has no download values here, which a strict service refuses.
    svc::SetStrict(false);
    // The transfer pauses for 30 seconds after 1000 bytes, which holds the first run in the middle
    // of its file while the second one is started.
    svc::Fault("files", {{"kind", "stall"}, {"after_bytes", 1000}, {"ms", 30000}});
    OnlineDownloadInputs first;
    first.workFolder = data_.Join(L"work");
    ASSERT_EQ(MakeDirectories(first.workFolder + L"\\pe"), 0);
    first.resources["boot"] = {"boot", svc::HttpsUrl() + "/files/boot.sdi", "boot.sdi", boot.at("size").get<int64_t>(),
                               boot.at("md5").get<std::string>()};
    // Copies the work folder along with the rest, so both runs aim at the same place. Only the
    // resources are replaced, by one that fails on its name and can be told from the first by its
    // file name in the log.
    OnlineDownloadInputs second = first;
    second.resources = {
        {"Devices_Win11x64_db", {"Devices_Win11x64_db", "https://localhost/x", "x.db", 10, std::string(32, 'a')}}};
    int page = -1;
    std::wstring texts;
    const int code =
        Run(L"",
            {[] { return Ready(); },
             [&] {
                 Download().StartDownloads(first);
                 return true;
             },
             [&] { return svc::RequestsForRoute("files").size() == 1; },
             [&] {
                 Download().StartDownloads(second);
                 return true;
             },
             [&] { return WorkPage() == 4 && ProgramLog().find("程序关闭，下载任务中断") != std::string::npos; },
             [&] {
                 page = WorkPage();
                 texts = VisibleTexts(Child(L"wnd_download_error_common"));
                 return Quit();
             }});
    EXPECT_EQ(code, 0);
    EXPECT_FALSE(timedOut_);
    EXPECT_EQ(page, 4);
    EXPECT_EQ(texts, L"重装文件下载：失败|必要文件下载失败，请重试|回到首页");
    const std::string log = ProgramLog();
    // The failure line carries the file name, so its absence shows that the cancelled run wrote no
    // failure for boot.sdi, while the next check finds the line for x.db.
    EXPECT_EQ(log.find("文件=boot.sdi"), std::string::npos) << "the first run reported nothing";
    EXPECT_NE(log.find("[在线资源] 下载失败：文件=x.db"), std::string::npos);
    // Still the one request from the start: the first run did not ask again after the cancel, and
    // the second failed without reaching this route.
    EXPECT_EQ(svc::RequestsForRoute("files").size(), 1u);
}

}  // namespace
