// The pure parts of the WinPE preparation and the boot entry: the
// identifier's values, the settings it reads, the driver candidates and
// system texts, the bcdedit and 7-Zip command lines with their limits, the
// names that may reach bcdedit, and the wallpapers from the resources.
#include "UI/online/NetworkDriverBackup.h"
#include "UI/online/OnlineBootEntry.h"
#include "UI/renew/PeImageContent.h"
#include "UI/renew/SevenZip.h"
#include "tests/UI/winpe/WinPeTestSupport.h"
#include "tests/fakes/TestScratch.h"

#include <gtest/gtest.h>

#include <set>

namespace {

using namespace winpe_test;

// Gives fixed input to the functions that turn a chosen image, hardware ids and file names into
// settings, request texts and command lines, and compares the complete results. The tests share no
// fixture and depend on no order; those that need files make their own scratch folders. Expected
// values are written out in full because other programs read them: the installer its JSON keys,
// bcdedit and 7-Zip their arguments. Any change in spelling, order or length therefore shows here.
TEST(PeIdentifier, TheValuesComeFromTheChosenImage)
{
    // Letter case does not matter in system, arch or suffix. The values with no number of their
    // own, arm64, wim and winxp, come out as 0. In the last case 0x100004A65 loses its upper half
    // and leaves 0x4A65, which is 19045.
    const struct {
        const char* system;
        const char* arch;
        const char* suffix;
        int64_t version;
        int arch_type, file_type, install_type, version_value;
    } cases[] = {
        {"win10", "amdx64", "esd", 19045, 2, 2, 2, 19045},
        {"Win7", "x86", "ISO", 7601, 1, 1, 1, 7601},
        {"win11", "arm64", "wim", 22631, 0, 0, 3, 22631},
        // Only the low 32 bits of a wider version number.
        {"winxp", "AMDX64", "esd", 0x100004A65LL, 2, 2, 0, 0x4A65},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.system);
        SelectedSystemImageInfo image = Win10Image();
        image.system_val = c.system;
        image.mirror.arch = c.arch;
        image.mirror.mirror_suffix = c.suffix;
        image.mirror.mirror_version = c.version;
        const InstallSystemConfig config =
            pe_content::MakeInstallSystemConfig(image, L"{AAAA}", pe_content::kOnlineRunType, L"7788");
        EXPECT_EQ(config.ArchType, c.arch_type);
        EXPECT_EQ(config.SystemFileType, c.file_type);
        EXPECT_EQ(config.InstallSystemType, c.install_type);
        EXPECT_EQ(config.SystemVersion, c.version_value);
        // The index comes from Win10Image and is the same in each case, as the loop does not touch
        // it.
        EXPECT_EQ(config.ImageIndex, 6);
        EXPECT_EQ(config.WinPERunType, 1);
        EXPECT_EQ(config.Guid, L"{AAAA}");
        // The display name keeps the spelling it was given, "Win7" included, although the type was
        // matched without regard to case.
        EXPECT_EQ(config.SystemDisplayName, ov_test::FromUtf8(c.system));
        EXPECT_EQ(config.VersionDisplayName, L"专业版");
        // A bare name: the installer looks for it in the work folder's "image".
        EXPECT_EQ(config.ImagePath, L"0123456789ABCDEF0123456789ABCDEF." + ov_test::FromUtf8(c.suffix));
        EXPECT_EQ(config.ProductSellID, L"7788");
    }
    // The eleven keys the installer reads, and no other.
    const nlohmann::json json = nlohmann::json::parse(SerializeInstallSystemConfig(
        pe_content::MakeInstallSystemConfig(Win10Image(), L"{AAAA}", pe_content::kUDiskRunType, L"001")));
    std::set<std::string> keys;
    for (const auto& item : json.items()) keys.insert(item.key());
    // Comparing sets ignores the order of the keys but fails on a missing key as well as on an
    // extra one.
    EXPECT_EQ(keys,
              (std::set<std::string>{"Guid", "ArchType", "ImageIndex", "SystemVersion", "SystemFileType",
                                     "InstallSystemType", "WinPERunType", "SystemDisplayName", "VersionDisplayName",
                                     "ImagePath", "ProductSellID"}));
    EXPECT_EQ(json["WinPERunType"], 2);
}

