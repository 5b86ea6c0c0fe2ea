// The one-time boot entry over the fake bcdedit.exe, whose store the test
// reads back: the twelve commands on a BIOS machine and with the EFI system
// partition's store, the entries they leave, a failing command that takes
// this run's entries away again, names that are refused or reach bcdedit
// whole, and a bcdedit that is not where the locator looks.
#include "UI/online/OnlineBootEntry.h"
#include "app/FileUtil.h"
#include "app/StringUtil.h"
#include "tests/UI/winpe/WinPeTestSupport.h"
#include "tests/fakes/FakeFirmware.h"
#include "tests/fakes/FakeTools.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <map>

namespace {

using namespace winpe_test;
using Store = winpe_test::BcdStore;

// The one text expected whether a name is refused, a command fails or bcdedit is not found.
constexpr wchar_t kPage[] = L"BCDEdit命令执行失败";

// The ids of a command list: the loader is the one of the sequence.
std::pair<std::wstring, std::wstring> Ids(const std::vector<std::string>& commands)
{
    // The ids are new in each run, so they are read back from the commands: the last ends with the
    // loader's, the first deletes the ramdisk's. "/delete " is 8 characters long, so in "bcdedit
    // /delete {id} /f" the id starts at 8 + 8 = 16. Searching for the word keeps this right when a
    // "/store" part stands before it. The list must not be empty.
    const std::string& last = commands.back();
    const std::string& first = commands.front();
    const std::string loader = last.substr(last.rfind(' ') + 1);
    const size_t at = first.find("/delete ") + 8;
    return {AnsiToWide(loader), AnsiToWide(first.substr(at, first.find(' ', at) - at))};
}

// Each test gets its own firmware, system folders and recording bcdedit, so nothing reaches the
// machine's real boot store. The tests compare three views of a run: the commands it built, the
// calls bcdedit received and the store left behind.
class BootEntryTest : public testing::Test {
protected:
    BootEntryTest() { firmware.type = 1; }  // BIOS

    // A new entry object per call, but the same host and command list: a second Write leaves the
    // second run's commands, while the host's pages add up.
    bool Write(const std::wstring& boot = L"boot.sdi", const std::wstring& winPe = L"OVWinPE_v2.3_online.wim")
    {
        OnlineBootEntry entry(host);
        return entry.Write(boot, winPe, commands);
    }
    std::vector<std::wstring> CommandLines() const
    {
        std::vector<std::wstring> lines;
        for (const auto& call : bcdedit.Calls()) lines.push_back(call.commandLine);
        return lines;
    }

