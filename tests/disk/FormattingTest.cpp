// The formatters: the FAT32 arithmetic against worked numbers, the direct
// writer on virtual disks of 512- and 4,096-byte sectors, and the system
// formatter's callback, retries and loader through a fake format library.
#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

#include "disk/DiskHandle.h"
#include "disk/Volumes.h"
#include "tests/disk/DiskTestSupport.h"
#include "disk/DriveLayout.h"
#include "tests/disk/FakeFormatLibrary.h"
#include "disk/Formatting.h"
#include "tests/disk/ImageBuilders.h"

namespace disktest {
namespace {

// The top byte is widened to unsigned before the shift, because as a promoted int a value of 0x80
// or more would run into the sign bit. There is no bounds check, so the caller must have four
// bytes from `at` on.
uint32_t Le32(const std::vector<uint8_t>& b, size_t at)
{
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}
uint16_t Le16(const std::vector<uint8_t>& b, size_t at)
{
    return static_cast<uint16_t>(b[at] | b[at + 1] << 8);
}

TEST(Fat32PlanTest, MatchesTheWorkedNumbersAndRefusesWhatFat32CannotHold)
{
    // In the accepted rows dataStart is reserved + 2 * fat, and clusters is the rest divided by
    // spc. For 16 GiB that is 2048 + 2 * 4096 = 10240 and (33554432 - 10240) / 64 = 524128. The
    // smallest accepted size leaves exactly (4196352 - 2048) / 64 = 65536 clusters. The 4194304
    // sectors of 2 GiB would make 65536 only without a system area, so that size falls short.
    const struct {
        const char* what;
        uint64_t bytes;
        uint32_t sectorSize;
        bool ok;
        // In an accepted row, runs = 0 means that the number of clearing runs is not compared.
        uint32_t spc, fat, reserved, dataStart, runs;
        uint64_t clusters;
        const char* refusal;
    } cases[] = {
        {"16 GiB", 16ULL << 30, 512, true, 64, 4096, 2048, 10240, 82, 524128, nullptr},
        {"smallest accepted", 4196352ULL * 512, 512, true, 64, 513, 1022, 2048, 0, 65536, nullptr},
        {"2 GiB", 2ULL << 30, 512, false, 0, 0, 0, 0, 0, 0,
         "FAT32 must have at least 65536 clusters, try to specify a smaller cluster size or use the default"},
        {"too few sectors", 65535ULL * 512, 512, false, 0, 0, 0, 0, 0, 0,
         "This drive is too small for FAT32 - there must be at least 64K clusters"},
        {"4 TiB", 4ULL << 40, 512, false, 0, 0, 0, 0, 0, 0, "This drive is too big for FAT32 - max 2TB supported"},
        {"4,096-byte sectors", 16ULL << 30, 4096, true, 8, 512, 256, 1280, 0, 524128, nullptr},
        {"64 KiB sectors", 16ULL << 30, 65536, false, 0, 0, 0, 0, 0, 0,
         "Sector size is larger than the cluster size - FAT32 cannot be formatted"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fat32::Plan plan;
        const char* why = nullptr;
        ASSERT_EQ(fat32::MakePlan(c.bytes, c.sectorSize, &plan, &why), c.ok);
        if (!c.ok) {
            // Comparing the text catches a size that is refused for another reason than the one
            // its row was built for.
            EXPECT_STREQ(why, c.refusal);
            continue;
        }
        EXPECT_EQ(plan.sectorsPerCluster, c.spc);
        EXPECT_EQ(plan.sectorsPerFat, c.fat);
        EXPECT_EQ(plan.reservedSectors, c.reserved);
        EXPECT_EQ(plan.systemArea, c.dataStart);
        EXPECT_EQ(plan.clusters, c.clusters);
        EXPECT_EQ(plan.alignment, 1048576 / c.sectorSize);
        // The data area starts on a 1 MiB boundary of the partition.
        EXPECT_EQ(uint64_t(plan.systemArea) * c.sectorSize % 1048576, 0u);
        if (c.runs) {
            EXPECT_EQ(plan.clearRuns, c.runs);
        }
    }
}

// 2026-12-18 13:45:30.250
SYSTEMTIME FixedLocalTime()
{
    SYSTEMTIME t{};
    t.wYear = 2026;
    t.wMonth = 12;
    t.wDay = 18;
    t.wHour = 13;
    t.wMinute = 45;
    t.wSecond = 30;
    // The volume ID takes these as hundredths of a second: 250 / 10 = 25.
    t.wMilliseconds = 250;
    return t;
}

TEST(Fat32PlanTest, TheVolumeIdIsMadeFromTheLocalTime)
{
    SYSTEMTIME t = FixedLocalTime();
    // low (30 + 12) * 256 + 25 + 18, high 13 * 256 + 2026 + 45
    EXPECT_EQ(fat32::VolumeId(t), 0x15172A2Bu);
    // 255 * 256 + 2026 + 45 is 67351, more than 16 bits hold, so the high half must wrap to 1815.
    t.wHour = 255;  // each half keeps 16 bits
    EXPECT_EQ(fat32::VolumeId(t) >> 16, (255u * 256 + 2026 + 45) & 0xFFFF);
}

// Gives the format tests a fixed clock and a record of the pauses asked for. The fixed time makes
// the volume ID 0x15172A2B in each run, so it can be compared exactly, and the waits between
// attempts land in pauses_ in the order they were requested.
class FormatTest : public DiskFixture {
protected:
    void SetUp() override
    {
        DiskFixture::SetUp();
        disk::SetFormatClock(FixedLocalTime);
        // The hook captures this fixture, so TearDown has to remove it before the object goes
        // away.
        disk::SetPauseHook([this](DWORD ms) { pauses_.push_back(ms); });
    }
    void TearDown() override
    {
        disk::SetPauseHook(nullptr);
        disk::SetFormatClock(nullptr);
        DiskFixture::TearDown();
    }
    // One partition of type 0x0C from 1 MiB to the end.
    TempImage& PartitionedDisk(uint64_t size, uint32_t ss)
    {
        TempImage& img = MakeDisk(size, ss);
        // The partition starts at sector 2048 with 512-byte sectors and at 256 with 4,096-byte
        // ones. The count is what remains: 8388608 - 2048 = 8386560 for 4 GiB of 512-byte sectors.
        const uint32_t first = (1u << 20) / ss;
        WriteMbrSector(img, ss, {{0x0C, first, static_cast<uint32_t>(size / ss) - first, false}});
        return img;
    }
    // Writes a whole sector of the disk's own size, where WriteMbr works on 512 bytes. The sector
    // starts out zero, so earlier boot code and signature are lost, and the active flag of an
    // entry is not stored. At most four entries fit, since 446 + 4 * 16 = 510 is where the marker
    // begins.
    static void WriteMbrSector(TempImage& img, uint32_t ss, const std::vector<MbrEntry>& entries)
    {
        std::vector<uint8_t> s0(ss, 0);
        for (size_t i = 0; i < entries.size(); ++i) {
            uint8_t* e = &s0[446 + 16 * i];
            e[4] = entries[i].type;
            Put32(e + 8, entries[i].firstLba);
            Put32(e + 12, entries[i].sectorCount);
        }
        s0[510] = 0x55;
        s0[511] = 0xAA;
        img.Write(0, s0.data(), ss);
    }
    std::vector<DWORD> pauses_;
};

TEST_F(FormatTest, WritesTheFat32StructuresForBothSectorSizesAndSetsTheLabel)
{
    for (uint32_t ss : {512u, 4096u}) {
        SCOPED_TRACE(ss);
        log_.clear();
        TempImage& img = PartitionedDisk(4ULL << 30, ss);
        // Each pass adds a disk, so the newest one's number is the count of images: 1 with index
        // 0x81 in the first pass, 2 with 0x82 in the second.
        const uint32_t number = static_cast<uint32_t>(images_.size());
        const int index = 0x80 + static_cast<int>(number);
        const uint64_t offset = 1 << 20;
        img.Write(offset, std::vector<uint8_t>(1 << 20, 0xCC).data(), 1 << 20);  // old contents

        ASSERT_TRUE(FormatFat32Direct(index, offset, "U盘")) << LogText();
        fat32::Plan plan;
        const char* why;
        // The same length, disk size less partition offset, is planned again to get the expected
        // values. The test thus checks the bytes on disk against the plan and leaves the
        // arithmetic to Fat32PlanTest.
        ASSERT_TRUE(fat32::MakePlan((4ULL << 30) - offset, ss, &plan, &why));

        const std::vector<uint8_t> boot = img.Read(offset, ss);
        EXPECT_EQ(memcmp(&boot[3], "MSWIN4.1", 8), 0);
        EXPECT_EQ(Le16(boot, 11), ss);
        // Clusters are 32 KiB for both sector sizes, which makes 64 or 8 sectors.
        EXPECT_EQ(boot[13], 32768 / ss);
        EXPECT_EQ(Le16(boot, 14), plan.reservedSectors);
        EXPECT_EQ(Le32(boot, 28), offset / ss) << "hidden sectors";
        EXPECT_EQ(Le32(boot, 32), plan.totalSectors);
        EXPECT_EQ(Le32(boot, 36), plan.sectorsPerFat);
        EXPECT_EQ(Le32(boot, 67), 0x15172A2Bu);
        EXPECT_EQ(memcmp(&boot[71], "NO NAME    FAT32   ", 19), 0);
        EXPECT_EQ(boot[510], 0x55);
        EXPECT_EQ(boot[511], 0xAA);
        // The marker is also expected in the last two bytes of the sector. With 512-byte sectors
        // these are the bytes just checked; with 4,096 they are 4094 and 4095.
        EXPECT_EQ(boot[ss - 2], 0x55);
        EXPECT_EQ(boot[ss - 1], 0xAA);
        EXPECT_EQ(img.Read(offset + 6ULL * ss, ss), boot) << "backup boot sector";
        const std::vector<uint8_t> info = img.Read(offset + ss, ss);
        EXPECT_EQ(Le32(info, 0), 0x41615252u);
        // The root directory occupies one cluster, so one less than the total is free.
        EXPECT_EQ(Le32(info, 488), plan.clusters - 1);
        EXPECT_EQ(img.Read(offset + 7ULL * ss, ss), info);
        // Both copies begin with the media entry, an end mark in entry 1 and, in entry 2, the end
        // of the root directory's one-cluster chain. Entry 3 is zero: the cluster after the root
        // is free.
        for (int fat = 0; fat < 2; ++fat) {
            const std::vector<uint8_t> f =
                img.Read(offset + (plan.reservedSectors + uint64_t(fat) * plan.sectorsPerFat) * ss, 16);
            EXPECT_EQ(Le32(f, 0), 0x0FFFFFF8u);
            EXPECT_EQ(Le32(f, 4), 0x0FFFFFFFu);
            EXPECT_EQ(Le32(f, 8), 0x0FFFFFFFu);
            EXPECT_EQ(Le32(f, 12), 0u);
        }
        // The root cluster and what lay there before are cleared.
        EXPECT_EQ(img.Read(offset + uint64_t(plan.systemArea) * ss, 32768), std::vector<uint8_t>(32768, 0));
        // Sectors 2 to 5 lie between the info sector and the backup boot sector. No structure goes
        // there, so the zeroes must come from the clearing that replaced the 0xCC bytes.
        EXPECT_EQ(img.Read(offset + 2ULL * ss, 4 * ss), std::vector<uint8_t>(4 * ss, 0));
        EXPECT_EQ(vds_.VolumeLabel(number, offset), L"U盘");
        EXPECT_TRUE(Logged("Volume ID is 1517:2a2b"));
        EXPECT_TRUE(Logged("Format completed."));
    }
}

TEST_F(FormatTest, AFailedWriteFailsTheFormatWithoutCompletingIt)
{
    fat32::Plan plan;
    const char* why;
    ASSERT_TRUE(fat32::MakePlan((4ULL << 30) - (1 << 20), 512, &plan, &why));
    // Zeroing makes one write per run, so this many writes pass before the first structure goes
    // out.
    const int runs = static_cast<int>(plan.clearRuns);
    PartitionedDisk(4ULL << 30, 512);
    // After the zeroing come six writes: boot and info sectors with their backups, then the two
    // FATs. Letting runs + 5 through therefore makes the last one fail.
    const struct {
        const char* what;
        int after;  // writes that go through first
        const char* line;
    } cases[] = {
        {"first zeroing run", 0, "Error clearing reserved sectors"},
        {"boot sector", runs, "Could not write the FAT32 structures: "},
        {"second FAT", runs + 5, "Could not write the FAT32 structures: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        log_.clear();
        // Four attempts of one write.
        vds_.FailWrites(ERROR_WRITE_FAULT, 4, c.after);
        // The writer gives up after the fourth failure. With fewer injected, a later attempt would
        // go through and the format would succeed.
        EXPECT_FALSE(FormatFat32Direct(0x81, 1 << 20, "U盘"));
        EXPECT_TRUE(LoggedContaining(c.line)) << LogText();
        EXPECT_FALSE(Logged("Format completed."));
        // Takes back the injected failure before the next case, which reuses the same disk.
        vds_.FailWrites(0, 0);
    }
}

TEST_F(FormatTest, RefusesAVolumeItCannotHaveAndADriveThatIsNoLongerTheChosenOne)
{
    PartitionedDisk(4ULL << 30, 512);
    EXPECT_FALSE(FormatFat32Direct(0x81, 2 << 20, "X"));
    EXPECT_TRUE(Logged("Invalid logical volume handle"));

    // The layout is recorded while the original disk is attached. Its replacement shows the same
    // image under another serial, so the partition still matches and the refusal has to rest on
    // the drive's identity.
    DriveLayoutInfo chosen{};
    AnalyzeDriveLayout(0x81, &chosen);
    VirtualDiskOptions other;
    other.imagePath = image().path();
    other.serial = "ANOTHER";
    vds_.ReplaceDisk(1, other);
    // Counted after the swap, so the comparison below shows that the refusal comes before the
    // first write.
    const int before = vds_.WriteCount(1);
    EXPECT_FALSE(FormatFat32Direct(0x81, 1 << 20, "X", &chosen));
    EXPECT_TRUE(DriveWasRefused());
    ClearDriveRefusal();
    EXPECT_EQ(vds_.WriteCount(1), before);

    // 0x7F is one below 0x80, the index of disk 0, and FS_MAX in the next call is no file system
    // to format with. Both calls must set the error code as well as return false.
    EXPECT_FALSE(FormatAtOffset(0x7F, &chosen, 1 << 20, FS_FAT32, "X", 3));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    EXPECT_FALSE(FormatAtOffset(0x81, &chosen, 1 << 20, FS_MAX, "X", 3));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

TEST(Fat32PlanTest, PlanningLogsThePlanOrWhyThereIsNone)
{
    std::vector<std::string> log;
    // The sink refers to the local log, so it has to be removed before the test returns.
    disk::SetDiskLogSink([&](const std::string& l) { log.push_back(l); });
    fat32::VolumeShape shape{};
    shape.sectorSize = 512;
    shape.lengthBytes = 16ULL << 30;
    fat32::Plan plan;
    ASSERT_TRUE(fat32::PlanVolume(shape, 0x15172A2B, &plan));
    EXPECT_EQ(plan.systemArea, 10240u);
    // The lines are compared in full and in order. 16 GiB is 33554432 sectors of 512 bytes, the ID
    // is printed as two hex halves, and the root directory's cluster makes the free count 524127.
    EXPECT_EQ(
        log,
        (std::vector<std::string>{"Size : 16.00GB 33554432 sectors", "Cluster size 32768 bytes, 512 bytes per sector",
                                  "Volume ID is 1517:2a2b", "2048 Reserved sectors, 4096 sectors per FAT, 2 FATs",
                                  "524128 Total clusters", "524127 Free clusters"}));
    log.clear();
    shape.lengthBytes = 2ULL << 30;
    EXPECT_FALSE(fat32::PlanVolume(shape, 1, &plan));
    EXPECT_EQ(log,
              std::vector<std::string>{
                  "FAT32 must have at least 65536 clusters, try to specify a smaller cluster size or use the default"});
    disk::SetDiskLogSink(nullptr);
}

// Runs the writer's steps singly on an open volume, so that a failure points to one step. Fill and
// Sector work on the newest disk, images_.back(); another OpenVolume call moves them to the disk
// it creates.
class Fat32StepTest : public FormatTest {
protected:
    static constexpr uint64_t kOffset = 1 << 20;
    // The partition's volume over a 4 GiB disk, opened as the writer opens it.
    disk::UniqueDiskHandle OpenVolume(uint32_t ss)
    {
        PartitionedDisk(4ULL << 30, ss);
        const int index = 0x80 + static_cast<int>(images_.size());
        disk::UniqueDiskHandle volume(OpenPartitionVolume(index, kOffset, TRUE, TRUE, FALSE));
        // EXPECT and not ASSERT, because ASSERT needs a function that returns void. A null handle
        // is still passed to the caller.
        EXPECT_TRUE(volume);
        return volume;
    }
    // The partition's first sectors filled with 0xCC, to see what a step wrote.
    void Fill(uint32_t ss, uint64_t sectors) const
    {
        images_.back()->Write(kOffset, std::vector<uint8_t>(sectors * ss, 0xCC).data(), sectors * ss);
    }
    // Sector n counts from the start of the partition, as the sector numbers in a plan do.
    std::vector<uint8_t> Sector(uint32_t ss, uint64_t n) const { return images_.back()->Read(kOffset + n * ss, ss); }
    static bool All(const std::vector<uint8_t>& bytes, uint8_t value)
    {
        return std::all_of(bytes.begin(), bytes.end(), [value](uint8_t b) { return b == value; });
    }
};

TEST_F(Fat32StepTest, TheShapeComesFromThePlainQueriesOrElseFromTheirExForms)
{
    // Each case lists the control codes made to fail. A failed plain query costs one log line and
    // its _EX form is tried; if that fails too, a second line follows and no shape is returned.
    const struct {
        const char* what;
        std::vector<DWORD> failing;
        bool ok;
        std::vector<std::string> lines;  // beginnings of the lines logged
    } cases[] = {
        {"both plain queries", {}, true, {}},
        {"the geometry's _EX form",
         {IOCTL_DISK_GET_DRIVE_GEOMETRY},
         true,
         {"IOCTL_DISK_GET_DRIVE_GEOMETRY error: [0x"}},
        {"no geometry",
         {IOCTL_DISK_GET_DRIVE_GEOMETRY, IOCTL_DISK_GET_DRIVE_GEOMETRY_EX},
         false,
         {"IOCTL_DISK_GET_DRIVE_GEOMETRY error: [0x", "Failed to get device geometry (both regular and _ex)"}},
        {"the partition's _EX form",
         {IOCTL_DISK_GET_PARTITION_INFO},
         true,
         {"IOCTL_DISK_GET_PARTITION_INFO error: [0x"}},
        {"no partition",
         {IOCTL_DISK_GET_PARTITION_INFO, IOCTL_DISK_GET_PARTITION_INFO_EX},
         false,
         {"IOCTL_DISK_GET_PARTITION_INFO error: [0x", "Failed to get partition info (both regular and _ex)"}},
    };
    for (uint32_t ss : {512u, 4096u}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << ss << ", " << c.what);
            // Opened before the failures are set, so that queries made while opening cannot use
            // them up. The log is then cleared of what the opening wrote.
            const disk::UniqueDiskHandle volume = OpenVolume(ss);
            log_.clear();
            for (DWORD code : c.failing) vds_.FailControl(code, ERROR_INVALID_FUNCTION, 1);
            fat32::VolumeShape shape{};
            EXPECT_EQ(fat32::ReadVolumeShape(volume.get(), &shape), c.ok);
            ASSERT_EQ(log_.size(), c.lines.size()) << LogText();
            // rfind at position 0 tests for a beginning, which leaves the error number and text
            // after it open.
            for (size_t i = 0; i < c.lines.size(); ++i) EXPECT_EQ(log_[i].rfind(c.lines[i], 0), 0u) << log_[i];
            if (!c.ok) continue;
            EXPECT_EQ(shape.sectorSize, ss);
            EXPECT_EQ(shape.geometry.SectorsPerTrack, 63u);
            EXPECT_EQ(shape.geometry.TracksPerCylinder, 255u);
            EXPECT_EQ(shape.lengthBytes, (4ULL << 30) - kOffset);
            EXPECT_EQ(shape.hiddenSectors, kOffset / ss);
        }
    }
}

TEST_F(Fat32StepTest, ClearingZeroesTheSystemAreaAndTheRootClusterInWholeRuns)
{
    const disk::UniqueDiskHandle volume = OpenVolume(512);
    fat32::Plan plan;
    const char* why;
    ASSERT_TRUE(fat32::MakePlan((4ULL << 30) - kOffset, 512, &plan, &why));
    // A run is 128 sectors, the 64 KiB of the zero buffer below. Whole runs may reach past the
    // root cluster, so the end is computed from the runs and then checked to cover the system area
    // plus one cluster.
    const uint64_t cleared = uint64_t(plan.clearRuns) * 128;
    ASSERT_GE(cleared, uint64_t(plan.systemArea) + plan.sectorsPerCluster);
    // The eight extra sectors stay 0xCC and show where the clearing stopped.
    Fill(512, cleared + 8);
    const std::vector<uint8_t> zero(128 * 512, 0);
    log_.clear();
    const int writes = vds_.WriteCount();
    ASSERT_TRUE(fat32::ClearSystemArea(volume.get(), plan, zero.data()));
    EXPECT_EQ(vds_.WriteCount() - writes, static_cast<int>(plan.clearRuns));
    EXPECT_TRUE(All(images_.back()->Read(kOffset, cleared * 512), 0));
    EXPECT_TRUE(All(Sector(512, cleared), 0xCC));
    EXPECT_EQ(log_,
              std::vector<std::string>{"Clearing out " + std::to_string(plan.clearSectors) +
                                       " sectors for reserved sectors, FATs and root cluster..."});

    // A run that does not go through ends the clearing there.
    log_.clear();
    Fill(512, cleared + 8);
    // Two runs go through and the third fails in its four attempts, so 2 * 128 = 256 sectors are
    // zero and sector 256 still holds 0xCC.
    vds_.FailWrites(ERROR_WRITE_FAULT, 4, 2);
    EXPECT_FALSE(fat32::ClearSystemArea(volume.get(), plan, zero.data()));
    vds_.FailWrites(0, 0);
    EXPECT_EQ(log_.back(), "Error clearing reserved sectors");
    EXPECT_TRUE(All(images_.back()->Read(kOffset, 256 * 512), 0));
    EXPECT_TRUE(All(Sector(512, 256), 0xCC));
}

TEST_F(Fat32StepTest, TheStructuresGoToTheirSectorsAndNowhereElse)
{
    for (uint32_t ss : {512u, 4096u}) {
        SCOPED_TRACE(ss);
        const disk::UniqueDiskHandle volume = OpenVolume(ss);
        fat32::VolumeShape shape{};
        ASSERT_TRUE(fat32::ReadVolumeShape(volume.get(), &shape));
        // The real value is 2048 or 256, so 12345 shows that the number is taken from the shape
        // and not worked out again.
        shape.hiddenSectors = 12345;  // what the boot sector must carry
        fat32::Plan plan;
        const char* why;
        ASSERT_TRUE(fat32::MakePlan(shape.lengthBytes, ss, &plan, &why));
        const uint64_t fat0 = plan.reservedSectors, fat1 = fat0 + plan.sectorsPerFat;
        Fill(ss, fat1 + 2);
        log_.clear();
        std::vector<uint8_t> sector(ss);
        ASSERT_TRUE(fat32::WriteStructures(volume.get(), plan, shape, 0x15172A2B, sector.data()));

        const std::vector<uint8_t> boot = Sector(ss, 0);
        EXPECT_EQ(Le32(boot, 28), 12345u);
        // Sectors per track and heads, which come from the geometry in the shape.
        EXPECT_EQ(Le16(boot, 24), 63);
        EXPECT_EQ(Le16(boot, 26), 255);
        EXPECT_EQ(Le32(boot, 67), 0x15172A2Bu);
        EXPECT_EQ(Sector(ss, 6), boot);
        EXPECT_EQ(Le32(Sector(ss, 1), 0), 0x41615252u);
        EXPECT_EQ(Sector(ss, 7), Sector(ss, 1));
        for (uint64_t fat : {fat0, fat1}) EXPECT_EQ(Le32(Sector(ss, fat), 0), 0x0FFFFFF8u);
        // Each FAT gets just its first sector here, since the rest is left to ClearSystemArea. No
        // clearing ran in this test, so the sectors around the structures keep their 0xCC.
        for (uint64_t untouched : {uint64_t(2), uint64_t(5), uint64_t(8), fat0 - 1, fat0 + 1, fat1 + 1})
            EXPECT_TRUE(All(Sector(ss, untouched), 0xCC)) << untouched;
        EXPECT_EQ(log_,
                  (std::vector<std::string>{"Initializing reserved sectors and FATs...",
                                            "FAT #0 sector at address: " + std::to_string(fat0),
                                            "FAT #1 sector at address: " + std::to_string(fat1)}));
    }

    // A failed write stops the step before the FATs.
    log_.clear();
    const disk::UniqueDiskHandle volume = OpenVolume(512);
    fat32::VolumeShape shape{};
    ASSERT_TRUE(fat32::ReadVolumeShape(volume.get(), &shape));
    fat32::Plan plan;
    const char* why;
    ASSERT_TRUE(fat32::MakePlan(shape.lengthBytes, 512, &plan, &why));
    std::vector<uint8_t> sector(512);
    // Two writes go through and the third, still among the boot and info sectors, fails in its
    // four attempts.
    vds_.FailWrites(ERROR_WRITE_FAULT, 4, 2);
    EXPECT_FALSE(fat32::WriteStructures(volume.get(), plan, shape, 1, sector.data()));
    vds_.FailWrites(0, 0);
    EXPECT_EQ(log_.back().rfind("Could not write the FAT32 structures: [0x", 0), 0u) << LogText();
    EXPECT_FALSE(LoggedContaining("FAT #0"));
}

TEST(FormatExCallbackTest, EveryCommandGoesOnOrStopsWithItsLine)
{
    std::vector<std::string> log;
    disk::SetDiskLogSink([&](const std::string& l) { log.push_back(l); });
    BOOLEAN yes = TRUE, no = FALSE;
    struct Output {
        ULONG lines;
        const char* text;
    } output{1, "Verifying 4096M\r\n  "};
    ULONG percent = 10;
    // Command 11 points to a BOOLEAN that says whether the format succeeded. Command 14 points to
    // text, which is logged without its line break and trailing spaces. 16 and 17 share one line,
    // and 0x2A is a command the callback does not handle.
    const struct {
        int command;
        void* argument;
        BOOLEAN goOn;
        const char* line;  // null: nothing logged
    } cases[] = {
        {0, &percent, TRUE, nullptr},
        {1, nullptr, TRUE, nullptr},
        {15, &percent, TRUE, nullptr},
        {11, &yes, TRUE, nullptr},
        {11, &no, FALSE, "Error while formatting"},
        {14, &output, FALSE, "Verifying 4096M"},
        {3, nullptr, FALSE, "Incompatible File System"},
        {6, nullptr, FALSE, "Access denied"},
        {7, nullptr, FALSE, "Media is write protected"},
        {8, nullptr, FALSE, "Volume is in use"},
        {9, nullptr, FALSE, "Cannot quick format this volume"},
        {12, nullptr, FALSE, "Bad label"},
        {16, nullptr, FALSE, "Unsupported cluster size"},
        {17, nullptr, FALSE, "Unsupported cluster size"},
        {18, nullptr, FALSE, "Volume is too small"},
        {19, nullptr, FALSE, "Volume is too big"},
        {20, nullptr, FALSE, "No media in drive"},
        {24, nullptr, FALSE, "The device is not ready"},
        {37, nullptr, FALSE, "Partition start offset is not aligned to the cluster size"},
        {0x2A, nullptr, FALSE, "FormatExCallback: Received unhandled command 0x2A - aborting"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        log.clear();
        EXPECT_EQ(FormatExCallback(c.command, 0, c.argument), c.goOn);
        // The return value goes to the format library; the flag is what can still be read once the
        // call is over.
        EXPECT_EQ(FormatErrorFlag(), c.goOn ? 0 : 1);
        if (c.line)
            EXPECT_EQ(log, std::vector<std::string>{c.line});
        else
            EXPECT_TRUE(log.empty());
    }
    disk::SetDiskLogSink(nullptr);
}

TEST_F(FormatTest, TheSystemFormatterRetriesFourTimesAndTheLastMessageDecides)
{
    PartitionedDisk(4ULL << 30, 512);
    DriveLayoutInfo info{};
    AnalyzeDriveLayout(0x81, &info);
    FakeFormatLibrary library;

    // The one script answers all four attempts with command 6.
    library.SetScripts({{{6, FALSE}}});
    EXPECT_FALSE(FormatWithFmifs(0x81, &info, 1 << 20, "NTFS", "Osvin重装", kFormatQuick));
    EXPECT_EQ(library.Calls().size(), 4u);
    // The fourth failure is followed by a pause too, so there are four and not three.
    EXPECT_EQ(pauses_, (std::vector<DWORD>{5000, 5000, 5000, 5000}));
    EXPECT_EQ(CountLogged("Access denied"), 4);
    EXPECT_FALSE(Logged("Format completed."));

    // An error, then the done message with success: the attempt counts.
    pauses_.clear();
    FakeFormatLibrary second;
    // The first attempt fails with command 8. The second reports command 6 and then command 11
    // with TRUE, which overrides the error, so no third attempt is made.
    second.SetScripts({{{8, FALSE}}, {{0, 0}, {6, FALSE}, {11, TRUE}}});
    ASSERT_TRUE(FormatWithFmifs(0x81, &info, 1 << 20, "NTFS", "Osvin重装", kFormatQuick | kFormatCompress));
    ASSERT_EQ(second.Calls().size(), 2u);
    EXPECT_EQ(pauses_, (std::vector<DWORD>{5000}));
    EXPECT_TRUE(Logged("Access denied"));
    const FormatExCall call = second.Calls().back();
    std::string expectedVolume = vds_.VolumeName(1, 1 << 20);
    // The volume name ends in a backslash. The format call gets it without, while the compression
    // call gets it with the backslash put back.
    expectedVolume.pop_back();
    EXPECT_EQ(call.volume, std::wstring(expectedVolume.begin(), expectedVolume.end()));
    EXPECT_EQ(call.fileSystem, L"NTFS");
    EXPECT_EQ(call.label, L"Osvin重装");
    EXPECT_TRUE(call.quick);
    EXPECT_EQ(call.clusterSize, 32768u);
    EXPECT_EQ(call.mediaType, info.mediaType);
    EXPECT_EQ(second.CompressedVolumes(), std::vector<std::wstring>{call.volume + L"\\"});
    EXPECT_TRUE(Logged("Enabled NTFS compression"));
    EXPECT_TRUE(Logged("Quick format was selected"));
    EXPECT_TRUE(Logged("Format completed."));
    EXPECT_EQ(memcmp(image().Read(1 << 20, 8).data(), FakeFormatLibrary::kMarker, 8), 0);
}

TEST_F(FormatTest, AMissingFormatLibraryIsTheProgramsRuntimeError)
{
    PartitionedDisk(4ULL << 30, 512);
    DriveLayoutInfo info{};
    AnalyzeDriveLayout(0x81, &info);
    disk::SetFormatLibrary(nullptr);  // the system's: Wine has no fmifs
    // A missing library throws, unlike a failed format, which returns false. FAIL covers the case
    // where the call returns at all.
    try {
        FormatWithFmifs(0x81, &info, 1 << 20, "FAT", "OsvinPE", kFormatQuick);
        FAIL() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()).rfind("Unable to locate FormatEx() in 'fmifs.dll': [0x", 0), 0u) << e.what();
    }
    // A partition without a volume fails before the library is asked for.
    EXPECT_FALSE(FormatWithFmifs(0x81, &info, 3 << 20, "FAT", "OsvinPE", kFormatQuick));
    // The system's library is still selected, so asking for it would throw again. The false return
    // with this line shows that the volume name is looked up first.
    EXPECT_TRUE(LoggedContaining("Could not read volume name ("));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_GEN_FAILURE));
}

}  // namespace
}  // namespace disktest
