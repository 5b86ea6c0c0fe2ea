/*
 * Runs the Wi-Fi profile export and import against a fake netsh, whose path is handed in through
 * NetshOptions. The export and import tests make their own fake and scratch folder, choose the
 * fake's behaviour with SetMode where needed, and then judge the call by its result, the command
 * lines the fake logged and the files left on disk. The access list of the backup folder is
 * checked on the security descriptor itself.
 */
#include <gtest/gtest.h>

#include <windows.h>
#include <aclapi.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/fakes/FakeNetsh.h"
#include "tests/fakes/TestScratch.h"
#include "app/WifiProfiles.h"
#include "base/Handles.h"

using ov_test::FakeNetsh;
using ov_test::FileExists;
using ov_test::ScratchDir;

namespace {

// The 30 second default leaves room for runs that are meant to finish; the hang tests pass a
// shorter limit, which they then wait out in full.
NetshOptions OptionsFor(const FakeNetsh& fake, DWORD timeoutMs = 30000)
{
    NetshOptions options;
    options.exePath = fake.ExePath();
    options.timeoutMs = timeoutMs;
    return options;
}

// Protected, and exactly SYSTEM and Administrators with full control, passed
// on to files and folders.
void ExpectAdminsOnly(PSECURITY_DESCRIPTOR sd)
{
    // A failed ASSERT leaves only this helper, not the test that called it.
    ASSERT_NE(sd, nullptr);
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    ASSERT_TRUE(GetSecurityDescriptorControl(sd, &control, &revision));
    // Without the protected flag the folder would also take over inheritable entries from its
    // parent, and other accounts could get in that way.
    EXPECT_TRUE(control & SE_DACL_PROTECTED);
    BOOL present = FALSE;
    BOOL defaulted = FALSE;
    PACL dacl = nullptr;
    ASSERT_TRUE(GetSecurityDescriptorDacl(sd, &present, &dacl, &defaulted));
    // Both checks are needed: a descriptor with no list, or with a null one, grants everyone full
    // access.
    ASSERT_TRUE(present);
    ASSERT_NE(dacl, nullptr);
    std::vector<WELL_KNOWN_SID_TYPE> seen;
    for (DWORD i = 0; i < dacl->AceCount; ++i) {
        void* ace = nullptr;
        ASSERT_TRUE(GetAce(dacl, i, &ace));
        auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(ace);
        ASSERT_EQ(allowed->Header.AceType, ACCESS_ALLOWED_ACE_TYPE);
        // Both flags must be set, so that the files netsh writes into the folder get the same
        // entries as the folder itself.
        EXPECT_EQ(allowed->Header.AceFlags & (OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE),
                  OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE);
        EXPECT_EQ(allowed->Mask & FILE_ALL_ACCESS, static_cast<DWORD>(FILE_ALL_ACCESS));
        // The SID is stored inside the entry and begins at SidStart, so the address of that field
        // is the SID.
        PSID sid = &allowed->SidStart;
        if (IsWellKnownSid(sid, WinLocalSystemSid))
            seen.push_back(WinLocalSystemSid);
        else if (IsWellKnownSid(sid, WinBuiltinAdministratorsSid))
            seen.push_back(WinBuiltinAdministratorsSid);
        else
            ADD_FAILURE() << "an entry for another account";
    }
    // Sorted because the order of the two entries does not matter. Comparing the whole vector also
    // rejects a missing or a doubled entry.
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(seen, (std::vector<WELL_KNOWN_SID_TYPE>{WinLocalSystemSid, WinBuiltinAdministratorsSid}));
}

// A process that can no longer be opened counts as ended. One that still can gets up to five
// seconds to finish, since ending a process is not instantaneous.
bool ProcessHasEnded(unsigned long pid)
{
    const base::UniqueHandle process(OpenProcess(SYNCHRONIZE, FALSE, pid));
    if (!process) return true;  // gone entirely
    return WaitForSingleObject(process.get(), 5000) == WAIT_OBJECT_0;
}

// Long enough for the fake to start even on a loaded machine, so that it is
// really hanging (not still starting) when the limit strikes.
constexpr DWORD kHangLimitMs = 4000;

// The runs after the first `earlier` calls hung and must have been ended. A
// run that was ended before the fake got to log itself shows no line.
void ExpectHungRunsEnded(const FakeNetsh& fake, size_t earlier)
{
    const auto calls = fake.Calls();
    // Each hang test starts one run that hangs, so at most one line may follow the earlier ones;
    // none is allowed too.
    ASSERT_LE(calls.size(), earlier + 1);
    for (size_t i = earlier; i < calls.size(); ++i) EXPECT_TRUE(ProcessHasEnded(calls[i].processId));
}

}  // namespace

