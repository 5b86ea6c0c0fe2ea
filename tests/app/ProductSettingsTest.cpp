/*
 * Checks the product settings helpers against scratch folders and scratch registry keys, which are
 * passed in as the ini path and the registry root. The small helpers ahead of the tests write the
 * ini file or the registry directly through Win32, so the product functions are compared with
 * independent reads and writes. The machine id is followed in both directions, from registry to
 * config.ini and back. Within a test the steps build on one another: a later check often relies on
 * the value or key that an earlier step left behind.
 */
#include <gtest/gtest.h>

#include <string>

#include "BLL/access/FileIni.h"
#include "app/ProductSettings.h"
#include "tests/fakes/TestScratch.h"
#include "app/WindowsVersion.h"
#include "base/Handles.h"

using ov_test::ReadRegString;
using ov_test::ScratchDir;
using ov_test::ScratchRegistryKey;

namespace {

std::wstring ReadIni(const std::wstring& path, const wchar_t* key)
{
    wchar_t buf[260] = {};
    GetPrivateProfileStringW(L"App", key, L"<none>", buf, 260, path.c_str());
    return buf;
}

// The assert sits in a void helper, so a failed write is reported but returns only from here; the
// calling test goes on.
void WriteIni(const std::wstring& path, const wchar_t* key, const wchar_t* value)
{
    ASSERT_TRUE(WritePrivateProfileStringW(L"App", key, value, path.c_str()));
}

// A config.ini as the installer leaves it: UTF-16LE.
std::wstring MakeConfigIni(const ScratchDir& dir)
{
    const std::wstring path = dir.Join(L"config.ini");
    CFileIni ini;
    // No key is written, yet this call must leave a file behind: the round trip below saves
    // straight into such an ini, and SaveMachineIdToIni refuses a path where no file exists.
    ini.SetFilePath(path);
    return path;
}

// Stores the id as the key's default value, which is why the name is null. The size is in bytes
// and includes the terminator: a 13-character id takes (13 + 1) * 2 = 28 bytes.
void SetMachineId(HKEY root, const std::wstring& id)
{
    base::UniqueRegKey key;
    // Opens the key if it is already there, so a test can call this again to replace the id.
    ASSERT_EQ(RegCreateKeyExW(root, kMachineIdRegistryKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, key.put(), nullptr),
              ERROR_SUCCESS);
    RegSetValueExW(key.get(), nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(id.c_str()),
                   static_cast<DWORD>((id.size() + 1) * sizeof(wchar_t)));
}

}  // namespace

// The expected paths add the folder name straight to the base, so the base has to end in a
// backslash.
TEST(ProductSettings, PathsLiveInTheCommonDataFolder)
{
    const std::wstring base = GetCommonAppDataDir();
    ASSERT_FALSE(base.empty());
    EXPECT_EQ(GetProgramDataFolder(), base + L"OVSysRefitTeluroLy");
    EXPECT_EQ(GetConfigIniPath(), base + L"OVSysRefitTeluroLy\\config.ini");

    // One backslash joins the parts whether or not the folder ends in a separator, and forward
    // slashes are turned round in both parts. An empty folder gives the bare name, not a path from
    // the root.
    EXPECT_EQ(JoinSettingsPath(L"C:\\ProgramData\\", L"x"), L"C:\\ProgramData\\x");
    EXPECT_EQ(JoinSettingsPath(L"C:/ProgramData/", L"x"), L"C:\\ProgramData\\x");
    EXPECT_EQ(JoinSettingsPath(L"C:\\ProgramData", L"a/b"), L"C:\\ProgramData\\a\\b");
    EXPECT_EQ(JoinSettingsPath(L"", L"config.ini"), L"config.ini");
}

