/*
 * Covers registry access from path text to stored value, working on real keys. ParseRegistryPath
 * splits text into a root and a sub-path, MakeUserRegistryPath redirects such a pair to another
 * user's hive, CRegistryKey opens it and CRegistryValue reads values by type. DeleteRegistryTree
 * and the existence checks work on the same root and sub-path pairs. Keys made outside a
 * ScratchRegistryKey carry names unique to the run and are removed by the test that made them.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "BLL/access/RegistryKey.h"
#include "BLL/access/RegistryPath.h"
#include "BLL/access/RegistryValue.h"
#include "tests/fakes/TestScratch.h"
#include "base/Handles.h"

using ov_test::ScratchRegistryKey;

namespace {

// Creates the key and any missing parents in the 64-bit view; a key that already exists also
// counts as success. The ASSERT leaves only this helper, so after a failure the calling test
// carries on.
void CreateKey(HKEY root, const std::wstring& path)
{
    base::UniqueRegKey key;
    ASSERT_EQ(RegCreateKeyExW(root, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS | KEY_WOW64_64KEY, nullptr, key.put(),
                              nullptr),
              ERROR_SUCCESS);
}

void SetValue(HKEY key, const wchar_t* name, DWORD type, const void* data, DWORD bytes)
{
    ASSERT_EQ(RegSetValueExW(key, name, 0, type, static_cast<const BYTE*>(data), bytes), ERROR_SUCCESS);
}

void SetString(HKEY key, const wchar_t* name, const std::wstring& text, DWORD type = REG_SZ)
{
    // The registry counts a string in bytes with its terminating null: "abc" is stored as (3 + 1)
    // * 2 = 8 bytes.
    SetValue(key, name, type, text.c_str(), static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
}

}  // namespace

TEST(ParseRegistryPath, RootsAndPaths)
{
    struct Case {
        const wchar_t* text;
        HKEY root;
        const wchar_t* path;
    };
    const Case cases[] = {
        {L"HKEY_LOCAL_MACHINE", HKEY_LOCAL_MACHINE, L""},
        {L"HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft", HKEY_LOCAL_MACHINE, L"SOFTWARE\\Microsoft"},
        {L"HKEY_CURRENT_USER\\Software", HKEY_CURRENT_USER, L"Software"},
        {L"HKEY_USERS\\S-1-5-18", HKEY_USERS, L"S-1-5-18"},
        {L"HKEY_CURRENT_CONFIG\\System", HKEY_CURRENT_CONFIG, L"System"},
        {L"HKEY_CLASSES_ROOT\\.txt", HKEY_CLASSES_ROOT, L".txt"},
        {L"SOFTWARE\\Microsoft", nullptr, L""},
        {L"", nullptr, L""},
        {L"HKLM\\SOFTWARE", nullptr, L""},
        // A root counts only at the start: a sub-key named after another root
        // stays part of the path, and a root further in is no root.
        {L"HKEY_CURRENT_USER\\Software\\HKEY_CLASSES_ROOT\\x", HKEY_CURRENT_USER, L"Software\\HKEY_CLASSES_ROOT\\x"},
        {L"HKEY_CURRENT_USER\\x\\HKEY_LOCAL_MACHINE\\y", HKEY_CURRENT_USER, L"x\\HKEY_LOCAL_MACHINE\\y"},
        {L"Computer\\HKEY_CURRENT_USER\\Software", nullptr, L""},
        {L" HKEY_CURRENT_USER\\Software", nullptr, L""},
        {L"hkey_current_user\\Software", nullptr, L""},
        {L"HKEY_CURRENT_USERX\\Software", nullptr, L""},
    };
    // Text that is refused must give both a null root and an empty path, so no half-parsed path is
    // left for a caller to use. The name of the root has to match exactly, in case and in full:
    // HKLM, hkey_current_user and HKEY_CURRENT_USERX are all refused.
    for (const Case& c : cases) {
        const RegistryPath p = ParseRegistryPath(c.text);
        EXPECT_EQ(p.root, c.root) << ov_test::ToUtf8(c.text);
        EXPECT_EQ(p.path, c.path) << ov_test::ToUtf8(c.text);
    }
}

TEST(MakeUserRegistryPath, RedirectsOnlyPerUserRootsWithASid)
{
    const std::wstring sid = L"S-1-5-21-1-2-3-1001";
    RegistryPath p = MakeUserRegistryPath(HKEY_CURRENT_USER, L"Software\\X", sid);
    EXPECT_EQ(p.root, HKEY_USERS);
    EXPECT_EQ(p.path, sid + L"\\Software\\X");
    p = MakeUserRegistryPath(HKEY_CLASSES_ROOT, L".txt", sid);
    EXPECT_EQ(p.root, HKEY_USERS);
    // Classes sit deeper in the user's hive than the rest, so ".txt" gains "Software\Classes"
    // after the SID.
    EXPECT_EQ(p.path, sid + L"\\Software\\Classes\\.txt");
    p = MakeUserRegistryPath(HKEY_LOCAL_MACHINE, L"SOFTWARE", sid);
    EXPECT_EQ(p.root, HKEY_LOCAL_MACHINE);
    EXPECT_EQ(p.path, L"SOFTWARE");
    // Without a SID the pair comes back as it was given, which means the current user.
    p = MakeUserRegistryPath(HKEY_CURRENT_USER, L"Software", L"");
    EXPECT_EQ(p.root, HKEY_CURRENT_USER);
    EXPECT_EQ(p.path, L"Software");
    p = MakeUserRegistryPath(HKEY_CURRENT_USER, L"", sid);
    // An empty sub-path gives the bare SID, with no trailing backslash.
    EXPECT_EQ(p.path, sid);
}

TEST(CRegistryKey, MissingKeyThrowsWithErrorCodeAndDoesNotExist)
{
    ScratchRegistryKey scratch;
    const std::wstring missing = scratch.SubKey() + L"\\missing";
    try {
        CRegistryKey key(HKEY_CURRENT_USER, missing);
        FAIL() << "no exception";
    } catch (const std::runtime_error& e) {
        // The whole message is compared; 2 is ERROR_FILE_NOT_FOUND, written in decimal.
        EXPECT_STREQ(e.what(), "failed to open key! error_code: 2");
    }
    EXPECT_FALSE(RegistryKeyExists(HKEY_CURRENT_USER, missing));
    EXPECT_TRUE(RegistryKeyExists(HKEY_CURRENT_USER, scratch.SubKey()));
    EXPECT_TRUE(RegistryPathExists(L"HKEY_CURRENT_USER\\" + scratch.SubKey()));
    EXPECT_FALSE(RegistryPathExists(L"HKEY_CURRENT_USER\\" + missing));
    EXPECT_FALSE(RegistryPathExists(scratch.SubKey()));  // no root named
}

TEST(CRegistryKey, EnumeratesSubKeysInCodeUnitOrderAndBuildsPaths)
{
    ScratchRegistryKey scratch;
    {
        CRegistryKey key(HKEY_CURRENT_USER, scratch.SubKey());
        EXPECT_TRUE(key.EnumSubKeys().empty());
        EXPECT_EQ(key.GetFullPath(), L"HKEY_CURRENT_USER\\" + scratch.SubKey());
    }
    for (const wchar_t* name : {L"b", L"Zeta", L"Alpha", L"\u4e2d\u6587"}) CreateKey(scratch.Handle(), name);
    CRegistryKey key(HKEY_CURRENT_USER, scratch.SubKey());
    const std::set<std::wstring> names = key.EnumSubKeys();
    const std::vector<std::wstring> listed(names.begin(), names.end());
    // std::set sorts by code unit, so the capitals A (0x41) and Z (0x5A) come before b (0x62), and
    // the Chinese name comes last. The order of creation, with b first, plays no part.
    EXPECT_EQ(listed, (std::vector<std::wstring>{L"Alpha", L"Zeta", L"b", L"\u4e2d\u6587"}));

    CRegistryKey child = CRegistryKey::FromParent(key, L"Zeta");
    // The child's full path is built from the parent's, so it still begins with the root name.
    EXPECT_EQ(child.GetFullPath(), L"HKEY_CURRENT_USER\\" + scratch.SubKey() + L"\\Zeta");
    EXPECT_THROW(CRegistryKey::FromParent(key, L"nope"), std::runtime_error);
}

TEST(CRegistryKey, WritesOnlyWithWriteRights)
{
    ScratchRegistryKey scratch;
    const DWORD one = 1;
    {
        // No access argument is given here, and the key then opens without the right to set
        // values.
        CRegistryKey readOnly(HKEY_CURRENT_USER, scratch.SubKey());
        // Wine keeps no ACLs but does check the handle's access mask.
        EXPECT_NE(RegSetValueExW(readOnly.Handle(), L"v", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one), 4),
                  ERROR_SUCCESS);
    }
    CRegistryKey writable(HKEY_CURRENT_USER, scratch.SubKey(), KEY_WRITE);
    EXPECT_EQ(RegSetValueExW(writable.Handle(), L"v", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one), 4),
              ERROR_SUCCESS);
    // KEY_WRITE by itself does not include the right to query values. Reading the value back
    // through the same handle therefore shows that the argument adds to the read rights instead of
    // replacing them.
    EXPECT_EQ(CRegistryValue(writable.Handle(), L"v").GetDword(), 1);
}

TEST(CRegistryKey, UserSidOpensThatUsersHive)
{
    // A made-up SID of our own, so no other test or user hive is touched.
    const std::wstring sid = L"S-1-5-21-" + ov_test::UniqueName(L"ovtest");
    CreateKey(HKEY_USERS, sid + L"\\Software\\Classes\\OvTestClass");
    CreateKey(HKEY_USERS, sid + L"\\Software\\OvTestApp");
    {
        // This scope closes both keys before the tree under them is deleted.
        CRegistryKey app(HKEY_CURRENT_USER, L"Software\\OvTestApp", 0, sid);
        // The full path names the root the caller asked for, although the key was opened under
        // HKEY_USERS.
        EXPECT_EQ(app.GetFullPath(), L"HKEY_CURRENT_USER\\Software\\OvTestApp");
        CRegistryKey cls(HKEY_CLASSES_ROOT, L"OvTestClass", 0, sid);
        EXPECT_TRUE(RegistryKeyExists(HKEY_CLASSES_ROOT, L"OvTestClass", sid));
        // Asked without the SID, the same path leads to the current user's own hive, where the key
        // must not appear.
        EXPECT_FALSE(RegistryKeyExists(HKEY_CURRENT_USER, L"Software\\OvTestApp"));
    }
    // With the SID, "Software" means that user's branch. Leaving the SID out here would aim the
    // delete at the current user's own Software key.
    EXPECT_TRUE(DeleteRegistryTree({HKEY_CURRENT_USER, L"Software"}, sid));
    EXPECT_FALSE(RegistryKeyExists(HKEY_USERS, sid + L"\\Software"));
    // Removes what is left of the made-up hive. The results are ignored, so the cleanup cannot
    // fail the test.
    RegDeleteTreeW(HKEY_USERS, sid.c_str());
    RegDeleteKeyExW(HKEY_USERS, sid.c_str(), KEY_WOW64_64KEY, 0);
}

TEST(CRegistryValue, ReadsByType)
{
    ScratchRegistryKey scratch;
    HKEY k = scratch.Handle();
    SetString(k, L"sz", L"plain \u6587\u672c");
    SetString(k, L"expand", L"%SystemRoot%\\x", REG_EXPAND_SZ);
    SetString(k, L"unknownVar", L"%OV_NO_SUCH_VARIABLE%\\y", REG_EXPAND_SZ);
    SetString(k, L"", L"default value");
    const DWORD seven = 7;
    SetValue(k, L"dword", REG_DWORD, &seven, sizeof(seven));
    // Written without its terminating null, as some installers do.
    const wchar_t raw[] = {L'a', L'b', L'c'};
    // sizeof(raw) is 6 bytes, exactly three characters, so the reader has to stop at the stored
    // length instead of looking for a null.
    SetValue(k, L"unterminated", REG_SZ, raw, sizeof(raw));

    wchar_t systemRoot[MAX_PATH] = {};
    // The expected expansion comes from this process's environment, because the Windows folder
    // differs between computers.
    GetEnvironmentVariableW(L"SystemRoot", systemRoot, MAX_PATH);

    EXPECT_EQ(CRegistryValue(k, L"sz").GetString(), L"plain \u6587\u672c");
    EXPECT_EQ(CRegistryValue(k, L"expand").GetString(), std::wstring(systemRoot) + L"\\x");
    // A variable that is not defined stays in the text as written.
    EXPECT_EQ(CRegistryValue(k, L"unknownVar").GetString(), L"%OV_NO_SUCH_VARIABLE%\\y");
    // An empty name means the key's default value.
    EXPECT_EQ(CRegistryValue(k, L"").GetString(), L"default value");
    EXPECT_EQ(CRegistryValue(k, L"unterminated").GetString(), L"abc");
    // A value of the wrong type reads just like a missing one: an empty string here, -1 from
    // GetDword. A caller that must tell the two apart has to ask Exists.
    EXPECT_EQ(CRegistryValue(k, L"dword").GetString(), L"");
    EXPECT_EQ(CRegistryValue(k, L"missing").GetString(), L"");

    EXPECT_EQ(CRegistryValue(k, L"dword").GetDword(), 7);
    EXPECT_EQ(CRegistryValue(k, L"sz").GetDword(), -1);
    EXPECT_EQ(CRegistryValue(k, L"missing").GetDword(), -1);

    EXPECT_TRUE(CRegistryValue(k, L"sz").Exists());
    EXPECT_TRUE(CRegistryValue(k, L"dword").Exists());
    EXPECT_FALSE(CRegistryValue(k, L"missing").Exists());

    CRegistryKey key(HKEY_CURRENT_USER, scratch.SubKey());
    EXPECT_EQ(key.GetStringValue(L"sz"), L"plain \u6587\u672c");
    EXPECT_EQ(key.GetStringValue(L"dword"), L"");
}

TEST(DeleteRegistryTree, RemovesTheWholeTreeAndRefusesAWholeHive)
{
    ScratchRegistryKey scratch;
    const std::wstring victim = scratch.SubKey() + L"\\victim";
    CreateKey(HKEY_CURRENT_USER, victim + L"\\a\\b");
    CreateKey(HKEY_CURRENT_USER, victim + L"\\c");
    // The sibling shares the victim's parent, so its survival shows that the delete did not climb
    // above the key it was given.
    CreateKey(HKEY_CURRENT_USER, scratch.SubKey() + L"\\sibling");

    EXPECT_TRUE(DeleteRegistryTree(ParseRegistryPath(L"HKEY_CURRENT_USER\\" + victim)));
    EXPECT_FALSE(RegistryKeyExists(HKEY_CURRENT_USER, victim));
    EXPECT_TRUE(RegistryKeyExists(HKEY_CURRENT_USER, scratch.SubKey() + L"\\sibling"));

    // Already gone.
    EXPECT_FALSE(DeleteRegistryTree({HKEY_CURRENT_USER, victim}));
    // "HKEY_CURRENT_USER" alone would name the whole hive.
    EXPECT_FALSE(DeleteRegistryTree(ParseRegistryPath(L"HKEY_CURRENT_USER")));
    // ParseRegistryPath gives a null root for text it refuses, so a delete built on such text has
    // to do nothing.
    EXPECT_FALSE(DeleteRegistryTree({nullptr, victim}));
    EXPECT_TRUE(RegistryKeyExists(HKEY_CURRENT_USER, scratch.SubKey() + L"\\sibling"));
}

TEST(DeleteRegistryTree, ASubKeyNamedAfterAnotherRootStaysUnderItsOwnRoot)
{
    ScratchRegistryKey scratch;
    const std::wstring name = L"OVTestRootInPath" + std::to_wstring(GetCurrentProcessId());
    // The same key name exists under HKEY_CLASSES_ROOT. Code that looked for a root name anywhere
    // in the text would delete that key instead of the nested one.
    const std::wstring nested = scratch.SubKey() + L"\\HKEY_CLASSES_ROOT\\" + name;
    CreateKey(HKEY_CURRENT_USER, nested);
    CreateKey(HKEY_CLASSES_ROOT, name);

    EXPECT_TRUE(DeleteRegistryTree(ParseRegistryPath(L"HKEY_CURRENT_USER\\" + nested)));
    EXPECT_FALSE(RegistryKeyExists(HKEY_CURRENT_USER, nested));
    EXPECT_TRUE(RegistryKeyExists(HKEY_CLASSES_ROOT, name));
    // This key lies outside the scratch key, so it needs its own cleanup.
    RegDeleteTreeW(HKEY_CLASSES_ROOT, name.c_str());
}

TEST(RegistryRootName, PredefinedRootsOnly)
{
    EXPECT_EQ(RegistryRootName(HKEY_LOCAL_MACHINE), L"HKEY_LOCAL_MACHINE");
    EXPECT_EQ(RegistryRootName(HKEY_CLASSES_ROOT), L"HKEY_CLASSES_ROOT");
    EXPECT_EQ(RegistryRootName(HKEY_USERS), L"HKEY_USERS");
    EXPECT_EQ(RegistryRootName(HKEY_CURRENT_CONFIG), L"HKEY_CURRENT_CONFIG");
    // Windows predefines this root too, but it is not among the names known here and gives an
    // empty string.
    EXPECT_EQ(RegistryRootName(HKEY_PERFORMANCE_DATA), L"");
}
