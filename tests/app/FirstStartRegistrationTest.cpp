#include <gtest/gtest.h>

#include <windows.h>
#include <objbase.h>
#include <shlobj.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "base/Com.h"
#include "tests/fakes/FakeDesktop.h"
#include "tests/fakes/FakeNetsh.h"
#include "app/FirstStartRegistration.h"
#include "tests/fakes/ProgramLogFile.h"
#include "app/ProductConstants.h"
#include "app/SingleExe.h"
#include "tests/fakes/TestScratch.h"
#include "base/Win32Error.h"
#include "base/Handles.h"

using ov_test::DirExists;
using ov_test::FakeDesktop;
using ov_test::FakeNetsh;
using ov_test::FileExists;
using ov_test::ReadRegDword;
using ov_test::ReadRegString;
using ov_test::RegKeyExists;
using ov_test::ScratchDir;
using ov_test::ScratchRegistryKey;
using ov_test::UniqueName;

namespace {

constexpr wchar_t kTitle[] = L"Osvin一键系统重装(联运版)";
constexpr wchar_t kProductPage[] = L"http://127.0.0.1:9/product/";

// Opens (creating) a sub-key of a scratch key to stand in for a root.
class FakeRoot {
public:
    FakeRoot(const ScratchRegistryKey& scratch, const wchar_t* name)
    {
        RegCreateKeyExW(scratch.Handle(), name, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, key_.put(), nullptr);
    }
    // The handle still belongs to this object; whoever stores it, as Sandbox does in env, must not
    // close it or use it after the FakeRoot is gone.
    HKEY get() const { return key_.get(); }

private:
    base::UniqueRegKey key_;
};

// Loads the .lnk file through the shell's own COM objects and returns the stored target. Any
// failure gives an empty string, which then fails the comparison with the expected path.
std::wstring ShortcutTarget(const std::wstring& lnk)
{
    // Declared first so that it is destroyed last: both interface pointers must be released while
    // COM is still initialized on this thread.
    const base::ComInitialization com(COINIT_APARTMENTTHREADED);
    base::ComPtr<IShellLinkW> link;
    base::ComPtr<IPersistFile> file;
    if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW, link.put_void())) ||
        FAILED(link.QueryInto(IID_IPersistFile, file)) || FAILED(file->Load(lnk.c_str(), STGM_READ)))
        return {};
    wchar_t path[MAX_PATH] = {};
    // GetPath can succeed without having a path to give; the zeroed buffer then yields an empty
    // string. SLGP_RAWPATH asks for the path as stored, without expanding environment variables.
    return SUCCEEDED(link->GetPath(path, MAX_PATH, nullptr, SLGP_RAWPATH)) ? path : std::wstring();
}

// Compares the two texts without regard to case and opens nothing, so a short 8.3 name and the
// long name of one file count as different.
bool SameFile(const std::wstring& a, const std::wstring& b)
{
    return CompareStringOrdinal(a.c_str(), -1, b.c_str(), -1, TRUE) == CSTR_EQUAL;
}

// Everything a first start touches, in scratch places of this test only.
struct Sandbox {
    // The scratch key comes before the three roots because their initializers create sub-keys in
    // it. Members are destroyed in reverse order, so the roots close their handles before it goes.
    ScratchRegistryKey registry{L"firststart"};
    FakeRoot machine{registry, L"HKLM"};
    FakeRoot classes{registry, L"HKCR"};
    FakeRoot user{registry, L"HKCU"};
    ScratchDir root{L"firststart"};
    FakeNetsh netsh;
    CSingleExe single;
    FirstStartEnvironment env;

    Sandbox()
    {
        env.programFolder = root.Join(L"Program Files\\OVSysRefitTeluroLy");
        const std::wstring data = root.Join(L"ProgramData\\OVSysRefitTeluroLy");
        // Parents stand before their children in this list, since CreateDirectoryW creates only
        // the last level of a path.
        for (const std::wstring& dir : {root.Join(L"Program Files"), env.programFolder, env.programFolder + L"\\res",
                                        root.Join(L"ProgramData"), data, root.Join(L"Desktop"), root.Join(L"Programs")})
            CreateDirectoryW(dir.c_str(), nullptr);
        env.configIniPath = data + L"\\config.ini";
        env.localMachine = machine.get();
        env.classesRoot = classes.get();
        env.currentUser = user.get();
        // A Windows 10 build, below 22000 where Windows 11 begins, so the text-input step takes
        // part unless a test raises the number.
        env.buildNumber = 19045;
        // Both shell folders end in a backslash, and the tests build the expected link paths by
        // appending names directly to them.
        env.commonDesktopFolder = root.Join(L"Desktop\\");
        env.commonProgramsFolder = root.Join(L"Programs\\");
        env.netsh.exePath = netsh.ExePath();
        env.netsh.timeoutMs = 30000;
        env.desktop.pollMs = 20;
        env.desktop.timeoutMs = 30000;
        env.singleInstance = &single;
        // Unique names keep a test from meeting the mutex or window of another test run, or of a
        // copy of the program running on the same machine.
        env.mutexName = UniqueName(L"MUTEX_OVSYSREFITTeluroLy-test");
        env.mainWindowClass = UniqueName(L"MainClsOVSysRefit-test");
        env.mainWindowTitle = kTitle;
        env.singleInstanceWaitMs = 100;
        env.productPage = kProductPage;
    }
};

