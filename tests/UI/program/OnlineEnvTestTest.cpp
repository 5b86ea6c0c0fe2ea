// The online environment test page in the running program, against the
// service emulator (resources), a computer made of seams (EnvMachine.h) and
// the program clock: the rows that advance only on timer 50, the last row
// waiting for the verdict, the quit question holding them, the confirmation
// and its three answers, the pages and usage events of failed runs, and a
// new run that an earlier failed one cannot stop.
//
// The steps drive timer 50 by hand and take the real timer away after each
// tick, so that no tick of the main window's own comes between.
#include "tests/UI/program/ProgramFixture.h"
#include "tests/UI/program/OnlinePageSupport.h"

#include "UI/online/OnlineRenewEnvTestHandler.h"
#include "UI/online/OnlineRenewPages.h"
#include "app/GlobalParamsMgr.h"
#include "app/ServiceSettings.h"
#include "kit/controls/SProgress.h"

#include "tests/UI/online/EnvMachine.h"
#include "tests/fakes/RecordingClock.h"
#include "tests/service/TestService.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>

namespace svc = test_service;
using namespace online_test;
using env_test::kGiB;

namespace {

constexpr wchar_t kWelcome[] = L"LAYOUT:XML_DLG_WELCOME";
constexpr wchar_t kProtocol[] = L"LAYOUT:XML_DLG_PROTOCOL";
const wchar_t* const kStatus[] = {L"text_env_one_status", L"text_env_two_status", L"text_env_three_status",
                                  L"text_env_four_status"};
const wchar_t* const kProgress[] = {L"pg_env_one", L"pg_env_two", L"pg_env_three", L"pg_env_four"};
const wchar_t* const kAnimation[] = {L"textanimate_env_one", L"textanimate_env_two", L"textanimate_env_three",
                                     L"textanimate_env_four"};
const wchar_t* const kIcon[] = {L"icon_success_env_one", L"icon_success_env_two", L"icon_success_env_three",
                                L"icon_success_env_four"};
// Ticks until the last row shows its first text: 22 + 3 + 3 + 1.
constexpr int kTicksToLastRow = 29;

SelectedSystemImageInfo Image(const char* system, const char* arch, int64_t build)
{
    SelectedSystemImageInfo image;
    image.system_val = system;
    image.system_name = std::string(system) == "win11" ? "Windows 11" : "Windows 10";
    image.mirror.mirror_val = std::string(system) + "-pro";
    image.mirror.mirror_name = "专业版";
    image.mirror.arch = arch;
    image.mirror.mirror_version = build;
    image.mirror.mirror_md5 = "0123abcd";
    image.mirror.mirror_suffix = "iso";
    return image;
}
const SelectedSystemImageInfo kWin10 = Image("win10", "amdx64", 19045);
const SelectedSystemImageInfo kWin11 = Image("win11", "amdx64", 26100);

OnlineRenewEnvTestHandler& EnvTest()
{
    return Online().GetEnvTestHandler();
}

HWND MainWindow()
{
    return Main() ? Main()->m_hWnd : nullptr;
}

// Takes the main window's timer 50 away; true when it was set.
bool TakeTimer()
{
    return KillTimer(MainWindow(), online_renew::kEnvTestTimerId) != FALSE;
}

// One tick by hand; true when the tick set the timer again.
bool TickByHand()
{
    EnvTest().OnTimer(online_renew::kEnvTestTimerId);
    return TakeTimer();
}

bool Shown(const wchar_t* name)
{
    SOUI::SWindow* w = ChildOf(EnvTest().Page(), name);
    return w && w->IsVisible(false);
}

std::wstring Status(int row)
{
    return TextOf(ChildOf(EnvTest().Page(), kStatus[row]));
}

int ProgressOf(int row)
{
    auto* progress = EnvTest().Page() ? EnvTest().Page()->FindChildByName2<SOUI::SProgress>(kProgress[row]) : nullptr;
    return progress ? progress->GetValue() : -1;
}

// A new run: the choice, then page 1 entered afresh.
void StartRun(const SelectedSystemImageInfo& image)
{
    Online().GetSelectWorkHandler().ApplyRecommendedImage(image);
    if (WorkPage() == 1) SelectTab(L"tabctrl_page_online_renew_work", 0);
    SelectTab(L"tabctrl_page_online_renew_work", 1);
}

class OnlineEnvTestTest : public program_test::ProgramFixture {
protected:
    void SetUp() override
    {
        ProgramFixture::SetUp();
        svc::Reset();
        const std::wstring ini = program_.Join(L"service.ini");
        ASSERT_TRUE(ov_test::WriteFileBytes(ini, svc::ServiceIniText()));
        env_.services = LoadServiceSettingsFile(ini);
        const nlohmann::json fixture = svc::Fixture();
        WriteServerIni("downloadUA=" + fixture.at("downloadUA").get<std::string>() +
                       "\r\ndownloadToken=" + fixture.at("downloadToken").get<std::string>() + "\r\n");
        answers_ = {{kWelcome, L"btn_confirm"}, {kProtocol, L"", 1}};
        env_.clock = clock_.Clock();
        env_.diskSystem = &machine_.disks;
        env_.driveFolders = machine_.letters.Map();
        env_.machine = machine_.Facts();
        tool_locator::ToolFolders tools = machine_.tools.Folders();
        tools.program = program_.Path();
        env_.toolFolders = tools;
    }
    void TearDown() override
    {
        SetServiceSettings(DefaultServiceSettings());
        GlobalParamsMgr::Instance().ExchangeQuitConfirming(false);
        ProgramFixture::TearDown();
    }

