// The online flow's last page in the running program: the image it names
// and the usage event of each entry, "稍后重启" ending the program, and
// "立即重启" restarting through the fake shutdown.exe after the program
// clock's three seconds, or doing nothing without the shutdown privilege.
#include "tests/UI/program/ProgramFixture.h"
#include "tests/UI/program/OnlinePageSupport.h"

#include "tests/fakes/FakeTools.h"
#include "tests/fakes/RecordingClock.h"

#include <algorithm>
#include <filesystem>
#include <fstream>

namespace {

using namespace online_test;

constexpr wchar_t kWelcome[] = L"LAYOUT:XML_DLG_WELCOME";

SelectedSystemImageInfo Win10Image(const std::string& arch)
{
    SelectedSystemImageInfo image;
    image.system_val = "win10";
    image.system_name = "Windows 10";
    image.mirror.mirror_val = "win10-22h2-pro";
    image.mirror.mirror_name = "专业版";
    image.mirror.arch = arch;
    image.mirror.version = "22H2";
    return image;
}

class OnlineRestartTest : public program_test::ProgramFixture {
protected:
    void SetUp() override
    {
        ProgramFixture::SetUp();
        answers_ = {{kWelcome, L"btn_confirm"}};
        env_.clock = clock_.Clock();
    }
    // The step's usage events ("process", without a button) that the account
    // stand-in got.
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
    // Puts the flow on page 3 with the image chosen.
    static bool EnterRestartPage(const SelectedSystemImageInfo& image)
    {
        Online().GetSelectWorkHandler().ApplyRecommendedImage(image);
        SelectTab(L"tabctrl_page_online_renew_work", 3);
        return true;
    }
    // The restart's waits (the selection step's offline pause may be
    // recorded too).
    std::vector<DWORD> RestartWaits() const
    {
        std::vector<DWORD> waits = clock_.Waits();
        waits.erase(std::remove(waits.begin(), waits.end(), 1500), waits.end());
        return waits;
    }
    ov_test::RecordingClock clock_;
};

// Each entry to page 3 names the image and reports one event, whose system
// text ends in the architecture; a trip to another tab and back reports
// nothing more.
TEST_F(OnlineRestartTest, EachEntryNamesTheImageAndReportsOnce)
{
    const struct {
        const char* arch;
        const char* system;
    } cases[] = {{"amdx64", "win10 22H2 x64"},
                 {"AMDX64", "win10 22H2 x64"},
                 {"x86", "win10 22H2 x86"},
                 {"arm64", "win10 22H2 UnKnown"},
                 {"", "win10 22H2 UnKnown"}};
    std::vector<std::wstring> names;
    std::vector<int> status;
    const int code =
        Run(L"",
            {[] { return Ready(); },
             [&] {
                 for (const auto& c : cases) {
                     EnterRestartPage(Win10Image(c.arch));
                     names.push_back(TextOf(ChildOf(Child(L"page_online_renew_start_renew"), L"text_dst_system")));
                     status.push_back(TabPage(L"tabctrl_page_online_renew_status"));
                     SelectTab(L"tabctrl_page_online_renew_work", 0);
                 }
                 EnterRestartPage(Win10Image("amdx64"));
                 SelectTab(L"tabctrl_main", 2);
                 SelectTab(L"tabctrl_main", 0);
                 return Quit();
             }});
    EXPECT_EQ(code, 0);
    const std::vector<nlohmann::json> reports = StepReports();
    ASSERT_EQ(reports.size(), std::size(cases) + 1);
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].arch);
        EXPECT_EQ(names[i], L"Windows 10 专业版");
        EXPECT_EQ(status[i], 3);
        const nlohmann::json& r = reports[i];
        EXPECT_EQ(r.value("window", ""), "MainWnd");
        EXPECT_EQ(r.value("button", "?"), "");
        const nlohmann::json ext = r["ext_data"];
        EXPECT_EQ(ext.value("system", ""), cases[i].system);
        EXPECT_EQ(ext.value("event_type", ""), "parameter");
        EXPECT_EQ(ext.value("condition_result", ""), "1");
        EXPECT_EQ(ext.value("condition_cause", "?"), "");
    }
    EXPECT_TRUE(ProgramLog().find("===BEGIN===  在线重装 开始重装 开始 ===BEGIN===") != std::string::npos);
}

