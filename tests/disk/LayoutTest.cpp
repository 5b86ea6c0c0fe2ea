/*
 * Checks how a disk layout is planned, read, written and refused, from plain arithmetic up to
 * round trips on virtual disks. The first tests feed numbers to the planner and the type tables.
 * The others create an image with MakeDisk, fill it through WriteMbr, WriteGpt or raw writes, run
 * AnalyzeDriveLayout and compare both the DriveLayoutInfo it fills and the captured log. In the
 * planner tests that record is then handed, with an open handle, to the functions that erase or
 * partition. It carries the identity of the analysed disk, so the analysis has to come before the
 * write.
 */
#include <windows.h>

#include <gtest/gtest.h>
#include <winioctl.h>

#include <cstring>

#include "tests/fakes/ProgramLogFile.h"
#include "disk/DiskHandle.h"
#include "base/Win32Error.h"
#include "disk/BootRecords.h"
#include "disk/DiskSystem.h"
#include "tests/disk/DiskTestSupport.h"
#include "disk/DriveLayout.h"
#include "disk/GptTypes.h"
#include "tests/disk/ImageBuilders.h"
#include "disk/VdsService.h"

using namespace disktest;

namespace {

// The 64-bit type matters to the products built on it: 2048 * kMiB is 2^31, one more than a 32-bit
// int holds.
constexpr uint64_t kMiB = 1 << 20;

TEST(LayoutPlan, WinPeAndDataOnAUsualStick)
{
    // A track here is 63 * 512 = 32,256 bytes. The first partition starts at sector 128 and takes
    // 500 MiB (524,288,000 bytes) rounded up to whole tracks. The second starts right behind it at
    // 65,536 + 524,289,024 and has 15,475,645,440 bytes left. That is rounded down twice: to
    // 479,775 tracks, 15,475,622,400 bytes, and then to a multiple of 32 KiB, 15,475,605,504.
    layout::PlannedPartition p[2];
    const char* why = "";
    ASSERT_TRUE(layout::PlanPeData(16000000000LL, 63, 512, FS_FAT32, p, &why));
    EXPECT_EQ(p[0].offsetBytes, 65536u);
    EXPECT_EQ(p[0].sizeBytes, 524289024u);  // 16,254 tracks of 32,256 bytes
    EXPECT_EQ(p[0].type, 0xEF);
    EXPECT_FALSE(p[0].active);
    EXPECT_EQ(p[1].offsetBytes, 524354560u);
    EXPECT_EQ(p[1].sizeBytes, 15475605504u);
    EXPECT_EQ(p[1].type, 0x0C);
    EXPECT_TRUE(p[1].active);
}

TEST(LayoutPlan, WinPeOnFourKiBSectors)
{
    // The start is counted in sectors, so 128 * 4096 moves it to 524,288. A track grows to 63 *
    // 4096 = 258,048 bytes, and 500 MiB rounded up becomes 2,032 of them, 524,353,536 bytes.
    layout::PlannedPartition p[2];
    const char* why = "";
    ASSERT_TRUE(layout::PlanPeData(16000000000LL, 63, 4096, FS_NTFS, p, &why));
    EXPECT_EQ(p[0].offsetBytes, 524288u);
    EXPECT_EQ(p[0].sizeBytes, 524353536u);
    EXPECT_EQ(p[1].offsetBytes, 524288u + 524353536u);
    EXPECT_EQ(p[1].sizeBytes % 32768, 0u);
    EXPECT_LE(p[1].sizeBytes, 16000000000u - p[1].offsetBytes);
    // The two roundings lose less than one track plus one 32 KiB unit. Together with the upper
    // limit above, this pins the size to a narrow window without fixing the exact number.
    EXPECT_GT(p[1].sizeBytes, 16000000000u - p[1].offsetBytes - 258048 - 32768);
    EXPECT_EQ(p[1].type, 0x07);
}

TEST(LayoutPlan, SinglePartitionAndItsLimits)
{
    // Behind the first MiB 15,998,951,424 bytes remain. Whole tracks make that 495,999 * 32,256 =
    // 15,998,943,744, and the 32 KiB step takes off another 512 bytes.
    layout::PlannedPartition p[1];
    const char* why = "";
    ASSERT_TRUE(layout::PlanSingle(16000000000LL, 63, 512, FS_NTFS, p, &why));
    EXPECT_EQ(p[0].offsetBytes, kMiB);
    EXPECT_EQ(p[0].sizeBytes, 15998943232u);
    EXPECT_FALSE(p[0].active);
    // At least 1 MiB but less than 1 MiB plus one track: nothing fits.
    EXPECT_FALSE(layout::PlanSingle(kMiB + 32255, 63, 512, FS_NTFS, p, &why));
    EXPECT_STREQ(why, "size");
    // The reason text tells the two refusals apart: 9 is no known file system and gives "fs",
    // while a disk without room for one track gives "size".
    EXPECT_FALSE(layout::PlanSingle(16000000000LL, 63, 512, 9, p, &why));
    EXPECT_STREQ(why, "fs");
    // Sizes are rounded in tracks, so a geometry with zero sectors per track has to be turned down
    // rather than used as a divisor.
    EXPECT_FALSE(layout::PlanSingle(16000000000LL, 0, 512, FS_NTFS, p, &why));
}

TEST(LayoutPlan, TypesByFileSystemAndName)
{
    // The partition name outranks the file system: NTFS becomes 0xEF under an EFI name, and FAT32
    // becomes 0x83 or 0xEA under the Linux and BIOS names. The match is case-sensitive, as the
    // last row shows, where the lower-case name falls back to FAT32's 0x0C. A null name is
    // accepted and leaves the choice to the file system.
    const struct {
        int fs;
        const wchar_t* name;
        uint8_t type;
    } rows[] = {
        {FS_FAT, L"Main Data Partition", 0x0E},
        {FS_FAT32, L"Main Data Partition", 0x0C},
        {FS_NTFS, L"Main Data Partition", 0x07},
        {FS_UDF, nullptr, 0x07},
        {FS_EXFAT, nullptr, 0x07},
        {FS_REFS, nullptr, 0x07},
        {FS_EXT2, nullptr, 0x83},
        {FS_EXT4, nullptr, 0x83},
        {FS_NTFS, L"EFI System Partition", 0xEF},
        {FS_NTFS, L"UEFI:NTFS", 0xEF},
        {FS_FAT32, L"Linux Persistence", 0x83},
        {FS_FAT32, L"BIOS Compatibility", 0xEA},
        {FS_FAT32, L"efi system partition", 0x0C},
    };
    for (const auto& r : rows) EXPECT_EQ(layout::PartitionType(r.fs, r.name), r.type) << r.fs;
    // 100,000 bytes hold three tracks, 96,768 bytes, and the 32 KiB step cuts that to 65,536. With
    // 65,536-byte sectors the second step is not applied and the three tracks stand.
    EXPECT_EQ(layout::RoundDataSize(100000, 32256, 512), 65536u);
    EXPECT_EQ(layout::RoundDataSize(100000, 32256, 65536), 96768u);
}

TEST(GptTypeTable, HasEveryRowAndTheTypesThatMatter)
{
    EXPECT_EQ(GptTypeCount(), 104);
    EXPECT_STREQ(GptTypeName(kGptTypeMsBasicData), "Microsoft Basic Data Partition");
    EXPECT_STREQ(GptTypeName(kGptTypeEfiSystem), "EFI System Partition");
    EXPECT_STREQ(GptTypeName(kGptTypeMsReserved), "Microsoft System Reserved Partition");
    EXPECT_STREQ(GptTypeName(kGptTypeLenovoBoot), "Lenovo Boot Partition");
    const GUID unknown = {0x12345678, 1, 2, {3, 4, 5, 6, 7, 8, 9, 10}};
    // A type missing from the table yields null, not a placeholder text, so callers have to test
    // the result before printing it.
    EXPECT_EQ(GptTypeName(unknown), nullptr);
}

class LayoutTest : public DiskFixture {};

TEST_F(LayoutTest, BlankImageIsRaw)
{
    for (uint32_t ss : {512u, 4096u}) {
        MakeDisk(64 * kMiB, ss);
        DriveLayoutInfo info{};
        // MakeDisk numbers its disks from 1 in the order of creation, so the newest one has the
        // number images_.size(): 0x81 in the first pass, 0x82 in the second.
        const int index = 0x80 + static_cast<int>(images_.size());
        // False means that no usable partition was found, not that the record is empty: size,
        // sector size and index are filled in all the same. The style stays 0, the value an MBR
        // disk has too, so it cannot tell a raw disk from an MBR one; 0xFFFFFFFF stands for no
        // first data sector.
        EXPECT_FALSE(AnalyzeDriveLayout(index, &info));
        EXPECT_EQ(info.partitionStyle, 0);
        EXPECT_EQ(info.sectorSize, ss);
        EXPECT_EQ(info.diskSizeBytes, static_cast<int64_t>(64 * kMiB));
        EXPECT_EQ(info.driveIndex, index);
        EXPECT_EQ(info.firstDataSector, 0xFFFFFFFFu);
        EXPECT_TRUE(Logged("Partition type: RAW"));
        EXPECT_TRUE(Logged("Disk type: Removable, Disk size: 64.00MB, Sector size: " + std::to_string(ss) + " bytes"));
        EXPECT_TRUE(LoggedContaining("Tracks per cylinder: 255, Sectors per track: 63"));
    }
}

TEST_F(LayoutTest, MbrDiskIsAnalysedAndLogged)
{
    TempImage& img = MakeDisk(64 * kMiB, 512, false);
    // An entry is type, first sector, sector count and active flag. The second partition begins
    // where the first ends, 2048 + 40,960 = 43,008. No boot code is written along with the table,
    // hence the line about a zeroed boot record below.
    WriteMbr(img, 0x1234ABCD, {{0x07, 2048, 40960, true}, {0x83, 43008, 20480, false}});
    DriveLayoutInfo info{};
    EXPECT_TRUE(AnalyzeDriveLayout(0x81, &info));
    EXPECT_EQ(info.partitionStyle, 0);
    EXPECT_EQ(info.partitionCount, 2u);
    EXPECT_EQ(info.firstDataSector, 2048u);
    EXPECT_EQ(info.partitions[0].offsetBytes, 2048u * 512);
    EXPECT_EQ(info.partitions[0].sizeBytes, 40960u * 512);
    EXPECT_EQ(info.partitions[1].reportedOffsetBytes, 43008u * 512);
    EXPECT_EQ(info.isUefiTarget, 0);
    EXPECT_TRUE(info.identity.valid);
    EXPECT_TRUE(Logged("Disk type: FIXED, Disk size: 64.00MB, Sector size: 512 bytes"));
    EXPECT_TRUE(Logged("Partition type: MBR, NB Partitions: 2"));
    EXPECT_TRUE(Logged("Disk ID: 0x1234ABCD"));
    EXPECT_TRUE(Logged("Drive has a Zeroed Master Boot Record"));
    EXPECT_TRUE(Logged("Partition 1:"));
    EXPECT_TRUE(Logged("Partition 2:"));
}

TEST_F(LayoutTest, MbrWithoutUsablePartitionAndMarkers)
{
    TempImage& img = MakeDisk(64 * kMiB, 512);
    // Neither entry makes the disk usable, so the analysis returns false even though the 0x83
    // partition is counted. The UEFI mark is taken from the disk signature, not from the
    // partitions.
    WriteMbr(img, 0x49464555, {{0x83, 2048, 4096, false}, {0xEA, 8192, 2048, false}});
    DriveLayoutInfo info{};
    EXPECT_FALSE(AnalyzeDriveLayout(0x81, &info));
    EXPECT_EQ(info.isUefiTarget, 1);
    EXPECT_EQ(info.partitionCount, 1u);  // 0xEA does not count
    EXPECT_TRUE(Logged("Disk ID: 0x49464555 (UEFI target)"));

    WriteMbr(img, 1, {{0xEE, 1, 100000, false}});
    // A fresh record keeps the results of the first analysis, such as the UEFI mark, out of the
    // second check.
    DriveLayoutInfo protective{};
    AnalyzeDriveLayout(0x81, &protective);
    EXPECT_EQ(protective.hasProtectiveMbr, 1);
}

TEST_F(LayoutTest, UefiNtfsPartitionIsRecognisedFromItsBootSector)
{
    TempImage& img = MakeDisk(64 * kMiB, 512);
    WriteMbr(img, 7, {{0x07, 2048, 40960, true}, {0xEF, 43008, 2048, false}});
    std::vector<uint8_t> vbr(512, 0);
    // Offset 43 is where a FAT12 or FAT16 boot sector keeps its volume label. The nine characters
    // go in without a terminator, and the rest of the sector is zero, so the label alone has to
    // give the partition away.
    memcpy(&vbr[43], "UEFI_NTFS", 9);
    img.Write(43008ull * 512, vbr.data(), 512);
    DriveLayoutInfo info{};
    EXPECT_TRUE(AnalyzeDriveLayout(0x81, &info));
    EXPECT_TRUE(Logged("Partition 2 (UEFI:NTFS):"));
    // The 0xEF partition is named in the log but left out of the count, which covers the NTFS
    // partition alone.
    EXPECT_EQ(info.partitionCount, 1u);
}

TEST_F(LayoutTest, SuperFloppyIsNumberedFromZeroWithoutBootCodeCheck)
{
    TempImage& img = MakeDisk(64 * kMiB, 512);
    WriteBootSector(img, 0, "NTFS    ");
    // Offset 446 is the status byte of the first MBR entry, where just 0x00 and 0x80 are valid.
    // With 0x12 there, sector 0 can't pass for a partition table and is taken as the boot sector
    // of one volume spanning the disk. The byte has to be written after WriteBootSector, which
    // fills the same sector.
    img.Write(446, "\x12", 1);  // no valid partition table
    DriveLayoutInfo info{};
    EXPECT_TRUE(AnalyzeDriveLayout(0x81, &info));
    EXPECT_TRUE(Logged("Partition type: SFD (Super Floppy Disk) or unpartitioned"));
    EXPECT_TRUE(Logged("Partition 0:"));
    EXPECT_FALSE(LoggedContaining("Master Boot Record"));
    EXPECT_FALSE(LoggedContaining("Boot Marker"));
}

GUID MakeGuid(uint32_t n)
{
    // The number shows up at both ends of the printed GUID: n = 3 gives
    // {A0000003-1111-2222-0102-030405060703}. The last byte holds just the low eight bits, so keep
    // n below 256 if both ends are to agree.
    return GUID{0xA0000000u + n, 0x1111, 0x2222, {1, 2, 3, 4, 5, 6, 7, static_cast<uint8_t>(n)}};
}

TEST_F(LayoutTest, GptDiskIsAnalysedAndLogged)
{
    for (uint32_t ss : {512u, 4096u}) {
        SCOPED_TRACE(ss);
        // Both passes produce many of the same lines, the disk GUID among them. Without the
        // clearing, text from the 512-byte pass could satisfy the checks of the 4096-byte one.
        log_.clear();
        const uint64_t size = 256 * kMiB;
        TempImage& img = MakeDisk(size, ss);
        // Sectors per MiB, 2048 or 256, so the partitions sit at the same byte offsets in both
        // passes. GPT end sectors are inclusive, hence the - 1: the data partition runs from 117
        // to 200 MiB, which is the 83 MiB, 87,031,808 bytes, expected in the log.
        const uint64_t mib = kMiB / ss;
        WriteGpt(img, ss, size, MakeGuid(0),
                 {{kGptTypeEfiSystem, MakeGuid(1), mib, 101 * mib - 1, L"EFI system partition"},
                  {kGptTypeMsReserved, MakeGuid(2), 101 * mib, 117 * mib - 1, L"Microsoft reserved partition"},
                  {kGptTypeMsBasicData, MakeGuid(3), 117 * mib, 200 * mib - 1, L"Basic data partition",
                   0x8000000000000000ULL}});
        const int index = 0x80 + static_cast<int>(images_.size());
        DriveLayoutInfo info{};
        EXPECT_TRUE(AnalyzeDriveLayout(index, &info));
        EXPECT_EQ(info.partitionStyle, 1);
        // The log line counts the three entries of the table, while the record keeps the number
        // left for data.
        EXPECT_EQ(info.partitionCount, 1u);  // the EFI and reserved partitions are taken off
        EXPECT_EQ(info.firstDataSector, mib);
        EXPECT_EQ(info.partitions[2].offsetBytes, 117 * kMiB);
        EXPECT_EQ(std::wstring(info.partitions[0].name), L"EFI system partition");
        EXPECT_TRUE(Logged("Partition type: GPT, NB Partitions: 3"));
        EXPECT_TRUE(Logged("Disk GUID: {A0000000-1111-2222-0102-030405060700}"));
        EXPECT_TRUE(Logged("Partition 1:\r\n  Type: EFI System Partition"));
        EXPECT_TRUE(Logged("  Name: 'Basic data partition'"));
        EXPECT_TRUE(Logged("Partition 3:\r\n  Type: Microsoft Basic Data Partition"));
        EXPECT_TRUE(Logged("  ID: {A0000003-1111-2222-0102-030405060703}\r\n  Size: 83.00MB (87031808 bytes)\r\n"
                           "  Start Sector: " +
                           std::to_string(117 * mib) + ", Attributes: 0x8000000000000000"));
    }
}

TEST_F(LayoutTest, GptWithTwentyPartitionsStoresSixteen)
{
    const uint64_t size = 64 * kMiB;
    TempImage& img = MakeDisk(size, 512);
    // Twenty partitions of 1 MiB each, laid end to end from sector 2048; the last ends at sector
    // 43,007, well inside the 131,072 sectors of the image. Only number 20 is a Microsoft data
    // partition, so it lies beyond the sixteen the record stores.
    std::vector<GptEntry> entries;
    const GUID linuxData = {0x0FC63DAF, 0x8483, 0x4772, {0x8E, 0x79, 0x3D, 0x69, 0xD8, 0x47, 0x7D, 0xE4}};
    for (uint32_t i = 0; i < 20; ++i)
        entries.push_back({i == 19 ? kGptTypeMsBasicData : linuxData, MakeGuid(i), 2048 + i * 2048ull,
                           2048 + i * 2048ull + 2047, L"p" + std::to_wstring(i)});
    WriteGpt(img, 512, size, MakeGuid(99), entries);
    DriveLayoutInfo info{};
    EXPECT_TRUE(AnalyzeDriveLayout(0x81, &info));
    EXPECT_EQ(info.partitionCount, 20u);
    // Entries past the sixteenth are still counted and logged. Index 15 is the last one stored and
    // starts at sector 2048 + 15 * 2048 = 32,768.
    EXPECT_TRUE(Logged("Partition 20:\r\n  Type: Microsoft Basic Data Partition"));
    EXPECT_EQ(info.partitions[15].offsetBytes, (2048 + 15 * 2048ull) * 512);
    EXPECT_EQ(std::wstring(info.partitions[15].name), L"p15");
    EXPECT_TRUE(Logged("Partition 18:\r\n  Type: Linux Data Partition"));
}

TEST_F(LayoutTest, GptHeaderWithImpossibleEntryArrayIsServedAsItsProtectiveMbr)
{
    // Bytes a damaged stick can hold: the disk answers as a driver would,
    // and the analysis sees the protective MBR's one partition.
    const struct {
        uint32_t count, entrySize;
    } headers[] = {{128, 0}, {0xFFFFFFFF, 128}, {0xFFFFFFFF, 0xFFFFFFFF}, {128, 127}, {128, 384}, {16384, 128}};
    const uint64_t size = 64 * kMiB;
    TempImage& img = MakeDisk(size, 512);
    for (const auto& h : headers) {
        SCOPED_TRACE(testing::Message() << h.count << " entries of " << h.entrySize << " bytes");
        // The sound table is written again for each row, so that just the two fields patched below
        // differ and no damage carries over from the row before.
        WriteGpt(img, 512, size, MakeGuid(0), {{kGptTypeMsBasicData, MakeGuid(1), 2048, 4095, L"data"}});
        uint8_t fields[8];
        Put32(fields, h.count);
        Put32(fields + 4, h.entrySize);
        // The GPT header lies in sector 1. Its entry count is the 32-bit field at offset 80 and
        // the entry size follows at 84, so one eight-byte write replaces both. The rows cover a
        // zero size, sizes that are not 128 times a power of two, products beyond 32 bits, and an
        // array of 16384 * 128 = 2 MiB, larger than the 1 MiB ahead of the partition.
        img.Write(512 + 80, fields, sizeof(fields));
        DriveLayoutInfo info{};
        AnalyzeDriveLayout(0x81, &info);
        EXPECT_EQ(info.partitionStyle, 0);
        EXPECT_EQ(info.hasProtectiveMbr, 1);
    }
    // The same header with a sound array is a GPT again.
    WriteGpt(img, 512, size, MakeGuid(0), {{kGptTypeMsBasicData, MakeGuid(1), 2048, 4095, L"data"}});
    DriveLayoutInfo info{};
    EXPECT_TRUE(AnalyzeDriveLayout(0x81, &info));
    EXPECT_EQ(info.partitionStyle, 1);
}

TEST_F(LayoutTest, FailuresOfTheDriverAreLogged)
{
    ov_test::ProgramLogFile programLog;
    MakeDisk(64 * kMiB, 512);
    DriveLayoutInfo info{};
    // The injected error lasts for one call: the next analysis gets past the geometry and fails at
    // the layout instead. The bracketed codes are the Win32 values in hex, 21 as 0x15 and 1117 as
    // 0x45D.
    vds_.FailControl(IOCTL_DISK_GET_DRIVE_GEOMETRY_EX, ERROR_NOT_READY, 1);
    EXPECT_FALSE(AnalyzeDriveLayout(0x81, &info));
    EXPECT_TRUE(LoggedContaining("Could not get geometry for drive 0x81: [0x00000015]"));
    vds_.FailControl(IOCTL_DISK_GET_DRIVE_LAYOUT_EX, ERROR_IO_DEVICE, 1);
    EXPECT_FALSE(AnalyzeDriveLayout(0x81, &info));
    EXPECT_TRUE(LoggedContaining("Could not get layout for drive 0x81: [0x0000045D]"));
    // Disk 5 was never created, so this one fails without an injected error.
    EXPECT_FALSE(AnalyzeDriveLayout(0x85, &info));

    // Both reach the program's log file: the failed call with its control
    // code, the code and the system's text, and the layer's own line.
    const std::string notReady = base::Win32ErrorText(ERROR_NOT_READY);
    EXPECT_EQ(programLog
                  .LinesWith({"[DriveLayout.cpp:", "] DeviceIoControl failed on 'IOCTL_DISK_GET_DRIVE_GEOMETRY_EX': ",
                              notReady})
                  .size(),
              1u);
    EXPECT_EQ(programLog.LinesWith({"] Could not get geometry for drive 0x81: " + notReady}).size(), 1u);
    EXPECT_EQ(programLog
                  .LinesWith({"] DeviceIoControl failed on 'IOCTL_DISK_GET_DRIVE_LAYOUT_EX': ",
                              base::Win32ErrorText(ERROR_IO_DEVICE)})
                  .size(),
              1u);
}

class PlannerTest : public DiskFixture {
protected:
    disk::UniqueDiskHandle OpenAndAnalyse(int index, DriveLayoutInfo* info)
    {
        // The result is ignored because a blank disk, a normal starting point here, makes the
        // analysis return false while still filling the record. The writing functions compare the
        // identity in that record with the disk they find, so it must be filled before they are
        // called.
        AnalyzeDriveLayout(index, info);
        disk::UniqueDiskHandle owned(OpenPhysicalDrive(index, 1, 1, 0));
        // ASSERT_TRUE can't be used in a function that returns a value, so a failed open is
        // recorded and the empty handle is still returned.
        EXPECT_TRUE(owned);
        return owned;
    }
};

TEST_F(PlannerTest, PeDataLayoutIsWrittenAndReadBack)
{
    for (uint32_t ss : {512u, 4096u}) {
        SCOPED_TRACE(ss);
        TempImage& img = MakeDisk(2048 * kMiB, ss);
        const int index = 0x80 + static_cast<int>(images_.size());
        // The junk has to cover the later start of the partition, sector 128, for both sector
        // sizes. At 512 bytes it spans 65,536 to 196,608 and the partition starts at 65,536; at
        // 4096 it reaches 1,114,112, past the 128 sectors that start at 524,288. Otherwise the
        // zeros checked below would prove nothing.
        std::vector<uint8_t> junk(ss * 256, 0xCC);
        img.Write(65536, junk.data(), junk.size());
        DriveLayoutInfo info{};
        disk::UniqueDiskHandle owned = OpenAndAnalyse(index, &info);
        const HANDLE h = owned.get();
        ASSERT_TRUE(CreatePeDataPartitionLayout(h, &info, FS_NTFS));
        owned.reset();
        // The names are read from the caller's record, which the layout call updates, because an
        // MBR entry has no field for a name.
        EXPECT_EQ(std::wstring(info.partitions[0].name), L"EFI System Partition");
        EXPECT_EQ(std::wstring(info.partitions[1].name), L"Main Data Partition");
        EXPECT_TRUE(LoggedContaining("\xE2\x97\x8F Creating EFI System Partition (offset: "));
        EXPECT_TRUE(LoggedContaining("\xE2\x97\x8F Creating Main Data Partition (offset: "));

        // The first 128 sectors of the WinPE partition were zeroed.
        const uint64_t peStart = info.partitions[0].offsetBytes;
        auto head = img.Read(peStart, 128ull * ss);
        EXPECT_EQ(std::count(head.begin(), head.end(), 0), static_cast<long>(head.size()));

        DriveLayoutInfo back{};
        EXPECT_TRUE(AnalyzeDriveLayout(index, &back));
        EXPECT_EQ(back.partitions[0].offsetBytes, peStart);
        EXPECT_EQ(back.partitions[0].sizeBytes, info.partitions[0].sizeBytes);
        EXPECT_EQ(back.partitions[1].offsetBytes, info.partitions[1].offsetBytes);
        EXPECT_EQ(back.partitions[1].sizeBytes, info.partitions[1].sizeBytes);
        EXPECT_EQ(back.firstDataSector, peStart / ss);
    }
}

TEST_F(PlannerTest, SinglePartitionTooSmallDiskWritesNothing)
{
    // Behind the first MiB just 16,384 bytes are left, less than one track of 32,256, so the
    // planned size comes out as nothing.
    MakeDisk(kMiB + 16384, 512);
    DriveLayoutInfo info{};
    disk::UniqueDiskHandle owned = OpenAndAnalyse(0x81, &info);
    const HANDLE h = owned.get();
    const int writes = vds_.WriteCount();
    EXPECT_FALSE(CreateSinglePartitionLayout(h, &info, FS_FAT32));
    EXPECT_TRUE(Logged("Error: Invalid Main Data Partition size"));
    EXPECT_EQ(vds_.WriteCount(), writes);
    EXPECT_EQ(vds_.ControlCount(IOCTL_DISK_CREATE_DISK), 0);
    EXPECT_FALSE(CreateSinglePartitionLayout(h, &info, 12));
    owned.reset();
}

TEST_F(PlannerTest, RefusesADifferentDiskBehindTheSameNumber)
{
    TempImage& img = MakeDisk(256 * kMiB, 512);
    DriveLayoutInfo info{};
    disk::UniqueDiskHandle owned = OpenAndAnalyse(0x81, &info);
    const HANDLE h = owned.get();
    VirtualDiskOptions other;
    // The replacement uses the same image and differs in its serial, so size and contents can't be
    // what gives it away.
    other.imagePath = img.path();
    other.serial = "OTHERSTICK01";
    vds_.ReplaceDisk(1, other);
    const auto before = img.Read(0, 4 * kMiB);
    EXPECT_FALSE(EraseDiskEnds(h, info.firstDataSector, info.diskSizeBytes, info.sectorSize, info));
    EXPECT_FALSE(ResetDiskToRaw(h, info));
    EXPECT_FALSE(CreateSinglePartitionLayout(h, &info, FS_NTFS));
    EXPECT_FALSE(CreatePeDataPartitionLayout(h, &info, FS_NTFS));
    EXPECT_FALSE(WriteProductMbr(h, &info));
    // The last error belongs to the call directly above; a call put between the two could
    // overwrite it.
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DEV_NOT_EXIST));
    EXPECT_TRUE(Logged("Drive 0x81 is no longer the disk that was analysed - refusing to write to it"));
    EXPECT_EQ(vds_.WriteCount(), 0);
    EXPECT_EQ(vds_.ControlCount(IOCTL_DISK_CREATE_DISK), 0);
    EXPECT_EQ(img.Read(0, 4 * kMiB), before);

    // A record that never came from an analysis is refused as well.
    DriveLayoutInfo blank{};
    // With a sector size set, the record looks usable apart from its identity, which was never
    // marked valid.
    blank.sectorSize = 512;
    EXPECT_FALSE(ResetDiskToRaw(h, blank));
    owned.reset();
}