TEST(WifiExport, WritesProfilesIntoARestrictedFolder)
{
    FakeNetsh fake;
    ScratchDir work;
    const std::wstring folder = work.Join(L"wifi_backup");
    ASSERT_TRUE(CreateWifiBackupFolder(folder));

    EXPECT_TRUE(ExportWifiProfiles(folder, OptionsFor(fake)));
    // A path without blanks is passed bare; the test with a blank in the folder name expects
    // quotes.
    EXPECT_EQ(fake.Arguments(), std::vector<std::wstring>{L"wlan export profile key=clear folder=" + folder});
    ASSERT_EQ(fake.Calls().size(), 1u);
    // The program names itself "netsh" and is started from the given path.
    EXPECT_EQ(fake.Calls()[0].commandLine.rfind(L"netsh wlan export ", 0), 0u);
    EXPECT_TRUE(FileExists(folder + L"\\Wi-Fi-HomeNet.xml"));
    EXPECT_TRUE(FileExists(folder + L"\\Wi-Fi-Office 5G.xml"));
}

// Wine keeps no access lists on files (it shows ones made from the Unix
// permissions), so the list is checked where it is made; the folder
// functions must at least apply it without an error.
TEST(WifiBackupFolder, OnlyAdministratorsAndSystemMayReadIt)
{
    ExpectAdminsOnly(NewAdminsOnlySecurityDescriptor().get());

    ScratchDir work;
    EXPECT_TRUE(CreateWifiBackupFolder(work.Join(L"new")));
    EXPECT_TRUE(ov_test::DirExists(work.Join(L"new")));
    EXPECT_TRUE(CreateWifiBackupFolder(work.Join(L"new")));  // already there
    EXPECT_TRUE(RestrictToAdministrators(work.Path()));
    EXPECT_FALSE(RestrictToAdministrators(work.Join(L"missing")));
    // Only the last level of the path is created, so a missing parent is a failure.
    EXPECT_FALSE(CreateWifiBackupFolder(work.Join(L"missing\\deeper")));
    EXPECT_FALSE(CreateWifiBackupFolder(L""));
}

TEST(WifiExport, QuotesAFolderWithBlanks)
{
    FakeNetsh fake;
    ScratchDir work;
    const std::wstring folder = work.Join(L"wifi backup");
    ASSERT_TRUE(CreateWifiBackupFolder(folder));
    EXPECT_TRUE(ExportWifiProfiles(folder, OptionsFor(fake)));
    // The quotes enclose only the path, not the whole folder= argument.
    EXPECT_EQ(fake.Arguments(), std::vector<std::wstring>{L"wlan export profile key=clear folder=\"" + folder + L"\""});
    EXPECT_TRUE(FileExists(folder + L"\\Wi-Fi-HomeNet.xml"));
}

TEST(WifiExport, FailuresGiveFalse)
{
    FakeNetsh fake;
    ScratchDir work;
    EXPECT_FALSE(ExportWifiProfiles(work.Join(L"missing"), OptionsFor(fake)));
    EXPECT_FALSE(ExportWifiProfiles(L"", OptionsFor(fake)));
    // A missing folder and an empty path are both turned down before any command is started.
    EXPECT_TRUE(fake.Calls().empty());

    const std::wstring folder = work.Join(L"wifi_backup");
    ASSERT_TRUE(CreateWifiBackupFolder(folder));
    fake.SetMode("exit=3\n");
    EXPECT_FALSE(ExportWifiProfiles(folder, OptionsFor(fake)));
    // The exit code of netsh is passed on as the last error, so it is read before the fake is
    // asked for its calls. Exactly one call then shows that a failed export is not repeated.
    EXPECT_EQ(GetLastError(), 3u);
    EXPECT_EQ(fake.Calls().size(), 1u);

    // Here the program cannot be started at all, as nothing exists at that path.
    NetshOptions nowhere;
    nowhere.exePath = work.Join(L"no-netsh.exe");
    EXPECT_FALSE(ExportWifiProfiles(folder, nowhere));
}

TEST(WifiExport, AHungNetshIsEndedAndReportedAsFailure)
{
    FakeNetsh fake;
    ScratchDir work;
    const std::wstring folder = work.Join(L"wifi_backup");
    ASSERT_TRUE(CreateWifiBackupFolder(folder));
    fake.SetMode("hang=1\n");
    const ULONGLONG start = GetTickCount64();
    EXPECT_FALSE(ExportWifiProfiles(folder, OptionsFor(fake, kHangLimitMs)));
    // The 100 ms of slack allow for the coarse steps of the tick counter: with a limit of 4000 ms,
    // at least 3900 must have passed.
    EXPECT_GE(GetTickCount64() - start, kHangLimitMs - 100);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_TIMEOUT));
    ExpectHungRunsEnded(fake, 0);
}