TEST(PeIdentifier, TheSellIdAndTheProgramSource)
{
    // An empty sid falls back to "001", the same value a missing config.ini gives below.
    for (const auto& [sid, expected] : {std::pair<std::string, std::wstring>{"7788", L"7788"}, {"", L"001"}}) {
        const Installation install(sid);
        EXPECT_EQ(pe_content::ReadProductSellId(install.root.Join(L"data\\config.ini")), expected);
    }
    const ov_test::ScratchDir none(L"nosid");
    EXPECT_EQ(pe_content::ReadProductSellId(none.Join(L"config.ini")), L"001");

    EXPECT_EQ(pe_content::PeProgramSource(L"D:\\Osvin", 2), L"D:\\Osvin\\x64\\OVSysRefitPE.exe");
    EXPECT_EQ(pe_content::PeProgramSource(L"D:\\Osvin", 1), L"D:\\Osvin\\x86\\OVSysRefitPE.exe");
    // Only 2 selects the x64 folder. 0, the ArchType an arm64 image gets above, takes the x86
    // program.
    EXPECT_EQ(pe_content::PeProgramSource(L"D:\\Osvin", 0), L"D:\\Osvin\\x86\\OVSysRefitPE.exe");
}

TEST(DriverBackup, CandidatesSystemTextsAndPackageNames)
{
    const struct {
        std::vector<std::wstring> ids;
        std::vector<std::wstring> candidates;
    } cases[] = {
        {{L"PCI\\VEN_8086&DEV_15BC&SUBSYS_00011028&REV_10"},
         {L"PCI\\VEN_8086&DEV_15BC&SUBSYS_00011028&REV_10", L"PCI\\VEN_8086&DEV_15BC&SUBSYS_00011028",
          L"PCI\\VEN_8086&DEV_15BC"}},
        {{L"A&B"}, {L"A&B"}},
        {{L"A&B&C"}, {L"A&B&C", L"A&B"}},
        {{L"A&B&C&D", L"", L"A&B&C", L"A&B&X"}, {L"A&B&C&D", L"A&B&C", L"A&B", L"A&B&X"}},
        {{L"USB\\VID_0BDA&PID_8153"}, {L"USB\\VID_0BDA&PID_8153"}},
        {{}, {}},
    };
    // Each id is followed by its shorter forms, cut at the last "&" until two parts remain; empty
    // ids and repeats are dropped. In the fourth case "A&B&C&D" already yields "A&B&C" and "A&B",
    // so the later "A&B&C" adds nothing and "A&B&X" adds only itself.
    for (const auto& c : cases) EXPECT_EQ(driver_backup::HardwareIdCandidates(c.ids), c.candidates);

    const struct {
        const char* system;
        const char* arch;
        const wchar_t* text;
    } systems[] = {
        {"win7", "x86", L"6.1x86"},      {"win7", "amdx64", L"6.1x64"},  {"win10", "x86", L"10.0x86"},
        {"win11", "amdx64", L"10.0x64"}, {"win10", "arm64", L"10.0x64"},
    };
    // win7 becomes 6.1, win10 and win11 both become 10.0. Only x86 gives x86; arm64 is asked for
    // as x64, unlike the identifier, where it has the value 0.
    for (const auto& s : systems) {
        SelectedSystemImageInfo image = Win10Image();
        image.system_val = s.system;
        image.mirror.arch = s.arch;
        EXPECT_EQ(driver_backup::DriverSystemText(image), s.text);
    }

    EXPECT_TRUE(driver_backup::IsMd5Text(L"0123456789abcdefABCDEF0123456789"));
    // The text becomes a file name, so it must be exactly 32 hex digits. Besides the empty text
    // and the paths, the list tries 31 digits, 33 digits, and 32 characters that end in "g".
    for (const wchar_t* bad : {L"", L"..\\x", L"0123456789abcdef0123456789abcde", L"0123456789abcdef0123456789abcdeg",
                               L"0123456789abcdef0123456789abcdef0", L"../../0123456789abcdef0123456789ab"})
        EXPECT_FALSE(driver_backup::IsMd5Text(bad)) << ov_test::ToUtf8(bad);
}