    // The program is up and the selection page's own proposal has arrived,
    // so that no late proposal replaces a test's choice.
    static bool ReadyWithProposal()
    {
        return Ready() && !Online().GetSelectWorkHandler().ChosenImage().system_name.empty();
    }

    // The step's usage events ("process", without a button) so far.
    std::vector<nlohmann::json> StepReports() const
    {
        std::vector<nlohmann::json> out;
        std::ifstream in(std::filesystem::path(data_.Join(L"vip_events.log")), std::ios::binary);
        for (std::string line; std::getline(in, line);) {
            const size_t json = line.find('{');
            if (line.rfind("report\t", 0) != 0 || json == std::string::npos) continue;
            const auto event = nlohmann::json::parse(line.substr(json), nullptr, false);
            if (event.is_object() && event.value("type", "") == "process") out.push_back(event);
        }
        return out;
    }
    size_t LogCount(const std::string& text) const
    {
        const std::string log = ProgramLog();
        size_t count = 0;
        for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++count;
        return count;
    }
    size_t EndLines() const { return LogCount("===END===  在线重装 环境检测 结束 ===END==="); }

    env_test::EnvMachine machine_;
    ov_test::RecordingClock clock_;
};

// A run that passes: nothing moves before the first tick, each tick shows
// the next text of its row, other timers are not the page's, and the last
// tick opens the confirmation, whose "1" reports and opens the download.
TEST_F(OnlineEnvTestTest, APassingRunPlaysItsRowsAndConfirmsIntoTheDownload)
{
    bool armedAtStart = false, foreignTimerTaken = true;
    std::vector<std::wstring> before, afterOne, waitingRow;
    int firstProgress = -1;
    bool firstShown = false, iconsBeforeEnd = false, lastAnimation = false;
    bool tipsAtEnd = false, timerAfterEnd = true;
    std::wstring workFolder, peFolder;
    size_t resources = 0;
    const int code =
        Run(L"",
            {[] { return ReadyWithProposal(); },
             [&] {
                 StartRun(kWin10);
                 armedAtStart = TakeTimer();
                 for (int row = 0; row < 4; ++row) before.push_back(Status(row));
                 foreignTimerTaken = EnvTest().OnTimer(58) != FALSE;
                 TickByHand();
                 for (int row = 0; row < 4; ++row) afterOne.push_back(Status(row));
                 firstProgress = ProgressOf(0);
                 firstShown = Shown(kAnimation[0]);
                 return true;
             },
             [] { return EnvTest().Passed(); },
             [&] {
                 for (int i = 1; i < kTicksToLastRow; ++i) TickByHand();
                 for (int row = 0; row < 4; ++row) waitingRow.push_back(Status(row));
                 iconsBeforeEnd =
                     Shown(kIcon[0]) && Shown(kIcon[1]) && Shown(kIcon[2]) && !Shown(kIcon[3]) && !Shown(kAnimation[0]);
                 lastAnimation = Shown(kAnimation[3]);
                 // The last tick opens the dialog: from the loop,
                 // so that its modal loop lets the steps go on.
                 Defer([] { EnvTest().OnTimer(online_renew::kEnvTestTimerId); });
                 return true;
             },
             [] { return WorkPage() == 2; },
             [&] {
                 tipsAtEnd = !Shown(L"text_tip1") && Shown(L"text_tip2") && Shown(kIcon[3]) && !Shown(kAnimation[3]);
                 timerAfterEnd = TakeTimer();
                 const wchar_t* work = EnvTest().GetWorkSpaceDir();
                 workFolder = work ? work : L"<none>";
                 peFolder = EnvTest().GetPEDir();
                 resources = EnvTest().GetResourceMap().size();
                 return Quit();
             }});
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(armedAtStart);
    EXPECT_FALSE(foreignTimerTaken);
    EXPECT_EQ(before, std::vector<std::wstring>(4, L"等待检测"));
    EXPECT_EQ(afterOne, (std::vector<std::wstring>{L"检测是否管理员权限运行", L"等待检测", L"等待检测", L"等待检测"}));
    EXPECT_EQ(firstProgress, 1);
    EXPECT_TRUE(firstShown);
    EXPECT_EQ(waitingRow, (std::vector<std::wstring>{L"检测成功", L"检测成功", L"检测成功", L"正在下载云端文件列表"}));
    EXPECT_TRUE(iconsBeforeEnd);
    EXPECT_TRUE(lastAnimation);
    EXPECT_TRUE(tipsAtEnd);
    EXPECT_FALSE(timerAfterEnd);

    const program_test::SeenDialog* dialog = LastDialog(kProtocol);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->result, 1);
    EXPECT_NE(program_test::Joined(dialog->texts).find(L"Windows 10 专业版"), std::wstring::npos);
    const std::vector<nlohmann::json> reports = StepReports();
    ASSERT_FALSE(reports.empty());
    const nlohmann::json ext = reports.back()["ext_data"];
    EXPECT_EQ(reports.back().value("window", ""), "MainWnd");
    EXPECT_EQ(ext.value("condition_result", ""), "1");
    EXPECT_EQ(ext.value("condition_cause", "?"), "");
    EXPECT_EQ(ext.value("event_type", ""), "parameter");

