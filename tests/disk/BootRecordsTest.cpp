/*
 * Tests the writers of the product's boot code and of the sectors behind it, and the recognisers
 * that name the code found on a disk, all on image files behind a virtual disk system. Prepare
 * fills the start of an image with a pattern, lays out partitions and returns an open handle. The
 * tests then compare the image before and after a write, so that a byte changed outside the
 * intended range shows up. The handle is closed before the second reading.
 */
#include <windows.h>

#include <gtest/gtest.h>
#include <winioctl.h>

#include <cstdio>
#include <cstring>

#include "disk/BootRecords.h"
#include "disk/DiskSystem.h"
#include "tests/disk/DiskTestSupport.h"
#include "disk/DriveLayout.h"
#include "tests/disk/ImageBuilders.h"
#include "disk/DiskHandle.h"

using namespace disktest;

namespace {

constexpr uint64_t kMiB = 1 << 20;

std::vector<uint8_t> Pattern(size_t size)
{
    std::vector<uint8_t> v(size);
    // The values run from 0x30 to 0x6C and repeat every 61 bytes, which doesn't divide the sector
    // size, so neighbouring sectors differ: byte 0 is 0x30, byte 512 is 0x48.
    for (size_t i = 0; i < size; ++i) v[i] = static_cast<uint8_t>(0x30 + i % 61);
    return v;
}

TEST(ProductMbrCode, HasTheFixedBytes)
{
    const uint8_t* c = kProductMbrCode;
    EXPECT_EQ(c[0], 0xEB);
    // A short jump counts from the end of its two bytes: 2 + 0x5E = 96, the offset checked below.
    EXPECT_EQ(c[1], 0x5E);
    EXPECT_EQ(c[2], 0x90);
    for (int i = 3; i <= 89; ++i) EXPECT_EQ(c[i], 0) << i;
    EXPECT_NE(c[96], 0);  // the jump lands on code
    EXPECT_EQ(c[402], '\r');
    EXPECT_EQ(c[403], '\n');
    // The text covers offsets 404 to 418. The last four bytes follow, which makes the code 423
    // bytes long, the offset where the comparisons in the write tests begin.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(c + 404), 15), "Missing helper.");
    EXPECT_EQ(c[419], 0);
    EXPECT_EQ(c[420], 0);
    EXPECT_EQ(c[421], 0x3F);
    EXPECT_EQ(c[422], 0xFF);
}

class BootRecordsTest : public DiskFixture {
protected:
    // A disk laid out by the WinPE-plus-data planner, analysed and open.
    disk::UniqueDiskHandle Prepare(uint32_t ss, DriveLayoutInfo* info, bool single = false)
    {
        TempImage& img = MakeDisk(1024 * kMiB, ss);
        auto pattern = Pattern(16384);
        img.Write(0, pattern.data(), pattern.size());
        // The first image is drive 0x81 and each further one takes the next number, so the index
        // is worked out after MakeDisk has added the image.
        const int index = 0x80 + static_cast<int>(images_.size());
        AnalyzeDriveLayout(index, info);
        disk::UniqueDiskHandle owned(OpenPhysicalDrive(index, 1, 1, 0));
        EXPECT_TRUE(owned);
        EXPECT_TRUE(single ? CreateSinglePartitionLayout(owned.get(), info, FS_FAT32)
                           : CreatePeDataPartitionLayout(owned.get(), info, FS_NTFS));
        return owned;
    }
};

TEST_F(BootRecordsTest, ProductMbrChangesOnlyTheCodeAndTheMarker)
{
    DriveLayoutInfo info{};
    disk::UniqueDiskHandle owned = Prepare(512, &info);
    const HANDLE h = owned.get();
    // Read after the layout was made, so the snapshot includes the partition table, which the
    // write must preserve.
    const auto before = image().Read(0, 16384);
    ASSERT_TRUE(WriteProductMbr(h, &info));
    owned.reset();
    const auto after = image().Read(0, 16384);
    EXPECT_EQ(memcmp(after.data(), kProductMbrCode, kProductMbrCodeSize), 0);
    EXPECT_EQ(after[510], 0x55);
    EXPECT_EQ(after[511], 0xAA);
    for (size_t i = 423; i < 16384; ++i) {
        if (i != 510 && i != 511) {
            ASSERT_EQ(after[i], before[i]) << "byte " << i;
        }
    }
    EXPECT_TRUE(Logged("Using OVRefit MBR"));

    DriveLayoutInfo again{};
    // The recognisers give the product's own code the Grub4DOS name, so a fresh analysis has to
    // log that one.
    EXPECT_TRUE(AnalyzeDriveLayout(0x81, &again));
    EXPECT_TRUE(Logged("Drive has a Grub4DOS Master Boot Record"));
}

TEST_F(BootRecordsTest, MarkerIsWrittenAtEverySliceOfALargeSector)
{
    DriveLayoutInfo info{};
    disk::UniqueDiskHandle owned = Prepare(4096, &info);
    const HANDLE h = owned.get();
    const auto before = image().Read(0, 8192);
    ASSERT_TRUE(WriteProductMbr(h, &info));
    owned.reset();
    const auto after = image().Read(0, 8192);
    int markers = 0;
    // The marker offsets are 510, 1022 and so on up to 4094, eight within one 4096-byte sector.
    for (size_t p = 510; p < 4096; p += 512) {
        EXPECT_EQ(after[p], 0x55) << p;
        EXPECT_EQ(after[p + 1], 0xAA) << p;
        ++markers;
    }
    EXPECT_EQ(markers, 8);
    for (size_t i = 423; i < 8192; ++i) {
        // Marker bytes are exempt only within the first sector; from 4096 on, every byte must be
        // unchanged.
        if (i >= 4096 || (i % 512 != 510 && i % 512 != 511)) {
            ASSERT_EQ(after[i], before[i]) << "byte " << i;
        }
    }
}

TEST_F(BootRecordsTest, UnknownSectorSizeWritesNothing)
{
    DriveLayoutInfo info{};
    disk::UniqueDiskHandle owned = Prepare(512, &info);
    const HANDLE h = owned.get();
    const int writes = vds_.WriteCount();
    DriveLayoutInfo broken = info;
    // Only the copied layout claims the odd size; the disk still has 512-byte sectors. The
    // unchanged write count shows that the refusal comes before the disk is touched.
    broken.sectorSize = 256;
    EXPECT_FALSE(WriteProductMbr(h, &broken));
    EXPECT_EQ(vds_.WriteCount(), writes);
    owned.reset();
}

TEST_F(BootRecordsTest, RecognisersReadTheirRowsInOrder)
{
    TempImage& img = MakeDisk(8 * kMiB, 512);
    // Builds 440 bytes of filler with the lead bytes at 0 and the texts from offset 30, two filler
    // bytes apart: the 23 characters of "Invalid partition table" put the next text at 55.
    auto code = [](std::initializer_list<uint8_t> lead, std::initializer_list<const char*> texts) {
        std::vector<uint8_t> c(440, 0x90);
        std::copy(lead.begin(), lead.end(), c.begin());
        size_t at = 30;
        for (const char* t : texts) {
            memcpy(&c[at], t, strlen(t));
            at += strlen(t) + 2;
        }
        return c;
    };
    auto dos = code({0xFA, 0x33, 0xC0, 0x8E, 0xD0, 0xBC, 0x00, 0x7C},
                    {"Invalid partition table", "Error loading operating system", "Missing operating system"});
    // Offset 22 lies between the lead bytes and the first text, and alone separates the two DOS
    // rows.
    dos[22] = 0xF3;
    auto dosF2 = dos;
    dosF2[22] = 0xF2;
    // Some rows differ very little. The Windows 95B and 2000 rows share seven lead bytes and part
    // at the eighth, 0xFB against 0x8E. The Rufus lead equals the filler, so its text has to
    // decide.
    const struct {
        std::vector<uint8_t> code;
        const char* name;
    } rows[] = {
        {dos, "DOS/NT/95A"},
        {dosF2, "DOS/NT/95A (F2)"},
        {code({0x33, 0xC0, 0x8E, 0xD0, 0xBC, 0x00, 0x7C, 0xFB},
              {"Invalid partition table", "Error loading operating system", "Missing operating system"}),
         "Windows 95B/98/98SE/ME"},
        {code({0x33, 0xC0, 0x8E, 0xD0, 0xBC, 0x00, 0x7C, 0x8E}, {}), "Windows 2000/XP/2003"},
        {code({0x90}, {"Press any key to boot from USB."}), "Rufus"},
        {code({0x33, 0xC0, 0xFA, 0x8E, 0xD8, 0x8E},
              {"Missing operating system.", "Multiple active partitions.", "Operating system load error."}),
         "Syslinux"},
        {code({0xFA, 0xFC, 0x31, 0xC0, 0x8E, 0xD0},
              {"no active partition found", "read error while reading drive", "partition signature != 55AA"}),
         "ReactOS"},
        {code({0xEB, 0x63, 0x90}, {"Hard Disk"}), "Grub 2.0"},
        {std::vector<uint8_t>(440, 0), "Zeroed"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        // Without this, a line logged for an earlier row could satisfy the check.
        log_.clear();
        WriteMbr(img, 5, {{0x0C, 2048, 4096, true}}, &r.code);
        DriveLayoutInfo info{};
        AnalyzeDriveLayout(0x81, &info);
        EXPECT_TRUE(Logged(std::string("Drive has a ") + r.name + " Master Boot Record")) << LogText();
    }
    log_.clear();
    WriteMbr(img, 5, {{0x0C, 2048, 4096, true}}, &rows[0].code, false);
    DriveLayoutInfo info{};
    // Windows calls a disk without the marker raw; the marker test itself
    // answers before any recogniser looks at the code.
    EXPECT_FALSE(AnalyzeDriveLayout(0x81, &info));
    EXPECT_TRUE(Logged("Partition type: RAW"));
    disk::UniqueDiskHandle owned(OpenPhysicalDrive(0x81, 0, 0, 1));
    const HANDLE h = owned.get();
    // The sector size is a global, not an argument of the two calls below, so it is set before
    // them.
    disk_sector_size = 512;
    EXPECT_FALSE(mbr_has_boot_marker({h, 0}));
    EXPECT_TRUE(mbr_is_zeroed({h, 0}) == false);
    owned.reset();

    log_.clear();
    // Matches no lead bytes or text of the rows above and isn't zero, while the marker is present,
    // so the analysis gets as far as the unknown case.
    std::vector<uint8_t> other(440, 0x11);
    WriteMbr(img, 5, {{0x0C, 2048, 4096, true}}, &other);
    AnalyzeDriveLayout(0x81, &info);
    EXPECT_TRUE(Logged("Drive has an unknown Master Boot Record"));
}

// Gives each test an empty current directory, because ovmbr.dat is written and looked up by its
// bare name.
class SbrTest : public BootRecordsTest {
protected:
    void SetUp() override
    {
        BootRecordsTest::SetUp();
        wchar_t dir[MAX_PATH], tmp[MAX_PATH];
        GetCurrentDirectoryW(MAX_PATH, saved_);
        GetTempPathW(MAX_PATH, tmp);
        GetTempFileNameW(tmp, L"sbr", 0, dir);
        // GetTempFileNameW creates a file to reserve the name, which has to go before a directory
        // can take it.
        DeleteFileW(dir);
        CreateDirectoryW(dir, nullptr);
        dir_ = dir;
        SetCurrentDirectoryW(dir);
    }
    void TearDown() override
    {
        // Windows won't remove a directory that is a process's current one, nor one that still
        // holds a file, hence this order.
        SetCurrentDirectoryW(saved_);
        DeleteFileW((dir_ + L"\\ovmbr.dat").c_str());
        RemoveDirectoryW(dir_.c_str());
        BootRecordsTest::TearDown();
    }
    void WriteFileOfSize(size_t size)
    {
        std::vector<uint8_t> data(size);
        for (size_t i = 0; i < size; ++i) data[i] = static_cast<uint8_t>(0xA0 ^ (i * 13));
        FILE* f = _wfopen(L"ovmbr.dat", L"wb");
        fwrite(data.data(), 1, size, f);
        fclose(f);
        file_ = data;
    }
    std::wstring dir_;
    wchar_t saved_[MAX_PATH];
    std::vector<uint8_t> file_;
};

TEST_F(SbrTest, TenThousandByteFileGivesItsFirstEightKiB)
{
    for (bool single : {false, true}) {
        SCOPED_TRACE(single);
        DriveLayoutInfo info{};
        disk::UniqueDiskHandle owned = Prepare(512, &info, single);
        const HANDLE h = owned.get();
        WriteFileOfSize(10000);
        // Each pass adds a disk, so the newest image is read.
        const auto before = images_.back()->Read(0, 16384);
        EXPECT_EQ(WriteSbrFromFile(h, &info), 0u);
        EXPECT_EQ(GetLastError(), 0u);
        owned.reset();
        const auto after = images_.back()->Read(0, 16384);
        EXPECT_TRUE(std::equal(after.begin(), after.begin() + 512, before.begin()));
        // File offsets equal disk offsets: bytes 512 to 8191 are copied. The file's first 512
        // bytes are skipped to keep the MBR, and its bytes from 8192 to 9999 are left unused.
        EXPECT_TRUE(std::equal(after.begin() + 512, after.begin() + 8192, file_.begin() + 512));
        EXPECT_TRUE(std::equal(after.begin() + 8192, after.end(), before.begin() + 8192));
    }
}

TEST_F(SbrTest, LargeSectorsKeepTheFirstHalfKiB)
{
    DriveLayoutInfo info{};
    disk::UniqueDiskHandle owned = Prepare(4096, &info);
    const HANDLE h = owned.get();
    // With 4096-byte sectors, the MBR and the first part of the file's data share sector 0. The
    // second write must carry over the 512 bytes written here.
    ASSERT_TRUE(WriteProductMbr(h, &info));
    WriteFileOfSize(8192);
    EXPECT_EQ(WriteSbrFromFile(h, &info), 0u);
    owned.reset();
    const auto after = image().Read(0, 8192);
    EXPECT_EQ(memcmp(after.data(), kProductMbrCode, kProductMbrCodeSize), 0);
    EXPECT_EQ(after[510], 0x55);
    EXPECT_TRUE(std::equal(after.begin() + 512, after.end(), file_.begin() + 512));
}

TEST_F(SbrTest, ShortFileAndEarlyPartitionAreRefusedBeforeWriting)
{
    DriveLayoutInfo info{};
    disk::UniqueDiskHandle owned = Prepare(512, &info);
    const HANDLE h = owned.get();
    const int writes = vds_.WriteCount();
    // One byte short of the 8192 needed.
    WriteFileOfSize(8191);
    EXPECT_EQ(WriteSbrFromFile(h, &info), static_cast<DWORD>(ERROR_MORE_DATA));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MORE_DATA));

    WriteFileOfSize(8192);
    DriveLayoutInfo early = info;
    // A partition starting at 4096 would be overwritten by data that reaches up to 8192.
    early.partitions[0].offsetBytes = 4096;
    EXPECT_EQ(WriteSbrFromFile(h, &early), static_cast<DWORD>(ERROR_FILE_TOO_LARGE));
    EXPECT_TRUE(Logged("  SBR size is too large - You may need to uncheck 'Add fixes for old BIOSes'."));
    EXPECT_EQ(vds_.WriteCount(), writes);

    DeleteFileW(L"ovmbr.dat");
    EXPECT_EQ(WriteSbrFromFile(h, &info), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    owned.reset();
}

TEST_F(SbrTest, FailedWriteIsNeverReportedAsSuccess)
{
    DriveLayoutInfo info{};
    disk::UniqueDiskHandle owned = Prepare(512, &info);
    const HANDLE h = owned.get();
    WriteFileOfSize(8192);
    // Armed only after Prepare, whose layout work needs its own writes to succeed.
    vds_.FailWrites(ERROR_GEN_FAILURE, 4);
    EXPECT_NE(WriteSbrFromFile(h, &info), 0u);
    owned.reset();
}

}  // namespace