const std::wstring kUninstall = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\OVSysRefitTeluroLy";

}  // namespace

TEST(FirstStart, RegistersTheProgramOnTheNewSystem)
{
    Sandbox box;
    // Has to exist during the run: it lets the wait for the shell end even in a session that has
    // no desktop of its own.
    FakeDesktop desktop;  // "Progman" with its "SHELLDLL_DefView"
    const std::wstring& program = box.env.programFolder;
    // 3000 + 2100 bytes: 4 KiB once fractions are dropped.
    ASSERT_TRUE(ov_test::WriteFileBytes(program + L"\\OVSysRefitTeluroLy.exe", std::string(3000, 'x')));
    ASSERT_TRUE(ov_test::WriteFileBytes(program + L"\\res\\ui.dat", std::string(2100, 'y')));
    ASSERT_TRUE(ov_test::WriteFileBytes(program + L"\\uninstx.exe", ""));

    // Saved Wi-Fi profiles and the machine identifier, as the reinstall left them.
    const std::wstring data = box.root.Join(L"ProgramData\\OVSysRefitTeluroLy");
    const std::wstring wifi = data + L"\\wifi_backup";
    ASSERT_TRUE(CreateDirectoryW(wifi.c_str(), nullptr));
    ASSERT_TRUE(ov_test::WriteFileBytes(wifi + L"\\Wi-Fi-Home.xml", "<WLANProfile/>"));
    // The file starts with the UTF-16 byte order mark because WritePrivateProfileStringW writes
    // Unicode only into a file that already has it; otherwise it writes in the ANSI code page.
    ASSERT_TRUE(ov_test::WriteFileBytes(box.env.configIniPath, "\xFF\xFE"));
    ASSERT_TRUE(WritePrivateProfileStringW(L"App", L"krmid", L"mid-0001", box.env.configIniPath.c_str()));

    // Leftovers of the reinstall, with content.
    for (const wchar_t* name : {L"Scripts", L"Drivers", L"Upgrades"}) {
        const std::wstring dir = box.root.Join(name);
        ASSERT_TRUE(CreateDirectoryW(dir.c_str(), nullptr));
        // A file inside makes sure the folder cannot be removed by a plain RemoveDirectoryW, which
        // fails on a folder that is not empty.
        ASSERT_TRUE(ov_test::WriteFileBytes(dir + L"\\left.txt", "x"));
        box.env.leftoverFolders.push_back(dir);
    }
    // One of the two text-input keys exists on this system.
    const std::wstring tsf = L"SOFTWARE\\Microsoft\\Input\\TSF\\Tsf3Override\\{81d4e9c9-1d3b-41bc-9e6c-4b40bf79e35e}";
    const std::wstring ctf = L"SOFTWARE\\Microsoft\\CTF\\TIP\\{81D4E9C9-1D3B-41BC-9E6C-4B40BF79E35E}";
    base::UniqueRegKey k;
    // RegCreateKeyExW creates the missing keys along the path too. The CTF key is deliberately
    // left out, so the run meets one present and one absent key.
    ASSERT_EQ(RegCreateKeyExW(box.user.get(), tsf.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, k.put(), nullptr),
              ERROR_SUCCESS);

    ASSERT_TRUE(RunFirstStartRegistration(box.env));

    // The uninstall entry.
    const HKEY m = box.machine.get();
    std::wstring s;
    const std::wstring exe = program + L"\\OVSysRefitTeluroLy.exe";
    const std::wstring uninstaller = program + L"\\uninstx.exe";
    struct Expected {
        const wchar_t* name;
        std::wstring value;
    };
    // InstallLocation ends in a backslash while Path, the same folder, does not. Ver is stored as
    // text and not as a number, so it is read back with the other strings.
    const Expected strings[] = {
        {L"DisplayName", kTitle},
        {L"InstallLocation", program + L"\\"},
        {L"Path", program},
        {L"UninstallString", uninstaller},
        {L"DisplayIcon", exe},
        {L"DisplayVersion", L"3.5.0.0"},
        {L"Publisher", kPublisherName},
        {L"URLInfoAbout", kProductPage},
        {L"URLUpdateInfo", kProductPage},
        {L"Ver", L"2"},
    };
    for (const Expected& e : strings) {
        // The variable is reused for each value, so a failed read has to stop the test here; going
        // on would compare the text of the entry before.
        ASSERT_TRUE(ReadRegString(m, kUninstall, e.name, s)) << ov_test::ToUtf8(e.name);
        EXPECT_EQ(s, e.value) << ov_test::ToUtf8(e.name);
    }
    DWORD d = 0;
    ASSERT_TRUE(ReadRegDword(m, kUninstall, L"NoModify", d));
    EXPECT_EQ(d, 1u);
    ASSERT_TRUE(ReadRegDword(m, kUninstall, L"EstimatedSize", d));
    // 3000 + 2100 = 5100 bytes, and 5100 / 1024 is 4.98, stored as 4; rounding up would give 5.
    // The uninstaller was written empty so that it adds nothing to the sum.
    EXPECT_EQ(d, 4u);

    // The application key.
    const std::wstring app = L"Applications\\OVSysRefitTeluroLy.App";
    // An empty value name reads the default value of the key.
    ASSERT_TRUE(ReadRegString(box.classes.get(), app, L"", s));
    EXPECT_EQ(s, kTitle);
    ASSERT_TRUE(ReadRegString(box.classes.get(), app, L"FriendlyAppName", s));
    EXPECT_EQ(s, kTitle);
    ASSERT_TRUE(ReadRegString(box.classes.get(), app, L"DefaultIcon", s));
    EXPECT_EQ(s, exe);

    // Text-input values only where the key was there.
    ASSERT_TRUE(ReadRegDword(box.user.get(), tsf, L"NoTsf3Override2", d));
    EXPECT_EQ(d, 1u);
    // The absent key must stay absent: the run sets a value in an existing key but does not create
    // one for it.
    EXPECT_FALSE(RegKeyExists(box.user.get(), ctf));

    // Shortcuts: desktop, and the Programs menu under publisher and title.
    const std::wstring desktopLink = box.root.Join(L"Desktop\\") + kTitle + L".lnk";
    const std::wstring menu = box.root.Join(L"Programs\\") + kPublisherName + L"\\" + kTitle + L"\\";
    ASSERT_TRUE(FileExists(desktopLink));
    EXPECT_TRUE(SameFile(ShortcutTarget(desktopLink), exe)) << ov_test::ToUtf8(ShortcutTarget(desktopLink));
    ASSERT_TRUE(FileExists(menu + kTitle + L".lnk"));
    EXPECT_TRUE(SameFile(ShortcutTarget(menu + kTitle + L".lnk"), exe));
    const std::wstring uninstallLink = menu + L"卸载 Osvin一键系统重装(联运版).lnk";
    ASSERT_TRUE(FileExists(uninstallLink));
    // The same uninstaller that the uninstall entry names.
    EXPECT_TRUE(SameFile(ShortcutTarget(uninstallLink), uninstaller)) << ov_test::ToUtf8(ShortcutTarget(uninstallLink));

    // netsh: the Wi-Fi profile first, then the two firewall rules.
    const std::wstring rule = L"advfirewall firewall add rule name=\"OVSysRefitTeluroLy\" "
                              L"description=\"OVSysRefitTeluroLy\" dir=in program=\"" +
        exe + L"\" action=allow enable=yes protocol=";
    // The whole list is compared, so the order, the quotes around paths and the absence of further
    // commands are all checked. The two rules differ only in their protocol.
    EXPECT_EQ(box.netsh.Arguments(),
              (std::vector<std::wstring>{
                  L"wlan add profile filename=\"" + wifi + L"\\Wi-Fi-Home.xml\"",
                  rule + L"TCP",
                  rule + L"UDP",
              }));
    // The saved profile is deleted once it has been handed to netsh, so it is not there for a
    // later start.
    EXPECT_FALSE(FileExists(wifi + L"\\Wi-Fi-Home.xml"));

    for (const std::wstring& dir : box.env.leftoverFolders) EXPECT_FALSE(DirExists(dir)) << ov_test::ToUtf8(dir);

    // The identifier written to config.ini above has been copied into the default value of this
    // key in the user's root.
    ASSERT_TRUE(ReadRegString(box.user.get(), L"Software\\KrMid", L"", s));
    EXPECT_EQ(s, L"mid-0001");

    // A second "/success" start: the same entries again and netsh once more.
    box.single.UnInit();
    ASSERT_TRUE(RunFirstStartRegistration(box.env));
    ASSERT_TRUE(ReadRegString(m, kUninstall, L"UninstallString", s));
    EXPECT_EQ(s, uninstaller);
    EXPECT_TRUE(FileExists(desktopLink));
    // Three commands from the first run and two from the second. The Wi-Fi profile is gone by
    // then, so only the firewall rules are added again.
    EXPECT_EQ(box.netsh.Arguments().size(), 5u);
}