TEST(ProductSettings, InstallIsCompleteOnlyWithFolderAndConfigIni)
{
    ScratchDir dir;
    const std::wstring data = dir.Join(L"OVSysRefitTeluroLy");
    EXPECT_FALSE(IsInstallComplete(data));
    ASSERT_TRUE(CreateDirectoryW(data.c_str(), nullptr));
    EXPECT_FALSE(IsInstallComplete(data));
    // Two bytes are enough: the check is about the file being there, not about its settings.
    ASSERT_TRUE(ov_test::WriteFileBytes(data + L"\\config.ini", "\xFF\xFE"));
    EXPECT_TRUE(IsInstallComplete(data));
}

// The sales channel is appended to a fixed prefix as text, so leading zeros survive: "007" gives
// "198350007". A missing and an empty value both fall back to "001".
TEST(ProductSettings, ChannelIdFromSalesChannel)
{
    struct Case {
        const wchar_t* sid;  // null: no such key
        const wchar_t* channel;
    };
    const Case cases[] = {
        {L"123", L"198350123"},
        {L"", L"198350001"},
        {nullptr, L"198350001"},
        {L"007", L"198350007"},
    };
    for (const Case& c : cases) {
        // A new folder for each case keeps the sid of the previous one from being read when the
        // case writes none.
        ScratchDir dir;
        const std::wstring ini = MakeConfigIni(dir);
        WriteIni(ini, L"other", L"1");
        if (c.sid) WriteIni(ini, L"sid", c.sid);
        EXPECT_EQ(GetChannelIdFromIni(ini), c.channel) << (c.sid ? ov_test::ToUtf8(c.sid) : "no key");
    }

    ScratchDir dir;
    const std::wstring missing = dir.Join(L"config.ini");
    EXPECT_EQ(GetChannelIdFromIni(missing), L"198350001");
    EXPECT_FALSE(ov_test::FileExists(missing));  // the lookup creates nothing
}

TEST(ProductSettings, SaveMachineIdCopiesOrClearsTheIdentity)
{
    ScratchRegistryKey user;
    ScratchDir dir;
    const std::wstring ini = MakeConfigIni(dir);

    // No registry value yet: the file keeps what it has.
    WriteIni(ini, L"krmid", L"old");
    // True means the ini could be handled, not that an id was copied; the refused id further down
    // gives true as well.
    EXPECT_TRUE(SaveMachineIdToIni(ini, 1, user.Handle()));
    EXPECT_EQ(ReadIni(ini, L"krmid"), L"old");

    SetMachineId(user.Handle(), L"1234abcd-5678");
    EXPECT_TRUE(SaveMachineIdToIni(ini, 1, user.Handle()));
    EXPECT_EQ(ReadIni(ini, L"krmid"), L"1234abcd-5678");

    // An id with a line break would add lines of its own: the old one stays.
    SetMachineId(user.Handle(), L"evil\r\n[App]\r\nsid=999");
    EXPECT_TRUE(SaveMachineIdToIni(ini, 1, user.Handle()));
    EXPECT_EQ(ReadIni(ini, L"krmid"), L"1234abcd-5678");
    EXPECT_NE(ReadIni(ini, L"sid"), L"999");

    // Mode 2 writes a USB drive's copy: both identities are blanked and the
    // registry plays no part.
    WriteIni(ini, L"userid", L"u42");
    // The registry still holds the id with line breaks here, so a blank krmid shows that it was
    // not consulted.
    EXPECT_TRUE(SaveMachineIdToIni(ini, 2, user.Handle()));
    EXPECT_EQ(ReadIni(ini, L"userid"), L"");
    EXPECT_EQ(ReadIni(ini, L"krmid"), L"");

    EXPECT_FALSE(SaveMachineIdToIni(dir.Join(L"missing.ini"), 1, user.Handle()));
    EXPECT_FALSE(SaveMachineIdToIni(L"", 2, user.Handle()));
    // A profile write would create a missing file, so its absence is checked as well as the false
    // result.
    EXPECT_FALSE(ov_test::FileExists(dir.Join(L"missing.ini")));
}

