// The format dialog's drive preparation on virtual sticks: the layouts it
// makes, the drive it refuses to touch, the failures it reports and the
// text it animates. The stick hangs in a device tree as the scan sees it.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "disk/BootRecords.h"
#include "tests/uikit/dialog/DialogTestEnv.h"
#include "tests/disk/DiskTestSupport.h"
#include "tests/disk/FakeFormatLibrary.h"
#include "UI/dialogs/FormatTipDlg.h"
#include "disk/Formatting.h"
#include "app/Log.h"
#include "tests/fakes/TestScratch.h"
#include "tests/disk/StickFixture.h"
#include "tests/disk/VirtualDeviceTree.h"
#include "disk/Volumes.h"

namespace disktest {
namespace {

// 4 GiB, or 4294967296 bytes, which needs the 64-bit constant. The tests that carry a preparation
// through use this size; those that expect it to stop at the start make do with 64 MiB.
constexpr uint64_t kStick = 4ULL << 30;

std::vector<uint8_t> SbrFile(size_t size)
{
    // Byte i is i * 7 + 3 cut to eight bits: 3, 10, 17 and so on, with 255 at 36 followed by 6. As
    // 7 is odd, the run repeats only after 256 bytes, so a smaller shift shows in a comparison.
    std::vector<uint8_t> data(size);
    for (size_t i = 0; i < size; ++i) data[i] = static_cast<uint8_t>(i * 7 + 3);
    return data;
}

// Starts each test with a fixed drive C:, a valid ovmbr.dat in the current directory and an empty
// device tree in force. No stick is there until a test plugs one.
class FormatTipDlgTest : public DiskFixture {
protected:
    void SetUp() override
    {
        dlg_test::App();
        DiskFixture::SetUp();
        disk::Timings().settleBeforeDataFormatMs = 0;
        disk::Timings().settleBeforePeFormatMs = 0;
        disk::Timings().settleBeforeRemountMs = 0;
        // Records the wait instead of sleeping. The hook holds this fixture, so TearDown has to
        // take it out again.
        disk::SetPauseHook([this](DWORD ms) { pauses_.push_back(ms); });
        GetCurrentDirectoryW(MAX_PATH, savedDir_);
        // Has to come before WriteSbr, which writes ovmbr.dat by its bare name into the current
        // directory.
        SetCurrentDirectoryW(scratch_.Path().c_str());
        WriteSbr(SbrFile(8192));
        vds_.AddFixedDrive({'C', "NTFS", 100ULL << 30, 50ULL << 30});
        // Only the devices are hung here, not a disk. The tree stays out of force until a test
        // switches to it, to play an id that becomes readable later.
        HangStick(readableTree_);
        treeScope_ = std::make_unique<ScopedDeviceTree>(&tree_);
    }
    void TearDown() override
    {
        treeScope_.reset();
        // Windows does not delete a directory that is a process's current one, so it is left
        // before scratch_ is destroyed.
        SetCurrentDirectoryW(savedDir_);
        disk::SetPauseHook(nullptr);
        DiskFixture::TearDown();
    }

    // Replaces the file's whole content, so a shorter file can follow a longer one.
    void WriteSbr(const std::vector<uint8_t>& data)
    {
        // Binary mode matters: the pattern's second byte is 10, a line feed, which text mode would
        // write as two bytes and so shift the rest.
        std::ofstream f("ovmbr.dat", std::ios::binary);
        f.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
    }

    // Disk 1: a stick under a hub port, as the scan finds it.
    void PlugStick(uint64_t size, uint32_t sectorSize, VirtualDeviceTree& tree,
                   const std::string& serial = "0123456789AB", bool idReadable = true)
    {
        // The image stays in images_ until the test ends, as the virtual disk works on its path.
        // options_ keeps describing the stick plugged last; tests copy it and change one or two
        // fields to make a different stick.
        images_.push_back(std::make_unique<TempImage>(size));
        options_.imagePath = images_.back()->path();
        options_.sectorSize = sectorSize;
        options_.serial = serial;
        disktest::PlugStick(vds_, tree, 1, options_, idReadable);
    }