TEST(FirstStart, AnotherInstanceStopsItBeforeAnyChange)
{
    Sandbox box;
    // The mutex is created under the program's name before the run and held to the end of the
    // test, which looks to the run like another instance.
    const base::UniqueHandle other(CreateMutexW(nullptr, TRUE, box.env.mutexName.c_str()));
    ASSERT_TRUE(other);
    box.env.leftoverFolders.push_back(box.root.Join(L"Drivers"));
    ASSERT_TRUE(CreateDirectoryW(box.env.leftoverFolders.back().c_str(), nullptr));

    EXPECT_FALSE(RunFirstStartRegistration(box.env));
    // One trace of each kind is checked: registry, shortcut, netsh and leftover folder. The
    // instance check therefore has to come before all of these steps.
    EXPECT_FALSE(RegKeyExists(box.machine.get(), kUninstall));
    EXPECT_FALSE(FileExists(box.root.Join(L"Desktop\\") + kTitle + L".lnk"));
    EXPECT_TRUE(box.netsh.Calls().empty());
    EXPECT_TRUE(DirExists(box.env.leftoverFolders.back()));
}

TEST(FirstStart, GoesOnWithoutAShellAfterTheWaitAndOnWindows11SkipsTextInput)
{
    Sandbox box;
    // No window has these class names, so the wait uses up its full 300 ms and the run then
    // carries on and still succeeds.
    box.env.desktop.shellClass = UniqueName(L"NoShell");
    box.env.desktop.workerClass = UniqueName(L"NoWorker");
    box.env.desktop.timeoutMs = 300;
    box.env.buildNumber = 22000;
    const std::wstring tsf = L"SOFTWARE\\Microsoft\\Input\\TSF\\Tsf3Override\\{81d4e9c9-1d3b-41bc-9e6c-4b40bf79e35e}";
    base::UniqueRegKey k;
    // The key exists here, so only the build number can account for the value that is missing
    // after the run.
    ASSERT_EQ(RegCreateKeyExW(box.user.get(), tsf.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, k.put(), nullptr),
              ERROR_SUCCESS);

    ASSERT_TRUE(RunFirstStartRegistration(box.env));
    DWORD d = 0;
    EXPECT_FALSE(ReadRegDword(box.user.get(), tsf, L"NoTsf3Override2", d));
    // An empty program folder is 0 KiB.
    ASSERT_TRUE(ReadRegDword(box.machine.get(), kUninstall, L"EstimatedSize", d));
    EXPECT_EQ(d, 0u);
    // No wifi_backup folder: only the firewall commands ran.
    EXPECT_EQ(box.netsh.Calls().size(), 2u);
}

