/*
 * Runs the low-level disk layer against virtual disks backed by temporary image files. A typical
 * test plugs in a disk with MakeDisk, opens it with OpenPhysicalDrive, calls the helpers that
 * read, write or clear it, and then compares the image bytes, the captured log and the fake's
 * write count with what it expects. Drive index 0x81 means disk number 1, the number MakeDisk
 * gives to the first image. read_data and write_data take no sector size as an argument, so the
 * tests that use them set the global disk_sector_size first.
 */
#include <gtest/gtest.h>

#include <windows.h>
#include <winioctl.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <numeric>

#include "disk/DiskSystem.h"
#include "tests/disk/DiskTestSupport.h"
#include "disk/DiskHandle.h"

using namespace disktest;

namespace {

// Byte i is seed + i * 7 + i / 251, cut to eight bits. The first two terms alone repeat every 256
// bytes, so every sector would look the same; the last term shifts them. With seed 3, byte 0 is 3,
// byte 512 is 5 and byte 4096 is 19, so data taken from a wrong sector shows up in a comparison.
std::vector<uint8_t> Pattern(size_t size, uint8_t seed)
{
    std::vector<uint8_t> v(size);
    for (size_t i = 0; i < size; ++i) v[i] = static_cast<uint8_t>(seed + i * 7 + i / 251);
    return v;
}

class DiskIoTest : public DiskFixture {};

TEST_F(DiskIoTest, ReadDataCopiesTwoBytesOutOfOneLargeSector)
{
    TempImage& img = MakeDisk(1 << 20, 4096);
    auto pattern = Pattern(8192, 3);
    img.Write(0, pattern.data(), pattern.size());
    disk::UniqueDiskHandle owned(OpenPhysicalDrive(0x81, 0, 0, 1));
    const HANDLE h = owned.get();
    ASSERT_TRUE(owned);
    // This global has to agree with the sector size given to MakeDisk, because read_data gets only
    // a handle, a base, a position and a length.
    disk_sector_size = 4096;
    uint8_t two[2] = {};
    // Both bytes lie inside the first 4096-byte sector, so read_data has to cut them out of the
    // middle of a larger transfer.
    EXPECT_TRUE(read_data({h, 0}, 510, two, 2));
    EXPECT_EQ(two[0], pattern[510]);
    EXPECT_EQ(two[1], pattern[511]);
    // The base shifts every position.
    EXPECT_TRUE(read_data({h, 4096}, 510, two, 2));
    // Base 4096 plus position 510 is byte 4606 of the disk, which lies in the second sector.
    EXPECT_EQ(two[0], pattern[4096 + 510]);
    owned.reset();
}

TEST_F(DiskIoTest, SixtyFourKiBFitInOneSpanOnlyWhenAligned)
{
    TempImage& img = MakeDisk(1 << 20, 512);
    disk::UniqueDiskHandle owned(OpenPhysicalDrive(0x81, 0, 1, 1));
    const HANDLE h = owned.get();
    ASSERT_TRUE(owned);
    disk_sector_size = 512;
    auto data = Pattern(65536, 9);
    // From position 0 the 65536 bytes cover exactly 128 sectors of 512 bytes, the largest case
    // that still passes here.
    EXPECT_TRUE(write_data({h, 0}, 0, data.data(), data.size()));
    EXPECT_EQ(img.Read(0, 65536), data);
    std::vector<uint8_t> back(65536);
    EXPECT_TRUE(read_data({h, 0}, 0, back.data(), back.size()));
    EXPECT_EQ(back, data);

    // The count is taken after the good write, so that the refused write below can be shown to
    // have reached the disk not even in part.
    const int writes = vds_.WriteCount();
    log_.clear();
    // From position 1 the same length touches sectors 0 to 128. That is 129 sectors or 66048
    // bytes, more than one span holds, so both calls refuse.
    EXPECT_FALSE(write_data({h, 0}, 1, data.data(), data.size()));
    EXPECT_FALSE(read_data({h, 0}, 1, back.data(), back.size()));
    EXPECT_TRUE(Logged("write_data: Please increase MAX_DATA_LEN in file.h"));
    EXPECT_TRUE(Logged("read_data: Please increase MAX_DATA_LEN in file.h"));
    EXPECT_EQ(vds_.WriteCount(), writes);
    owned.reset();
}

TEST_F(DiskIoTest, WriteDataPatchesOnlyTheAskedBytes)
{
    for (uint32_t ss : {512u, 4096u}) {
        SCOPED_TRACE(ss);
        TempImage& img = MakeDisk(1 << 20, ss);
        auto before = Pattern(3 * ss, 1);
        img.Write(0, before.data(), before.size());
        // The disks of earlier rounds stay plugged in, and MakeDisk numbers a disk by the count of
        // images. The first round therefore opens 0x81 and the second 0x82.
        disk::UniqueDiskHandle owned(OpenPhysicalDrive(0x80 + static_cast<int>(images_.size()), 0, 1, 1));
        const HANDLE h = owned.get();
        ASSERT_TRUE(owned);
        disk_sector_size = ss;
        const uint8_t patch[5] = {0xDE, 0xAD, 0xBE, 0xEF, 0x42};
        // The five bytes straddle a sector boundary. With 512-byte sectors they go to positions
        // 510 to 514, two in sector 0 and three in sector 1, so the rest of both sectors has to be
        // kept from what was on the disk.
        ASSERT_TRUE(write_data({h, 0}, ss - 2, patch, sizeof(patch)));
        auto after = img.Read(0, 3 * ss);
        auto expected = before;
        memcpy(&expected[ss - 2], patch, sizeof(patch));
        // Comparing three sectors also covers the third one, which the patch does not touch.
        EXPECT_EQ(after, expected);
        owned.reset();
    }
}

TEST_F(DiskIoTest, ShortReadFailsAndNothingIsWrittenBack)
{
    TempImage& img = MakeDisk(1 << 20, 512);
    auto before = Pattern(4096, 5);
    img.Write(0, before.data(), before.size());
    disk::UniqueDiskHandle owned(OpenPhysicalDrive(0x81, 0, 1, 1));
    const HANDLE h = owned.get();
    ASSERT_TRUE(owned);
    disk_sector_size = 512;
    uint8_t buf[1500];
    vds_.ShortReadNext();
    // Position 100 plus 1500 bytes ends at 1600, which rounds up to four sectors or 2048 bytes.
    // The fake delivers one sector less, and the log line below names both numbers.
    EXPECT_FALSE(read_data({h, 0}, 100, buf, sizeof(buf)));
    EXPECT_TRUE(LoggedContaining("  Read: 1536, Expected: 2048"));

    const uint8_t patch[1500] = {};
    vds_.ShortReadNext();
    // A write that does not start and end on sector boundaries reads the old sectors first. If
    // that read comes back short, writing the buffer would put wrong bytes around the patch, so
    // the call has to stop there.
    EXPECT_FALSE(write_data({h, 0}, 100, patch, sizeof(patch)));
    // The setup through img.Write goes to the image directly and is not counted, so zero means
    // that write_data issued no write.
    EXPECT_EQ(vds_.WriteCount(), 0);
    EXPECT_EQ(img.Read(0, 4096), before);
    owned.reset();
}

TEST_F(DiskIoTest, SectorCountLimitIsCheckedBeforeAnyIo)
{
    MakeDisk(1 << 20, 512);
    disk::UniqueDiskHandle owned(OpenPhysicalDrive(0x81, 0, 1, 1));
    const HANDLE h = owned.get();
    ASSERT_TRUE(owned);
    uint8_t one[512];
    // 8388608 sectors of 512 bytes make 4294967296 bytes, one more than 32 bits can hold. The
    // buffer has room for a single sector, so the refusal must come before any transfer.
    EXPECT_EQ(read_sectors(h, 512, 0, (1ULL << 32) / 512, one), -1);
    EXPECT_TRUE(Logged("read_sectors: nSectors x SectorSize is too big"));
    EXPECT_EQ(write_sectors(h, 4096, 0, (1ULL << 32) / 4096, one), -1);
    EXPECT_TRUE(Logged("write_sectors: nSectors x SectorSize is too big"));
    // On success the return value is the number of bytes moved, not the number of sectors.
    EXPECT_EQ(read_sectors(h, 512, 1, 1, one), 512);
    owned.reset();
}

TEST_F(DiskIoTest, WritesAreRetriedFourTimesThenFail)
{
    TempImage& img = MakeDisk(1 << 20, 512);
    disk::UniqueDiskHandle owned(OpenPhysicalDrive(0x81, 0, 1, 1));
    const HANDLE h = owned.get();
    ASSERT_TRUE(owned);
    auto data = Pattern(1024, 2);

    // Two failures leave the third attempt to succeed, so the retry line appears twice and the
    // full 1024 bytes are reported. Sector 4 starts at byte 2048 of the image.
    vds_.FailWrites(ERROR_GEN_FAILURE, 2);
    EXPECT_EQ(write_sectors(h, 512, 4, 2, data.data()), 1024);
    EXPECT_EQ(img.Read(2048, 1024), data);
    EXPECT_EQ(CountLogged("Retrying in 5 seconds..."), 2);

    log_.clear();
    // Four failures use up every attempt. A retry line follows the first three only, since nothing
    // is tried after the fourth, and the call returns -1.
    vds_.FailWrites(ERROR_GEN_FAILURE, 4);
    EXPECT_EQ(write_sectors(h, 512, 8, 2, data.data()), -1);
    EXPECT_EQ(CountLogged("Retrying in 5 seconds..."), 3);
    EXPECT_TRUE(LoggedContaining("write_sectors: Write error [0x0000001F]"));
    EXPECT_TRUE(Logged("  StartSector: 0x00000008, nSectors: 0x2, SectorSize: 0x200"));
    owned.reset();
}

TEST_F(DiskIoTest, ZeroFillClearsExactlyTheRange)
{
    TempImage& img = MakeDisk(1 << 20, 512);
    auto before = Pattern(8192, 4);
    img.Write(0, before.data(), before.size());
    disk::UniqueDiskHandle owned(OpenPhysicalDrive(0x81, 0, 1, 1));
    const HANDLE h = owned.get();
    // The range runs from byte 1024 up to but not including 3072, which is sectors 2 to 5. The
    // comparison over 8192 bytes also checks the neighbours on both sides.
    EXPECT_TRUE(ZeroFill(h, 1024, 2048));
    auto after = img.Read(0, 8192);
    auto expected = before;
    memset(&expected[1024], 0, 2048);
    EXPECT_EQ(after, expected);
    owned.reset();
}

TEST_F(DiskIoTest, OpenDeviceRefusesMalformedPathsSilently)
{
    // The list holds a null, an empty string, the bare device prefix, an ordinary file path and
    // prefixes with a wrong character. The empty log at the end shows that they are turned away
    // without a message, unlike a failed open of a well-formed path.
    for (const char* path : {static_cast<const char*>(nullptr), "", "\\\\.\\", "C:\\x\\y", "\\\\.X\\PhysicalDrive1",
                             "\\/.\\PhysicalDrive1", "//./PhysicalDrive1"}) {
        SCOPED_TRACE(path ? path : "(null)");
        EXPECT_FALSE(disk::UniqueDiskHandle(OpenDevice(path, 0, 0, 1)));
    }
    EXPECT_TRUE(log_.empty()) << LogText();
}

TEST_F(DiskIoTest, PhysicalDrivePathCoversDiskNumbersZeroToSixtyFour)
{
    // The accepted indexes are 0x80 to 0xC0 inclusive, and the disk number is the index minus
    // 0x80. The values just outside, 0x7F and 0xC1, give an empty string and not a path.
    EXPECT_EQ(PhysicalDrivePath(0x7F), "");
    EXPECT_EQ(PhysicalDrivePath(0xC1), "");
    EXPECT_EQ(PhysicalDrivePath(-1), "");
    EXPECT_EQ(PhysicalDrivePath(0x80), "\\\\.\\PhysicalDrive0");
    EXPECT_EQ(PhysicalDrivePath(0xC0), "\\\\.\\PhysicalDrive64");
}

TEST_F(DiskIoTest, ExclusiveHolderMakesOpenWaitThenGiveUp)
{
    MakeDisk(1 << 20, 512);
    vds_.HoldExclusively(1, true);
    // With the last argument 0 the open asks for exclusive access, which the other holder blocks.
    // The notices about waiting and about falling back to write sharing are logged once each,
    // however many attempts are made, and the final error 0x20 is the sharing violation.
    EXPECT_FALSE(disk::UniqueDiskHandle(OpenPhysicalDrive(0x81, 0, 1, 0)));
    EXPECT_EQ(CountLogged("Warning: Could not obtain exclusive rights. Retrying with write sharing enabled..."), 1);
    EXPECT_EQ(CountLogged("Waiting for access on \\\\.\\PhysicalDrive1..."), 1);
    EXPECT_TRUE(Logged("Notice: Volume Device Path is \\Device\\Harddisk1\\DR1"));
    EXPECT_TRUE(LoggedContaining("Could not open \\\\.\\PhysicalDrive1: [0x00000020]"));
    vds_.HoldExclusively(1, false);
    disk::UniqueDiskHandle owned(OpenPhysicalDrive(0x81, 0, 1, 0));
    EXPECT_TRUE(owned);
    EXPECT_TRUE(Logged("Opened \\\\.\\PhysicalDrive1 for exclusive write access"));
    owned.reset();
}

TEST_F(DiskIoTest, LockFailsAfterTheTimeOutAndClosesTheHandle)
{
    MakeDisk(1 << 20, 512);
    disk::UniqueDiskHandle firstOwner(OpenPhysicalDrive(0x81, 1, 1, 1));
    ASSERT_TRUE(firstOwner);
    EXPECT_TRUE(Logged("I/O boundary checks disabled"));
    // Both opens allow write sharing, so the second gets past the open and fails at the lock,
    // after the 50 ms the fixture allows for it.
    EXPECT_FALSE(disk::UniqueDiskHandle(OpenPhysicalDrive(0x81, 1, 1, 1)));
    EXPECT_TRUE(LoggedContaining("Could not lock access to \\\\.\\PhysicalDrive1: "));
    firstOwner.reset();
    // The same call works once the first owner is closed, so the failed attempt left nothing
    // behind that blocks the disk.
    disk::UniqueDiskHandle againOwner(OpenPhysicalDrive(0x81, 1, 1, 1));
    EXPECT_TRUE(againOwner);
    againOwner.reset();
}

// A stick pulled or swapped while a handle of it is open: the handle's
// I/O fails as on Windows, nothing it writes reaches the disk that has the
// number now, and it holds no share of that disk's opens.
TEST_F(DiskIoTest, AHandleOfADiskThatIsGoneFailsAndNeverReachesTheDiskThatTookItsNumber)
{
    const struct {
        const char* what;
        bool replacement;  // a disk answers to the number afterwards
        std::function<void()> change;
    } cases[] = {
        {"pulled", false, [this] { vds_.RemoveDisk(1); }},
        {"another device on the same image", true,
         [this] {
             // The new device uses the same image file and differs in its serial, so a stale
             // handle would find familiar bytes if it were still let through.
             VirtualDiskOptions o;
             o.imagePath = image().path();
             o.serial = "SWAPPED00001";
             vds_.ReplaceDisk(1, o);
         }},
        {"pulled, another stick plugged", true,
         [this] {
             images_.push_back(std::make_unique<TempImage>(1 << 20));
             VirtualDiskOptions o;
             o.imagePath = images_.back()->path();
             vds_.RemoveDisk(1);
             vds_.AddDisk(1, o);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from a newly plugged disk 1. The images must be cleared as well,
        // because MakeDisk takes the disk number from their count. In the first round there is no
        // disk to remove yet.
        vds_.RemoveDisk(1);
        images_.clear();
        MakeDisk(1 << 20, 512);
        image().Write(0, Pattern(4096, 3).data(), 4096);
        disk::UniqueDiskHandle dead(OpenPhysicalDrive(0x81, 0, 1, 0));  // exclusive, for writing
        ASSERT_TRUE(dead);
        ASSERT_TRUE(disk::DiskSystem().Seek(dead.get(), 0, nullptr, FILE_BEGIN));
        c.change();
        // After a plain pull this is still the image of the pulled disk, and after the last case
        // it is the image of the new stick. In all three cases it must stay as it is.
        TempImage& now = *images_.back();
        const std::vector<uint8_t> before = now.Read(0, 4096);
        const int writesBefore = vds_.WriteCount(1);

        const std::vector<uint8_t> data = Pattern(512, 9);
        std::vector<uint8_t> buffer(512);
        // A value other than zero shows that the failed write itself sets the count to 0.
        DWORD done = 7;
        EXPECT_FALSE(disk::DiskSystem().Write(dead.get(), data.data(), 512, &done));
        EXPECT_EQ(GetLastError(), kRemovedDeviceError);
        EXPECT_EQ(done, 0u);
        EXPECT_FALSE(disk::DiskSystem().Read(dead.get(), buffer.data(), 512, &done));
        EXPECT_EQ(GetLastError(), kRemovedDeviceError);
        DISK_GEOMETRY_EX geometry{};
        EXPECT_FALSE(
            disk::DeviceControl(dead.get(), IOCTL_DISK_GET_DRIVE_GEOMETRY_EX, nullptr, 0, &geometry, sizeof(geometry)));
        EXPECT_EQ(GetLastError(), kRemovedDeviceError);
        EXPECT_EQ(now.Read(0, 4096), before);
        EXPECT_EQ(vds_.WriteCount(1), writesBefore);

        // The disk that took the number opens exclusively beside the dead
        // handle and after it is closed.
        if (c.replacement) {
            // An exclusive open succeeds beside the dead handle only if that handle no longer
            // counts among the opens of disk number 1.
            disk::UniqueDiskHandle fresh(OpenPhysicalDrive(0x81, 0, 1, 0));
            EXPECT_TRUE(fresh);
            // Closing the dead handle must not release the hold of the fresh one, which the
            // refused open on the next line checks.
            dead.reset();
            EXPECT_FALSE(disk::UniqueDiskHandle(OpenPhysicalDrive(0x81, 0, 1, 0))) << "the fresh handle still holds it";
            fresh.reset();
            EXPECT_TRUE(disk::UniqueDiskHandle(OpenPhysicalDrive(0x81, 0, 1, 0)));
        }
    }
}

TEST_F(DiskIoTest, MediaAndSizeComeFromTheGeometry)
{
    MakeDisk(3 << 20, 512);
    EXPECT_TRUE(DriveHasMedia(0x81));
    EXPECT_EQ(GetDiskSize(0x81), 3ull << 20);
    EXPECT_FALSE(DriveHasMedia(0x85));
    EXPECT_EQ(GetDiskSize(0x85), 0u);
    // Given without a count, the failure applies to both calls below. A disk that is present but
    // cannot report its geometry is treated like a missing one: no media and size 0.
    vds_.FailControl(IOCTL_DISK_GET_DRIVE_GEOMETRY_EX, ERROR_NOT_READY);
    EXPECT_FALSE(DriveHasMedia(0x81));
    EXPECT_EQ(GetDiskSize(0x81), 0u);
}

TEST_F(DiskIoTest, RefreshFailureIsLogged)
{
    MakeDisk(1 << 20, 512);
    disk::UniqueDiskHandle owned(OpenPhysicalDrive(0x81, 0, 1, 1));
    const HANDLE h = owned.get();
    EXPECT_TRUE(RefreshDiskProperties(h));
    // The handle stays valid and only this control request is refused. Code 5, access denied, has
    // to appear in the logged line.
    vds_.FailControl(IOCTL_DISK_UPDATE_PROPERTIES, ERROR_ACCESS_DENIED, 1);
    EXPECT_FALSE(RefreshDiskProperties(h));
    EXPECT_TRUE(LoggedContaining("Could not refresh drive layout: [0x00000005]"));
    owned.reset();
}

TEST_F(DiskIoTest, OpenFileWithTimeoutKeepsTheOpenError)
{
    disk::UniqueDiskHandle owned(OpenFileWithTimeout("Z:\\no\\such\\file.bin"));
    EXPECT_FALSE(owned);
    // The error is read after the handle object was built and tested, so neither step may disturb
    // it. Which of the two codes comes back depends on the Z: drive of the machine.
    const DWORD e = GetLastError();
    EXPECT_TRUE(e == ERROR_PATH_NOT_FOUND || e == ERROR_FILE_NOT_FOUND) << e;
    MakeDisk(1 << 20, 512);
    owned.reset(OpenFileWithTimeout("\\\\.\\PhysicalDrive1"));
    EXPECT_TRUE(owned);
    EXPECT_EQ(GetLastError(), 0u);
    owned.reset();
}

TEST_F(DiskIoTest, LastErrorTextKeepsTheLastError)
{
    SetLastError(0);
    std::string text = last_error_text();
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(text.rfind("[0x00000000] ", 0), 0u) << text;
    EXPECT_EQ(GetLastError(), 0u);
    SetLastError(ERROR_ACCESS_DENIED);
    text = last_error_text();
    EXPECT_EQ(text.rfind("[0x00000005] ", 0), 0u) << text;
    // The bracketed code and its space take 13 characters, so a longer text means that a message
    // follows them. Its last character must not be the line break that system messages end with.
    EXPECT_GT(text.size(), 13u);
    EXPECT_NE(text.back(), '\n');
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
}

TEST_F(DiskIoTest, LogLinesLoseTrailingWhiteSpaceAndLongLinesAreCut)
{
    disk_log_printf("value %d\n\n", 5);
    ASSERT_FALSE(log_.empty());
    EXPECT_EQ(log_.back(), "value 5");
    std::string longText(5000, 'x');
    // The 5000 characters come back as 4093: an overlong line is shortened and still logged, not
    // dropped.
    disk_log_printf("%s", longText.c_str());
    EXPECT_EQ(log_.back().size(), 4093u);
}

TEST_F(DiskIoTest, SmallTextHelpers)
{
    const GUID g = {0x0123ABCD, 0x4567, 0x89EF, {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF}};
    // The first two bytes of the last array form the fourth group, and the other six form the
    // fifth.
    EXPECT_STREQ(GuidToText(&g), "{0123ABCD-4567-89EF-0123-456789ABCDEF}");
    EXPECT_EQ(GuidToText(nullptr), nullptr);

    EXPECT_EQ(Utf8ToWideAlloc(nullptr), nullptr);
    // An empty string gives an allocated empty text, while null gives null. The caller releases
    // the result with free.
    wchar_t* empty = Utf8ToWideAlloc("");
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty[0], L'\0');
    free(empty);
    // The bytes E7 9B 98 are one character in UTF-8 and become the single unit 76D8.
    wchar_t* chinese = Utf8ToWideAlloc("U\xE7\x9B\x98");
    ASSERT_NE(chinese, nullptr);
    EXPECT_EQ(std::wstring(chinese), L"U\u76D8");
    free(chinese);

    char text[] = "ab\\Cd:1";
    UpperCaseInPlace(text);
    EXPECT_STREQ(text, "AB\\CD:1");
    UpperCaseInPlace(nullptr);
}

TEST(DiskSizeText, MatchesTheProgramsSizeTexts)
{
    EXPECT_EQ(disk::SizeText(0), "0.00B");
    // The unit changes only above 1024: 1024 is still shown in bytes, and 1025 becomes 1.00KB.
    EXPECT_EQ(disk::SizeText(1024), "1024.00B");
    EXPECT_EQ(disk::SizeText(1025), "1.00KB");
    EXPECT_EQ(disk::SizeText(8388608), "8.00MB");
    EXPECT_EQ(disk::SizeText(16000000000ULL), "14.90GB");
}

}  // namespace