    // The drive as the user chose it: the scan's record.
    RemovableDriveInfo Chosen()
    {
        // Reads the device tree in force, so a test's ScopedDeviceTree has to be set up first. A
        // function that returns a value cannot use ASSERT, so a failed scan is reported and an
        // empty record returned.
        std::vector<RemovableDriveInfo> drives;
        EXPECT_TRUE(EnumRemovableDrives(drives));
        EXPECT_EQ(drives.size(), 1u);
        return drives.empty() ? RemovableDriveInfo{} : drives[0];
    }

    // A finished preparation gives end 1 and result 0; a failed one gives end 2 and the code of
    // the failure. A letter that was not given is kNoLetter.
    struct Run {
        INT_PTR end;
        int result;
        char pe, data;
    };
    // Runs the dialog to its end with no user input. The major version is injected because it
    // helps choose the layout, which must not depend on the machine running the tests.
    Run Prepare(const RemovableDriveInfo& drive, bool single, bool ntfs, int major)
    {
        FormatTipDlg dlg(drive, single, ntfs, 0);
        dlg.SetOsMajorVersionSource([major] { return major; });
        const INT_PTR end = dlg.DoModal(nullptr);
        return {end, dlg.ResultCode(), dlg.PeLetter(), dlg.DataLetter()};
    }

    static uint32_t Le32(const std::vector<uint8_t>& b, size_t at)
    {
        // The bytes 00 08 00 00 give 2048. The top byte is widened to unsigned before its shift,
        // as 0x80 and above would not fit a signed int.
        return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
    }

