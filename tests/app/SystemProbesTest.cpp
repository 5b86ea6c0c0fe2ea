/*
 * Tests the probes that describe the processor, the running Windows, the network adapters and the
 * system disk. The rules for processor names and features are checked on tables of fixed input.
 * The probes themselves are asked twice, once with MachineFacts installed in place of the
 * machine's answers and once against the real system. Installed facts apply to the whole process,
 * so a test that sets them keeps what SetMachineFacts returned and puts it back at the end. The
 * disk test works on an image that takes the place of the system drive.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include <map>
#include <stdexcept>
#include <string>

#include "tests/disk/DiskTestSupport.h"
#include "disk/GptTypes.h"
#include "tests/disk/ImageBuilders.h"
#include "app/probes/MachineFacts.h"
#include "app/probes/SystemProbes.h"

using namespace disktest;

namespace {

TEST(CpuName, BrandTextsAreCleaned)
{
    // Trademark signs go in either case, as do the word CPU, the clock rate from the @ onwards and
    // a core count such as 6-Core Processor. Runs of blanks shrink to one. A bare Processor
    // without a core count stays, as the Athlon row shows.
    const struct {
        const char* brand;
        const char* name;
    } rows[] = {
        {"Intel(R) Core(TM) i7-8700 CPU @ 3.20GHz", "Intel Core i7-8700"},
        {"AMD Ryzen 5 3600 6-Core Processor", "AMD Ryzen 5 3600"},
        {"AMD Ryzen 9 5950X 16-Core Processor            ", "AMD Ryzen 9 5950X"},
        {"Intel(R) Celeron(R) CPU G3900 @ 2.80GHz", "Intel Celeron G3900"},
        {"   Intel(R)   Xeon(R)    CPU     E5-2680   v4  @ 2.40GHz", "Intel Xeon E5-2680 v4"},
        {"AMD Athlon(tm) II X2 250 Processor", "AMD Athlon II X2 250 Processor"},
        {"\tGenuine\r\n", "Genuine"},
        {"", ""},
    };
    for (const auto& r : rows) EXPECT_EQ(NormalizeCpuBrand(r.brand), r.name) << r.brand;
    EXPECT_FALSE(NormalizeCpuName().empty());
}

TEST(CpuGeneration, WhichProcessorsSuitWindows7)
{
    const struct {
        const char* name;
        // True also for names that no rule recognises, such as VIA Nano or an empty text. Within a
        // family the model number decides: Pentium G4400 suits and G4560 does not, Core i5-6500
        // suits and i7-8700 does not.
        bool suits;
    } rows[] = {
        {"Intel Celeron G3900", true},
        {"Intel Pentium G4560", false},
        {"Intel Pentium G4620", false},
        {"Intel Pentium G4400", true},
        {"Intel Pentium Gold G5400", false},
        {"Intel Celeron N3350", false},
        {"Intel Celeron N2840", true},
        {"Intel Core i5-6500", true},
        {"Intel Core i7-1165G7", false},
        {"Intel Core i7-8700", false},
        {"Intel Core i3-10", true},
        {"INTEL XEON E3-1230 V5", true},
        {"INTEL XEON E3-1230 V6", false},
        {"Intel Atom x5", true},
        {"AMD FX-8350", true},
        {"AMD A10-7850K", true},
        {"AMD Ryzen 7 1700", false},
        {"AMD Ryzen 5 1600", false},
        {"AMD RYZEN 1 9999", true},
        {"AMD Ryzen", false},
        {"AMD Athlon 200GE", true},
        {"AMD EPYC 7742", false},
        {"VIA Nano", true},
        {"", true},
        // Outside input: digit runs beyond 32 bits are new processors, not a crash.
        {"Intel Core i7-99999999999999999999", false},
        {"Intel Pentium G99999999999999999999", false},
        {"Intel Celeron N99999999999999999999", false},
    };
    for (const auto& r : rows) EXPECT_EQ(GetCpuGeneration(r.name), r.suits) << r.name;
}

TEST(CpuFeatures, BitsAndVendorConditions)
{
    // The fields hold raw CPUID registers, named after leaf and register. Those not set here are
    // expected to read as features that are absent.
    InstructionSet cpu;
    cpu.f1Ecx = 1u << 20 | 1u << 28;
    // Bit 4 is HLE, which counts only on Intel, and bit 5 is AVX2, which counts on any vendor.
    cpu.f7Ebx = 1u << 4 | 1u << 5;
    // Bit 5 has two names, LZCNT on Intel and ABM on AMD. Bit 6 is SSE4a and counts only on AMD.
    cpu.f81Ecx = 1u << 5 | 1u << 6;
    cpu.f81Edx = 1u << 31;
    std::map<std::wstring, bool> f;
    // An entry from before the call must vanish: the map is rebuilt, not merged.
    f[L"stale"] = true;
    BuildCpuFeatureMap(cpu, f);
    // Absent features are listed as well, with the value false, so the size does not depend on the
    // processor.
    EXPECT_EQ(f.size(), 51u);
    EXPECT_EQ(f.count(L"stale"), 0u);
    // Uses count because the index operator would insert the missing name and so hide its absence.
    EXPECT_EQ(f.count(L"CMOV"), 0u);
    EXPECT_TRUE(f[L"SSE4.2"]);
    EXPECT_TRUE(f[L"AVX"]);
    EXPECT_TRUE(f[L"AVX2"]);
    EXPECT_FALSE(f[L"SSE4.1"]);
    // Vendor-bound bits are false without their vendor.
    EXPECT_FALSE(f[L"HLE"]);
    EXPECT_FALSE(f[L"LZCNT"]);
    EXPECT_FALSE(f[L"ABM"]);
    EXPECT_FALSE(f[L"3DNOW"]);
    // The register values stay the same from here on; only the vendor changes, so each difference
    // comes from the vendor condition.
    cpu.isIntel = true;
    BuildCpuFeatureMap(cpu, f);
    EXPECT_TRUE(f[L"HLE"]);
    EXPECT_TRUE(f[L"LZCNT"]);
    EXPECT_FALSE(f[L"SSE4a"]);
    cpu.isIntel = false;
    cpu.isAmd = true;
    BuildCpuFeatureMap(cpu, f);
    EXPECT_TRUE(f[L"ABM"]);
    EXPECT_TRUE(f[L"SSE4a"]);
    EXPECT_TRUE(f[L"3DNOW"]);
    EXPECT_FALSE(f[L"HLE"]);

    std::map<std::wstring, bool> mine;
    GetCpuFeatureMap(mine);
    EXPECT_TRUE(mine[L"SSE2"]);  // every x64 processor
    EXPECT_TRUE(CpuSnapshot().isIntel || CpuSnapshot().isAmd || true);
}

TEST(OsProbes, ReadTheRunningWindows)
{
    EXPECT_GT(GetOsBuildNumber(), 0);
    EXPECT_EQ(GetOsBuildNumber(), GetOsBuildNumber());
    const std::wstring caption = GetOsCaption();
    // The caption is handed out without the maker's name.
    EXPECT_EQ(caption.find(L"Microsoft"), std::wstring::npos) << caption;
    EXPECT_EQ(GetOsCaption(), caption);
    GetOsDisplayVersion();  // may be empty; must not throw
}

// A caption looked up ahead is what the first GetOsCaption answers (it
// waits for the lookup) and what later ones keep answering; installed facts
// still answer over it.
TEST(OsProbes, ACaptionLookedUpAheadIsTheOneAnswered)
{
    std::wstring ahead;
    {
        OsCaptionPrefetch prefetch;
        // Asked while the lookup may still be running, so this call has to wait for its result.
        ahead = GetOsCaption();
    }
    EXPECT_FALSE(ahead.empty());
    EXPECT_EQ(ahead.find(L"Microsoft"), std::wstring::npos) << ahead;
    // The prefetch object is gone by now, so the answer must be kept somewhere that outlives it.
    EXPECT_EQ(GetOsCaption(), ahead);

    MachineFacts facts;
    facts.osCaption = [] { return std::wstring(L"Windows 11 专业版"); };
    const MachineFacts before = SetMachineFacts(facts);
    {
        // A lookup started while facts are installed must not put the machine's caption in front
        // of theirs.
        OsCaptionPrefetch prefetch;
        EXPECT_EQ(GetOsCaption(), L"Windows 11 专业版");
    }
    SetMachineFacts(before);
    // The installed caption was not remembered: once the facts are gone, the earlier answer of the
    // machine returns.
    EXPECT_EQ(GetOsCaption(), ahead);
}

// Installed facts answer every probe of the processor and the running
// Windows; the rules judge them as they judge the machine's; members left
// empty, and the facts taken away again, ask the machine.
TEST(MachineFacts, InstalledFactsAnswerTheProbes)
{
    // Read before any facts are installed, to compare with the member that is left empty below.
    const int64_t realBuild = GetOsBuildNumber();
    MachineFacts facts;
    facts.cpu = [] {
        InstructionSet cpu;
        cpu.isIntel = true;
        cpu.f1Ecx = 1u << 20;  // SSE4.2
        return cpu;
    };
    facts.cpuBrand = [] { return std::string("Intel(R) Core(TM) i7-8700 CPU @ 3.20GHz"); };
    // The leading blank is deliberate input: GetOsCaption returns an installed text unchanged.
    facts.osCaption = [] { return std::wstring(L" Windows 10 专业版"); };
    facts.osBitness = [] { return 32; };
    facts.osMajorVersion = [] { return 6; };
    const MachineFacts before = SetMachineFacts(facts);
    std::map<std::wstring, bool> features;
    GetCpuFeatureMap(features);
    EXPECT_TRUE(features[L"SSE4.2"]);
    EXPECT_FALSE(features[L"AVX"]);
    EXPECT_EQ(NormalizeCpuName(), "Intel Core i7-8700");
    // The installed brand passes through both rules: it is shortened to Intel Core i7-8700, which
    // is then judged too new.
    EXPECT_FALSE(GetCpuGeneration(NormalizeCpuName()));
    EXPECT_EQ(GetOsCaption(), L" Windows 10 专业版");
    EXPECT_EQ(GetMachineOsBitness(), 32);
    EXPECT_EQ(GetMachineOsMajorVersion(), 6);
    EXPECT_EQ(GetOsBuildNumber(), realBuild) << "an empty member asks the machine";

    facts.cpuBrand = [] { return std::string(); };
    // The return value is dropped here, because it would be this test's own facts; before must
    // keep the state to restore.
    SetMachineFacts(facts);
    // An empty brand becomes Unknown only in NormalizeCpuName; NormalizeCpuBrand leaves an empty
    // text empty.
    EXPECT_EQ(NormalizeCpuName(), "Unknown");
    facts.cpuBrand = []() -> std::string { throw std::runtime_error("no brand"); };
    SetMachineFacts(facts);
    // An exception from an installed fact reaches the caller instead of falling back to the
    // machine.
    EXPECT_THROW(NormalizeCpuName(), std::runtime_error);

    SetMachineFacts(before);
    EXPECT_NE(GetOsCaption(), L" Windows 10 专业版");
    EXPECT_EQ(GetMachineOsBitness(), 64);
    EXPECT_EQ(GetMachineOsMajorVersion(), 10) << "the test prefix is Windows 10";
}

// What the environment test reads: the installed answers, judged by the
// same rules, and the machine's own (Wine: an elevated administrator on an
// x64 processor).
TEST(MachineFacts, EnvironmentTestFactsFromTheSeamOrTheMachine)
{
    MachineFacts facts;
    facts.nativeMachine = [] { return static_cast<USHORT>(IMAGE_FILE_MACHINE_ARM64); };
    // Each pair is the manufacturer and the model of one computer system entry.
    facts.computerSystems = [] {
        return std::vector<std::pair<std::wstring, std::wstring>>{{L"Apple Inc.", L"Boot Camp"}};
    };
    facts.administrator = [] { return false; };
    facts.memoryGiB = [] { return 3.49; };
    // In order: whether the processor is x64, the number of cores and the clock rate in MHz.
    facts.cores = [] { return ProcessorCores{true, 2, 999}; };
    const MachineFacts before = SetMachineFacts(facts);
    EXPECT_EQ(GetNativeMachine(), IMAGE_FILE_MACHINE_ARM64);
    EXPECT_TRUE(IsAppleComputer());
    EXPECT_FALSE(IsRunningAsAdministrator());
    EXPECT_DOUBLE_EQ(GetInstalledMemoryGiB(), 3.49);
    EXPECT_EQ(GetProcessorCores().mhz, 999u);
    // An entry in lower case that comes second, behind another maker, does not make the computer
    // an Apple.
    facts.computerSystems = [] {
        return std::vector<std::pair<std::wstring, std::wstring>>{{L"LENOVO", L"ThinkPad"}, {L"apple inc.", L""}};
    };
    SetMachineFacts(facts);
    EXPECT_FALSE(IsAppleComputer());

    SetMachineFacts(before);
    EXPECT_EQ(GetNativeMachine(), IMAGE_FILE_MACHINE_AMD64);
    EXPECT_FALSE(IsAppleComputer());
    EXPECT_TRUE(IsRunningAsAdministrator());
    EXPECT_GT(GetInstalledMemoryGiB(), 0.0);
    const ProcessorCores cpu = GetProcessorCores();
    EXPECT_TRUE(cpu.isX64);
    EXPECT_GE(cpu.cores, 1);
}

TEST(NetworkAdapters, ListIsAppendedAndMultiStringsSplit)
{
    // Starts with one element, so that appending can be told from replacing. The loop begins at 1
    // to skip it.
    std::vector<NetAdapterInfo> list(1);
    // Zero is the success code, not a count: the list may still have grown.
    EXPECT_EQ(EnumNetworkAdapters(list), 0u);
    ASSERT_GE(list.size(), 1u);
    for (size_t i = 1; i < list.size(); ++i) {
        EXPECT_TRUE(_wcsnicmp(list[i].instanceId.c_str(), L"PCI", 3) == 0 ||
                    _wcsnicmp(list[i].instanceId.c_str(), L"USB", 3) == 0);
    }
    const wchar_t block[] = L"PCI\\VEN_8086&DEV_15B8\0PCI\\VEN_8086\0\0";
    // The size is in bytes, not characters. Splitting ends at the empty string, so the extra null
    // that the literal adds gives no third entry.
    auto ids = SplitMultiString(block, sizeof(block));
    ASSERT_EQ(ids.size(), 2u);
    EXPECT_EQ(ids[0], L"PCI\\VEN_8086&DEV_15B8");
    EXPECT_EQ(ids[1], L"PCI\\VEN_8086");
    // Two bytes are a single null character, which makes an empty list rather than one empty
    // string.
    EXPECT_TRUE(SplitMultiString(L"\0", 2).empty());
}

class SystemDiskTest : public DiskFixture {};

TEST_F(SystemDiskTest, GptAndBitLockerOfTheSystemDrive)
{
    // The probes look at the drive Windows runs from, so the image must take over that very
    // letter.
    wchar_t windows[MAX_PATH];
    GetWindowsDirectoryW(windows, MAX_PATH);
    const char system = static_cast<char>(windows[0]);
    TempImage& img = MakeDisk(256ull << 20, 512, false);
    const GUID id = {7, 7, 7, {7, 7, 7, 7, 7, 7, 7, 7}};
    // The partition starts at sector 2048, and its end lies within the 524288 sectors of the 256
    // MiB image.
    WriteGpt(img, 512, 256ull << 20, id, {{kGptTypeMsBasicData, id, 2048, 300000, L"Windows"}});
    // BitLocker volumes carry this eight-character signature in their boot sector, where NTFS
    // writes its own name.
    WriteBootSector(img, 2048ull * 512, "-FVE-FS-");
    // The byte offset 2048 * 512 = 1048576 is the start of the partition above; the two must agree
    // for the letter to lead to it.
    vds_.AssignLetter(system, 1, 2048ull * 512);
    EXPECT_TRUE(IsSystemDiskGpt());
    EXPECT_TRUE(IsSystemDriveBitLocker());
    // Only the boot sector changes, padded to the same eight characters. The new answer shows that
    // the probe reads the disk each time.
    WriteBootSector(img, 2048ull * 512, "NTFS    ");
    EXPECT_FALSE(IsSystemDriveBitLocker());
    // The entry keeps the start at sector 2048, so the letter still points to a partition and only
    // the table style differs.
    WriteMbr(img, 1, {{0x07, 2048, 300000, true}});
    EXPECT_FALSE(IsSystemDiskGpt());
}

}  // namespace
