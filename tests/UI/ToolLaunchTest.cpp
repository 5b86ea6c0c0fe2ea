// A click on a toolbox tool against the service emulator's files, with the
// shell's open, the URL opener, the trust check, the folder's read-back
// list and the console-user start behind seams: what is started, opened or
// refused, and the installing state while an installer runs. The tools the
// emulator serves are the tiny test programs of build/fakes, so a start is
// seen in the calls file the program writes beside itself; clicks reach the
// account stand-in's usage reports.
// The HTTP client brings winsock2.h, which must come before windows.h.
#include "UI/toolbox/ToolLaunch.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "app/CommandLineQuote.h"
#include "app/ProcessUtil.h"
#include "app/StringUtil.h"
#include "tests/fakes/TestScratch.h"
#include "tests/service/TestService.h"
#include "BLL/ServiceAccount.h"
#include "UI/startup/ProgramEnvironment.h"
#include "base/Handles.h"
#include "kit/core/SUrlOpener.h"
#include "tests/UI/AccountTestFixture.h"
#include "tests/UI/ThisUserAsConsoleUser.h"
#include "tests/fakes/ToolCopy.h"

namespace {

using namespace toolbox;

constexpr wchar_t kOurList[] = L"D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;FRFX;;;WD)";

// The lines of a fake's calls file ("start"/"exit", pid, command line or
// code), each split at its tabs.
std::vector<std::vector<std::string>> Calls(const std::wstring& file)
{
    std::vector<std::vector<std::string>> calls;
    for (const std::wstring& line : ov_test::SplitLines(ov_test::FromUtf8(ov_test::ReadFileBytes(file)))) {
        std::vector<std::string> fields;
        const std::string text = ov_test::ToUtf8(line);
        size_t pos = 0;
        for (size_t tab; (tab = text.find('\t', pos)) != std::string::npos && fields.size() < 2; pos = tab + 1)
            fields.push_back(text.substr(pos, tab - pos));
        fields.push_back(text.substr(pos));
        if (fields.size() == 3) calls.push_back(fields);
    }
    return calls;
}

size_t Count(const std::wstring& callsFile, const char* event)
{
    size_t n = 0;
    for (const auto& call : Calls(callsFile)) n += call[0] == event;
    return n;
}

size_t Starts(const std::wstring& callsFile)
{
    return Count(callsFile, "start");
}

// Waits at most 30 s for the calls file to record `count` runs, each started
// and ended.
bool WaitForRuns(const std::wstring& callsFile, size_t count)
{
    const ULONGLONG deadline = GetTickCount64() + 30000;
    auto done = [&] { return Starts(callsFile) >= count && Count(callsFile, "exit") >= count; };
    while (!done() && GetTickCount64() < deadline) Sleep(50);
    return done();
}

std::wstring ChildExe()
{
    wchar_t self[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring dir(self);
    return dir.substr(0, dir.find_last_of(L'\\')) + L"\\app_test_child.exe";
}

class ToolLaunchTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        test_service::Reset();
        seams.toolboxFolder = temp.Join(L"OVSysRefitTeluroLy\\toolbox");
        seams.uninstallRoots = DefaultUninstallRoots(lm.Handle(), cu.Handle());
        seams.openFile = [this](const std::wstring& f) { opened.push_back(f); };
        seams.openUrl = [this](const std::wstring& u) { urls.push_back(u); };
        seams.trust = [this](const std::wstring&) {
            ++trustChecks;
            return signedFiles;
        };
        seams.folderSecurity = [this](const std::wstring&, std::wstring& sddl) {
            sddl = folderList;
            return true;
        };
        // The console user's start: recorded, and a child that waits for
        // the test's event runs in its place.
        console = ov_test::ThisUserAsConsoleUser([this](wchar_t* line) -> std::wstring {
            started.push_back(line);
            if (runGivenLine) return line;
            return L"\"" + ChildExe() + L"\" " + (childWaits ? L"wait " + eventName : L"exit 0");
        });
        seams.consoleUser = &console;
        eventName = ov_test::UniqueName(L"ovtoolinst");
    }
    ToolInfo Tool(int type, bool https, const std::string& name = "disk-cleaner.exe") const
    {
        ToolInfo t;
        t.id = 11;
        t.tool_name = "磁盘清理";
        t.click_type = type;
        t.click_url = test_service::ServiceBase("files", https) + name;
        t.config = "DiskCleaner";
        return t;
    }
    std::wstring Target(const ToolInfo& t) const { return seams.toolboxFolder + L"\\" + ToolFileName(t.click_url); }
    size_t Transfers() const { return test_service::RequestsForRoute("files").size(); }
    std::wstring Launch(const ToolInfo& t, LaunchCallbacks cb = {}) { return LaunchTool(t, seams, cb); }