    ov_test::FakeFirmware firmware;
    ov_test::FakeSystemFolders sys;
    // Members are initialised in the order they are declared, so the folders must stand before the
    // bcdedit that is copied into them.
    ov_test::FakeToolCopy bcdedit = sys.AddBcdedit(sys.Folders().system32);
    RecordingHost host;
    std::vector<std::string> commands;
};

TEST_F(BootEntryTest, OnABiosMachineTheEntriesGoIntoTheSystemStore)
{
    ASSERT_TRUE(Write());
    EXPECT_TRUE(host.Pages().empty());
    ASSERT_EQ(commands.size(), 12u);
    const auto [loader, ramdisk] = Ids(commands);
    const std::string drive(1, GetSystemDriveLetter());
    // The expected list is built with the ids taken from the actual one, so this checks everything
    // but the ids; the next two lines check those.
    EXPECT_EQ(commands,
              boot_entry::BuildBcdCommandList("", WideToAnsi(loader), WideToAnsi(ramdisk), drive[0], "boot.sdi",
                                              "OVWinPE_v2.3_online.wim"));
    EXPECT_NE(loader, ramdisk);
    // A GUID in braces: 32 digits, 4 hyphens and 2 braces.
    EXPECT_EQ(loader.size(), 38u);

    // Each command reached the located bcdedit as it stands; only the first
    // (deleting an entry not made yet) failed.
    const auto calls = bcdedit.Calls();
    ASSERT_EQ(calls.size(), 12u);
    for (size_t i = 0; i < 12; ++i) {
        EXPECT_EQ(calls[i].commandLine, AnsiToWide(commands[i]));
        // The failure of the first command is expected and must not stop the run, unlike a failure
        // of the later ones.
        EXPECT_EQ(calls[i].exitCode, i == 0 ? 1 : 0) << i;
    }

    const Store store = winpe_test::ReadBcdStore(bcdedit.File(L"bcdedit_store.txt"));
    // With C as the system drive this begins "ramdisk=[C:]\" and ends with a comma and the
    // ramdisk's id, which ties the loader to the entry holding the boot.sdi settings.
    const std::wstring wim =
        L"ramdisk=[" + ov_test::FromUtf8(drive) + L":]\\$$OVSysRefitTeluroLyPE$$\\OVWinPE_v2.3_online.wim," + ramdisk;
    // The whole map is compared, so a setting too many fails as well as one missing.
    EXPECT_EQ(store.at(ramdisk),
              (std::map<std::wstring, std::wstring>{
                  {L"description", L"Osvin PE Online Install Mode"},
                  {L"type", L"device"},
                  {L"ramdisksdidevice", L"partition=" + ov_test::FromUtf8(drive) + L":"},
                  {L"ramdisksdipath", L"\\$$OVSysRefitTeluroLyPE$$\\boot.sdi"},
              }));
    EXPECT_EQ(store.at(loader),
              (std::map<std::wstring, std::wstring>{
                  {L"description", L"Osvin Windows PE"},
                  {L"type", L"osloader"},
                  {L"device", wim},
                  {L"osdevice", wim},
                  {L"systemroot", L"\\windows"},
                  {L"detecthal", L"Yes"},
                  {L"winpe", L"Yes"},
                  {L"ems", L"No"},
              }));
    // The sequence names the loader, not the ramdisk, which is just the device the loader starts
    // from.
    EXPECT_EQ(store.at(L"{bootmgr}").at(L"bootsequence"), loader);
    // The user's own entries stay.
    EXPECT_EQ(store.count(L"{current}"), 1u);

    // A second run before the restart: a second pair, the sequence on it.
    ASSERT_TRUE(Write());
    // Write has replaced the command list by now, but loader still holds the first run's id, so
    // the two lines below tell the runs apart.
    const Store twice = winpe_test::ReadBcdStore(bcdedit.File(L"bcdedit_store.txt"));
    EXPECT_EQ(twice.count(loader), 1u);
    EXPECT_EQ(twice.at(L"{bootmgr}").at(L"bootsequence"), Ids(commands).first);
}

TEST_F(BootEntryTest, OnUefiTheCommandsNameTheEfiSystemPartitionsStore)
{
    const ov_test::ScratchDir esp(L"esp");
    // CreateDirectoryW makes one level at a time, so the parents come first.
    ASSERT_TRUE(CreateDirectoryW(esp.Join(L"EFI").c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryW(esp.Join(L"EFI\\Microsoft").c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryW(esp.Join(L"EFI\\Microsoft\\Boot").c_str(), nullptr));
    ov_test::WriteFileBytes(esp.Join(L"EFI\\Microsoft\\Boot\\bootmgfw.efi"), "MZ");
    ov_test::WriteFileBytes(esp.Join(L"EFI\\Microsoft\\Boot\\BCD"), "");
    // 2 is the Windows value for UEFI firmware, as 1 is for BIOS.
    firmware.type = 2;
    firmware.volumes = {ov_test::EspVolume(esp.Path())};
    const std::wstring volume = firmware.volumes[0].name;
    // The volume name belongs to no real volume, so the fake bcdedit is told which scratch folder
    // stands for it.
    bcdedit.SetMode("map:" + ov_test::ToUtf8(volume) + "=" + ov_test::ToUtf8(esp.Path()) + "\n");

    ASSERT_TRUE(Write());
    // No separator is added after the volume name, because it already ends in a backslash.
    const std::string store = "/store " + WideToAnsi(volume) + "EFI\\Microsoft\\Boot\\BCD ";
    for (const std::wstring& line : CommandLines())
        EXPECT_EQ(line.rfind(L"bcdedit " + AnsiToWide(store) + L"/", 0), 0u);
    const auto [loader, ramdisk] = Ids(commands);
    const Store espStore = winpe_test::ReadBcdStore(esp.Join(L"EFI\\Microsoft\\Boot\\BCD"));
    EXPECT_EQ(espStore.at(L"{bootmgr}").at(L"bootsequence"), loader);
    EXPECT_EQ(espStore.at(ramdisk).at(L"type"), L"device");
    // No default store was created, so no command went past the partition's store.
    EXPECT_FALSE(ov_test::FileExists(bcdedit.File(L"bcdedit_store.txt")));

    // UEFI without a store to find: the system's default store.
    firmware.volumes.clear();
    // The firmware still says UEFI here, so the missing "/store" comes from the volume search
    // finding nothing.
    ASSERT_TRUE(Write());
    EXPECT_EQ(commands.front().rfind("bcdedit /delete ", 0), 0u);
    EXPECT_EQ(winpe_test::ReadBcdStore(bcdedit.File(L"bcdedit_store.txt")).at(L"{bootmgr}").at(L"bootsequence"),
              Ids(commands).first);
}

// The cases lie around the two commands that create entries. If number 2 fails, the ramdisk entry
// was never made and nothing is deleted; from 3 on it exists. If number 5 fails, the loader is
// still missing; from 6 on both exist and both go, the loader first.
TEST_F(BootEntryTest, AFailingCommandTakesThisRunsEntriesAway)
{
    const struct {
        int failing;                // 1-based command number
        std::vector<bool> deletes;  // loader, ramdisk
    } cases[] = {
        {2, {false, false}}, {3, {false, true}}, {5, {false, true}},
        {6, {true, true}},   {7, {true, true}},  {12, {true, true}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.failing);
        // The cases share one bcdedit, so its call record and store are cleared to leave just this
        // case's traces.
        ov_test::WriteFileBytes(bcdedit.File(L"bcdedit_calls.txt"), "");
        DeleteFileW(bcdedit.File(L"bcdedit_store.txt").c_str());
        bcdedit.SetMode("fail_call=" + std::to_string(c.failing) + "\n");
        RecordingHost fresh;
        OnlineBootEntry entry(fresh);
        EXPECT_FALSE(entry.Write(L"boot.sdi", L"winpe.wim", commands));
        EXPECT_EQ(fresh.Pages(), std::vector<std::wstring>{kPage});
        // Works after a failure because the list holds all the commands built, not just those that
        // ran.
        const auto [loader, ramdisk] = Ids(commands);
        std::vector<std::wstring> lines;
        // The failing command was itself sent, so it counts: with number 3 failing, three commands
        // are followed by one delete, four lines in all.
        for (size_t i = 0; i < static_cast<size_t>(c.failing); ++i) lines.push_back(AnsiToWide(commands[i]));
        if (c.deletes[0]) lines.push_back(L"bcdedit /delete " + loader + L" /f");
        if (c.deletes[1]) lines.push_back(L"bcdedit /delete " + ramdisk + L" /f");
        EXPECT_EQ(CommandLines(), lines);
        // Nothing of this run stays, least of all the sequence.
        const Store store = winpe_test::ReadBcdStore(bcdedit.File(L"bcdedit_store.txt"));
        EXPECT_EQ(store.count(loader), 0u);
        EXPECT_EQ(store.count(ramdisk), 0u);
        // Both forms are right: no boot manager entry at all, or one without a sequence.
        EXPECT_TRUE(!store.count(L"{bootmgr}") || !store.at(L"{bootmgr}").count(L"bootsequence"));
    }
    // Once cancelled, no page.
    host.cancelled = true;
    bcdedit.SetMode("fail=1\n");
    EXPECT_FALSE(Write());
    EXPECT_TRUE(host.Pages().empty());
}

TEST_F(BootEntryTest, NamesAreRefusedBeforeAnyCommandOrReachBcdeditWhole)
{
    const std::wstring longName(1000, L'w');
    // A space or a quote would split or break the argument, "..\" would leave the folder, and the
    // last name has 1004 characters. Each is tried in both places, which makes the two pages
    // expected below.
    for (const std::wstring& name :
         {std::wstring(L"a b.wim"), std::wstring(L"a\"b.wim"), std::wstring(L"..\\b.wim"), longName + L".wim"}) {
        SCOPED_TRACE(ov_test::ToUtf8(name));
        RecordingHost fresh;
        OnlineBootEntry entry(fresh);
        EXPECT_FALSE(entry.Write(L"boot.sdi", name, commands));
        EXPECT_FALSE(entry.Write(name, L"winpe.wim", commands));
        EXPECT_EQ(fresh.Pages(), (std::vector<std::wstring>{kPage, kPage}));
        EXPECT_TRUE(bcdedit.Calls().empty());
    }
    // No shell reads the command lines: "&" and "%x%" stay in one argument.
    ASSERT_TRUE(Write(L"b&c.sdi", L"a&b%x%.wim"));
    const auto [loader, ramdisk] = Ids(commands);
    const Store store = winpe_test::ReadBcdStore(bcdedit.File(L"bcdedit_store.txt"));
    EXPECT_EQ(store.at(ramdisk).at(L"ramdisksdipath"), L"\\$$OVSysRefitTeluroLyPE$$\\b&c.sdi");
    const std::wstring device = store.at(loader).at(L"device");
    // The folder's name begins with "$$" too, so the search includes the backslash and finds the
    // closing pair; what follows is the file name alone.
    EXPECT_EQ(device.substr(device.find(L"$$\\")), L"$$\\a&b%x%.wim," + ramdisk);
}

// A name without an exact form in the ANSI code page never reaches bcdedit;
// one with its own form there does.
void ExpectNamesJudgedInTheCodePage(std::initializer_list<std::pair<const wchar_t*, bool>> names)
{
    ov_test::FakeFirmware firmware;
    firmware.type = 1;
    ov_test::FakeSystemFolders sys;
    const ov_test::FakeToolCopy bcdedit = sys.AddBcdedit(sys.Folders().system32);
    for (const auto& [name, exact] : names) {
        SCOPED_TRACE(ov_test::ToUtf8(name));
        ov_test::WriteFileBytes(bcdedit.File(L"bcdedit_calls.txt"), "");
        RecordingHost host;
        OnlineBootEntry entry(host);
        std::vector<std::string> commands;
        EXPECT_EQ(entry.Write(L"boot.sdi", name, commands), exact);
        EXPECT_EQ(host.Pages().empty(), exact);
        EXPECT_EQ(bcdedit.Calls().empty(), !exact);
    }
}

TEST(BootEntryNames, AreJudgedInCodePage936)
{
    ASSERT_EQ(GetACP(), 936u);
    // The Thai letter has no place in code page 936, while the Chinese name converts and comes
    // back unchanged.
    ExpectNamesJudgedInTheCodePage({{L"OVWinPE_\u0E01.wim", false}, {L"OVWinPE_系统.wim", true}});
}

// Run by ui_winpe_tests.code_page_1252.
TEST(BootEntryNames, AreJudgedInCodePage1252)
{
    if (GetACP() != 1252) GTEST_SKIP() << "runs as ui_winpe_tests.code_page_1252";
    // Windows would replace the first two names' characters by look-alikes: U+FF02 by a plain
    // quote, U+2002 by a space and U+2216 by a backslash. A check of the wide name alone would
    // miss these, so an inexact conversion has to be refused. The Chinese name has no form in
    // 1252, and é has one of its own.
    ExpectNamesJudgedInTheCodePage({{L"OVWinPE_\uFF02\u2002-x\u2002\uFF02.wim", false},
                                    {L"OVWinPE_\u2216..\u2216x.wim", false},
                                    {L"OVWinPE_系统.wim", false},
                                    {L"OVWinPE_caf\u00E9.wim", true}});
}

// Shows both the limits of the search and its order, using copies that record who was called.
TEST_F(BootEntryTest, OnlyTheLocatorsFoldersAreSearched)
{
    // A bcdedit elsewhere (SysWOW64 is not among bcdedit's folders) is not run.
    DeleteFileW(bcdedit.ExePath().c_str());
    const ov_test::FakeToolCopy elsewhere = sys.AddBcdedit(sys.Folders().sysWow64);
    EXPECT_FALSE(Write());
    // A tool that is not found gives the same page as a failed command.
    EXPECT_EQ(host.Pages(), std::vector<std::wstring>{kPage});
    EXPECT_TRUE(elsewhere.Calls().empty());

    // The program folder's copy comes before System32's.
    const ov_test::FakeToolCopy system32 = sys.AddBcdedit(sys.Folders().system32);
    const ov_test::FakeToolCopy program = sys.AddBcdedit(sys.Folders().program);
    ASSERT_TRUE(Write());
    // All twelve go to one copy; the search must not change its choice midway through a run.
    EXPECT_EQ(program.Calls().size(), 12u);
    EXPECT_TRUE(system32.Calls().empty());
}

}  // namespace