TEST_F(PlannerTest, EraseDiskEndsHeadAndTail)
{
    const uint64_t size = 64 * kMiB;
    const struct {
        // The requested head length is used just when it is plausible: 63 is kept, while 0, 3 and
        // 5000 fall back to 2176 sectors.
        uint64_t n;
        uint64_t erased;
    } rows[] = {{0, 2176}, {63, 63}, {3, 2176}, {5000, 2176}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.n);
        log_.clear();
        TempImage& img = MakeDisk(size, 512);
        const int index = 0x80 + static_cast<int>(images_.size());
        // 3 MiB of 0xFF at each end reaches beyond the longest erased stretch, 2176 * 512 =
        // 1,114,112 bytes, so the sector where erasing stops can be seen.
        std::vector<uint8_t> ones(3 * kMiB, 0xFF);
        img.Write(0, ones.data(), ones.size());
        img.Write(size - ones.size(), ones.data(), ones.size());
        DriveLayoutInfo info{};
        disk::UniqueDiskHandle owned = OpenAndAnalyse(index, &info);
        const HANDLE h = owned.get();
        EXPECT_TRUE(EraseDiskEnds(h, r.n, size, 512, info));
        owned.reset();
        EXPECT_TRUE(Logged("Erasing " + std::to_string(r.erased) + " sectors"));
        // One sector more than was erased is read, and its last byte must still be 0xFF. The tail
        // works the same way: of the last 129 sectors the first is untouched and the 128 behind it
        // are zero.
        auto head = img.Read(0, static_cast<size_t>(r.erased * 512 + 512));
        EXPECT_EQ(std::count(head.begin(), head.end() - 512, 0), static_cast<long>(r.erased * 512));
        EXPECT_EQ(head.back(), 0xFF);
        auto tail = img.Read(size - 129 * 512, 129 * 512);
        EXPECT_EQ(tail[0], 0xFF);
        EXPECT_EQ(std::count(tail.begin() + 512, tail.end(), 0), 128 * 512);
    }
}