// "稍后重启" ends the program at once, without a question and without a
// restart.
TEST_F(OnlineRestartTest, RestartLaterEndsTheProgramAtOnce)
{
    const ov_test::FakeToolCopy shutdown = ov_test::AddFakeShutdown(program_.Path());
    const size_t dialogsBefore = 1;  // the welcome dialog
    const int code = Run(L"",
                         {[] { return Ready(); }, [] { return EnterRestartPage(Win10Image("amdx64")); },
                          [] { return Click(L"btn_restart_late"); }});
    EXPECT_EQ(code, 0);
    EXPECT_FALSE(timedOut_) << "the click ended the run";
    EXPECT_EQ(seen_.size(), dialogsBefore) << "no confirmation";
    EXPECT_TRUE(shutdown.Calls().empty());
    EXPECT_TRUE(RestartWaits().empty());
    EXPECT_TRUE(ProgramLog().find("稍后重启电脑") != std::string::npos);
}

// "立即重启" waits three seconds on the program clock, then starts the
// shutdown.exe of the program folder with the restart command and waits for
// it.
TEST_F(OnlineRestartTest, RestartNowRunsShutdownAfterThreeSeconds)
{
    const ov_test::FakeToolCopy shutdown = ov_test::AddFakeShutdown(program_.Path());
    size_t waitsAtClick = 1;
    size_t callsAfterClick = 0;
    const int code = Run(L"",
                         {[] { return Ready(); }, [] { return EnterRestartPage(Win10Image("amdx64")); },
                          [&] {
                              waitsAtClick = RestartWaits().size();
                              Click(L"btn_restart");
                              // The click returns once the tool has ended.
                              callsAfterClick = shutdown.Calls().size();
                              return Quit();
                          }});
    EXPECT_EQ(code, 0);
    EXPECT_EQ(waitsAtClick, 0u);
    EXPECT_EQ(RestartWaits(), std::vector<DWORD>{3000});
    const std::vector<ov_test::ToolCall> calls = shutdown.Calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(callsAfterClick, 1u);
    EXPECT_EQ(calls[0].commandLine, L"shutdown /r /f /t 0");
    EXPECT_EQ(calls[0].exitCode, 0);
    const std::string log = ProgramLog();
    const size_t announced = log.find("正在重启电脑，3 秒后执行关机命令");
    EXPECT_NE(announced, std::string::npos);
    EXPECT_LT(announced, log.find("shutdown.exe 已结束，退出码 0"));
}

// Without the shutdown privilege (the call fails, or succeeds without
// assigning it) nothing waits and nothing starts; the failure is logged.
TEST_F(OnlineRestartTest, WithoutTheShutdownPrivilegeNothingHappens)
{
    const struct {
        const char* what;
        BOOL result;
        DWORD error;
        const char* logged;
    } cases[] = {{"call fails", FALSE, ERROR_ACCESS_DENIED, "[0x00000005]"},
                 {"not all assigned", TRUE, ERROR_NOT_ALL_ASSIGNED, "[0x00000514]"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const ov_test::FakeToolCopy shutdown = ov_test::AddFakeShutdown(program_.Path());
        int asked = 0;
        env_.adjustTokenPrivileges = [&](HANDLE, TOKEN_PRIVILEGES* privileges) {
            ++asked;
            EXPECT_EQ(privileges->PrivilegeCount, 1u);
            EXPECT_EQ(privileges->Privileges[0].Attributes, static_cast<DWORD>(SE_PRIVILEGE_ENABLED));
            SetLastError(c.error);
            return c.result;
        };
        const int code = Run(L"",
                             {[] { return Ready(); }, [] { return EnterRestartPage(Win10Image("amdx64")); },
                              [] {
                                  Click(L"btn_restart");
                                  return Quit();
                              }});
        EXPECT_EQ(code, 0);
        EXPECT_EQ(asked, 1);
        EXPECT_TRUE(shutdown.Calls().empty());
        EXPECT_TRUE(RestartWaits().empty());
        const std::string log = ProgramLog();
        const size_t failure = log.find("AdjustTokenPrivileges");
        ASSERT_NE(failure, std::string::npos);
        EXPECT_NE(log.find(c.logged, failure), std::string::npos);
        EXPECT_EQ(log.find("正在重启电脑"), std::string::npos);
    }
}

}  // namespace