// The restore reports nothing back, so the registry is inspected after each call. With an empty id
// or no ini, not even the key may appear.
TEST(ProductSettings, RestoreMachineIdWritesOnlyANonEmptyId)
{
    ScratchRegistryKey user;
    ScratchDir dir;
    const std::wstring ini = MakeConfigIni(dir);

    WriteIni(ini, L"krmid", L"");
    RestoreMachineIdFromIni(ini, user.Handle());
    EXPECT_FALSE(ov_test::RegKeyExists(user.Handle(), kMachineIdRegistryKey));

    RestoreMachineIdFromIni(dir.Join(L"missing.ini"), user.Handle());
    EXPECT_FALSE(ov_test::RegKeyExists(user.Handle(), kMachineIdRegistryKey));

    WriteIni(ini, L"krmid", L"\u673a\u5668-42");
    RestoreMachineIdFromIni(ini, user.Handle());
    std::wstring id;
    // The empty name reads the key's default value, the same one SetMachineId writes.
    ASSERT_TRUE(ReadRegString(user.Handle(), kMachineIdRegistryKey, L"", id));
    EXPECT_EQ(id, L"\u673a\u5668-42");

    // Round trip through a reinstall: save on the old system, restore on the new.
    ScratchRegistryKey newUser;
    ScratchDir copy;
    const std::wstring copyIni = MakeConfigIni(copy);
    // The second ini starts without an id and the second registry root is empty, so the id can
    // reach newUser only by way of copyIni.
    ASSERT_TRUE(SaveMachineIdToIni(copyIni, 1, user.Handle()));
    RestoreMachineIdFromIni(copyIni, newUser.Handle());
    ASSERT_TRUE(ReadRegString(newUser.Handle(), kMachineIdRegistryKey, L"", id));
    EXPECT_EQ(id, L"\u673a\u5668-42");
}

TEST(ProductSettings, EnablePePlusSwitch)
{
    ScratchRegistryKey machine;
    const HKEY root = machine.Handle();

    EXPECT_FALSE(HasEnablePePlus(root));
    EXPECT_FALSE(ov_test::RegKeyExists(root, kProductRegistryKey));  // Has creates nothing
    // The key gets created; the missing value selects the Plus package.
    EXPECT_TRUE(IsEnablePePlus(root));
    EXPECT_TRUE(ov_test::RegKeyExists(root, kProductRegistryKey));
    EXPECT_FALSE(HasEnablePePlus(root));

    SetEnablePePlus(false, root);
    EXPECT_TRUE(HasEnablePePlus(root));
    EXPECT_FALSE(IsEnablePePlus(root));
    // Starts at a value the switch never writes, so a read that leaves it untouched cannot pass
    // for 0.
    DWORD value = 99;
    ASSERT_TRUE(ov_test::ReadRegDword(root, kProductRegistryKey, kEnablePePlusValue, value));
    EXPECT_EQ(value, 0u);

    SetEnablePePlus(true, root);
    EXPECT_TRUE(IsEnablePePlus(root));
    ASSERT_TRUE(ov_test::ReadRegDword(root, kProductRegistryKey, kEnablePePlusValue, value));
    EXPECT_EQ(value, 1u);

    base::UniqueRegKey key;
    ASSERT_EQ(RegOpenKeyExW(root, kProductRegistryKey, 0, KEY_ALL_ACCESS, key.put()), ERROR_SUCCESS);
    // A DWORD other than 0 and 1 still counts as on.
    const DWORD five = 5;
    RegSetValueExW(key.get(), kEnablePePlusValue, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&five), sizeof(five));
    EXPECT_TRUE(IsEnablePePlus(root));
    // L"0" with its terminator is 4 bytes, the size of a DWORD, so the value's type has to be
    // looked at and not just its length.
    const wchar_t text[] = L"0";
    RegSetValueExW(key.get(), kEnablePePlusValue, 0, REG_SZ, reinterpret_cast<const BYTE*>(text), sizeof(text));
    key.reset();
    // A string, even "0", is not a DWORD: it reads as -1 and selects Plus.
    EXPECT_TRUE(HasEnablePePlus(root));
    EXPECT_TRUE(IsEnablePePlus(root));
}
