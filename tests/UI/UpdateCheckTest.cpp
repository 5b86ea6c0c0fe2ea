// The self-update check over the account stand-in's server settings: which
// versions count as newer, the forced update, the updater's switches, and
// KrUp.exe really started from a scratch program folder.
#include "UI/modules/UpdateCheck.h"

#include "tests/UI/AccountTestFixture.h"
#include "app/StringUtil.h"
#include "tests/fakes/ToolCopy.h"
#include "app/ToolLocator.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

namespace {

using account_test::WriteText;

// Drives CheckForUpdate with server settings that the account module takes from vip_server.ini in
// the scratch folder. Init writes that file and starts the module, so it comes before the first
// check; after that a test just rewrites the file, and the next check works with the new values.
// Recording supplies an environment that notes prompts and starts in the two vectors, which tests
// clear between cases. The later tests take the default environment and replace parts of it, so
// that the real shell start is covered too.
class UpdateCheckTest : public account_test::AccountModuleFixture {
protected:
    // The server's settings; the running version is "350".
    void Init(const std::string& latest, const std::string& force = "")
    {
        WriteText(dir_ / L"vip_server.ini",
                  "[Server]\r\nLatestVersion=" + latest + "\r\nForceUpdate=" + force + "\r\n");
        // A failed ASSERT here leaves Init but not the calling test, which then carries on with a
        // module that is not set up.
        ASSERT_TRUE(InitOnSites(L"http://127.0.0.1:9/acct/", L"http://127.0.0.1:9/mgmt/", L"http://127.0.0.1:9/page/"));
    }
    // Records every box and answers it with `answer`; no real start.
    UpdateCheckEnvironment Recording(int answer)
    {
        UpdateCheckEnvironment env;
        // The lambda holds the fixture by pointer and the answer by value, so it can be copied out
        // of a temporary environment but must not outlive the test.
        env.showPrompt = [this, answer](HWND, const UpdatePrompt& prompt) {
            prompts_.push_back(prompt);
            return answer;
        };
        env.shellOpen = [this](const std::wstring& file, const std::wstring& parameters) {
            started_.push_back(file + L"|" + parameters);
            // ShellExecute reports success by a value above 32, so 42 stands for a start that
            // worked.
            return static_cast<INT_PTR>(42);
        };
        env.programPath = L"C:\\Program Files\\Osvin\\main\\OVSysRefitTeluroLy.exe";
        env.commonAppData = L"C:\\ProgramData";
        env.processId = 4242;
        return env;
    }