TEST(FirstStart, UnreachableKeysAndFoldersDoNotStopTheRest)
{
    // The log is set up before the run so that it can receive the lines checked at the end.
    ov_test::ProgramLogFile log;
    Sandbox box;
    // A volatile "SOFTWARE" cannot hold the lasting uninstall key, and the
    // Programs folder is a file.
    base::UniqueRegKey software;
    // Windows refuses a lasting key below a volatile one with ERROR_CHILD_MUST_BE_VOLATILE, code
    // 1021. That makes the uninstall entry fail without any change of access rights.
    ASSERT_EQ(RegCreateKeyExW(box.machine.get(), L"SOFTWARE", 0, nullptr, REG_OPTION_VOLATILE, KEY_ALL_ACCESS, nullptr,
                              software.put(), nullptr),
              ERROR_SUCCESS);
    // Closing the handle does not delete the key: a volatile key stays until its hive is unloaded
    // or it is deleted, so the run still finds it.
    software.reset();
    // The name without the backslash belongs to the file created on the next line, so no menu
    // folder can be made below it.
    box.env.commonProgramsFolder = box.root.Join(L"Programs-file\\");
    ASSERT_TRUE(ov_test::WriteFileBytes(box.root.Join(L"Programs-file"), ""));

    ASSERT_TRUE(RunFirstStartRegistration(box.env));
    EXPECT_FALSE(RegKeyExists(box.machine.get(), kUninstall));
    std::wstring s;
    EXPECT_TRUE(ReadRegString(box.classes.get(), L"Applications\\OVSysRefitTeluroLy.App", L"", s));
    EXPECT_TRUE(FileExists(box.root.Join(L"Desktop\\") + kTitle + L".lnk"));
    EXPECT_EQ(box.netsh.Calls().size(), 2u);

    // The refused key: the usual line, and beside it one line with the call,
    // the key, the code and the system's text.
    EXPECT_EQ(log.LinesWith({"Registry create key of uninstall is Error. Error code: 1021"}).size(), 1u);
    // The text is split around the source line number in the log, so the check still holds when
    // code moves within FirstStartRegistration.cpp.
    const auto detail = log.LinesWith({"[warning][FirstStartRegistration.cpp:", "] RegCreateKeyExW(root, path,",
                                       "failed on '" + ov_test::ToUtf8(kUninstall) + "'",
                                       base::Win32ErrorText(ERROR_CHILD_MUST_BE_VOLATILE)});
    EXPECT_EQ(detail.size(), 1u);
}

