/*
 * Checks the volume and drive-letter functions against virtual disks rather than the computer's
 * own. A test writes a partition table or boot sectors into an image, gives partitions their
 * letters through vds_, calls the function and compares its answer, often with the log line too.
 * Disks are numbered from 1 in the order they are made, and functions that take a drive index
 * expect that number plus 0x80: 0x81 is disk 1, and 0x82 stands for a disk that does not exist.
 */
#include <windows.h>

#include <gtest/gtest.h>
#include <winioctl.h>

#include <cstring>

#include "disk/DiskSystem.h"
#include "tests/disk/DiskTestSupport.h"
#include "disk/DriveLayout.h"
#include "tests/disk/ImageBuilders.h"
#include "disk/Volumes.h"
#include "disk/DiskHandle.h"

using namespace disktest;

namespace {

constexpr uint64_t kMiB = 1 << 20;

class VolumesTest : public DiskFixture {
protected:
    // Disk 1: two MBR partitions at 1 MiB (NTFS) and 33 MiB (FAT32).
    TempImage& TwoPartitionDisk(uint32_t ss = 512, bool removable = true)
    {
        TempImage& img = MakeDisk(128 * kMiB, ss, removable);
        // The table counts in sectors: 1 MiB is 2048 of them at 512 bytes and 256 at 4096. The
        // first partition ends at 33 MiB, exactly where the second starts.
        const uint32_t mib = static_cast<uint32_t>(kMiB / ss);
        WriteMbr(img, 0x0BADF00D, {{0x07, mib, 32 * mib, true}, {0x0C, 33 * mib, 32 * mib, false}});
        return img;
    }
};

// The answer has three values: 1 when the boot sector carries the BitLocker signature, 2 when it
// carries another, and 0 when the volume cannot be examined.
TEST_F(VolumesTest, BitLockerIsToldFromThePartitionsBootSector)
{
    for (uint32_t ss : {512u, 4096u}) {
        SCOPED_TRACE(ss);
        TempImage& img = TwoPartitionDisk(ss);
        // The newest image has the highest disk number, so this is 1 on the first pass and 2 on
        // the second.
        const uint32_t disk = static_cast<uint32_t>(images_.size());
        WriteBootSector(img, kMiB, "-FVE-FS-", ss);
        WriteBootSector(img, 33 * kMiB, "NTFS    ", ss);
        vds_.AssignLetter('E', disk, kMiB);
        vds_.AssignLetter('F', disk, 33 * kMiB);
        EXPECT_EQ(IsBitLockerVolume(L"\\\\?\\E:"), 1u);
        EXPECT_EQ(IsBitLockerVolume(L"\\\\?\\F:\\Windows"), 2u);  // only six characters count
        EXPECT_EQ(IsBitLockerVolume(L"\\\\?\\Q:"), 0u);
        // E: answered 1 just before, so this single injected failure shows that a failed partition
        // query gives 0, not 2.
        vds_.FailControl(IOCTL_DISK_GET_PARTITION_INFO_EX, ERROR_INVALID_FUNCTION, 1);
        EXPECT_EQ(IsBitLockerVolume(L"\\\\?\\E:"), 0u);
        // The next pass gives E: and F: to its own disk, so this one leaves first.
        vds_.RemoveDisk(disk);
    }
}

// Each row puts its signature into its own 128 KiB slot of one image, and detection is asked about
// that slot's offset. The fifteen slots take 1920 KiB of the 8 MiB.
TEST_F(VolumesTest, DetectFileSystemSignatures)
{
    TempImage& img = MakeDisk(8 * kMiB, 512);
    // Writes a whole sector that is zero except for n bytes at off, so a row cannot match through
    // leftovers. The length is explicit because the ReFS signature contains zero bytes.
    auto sector = [&](uint64_t at, size_t off, const void* bytes, size_t n) {
        std::vector<uint8_t> s(512, 0);
        memcpy(&s[off], bytes, n);
        img.Write(at, s.data(), 512);
    };
    struct Row {
        const char* expected;
        std::function<void(uint64_t)> make;
    };
    // The ext superblock lies 1024 bytes into the volume, with its magic 0xEF53 stored low byte
    // first at 56. The feature words at 92, 96 and 100 tell the versions apart: all zero gives
    // plain ext, 0x1 in the first gives ext2, 0x4 there gives ext3, and 0x4, 0x8, 0x4 together
    // give ext4.
    auto ext = [&](uint64_t at, uint32_t w92, uint32_t w96, uint32_t w100) {
        std::vector<uint8_t> s(512, 0);
        s[56] = 0x53;
        s[57] = 0xEF;
        Put32(&s[92], w92);
        Put32(&s[96], w96);
        Put32(&s[100], w100);
        img.Write(at + 1024, s.data(), 512);
    };
    const std::vector<Row> rows = {
        {"ISO9660", [&](uint64_t at) { sector(at, 1, "CD001", 5); }},
        {"BitLocker", [&](uint64_t at) { sector(at, 3, "-FVE-FS-", 8); }},
        {"exFAT", [&](uint64_t at) { sector(at, 3, "EXFAT   ", 8); }},
        {"NTFS", [&](uint64_t at) { sector(at, 3, "NTFS    ", 8); }},
        {"ReFS", [&](uint64_t at) { sector(at, 3, "ReFS\0\0\0\0", 8); }},
        {"FAT16", [&](uint64_t at) { sector(at, 54, "FAT16   ", 8); }},
        {"FAT32", [&](uint64_t at) { sector(at, 82, "FAT32   ", 8); }},
        {"APFS", [&](uint64_t at) { sector(at, 32, "NXSB", 4); }},
        {"HFS/HFS+", [&](uint64_t at) { sector(at + 1024, 0, "H+", 2); }},
        {"ext", [&](uint64_t at) { ext(at, 0, 0, 0); }},
        {"ext2", [&](uint64_t at) { ext(at, 0x1, 0, 0); }},
        {"ext3", [&](uint64_t at) { ext(at, 0x4, 0, 0); }},
        {"ext4", [&](uint64_t at) { ext(at, 0x4, 0x8, 0x4); }},
        {"UDF", [&](uint64_t at) { sector(at + 32768, 1, "BEA01", 5); }},
        {"(Unrecognized)", [&](uint64_t) {}},
    };
    disk::UniqueDiskHandle owned(OpenPhysicalDrive(0x81, 0, 0, 1));
    const HANDLE h = owned.get();
    uint64_t at = 0;
    for (const auto& r : rows) {
        r.make(at);
        EXPECT_STREQ(DetectFileSystem(h, at), r.expected);
        // The step must be larger than 33280 bytes, where the UDF row's sector ends, or one row's
        // signature would land in the next row's slot.
        at += 128 * 1024;
    }
    // This offset is the very end of the image, so there is no sector to read; the answer is the
    // same as for an empty slot.
    EXPECT_STREQ(DetectFileSystem(h, 8 * kMiB), "(Unrecognized)");
    owned.reset();
}

TEST_F(VolumesTest, DriveLettersOfADiskInDriveStringOrder)
{
    TwoPartitionDisk();
    vds_.AssignLetter('F', 1, 33 * kMiB);
    vds_.AssignLetter('E', 1, kMiB);
    vds_.AddFixedDrive({'C', "NTFS", 100ull << 30, 40ull << 30});
    char letters[27];
    ASSERT_TRUE(GetDiskDriveLetters(0x81, letters));
    // F was assigned before E, so the order of assignment does not show in the result. C is on no
    // virtual disk and stays out.
    EXPECT_STREQ(letters, "EF");
    // A drive index without a disk succeeds with no letters, while 0xC1 is refused.
    ASSERT_TRUE(GetDiskDriveLetters(0x82, letters));
    EXPECT_STREQ(letters, "");
    EXPECT_FALSE(GetDiskDriveLetters(0xC1, letters));
    EXPECT_STREQ(letters, "");
    EXPECT_EQ(FindFreeDriveLetter(), 'D');
}

// No letter at all (no system drive either): an answer, not a failure.
TEST_F(VolumesTest, WithoutAnyLetterTheDisksHaveNoneAndCIsFree)
{
    TwoPartitionDisk();
    // The buffer starts non-empty, so the empty string below must have been written by the call.
    char letters[27] = "x";
    EXPECT_TRUE(GetDiskDriveLetters(0x81, letters));
    EXPECT_STREQ(letters, "");
    EXPECT_EQ(FindFreeDriveLetter(), 'C');
    EXPECT_FALSE(LoggedContaining("GetLogicalDriveStrings failed"));
}

TEST_F(VolumesTest, NoFreeLetterWhenCToZAreTaken)
{
    for (char l = 'C'; l <= 'Z'; ++l) vds_.AddFixedDrive({l, "NTFS", 1 << 30, 1 << 29});
    // A and B are still free here, but the search does not offer them; 0 means no letter is left.
    EXPECT_EQ(FindFreeDriveLetter(), 0);
}

TEST_F(VolumesTest, ClearDriveLettersRemovesEveryLetter)
{
    TwoPartitionDisk();
    vds_.AssignLetter('E', 1, kMiB);
    vds_.AssignLetter('G', 1, 33 * kMiB);
    vds_.AddFixedDrive({'C', "NTFS", 100ull << 30, 40ull << 30});
    // The return value is the later of the two letters removed. With nothing left to remove, the
    // second call below returns a free letter instead: D, since C is taken.
    EXPECT_EQ(ClearDriveLetters(0x81), 'G');
    char letters[27];
    ASSERT_TRUE(GetDiskDriveLetters(0x81, letters));
    EXPECT_STREQ(letters, "");
    EXPECT_EQ(ClearDriveLetters(0x81), 'D');
    EXPECT_TRUE(Logged("No drive letter was assigned..."));
}

TEST_F(VolumesTest, FixedDrivesInLetterOrder)
{
    TwoPartitionDisk();
    vds_.AssignLetter('E', 1, kMiB);  // removable: not listed
    // D is added before C, so the sorted list cannot come from the order of adding. H has neither
    // file system nor size and must still be listed.
    vds_.AddFixedDrive({'D', "FAT32", 32ull << 30, 1ull << 30});
    vds_.AddFixedDrive({'C', "NTFS", 100ull << 30, 40ull << 30});
    vds_.AddFixedDrive({'H', "", 0, 0});
    std::vector<FixedDriveInfo> drives;
    EXPECT_TRUE(ListFixedDrives(drives));
    ASSERT_EQ(drives.size(), 3u);
    EXPECT_EQ(drives[0].letter, 'C');
    EXPECT_EQ(drives[0].root, "C:\\");
    EXPECT_EQ(drives[0].fileSystemName, "NTFS");
    EXPECT_EQ(drives[0].totalBytes, 100ull << 30);
    EXPECT_EQ(drives[0].totalFreeBytes, 40ull << 30);
    EXPECT_EQ(drives[0].driveType, static_cast<uint32_t>(DRIVE_FIXED));
    EXPECT_EQ(drives[1].letter, 'D');
    EXPECT_EQ(drives[1].fileSystemName, "FAT32");
    EXPECT_EQ(drives[2].letter, 'H');
    EXPECT_EQ(drives[2].fileSystemName, "");
    EXPECT_EQ(drives[2].totalBytes, 0u);
}

TEST_F(VolumesTest, PartitionVolumesByOffset)
{
    TwoPartitionDisk();
    const std::string first = vds_.VolumeName(1, kMiB), second = vds_.VolumeName(1, 33 * kMiB);
    // No partition starts at offset 0; it asks for the disk's first volume, here the one at 1 MiB.
    EXPECT_EQ(GetPartitionVolumeName(0x81, 0, true), first);
    EXPECT_EQ(GetPartitionVolumeName(0x81, 33 * kMiB, true), second);
    // The last argument decides whether the name keeps its trailing backslash.
    EXPECT_EQ(GetPartitionVolumeName(0x81, 33 * kMiB, false), second.substr(0, second.size() - 1));
    EXPECT_TRUE(Logged("Windows volumes from this device:"));
    EXPECT_EQ(GetPartitionVolumeName(0x82, 0, true), "");
    EXPECT_EQ(GetPartitionVolumeName(0x7F, 0, true), "");
    // An offset that no volume has: the kernel device of the partition.
    EXPECT_EQ(GetPartitionVolumeName(0x81, 5 * kMiB, false), "");
    // 5 MiB is 5242880 bytes and lies inside the first partition (1 to 33 MiB), but only a
    // partition's start counts as a match.
    EXPECT_TRUE(Logged("Error: Could not find a partition at offset 5242880 on this disk"));
    EXPECT_EQ(GetPartitionDevicePath(0x81, 33 * kMiB, true), "\\\\?\\GLOBALROOT\\Device\\HarddiskVolume202\\");

    disk::UniqueDiskHandle noneOwner(OpenPartitionVolume(0x82, 0, 0, 0, 1));
    const HANDLE none = noneOwner.get();
    EXPECT_EQ(none, nullptr);
    EXPECT_TRUE(Logged("No logical drive found (unpartitioned?)"));
    disk::UniqueDiskHandle vOwner(OpenPartitionVolume(0x81, 33 * kMiB, 1, 1, 0));
    const HANDLE v = vOwner.get();
    ASSERT_TRUE(vOwner);
    ASSERT_NE(v, nullptr);
    // The plain disk number comes back, 1 rather than 0x81.
    EXPECT_EQ(GetVolumeDiskNumber(v, "test"), 1);
    EXPECT_TRUE(DismountVolume(v));
    // The dismount before this one succeeded, so the failure comes from the injected error, whose
    // code 5 must appear in the log.
    vds_.FailControl(FSCTL_DISMOUNT_VOLUME, ERROR_ACCESS_DENIED, 1);
    EXPECT_FALSE(DismountVolume(v));
    EXPECT_TRUE(LoggedContaining("Could not unmount drive: [0x00000005]"));
    vOwner.reset();
    EXPECT_TRUE(WaitForVolume(0x81, kMiB));
    EXPECT_FALSE(WaitForVolume(0x82, kMiB));
    EXPECT_TRUE(Logged("Timeout while waiting for logical drive"));
}

TEST_F(VolumesTest, MountingAtALetter)
{
    TwoPartitionDisk();
    const std::string first = vds_.VolumeName(1, kMiB), second = vds_.VolumeName(1, 33 * kMiB);
    // The first call mounts on a free letter; the repeat finds the same volume there and succeeds
    // with only a log line.
    EXPECT_TRUE(MountVolumeAt("E:\\", first.c_str()));
    EXPECT_TRUE(MountVolumeAt("E:\\", first.c_str()));
    EXPECT_TRUE(Logged(first + " is already mounted as E:"));
    // Another volume on the letter: it is taken over.
    EXPECT_TRUE(MountVolumeAt("E:\\", second.c_str()));
    EXPECT_TRUE(Logged("Retrying after dismount..."));
    char letters[27];
    GetDiskDriveLetters(0x81, letters);
    EXPECT_STREQ(letters, "E");
    uint64_t offset = 0;
    // E must now lead to the second partition; the letter alone would not show which volume holds
    // it.
    EXPECT_TRUE(GetLetterPartitionOffset('E', &offset));
    EXPECT_EQ(offset, 33 * kMiB);
    EXPECT_FALSE(GetLetterPartitionOffset('R', &offset));

    EXPECT_FALSE(MountVolumeAt("?:\\", first.c_str()));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    // A kernel device path without a trailing backslash is accepted as well as a volume name.
    EXPECT_TRUE(MountVolumeAt("K:\\", "\\\\?\\GLOBALROOT\\Device\\HarddiskVolume201"));
    EXPECT_TRUE(Logged("\\\\?\\GLOBALROOT\\Device\\HarddiskVolume201 was successfully mounted as K:"));
}

TEST_F(VolumesTest, VendorPartitionsAndDiskNumbers)
{
    TempImage& img = MakeDisk(64 * kMiB, 512, false);
    WriteMbr(img, 1, {{0x07, 2048, 40960, true}, {0x12, 43008, 2048, false}});
    vds_.AssignLetter('C', 1, 2048 * 512);
    int number = -1;
    EXPECT_EQ(GetPathDiskNumber(L"\\\\?\\C:\\Windows", &number), 0u);
    EXPECT_EQ(number, 1);
    bool oem = false;
    EXPECT_EQ(HasOemPartition(L"\\\\?\\C:", &oem), 0u);
    EXPECT_TRUE(oem);
    // The table is rewritten in the image while the disk stays attached, so the next call must
    // read it afresh. Type 0x12 counted as a vendor partition, 0x27 does not, and oem has to go
    // from true back to false.
    WriteMbr(img, 1, {{0x07, 2048, 40960, true}, {0x27, 43008, 2048, false}});
    EXPECT_EQ(HasOemPartition(L"\\\\?\\C:", &oem), 0u);
    EXPECT_FALSE(oem);
    // Failure is reported as the returned error code; 0 is success.
    EXPECT_EQ(HasOemPartition(L"\\\\?\\Q:", &oem), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

}  // namespace