TEST(WifiImport, AddsEachXmlFileOnceAndDeletesWhatWasAdded)
{
    FakeNetsh fake;
    ScratchDir dir(L"wifi backup");  // a blank in every path
    ASSERT_TRUE(ov_test::WriteFileBytes(dir.Join(L"Wi-Fi-Home.xml"), "<WLANProfile/>"));
    ASSERT_TRUE(ov_test::WriteFileBytes(dir.Join(L"Wi-Fi-Office 5G.xml"), "<WLANProfile/>"));
    ASSERT_TRUE(ov_test::WriteFileBytes(dir.Join(L"readme.txt"), "not a profile"));
    // A Windows wildcard search for *.xml can also match this name through its 8.3 short form, so
    // the extension has to be compared exactly.
    ASSERT_TRUE(ov_test::WriteFileBytes(dir.Join(L"old.xmlx"), "not a profile"));
    ASSERT_TRUE(CreateDirectoryW(dir.Join(L"sub").c_str(), nullptr));
    // A directory whose name ends in .xml must not be handed to netsh as a profile; the argument
    // list below has no place for it.
    ASSERT_TRUE(CreateDirectoryW(dir.Join(L"folder.xml").c_str(), nullptr));
    ASSERT_TRUE(ov_test::WriteFileBytes(dir.Join(L"sub\\deeper.xml"), "<WLANProfile/>"));

    EXPECT_TRUE(ImportWifiProfiles(dir.Path(), OptionsFor(fake)));
    std::vector<std::wstring> args = fake.Arguments();
    // The order in which a folder lists its files is not guaranteed, so the calls are sorted
    // before comparing.
    std::sort(args.begin(), args.end());
    EXPECT_EQ(args,
              (std::vector<std::wstring>{
                  L"wlan add profile filename=\"" + dir.Join(L"Wi-Fi-Home.xml") + L"\"",
                  L"wlan add profile filename=\"" + dir.Join(L"Wi-Fi-Office 5G.xml") + L"\"",
              }));
    EXPECT_FALSE(FileExists(dir.Join(L"Wi-Fi-Home.xml")));
    EXPECT_FALSE(FileExists(dir.Join(L"Wi-Fi-Office 5G.xml")));
    EXPECT_TRUE(FileExists(dir.Join(L"readme.txt")));
    EXPECT_TRUE(FileExists(dir.Join(L"old.xmlx")));
    EXPECT_TRUE(FileExists(dir.Join(L"sub\\deeper.xml")));
}

TEST(WifiImport, AFailedOrHungImportKeepsItsFileAndTheLoopGoesOn)
{
    FakeNetsh fake;
    ScratchDir dir;
    for (const wchar_t* name : {L"a-bad.xml", L"b-good.xml", L"c-bad.xml"})
        ASSERT_TRUE(ov_test::WriteFileBytes(dir.Join(name), "<WLANProfile/>"));
    fake.SetMode("fail_match=bad\n");
    // True here does not mean that every profile was added: two of the three imports fail. The
    // good file lies between the bad ones, so the loop is seen to go on after a failure.
    EXPECT_TRUE(ImportWifiProfiles(dir.Path(), OptionsFor(fake)));
    EXPECT_EQ(fake.Calls().size(), 3u);
    EXPECT_TRUE(FileExists(dir.Join(L"a-bad.xml")));
    EXPECT_FALSE(FileExists(dir.Join(L"b-good.xml")));
    EXPECT_TRUE(FileExists(dir.Join(L"c-bad.xml")));

    // A hung netsh is ended at the limit; its file stays for another try.
    ASSERT_TRUE(DeleteFileW(dir.Join(L"c-bad.xml").c_str()));
    fake.SetMode("hang=1\n");
    const ULONGLONG start = GetTickCount64();
    EXPECT_TRUE(ImportWifiProfiles(dir.Path(), OptionsFor(fake, kHangLimitMs)));
    EXPECT_GE(GetTickCount64() - start, kHangLimitMs - 100);
    EXPECT_TRUE(FileExists(dir.Join(L"a-bad.xml")));
    // The first import logged three calls, so the hung run can only be at index 3.
    ExpectHungRunsEnded(fake, 3);
}

TEST(WifiImport, EmptyOrMissingFolderStartsNoCommand)
{
    FakeNetsh fake;
    ScratchDir dir;
    EXPECT_TRUE(ImportWifiProfiles(dir.Path(), OptionsFor(fake)));
    // An empty folder is a success with nothing to do, whereas a missing one is a failure.
    EXPECT_FALSE(ImportWifiProfiles(dir.Join(L"missing"), OptionsFor(fake)));
    EXPECT_FALSE(ImportWifiProfiles(L"", OptionsFor(fake)));
    EXPECT_TRUE(fake.Calls().empty());
}

TEST(WifiRoundTrip, ExportedProfilesComeBack)
{
    FakeNetsh fake;
    ScratchDir work;
    const std::wstring folder = work.Join(L"wifi_backup");
    ASSERT_TRUE(CreateWifiBackupFolder(folder));
    fake.SetMode("profiles=Cafe|Home\n");
    ASSERT_TRUE(ExportWifiProfiles(folder, OptionsFor(fake)));
    const std::string xml = ov_test::ReadFileBytes(folder + L"\\Wi-Fi-Cafe.xml");
    EXPECT_NE(xml.find("<keyMaterial>secret-Cafe</keyMaterial>"), std::string::npos);  // key=clear

    ASSERT_TRUE(ImportWifiProfiles(folder, OptionsFor(fake)));
    // One export plus one import for each of the two profiles makes three calls.
    EXPECT_EQ(fake.Calls().size(), 3u);
    EXPECT_FALSE(FileExists(folder + L"\\Wi-Fi-Cafe.xml"));
    EXPECT_FALSE(FileExists(folder + L"\\Wi-Fi-Home.xml"));
}
