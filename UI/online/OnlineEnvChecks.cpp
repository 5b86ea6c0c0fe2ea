/*
 * Puts the computer through numbered checks and returns the first failure with its texts and page
 * code, or nothing. RunEnvironmentChecks runs the eight common checks in order, then branches on
 * the system type: type 3 goes to RunRuleB, while type 1 and "x86" images get the disk check and
 * type 1 also the processor check. The number ties a check to its row in kChecks and to its log
 * lines, so the three must agree. Standard and other C++ exceptions thrown by a check or a read
 * are caught and become that check's failure. RunRuleB differs in reading its values first and
 * judging them afterwards.
 */
#include "UI/online/OnlineEnvChecks.h"

#include "BLL/InstallSystemConfig.h"
#include "BLL/probes/HardwareProbes.h"
#include "app/ByteSize.h"
#include "app/FileUtil.h"
#include "app/Log.h"
#include "app/StringUtil.h"
#include "app/ToolLocator.h"
#include "app/probes/SystemProbes.h"
#include "disk/Volumes.h"
#include "net/NetworkProbe.h"

#include <cctype>
#include <exception>
#include <map>

namespace {

// Compared with "greater than": exactly 1,073,741,824 free bytes fail.
constexpr uint64_t kMinSystemFreeBytes = 1ull << 30;
// The bound is lower than the 4GB of the page text: a reading of 3.8 passes, 3.4 fails.
constexpr double kMinMemoryGiB = 3.5;
// Here too the texts name a larger figure, 49GB: 48 passes and 47 fails.
constexpr uint64_t kMinSystemDriveGiB = 48;
constexpr int kMinCores = 2;
constexpr unsigned kMinMhz = 1000;
constexpr int64_t kFirstBuildNeedingSse42 = 26100;

// Upper case, so that it can be compared with the upper-cased letters of the drive list. The cast
// is needed because toupper is undefined for negative char values.
char SystemLetter()
{
    return static_cast<char>(std::toupper(static_cast<unsigned char>(GetSystemDriveLetter())));
}

// A check's texts; an empty page text means the page is the code's own.
struct Check {
    int number;
    const wchar_t* cause;
    const wchar_t* logText;
    int errorCode;
    const wchar_t* pageText;
};

// Row n - 1 must hold check n, since FailureOf indexes by number. The empty causes of 12 and 13
// and the empty log text of 14 are filled in by RunRuleB, which has the measured values.
const Check kChecks[] = {
    {1, L"当前CPU为ARM架构，无法进行系统重装", L"CPU为ARM架构", 9, L"当前CPU为ARM架构，无法进行系统重装!"},
    {2, L"当前系统安装在苹果电脑中，无法进行系统重装", L"当前系统安装在苹果电脑", 9,
     L"当前系统安装在苹果电脑中，无法进行系统重装!"},
    {3, L"不是管理员运行程序", L"不是管理员", 9, L"不是管理员，请以管理员身份运行此程序!"},
    {4, L"系统分区被BitLocker加密", L"系统分区被BitLocker加密", 9, L"系统分区被BitLocker加密，请解密后重试!"},
    {5, L"系统分区可用空间不足", L"系统分区可用空间不足", 2, L""},
    {6, L"没有找到工作目录", L"没有找到工作目录", 1, L""},
    {7, L"缺少必要的系统工具", L"缺少必要的系统工具", 4, L""},
    {8, L"本地网络不可用", L"本地网络不可用", 5, L""},
    {9, L"当前系统所在硬盘是GPT，无法安装32位系统和win7系统", L"当前系统所在硬盘是GPT，无法安装32位系统和win7系统", 9,
     L"当前系统所在硬盘是GPT，无法安装32位系统和win7系统"},
    {10, L"检测到当前电脑CPU大于Intel 6th，无法安装win7系统", L"检测到当前电脑CPU大于Intel 6th，无法安装win7系统", 9,
     L"检测到当前电脑CPU大于Intel 6th，无法安装win7系统"},
    {11, L"检测到当前电脑缺少必要指令集，无法安装win11 24h2系统",
     L"检测到当前电脑缺少必要指令集，无法安装win11 24h2系统", 9,
     L"检测到当前电脑缺少必要指令集，无法安装win11 24h2系统"},
    {12, L"", L"内存不足4GB", 9, L""},
    {13, L"", L"系统盘不足49GB", 8, L""},
    {14, L"当前CPU不满足最低要求", L"", 9, L"当前CPU不满足最低要求"},
};

EnvCheckFailure FailureOf(int number)
{
    // There is no range check; the number must be 1 to 14.
    const Check& c = kChecks[number - 1];
    EnvCheckFailure failure;
    failure.check = c.number;
    failure.cause = c.cause;
    failure.logText = c.logText;
    failure.errorCode = c.errorCode;
    failure.pageText = c.pageText;
    return failure;
}

// Runs one check; a throw is that check failing.
bool Passes(int number, const std::function<bool()>& check)
{
    // A plain false is not logged here; the caller does that through Failed, so a throw leaves two
    // log lines, the exception and the check's text.
    try {
        return check();
    } catch (const std::exception& e) {
        OV_LOG_ERROR(L"环境检测 {} 发生异常：{}", number, Utf8ToWide(e.what()));
    } catch (...) {
        OV_LOG_ERROR(L"环境检测 {} 发生未知异常", number);
    }
    return false;
}

// Logs the text as it stands at the call, so a caller that composes logText, as check 14 does,
// must finish it first.
std::optional<EnvCheckFailure> Failed(EnvCheckFailure failure)
{
    OV_LOG_ERROR(L"{}", failure.logText);
    return failure;
}

// The values image rule B judges, read before its first check; one that
// cannot be read fails its own check.
struct RuleBFacts {
    // An empty value means that the read threw, which stays distinct from a real false or 0.
    std::optional<bool> sse42;
    std::optional<double> memoryGiB;
    std::optional<uint64_t> driveGiB;
    std::optional<ProcessorCores> cpu;
};

// T has to be named at the call, because it cannot be deduced from a lambda passed as a
// std::function.
template <typename T> std::optional<T> Read(int number, const std::function<T()>& read)
{
    try {
        return read();
    } catch (const std::exception& e) {
        OV_LOG_ERROR(L"环境检测 {} 发生异常：{}", number, Utf8ToWide(e.what()));
    } catch (...) {
        OV_LOG_ERROR(L"环境检测 {} 发生未知异常", number);
    }
    return std::nullopt;
}

std::optional<EnvCheckFailure> RunRuleB(const SelectedSystemImageInfo& image)
{
    RuleBFacts facts;
    // All four reads run before anything is judged, so the log may hold exceptions of several
    // checks although only one failure is returned. The order of the reads does not matter; the
    // order of the ifs below decides which failure wins.
    facts.memoryGiB = Read<double>(12, [] { return GetInstalledMemoryGiB(); });
    facts.driveGiB = Read<uint64_t>(13, [] { return GetDriveSizeGiB(SystemLetter()); });
    facts.cpu = Read<ProcessorCores>(14, [] { return GetProcessorCores(); });
    facts.sse42 = Read<bool>(11, [] {
        std::map<std::wstring, bool> features;
        GetCpuFeatureMap(features);
        // A feature missing from the map counts as not supported.
        const auto it = features.find(L"SSE4.2");
        return it != features.end() && it->second;
    });

    // An unreadable feature list fails for any build. A known false matters only from 26100 on:
    // version 22631 goes on, 26100 ends here.
    if (!facts.sse42 || (image.mirror.mirror_version >= kFirstBuildNeedingSse42 && !*facts.sse42))
        return Failed(FailureOf(11));
    // An unreadable amount fails as well and is shown as 0.00 GB.
    if (!facts.memoryGiB || *facts.memoryGiB < kMinMemoryGiB) {
        EnvCheckFailure failure = FailureOf(12);
        failure.cause = FormatString(L"当前内存容量为: %.2f GB，无法进行系统重装，最小内存需求为 4GB",
                                     facts.memoryGiB.value_or(0.0));
        failure.pageText = failure.cause;
        return Failed(failure);
    }
    if (!facts.driveGiB || *facts.driveGiB < kMinSystemDriveGiB) {
        const uint64_t gib = facts.driveGiB.value_or(0);
        EnvCheckFailure failure = FailureOf(13);
        failure.cause = FormatString(L"当前系统盘容量为: %llu GB，无法进行系统重装，最小系统盘需求为 49GB",
                                     static_cast<unsigned long long>(gib));
        // The count is paired with a unit of one GiB, so 47 becomes "47.00GB" for the page of code
        // 8.
        failure.driveSize = SizeWithUnit::ToText(ChooseSizeUnit(SizeValue{1ull << 30, gib}));
        return Failed(failure);
    }
    // The default stands in only so that the log text can be built; a failed read is still caught
    // by !facts.cpu.
    const ProcessorCores cpu = facts.cpu.value_or(ProcessorCores{});
    if (!facts.cpu || !cpu.isX64 || cpu.cores < kMinCores || cpu.mhz < kMinMhz) {
        EnvCheckFailure failure = FailureOf(14);
        failure.logText = FormatString(L"CPU架构: %s, 核心数量: %d个, 主频: %uMhz", cpu.isX64 ? L"64位" : L"32位",
                                       cpu.cores, cpu.mhz);
        return Failed(failure);
    }
    return std::nullopt;
}

}  // namespace

