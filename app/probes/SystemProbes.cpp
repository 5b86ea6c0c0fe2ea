/*
 * Answers questions about the processor, the running Windows, the system drive and the network
 * adapters. Many probes first look for an installed replacement fact and ask the machine only when
 * there is none, so installed answers never enter the caches. The caption and the build number are
 * cached under one lock and the facts are guarded by another; the two are never held together, and
 * neither is held during a slow query. The caption can also be fetched ahead on a worker thread,
 * whose result the next caller takes over. Processor names are cleaned of marketing text before
 * being returned, and the age rule reads model digits out of such a name.
 */
#include "app/probes/SystemProbes.h"

#include "app/probes/MachineFacts.h"

#include "base/DeviceInfoSetHandle.h"
#include "base/ModuleLoad.h"
#include "base/SubsystemLog.h"

#include <cfgmgr32.h>
#include <intrin.h>
#include <setupapi.h>
#include <shlobj.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstring>
#include <future>
#include <mutex>
#include <thread>
#include <utility>

#include "BLL/probes/BLLUtil.h"
#include "app/FileUtil.h"
#include "app/ProcessUtil.h"
#include "BLL/probes/HardwareProbes.h"
#include "app/RegistryEx.h"
#include "app/StringUtil.h"
#include "disk/Volumes.h"
#include "BLL/access/WmiQuery.h"

namespace {

constexpr wchar_t kCurrentVersionKey[] = L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion";

// Guards the caption, its pending lookup and the build number below. WMI and registry reads happen
// outside it, so two threads may do the same read at once, which costs time but gives no wrong
// result.
std::mutex g_cacheLock;
std::wstring g_osCaption;
// The caption an OsCaptionPrefetch is looking up; the first GetOsCaption
// takes it over.
std::shared_future<std::wstring> g_osCaptionAhead;
int64_t g_buildNumber = 0;

// Read once during static initialization and constant afterwards, so it needs no lock. Code
// running in another file's static initializers cannot rely on it being filled yet.
const InstructionSet g_cpu = InstructionSet::FromCpuid();

std::wstring ReadCurrentVersion(const wchar_t* name)
{
    try {
        CRegistryEx reg(HKEY_LOCAL_MACHINE, L"", name, true);
        reg.Key(kCurrentVersionKey);
        return reg.GetSz();
    } catch (...) {
        return {};
    }
}

// The search resumes behind the inserted text, so a replacement that contains the searched text
// cannot loop. The searched text must not be empty, since it would match at every position.
void ReplaceAll(std::string& text, const std::string& from, const std::string& to)
{
    size_t at = 0;
    while ((at = text.find(from, at)) != std::string::npos) {
        text.replace(at, from.size(), to);
        at += to.size();
    }
}

// The digits of the text after the first occurrence of `after`, in order.
std::string DigitsAfter(const std::string& name, const char* after)
{
    std::string digits;
    size_t at = name.find(after);
    if (at == std::string::npos) return digits;
    for (size_t i = at + strlen(after); i < name.size(); ++i)
        if (name[i] >= '0' && name[i] <= '9') digits += name[i];
    return digits;
}

// Brand texts are outside input: a run too long for 32 bits saturates.
int64_t DigitsValue(const std::string& digits)
{
    int64_t value = 0;
    for (char c : digits) {
        value = value * 10 + (c - '0');
        // Stopping here keeps the 64-bit value from overflowing however long the run is. The
        // result, 2147483648, lies above every model limit it is compared with.
        if (value > INT_MAX) return static_cast<int64_t>(INT_MAX) + 1;
    }
    return value;
}

bool Has(const std::string& s, const char* part)
{
    return s.find(part) != std::string::npos;
}

}  // namespace