TEST(DesktopShellWait, FindsTheViewUnderProgmanOrAWorkerWindow)
{
    DesktopShellWait wait;
    wait.shellClass = UniqueName(L"ShellTop");
    wait.workerClass = UniqueName(L"Worker");
    wait.pollMs = 20;
    wait.timeoutMs = 200;
    EXPECT_FALSE(IsDesktopShellReady(wait));
    {
        FakeDesktop bareShell(wait.shellClass, L"");  // the shell without its view yet
        FakeDesktop emptyWorker(wait.workerClass, L"Static");
        EXPECT_FALSE(IsDesktopShellReady(wait));
        // An emptyWorker window of the same class already exists, so looking at one worker window
        // is not enough; the search has to go on to the others.
        FakeDesktop worker(wait.workerClass, L"SHELLDLL_DefView");  // not the first WorkerW
        EXPECT_TRUE(IsDesktopShellReady(wait));
    }
    {
        // The windows of the block before are destroyed by now, so this view can only be found
        // under the shell window itself.
        FakeDesktop shell(wait.shellClass, L"SHELLDLL_DefView");
        EXPECT_TRUE(IsDesktopShellReady(wait));
    }
    // A child whose class merely starts with the view's name does not count.
    FakeDesktop lookalike(wait.shellClass, L"SHELLDLL_DefViewX");
    EXPECT_FALSE(IsDesktopShellReady(wait));
}

TEST(DesktopShellWait, WaitsForAShellThatIsStillStartingAndGivesUpAfterTheLimit)
{
    DesktopShellWait wait;
    wait.shellClass = UniqueName(L"ShellTop");
    wait.workerClass = UniqueName(L"Worker");
    wait.pollMs = 20;
    wait.timeoutMs = 250;
    const ULONGLONG start = GetTickCount64();
    EXPECT_FALSE(WaitForDesktopShell(wait));
    // Slightly less than the limit of 250 ms is accepted, because GetTickCount64 advances in steps
    // of about 10 to 16 ms and can show a full wait as shorter.
    EXPECT_GE(GetTickCount64() - start, 240u);

    // The limit is generous so that a slow machine does not fail the test; the wait is expected to
    // end as soon as the window appears. It is changed before the thread starts, which reads the
    // same object by reference.
    wait.timeoutMs = 30000;
    bool found = false;
    std::thread waiter([&] { found = WaitForDesktopShell(wait); });
    {
        FakeDesktop shell(wait.shellClass, L"SHELLDLL_DefView");
        // Joined inside the block so that the window lives until the waiter has finished. The join
        // also makes it correct to read found afterwards without a lock.
        waiter.join();
    }
    EXPECT_TRUE(found);
}

TEST(FirstStart, ProductExePath)
{
    EXPECT_EQ(FormatProductExePath(L"C:\\Program Files\\X"), L"C:\\Program Files\\X\\OVSysRefitTeluroLy.exe");
}
