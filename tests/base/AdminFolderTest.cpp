/*
 * Checks the making of folders that only administrators may write to. The security descriptors are
 * compared as SDDL text, and the folder calls are judged by their results and the log lines read
 * through the LogLinesTest base. The fixture gives each of its tests a scratch root in the temp
 * folder. A separate small test covers the device context wrapper.
 */
#include "base/AdminFolder.h"
#include "base/TextConvert.h"
#include "tests/base/LogLinesTest.h"

#include <sddl.h>

#include <string>

namespace {

class AdminFolderTest : public base_test::LogLinesTest {
protected:
    void SetUp() override
    {
        LogLinesTest::SetUp();
        wchar_t temp[MAX_PATH];
        ASSERT_GT(GetTempPathW(MAX_PATH, temp), 0u);
        // The process id keeps test runs going on at the same time out of each other's folder.
        root_ = std::wstring(temp) + L"ov-admin-folder-" + std::to_wstring(GetCurrentProcessId());
        ASSERT_TRUE(CreateDirectoryW(root_.c_str(), nullptr));
    }
    void TearDown() override
    {
        LogLinesTest::TearDown();
        // RemoveDirectoryW removes only empty directories, so the inner folder has to go before
        // the root.
        RemoveDirectoryW((root_ + L"\\made").c_str());
        RemoveDirectoryW(root_.c_str());
    }

    std::wstring root_;
};

// Asks for the access list only, so owner and group never show up in the text. A failed conversion
// gives an empty string, which matches none of the expected lists.
std::wstring SddlOf(PSECURITY_DESCRIPTOR descriptor)
{
    base::UniqueLocalMemory<LPWSTR> text;
    if (!ConvertSecurityDescriptorToStringSecurityDescriptorW(descriptor, SDDL_REVISION_1, DACL_SECURITY_INFORMATION,
                                                              text.put(), nullptr))
        return {};
    return text.get();
}

// Wine keeps no access lists on files, so the lists are checked as they
// are made and the folder calls by their results and log lines.
TEST_F(AdminFolderTest, TheTwoListsAreProtectedAndLetOnlyAdministratorsWrite)
{
    const auto only = base::FolderSecurityDescriptor(base::Subsystem::app, base::FolderAccess::adminsOnly);
    const auto allRead = base::FolderSecurityDescriptor(base::Subsystem::app, base::FolderAccess::adminsWriteAllRead);
    ASSERT_TRUE(only);
    ASSERT_TRUE(allRead);
    EXPECT_EQ(SddlOf(only.get()), L"D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)");
    // The first two entries equal those of the other list. The third lets everyone read and
    // execute: 0x1200a9 is FILE_GENERIC_READ (0x120089) combined with FILE_GENERIC_EXECUTE
    // (0x1200a0), with no right to write.
    EXPECT_EQ(SddlOf(allRead.get()), L"D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;0x1200a9;;;WD)");
}

TEST_F(AdminFolderTest, AFolderAlreadyThereIsUsedOnlyWhenAsked)
{
    const std::wstring folder = root_ + L"\\made";
    EXPECT_TRUE(base::CreateRestrictedFolder(base::Subsystem::ui, folder, base::FolderAccess::adminsWriteAllRead,
                                             base::ExistingFolder::refuse));
    EXPECT_TRUE(GetFileAttributesW(folder.c_str()) & FILE_ATTRIBUTE_DIRECTORY);
    EXPECT_EQ(Lines(), "");

    // The folder from the first call is still there, and with "restrict" that is no error and
    // leaves no log line.
    EXPECT_TRUE(base::CreateRestrictedFolder(base::Subsystem::app, folder, base::FolderAccess::adminsOnly,
                                             base::ExistingFolder::restrict));
    EXPECT_EQ(Lines(), "");
    EXPECT_TRUE(base::RestrictFolder(base::Subsystem::app, folder, base::FolderAccess::adminsOnly));

    // Someone else's folder in the place of one that must be new.
    EXPECT_FALSE(base::CreateRestrictedFolder(base::Subsystem::ui, folder, base::FolderAccess::adminsWriteAllRead,
                                              base::ExistingFolder::refuse));
    // The line names this test file, so the log gives the place of the caller and not that of the
    // helper.
    EXPECT_NE(Lines().find("[ui][error][AdminFolderTest.cpp:"), std::string::npos) << Lines();
    // 0xB7 is 183, ERROR_ALREADY_EXISTS.
    EXPECT_NE(Lines().find("] CreateDirectoryW failed on '" + base::Utf8FromWide(folder) + "': [0x000000B7]"),
              std::string::npos)
        << Lines();
}

TEST_F(AdminFolderTest, NoFolderIsMadeAboveTheOneAskedFor)
{
    const std::wstring deeper = root_ + L"\\missing\\deeper";
    EXPECT_FALSE(base::CreateRestrictedFolder(base::Subsystem::app, deeper, base::FolderAccess::adminsOnly,
                                              base::ExistingFolder::restrict));
    // The failed call must not leave the parent folder behind. Its logged code 3 is
    // ERROR_PATH_NOT_FOUND.
    EXPECT_EQ(GetFileAttributesW((root_ + L"\\missing").c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_NE(Lines().find("] CreateDirectoryW failed on '" + base::Utf8FromWide(deeper) + "': [0x00000003]"),
              std::string::npos)
        << Lines();
    EXPECT_FALSE(base::RestrictFolder(base::Subsystem::app, deeper, base::FolderAccess::adminsOnly));
    EXPECT_NE(Lines().find("] SetNamedSecurityInfoW failed on '" + base::Utf8FromWide(deeper) + "'"), std::string::npos)
        << Lines();
    EXPECT_FALSE(base::CreateRestrictedFolder(base::Subsystem::app, L"", base::FolderAccess::adminsOnly,
                                              base::ExistingFolder::restrict));
}

TEST(WindowDc, GivesTheScreenBack)
{
    // A null window stands for the whole screen.
    const base::WindowDc screen(nullptr);
    ASSERT_TRUE(screen);
    EXPECT_GT(GetDeviceCaps(screen.get(), LOGPIXELSX), 0);
}

}  // namespace