InstructionSet InstructionSet::FromCpuid()
{
    InstructionSet s;
    int regs[4] = {};
    __cpuid(regs, 0);
    const int maxStd = regs[0];
    char vendor[13] = {};
    // The vendor text lies in EBX, EDX, ECX, in that order, while the array holds EAX, EBX, ECX,
    // EDX; hence the indexes 1, 3, 2.
    memcpy(vendor, &regs[1], 4);
    memcpy(vendor + 4, &regs[3], 4);
    memcpy(vendor + 8, &regs[2], 4);
    s.isIntel = strcmp(vendor, "GenuineIntel") == 0;
    s.isAmd = strcmp(vendor, "AuthenticAMD") == 0;
    // Each leaf is read only when the processor reports it. Intel processors answer a basic leaf
    // beyond the highest one with the data of another leaf, which would show up as false feature
    // bits.
    if (maxStd >= 1) {
        __cpuidex(regs, 1, 0);
        s.f1Ecx = static_cast<uint32_t>(regs[2]);
        s.f1Edx = static_cast<uint32_t>(regs[3]);
    }
    if (maxStd >= 7) {
        __cpuidex(regs, 7, 0);
        s.f7Ebx = static_cast<uint32_t>(regs[1]);
        s.f7Ecx = static_cast<uint32_t>(regs[2]);
    }
    __cpuid(regs, static_cast<int>(0x80000000));
    // The comparison has to be unsigned, because 0x80000001 is negative as an int.
    if (static_cast<uint32_t>(regs[0]) >= 0x80000001) {
        __cpuidex(regs, static_cast<int>(0x80000001), 0);
        s.f81Ecx = static_cast<uint32_t>(regs[2]);
        s.f81Edx = static_cast<uint32_t>(regs[3]);
    }
    return s;
}

// The real processor, even while a replacement is installed; GetCpuFeatureMap is the one that
// honours the replacement.
const InstructionSet& CpuSnapshot()
{
    return g_cpu;
}

namespace {

std::mutex g_factsLock;
MachineFacts g_facts;

// The installed answer for one fact; empty when the machine answers.
template <typename Fn> Fn InstalledFact(Fn MachineFacts::*member)
{
    // The function is copied under the lock and called by the probe after it is released. An
    // answer may therefore use other probes without deadlocking, and a concurrent SetMachineFacts
    // cannot destroy it in mid-call.
    std::lock_guard<std::mutex> guard(g_factsLock);
    return g_facts.*member;
}

std::wstring WmiOsCaption()
{
    {
        std::lock_guard<std::mutex> guard(g_cacheLock);
        if (!g_osCaption.empty()) return g_osCaption;
    }
    CWmiQuery wmi;
    bool connected = wmi.Connect();
    // After the first attempt come up to ten more, with pauses of 100, 200 and so on up to 1000
    // ms, so a service that never answers costs at least 5.5 seconds of sleeping. The failure is
    // not cached, and the next call goes through it again.
    for (DWORD pause = 100; !connected && pause <= 1000; pause += 100) {
        Sleep(pause);
        connected = wmi.Connect();
    }
    if (!connected) return {};
    std::wstring result;
    if (wmi.ExecQuery(L"SELECT Caption FROM Win32_OperatingSystem")) {
        for (CWmiObject row = wmi.Next(); row; row = wmi.Next()) {
            std::wstring caption;
            if (!row.GetString(L"Caption", caption)) continue;
            const size_t at = caption.find(L"Microsoft");
            // Nine is the length of "Microsoft". The blank behind it stays, so "Microsoft Windows
            // 10 Pro" becomes " Windows 10 Pro".
            if (at != std::wstring::npos) caption.erase(at, 9);
            result = caption;
        }
    }
    if (!result.empty()) {
        std::lock_guard<std::mutex> guard(g_cacheLock);
        // Another thread may have stored its answer meanwhile; the first one stored is kept.
        if (g_osCaption.empty()) g_osCaption = result;
    }
    return result;
}

int64_t RegistryBuildNumber()
{
    {
        std::lock_guard<std::mutex> guard(g_cacheLock);
        if (g_buildNumber > 0) return g_buildNumber;
    }
    // Three sources in order of preference. The last one carries the build before its first dot,
    // so "19041.1.amd64fre" yields "19041".
    std::wstring text = ReadCurrentVersion(L"CurrentBuild");
    if (text.empty()) text = ReadCurrentVersion(L"CurrentBuildNumber");
    if (text.empty()) {
        const std::wstring lab = ReadCurrentVersion(L"BuildLabEx");
        const size_t dot = lab.find(L'.');
        if (dot != std::wstring::npos) text = lab.substr(0, dot);
    }
    std::lock_guard<std::mutex> guard(g_cacheLock);
    if (!text.empty()) {
        try {
            size_t used = 0;
            const long long value = std::stoll(text, &used, 10);
            // The whole text must be a number: "19045x" uses 5 of 6 characters and counts as 0.
            // Since only values above 0 are served from the cache, an unknown build is read again
            // on the next call.
            g_buildNumber = used == text.size() ? value : 0;
        } catch (...) {
            g_buildNumber = 0;
        }
    }
    return g_buildNumber;
}

// The brand text of CPUID leaves 0x80000002-4, "" when the processor has none.
std::string CpuidBrand()
{
    int regs[4] = {};
    __cpuid(regs, static_cast<int>(0x80000000));
    if (static_cast<uint32_t>(regs[0]) < 0x80000004) return {};
    // Three leaves of 16 bytes each fill 48 characters, and the 49th stays zero as the terminator.
    char brand[49] = {};
    for (int i = 0; i < 3; ++i) {
        __cpuid(regs, static_cast<int>(0x80000002 + i));
        memcpy(brand + 16 * i, regs, 16);
    }
    return brand;
}

}  // namespace