    // What the download step reads, and where it went.
    EXPECT_EQ(workFolder, L"D:\\$$OVSysRefitTeluroLy$$");
    EXPECT_EQ(peFolder, L"C:\\$$OVSysRefitTeluroLyPE$$");
    EXPECT_EQ(resources, 6u);
    EXPECT_TRUE(ov_test::DirExists(machine_.letters.Real(L"D:\\$$OVSysRefitTeluroLy$$\\wifi_backup")));
    EXPECT_TRUE(ov_test::DirExists(machine_.letters.Real(L"C:\\$$OVSysRefitTeluroLyPE$$\\guid")));
    EXPECT_FALSE(ov_test::DirExists(L"C:\\$$OVSysRefitTeluroLyPE$$"));
    // Page 2 started the download step, whose first pause is 500 ms: the
    // pauses before it are the test's own.
    const std::vector<DWORD> waits = clock_.Waits();
    const auto downloadStep = std::find(waits.begin(), waits.end(), 500u);
    EXPECT_EQ(std::count(waits.begin(), downloadStep, 1000u), 1);
    const std::vector<nlohmann::json> requests = svc::RequestsForRoute("resource");
    ASSERT_EQ(requests.size(), 6u);
    for (const nlohmann::json& r : requests) EXPECT_EQ(r.value("verdict", ""), "ok") << r.dump();
    EXPECT_EQ(LogCount("===BEGIN===  在线重装 环境检测 开始 ===BEGIN==="), 1u);
    EXPECT_EQ(EndLines(), 1u);
}