    ov_test::ScratchDir scratch_{L"formatdlg"};
    wchar_t savedDir_[MAX_PATH] = {};
    VirtualDeviceTree tree_;
    // The stick's devices with an id that reads.
    VirtualDeviceTree readableTree_;
    // Held by pointer because it has to begin in SetUp, after the tree is ready, and end in
    // TearDown. Scopes opened inside a test put another tree in force over it.
    std::unique_ptr<ScopedDeviceTree> treeScope_;
    VirtualDiskOptions options_;
    // The length in milliseconds of each wait asked for, in order.
    std::vector<DWORD> pauses_;
};

TEST_F(FormatTipDlgTest, PreparesEachLayoutOnBothSectorSizes)
{
    // One partition comes out only when it is asked for on version 6 without NTFS. Version 10 or
    // NTFS turns the same request into WinPE plus data. Type 0x0C is FAT32 addressed by sector
    // number, 0x07 is NTFS.
    const struct {
        const char* what;
        uint32_t sectorSize;
        bool single, ntfs;
        int major;
        size_t partitions;
        uint8_t dataType;
    } cases[] = {
        {"single, 512", 512, true, false, 6, 1, 0x0C},
        {"single, 4096", 4096, true, false, 6, 1, 0x0C},
        {"single asked on Windows 10", 512, true, false, 10, 2, 0x0C},
        {"WinPE + data, 4096", 4096, false, false, 6, 2, 0x0C},
        {"NTFS asked", 512, true, true, 6, 2, 0x07},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Frees number 1 for this case's stick, which replaces the one the previous case prepared.
        vds_.RemoveDisk(1);
        VirtualDeviceTree tree;
        PlugStick(kStick, c.sectorSize, tree);
        ScopedDeviceTree scope(&tree);
        FakeFormatLibrary fmifs;
        // Stays valid when images_ grows, since the vector holds pointers to the images and not
        // the images themselves.
        TempImage& img = *images_.back();
        // The stick as the user saw it had E:, and now has G: (the same drive).
        RemovableDriveInfo drive = Chosen();
        drive.driveLetters = {'E'};

        const Run run = Prepare(drive, c.single, c.ntfs, c.major);
        ASSERT_EQ(run.end, 1) << LogText();
        EXPECT_EQ(run.result, 0);

        // 8192 bytes are sixteen sectors of 512 or two of 4096, the whole length of ovmbr.dat.
        const std::vector<uint8_t> head = img.Read(0, 8192);
        EXPECT_EQ(memcmp(head.data(), kProductMbrCode, kProductMbrCodeSize), 0);
        // The signature cannot have come from ovmbr.dat: the pattern has 0xF5 at 510 and 0xFC at
        // 511.
        EXPECT_EQ(head[510], 0x55);
        EXPECT_EQ(head[511], 0xAA);
        const std::vector<uint8_t> sbr = SbrFile(8192);
        // Compared from byte 512 on, because the first 512 bytes hold the boot code, the partition
        // table and the signature instead of the file's bytes.
        EXPECT_TRUE(std::equal(head.begin() + 512, head.end(), sbr.begin() + 512));
        std::vector<uint8_t> s0 = img.Read(0, 512);
        size_t used = 0;
        // The table has four entries of 16 bytes from offset 446 and ends at 510. The type byte is
        // the fifth of an entry, and zero marks an unused one.
        for (int i = 0; i < 4; ++i) used += s0[446 + 16 * i + 4] != 0;
        ASSERT_EQ(used, c.partitions);
        // The data partition comes last: entry 0 when it is alone, entry 1 behind WinPE.
        const size_t dataSlot = c.partitions - 1;
        EXPECT_EQ(s0[446 + 16 * dataSlot + 4], c.dataType);
        // The entry gives its start in the drive's own sectors. A start of 2048 is byte 1048576
        // with 512-byte sectors but 8388608 with 4096-byte ones.
        const uint64_t dataOffset = uint64_t(Le32(s0, 446 + 16 * dataSlot + 8)) * c.sectorSize;
        const std::vector<uint8_t> dataBoot = img.Read(dataOffset, 512);
        const std::vector<FormatExCall> calls = fmifs.Calls();
        if (c.partitions == 1) {
            // FAT32 keeps its type text at offset 82 of the boot sector, FAT16 at 54.
            EXPECT_EQ(memcmp(&dataBoot[82], "FAT32   ", 8), 0);
            EXPECT_EQ(vds_.VolumeLabel(1, dataOffset), L"U盘");
            // FAT32 volumes are written without the format library, so the single layout never
            // calls it.
            EXPECT_TRUE(calls.empty());
            EXPECT_NE(run.data, FormatTipDlg::kNoLetter);
            // The one volume serves both purposes, so both letters are the same.
            EXPECT_EQ(run.pe, run.data);
        } else {
            EXPECT_EQ(s0[446 + 4], 0xEF);
            const uint64_t peOffset = uint64_t(Le32(s0, 446 + 8)) * c.sectorSize;
            // fmifs' FAT: FAT16 in the asked clusters, labelled in the boot
            // sector and on the volume.
            const std::vector<uint8_t> peBoot = img.Read(peOffset, 512);
            EXPECT_EQ(memcmp(&peBoot[54], "FAT16   ", 8), 0);
            // The boot sector holds the label in capitals, padded with spaces to eleven
            // characters, while the volume reports it as it was given.
            EXPECT_EQ(memcmp(&peBoot[43], "OSVINPE    ", 11), 0);
            EXPECT_EQ(peBoot[11] | peBoot[12] << 8, static_cast<int>(c.sectorSize));
            // The cluster size in bytes is the same on both drives: 64 sectors of 512 or 8 of
            // 4096.
            EXPECT_EQ(peBoot[13] * c.sectorSize, 32768u);
            EXPECT_EQ(vds_.VolumeLabel(1, peOffset), L"OsvinPE");
            ASSERT_GE(calls.size(), 1u);
            EXPECT_EQ(calls[0].fileSystem, L"FAT");
            EXPECT_EQ(calls[0].label, L"OsvinPE");
            EXPECT_TRUE(calls[0].quick);
            if (c.ntfs) {
                // Stops the test here if the second call is missing, as the next lines index it.
                ASSERT_EQ(calls.size(), 2u);
                EXPECT_EQ(calls[1].fileSystem, L"NTFS");
                EXPECT_EQ(calls[1].label, L"Osvin重装");
            } else {
                EXPECT_EQ(calls.size(), 1u);
                EXPECT_EQ(memcmp(&dataBoot[82], "FAT32   ", 8), 0);
                EXPECT_EQ(vds_.VolumeLabel(1, dataOffset), L"Osvin重装");
            }
            EXPECT_NE(run.pe, FormatTipDlg::kNoLetter);
            EXPECT_NE(run.data, FormatTipDlg::kNoLetter);
            EXPECT_NE(run.pe, run.data);
        }
        // The letters given back are the drive's.
        char letters[27];
        // Drives are numbered from 0x80, so disk 1 is 0x81. The buffer takes 26 letters and the
        // terminator.
        ASSERT_TRUE(GetDiskDriveLetters(0x81, letters));
        EXPECT_NE(strchr(letters, run.data), nullptr);
        // The waits were asked for, none slept.
        EXPECT_FALSE(pauses_.empty());
        // Cleared so that the next case cannot pass on this one's waits or show its log.
        pauses_.clear();
        log_.clear();
    }
}

TEST_F(FormatTipDlgTest, ADriveThatIsNotTheChosenOneIsLeftAloneWith55)
{
    // Each change happens between the choice and the preparation. The first three cases have a
    // readable id; in the last two the chosen record has none, so the serial has to tell the
    // sticks apart.
    const struct {
        const char* what;
        bool idReadable;
        std::function<void()> change;
    } cases[] = {
        {"unplugged", true, [this] { vds_.RemoveDisk(1); }},
        {"another instance id at the index", true,
         [this] {
             VirtualDiskOptions o = options_;
             o.instanceId = "USBSTOR\\DISK&VEN_OTHER&PROD_STICK&REV_1.00\\99&0";
             vds_.ReplaceDisk(1, o);
         }},
        {"another size at the index", true,
         [this] {
             // 96 MiB against the chosen 64 MiB. The other options are copied, so id and serial
             // still match and size alone gives the difference away.
             images_.push_back(std::make_unique<TempImage>(96u << 20));
             VirtualDiskOptions o = options_;
             o.imagePath = images_.back()->path();
             vds_.RemoveDisk(1);
             vds_.AddDisk(1, o);
         }},
        {"no readable id, another serial", false,
         [this] {
             VirtualDiskOptions o = options_;
             o.serial = "FFFFFFFFFFFF";
             vds_.ReplaceDisk(1, o);
         }},
        {"no readable id when chosen, read now, another serial", false,
         [this] {
             VirtualDiskOptions o = options_;
             o.serial = "FFFFFFFFFFFF";
             vds_.ReplaceDisk(1, o);
             // From here the scan finds a readable id at the index, but the chosen record has none
             // to compare it with. A newly readable id must not be taken for a match.
             disk::SetDeviceTree(&readableTree_);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        vds_.RemoveDisk(1);
        VirtualDeviceTree tree;
        PlugStick(64u << 20, 512, tree, "0123456789AB", c.idReadable);
        ScopedDeviceTree scope(&tree);
        TempImage& img = *images_.back();
        std::vector<uint8_t> old(64u << 20);
        // Marks each 4096-byte block with the low byte of its number, so that the comparison of
        // the whole image below has content to lose: block 1 starts with 1, block 255 with 255,
        // block 256 with 0 again.
        for (size_t i = 0; i < old.size(); i += 4096) old[i] = static_cast<uint8_t>(i >> 12);
        img.Write(0, old.data(), old.size());
        const RemovableDriveInfo drive = Chosen();
        c.change();
        // Taken after the change and after the image was filled, so any difference comes from the
        // preparation alone.
        const int writesBefore = vds_.WriteCount();

        const Run run = Prepare(drive, false, false, 10);
        EXPECT_EQ(run.end, 2);
        EXPECT_EQ(run.result, 55);
        EXPECT_EQ(vds_.WriteCount(), writesBefore);
        EXPECT_EQ(img.ReadAll(), old);
        EXPECT_EQ(run.pe, FormatTipDlg::kNoLetter);
    }
}

// The list could not read the stick's instance id when the user chose it;
// by the time it is prepared the id reads: the same stick by its index,
// size and texts, prepared as any other.
TEST_F(FormatTipDlgTest, AStickChosenWhileItsIdWasUnreadableIsPreparedOnceItReads)
{
    vds_.RemoveDisk(1);
    VirtualDeviceTree unreadable;
    PlugStick(kStick, 512, unreadable, "0123456789AB", false);
    // Declared outside the block because the record has to outlast the tree it was read from.
    RemovableDriveInfo drive;
    {
        ScopedDeviceTree scope(&unreadable);
        drive = Chosen();
    }
    // The test means something only if the id really was unreadable at the choice.
    ASSERT_EQ(drive.deviceInstanceId, kInstanceIdUnavailable);
    // The same stick with the same serial, now seen through the tree whose id reads. With another
    // serial the same situation is refused, as the test before this one shows.
    ScopedDeviceTree scope(&readableTree_);
    FakeFormatLibrary fmifs;
    const Run run = Prepare(drive, false, false, 10);
    EXPECT_EQ(run.end, 1) << LogText();
    EXPECT_EQ(run.result, 0);
    EXPECT_FALSE(LoggedContaining("is no longer the disk that was analysed"));
    const std::vector<uint8_t> head = images_.back()->Read(0, 512);
    EXPECT_EQ(memcmp(head.data(), kProductMbrCode, kProductMbrCodeSize), 0);
}

TEST_F(FormatTipDlgTest, ADiskSwappedWhileTheSystemFormatterRunsGetsNoFurtherWrite)
{
    PlugStick(kStick, 512, tree_);
    FakeFormatLibrary fmifs;
    int writesAtSwap = -1;
    // Runs inside the fake's FormatEx, before it writes the volume, so the swap falls between the
    // check before the format and whatever follows it. The newcomer has the same image and size;
    // only serial and instance id differ.
    fmifs.DuringFormat([&](const FormatExCall&) {
        VirtualDiskOptions o = options_;
        o.serial = "SWAPPED00000";
        o.instanceId = "USBSTOR\\DISK&VEN_OTHER&PROD_X&REV_1.00\\SWAPPED&0";
        vds_.ReplaceDisk(1, o);
        // Read after the replacement, so the baseline already belongs to the disk that came.
        writesAtSwap = vds_.WriteCount(1);
    });
    const Run run = Prepare(Chosen(), false, false, 10);
    EXPECT_EQ(run.end, 2);
    EXPECT_EQ(run.result, 55);
    // Only the fake formatter's one write of the new file system followed the swap.
    EXPECT_EQ(vds_.WriteCount(1), writesAtSwap + 1);
    EXPECT_TRUE(LoggedContaining("is no longer the disk that was analysed"));
}

// Another stick takes the pulled one's number between two writes of the
// preparation, while the task holds its handles: those handles are dead, so
// the preparation fails and the stick that came writes nothing at all.
TEST_F(FormatTipDlgTest, AStickSwappedBetweenTwoWritesOfThePreparationGetsNoWrite)
{
    // The writes of one whole preparation, counted on a stick of its own.
    int allWrites = 0;
    {
        PlugStick(kStick, 512, tree_);
        FakeFormatLibrary fmifs;
        const int before = vds_.WriteCount();
        // Has to succeed, or allWrites would count only part of a preparation.
        ASSERT_EQ(Prepare(Chosen(), false, false, 10).end, 1) << LogText();
        allWrites = vds_.WriteCount() - before;
    }
    // With at least four writes, each swap point below falls before the last one.
    ASSERT_GT(allWrites, 3);
    // With 20 writes the swaps come after writes 1, 2, 10 and 19. The last leaves a single write
    // that has to be refused.
    for (const int after : {1, 2, allWrites / 2, allWrites - 1}) {
        SCOPED_TRACE("swapped after write " + std::to_string(after) + " of " + std::to_string(allWrites));
        vds_.RemoveDisk(1);
        VirtualDeviceTree tree;
        PlugStick(kStick, 512, tree);
        ScopedDeviceTree scope(&tree);
        FakeFormatLibrary fmifs;
        const RemovableDriveInfo drive = Chosen();
        TempImage other(kStick, L"oth");
        std::vector<uint8_t> old(1 << 20);
        // Puts a nonzero byte at the start of each 512-byte sector: 1, 1, 3, 3, 5 and so on. The
        // set low bit keeps it nonzero where the number wraps, so a sector wiped to zeros shows.
        for (size_t i = 0; i < old.size(); i += 512) old[i] = static_cast<uint8_t>(i >> 9 | 1);
        other.Write(0, old.data(), old.size());
        int seen = 0;
        // Arms itself again after each write until the chosen one. For a swap after write 2, the
        // first write raises seen to 1 and arms the hook again; the second raises it to 2 and
        // swaps the sticks.
        std::function<void()> count = [&] {
            if (++seen < after) return vds_.AfterNextWrite(count);
            VirtualDiskOptions o = options_;
            o.imagePath = other.path();
            o.serial = "SWAPPED00001";
            o.instanceId = "USBSTOR\\DISK&VEN_OTHER&PROD_X&REV_1.00\\SWAPPED00001&0";
            // Removed and added as a new disk rather than replaced in place, which ends the life
            // of the handles the task has open.
            vds_.RemoveDisk(1);
            vds_.AddDisk(1, o);
        };
        vds_.AfterNextWrite(count);
        log_.clear();

        const Run run = Prepare(drive, false, false, 10);
        // Proves that the swap took place, so that the checks below are not met by a run that
        // failed earlier.
        EXPECT_EQ(seen, after);
        EXPECT_EQ(run.end, 2) << LogText();
        // Which step meets the dead handles depends on the swap point, so only a nonzero code is
        // asked for.
        EXPECT_NE(run.result, 0);
        EXPECT_EQ(vds_.WriteCount(1), 0) << LogText();
        EXPECT_EQ(other.Read(0, old.size()), old);
        EXPECT_EQ(run.pe, FormatTipDlg::kNoLetter);
        EXPECT_EQ(run.data, FormatTipDlg::kNoLetter);
        // The hook refers to locals of this loop step, so it must not stay armed after them.
        vds_.AfterNextWrite(nullptr);
    }
}

TEST_F(FormatTipDlgTest, FailuresAfterTheWipeEndWithTheStepsCode)
{
    // Each fault is arranged after the stick was chosen and the fake library installed. A file one
    // byte short of 8192 already counts as too short.
    const struct {
        const char* what;
        std::function<void()> arrange;
        bool single;
        int result;
        bool formatted;  // the data partition got its file system first
    } cases[] = {
        {"no ovmbr.dat", [this] { DeleteFileW(L"ovmbr.dat"); }, true, ERROR_FILE_NOT_FOUND, true},
        {"short ovmbr.dat", [this] { WriteSbr(SbrFile(8191)); }, false, 234, true},
        {"no free letter",
         [this] {
             // Takes every letter from C to Z, so the prepared volumes cannot be mounted.
             for (char l = 'C'; l <= 'Z'; ++l) vds_.AddFixedDrive({l, "NTFS", 1 << 30, 1 << 20});
         },
         true, 1117, true},
        {"no format library (an exception)", [this] { disk::SetFormatLibrary(nullptr); }, false, 31, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        vds_.RemoveDisk(1);
        VirtualDeviceTree tree;
        PlugStick(kStick, 512, tree);
        ScopedDeviceTree scope(&tree);
        // Puts back the file that an earlier case deleted or cut short.
        WriteSbr(SbrFile(8192));
        FakeFormatLibrary fmifs;
        const RemovableDriveInfo drive = Chosen();
        c.arrange();
        const Run run = Prepare(drive, c.single, false, 6);
        EXPECT_EQ(run.end, 2);
        EXPECT_EQ(run.result, c.result) << LogText();
        std::vector<uint8_t> s0 = images_.back()->Read(0, 512);
        // The start is read from offset 454 for a lone data partition and from 470 for one behind
        // WinPE. The factor is 512 because these sticks use 512-byte sectors.
        const uint64_t dataOffset = uint64_t(Le32(s0, 446 + 16 * (c.single ? 0 : 1) + 8)) * 512;
        const std::vector<uint8_t> boot = images_.back()->Read(dataOffset, 512);
        // Compares two truths, so it also fails when the data partition has a file system although
        // the run should have ended before that.
        EXPECT_EQ(memcmp(&boot[82], "FAT32   ", 8) == 0, c.formatted);
    }
}

TEST_F(FormatTipDlgTest, TheRemountGivesEachVolumeTheNextFreeLetterAndTheFirstFailedMountEndsWith1117)
{
    // With C to F taken, WinPE gets G and data H. With only Z left, WinPE gets it and keeps it
    // although the run then ends with 1117 over the data volume.
    const struct {
        const char* what;
        bool single;
        char lastTaken;  // the fixed drives take C to this letter
        int result;
        char pe, data;
    } cases[] = {
        {"both layouts' letters, WinPE first", false, 'F', 0, 'G', 'H'},
        {"the only volume of the single layout", true, 'F', 0, 'G', 'G'},
        {"one letter left: WinPE gets it, the data volume none", false, 'Y', 1117, 'Z', FormatTipDlg::kNoLetter},
        {"no letter left", false, 'Z', 1117, FormatTipDlg::kNoLetter, FormatTipDlg::kNoLetter},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        vds_.RemoveDisk(1);
        // A disk system for each case, because the fixed drives set which letters are free and
        // must not pile up from case to case. The stick is plugged here by hand, since the
        // fixture's own PlugStick uses vds_.
        VirtualDiskSystem disks;
        ScopedDiskSystem diskScope(&disks);
        for (char l = 'C'; l <= c.lastTaken; ++l) disks.AddFixedDrive({l, "NTFS", 1 << 30, 1 << 20});
        VirtualDeviceTree tree;
        images_.push_back(std::make_unique<TempImage>(kStick));
        options_.imagePath = images_.back()->path();
        options_.sectorSize = 512;
        disktest::PlugStick(disks, tree, 1, options_);
        ScopedDeviceTree scope(&tree);
        FakeFormatLibrary fmifs;
        const Run run = Prepare(Chosen(), c.single, false, 6);
        EXPECT_EQ(run.end, c.result == 0 ? 1 : 2);
        EXPECT_EQ(run.result, c.result) << LogText();
        EXPECT_EQ(run.pe, c.pe);
        EXPECT_EQ(run.data, c.data);
        char letters[27];
        ASSERT_TRUE(GetDiskDriveLetters(0x81, letters));
        // No letter gives an empty text, the single layout or a missing data letter gives one
        // letter, and otherwise WinPE's comes before the data volume's, as in GH.
        const std::string expected = c.pe == FormatTipDlg::kNoLetter ? ""
            : c.data == FormatTipDlg::kNoLetter || c.single          ? std::string(1, c.pe)
                                                                     : std::string{c.pe, c.data};
        EXPECT_EQ(letters, expected);
    }
}

TEST_F(FormatTipDlgTest, TheTipNamesTheDriveAndCyclesItsDotsOnTimer57)
{
    PlugStick(64u << 20, 512, tree_);
    RemovableDriveInfo drive = Chosen();
    // One letter in lower case, as the tip has to show both in capitals.
    drive.driveLetters = {'e', 'F'};
    // Shown as 14.45GB, since 15516827648 / 1073741824 is about 14.451. The plugged stick has 64
    // MiB, so the size check ends the task with 55 and nothing is formatted.
    drive.diskSizeBytes = 15516827648ULL;  // no longer this drive: the task ends at once
    FormatTipDlg dlg(drive, false, false, 0);
    std::vector<SOUI::SStringW> texts;
    int barHeight = 0;
    bool barCentred = false, textInside = false;
    // Kept so that the replacement can call it first; the tip's text and layout are there to look
    // at only after it ran.
    const auto init = dlg.m_dialog.m_onInit;
    dlg.m_dialog.m_onInit = [&](SOUI::SDlgBase* d, HWND f, LPARAM l) {
        const int rc = init(d, f, l);
        SOUI::SWindow* tip = d->FindChildByName(L"text_show_tip");
        if (!tip) return rc;
        // The bar: 36 high, centred in the window, the text inside it.
        d->UpdateLayout();
        const SOUI::CRect bar = tip->GetParent()->GetWindowRect(), text = tip->GetWindowRect();
        const SOUI::CRect root = d->GetRoot()->GetWindowRect();
        barHeight = bar.Height();
        // The sums of opposite edges are twice the centres, so a difference of 2 allows one pixel
        // off centre.
        barCentred = abs((bar.left + bar.right) - (root.left + root.right)) <= 2 &&
            abs((bar.top + bar.bottom) - (root.top + root.bottom)) <= 2;
        textInside = text.left == bar.left + 12 && text.top == bar.top + 10 && text.right <= bar.right;
        texts.push_back(tip->GetWindowText());
        // Timer messages are sent straight to the dialog, so the test does not wait for real
        // ticks. Id 58 stands between the others to show that only 57 moves the dots.
        for (UINT_PTR id : {UINT_PTR(57), UINT_PTR(58), UINT_PTR(57), UINT_PTR(57)}) {
            d->SendMessage(WM_TIMER, id);
            texts.push_back(tip->GetWindowText());
        }
        return rc;
    };
    EXPECT_EQ(dlg.DoModal(nullptr), 2);
    EXPECT_EQ(dlg.ResultCode(), 55);
    const std::wstring base = L"正在格式化U盘[E:F:14.45GB]，请勿移动U盘设备";
    // One dot at the start, two after 57, still two after 58, three after the next 57, then back
    // to one.
    const std::vector<SOUI::SStringW> expected = {(base + L".").c_str(), (base + L"..").c_str(), (base + L"..").c_str(),
                                                  (base + L"...").c_str(), (base + L".").c_str()};
    EXPECT_EQ(texts, expected);
    EXPECT_EQ(barHeight, 36);
    EXPECT_TRUE(barCentred);
    EXPECT_TRUE(textInside);
}

TEST_F(FormatTipDlgTest, TheFileLogIsFramedByTheBeginAndEndLines)
{
    const std::wstring folder = scratch_.Join(L"logs");
    // The folder has to be set before the logger is opened in it.
    SetLogDirectory(folder);
    ASSERT_TRUE(InitFileLogger(L"format.log"));
    PlugStick(64u << 20, 512, tree_);
    RemovableDriveInfo drive = Chosen();
    // Pulled after the choice, so the run ends early and has the missing device to report.
    vds_.RemoveDisk(1);
    EXPECT_EQ(Prepare(drive, false, false, 10).end, 2);
    // Lines may still be buffered, so they are written out before the file is read.
    FlushDefaultLogger();
    std::vector<std::string> lines;
    FILE* f = _wfopen((folder + L"\\format.log").c_str(), L"rb");
    ASSERT_NE(f, nullptr);
    char buffer[4096];
    while (fgets(buffer, sizeof(buffer), f)) lines.push_back(buffer);
    fclose(f);
    ASSERT_GE(lines.size(), 3u);
    // The line count stands for not found; the last begin line wins, and the check below ends the
    // test if there is none.
    size_t begin = lines.size();
    for (size_t i = 0; i < lines.size(); ++i)
        if (lines[i].find("===BEGIN=== 进入格式化弹窗 ===BEGIN===") != std::string::npos) begin = i;
    ASSERT_LT(begin, lines.size());
    EXPECT_NE(lines[begin + 1].find("正在对设备进行一系列操作，设备：64.00MB | OVTEST Stick USB Device"),
              std::string::npos);
    // The end line has to be the last in the file, so nothing of the run may be logged after it.
    EXPECT_NE(lines.back().find("===END=== 格式化弹窗结束 ===END==="), std::string::npos);
    bool notFound = false;
    // Searched from the begin line on, and both the level and the text have to be on one line.
    for (size_t i = begin; i < lines.size(); ++i)
        if (lines[i].find("[error]") != std::string::npos &&
            lines[i].find("无法找到该设备：64.00MB") != std::string::npos)
            notFound = true;
    EXPECT_TRUE(notFound);
}

}  // namespace
}  // namespace disktest