// Swaps under one lock, so no thread sees a mix of old and new members. Passing the returned value
// back in restores the earlier state.
MachineFacts SetMachineFacts(const MachineFacts& facts)
{
    std::lock_guard<std::mutex> guard(g_factsLock);
    MachineFacts previous = g_facts;
    g_facts = facts;
    return previous;
}

MachineFacts InstalledMachineFacts()
{
    std::lock_guard<std::mutex> guard(g_factsLock);
    return g_facts;
}

std::wstring GetOsCaption()
{
    if (const auto answer = InstalledFact(&MachineFacts::osCaption)) return answer();
    std::shared_future<std::wstring> ahead;
    {
        std::lock_guard<std::mutex> guard(g_cacheLock);
        // Taking the future out leaves an empty one behind, so only one caller receives the
        // prefetched result or its exception. Later callers use the cache, or query again if it is
        // still empty.
        ahead = std::exchange(g_osCaptionAhead, {});
    }
    // The wait must happen without the lock: the worker needs it to read and store the caption,
    // and the two would block each other forever.
    if (ahead.valid()) return ahead.get();
    return WmiOsCaption();
}

OsCaptionPrefetch::OsCaptionPrefetch()
{
    if (InstalledFact(&MachineFacts::osCaption)) return;
    std::promise<std::wstring> promise;
    {
        std::lock_guard<std::mutex> guard(g_cacheLock);
        if (!g_osCaption.empty() || g_osCaptionAhead.valid()) return;
        // Published before the thread starts, so a GetOsCaption call arriving in between waits for
        // this lookup instead of starting its own. A known caption or a lookup already pending
        // makes the prefetch do nothing.
        g_osCaptionAhead = promise.get_future().share();
    }
    thread_ = std::thread([promise = std::move(promise)]() mutable {
        try {
            promise.set_value(WmiOsCaption());
        } catch (...) {
            // Thrown to the caller of GetOsCaption, as it would have been.
            promise.set_exception(std::current_exception());
        }
    });
}

OsCaptionPrefetch::~OsCaptionPrefetch()
{
    // Waits for the query to end, including its retry pauses. A thread that is still joinable when
    // destroyed would terminate the process.
    if (thread_.joinable()) thread_.join();
}

std::wstring GetOsDisplayVersion()
{
    if (const auto answer = InstalledFact(&MachineFacts::osDisplayVersion)) return answer();
    return ReadCurrentVersion(L"DisplayVersion");
}