// A slow verdict: the last row waits on its first text; the quit question
// holds every row; "取消重装" and the close button both give code 7; a new
// start resets the rows.
TEST_F(OnlineEnvTestTest, TheLastRowWaitsTheQuitQuestionHoldsAndDeclinesGiveCode7)
{
    // The first request's reply trickles in for about three seconds.
    svc::Fault("resource", {{"kind", "rate"}, {"bytes_per_s", 100}});
    struct Snapshot {
        int row, step;
        std::wstring last;
    };
    std::vector<Snapshot> waiting;
    bool passedWhileWaiting = true;
    Snapshot frozen{}, held{};
    std::vector<std::wstring> reset;
    std::vector<int> resetProgress;
    bool resetVisibility = false, mapEmptied = false;
    std::vector<int> codes;
    const int code = Run(L"",
                         {[] { return ReadyWithProposal(); },
                          [&] {
                              StartRun(kWin10);
                              TakeTimer();
                              for (int i = 0; i < kTicksToLastRow; ++i) TickByHand();
                              waiting.push_back({EnvTest().AnimationRow(), EnvTest().AnimationStep(), Status(3)});
                              for (int i = 0; i < 5; ++i) EnvTest().OnTimer(online_renew::kEnvTestTimerId);
                              waiting.push_back({EnvTest().AnimationRow(), EnvTest().AnimationStep(), Status(3)});
                              passedWhileWaiting = EnvTest().Passed();
                              return true;
                          },
                          [] { return EnvTest().Passed(); },
                          [&] {
                              GlobalParamsMgr::Instance().ExchangeQuitConfirming(true);
                              frozen = {EnvTest().AnimationRow(), EnvTest().AnimationStep(), Status(3)};
                              for (int i = 0; i < 3; ++i) EnvTest().OnTimer(online_renew::kEnvTestTimerId);
                              held = {EnvTest().AnimationRow(), EnvTest().AnimationStep(), Status(3)};
                              GlobalParamsMgr::Instance().ExchangeQuitConfirming(false);
                              answers_[1].code = 2;
                              Defer([] { EnvTest().OnTimer(online_renew::kEnvTestTimerId); });
                              return true;
                          },
                          [&] {
                              if (WorkPage() != 4) return false;
                              codes.push_back(Online().Main().Error().Code());
                              // Back to the test, as the error page's retry does.
                              SelectTab(L"tabctrl_page_online_renew_work", 1);
                              TakeTimer();
                              for (int row = 0; row < 4; ++row) {
                                  reset.push_back(Status(row));
                                  resetProgress.push_back(ProgressOf(row));
                              }
                              resetVisibility = Shown(L"text_tip1") && !Shown(L"text_tip2") &&
                                  std::none_of(std::begin(kIcon), std::end(kIcon), Shown) &&
                                  std::none_of(std::begin(kAnimation), std::end(kAnimation), Shown);
                              mapEmptied = EnvTest().GetResourceMap().empty();
                              return true;
                          },
                          [] { return EnvTest().Passed(); },
                          [&] {
                              for (int i = 0; i < kTicksToLastRow; ++i) TickByHand();
                              answers_[1].code = 8;
                              Defer([] { EnvTest().OnTimer(online_renew::kEnvTestTimerId); });
                              return true;
                          },
                          [&] {
                              if (WorkPage() != 4) return false;
                              codes.push_back(Online().Main().Error().Code());
                              return Quit();
                          }},
                         60000);
    EXPECT_EQ(code, 0);
    ASSERT_EQ(waiting.size(), 2u);
    for (const Snapshot& s : waiting) {
        EXPECT_EQ(s.row, 3);
        EXPECT_EQ(s.step, 1);
        EXPECT_EQ(s.last, L"正在下载云端文件列表");
    }
    EXPECT_FALSE(passedWhileWaiting);
    EXPECT_EQ(held.row, frozen.row);
    EXPECT_EQ(held.step, frozen.step);
    EXPECT_EQ(held.last, L"正在下载云端文件列表");
    EXPECT_EQ(reset, std::vector<std::wstring>(4, L"等待检测"));
    EXPECT_EQ(resetProgress, std::vector<int>(4, 0));
    EXPECT_TRUE(resetVisibility);
    EXPECT_TRUE(mapEmptied);
    EXPECT_EQ(codes, (std::vector<int>{7, 7}));
    // Declining reports nothing, and the runs themselves passed.
    EXPECT_TRUE(StepReports().empty());
}

