/*
 * Checks the probes that identify a computer: machine code, Apple hardware, memory and processor
 * figures, partition style and drive size. MakeMachineCode and IsAppleHardware get fixed input,
 * while GetMachineCode, IsAppleMac and the processor probes run on the real computer and are held
 * to looser facts. The disk probes read images built by the test, which ties a drive letter to a
 * byte offset on a disk and then asks about that letter.
 */
#include <windows.h>

#include <gtest/gtest.h>
#include <intrin.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

#include "tests/app/TestTempDir.h"
#include "BLL/probes/BLLUtil.h"
#include "base/Com.h"
#include "tests/disk/DiskTestSupport.h"
#include "BLL/probes/HardwareProbes.h"
#include "tests/disk/ImageBuilders.h"
#include "disk/GptTypes.h"
#include "app/Log.h"
#include "BLL/probes/MachineCode.h"
#include "disk/DiskHandle.h"

using namespace disktest;

namespace {

constexpr uint64_t kMiB = 1 << 20;

// Four groups of eight lower-case hex digits with three hyphens, 35 characters in all; upper-case
// digits do not match.
bool LooksLikeMachineCode(const std::wstring& code)
{
    return std::regex_match(code, std::wregex(L"^[0-9a-f]{8}-[0-9a-f]{8}-[0-9a-f]{8}-[0-9a-f]{8}$"));
}

TEST(MachineCode, ComesFromTheCpuSignatureAndTheDiskSerial)
{
    const struct {
        uint32_t edx, eax;
        const wchar_t* serial;
        const wchar_t* code;
    } rows[] = {
        {0xBFEBFBFF, 0x000306A9, L"WD-WCC4N0123456", L"cc2c2236-5e4aae92-4c284e04-11f3adf4"},
        {0xBFEBFBFF, 0x000306A9, L"", L"607b93d4-843496c4-58c9dfd2-5b7e350e"},
        {0x178BFBFF, 0x00A20F10, L"S4EWNX0N123456A", L"02c13ece-347d16d6-94d0f9de-2740fe96"},
    };
    // The expected codes are fixed, so any change to the input order, the hashing or the
    // formatting fails here. The second row shows that an empty serial still gives a full code.
    for (const auto& r : rows) EXPECT_EQ(MakeMachineCode(r.edx, r.eax, r.serial), r.code) << r.serial;
}

TEST(MachineCode, IsComputedOnceAndHasTheServicesForm)
{
    const std::wstring first = GetMachineCode();
    EXPECT_TRUE(LooksLikeMachineCode(first)) << first;
    EXPECT_EQ(GetMachineCode(), first);
    // No readable disk here: the code still forms, from the processor alone.
    int regs[4];
    __cpuid(regs, 1);
    // After __cpuid, regs[0] holds EAX and regs[3] holds EDX, while MakeMachineCode takes EDX
    // first.
    EXPECT_EQ(first,
              MakeMachineCode(static_cast<uint32_t>(regs[3]), static_cast<uint32_t>(regs[0]), ReadSystemDiskSerial()));
}

TEST(AppleHardware, ManufacturerOrModelDecides)
{
    EXPECT_TRUE(IsAppleHardware({{L"Apple Inc.", L"Something"}}));
    EXPECT_TRUE(IsAppleHardware({{L"Foxconn", L"iMac18,3 board"}}));
    // Matching is case-sensitive: neither "macbook-like mac" nor "apple inc." counts.
    EXPECT_FALSE(IsAppleHardware({{L"LENOVO", L"macbook-like mac"}}));
    EXPECT_FALSE(IsAppleHardware({{L"apple inc.", L"PC"}}));
    EXPECT_FALSE(IsAppleHardware({}));
    EXPECT_TRUE(IsAppleHardware({{L"Dell", L"Optiplex"}, {L"", L"Mac mini"}}));
}

TEST(AppleHardware, WmiOfThisComputerIsNoMacAndAnApartmentThreadGetsFalse)
{
    EXPECT_FALSE(IsAppleMac());
    // Starts as true, so the final false can only come from the call on the thread. COM apartments
    // belong to a thread, hence a new one instead of changing the test's own.
    bool onSta = true;
    std::thread sta([&] {
        const base::ComInitialization com(COINIT_APARTMENTTHREADED);
        onSta = IsAppleMac();
    });
    sta.join();
    EXPECT_FALSE(onSta);
}

TEST(HardwareProbes, SmallProbes)
{
    EXPECT_EQ(FormatVolumeRootPath('D'), L"\\\\?\\D:");
    EXPECT_GT(GetTotalMemoryGiB(), 0.0);
    bool x64 = false;
    int cores = 0;
    // An unlikely starting value, to show that the probe wrote its result.
    unsigned mhz = 12345;
    GetCpuCoreInfo(x64, cores, mhz);
    EXPECT_TRUE(x64);
    EXPECT_GE(cores, 1);
    EXPECT_NE(mhz, 12345u);
    EXPECT_FALSE(disk::UniqueDiskHandle(OpenVolumeUtf8("Z:\\no\\such\\volume")));
    EXPECT_NE(GetLastError(), 0u);
}

class PartitionStyleTest : public DiskFixture {
protected:
    void SetUp() override
    {
        DiskFixture::SetUp();
        SetLogDirectory(temp_.str());
        InitFileLogger(kLogFileName);
    }
    std::string FileLog()
    {
        // Lines still buffered in the logger would be missing from the file, so flush before
        // reading.
        FlushDefaultLogger();
        std::ifstream in(std::filesystem::path(temp_ / kLogFileName), std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    TestTempDir temp_;
};

TEST_F(PartitionStyleTest, GptMbrAndMissingLetters)
{
    TempImage& gpt = MakeDisk(256 * kMiB, 512, false);
    const GUID id = {1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}};
    WriteGpt(gpt, 512, 256 * kMiB, id,
             {{kGptTypeEfiSystem, id, 2048, 206847, L"EFI"}, {kGptTypeMsBasicData, id, 206848, 400000, L"Windows"}});
    // The offset is the first sector times the sector size: 206848 * 512 = 105906176 bytes, where
    // the "Windows" partition starts.
    vds_.AssignLetter('C', 1, 206848ull * 512);
    TempImage& mbr = MakeDisk(64 * kMiB, 4096, false);
    WriteMbr(mbr, 9, {{0x07, 256, 8192, true}});
    vds_.AssignLetter('D', 2, 256ull * 4096);
    vds_.AddFixedDrive({'X', "NTFS", 1ull << 30, 1ull << 29});
    TempImage& raw = MakeDisk(64 * kMiB, 512, false);
    (void)raw;

    // The answers are 1 for GPT, 0 for MBR and 2 when the style cannot be found, as for the
    // unassigned letter Q or a failed layout query.
    EXPECT_EQ(BLLUtil::GetPartitionFromDiskLetter('C'), 1);
    EXPECT_EQ(BLLUtil::GetPartitionFromDiskLetter('D'), 0);
    EXPECT_EQ(BLLUtil::GetPartitionFromDiskLetter('Q'), 2);
    EXPECT_NE(FileLog().find("获取分区起始偏移量失败"), std::string::npos);
    vds_.FailControl(IOCTL_DISK_GET_DRIVE_LAYOUT_EX, ERROR_NOT_READY, 1);
    EXPECT_EQ(BLLUtil::GetPartitionFromDiskLetter('C'), 2);
    EXPECT_NE(FileLog().find("无法获取设备的分区信息"), std::string::npos);
}

TEST_F(PartitionStyleTest, DriveSizeOfFixedDrivesOnly)
{
    TempImage& img = MakeDisk(64 * kMiB, 512, true);
    WriteMbr(img, 9, {{0x07, 2048, 8192, true}});
    vds_.AssignLetter('E', 1, 2048ull * 512);
    vds_.AddFixedDrive({'C', "NTFS", 100ull << 30, 1ull << 30});
    EXPECT_EQ(GetDriveSizeGiB('C'), 100u);
    EXPECT_EQ(GetDriveSizeGiB('c'), 100u);
    EXPECT_EQ(GetDriveSizeGiB('E'), 0u);
    EXPECT_EQ(GetDriveSizeGiB('M'), 0u);
}

}  // namespace