int64_t GetOsBuildNumber()
{
    if (const auto answer = InstalledFact(&MachineFacts::osBuild)) return answer();
    return RegistryBuildNumber();
}

int GetMachineOsBitness()
{
    if (const auto answer = InstalledFact(&MachineFacts::osBitness)) return answer();
    return GetOsBitness();
}

int GetMachineOsMajorVersion()
{
    if (const auto answer = InstalledFact(&MachineFacts::osMajorVersion)) return answer();
    return GetOsMajorVersion();
}

USHORT GetNativeMachine()
{
    if (const auto answer = InstalledFact(&MachineFacts::nativeMachine)) return answer();
    // Windows 10 1709 and later; older systems run no ARM64 Windows.
    using IsWow64Process2Fn = BOOL(WINAPI*)(HANDLE, USHORT*, USHORT*);
    // Looked up at run time, because a static import would keep the program from loading on
    // systems without this function.
    const auto isWow64Process2 = base::FindLoadedExport<IsWow64Process2Fn>(L"kernel32.dll", "IsWow64Process2");
    USHORT process = 0, native = 0;
    if (!isWow64Process2 || !isWow64Process2(GetCurrentProcess(), &process, &native)) return 0;
    return native;
}

bool IsAppleComputer()
{
    if (const auto answer = InstalledFact(&MachineFacts::computerSystems)) return IsAppleHardware(answer());
    return IsAppleMac();
}

bool IsRunningAsAdministrator()
{
    if (const auto answer = InstalledFact(&MachineFacts::administrator)) return answer();
    return IsUserAnAdmin() != FALSE;
}

double GetInstalledMemoryGiB()
{
    if (const auto answer = InstalledFact(&MachineFacts::memoryGiB)) return answer();
    return GetTotalMemoryGiB();
}

ProcessorCores GetProcessorCores()
{
    if (const auto answer = InstalledFact(&MachineFacts::cores)) return answer();
    ProcessorCores cpu;
    GetCpuCoreInfo(cpu.isX64, cpu.cores, cpu.mhz);
    return cpu;
}

// Only the answer 1 counts as encrypted; a drive that cannot be determined and every other answer
// give false.
bool IsSystemDriveBitLocker()
{
    const std::wstring root = GetSystemDriveRoot();
    if (root.empty()) return false;
    const std::wstring path = FormatVolumeRootPath(static_cast<char>(root[0]));
    return !path.empty() && IsBitLockerVolume(path.c_str()) == 1;
}

bool IsSystemDiskGpt()
{
    wchar_t windows[MAX_PATH] = {};
    if (GetWindowsDirectoryW(windows, MAX_PATH) == 0) return false;
    // The Windows directory starts with its drive letter, as in "C:\Windows", so one character is
    // enough to name the disk. Anything but 1 means not GPT.
    return BLLUtil::GetPartitionFromDiskLetter(static_cast<char>(windows[0])) == 1;
}

// "Intel(R) Core(TM) i7-8700K CPU @ 3.70GHz" becomes "Intel Core i7-8700K". Matching is
// case-sensitive, which is why the trademark sign is listed in two spellings.
std::string NormalizeCpuBrand(const std::string& brand)
{
    std::string name = brand;
    // The order matters: "16-Core Processor" has to be removed before "6-Core Processor", which is
    // part of it and would leave a stray "1" in the name.
    static const char* const kNoise[] = {"(R)",
                                         "(TM)",
                                         "(tm)",
                                         "CPU",
                                         "Dual-Core Processor",
                                         "Triple-Core Processor",
                                         "Quad-Core Processor",
                                         "Six-Core Processor",
                                         "Eight-Core Processor",
                                         "64-Core Processor",
                                         "32-Core Processor",
                                         "24-Core Processor",
                                         "16-Core Processor",
                                         "12-Core Processor",
                                         "8-Core Processor",
                                         "6-Core Processor"};
    for (const char* noise : kNoise) ReplaceAll(name, noise, "");
    // One pass roughly halves a run of blanks, so ten passes are ample for the gaps left in a
    // 48-character brand.
    for (int pass = 0; pass < 10; ++pass) ReplaceAll(name, "  ", " ");
    const size_t at = name.find('@');
    // Drops the clock speed. Its digits would otherwise join the model number in GetCpuGeneration,
    // turning 8700 into 8700370.
    if (at != std::string::npos) name.erase(at);
    return TrimNarrow(name);
}