// Failed runs in one program: each shows its page with its texts; a failed
// check reports its cause, a failed resource request reports nothing, and
// after it the emulator sees no further request and no check runs.
TEST_F(OnlineEnvTestTest, FailedRunsShowTheirPagesAndReportTheirCauses)
{
    struct Case {
        const char* what;
        SelectedSystemImageInfo image;
        std::function<void()> setup;
        const wchar_t* window;
        std::vector<std::pair<const wchar_t*, std::wstring>> texts;  // control, text
        std::optional<std::wstring> cause;                           // none: no usage event
        size_t requests;                                             // resource requests of the run
    };
    const ServiceSettings services = env_.services;
    const Case cases[] = {
        {"too little memory for Windows 11",
         kWin11,
         [this] { machine_.memoryGiB = 3.49; },
         L"wnd_env_error_common",
         {{L"text_common_error", L"当前内存容量为: 3.49 GB，无法进行系统重装，最小内存需求为 4GB"}},
         L"当前内存容量为: 3.49 GB，无法进行系统重装，最小内存需求为 4GB",
         6},
        {"a 47 GiB system drive",
         kWin11,
         [this] {
             machine_.memoryGiB = 16;
             machine_.SetSystemSpace(47 * kGiB, 20 * kGiB);
         },
         L"wnd_env_error_sys_drive_total_space",
         {{L"text_current_total_space", L"47.00GB"}, {L"text_need_total_space", L"49GB"}},
         L"当前系统盘容量为: 47 GB，无法进行系统重装，最小系统盘需求为 49GB",
         6},
        {"a probe that throws",
         kWin10,
         [services] {
             ServiceSettings s = services;
             s.probeUrl += "?";
             SetServiceSettings(s);
         },
         L"wnd_env_error_no_network",
         {},
         L"本地网络不可用",
         6},
        {"no NTFS partition but the system's",
         kWin10,
         [this, services] {
             SetServiceSettings(services);
             machine_.disks.AddFixedDrive({'D', "FAT32", 200 * kGiB, 50 * kGiB});
         },
         L"wnd_env_error_workspace",
         {},
         L"没有找到工作目录",
         6},
        {"status 500 with the network up",
         kWin10,
         [] {
             svc::Fault("resource", {{"kind", "status"}, {"status", 500}});
         },
         L"wnd_env_error_common",
         {{L"text_common_error", L"请求网络数据失败"}},
         std::nullopt,
         1},
        {"an empty body",
         kWin10,
         [] {
             svc::Fault("resource", {{"kind", "body"}, {"body", ""}});
         },
         L"wnd_env_error_common",
         {{L"text_common_error", L"解析网络数据失败"}},
         std::nullopt,
         1},
        {"\"code\" as a text",
         kWin10,
         [] {
             svc::Fault("resource", {{"kind", "code_text"}});
         },
         L"wnd_env_error_common",
         {{L"text_common_error", L"请求网络数据失败"}},
         std::nullopt,
         1},
        {"the service and the network down",
         kWin10,
         [services] {
             ServiceSettings s = services;
             s.resourceService = svc::RefusedUrl("/res/");
             s.probeUrl = svc::RefusedUrl("/probe/");
             SetServiceSettings(s);
         },
         L"wnd_env_error_no_network",
         {},
         std::nullopt,
         0},
    };
    struct Seen {
        std::vector<std::wstring> windows;
        std::vector<std::wstring> texts;
        size_t reports = 0;
        std::optional<std::wstring> cause;
        size_t requests = 0;
        size_t pauses = 0;
    };
    std::vector<Seen> seen(std::size(cases));
    std::vector<program_test::ProgramFixture::Step> steps = {[] { return ReadyWithProposal(); }};
    size_t reportsBefore = 0, requestsBefore = 0, pausesBefore = 0;
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        steps.push_back([&, i] {
            reportsBefore = StepReports().size();
            requestsBefore = svc::RequestsForRoute("resource").size();
            pausesBefore = clock_.Waits().size();
            c.setup();
            StartRun(c.image);
            return true;
        });
        // Done once its end line is written (the page and the event come
        // before it).
        steps.push_back([&, i] {
            if (EndLines() < i + 1 || WorkPage() != 4) return false;
            Seen& s = seen[i];
            for (const wchar_t* name :
                 {L"wnd_env_error_workspace", L"wnd_env_error_sys_drive_space", L"wnd_env_error_necessary_tools",
                  L"wnd_env_error_no_network", L"wnd_env_error_sys_drive_total_space", L"wnd_env_error_common"})
                if (SOUI::SWindow* w = Child(name); w && w->IsVisible(false)) s.windows.push_back(name);
            for (const auto& [control, text] : c.texts) s.texts.push_back(TextOf(Child(control)));
            const std::vector<nlohmann::json> reports = StepReports();
            s.reports = reports.size() - reportsBefore;
            if (s.reports) s.cause = ov_test::FromUtf8(reports.back()["ext_data"].value("condition_cause", "?"));
            s.requests = svc::RequestsForRoute("resource").size() - requestsBefore;
            s.pauses = clock_.Waits().size() - pausesBefore;
            return true;
        });
    }
    steps.push_back([] { return Quit(); });
    EXPECT_EQ(Run(L"", steps, 90000), 0);
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        const Seen& s = seen[i];
        SCOPED_TRACE(c.what);
        EXPECT_EQ(s.windows, std::vector<std::wstring>{c.window});
        for (size_t t = 0; t < c.texts.size() && t < s.texts.size(); ++t)
            EXPECT_EQ(s.texts[t], c.texts[t].second) << ov_test::ToUtf8(c.texts[t].first);
        EXPECT_EQ(s.reports, c.cause ? 1u : 0u);
        if (c.cause && s.cause) {
            EXPECT_EQ(*s.cause, *c.cause);
        }
        EXPECT_EQ(s.requests, c.requests);
        // The pause before the checks comes only after every resource.
        EXPECT_EQ(s.pauses, c.cause ? 1u : 0u);
    }
    EXPECT_NE(ProgramLog().find("请求WSS资源失败：boot，本地网络不可用！"), std::string::npos);
}

