// Start-up paths of the whole program: the start-up action of the command
// line, the update offered at start-up, a program folder whose path is
// longer than MAX_PATH, and the environment's disk seams for the length of a
// run.
#include "tests/UI/program/ProgramFixture.h"

#include "app/FileUtil.h"
#include "app/FirstStartRegistration.h"
#include "app/GlobalParamsMgr.h"
#include "BLL/access/RegistryPath.h"
#include "app/Log.h"
#include "UI/main/MainDlg.h"
#include "app/PathUtil.h"
#include "app/StringUtil.h"
#include "tests/fakes/ToolCopy.h"
#include "disk/DeviceTree.h"
#include "disk/DiskSystem.h"
#include "tests/disk/VirtualDeviceTree.h"
#include "tests/disk/VirtualDisk.h"
#include "base/Handles.h"
#include "base/ModuleLoad.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <sstream>

namespace {

constexpr wchar_t kWelcome[] = L"LAYOUT:XML_DLG_WELCOME";
constexpr wchar_t kTip[] = L"LAYOUTGLOBAL:XML_TIP";

std::vector<nlohmann::json> JsonLines(const std::string& text)
{
    std::vector<nlohmann::json> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) lines.push_back(nlohmann::json::parse(line, nullptr, false));
    return lines;
}

class StartupTest : public program_test::ProgramFixture {
protected:
    // The event codes the hot-plug stand-in was told.
    std::vector<int> HotPlugEvents() const
    {
        std::vector<int> codes;
        for (const nlohmann::json& entry : StandinLog(L"KrHotPlug"))
            if (entry.is_object() && entry.value("call", "") == "Notify") codes.push_back(entry.value("code", -1));
        return codes;
    }
};

