/*
 * Builds a machine code from the processor's CPUID values and a disk serial. Both are joined,
 * wrapped in the fixed prefix and suffix and hashed with MD5, and the 32 digits are split into
 * four groups of eight. GetMachineCode does this under a lock and keeps the result for the life of
 * the process.
 */
#include "BLL/probes/MachineCode.h"

#include <windows.h>
#include <intrin.h>

#include <cstdio>
#include <mutex>

#include "app/HardDiskInfo.h"
#include "app/StringUtil.h"

namespace {

// Fixed by the services that verify the code: never change them.
constexpr wchar_t kMachineCodePrefix[] = L"OVsR";
constexpr wchar_t kMachineCodeSuffix[] = L"Tly7";

}  // namespace

std::wstring MakeMachineCode(uint32_t cpuidEdx, uint32_t cpuidEax, const std::wstring& diskSerial)
{
    // Sixteen hex digits and the null; 0x906EA is padded to 000906EA, so the serial starts at a
    // fixed place.
    wchar_t cpu[17];
    swprintf(cpu, 17, L"%08X%08X", cpuidEdx, cpuidEax);
    const std::wstring wrapped = kMachineCodePrefix + (cpu + diskSerial) + kMachineCodeSuffix;
    const std::wstring md5 = Md5HexOfWide(wrapped, true);
    if (md5.size() != 32) return {};
    return md5.substr(0, 8) + L"-" + md5.substr(8, 8) + L"-" + md5.substr(16, 8) + L"-" + md5.substr(24, 8);
}

std::wstring ReadSystemDiskSerial()
{
    CHardDiskInfo info;
    HardDiskInfoItem item;
    wchar_t systemDir[MAX_PATH] = {};
    if (GetSystemDirectoryW(systemDir, MAX_PATH) > 0 && systemDir[0]) {
        const uint32_t n = info.getPhysicalDriveFromPartitionLetter(static_cast<char>(systemDir[0]));
        if (n != 0xFFFFFFFF) {
            char path[40];
            snprintf(path, sizeof(path), "\\\\.\\PhysicalDrive%d", static_cast<int>(n));
            if (info.getHDInfo(path, item)) return item.serialNumber;
        }
    }
    // Reached when the system drive cannot be resolved or read; the lowest-numbered drive that
    // answers supplies the serial.
    for (int n = 0; n <= 254; ++n) {
        char path[40];
        snprintf(path, sizeof(path), "\\\\.\\PhysicalDrive%d", n);
        if (info.getHDInfo(path, item)) return item.serialNumber;
    }
    return {};
}

std::wstring GetMachineCode()
{
    // The caller serialises too; the lock keeps the cache sound for any caller.
    static std::mutex lock;
    static std::wstring cached;
    std::lock_guard<std::mutex> guard(lock);
    // An empty code does not count as cached, so a failed hash is tried again on the next call.
    if (!cached.empty()) return cached;
    int regs[4] = {};
    // The array is filled in the order EAX, EBX, ECX, EDX.
    __cpuid(regs, 1);
    cached = MakeMachineCode(static_cast<uint32_t>(regs[3]), static_cast<uint32_t>(regs[0]), ReadSystemDiskSerial());
    return cached;
}