TEST(BootEntryCommands, TheTwelveCommandsInOrder)
{
    // The first GUID names the loader entry, the second the ramdisk options that the loader's
    // device lines point to.
    const std::string l = "{11111111-2222-3333-4444-555555555555}";
    const std::string r = "{66666666-7777-8888-9999-AAAAAAAAAAAA}";
    const std::vector<std::string> bios = boot_entry::BuildBcdCommandList("", l, r, 'C', "boot.sdi", "winpe.wim");
    // The order matters: the old ramdisk entry is deleted before one with the same GUID is
    // created, and it is complete before the loader refers to it. The one-time boot sequence comes
    // last, when the entry it names is finished.
    EXPECT_EQ(bios,
              (std::vector<std::string>{
                  "bcdedit /delete " + r + " /f",
                  "bcdedit /create " + r + " /d \"Osvin PE Online Install Mode\" /device",
                  "bcdedit /set " + r + " ramdisksdidevice partition=C:",
                  "bcdedit /set " + r + " ramdisksdipath \\$$OVSysRefitTeluroLyPE$$\\boot.sdi",
                  "bcdedit /create " + l + " /d \"Osvin Windows PE\" /application osloader",
                  "bcdedit /set " + l + " device ramdisk=[C:]\\$$OVSysRefitTeluroLyPE$$\\winpe.wim," + r,
                  "bcdedit /set " + l + " osdevice ramdisk=[C:]\\$$OVSysRefitTeluroLyPE$$\\winpe.wim," + r,
                  "bcdedit /set " + l + " systemroot \\windows",
                  "bcdedit /set " + l + " detecthal Yes",
                  "bcdedit /set " + l + " winpe Yes",
                  "bcdedit /set " + l + " ems No",
                  "bcdedit /bootsequence " + l,
              }));
    // The store text ends in a blank because it is placed directly between "bcdedit " and the rest
    // of the command.
    const std::string store = "/store \\\\?\\Volume{0e5f}\\EFI\\Microsoft\\Boot\\BCD ";
    const std::vector<std::string> uefi = boot_entry::BuildBcdCommandList(store, l, r, 'C', "boot.sdi", "winpe.wim");
    ASSERT_EQ(uefi.size(), 12u);
    // substr(8) drops "bcdedit ", seven letters and a blank, so each command must differ from its
    // counterpart by the store text alone.
    for (size_t i = 0; i < 12; ++i) EXPECT_EQ(uefi[i], "bcdedit " + store + bios[i].substr(8)) << i;

    for (const char* plain : {"boot.sdi", "OVWinPE_v2.3_online.wim", "a&b.wim", "%x%.wim", "启动.sdi"})
        EXPECT_TRUE(boot_entry::IsPlainBootFileName(plain)) << plain;
    // The names stand unquoted in the commands above. A blank, tab or line break would split the
    // argument, and a separator, a colon or ".." could lead out of the boot folder.
    for (const char* refused : {"", ".", "..", "a b.wim", "a\"b.wim", "..\\x.wim", "a/b", "c:x", "a\tb", "x\r\n"})
        EXPECT_FALSE(boot_entry::IsPlainBootFileName(refused)) << refused;
}

TEST(SevenZipCommand, TheFormatAndItsBuffer)
{
    EXPECT_EQ(seven_zip::AddFolderCommand("C:\\$$PE$$\\winpe.wim", "D:\\work\\pe\\{G}\\Program Files"),
              "7z.exe a \"C:\\$$PE$$\\winpe.wim\" -o\\ \"D:\\work\\pe\\{G}\\Program Files\"");
    // 18 bytes of the format around the two paths; 647 bytes and a zero fit.
    const std::string wim = "C:\\w.wim";
    // 647 - 18 - 8 leaves 621 characters for the folder, which makes the longest command that
    // still fits.
    const std::string fits(647 - 18 - wim.size(), 'x');
    ASSERT_TRUE(seven_zip::AddFolderCommand(wim, fits));
    EXPECT_EQ(seven_zip::AddFolderCommand(wim, fits)->size(), 647u);
    // One byte more gives no command at all, not a shortened one that would name another folder.
    EXPECT_FALSE(seven_zip::AddFolderCommand(wim, fits + "x"));
}

TEST(PeWallpapers, TwoPicturesOfFullHdFromTheResources)
{
    const ov_test::ScratchDir folder(L"wallpaper");
    EXPECT_EQ(pe_content::WritePeWallpapers(GetModuleHandleW(nullptr), folder.Path()), 2);
    const std::string first = ov_test::ReadFileBytes(folder.Join(L"img0.jpg"));
    const std::string second = ov_test::ReadFileBytes(folder.Join(L"img1.jpg"));
    // The files are called .jpg, but their size is read from a PNG header, so the content is PNG.
    EXPECT_EQ(PngSize(first), (std::pair<uint32_t, uint32_t>{1920, 1080}));
    EXPECT_EQ(PngSize(second), (std::pair<uint32_t, uint32_t>{1920, 1080}));
    // Guards against one resource being written under both names, which the count and the sizes
    // would not reveal.
    EXPECT_NE(first, second);
    // A folder that is not there: nothing written, nothing thrown.
    EXPECT_EQ(pe_content::WritePeWallpapers(GetModuleHandleW(nullptr), folder.Join(L"missing")), 0);
}

}  // namespace
