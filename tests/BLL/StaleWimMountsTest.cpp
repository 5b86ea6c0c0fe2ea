// Start-up's clean-up of the program's own image mounts, on a scratch root.
#include "BLL/access/RegistryPath.h"
#include "BLL/StaleWimMounts.h"
#include "tests/fakes/TestScratch.h"
#include "base/Handles.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <string>

namespace {

using ov_test::ScratchRegistryKey;

// Creates one mount entry under the mounted-images key. RegCreateKeyExW also creates missing
// parent keys, so the scratch root can start empty. A failed ASSERT leaves only this helper, not
// the calling test.
void AddMount(HKEY root, const std::wstring& name, DWORD type, const std::wstring& path, bool withChild)
{
    base::UniqueRegKey key;
    ASSERT_EQ(RegCreateKeyExW(root, (std::wstring(kMountedImagesKey) + L"\\" + name).c_str(), 0, nullptr, 0,
                              KEY_ALL_ACCESS, nullptr, key.put(), nullptr),
              ERROR_SUCCESS);
    // REG_NONE stands for an entry without a "Mount Path" value. For the others the size is in
    // bytes and counts the terminating null, so a path of 10 characters is stored as 22 bytes.
    if (type != REG_NONE)
        RegSetValueExW(key.get(), L"Mount Path", 0, type, reinterpret_cast<const BYTE*>(path.c_str()),
                       static_cast<DWORD>((path.size() + 1) * sizeof(wchar_t)));
    // A sub-key makes the entry harder to remove: RegDeleteKeyW refuses a key that still has
    // children, so deleting this one takes a recursive delete.
    if (withChild) {
        base::UniqueRegKey child;
        ASSERT_EQ(RegCreateKeyExW(key.get(), L"Child", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, child.put(), nullptr),
                  ERROR_SUCCESS);
    }
}

bool Exists(HKEY root, const std::wstring& name)
{
    return RegistryKeyExists(root, std::wstring(kMountedImagesKey) + L"\\" + name);
}

TEST(RemoveStaleWimMounts, MissingKeyIsSkipped)
{
    ScratchRegistryKey root;
    // Zero is the count of removed entries. The check after it shows that looking for the key does
    // not create it.
    EXPECT_EQ(RemoveStaleWimMounts(root.Handle()), 0);
    EXPECT_FALSE(RegistryKeyExists(root.Handle(), kMountedImagesKey));
}

// Ours (the product's name in the path, as a string or an expandable string,
// with sub-keys) go; another program's, a differently cased name and a
// sub-key without the value stay.
TEST(RemoveStaleWimMounts, DeletesOnlyTheProgramsOwnMounts)
{
    ScratchRegistryKey root;
    AddMount(root.Handle(), L"a", REG_SZ, L"C:\\$$OVSysRefitTeluroLy$$\\mount", true);
    // The variable is stored unexpanded, and the match needs only the folder name behind it.
    AddMount(root.Handle(), L"b", REG_EXPAND_SZ, L"%SystemDrive%\\OVSysRefitTeluroLy\\pe", false);
    AddMount(root.Handle(), L"c", REG_SZ, L"D:\\OtherTool\\mount", false);
    AddMount(root.Handle(), L"d", REG_SZ, L"C:\\ovsysrefitteluroly\\mount", false);
    AddMount(root.Handle(), L"e", REG_NONE, L"", false);
    // Entries a and b are counted; the sub-key under a adds nothing to the result.
    EXPECT_EQ(RemoveStaleWimMounts(root.Handle()), 2);
    EXPECT_FALSE(Exists(root.Handle(), L"a"));
    EXPECT_FALSE(Exists(root.Handle(), L"b"));
    EXPECT_TRUE(Exists(root.Handle(), L"c"));
    EXPECT_TRUE(Exists(root.Handle(), L"d")) << "the match is case-sensitive";
    EXPECT_TRUE(Exists(root.Handle(), L"e"));
    // The parent key must survive, even after entries below it were deleted.
    EXPECT_TRUE(RegistryKeyExists(root.Handle(), kMountedImagesKey));
}

}  // namespace