std::string NormalizeCpuName()
{
    const auto answer = InstalledFact(&MachineFacts::cpuBrand);
    const std::string brand = answer ? answer() : CpuidBrand();
    return brand.empty() ? "Unknown" : NormalizeCpuBrand(brand);
}

// True for models below the limit of their family, and also for names that belong to neither Intel
// nor AMD, including the "Unknown" of NormalizeCpuName. The name is upper-cased first, so the case
// of the input does not matter.
bool GetCpuGeneration(const std::string& cpuName)
{
    std::string name = cpuName;
    for (char& c : name) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
    const bool intelLike = Has(name, "INTEL") || Has(name, "PENTIUM") || Has(name, "CELERON") || Has(name, "XEON");
    if (intelLike) {
        if (Has(name, "CORE I") && Has(name, "-")) {
            // Digits are collected across letters: "I7-6700K" gives 6700 and true, while
            // "I7-1165G7" gives 11657 and false. One or two digits are too few for a model number
            // and count as old.
            const std::string digits = DigitsAfter(name, "-");
            if (digits.size() > 2) return DigitsValue(digits) < 7000;
            return true;
        }
        if (Has(name, "XEON")) return !Has(name, "V6");
        if (Has(name, "PENTIUM") || Has(name, "CELERON")) {
            if (Has(name, "G")) {
                const std::string digits = DigitsAfter(name, "G");
                if (digits.empty()) return true;
                const int64_t x = DigitsValue(digits);
                // The range from 4560 to 4620 is an exception below the general limit: G4400 gives
                // true, G4560 and G4900 give false. In "PENTIUM GOLD G5400" the search starts at
                // the G of GOLD and still finds 5400.
                return x < 4900 && !(x >= 4560 && x <= 4620);
            }
            if (Has(name, "N")) {
                const std::string digits = DigitsAfter(name, "N");
                return digits.empty() || DigitsValue(digits) < 3000;
            }
            return true;
        }
        return true;
    }
    if (!Has(name, "AMD")) return true;
    const size_t ryzen = name.find("RYZEN");
    if (ryzen != std::string::npos) {
        for (size_t i = ryzen + 6; i < name.size(); ++i)
            if (name[i] >= '0' && name[i] <= '9') return name[i] == '1';
        return false;
    }
    for (const char* old : {"FX", "A4", "A6", "A8", "A10", "A12"})
        if (Has(name, old)) return true;
    return Has(name, "ATHLON");
}