    ov_test::ScratchDir temp{L"toollaunch"};
    ov_test::ScratchRegistryKey lm{L"lm"}, cu{L"cu"};
    LaunchSeams seams;
    ConsoleUserApi console;
    std::wstring eventName;
    std::vector<std::wstring> opened, urls, started;
    int trustChecks = 0;
    bool signedFiles = false;
    bool childWaits = true;     // the child waits for eventName, else ends at once
    bool runGivenLine = false;  // the console user's start runs the line it is given
    std::wstring folderList = kOurList;
};

TEST_F(ToolLaunchTest, DownloadedToolsRunOverHttpsOrWithAVerifiedSignature)
{
    const struct {
        const char* what;
        bool https;
        bool signedFile;
        bool runs;
        int checks;
    } cases[] = {
        {"https", true, false, true, 0},
        {"http, unsigned", false, false, false, 1},
        {"http, signed", false, true, true, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ov_test::RemoveTree(temp.Join(L"OVSysRefitTeluroLy"));
        opened.clear();
        trustChecks = 0;
        signedFiles = c.signedFile;
        const ToolInfo tool = Tool(3, c.https);
        EXPECT_EQ(Launch(tool), L"3");
        EXPECT_EQ(trustChecks, c.checks);
        EXPECT_EQ(opened, c.runs ? std::vector<std::wstring>{Target(tool)} : std::vector<std::wstring>{});
        // An unsigned file does not stay to be opened later.
        EXPECT_EQ(ov_test::FileExists(Target(tool)), c.runs);
    }
}

TEST_F(ToolLaunchTest, AStoredToolOpensWithoutARequestUnlessItsFolderWasOpenToOthers)
{
    const ToolInfo tool = Tool(3, true);
    EXPECT_EQ(Launch(tool), L"3");
    const size_t transfers = Transfers();
    EXPECT_EQ(Launch(tool), L"4");
    EXPECT_EQ(Transfers(), transfers);
    EXPECT_EQ(opened, (std::vector<std::wstring>{Target(tool), Target(tool)}));

    // Users could have written the folder: the planted file is never opened.
    ASSERT_TRUE(ov_test::WriteFileBytes(Target(tool), "MZ planted"));
    folderList = L"D:(A;OICI;FA;;;BA)(A;OICI;FA;;;BU)";
    opened.clear();
    EXPECT_EQ(Launch(tool), L"3");
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_NE(ov_test::ReadFileBytes(Target(tool)), "MZ planted");
    EXPECT_GT(Transfers(), transfers);
}

// Only a file of its own under the tool's name is the kept tool: a folder
// there is not opened (nor anything downloaded in its place), and the
// click is reported as the tool's own type, not as an open.
TEST_F(ToolLaunchTest, AFolderUnderTheKeptToolsNameIsNeitherOpenedNorReplaced)
{
    const ToolInfo tool = Tool(3, true);
    EXPECT_EQ(Launch(tool), L"3");
    ASSERT_EQ(opened, std::vector<std::wstring>{Target(tool)});
    ASSERT_TRUE(DeleteFileW(Target(tool).c_str()));
    ASSERT_TRUE(CreateDirectoryW(Target(tool).c_str(), nullptr));
    opened.clear();
    const size_t transfers = Transfers();
    int notInstalled = 0;
    LaunchCallbacks cb;
    cb.notInstalled = [&] { ++notInstalled; };
    EXPECT_EQ(Launch(tool, cb), L"3");
    EXPECT_TRUE(opened.empty());
    EXPECT_EQ(Transfers(), transfers);
    EXPECT_EQ(notInstalled, 1);
    EXPECT_EQ(GetFileAttributesW(Target(tool).c_str()) & FILE_ATTRIBUTE_DIRECTORY, DWORD{FILE_ATTRIBUTE_DIRECTORY});
}

// Two tools with one click_url share their file in the toolbox folder: a
// click on the second while the first one's download runs waits for its
// turn and then opens the stored file; each open finds the whole file.
TEST_F(ToolLaunchTest, ClicksOfTwoToolsSharingAFileTakeTurns)
{
    const ToolInfo first = Tool(3, true);
    ToolInfo second = first;
    second.id = 12;
    second.tool_name = "磁盘清理专业版";
    ov_test::ScratchDir reference(L"toolref");
    ASSERT_TRUE(DownloadTool(reference.Path(), L"served.exe", first.click_url, {}, {}).ready);
    const std::string whole = ov_test::ReadFileBytes(reference.Join(L"served.exe"));
    test_service::Reset();
    test_service::Fault("files", {{"kind", "rate"}, {"bytes_per_s", 32768}, {"times", 0}});

    std::mutex seenLock;
    std::vector<std::string> seenAtOpen;
    seams.openFile = [&](const std::wstring& file) {
        const std::lock_guard<std::mutex> held(seenLock);
        seenAtOpen.push_back(ov_test::ReadFileBytes(file));
    };
    std::atomic<int> percent{0};
    LaunchCallbacks cb;
    cb.progress = [&](int32_t p, int32_t) {
        percent = std::max(percent.load(), static_cast<int>(p));
        return true;
    };
    std::wstring firstAction;
    std::thread firstClick([&] { firstAction = LaunchTool(first, seams, cb); });
    // The second click once the first download is past its middle.
    const ULONGLONG deadline = GetTickCount64() + 30000;
    while (percent < 60 && GetTickCount64() < deadline) Sleep(10);
    const std::wstring secondAction = LaunchTool(second, seams, {});
    firstClick.join();
    EXPECT_GE(percent.load(), 60);
    EXPECT_EQ(firstAction, L"3");
    EXPECT_EQ(secondAction, L"4") << "it waited and found the whole file stored";
    ASSERT_EQ(seenAtOpen.size(), 2u);
    for (const std::string& seen : seenAtOpen) EXPECT_TRUE(seen == whole) << seen.size() << " bytes";
}

// The checked toolbox folder stays in place until the click is done: while
// the downloaded file is checked, the folder cannot be moved away (for one
// with a planted file to take its place); afterwards it can.
TEST_F(ToolLaunchTest, TheToolboxFolderCannotBeMovedAwayDuringAClick)
{
    const std::wstring moved = seams.toolboxFolder + L".moved";
    bool movedDuringCheck = true;
    seams.trust = [&](const std::wstring&) {
        movedDuringCheck = MoveFileW(seams.toolboxFolder.c_str(), moved.c_str()) != FALSE;
        return true;
    };
    const ToolInfo tool = Tool(3, false);
    EXPECT_EQ(Launch(tool), L"3");
    EXPECT_FALSE(movedDuringCheck);
    EXPECT_EQ(opened, (std::vector<std::wstring>{Target(tool)}));
    EXPECT_TRUE(MoveFileW(seams.toolboxFolder.c_str(), moved.c_str())) << GetLastError();
}

TEST_F(ToolLaunchTest, AnInstallerRunsAsTheConsoleUserAndIsWaitedFor)
{
    const base::UniqueHandle goOwner(CreateEventW(nullptr, TRUE, FALSE, eventName.c_str()));
    const HANDLE go = goOwner.get();
    ASSERT_NE(go, nullptr);
    std::vector<bool> states;
    LaunchCallbacks cb;
    // A bound on the wait: a cancelled wait ends the installer's job.
    const ULONGLONG deadline = GetTickCount64() + 20000;
    cb.cancelled = [&] { return GetTickCount64() > deadline; };
    cb.installing = [&](bool on) {
        states.push_back(on);
        if (on) SetEvent(go);  // the installer may end now
    };
    const ToolInfo tool = Tool(2, true);
    EXPECT_EQ(Launch(tool, cb), L"2");
    EXPECT_EQ(states, (std::vector<bool>{true, false}));
    EXPECT_EQ(started, (std::vector<std::wstring>{command_interaction::QuoteArgument(Target(tool))}));
    EXPECT_TRUE(opened.empty());
}

TEST_F(ToolLaunchTest, AnInstallerIsInstallingUntilItAndTheChildItStartedHaveEnded)
{
    // The served installer starts a child and ends before it.
    runGivenLine = true;
    const struct {
        const char* what;
        bool https;
        bool runs;
    } cases[] = {
        {"https", true, true},
        {"plain http, unsigned", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ov_test::RemoveTree(temp.Join(L"OVSysRefitTeluroLy"));
        started.clear();
        trustChecks = 0;
        const ToolInfo tool = Tool(2, c.https, "tool-installer.exe");
        const std::wstring calls = seams.toolboxFolder + L"\\tool_installer_calls.txt";
        std::vector<bool> states;
        std::vector<std::vector<std::string>> callsAtIdle;
        LaunchCallbacks cb;
        const ULONGLONG deadline = GetTickCount64() + 60000;
        cb.cancelled = [&] { return GetTickCount64() > deadline; };
        cb.installing = [&](bool on) {
            states.push_back(on);
            if (!on) callsAtIdle = Calls(calls);
        };
        EXPECT_EQ(Launch(tool, cb), L"2");
        EXPECT_EQ(trustChecks, c.https ? 0 : 1);
        if (!c.runs) {
            EXPECT_TRUE(states.empty());
            EXPECT_TRUE(started.empty());
            EXPECT_FALSE(ov_test::FileExists(Target(tool)));
            continue;
        }
        EXPECT_LT(GetTickCount64(), deadline) << "the wait was given up, not ended by the processes";
        EXPECT_EQ(states, (std::vector<bool>{true, false}));
        EXPECT_EQ(started, (std::vector<std::wstring>{command_interaction::QuoteArgument(Target(tool))}));
        // Back to idle only once both had ended, the child last.
        ASSERT_EQ(callsAtIdle.size(), 4u);
        std::string childPid;
        for (const auto& call : callsAtIdle)
            if (call[0] == "start" && call[2].find(" child") != std::string::npos) childPid = call[1];
        ASSERT_FALSE(childPid.empty());
        EXPECT_EQ(callsAtIdle.back()[0], "exit");
        EXPECT_EQ(callsAtIdle.back()[1], childPid);
    }
}

TEST_F(ToolLaunchTest, InstalledToolsAndWebLinks)
{
    ov_test::ScratchDir files(L"installed");
    const std::wstring exe = files.Join(L"Disk Cleaner.EXE");
    ASSERT_TRUE(ov_test::WriteFileBytes(exe, "MZ"));
    auto setIcon = [&](const UninstallRoot& root) {
        base::UniqueRegKey key;
        ASSERT_EQ(RegCreateKeyExW(root.root, (root.path + L"\\DiskCleaner").c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                                  nullptr, key.put(), nullptr),
                  ERROR_SUCCESS);
        RegSetValueExW(key.get(), L"DisplayIcon", 0, REG_SZ, reinterpret_cast<const BYTE*>(exe.c_str()),
                       static_cast<DWORD>((exe.size() + 1) * sizeof(wchar_t)));
    };
    // Under HKCU: started as the console user, never opened by this process.
    setIcon(seams.uninstallRoots[1]);
    childWaits = false;
    EXPECT_EQ(Launch(Tool(2, true)), L"4");
    EXPECT_EQ(started, (std::vector<std::wstring>{L"\"" + exe + L"\""}));
    EXPECT_TRUE(opened.empty());
    EXPECT_EQ(Transfers(), 0u);
    // Under HKLM: opened.
    setIcon(seams.uninstallRoots[0]);
    EXPECT_EQ(Launch(Tool(2, true)), L"4");
    EXPECT_EQ(opened, (std::vector<std::wstring>{exe}));

    for (const auto& [url, opens] :
         std::vector<std::pair<std::string, bool>>{{"https://127.0.0.1/page", true},
                                                   {"HTTP://127.0.0.1/page", true},
                                                   {"javascript:alert(1)", false},
                                                   {"file:///C:/windows/system32/cmd.exe", false},
                                                   {"C:\\windows\\notepad.exe", false}}) {
        SCOPED_TRACE(url);
        urls.clear();
        ToolInfo link = Tool(1, true);
        link.click_url = url;
        link.config = "NotInstalled";
        EXPECT_EQ(Launch(link), L"1");
        EXPECT_EQ(urls.size(), opens ? 1u : 0u);
    }
}

// ---- clicks in the program's environment, reported ----

class ToolClickTest : public account_test::AccountModuleFixture {
protected:
    void SetUp() override
    {
        AccountModuleFixture::SetUp();
        test_service::Reset();
        ASSERT_TRUE(InitOnSites(Utf8ToWide(test_service::HttpUrl("/acct/")),
                                Utf8ToWide(test_service::RefusedUrl("/mgmt/")),
                                Utf8ToWide(test_service::HttpUrl("/page/"))));
        // The request headers carry the server settings the emulator expects.
        ServiceAccount account;
        account.serverValue = [](const std::wstring& key) {
            const nlohmann::json fixture = test_service::Fixture();
            const std::string name = ov_test::ToUtf8(key);
            return fixture.contains(name) ? ov_test::FromUtf8(fixture[name].get<std::string>()) : std::wstring();
        };
        SetServiceAccount(account);
        previousOpener_ = SOUI::SetUrlOpener([this](HWND, const std::wstring& url) {
            urls.push_back(url);
            return true;
        });
        env.tempFolder = temp.Join(L"OVSysRefitTeluroLy");
        env.localMachine = lm.Handle();
        env.currentUser = cu.Handle();
        env.trustCheck = [this](const std::wstring&) {
            ++trustChecks;
            return signedFiles;
        };
        env.folderSecurity = [](const std::wstring&, std::wstring& sddl) {
            sddl = kOurList;
            return true;
        };
        // The console user's start runs the line as this user.
        console = ov_test::ThisUserAsConsoleUser([this](wchar_t* line) -> std::wstring {
            ++consoleStarts;
            return line;
        });
        env.consoleUser = &console;
    }
    void TearDown() override
    {
        SOUI::SetUrlOpener(previousOpener_);
        SetServiceAccount({});
        AccountModuleFixture::TearDown();
    }
    ov_test::ScratchDir temp{L"toolclick"};
    ov_test::ScratchRegistryKey lm{L"lm"}, cu{L"cu"};
    ProgramEnvironment env;
    ConsoleUserApi console;
    int consoleStarts = 0;
    std::vector<std::wstring> urls;
    int trustChecks = 0;
    bool signedFiles = false;

private:
    SOUI::UrlOpener previousOpener_;
};

TEST_F(ToolClickTest, EachClickStartsOnlyWhatTheServiceMeantAndIsReported)
{
    LaunchSeams seams = LaunchSeamsFor(env);
    EXPECT_EQ(seams.toolboxFolder, temp.Join(L"OVSysRefitTeluroLy\\toolbox"));
    // The shell's own open, counted.
    int opens = 0;
    const auto shellOpen = seams.openFile;
    seams.openFile = [&](const std::wstring& file) {
        ++opens;
        shellOpen(file);
    };

    // Installed copies of the program, named by the 64-bit machine key and
    // by the user's key.
    ov_test::ScratchDir installed(L"installed");
    const std::wstring machineExe = installed.Join(L"Tool.EXE"), userExe = installed.Join(L"User Tool.exe");
    for (const auto& [root, config, exe] : {std::make_tuple(lm.Handle(), L"ToolInstalled", machineExe),
                                            std::make_tuple(cu.Handle(), L"UserTool", userExe)}) {
        ASSERT_TRUE(CopyFileW(ov_test::BuiltFakePath(L"fake_tool_program.exe").c_str(), exe.c_str(), FALSE));
        base::UniqueRegKey key;
        const std::wstring path = std::wstring(L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\") + config;
        ASSERT_EQ(RegCreateKeyExW(root, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, key.put(), nullptr),
                  ERROR_SUCCESS);
        ASSERT_EQ(RegSetValueExW(key.get(), L"DisplayIcon", 0, REG_SZ, reinterpret_cast<const BYTE*>(exe.c_str()),
                                 static_cast<DWORD>((exe.size() + 1) * sizeof(wchar_t))),
                  ERROR_SUCCESS);
    }

    const std::wstring installedCalls = installed.Join(L"tool_program_calls.txt");
    const std::wstring toolboxCalls = seams.toolboxFolder + L"\\tool_program_calls.txt";
    const struct {
        const char* what;
        int id;
        int clickType;
        std::string url;  // a name under the emulator's files, or a whole address
        bool https;
        std::string config;
        nlohmann::json fault;  // for the files route
        bool signedFile;
        std::wstring action;
        bool opened;    // the shell opened a file
        bool fileLeft;  // the tool's file is in the toolbox folder afterwards
        int trustAsked;
        bool transfers;
        size_t installedStarts, toolboxStarts;  // after the click
        bool asConsoleUser;
    } clicks[] = {
        {"installed",
         21,
         2,
         "tool-installer.exe",
         true,
         "ToolInstalled",
         {},
         false,
         L"4",
         true,
         false,
         0,
         false,
         1,
         0,
         false},
        {"installed for the user",
         26,
         2,
         "tool-installer.exe",
         true,
         "UserTool",
         {},
         false,
         L"4",
         false,
         false,
         0,
         false,
         2,
         0,
         true},
        {"web link",
         22,
         1,
         "https://127.0.0.1/tool-page",
         true,
         "",
         {},
         false,
         L"1",
         false,
         false,
         0,
         false,
         2,
         0,
         false},
        {"program over https", 23, 3, "tool-program.exe", true, "", {}, false, L"3", true, true, 0, true, 2, 1, false},
        {"stored program", 23, 3, "tool-program.exe", true, "", {}, false, L"4", true, true, 0, false, 2, 2, false},
        {"unsigned over plain http",
         24,
         3,
         "tool-program.exe",
         false,
         "",
         {},
         false,
         L"3",
         false,
         false,
         1,
         true,
         2,
         2,
         false},
        {"signed over plain http, no length",
         24,
         3,
         "tool-program.exe",
         false,
         "",
         {{"kind", "no_length"}, {"times", 0}},
         true,
         L"3",
         true,
         true,
         1,
         true,
         2,
         3,
         false},
        {"installer cut short",
         25,
         2,
         "tool-installer.exe",
         true,
         "",
         {{"kind", "cut"}, {"bytes", 1000}, {"skip", 1}},
         true,
         L"2",
         false,
         false,
         0,
         true,
         2,
         3,
         false},
    };
    std::vector<std::string> expectedReports;
    for (const auto& c : clicks) {
        SCOPED_TRACE(c.what);
        ToolInfo tool;
        tool.id = c.id;
        tool.tool_name = "工具";
        tool.click_type = c.clickType;
        tool.click_url =
            c.url.find("://") != std::string::npos ? c.url : test_service::ServiceBase("files", c.https) + c.url;
        tool.config = c.config;
        signedFiles = c.signedFile;
        if (!c.fault.is_null()) test_service::Fault("files", c.fault);
        const size_t transfers = test_service::RequestsForRoute("files").size();
        const int opensBefore = opens, checksBefore = trustChecks, consoleBefore = consoleStarts;
        int notInstalled = 0;
        LaunchCallbacks cb;
        cb.notInstalled = [&] { ++notInstalled; };

        EXPECT_EQ(RunToolClick(tool, seams, cb), c.action);

        // Found installed or stored: nothing to fetch, and the page's
        // "add" button is left alone.
        EXPECT_EQ(notInstalled, c.action == L"4" ? 0 : 1);
        EXPECT_EQ(test_service::RequestsForRoute("files").size() > transfers, c.transfers);
        EXPECT_EQ(opens - opensBefore, c.opened ? 1 : 0);
        EXPECT_EQ(consoleStarts - consoleBefore, c.asConsoleUser ? 1 : 0);
        EXPECT_EQ(trustChecks - checksBefore, c.trustAsked);
        EXPECT_EQ(ov_test::FileExists(seams.toolboxFolder + L"\\" + ToolFileName(tool.click_url)), c.fileLeft);
        EXPECT_TRUE(WaitForRuns(installedCalls, c.installedStarts));
        EXPECT_TRUE(WaitForRuns(toolboxCalls, c.toolboxStarts));
        expectedReports.push_back("1\t{\"button\":\"\",\"ext_data\":{\"action\":\"" + ov_test::ToUtf8(c.action) +
                                  "\",\"ad_app\":\"" + std::to_string(c.id) +
                                  "\",\"event_type\":\"ad\"},\"type\":\"process\",\"window\":\"MainWnd\"}");
        test_service::Reset();
    }
    EXPECT_EQ(urls, (std::vector<std::wstring>{L"https://127.0.0.1/tool-page"}));
    // Nothing ran that was not meant to: the counts hold once all is done.
    EXPECT_EQ(Starts(installedCalls), 2u);
    EXPECT_EQ(Starts(toolboxCalls), 3u);
    EXPECT_EQ(account_test::EventReports(dir_.str()), expectedReports);
}

}  // namespace