// A new run while a failed one is still at work: the failed run's page, its
// stop of the animation and its verdict are not the new run's.
TEST_F(OnlineEnvTestTest, ANewRunKeepsItsAnimationWhileAFailedOneEnds)
{
    // The first run's first request hangs for two seconds, then fails.
    svc::Fault("resource", {{"kind", "stall"}, {"ms", 2000}});
    answers_[1].code = 2;
    unsigned firstRun = 0, secondRun = 0;
    int pageAfter = -1;
    bool timerAlive = false, passed = false;
    const int code = Run(L"",
                         {[] { return ReadyWithProposal(); },
                          [&] {
                              StartRun(kWin10);
                              firstRun = EnvTest().CurrentRun();
                              return true;
                          },
                          // The first run's request is in, and hangs.
                          [] { return !svc::RequestsForRoute("resource").empty(); },
                          [&] {
                              StartRun(kWin10);
                              secondRun = EnvTest().CurrentRun();
                              return true;
                          },
                          [&] { return EndLines() == 2 && LogCount("请求WSS失败") >= 1; },
                          [&] {
                              pageAfter = WorkPage();
                              passed = EnvTest().Passed();
                              timerAlive = TakeTimer();
                              return Quit();
                          }});
    EXPECT_EQ(code, 0);
    EXPECT_EQ(secondRun, firstRun + 1);
    EXPECT_EQ(pageAfter, 1);
    EXPECT_TRUE(passed);
    EXPECT_TRUE(timerAlive) << "the failed run stopped the newer run's animation";
}

// Closing the program while the test's resource request hangs: the close
// question confirmed, the close cancels the run and its transfer ends at
// once instead of running into the request's limit; the run logs its end
// and shows nothing.
TEST_F(OnlineEnvTestTest, ClosingWhileTheResourceRequestHangsEndsTheTransferAtOnce)
{
    // Only the close can end the transfer within the run's bound: the stall
    // outlasts the bound, and the request's limit the stall. A close that
    // waited for either comes to half the bound, however busy the machine.
    env_.services.resourceLimitMs = 120000;
    svc::Fault("resource", {{"kind", "stall"}, {"ms", 60000}});
    answers_.push_back({L"LAYOUT:XML_DLG_CUSTOM_TEXT", L"", 1});
    ULONGLONG closedAt = 0;
    const int code = Run(L"",
                         {[] { return ReadyWithProposal(); },
                          [] {
                              StartRun(kWin10);
                              return true;
                          },
                          [] { return !svc::RequestsForRoute("resource").empty(); },
                          [&] {
                              closedAt = GetTickCount64();
                              Defer([] { Main()->OnClose(); });
                              return true;
                          },
                          [] { return false; }},
                         60000);
    const ULONGLONG closeMs = GetTickCount64() - closedAt;
    EXPECT_EQ(code, 0);
    EXPECT_FALSE(timedOut_);
    ASSERT_NE(closedAt, 0u);
    EXPECT_LT(closeMs, 30000u) << "the close waited for the request";
    const program_test::SeenDialog* asked = LastDialog(L"LAYOUT:XML_DLG_CUSTOM_TEXT");
    ASSERT_NE(asked, nullptr);
    EXPECT_NE(program_test::Joined(asked->texts).find(L"是否关闭软件"), std::wstring::npos);
    EXPECT_EQ(LogCount("请求WSS失败"), 1u);
    EXPECT_EQ(EndLines(), 1u);
    EXPECT_EQ(svc::RequestsForRoute("resource").size(), 1u) << "nothing is asked after the cancel";
}

}  // namespace