// The map always receives the same keys whatever the processor, so an unsupported feature is
// present with false. Features tied to a vendor read false on the other one even when the bit is
// set: bit 5 of f81Ecx appears as ABM on AMD and as LZCNT on Intel.
void BuildCpuFeatureMap(const InstructionSet& c, std::map<std::wstring, bool>& f)
{
    f.clear();
    auto bit = [](uint32_t word, int n) { return ((word >> n) & 1u) != 0; };
    f[L"3DNOW"] = c.isAmd && bit(c.f81Edx, 31);
    f[L"3DNOWEXT"] = c.isAmd && bit(c.f81Edx, 30);
    f[L"ABM"] = c.isAmd && bit(c.f81Ecx, 5);
    f[L"ADX"] = bit(c.f7Ebx, 19);
    f[L"AES"] = bit(c.f1Ecx, 25);
    f[L"AVX"] = bit(c.f1Ecx, 28);
    f[L"AVX2"] = bit(c.f7Ebx, 5);
    f[L"AVX512CD"] = bit(c.f7Ebx, 28);
    f[L"AVX512ER"] = bit(c.f7Ebx, 27);
    f[L"AVX512F"] = bit(c.f7Ebx, 16);
    f[L"AVX512PF"] = bit(c.f7Ebx, 26);
    f[L"BMI1"] = bit(c.f7Ebx, 3);
    f[L"BMI2"] = bit(c.f7Ebx, 8);
    f[L"CLFSH"] = bit(c.f1Edx, 19);
    f[L"CMPXCHG16B"] = bit(c.f1Ecx, 13);
    f[L"CX8"] = bit(c.f1Edx, 8);
    f[L"ERMS"] = bit(c.f7Ebx, 9);
    f[L"F16C"] = bit(c.f1Ecx, 29);
    f[L"FMA"] = bit(c.f1Ecx, 12);
    f[L"FSGSBASE"] = bit(c.f7Ebx, 0);
    f[L"FXSR"] = bit(c.f1Edx, 24);
    f[L"HLE"] = c.isIntel && bit(c.f7Ebx, 4);
    f[L"INVPCID"] = bit(c.f7Ebx, 10);
    f[L"LAHF"] = bit(c.f81Ecx, 0);
    f[L"LZCNT"] = c.isIntel && bit(c.f81Ecx, 5);
    f[L"MMX"] = bit(c.f1Edx, 23);
    f[L"MMXEXT"] = c.isAmd && bit(c.f81Edx, 22);
    f[L"MONITOR"] = bit(c.f1Ecx, 3);
    f[L"MOVBE"] = bit(c.f1Ecx, 22);
    f[L"MSR"] = bit(c.f1Edx, 5);
    f[L"OSXSAVE"] = bit(c.f1Ecx, 27);
    f[L"PCLMULQDQ"] = bit(c.f1Ecx, 1);
    f[L"POPCNT"] = bit(c.f1Ecx, 23);
    f[L"PREFETCHWT1"] = bit(c.f7Ecx, 0);
    f[L"RDRAND"] = bit(c.f1Ecx, 30);
    f[L"RDSEED"] = bit(c.f7Ebx, 18);
    f[L"RDTSCP"] = c.isIntel && bit(c.f81Edx, 27);
    f[L"RTM"] = c.isIntel && bit(c.f7Ebx, 11);
    f[L"SEP"] = bit(c.f1Edx, 11);
    f[L"SHA"] = bit(c.f7Ebx, 29);
    f[L"SSE"] = bit(c.f1Edx, 25);
    f[L"SSE2"] = bit(c.f1Edx, 26);
    f[L"SSE3"] = bit(c.f1Ecx, 0);
    f[L"SSE4.1"] = bit(c.f1Ecx, 19);
    f[L"SSE4.2"] = bit(c.f1Ecx, 20);
    f[L"SSE4a"] = c.isAmd && bit(c.f81Ecx, 6);
    f[L"SSSE3"] = bit(c.f1Ecx, 9);
    f[L"SYSCALL"] = c.isIntel && bit(c.f81Edx, 11);
    f[L"TBM"] = c.isAmd && bit(c.f81Ecx, 21);
    f[L"XOP"] = c.isAmd && bit(c.f81Ecx, 11);
    f[L"XSAVE"] = bit(c.f1Ecx, 26);
}

void GetCpuFeatureMap(std::map<std::wstring, bool>& features)
{
    const auto answer = InstalledFact(&MachineFacts::cpu);
    BuildCpuFeatureMap(answer ? answer() : g_cpu, features);
}

// Stops at the first empty string or at the end of the block, so a missing final terminator is
// harmless. For "A", zero, "B", zero, zero (10 bytes, 5 characters) it returns "A" and "B". An odd
// last byte is ignored.
std::vector<std::wstring> SplitMultiString(const wchar_t* block, size_t bytes)
{
    std::vector<std::wstring> out;
    const size_t chars = bytes / sizeof(wchar_t);
    size_t i = 0;
    while (i < chars && block[i]) {
        size_t end = i;
        while (end < chars && block[end]) ++end;
        out.emplace_back(block + i, end - i);
        i = end + 1;
    }
    return out;
}

