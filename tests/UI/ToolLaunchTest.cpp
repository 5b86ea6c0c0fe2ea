// A click on a toolbox tool against the service emulator's files, with the
// shell's open, the URL opener, the trust check, the folder's read-back
// list and the console-user start behind seams: what is started, opened or
// refused, and the installing state while an installer runs.
// The HTTP client brings winsock2.h, which must come before windows.h.
#include "UI/ToolLaunch.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "app/CommandLineQuote.h"
#include "app/ProcessUtil.h"
#include "tests/fakes/TestScratch.h"
#include "tests/service/TestService.h"

namespace {

using namespace toolbox;

constexpr wchar_t kOurList[] = L"D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;FRFX;;;WD)";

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
        console.activeConsoleSessionId = [] { return DWORD{1}; };
        console.queryUserToken = [](ULONG, HANDLE* token) {
            return OpenProcessToken(GetCurrentProcess(), TOKEN_ALL_ACCESS, token);
        };
        console.createEnvironmentBlock = [](void** env, HANDLE, BOOL) {
            *env = nullptr;
            return TRUE;
        };
        console.destroyEnvironmentBlock = [](void*) { return TRUE; };
        console.createProcessAsUser = [this](HANDLE, wchar_t* line, DWORD flags, void*, STARTUPINFOW* si,
                                             PROCESS_INFORMATION* pi) {
            started.push_back(line);
            std::wstring child = L"\"" + ChildExe() + L"\" " + (childWaits ? L"wait " + eventName : L"exit 0");
            return CreateProcessW(nullptr, child.data(), nullptr, nullptr, FALSE, flags & ~CREATE_UNICODE_ENVIRONMENT,
                                  nullptr, nullptr, si, pi);
        };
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
    bool childWaits = true;  // the child waits for eventName, else ends at once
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

TEST_F(ToolLaunchTest, AnInstallerRunsAsTheConsoleUserAndIsWaitedFor)
{
    HANDLE go = CreateEventW(nullptr, TRUE, FALSE, eventName.c_str());
    ASSERT_NE(go, nullptr);
    std::vector<bool> states;
    LaunchCallbacks cb;
    // A bound on the wait: a cancelled wait ends the installer's job.
    const ULONGLONG deadline = GetTickCount64() + 20000;
    cb.cancelled = [&] { return GetTickCount64() > deadline; };
    cb.installing = [&](bool on) {
        states.push_back(on);
        if (on)
            SetEvent(go);  // the installer may end now
    };
    const ToolInfo tool = Tool(2, true);
    EXPECT_EQ(Launch(tool, cb), L"2");
    CloseHandle(go);
    EXPECT_EQ(states, (std::vector<bool>{true, false}));
    EXPECT_EQ(started, (std::vector<std::wstring>{command_interaction::QuoteArgument(Target(tool))}));
    EXPECT_TRUE(opened.empty());
}

TEST_F(ToolLaunchTest, InstalledToolsAndWebLinks)
{
    ov_test::ScratchDir files(L"installed");
    const std::wstring exe = files.Join(L"Disk Cleaner.EXE");
    ASSERT_TRUE(ov_test::WriteFileBytes(exe, "MZ"));
    auto setIcon = [&](const UninstallRoot& root) {
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyExW(root.root, (root.path + L"\\DiskCleaner").c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                                  nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        RegSetValueExW(key, L"DisplayIcon", 0, REG_SZ, reinterpret_cast<const BYTE*>(exe.c_str()),
                       static_cast<DWORD>((exe.size() + 1) * sizeof(wchar_t)));
        RegCloseKey(key);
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

    for (const auto& [url, opens] : std::vector<std::pair<std::string, bool>>{
             {"https://127.0.0.1/page", true}, {"HTTP://127.0.0.1/page", true}, {"javascript:alert(1)", false},
             {"file:///C:/windows/system32/cmd.exe", false}, {"C:\\windows\\notepad.exe", false}}) {
        SCOPED_TRACE(url);
        urls.clear();
        ToolInfo link = Tool(1, true);
        link.click_url = url;
        link.config = "NotInstalled";
        EXPECT_EQ(Launch(link), L"1");
        EXPECT_EQ(urls.size(), opens ? 1u : 0u);
    }
}

}  // namespace