    std::vector<UpdatePrompt> prompts_;
    std::vector<std::wstring> started_;
};

TEST_F(UpdateCheckTest, NewerMeansANewerDottedNumber)
{
    // As text, "4" and "36" would both sort after "350"; as numbers they are older. "350.1" is
    // newer because it adds a part to an equal start. An empty or non-numeric setting never counts
    // as newer.
    const struct {
        const char* latest;
        bool newer;
    } cases[] = {{"351", true}, {"350", false}, {"349", false},  {"", false},
                 {"4", false},  {"36", false},  {"350.1", true}, {"abc", false}};
    Init("");
    for (const auto& c : cases) {
        WriteText(dir_ / L"vip_server.ini", std::string("[Server]\r\nLatestVersion=") + c.latest + "\r\n");
        prompts_.clear();
        EXPECT_FALSE(CheckForUpdate(nullptr, L"http://127.0.0.1:9/acct/", false, Recording(IDCANCEL))) << c.latest;
        // With the third argument false the check is silent unless there is a newer version, hence
        // no box at all in the other rows.
        ASSERT_EQ(prompts_.size(), c.newer ? 1u : 0u) << c.latest;
        if (c.newer) {
            EXPECT_EQ(prompts_[0].text, L"检测到新版本，是否关闭软件并更新？");
            EXPECT_EQ(prompts_[0].okText, L"更新");
            EXPECT_EQ(prompts_[0].noText, L"取消");
        }
    }
    // Asked from the menu, a current program says so.
    WriteText(dir_ / L"vip_server.ini", "[Server]\r\nLatestVersion=350\r\n");
    prompts_.clear();
    // The argument true stands for a check the user asked for. The same version number that gave
    // no box above now gives one, and answering it with OK starts nothing.
    EXPECT_FALSE(CheckForUpdate(nullptr, L"http://127.0.0.1:9/acct/", true, Recording(IDOK)));
    ASSERT_EQ(prompts_.size(), 1u);
    EXPECT_EQ(prompts_[0].title, L"提示");
    EXPECT_EQ(prompts_[0].text, L"当前已是最新版！");
    EXPECT_EQ(prompts_[0].okText, L"确认");
    // An empty second text leaves the box with a single button.
    EXPECT_EQ(prompts_[0].noText, L"");
    EXPECT_TRUE(started_.empty());
}

TEST_F(UpdateCheckTest, OnlyOneOrMoreForces)
{
    const struct {
        const char* force;
        bool forced;
    } cases[] = {{"1", true}, {"2", true}, {"0", false}, {"", false}, {"abc", false}, {"-1", false}};
    Init("351");
    for (const auto& c : cases) {
        WriteText(dir_ / L"vip_server.ini",
                  std::string("[Server]\r\nLatestVersion=351\r\nForceUpdate=") + c.force + "\r\n");
        prompts_.clear();
        started_.clear();
        // Every box is answered with cancel, so true can come only from the setting. "2" forces
        // like "1", while a negative number or text that is no number does not.
        EXPECT_EQ(CheckForUpdate(nullptr, L"http://127.0.0.1:9/acct/", false, Recording(IDCANCEL)), c.forced)
            << c.force;
        ASSERT_EQ(prompts_.size(), 1u);
        EXPECT_EQ(prompts_[0].noText, c.forced ? L"" : L"取消") << c.force;
        EXPECT_EQ(started_.size(), c.forced ? 1u : 0u) << "a forced update starts even on cancel";
    }
}

TEST(UpdaterParameters, SortedSwitchesAndInipathOnlyWhenItDiffers)
{
    const std::wstring data = L"C:\\ProgramData";
    // The switches are sorted by name, which puts /inipath between /appfile and /oversea. The
    // expected text is therefore put together from a head, the optional switch and this tail.
    const std::wstring tail =
        L" /oversea=\"0\" /ppid=\"4242\" /urlbasemain=\"https://127.0.0.1:9/acct/\" /verinfo=\"v350\"";
    // The default configuration path contains the program's file name without its extension, so
    // Renamed.exe makes the same config path a different one. The comparison is by exact text:
    // another letter case or forward slashes count as different even though Windows would open the
    // same file.
    const struct {
        const wchar_t* program;
        const wchar_t* config;
        bool inipath;
    } cases[] = {
        {L"C:\\Osvin\\OVSysRefitTeluroLy.exe", L"C:\\ProgramData\\OVSysRefitTeluroLy\\config.ini", false},
        {L"C:\\Osvin\\Renamed.exe", L"C:\\ProgramData\\OVSysRefitTeluroLy\\config.ini", true},
        {L"C:\\Osvin\\OVSysRefitTeluroLy.exe", L"c:\\programdata\\OVSysRefitTeluroLy\\config.ini", true},
        {L"C:\\Osvin\\OVSysRefitTeluroLy.exe", L"C:/ProgramData/OVSysRefitTeluroLy/config.ini", true},
    };
    for (const auto& c : cases) {
        std::wstring expected = std::wstring(L"/appfile=\"") + c.program + L"\"";
        if (c.inipath) expected += std::wstring(L" /inipath=\"") + c.config + L"\"";
        expected += tail;
        EXPECT_EQ(BuildUpdaterParameters(c.program, c.config, data, 4242, L"https://127.0.0.1:9/acct/", L"v350"),
                  expected)
            << c.program << L" " << c.config;
    }
}

TEST_F(UpdateCheckTest, ErrorTexts)
{
    Init("351");
    {
        // Removes every tool folder until the end of the block, where the destructor puts the
        // former ones back before the second half sets its own.
        tool_locator::ScopedToolFoldersForTesting noFolder({});
        EXPECT_FALSE(CheckForUpdate(nullptr, L"http://127.0.0.1:9/acct/", false, Recording(IDOK)));
    }
    // The first box is the question about the update, answered with OK; the second is the error
    // that follows from it.
    ASSERT_EQ(prompts_.size(), 2u);
    EXPECT_EQ(prompts_[1].text, L"Error:无法获取本产品路径");
    EXPECT_TRUE(started_.empty()) << "never by the bare name";

    // The real shell, on a program folder without the updater.
    ov_test::ScratchDir empty(L"noupdater");
    UpdateCheckEnvironment real = DefaultUpdateCheckEnvironment();
    // Only the prompt is replaced, so the start goes through the real shell and really fails on
    // the empty folder.
    real.showPrompt = Recording(IDOK).showPrompt;
    tool_locator::ScopedToolFoldersForTesting folders({empty.Path(), L"", L"", L""});
    prompts_.clear();
    EXPECT_FALSE(CheckForUpdate(nullptr, L"http://127.0.0.1:9/acct/", false, real));
    ASSERT_EQ(prompts_.size(), 2u);
    // rfind with position 0 is a test for the beginning. What follows the comma is left open.
    EXPECT_EQ(prompts_[1].text.rfind(L"Error:无法启动更新器,", 0), 0u) << prompts_[1].text;
    EXPECT_EQ(prompts_[1].okText, L"确认");
}

// The updater really starts from the program folder and receives the
// switches; the check does not wait for it.
TEST_F(UpdateCheckTest, UpdaterStartsWithItsSwitches)
{
    Init("351");
    ov_test::ToolCopy updater(L"KrUp.exe");
    UpdateCheckEnvironment env = DefaultUpdateCheckEnvironment();
    env.showPrompt = Recording(IDOK).showPrompt;
    tool_locator::ScopedToolFoldersForTesting folders({updater.Folder(), L"", L"", L""});
    // Fixed paths make the switches predictable, while the process id stays the real one and is
    // compared with GetCurrentProcessId below.
    env.programPath = L"C:\\Program Files\\Osvin\\main\\OVSysRefitTeluroLy.exe";
    env.commonAppData = L"C:\\ProgramData";
    ASSERT_TRUE(CheckForUpdate(nullptr, L"http://127.0.0.1:9/acct/", false, env));
    // The check returns while the updater may still be starting, so its record has to be awaited,
    // for up to 15 seconds, before Calls is read.
    ASSERT_TRUE(updater.WaitForEntry("cmd", "", 15000));
    const nlohmann::json switches = updater.Calls()[0]["switches"];
    // Compared as a JSON object, so the order of the switches plays no part. /inipath is expected
    // because the configuration file is in the scratch folder and not under the ProgramData path
    // set above.
    EXPECT_EQ(switches,
              (nlohmann::json{
                  {"/appfile", "C:\\Program Files\\Osvin\\main\\OVSysRefitTeluroLy.exe"},
                  {"/inipath", WideToUtf8(dir_ / L"config.ini")},
                  {"/oversea", "0"},
                  {"/ppid", std::to_string(GetCurrentProcessId())},
                  {"/urlbasemain", "http://127.0.0.1:9/acct/"},
                  {"/verinfo", WideToUtf8(account_->GetDeviceInfo()->GetVersionInfo())},
              }));
}

}  // namespace