// Appends to the caller's list without clearing it and returns 0 on success. A device that cannot
// be queried is skipped and does not end the enumeration.
uint32_t EnumNetworkAdapters(std::vector<NetAdapterInfo>& adapters)
{
    static const GUID kNetClass = {0x4D36E972, 0xE325, 0x11CE, {0xBF, 0xC1, 0x08, 0x00, 0x2B, 0xE1, 0x03, 0x18}};
    const base::UniqueDeviceInfoSet owned(SetupDiGetClassDevsW(&kNetClass, nullptr, nullptr, DIGCF_PRESENT));
    if (!owned) {
        OV_LOG_LAST_ERROR(app, warn, "SetupDiGetClassDevsW", "network adapters");
        return GetLastError();
    }
    const HDEVINFO set = owned.get();
    SP_DEVINFO_DATA device{};
    // SetupAPI rejects the structure unless its size is set first.
    device.cbSize = sizeof(device);
    for (DWORD index = 0; SetupDiEnumDeviceInfo(set, index, &device); ++index) {
        wchar_t id[1024] = {};
        if (!SetupDiGetDeviceInstanceIdW(set, &device, id, 1024, nullptr)) continue;
        // Keeps adapters on the PCI and USB buses; software adapters, whose ids start with "ROOT"
        // for example, are left out.
        if (_wcsnicmp(id, L"PCI", 3) != 0 && _wcsnicmp(id, L"USB", 3) != 0) continue;
        ULONG status = 0, problem = 0;
        if (CM_Get_DevNode_Status(&status, &problem, device.DevInst, 0) != CR_SUCCESS) continue;
        NetAdapterInfo info;
        info.instanceId = id;
        info.status = status;
        info.problem = problem;
        // Reads one text property and leaves the target untouched on failure, so the fallbacks
        // below can step in. The buffer is zeroed and offered one character short, which
        // guarantees a terminator even if the stored value has none.
        auto property = [&](DWORD which, std::wstring& out) {
            wchar_t buffer[512] = {};
            if (!SetupDiGetDeviceRegistryPropertyW(set, &device, which, nullptr, reinterpret_cast<BYTE*>(buffer),
                                                   sizeof(buffer) - sizeof(wchar_t), nullptr))
                return false;
            out = buffer;
            return true;
        };
        if (!property(SPDRP_CLASS, info.className)) info.className = L"Net";
        if (!property(SPDRP_CLASSGUID, info.classGuid)) {
            wchar_t text[40] = {};
            StringFromGUID2(device.ClassGuid, text, 40);
            info.classGuid = text;
        }
        for (wchar_t& ch : info.classGuid) ch = static_cast<wchar_t>(towupper(ch));
        property(SPDRP_FRIENDLYNAME, info.friendlyName);
        property(SPDRP_DEVICEDESC, info.description);

        DWORD needed = 0;
        // The first call only asks for the size and is expected to fail with
        // ERROR_INSUFFICIENT_BUFFER. Any other outcome, such as a device without hardware ids,
        // leaves the list empty; if the second read fails, the instance id stands in.
        if (!SetupDiGetDeviceRegistryPropertyW(set, &device, SPDRP_HARDWAREID, nullptr, nullptr, 0, &needed) &&
            GetLastError() == ERROR_INSUFFICIENT_BUFFER) {
            std::vector<wchar_t> block(needed / sizeof(wchar_t) + 2, L'\0');
            if (SetupDiGetDeviceRegistryPropertyW(set, &device, SPDRP_HARDWAREID, nullptr,
                                                  reinterpret_cast<BYTE*>(block.data()), needed, nullptr))
                info.hardwareIds = SplitMultiString(block.data(), needed);
            else
                info.hardwareIds.push_back(info.instanceId);
        }
        adapters.push_back(std::move(info));
    }
    return 0;
}
