// Questions about the computer the program runs on: the running Windows,
// the system drive and disk, the processor, the network adapters.
#pragma once

#include <windows.h>

#include <cstdint>
#include <map>
#include <string>
#include <thread>
#include <vector>

struct NetAdapterInfo {
    std::wstring className;
    std::wstring classGuid;  // upper case, with braces
    std::wstring instanceId;
    std::vector<std::wstring> hardwareIds;
    std::wstring friendlyName;
    std::wstring description;
    uint32_t status = 0;
    uint32_t problem = 0;
};

// The CPUID snapshot taken before the program's entry point runs.
struct InstructionSet {
    bool isIntel = false;
    bool isAmd = false;
    uint32_t f1Ecx = 0, f1Edx = 0;    // leaf 1
    uint32_t f7Ebx = 0, f7Ecx = 0;    // leaf 7, sub-leaf 0
    uint32_t f81Ecx = 0, f81Edx = 0;  // leaf 0x80000001

    static InstructionSet FromCpuid();
};
const InstructionSet& CpuSnapshot();

// The running Windows (from the machine facts in force, MachineFacts.h).
std::wstring GetOsCaption();
// Looks the caption up on a thread of its own from its construction on, so
// that the first GetOsCaption (the online page's, on the UI thread) finds it
// ready instead of connecting to WMI itself, which loads a dozen DLLs; that
// call waits for the lookup and takes its answer. Nothing is looked up when
// the machine facts in force answer or the caption is known already. The
// destructor waits for the thread.
class OsCaptionPrefetch {
public:
    OsCaptionPrefetch();
    ~OsCaptionPrefetch();
    OsCaptionPrefetch(const OsCaptionPrefetch&) = delete;
    OsCaptionPrefetch& operator=(const OsCaptionPrefetch&) = delete;

private:
    std::thread thread_;
};
std::wstring GetOsDisplayVersion();
int64_t GetOsBuildNumber();
// 64 or 32: the bitness of the Windows the native processor runs.
int GetMachineOsBitness();
// The running Windows' major version (10 on Windows 10 and 11, 6 on Windows
// 7 and 8), 0 when unknown.
int GetMachineOsMajorVersion();
bool IsSystemDriveBitLocker();

// What the environment test reads of the computer (from the machine facts
// in force, MachineFacts.h).
// The native machine of this process (IMAGE_FILE_MACHINE_ARM64 on an ARM64
// computer); 0 when IsWow64Process2 is missing or fails.
USHORT GetNativeMachine();
// An Apple computer by the maker and model rows (IsAppleHardware); false
// when they cannot be read.
bool IsAppleComputer();
bool IsRunningAsAdministrator();
double GetInstalledMemoryGiB();
struct ProcessorCores {
    bool isX64 = false;  // the native architecture is AMD64
    int cores = 0;       // physical cores
    unsigned mhz = 0;    // "~MHz" of the first processor, 0 when absent
};
ProcessorCores GetProcessorCores();
bool IsSystemDiskGpt();

// The processor's brand text (from the machine facts in force), cleaned
// ("Intel Core i7-8700"); "Unknown" when the processor has no brand text.
std::string NormalizeCpuName();
// The cleaning itself, on a brand text.
std::string NormalizeCpuBrand(const std::string& brand);
// True when the processor suits a Windows 7 installation. A model number
// too long for 32 bits counts as a new processor.
bool GetCpuGeneration(const std::string& cpuName);

// The feature map of the processor in the machine facts in force.
void GetCpuFeatureMap(std::map<std::wstring, bool>& features);
void BuildCpuFeatureMap(const InstructionSet& cpu, std::map<std::wstring, bool>& features);

// Appends the present PCI and USB network adapters; 0 or a Windows error.
uint32_t EnumNetworkAdapters(std::vector<NetAdapterInfo>& adapters);
// The entries of a REG_MULTI_SZ block of `bytes` bytes.
std::vector<std::wstring> SplitMultiString(const wchar_t* block, size_t bytes);
