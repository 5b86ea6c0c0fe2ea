// The UEFI questions over a fake firmware whose volumes are scratch folders
// (so the boot-manager and BCD checks are real file checks): the load-option
// parse, which ESP's store is chosen, the fallback, the UEFI probe, and the
// same calls on Wine's real (variable-less) firmware.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "disk/boot/Firmware.h"
#include "tests/fakes/FakeFirmware.h"
#include "tests/fakes/TestScratch.h"
#include "disk/boot/UefiBoot.h"

namespace {

using namespace uefi;
using ov_test::Bytes;
using ov_test::EndNode;
using ov_test::FakeFirmware;
using ov_test::FakeVolume;
using ov_test::FileNode;
using ov_test::HardDriveNode;
using ov_test::LoadOption;
using ov_test::ScratchDir;

const GUID kEspA = {0x11111111, 0x2222, 0x3333, {0x44, 0x44, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55}};
const GUID kEspB = {0xa0b0c0d0, 0x1234, 0x5678, {0x9a, 0xbc, 0xde, 0xf0, 0x01, 0x02, 0x03, 0x04}};
const GUID kData = {0x0fc63daf, 0x8483, 0x4772, {0x8e, 0x79, 0x3d, 0x69, 0xd8, 0x47, 0x7d, 0xe4}};
const GUID kElsewhere = {0xdeadbeef, 0, 0, {1, 2, 3, 4, 5, 6, 7, 8}};

TEST(LoadOption, TheFirstGptHardDriveNodeGivesThePartition)
{
    const struct {
        const char* what;
        Bytes option;
        bool hasPartition;
    } cases[] = {
        {"GPT node", LoadOption(u"Windows Boot Manager", {HardDriveNode(kEspB, 2), FileNode(), EndNode()}), true},
        {"GPT node after a file node", LoadOption(u"Windows Boot Manager", {FileNode(), HardDriveNode(kEspB, 2)}),
         true},
        {"MBR signature", LoadOption(u"Windows Boot Manager", {HardDriveNode(kEspB, 1), FileNode(), EndNode()}), false},
        {"node shorter than 42", LoadOption(u"Windows Boot Manager", {HardDriveNode(kEspB, 2, 40), EndNode()}), false},
        {"node under 4 bytes first", LoadOption(u"Windows Boot Manager", {{4, 4, 2, 0}, HardDriveNode(kEspB, 2)}),
         false},
        {"node past the list", LoadOption(u"Windows Boot Manager", {HardDriveNode(kEspB, 2)}, 41), false},
        {"end node first", LoadOption(u"Windows Boot Manager", {EndNode(), HardDriveNode(kEspB, 2)}), false},
        {"list under 4 bytes", LoadOption(u"Windows Boot Manager", {HardDriveNode(kEspB, 2)}, 3), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::optional<BootEntryInfo> entry = ParseLoadOption(3, c.option);
        ASSERT_TRUE(entry.has_value());
        EXPECT_EQ(entry->number, 3);
        EXPECT_EQ(entry->description, L"Windows Boot Manager");
        EXPECT_EQ(entry->hasPartition, c.hasPartition);
        EXPECT_EQ(entry->loaderPath, c.hasPartition ? L"\\EFI\\Microsoft\\Boot\\bootmgfw.efi" : L"");
        EXPECT_TRUE(IsEqualGUID(entry->partitionSignature, c.hasPartition ? kEspB : GUID{}));
    }
    // Five bytes are no option; six have an empty description and no list.
    EXPECT_FALSE(ParseLoadOption(3, Bytes{1, 0, 0, 0, 0}).has_value());
    const std::optional<BootEntryInfo> bare = ParseLoadOption(3, Bytes{1, 0, 0, 0, 42, 0});
    ASSERT_TRUE(bare.has_value());
    EXPECT_EQ(bare->description, L"");
    EXPECT_FALSE(bare->hasPartition);
    // A description without its NUL ends with the bytes read.
    const std::optional<BootEntryInfo> cut = ParseLoadOption(3, Bytes{1, 0, 0, 0, 0, 0, 'W', 0, 'i', 0, 'n'});
    ASSERT_TRUE(cut.has_value());
    EXPECT_EQ(cut->description, L"Wi");
}

TEST(LoadOption, TheCurrentEntryNeedsUefiTheNumberAndTheOption)
{
    const Bytes option = LoadOption(u"Windows Boot Manager", {HardDriveNode(kEspA, 2), EndNode()});
    const struct {
        const char* what;
        std::map<std::wstring, Bytes> variables;
        std::optional<DWORD> type;
        bool found;
    } cases[] = {
        {"BootCurrent and its option", {{L"BootCurrent", {0x1A, 0}}, {L"Boot001A", option}}, 2, true},
        {"BootCurrent of 4 bytes", {{L"BootCurrent", {0x1A, 0, 0, 0}}, {L"Boot001A", option}}, 2, false},
        {"BootCurrent of 1 byte", {{L"BootCurrent", {0x1A}}, {L"Boot001A", option}}, 2, false},
        {"no such option", {{L"BootCurrent", {0x1A, 0}}}, 2, false},
        {"option of 5 bytes", {{L"BootCurrent", {0x1A, 0}}, {L"Boot001A", {1, 0, 0, 0, 0}}}, 2, false},
        {"legacy BIOS", {{L"BootCurrent", {0x1A, 0}}, {L"Boot001A", option}}, 1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FakeFirmware firmware;
        firmware.type = c.type;
        firmware.variables = c.variables;
        const std::optional<BootEntryInfo> entry = GetCurrentBootEntry();
        ASSERT_EQ(entry.has_value(), c.found);
        if (entry) {
            EXPECT_EQ(entry->number, 0x1A);
            EXPECT_TRUE(entry->hasPartition);
            EXPECT_TRUE(IsEqualGUID(entry->partitionSignature, kEspA));
        }
    }
    FakeFirmware noPrivilege;
    noPrivilege.type = 2;
    noPrivilege.privilege = false;
    noPrivilege.BootFrom(option);
    EXPECT_FALSE(GetCurrentBootEntry().has_value());
}

TEST(UefiProbe, FirmwareTypeFirstThenTheVariableRead)
{
    const struct {
        const char* what;
        std::optional<DWORD> type;
        bool privilege;
        DWORD readError;
        bool expected;
    } cases[] = {
        {"type UEFI", 2, false, ERROR_INVALID_FUNCTION, true},
        {"type BIOS, variables readable", 1, true, 0, false},
        {"no type, variable read", std::nullopt, true, 0, true},
        {"no type, no privilege", std::nullopt, false, 0, false},
        {"no type, ERROR_INVALID_FUNCTION", std::nullopt, true, ERROR_INVALID_FUNCTION, false},
        {"no type, access denied", std::nullopt, true, ERROR_ACCESS_DENIED, true},
        {"no type, privilege not held", std::nullopt, true, ERROR_PRIVILEGE_NOT_HELD, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FakeFirmware firmware;
        firmware.type = c.type;
        firmware.privilege = c.privilege;
        firmware.readError = c.readError;
        firmware.variables[L"BootCurrent"] = {1, 0};
        EXPECT_EQ(IsUefiBoot(), c.expected);
    }
}

class EspTest : public ::testing::Test {
protected:
    // A volume whose root is a fresh folder; bootmgfw.efi and BCD as asked.
    FakeVolume& AddVolume(const wchar_t* guidText, const GUID& id, bool bootManager, bool bcd,
                          std::vector<std::wstring> mounts = {}, DWORD style = PARTITION_STYLE_GPT)
    {
        FakeVolume v;
        v.name = std::wstring(L"\\\\?\\Volume") + guidText + L"\\";
        v.id = id;
        v.style = style;
        v.mounts = std::move(mounts);
        v.folder = root.Join(L"vol" + std::to_wstring(nextFolder++));
        const std::wstring boot = v.folder + L"\\EFI\\Microsoft\\Boot";
        for (const std::wstring& d : {v.folder, v.folder + L"\\EFI", v.folder + L"\\EFI\\Microsoft", boot})
            EXPECT_TRUE(CreateDirectoryW(d.c_str(), nullptr));
        if (bootManager) {
            EXPECT_TRUE(ov_test::WriteFileBytes(boot + L"\\bootmgfw.efi", "MZ"));
        }
        if (bcd) {
            EXPECT_TRUE(ov_test::WriteFileBytes(boot + L"\\BCD", "regf"));
        }
        firmware.volumes.push_back(v);
        return firmware.volumes.back();
    }
    static std::wstring Bcd(const wchar_t* guidText)
    {
        return std::wstring(L"\\\\?\\Volume") + guidText + L"\\EFI\\Microsoft\\Boot\\BCD";
    }

    ScratchDir root{L"esp"};
    int nextFolder = 0;
    FakeFirmware firmware;
};

constexpr wchar_t kVolA[] = L"{aaaaaaaa-0000-0000-0000-000000000001}";
constexpr wchar_t kVolB[] = L"{bbbbbbbb-0000-0000-0000-000000000002}";
constexpr wchar_t kVolC[] = L"{cccccccc-0000-0000-0000-000000000003}";
constexpr wchar_t kVolD[] = L"{dddddddd-0000-0000-0000-000000000004}";

TEST_F(EspTest, OnlyGptVolumesWithTheBootManagerAreListed)
{
    AddVolume(kVolA, kData, false, false, {L"C:\\"});
    AddVolume(kVolB, kEspA, true, true, {L"S:\\", L"C:\\mnt\\esp\\"});
    AddVolume(kVolC, kEspB, true, false);
    AddVolume(kVolD, GUID{}, true, true, {L"M:\\"}, PARTITION_STYLE_MBR);
    AddVolume(L"{eeeeeeee-0000-0000-0000-000000000005}", kElsewhere, true, true).infoFails = true;
    // A folder of the boot manager's name is no boot manager.
    FakeVolume& folder = AddVolume(L"{ffffffff-0000-0000-0000-000000000006}", kElsewhere, false, true);
    ASSERT_TRUE(CreateDirectoryW((folder.folder + L"\\EFI\\Microsoft\\Boot\\bootmgfw.efi").c_str(), nullptr));

    const std::vector<EspVolumeInfo> list = ListBootManagerVolumes();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].volumePath, std::wstring(L"\\\\?\\Volume") + kVolB + L"\\");
    EXPECT_TRUE(IsEqualGUID(list[0].partitionId, kEspA));
    EXPECT_EQ(list[0].driveLetter, L'S');
    EXPECT_EQ(list[0].driveRoot, L"S:\\");
    EXPECT_TRUE(list[0].bcdExists);
    EXPECT_EQ(list[0].bcdPath, Bcd(kVolB));
    // No letter, no BCD.
    EXPECT_EQ(list[1].driveLetter, 0);
    EXPECT_EQ(list[1].driveRoot, L"");
    EXPECT_FALSE(list[1].bcdExists);
    EXPECT_EQ(list[1].bcdPath, L"");
}

TEST_F(EspTest, TheBootedPartitionsStoreWinsAmongSeveral)
{
    AddVolume(kVolA, kEspA, true, true, {L"S:\\"});
    AddVolume(kVolB, kEspB, true, true);  // the second disk's ESP, without a letter
    firmware.type = 2;
    firmware.BootFrom(LoadOption(u"Windows Boot Manager", {HardDriveNode(kEspB, 2), FileNode(), EndNode()}));
    EXPECT_EQ(FindEspBcdPath().value_or(L"none"), Bcd(kVolB));
    firmware.BootFrom(LoadOption(u"Windows Boot Manager", {HardDriveNode(kEspA, 2), FileNode(), EndNode()}));
    EXPECT_EQ(FindEspBcdPath().value_or(L"none"), Bcd(kVolA));
}

TEST_F(EspTest, WithoutAMatchOnlyASingleStoreIsTaken)
{
    const Bytes bootsB = LoadOption(u"Windows Boot Manager", {HardDriveNode(kEspB, 2), EndNode()});
    const struct {
        const char* what;
        std::optional<DWORD> type;
        Bytes option;
        bool secondHasBcd;
        const wchar_t* expected;  // null: none
    } cases[] = {
        {"booted ESP has no BCD, one other store", 2, bootsB, false, kVolA},
        {"MBR-signature node, one store", 2, LoadOption(u"Windows Boot Manager", {HardDriveNode(kEspB, 1), EndNode()}),
         false, kVolA},
        {"booted partition not among the volumes, one store", 2,
         LoadOption(u"Windows Boot Manager", {HardDriveNode(kElsewhere, 2)}), false, kVolA},
        {"not UEFI, one store", 1, bootsB, false, kVolA},
        {"no boot option, one store", 2, {}, false, kVolA},
        {"MBR-signature node, two stores", 2, LoadOption(u"Windows Boot Manager", {HardDriveNode(kEspB, 1), EndNode()}),
         true, nullptr},
        {"not UEFI, two stores", 1, bootsB, true, nullptr},
        {"no boot option, two stores", 2, {}, true, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        firmware.volumes.clear();
        firmware.variables.clear();
        AddVolume(kVolA, kEspA, true, true);
        AddVolume(kVolC, kData, false, true);  // a BCD without a boot manager does not count
        AddVolume(kVolB, kEspB, true, c.secondHasBcd);
        firmware.type = c.type;
        if (!c.option.empty()) firmware.BootFrom(c.option);
        const std::optional<std::wstring> path = FindEspBcdPath();
        if (c.expected)
            EXPECT_EQ(path.value_or(L"none"), Bcd(c.expected));
        else
            EXPECT_FALSE(path.has_value()) << ov_test::ToUtf8(*path);
    }
}

TEST(UefiOnWine, TheRealCallsAnswerNoWithoutAborting)
{
    // Wine lacks GetFirmwareType and fails every variable read with
    // ERROR_INVALID_FUNCTION.
    ASSERT_EQ(&Firmware(), &WindowsFirmware());
    EXPECT_FALSE(WindowsFirmware().FirmwareType().has_value());
    EXPECT_FALSE(IsUefiBoot());
    EXPECT_FALSE(GetCurrentBootEntry().has_value());
    Bytes data;
    EXPECT_NE(WindowsFirmware().ReadVariable(L"BootCurrent", kEfiGlobalVariableGuid, 16, data), 0u);
    EXPECT_TRUE(data.empty());
    // Wine's volumes answer no partition query: no ESP, no store.
    EXPECT_TRUE(ListBootManagerVolumes().empty());
    EXPECT_FALSE(FindEspBcdPath().has_value());
}

}  // namespace
