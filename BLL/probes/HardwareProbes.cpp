/*
 * Answers separate questions about the computer from WMI, Win32 calls, the registry and the disk
 * helpers. The probes share no state and can be called in any order. Failures come back as plain
 * values such as false, 0 or an empty string, while OpenVolumeUtf8 reports through the last error.
 */
#include "BLL/probes/HardwareProbes.h"

#include <cwchar>

#include "BLL/access/WmiQuery.h"
#include "base/Com.h"
#include "disk/DiskIo.h"
#include "disk/DiskSystem.h"
#include "disk/Volumes.h"

bool IsAppleHardware(const std::vector<std::pair<std::wstring, std::wstring>>& rows)
{
    bool apple = false;
    // One matching row is enough, and no rows give false. An empty manufacturer with the model
    // "iMac" counts, since the text may stand anywhere in the field.
    for (const auto& [manufacturer, model] : rows) {
        if (manufacturer.find(L"Apple Inc.") != std::wstring::npos) apple = true;
        if (!apple && model.find(L"Mac") != std::wstring::npos) apple = true;
    }
    return apple;
}

bool IsAppleMac()
{
    // Only a thread that can join the multithreaded apartment asks; the
    // query's own initialisation then only counts up.
    const base::ComInitialization com(COINIT_MULTITHREADED);
    if (FAILED(com.result())) return false;
    std::vector<std::pair<std::wstring, std::wstring>> rows;
    {
        CWmiQuery wmi;
        if (!wmi.Connect() || !wmi.ExecQuery(L"SELECT Manufacturer, Model FROM Win32_ComputerSystem")) return false;
        // An empty row ends the loop, so after an error midway the rows read so far are still
        // judged.
        while (const CWmiObject row = wmi.Next()) {
            // Fresh strings for each row: GetString leaves its output alone on failure, and a
            // shared string would carry over the last row's text.
            std::wstring manufacturer, model;
            row.GetString(L"Manufacturer", manufacturer);
            row.GetString(L"Model", model);
            rows.emplace_back(manufacturer, model);
        }
    }
    return IsAppleHardware(rows);
}

double GetTotalMemoryGiB()
{
    MEMORYSTATUSEX status{};
    // The call fails unless the structure's size is filled in first.
    status.dwLength = sizeof(status);
    if (!GlobalMemoryStatusEx(&status)) return 0.0;
    return static_cast<double>(status.ullTotalPhys) / 1073741824.0;
}

uint64_t GetDriveSizeGiB(char letter)
{
    std::vector<FixedDriveInfo> drives;
    ListFixedDrives(drives);
    const char wanted = static_cast<char>(toupper(static_cast<unsigned char>(letter)));
    // The shift rounds down: 500107862016 bytes give 465.
    for (const FixedDriveInfo& d : drives)
        if (d.letter == wanted) return d.totalBytes >> 30;
    return 0;
}

void GetCpuCoreInfo(bool& isX64, int& cores, unsigned& mhz)
{
    SYSTEM_INFO info{};
    // Under WOW64, GetSystemInfo would describe the emulated processor instead.
    GetNativeSystemInfo(&info);
    isX64 = info.wProcessorArchitecture == PROCESSOR_ARCHITECTURE_AMD64;

    DWORD bytes = 0;
    // This first call only yields the number of bytes needed.
    GetLogicalProcessorInformation(nullptr, &bytes);
    if (bytes > 0) {
        std::vector<SYSTEM_LOGICAL_PROCESSOR_INFORMATION> relations(
            bytes / sizeof(SYSTEM_LOGICAL_PROCESSOR_INFORMATION) + 1);
        // One RelationProcessorCore entry stands for one physical core, so 8 cores with 16 threads
        // add 8. The bound comes from the bytes returned, which leaves out the spare element.
        if (GetLogicalProcessorInformation(relations.data(), &bytes))
            for (DWORD i = 0; i < bytes / sizeof(SYSTEM_LOGICAL_PROCESSOR_INFORMATION); ++i)
                if (relations[i].Relationship == RelationProcessorCore) ++cores;
    }

    mhz = 0;
    DWORD value = 0, size = sizeof(value);
    if (RegGetValueW(HKEY_LOCAL_MACHINE, L"HARDWARE\\DESCRIPTION\\System\\CentralProcessor\\0", L"~MHz",
                     RRF_RT_REG_DWORD, nullptr, &value, &size) == ERROR_SUCCESS)
        mhz = value;
}

std::wstring FormatVolumeRootPath(char letter)
{
    wchar_t path[8];
    if (swprintf(path, 8, L"\\\\?\\%c:", static_cast<wchar_t>(static_cast<unsigned char>(letter))) < 0) return {};
    return path;
}

HANDLE OpenVolumeUtf8(const char* path)
{
    wchar_t* wide = Utf8ToWideAlloc(path);
    if (!wide) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    HANDLE h = disk::DiskSystem().Open(wide, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                       OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL);
    // Freeing the buffer could overwrite the last error, so it is saved around the call.
    const DWORD e = GetLastError();
    free(wide);
    SetLastError(e);
    return h;
}