// Only the exact "/success" registers the program and shows the success
// dialog; a near miss or another action starts as usual with the welcome
// reminder.
TEST_F(StartupTest, OnlyTheExactSuccessActionRegistersAndShowsTheSuccessDialog)
{
    constexpr wchar_t kSuccess[] = L"LAYOUT:XML_DLG_SUCCESS";
    UseScratchFirstStart();
    WriteServerIni("ConfigLoaded=0\r\n");
    const struct {
        const wchar_t* commandLine;
        const wchar_t* action;
        bool registers;
    } cases[] = {
        {L"/success", L"/success", true},  {L"/SUCCESS", L"", false}, {L"/success ", L"", false},
        {L"/failed1", L"/failed1", false}, {L"", L"", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(ov_test::ToUtf8(std::wstring(L"[") + c.commandLine + L"]"));
        RegDeleteTreeW(machine_.Handle(), kUninstallRegistryKey);
        seen_.clear();
        answers_ = {{kWelcome, L"btn_confirm"}, {kSuccess, L"btn_ok"}, {L"LAYOUT:XML_DLG_ERROR_NETWORK", L"btn_close"}};
        std::wstring action = L"unread";
        const int code = Run(c.commandLine,
                             {[&] {
                                  action = GlobalParamsMgr::Instance().StartupAction();
                                  return SawDialog(kWelcome) || SawDialog(kSuccess);
                              },
                              [] {
                                  PostQuitMessage(0);
                                  return true;
                              }},
                             60000);
        EXPECT_EQ(code, 0);
        EXPECT_FALSE(timedOut_);
        EXPECT_EQ(action, c.action);
        EXPECT_EQ(RegistryKeyExists(machine_.Handle(), kUninstallRegistryKey), c.registers);
        EXPECT_EQ(SawDialog(kSuccess), c.registers);
        EXPECT_EQ(SawDialog(kWelcome), !c.registers);
    }
}

// A newer version at start-up: accepted, the updater starts from the
// program folder with this process's id and the window closes without the
// hot-plug module's closing event; refused, the start-up goes on and a close
// from the caption sends that event (6).
TEST_F(StartupTest, AnAcceptedUpdateStartsTheUpdaterAndClosesWithoutTheClosingEvent)
{
    const struct {
        const char* name;
        const wchar_t* press;
        bool updater;
        bool closingEvent;
    } cases[] = {{"accepted", L"btn_ok", true, false}, {"refused", L"btn_no", false, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DeleteFileW(program_.Join(L"KrUp.calls.log").c_str());
        DeleteFileW(standins_.Dir().Join(L"KrHotPlug.standin.log").c_str());
        WriteServerIni("LatestVersion=351\r\n");
        seen_.clear();
        answers_ = {{kTip, c.press}, {kWelcome, L"btn_confirm"}};
        std::vector<Step> steps;
        if (!c.updater)
            steps = {[&] { return SawDialog(kWelcome); },
                     [&] {
                         CMainDlg* main = CMainDlg::Existing();
                         if (SOUI::SWindow* close = main ? main->FindChildByName(L"btn_close") : nullptr)
                             close->FireCommand();
                         return true;
                     }};
        EXPECT_EQ(Run(L"", steps), 0);
        EXPECT_FALSE(timedOut_);
        const program_test::SeenDialog* offer = LastDialog(kTip);
        ASSERT_NE(offer, nullptr);
        EXPECT_NE(program_test::Joined(offer->texts).find(L"检测到新版本，是否关闭软件并更新？"), std::wstring::npos);
        EXPECT_EQ(SawDialog(kWelcome), !c.updater) << "an update ends the start-up before the welcome";

        std::vector<nlohmann::json> calls;
        if (c.updater) {
            // The updater runs on its own; its record comes when it has started.
            const DWORD until = GetTickCount() + 15000;
            while ((calls = JsonLines(ov_test::ReadFileBytes(program_.Join(L"KrUp.calls.log")))).empty() &&
                   static_cast<int>(GetTickCount() - until) < 0)
                Sleep(50);
            ASSERT_EQ(calls.size(), 1u);
            EXPECT_EQ(calls[0]["switches"].value("/ppid", ""), std::to_string(GetCurrentProcessId()));
        } else {
            EXPECT_FALSE(ov_test::FileExists(program_.Join(L"KrUp.calls.log")));
        }
        const std::vector<int> events = HotPlugEvents();
        ASSERT_FALSE(events.empty());
        EXPECT_EQ(events.front(), 0);
        EXPECT_EQ(std::count(events.begin(), events.end(), 6), c.closingEvent ? 1 : 0);
    }
}

// The program run with a program folder whose path is far over MAX_PATH,
// every stand-in in it: the modules load from it, the log lands in it, the
// main window shows and the run ends with 0. (Whether the animation starts
// is left open: Wine cannot start a program from such a folder, and the
// start-up goes on without it.)
TEST_F(StartupTest, RunsFromAProgramFolderLongerThanMaxPath)
{
    std::wstring folder = program_.Path();
    for (int i = 0; folder.size() <= 300; ++i) {
        folder += L"\\" + std::wstring(60, static_cast<wchar_t>(L'a' + i)) + L" 文件夹";
        ASSERT_TRUE(CreateDirectoryW(ToLongPath(folder).c_str(), nullptr)) << GetLastError();
    }
    for (const wchar_t* name :
         {L"adv.dll", L"catchhelper.dll", L"KrHotPlug.dll", L"dk.dll", L"KrSetupLoading.exe", L"KrUp.exe"})
        ASSERT_TRUE(
            CopyFileW(ToLongPath(program_.Join(name)).c_str(), ToLongPath(folder + L"\\" + name).c_str(), FALSE))
            << ov_test::ToUtf8(name) << " " << GetLastError();
    env_.programFolder = folder;
    env_.toolFolders = tool_locator::MakeToolFolders(L"", folder);
    WriteServerIni("ConfigLoaded=0\r\n");
    answers_ = {{kWelcome, L"btn_confirm"}};
    bool shown = false;
    const int code = Run(L"",
                         {[&] { return SawDialog(kWelcome); },
                          [&] {
                              CMainDlg* main = CMainDlg::Existing();
                              shown = main && IsWindowVisible(main->m_hWnd);
                              PostQuitMessage(0);
                              return true;
                          }});
    EXPECT_EQ(code, 0);
    EXPECT_FALSE(timedOut_);
    EXPECT_TRUE(shown);
    EXPECT_TRUE(systemBoxes_.empty()) << ov_test::ToUtf8(program_test::Joined(systemBoxes_));
    FlushDefaultLogger();
    EXPECT_NE(ov_test::ReadFileBytes(ToLongPath(folder + L"\\logs\\OVLog.log")).size(), 0u) << "the log in the folder";

    // A module's name from that folder comes back whole: the name buffer
    // grows past MAX_PATH instead of cutting the name.
    const std::wstring dll = folder + L"\\dk.dll";
    base::UniqueModule module = base::LoadModuleByPath(base::Subsystem::ui, ToLongPath(dll));
    ASSERT_TRUE(module) << GetLastError();
    std::wstring name = ModuleFileName(module.get());
    module.reset();
    if (name.rfind(L"\\\\?\\", 0) == 0) name.erase(0, 4);
    EXPECT_EQ(name, dll) << ov_test::ToUtf8(name);
}

// The crash-capture module keeps the observer it was handed, and the
// program deletes that observer at its end: it takes it back first, so that
// a crash after the run reaches no deleted object and is judged by the
// filter in force before the program started.
TEST_F(StartupTest, TheCrashObserverIsTakenBackBeforeItIsDeleted)
{
    const LPTOP_LEVEL_EXCEPTION_FILTER before = SetUnhandledExceptionFilter(nullptr);
    SetUnhandledExceptionFilter(before);
    WriteServerIni("ConfigLoaded=0\r\n");
    answers_ = {{kWelcome, L"btn_confirm"}};
    const int code = Run(L"",
                         {[&] { return SawDialog(kWelcome); },
                          [] {
                              PostQuitMessage(0);
                              return true;
                          }});
    const LPTOP_LEVEL_EXCEPTION_FILTER after = SetUnhandledExceptionFilter(before);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(after, before) << "a crash now would go to the module's filter";
    std::vector<bool> observers;
    for (const nlohmann::json& entry : StandinLog(L"catchhelper"))
        if (entry.value("call", "") == "SetObserver") observers.push_back(entry.value("set", false));
    EXPECT_EQ(observers, (std::vector<bool>{true, false}));
}

// The disk system and the device tree of the environment are the ones in
// force while the program runs, and the previous ones once it has ended.
TEST_F(StartupTest, TheEnvironmentsDiskSeamsHoldForTheRunOnly)
{
    disktest::VirtualDiskSystem disks;
    disktest::VirtualDeviceTree tree;
    env_.diskSystem = &disks;
    env_.deviceTree = &tree;
    WriteServerIni("ConfigLoaded=0\r\n");
    answers_ = {{kWelcome, L"btn_confirm"}};
    bool diskDuring = false, treeDuring = false;
    EXPECT_EQ(Run(L"",
                  {[&] { return SawDialog(kWelcome); },
                   [&] {
                       diskDuring = &disk::DiskSystem() == &disks;
                       treeDuring = &disk::DeviceTree() == &tree;
                       PostQuitMessage(0);
                       return true;
                   }}),
              0);
    EXPECT_TRUE(diskDuring);
    EXPECT_TRUE(treeDuring);
    EXPECT_NE(&disk::DiskSystem(), static_cast<disk::IDiskSystem*>(&disks));
    EXPECT_EQ(&disk::DeviceTree(), &disk::WindowsDeviceTree());
}

}  // namespace