bool TestSysDriveNotEncrypted()
{
    const std::wstring root = GetSystemDriveRoot();
    if (root.empty()) return true;
    // Only the result 1 means encrypted; any other result, like an empty root above, lets the
    // check pass.
    return IsBitLockerVolume(FormatVolumeRootPath(static_cast<char>(root[0])).c_str()) != 1;
}

bool TestSysDriveFreeSpace()
{
    std::vector<FixedDriveInfo> drives;
    ListFixedDrives(drives);
    if (drives.empty()) {
        OV_LOG_ERROR(L"没有可用分区");
        return false;
    }
    const char system = SystemLetter();
    for (const FixedDriveInfo& drive : drives)
        if (static_cast<char>(std::toupper(static_cast<unsigned char>(drive.letter))) == system)
            return drive.totalFreeBytes > kMinSystemFreeBytes;
    return false;
}

bool TestNecessaryTools()
{
    using namespace tool_locator;
    const bool dism = LocateTool(L"dism.exe", kSystem32 | kSysWow64).has_value();
    const bool bcdedit = LocateTool(L"bcdedit.exe", kSystem32).has_value();
    return dism && bcdedit;
}

std::optional<EnvCheckFailure> RunEnvironmentChecks(const SelectedSystemImageInfo& image,
                                                    const std::function<bool()>& workSpaceAvailable)
{
    // The position is the check number minus one, in step with kChecks and the loop bound of 8. An
    // empty workSpaceAvailable fails check 6 instead of throwing when called.
    const std::function<bool()> checks[] = {
        [] { return GetNativeMachine() != IMAGE_FILE_MACHINE_ARM64; },
        [] { return !IsAppleComputer(); },
        [] { return IsRunningAsAdministrator(); },
        [] { return TestSysDriveNotEncrypted(); },
        [] { return TestSysDriveFreeSpace(); },
        [&workSpaceAvailable] { return workSpaceAvailable && workSpaceAvailable(); },
        [] { return TestNecessaryTools(); },
        [] { return IsNetworkAvailable(); },
    };
    // Stopping at the first failure also means that the work folders are laid out only after
    // checks 1 to 5 have passed.
    for (int number = 1; number <= 8; ++number)
        if (!Passes(number, checks[number - 1])) return Failed(FailureOf(number));

    const int system = GetInstallSystemType(image.system_val);
    // Type 3 leaves here, so even an "x86" image of that type never reaches the GPT check.
    if (system == 3) return RunRuleB(image);
    // Rule A: exactly "x86"; an upper-case "X86" image is judged as 64-bit.
    if (system != 1 && image.mirror.arch != "x86") return std::nullopt;
    // Type 1 gets here whatever its architecture and goes on to check 10. Another type with "x86"
    // gets this check alone.
    if (!Passes(9, [] { return !IsSystemDiskGpt(); })) return Failed(FailureOf(9));
    if (system == 1 && !Passes(10, [] { return GetCpuGeneration(NormalizeCpuName()); })) return Failed(FailureOf(10));
    return std::nullopt;
}