TEST_F(PlannerTest, ResetDiskToRawClearsTheTable)
{
    TempImage& img = MakeDisk(64 * kMiB, 512);
    WriteMbr(img, 0x11223344, {{0x07, 2048, 40960, true}});
    DriveLayoutInfo info{};
    disk::UniqueDiskHandle owned = OpenAndAnalyse(0x81, &info);
    const HANDLE h = owned.get();
    EXPECT_TRUE(ResetDiskToRaw(h, info));
    EXPECT_TRUE(Logged("Initializing disk..."));
    owned.reset();
    DriveLayoutInfo after{};
    EXPECT_FALSE(AnalyzeDriveLayout(0x81, &after));
    EXPECT_TRUE(Logged("Partition type: RAW"));

    owned.reset(OpenPhysicalDrive(0x81, 0, 1, 1));
    vds_.FailControl(IOCTL_DISK_CREATE_DISK, ERROR_WRITE_PROTECT, 1);
    // The record from before the reset still fits, since the identity does not depend on the
    // partition table. The call therefore gets as far as the injected error, 19 or 0x13.
    EXPECT_FALSE(ResetDiskToRaw(owned.get(), info));
    EXPECT_TRUE(LoggedContaining("Could not delete drive layout: [0x00000013]"));
    owned.reset();
}

TEST_F(PlannerTest, VdsThatCannotBeReachedIsReported)
{
    MakeDisk(64 * kMiB, 512);
    EXPECT_FALSE(DeleteAllPartitions(0x81));
    // 0x80040154 is REGDB_E_CLASSNOTREG, COM's answer for a class that is not registered. The test
    // relies on the loader failing in just that way.
    EXPECT_TRUE(LoggedContaining("Could not create VDS Loader Instance: [0x80040154]"));
    IVdsAdvancedDisk* found = nullptr;
    EXPECT_FALSE(FindVdsDisk(0x7F, &found));
    EXPECT_FALSE(RefreshVdsService());
}

}  // namespace
