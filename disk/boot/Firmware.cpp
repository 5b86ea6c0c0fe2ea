/*
 * Answers questions about the machine's firmware and its volumes through Win32 calls, behind the
 * IFirmware interface. The volume names it lists are the input for the partition and mount path
 * queries. Windows lets a process read firmware variables only with the system environment
 * privilege enabled, so enabling it has to come before the first read. Failures come back as no
 * value, false, an empty list or an error code, not as exceptions of its own.
 */
#include "disk/boot/Firmware.h"

#include <winioctl.h>

#include "base/Handles.h"
#include "base/ModuleLoad.h"
#include "base/Seam.h"
#include "base/SubsystemLog.h"

#include <atomic>

namespace uefi {

namespace {

// Keeps no data between calls. The handles it opens are held by owning wrappers local to each
// method, so early returns need no cleanup.
class WindowsFirmwareImpl : public IFirmware {
public:
    std::optional<DWORD> FirmwareType() override
    {
        using GetFirmwareTypeFn = BOOL(WINAPI*)(DWORD*);
        // Looked up, not imported: a system without it (Wine) must still start.
        const auto fn = base::FindLoadedExport<GetFirmwareTypeFn>(L"kernel32.dll", "GetFirmwareType");
        DWORD type = 0;
        // A missing export and a failed call look the same to the caller: no value.
        if (!fn || !fn(&type)) return std::nullopt;
        return type;
    }

    // Changes the token of the whole process, so the privilege stays enabled after the return.
    bool EnableSystemEnvironmentPrivilege() override
    {
        base::UniqueHandle token;
        if (!OV_WIN32_BOOL(disk, warn, "this process",
                           OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, token.put())))
            return false;
        TOKEN_PRIVILEGES privileges{};
        privileges.PrivilegeCount = 1;
        privileges.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
        constexpr wchar_t kPrivilege[] = L"SeSystemEnvironmentPrivilege";
        // The lookup has to succeed first, because it fills in the LUID that the adjustment then
        // uses.
        if (!OV_WIN32_BOOL(disk, warn, kPrivilege,
                           LookupPrivilegeValueW(nullptr, kPrivilege, &privileges.Privileges[0].Luid)) ||
            !OV_WIN32_BOOL(
                disk, warn, kPrivilege,
                AdjustTokenPrivileges(token.get(), FALSE, &privileges, sizeof(privileges), nullptr, nullptr)))
            return false;
        // The adjustment "succeeds" without the privilege when the token
        // lacks it. Closing the token keeps the last error.
        if (GetLastError() == ERROR_NOT_ALL_ASSIGNED) {
            OV_LOG_LAST_ERROR(disk, warn, "AdjustTokenPrivileges", kPrivilege);
            return false;
        }
        return true;
    }

    // The caller chooses the buffer size, and there is no second try with a larger one: a variable
    // that does not fit gives the system's error and empty data.
    DWORD ReadVariable(const std::wstring& name, const std::wstring& guid, size_t bufferSize,
                       std::vector<uint8_t>& data) override
    {
        data.assign(bufferSize, 0);
        const DWORD n =
            GetFirmwareEnvironmentVariableW(name.c_str(), guid.c_str(), data.data(), static_cast<DWORD>(bufferSize));
        if (n == 0) {
            const DWORD error = GetLastError();
            data.clear();
            // A zero length without a recorded error must still not be taken for ERROR_SUCCESS,
            // which is 0.
            return error ? error : ERROR_GEN_FAILURE;
        }
        // Cuts the buffer to the bytes received: a 2-byte variable read with a size of 1024 leaves
        // 2 bytes.
        data.resize(n);
        return ERROR_SUCCESS;
    }

    std::vector<std::wstring> Volumes() override
    {
        std::vector<std::wstring> volumes;
        wchar_t name[MAX_PATH] = {};
        const base::UniqueVolumeFind find(FindFirstVolumeW(name, MAX_PATH));
        if (!find) return volumes;
        // The find call has already delivered the first name, so it is stored before the next is
        // requested. Names keep their trailing backslash, which the mount path query needs.
        do {
            volumes.emplace_back(name);
        } while (FindNextVolumeW(find.get(), name, MAX_PATH));
        return volumes;
    }

    bool PartitionInfo(const std::wstring& volumePath, DWORD& style, GUID& partitionId) override
    {
        std::wstring device = volumePath;
        // With the trailing backslash CreateFileW would open the volume's root folder; without it
        // the name means the volume itself, which the partition query needs.
        if (!device.empty() && device.back() == L'\\') device.pop_back();
        const base::UniqueFileHandle volume(CreateFileW(
            device.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr));
        if (!volume) {
            OV_LOG_LAST_ERROR(disk, warn, "CreateFileW", device);
            return false;
        }
        PARTITION_INFORMATION_EX info{};
        DWORD bytes = 0;
        if (!OV_WIN32_BOOL(disk, warn, device,
                           DeviceIoControl(volume.get(), IOCTL_DISK_GET_PARTITION_INFO_EX, nullptr, 0, &info,
                                           sizeof(info), &bytes, nullptr)))
            return false;
        style = static_cast<DWORD>(info.PartitionStyle);
        // The Gpt member of the union is meaningful only for a GPT partition. An MBR partition
        // gets a zero GUID, so callers have to check the style before using the id.
        partitionId = info.PartitionStyle == PARTITION_STYLE_GPT ? info.Gpt.PartitionId : GUID{};
        return true;
    }

    std::vector<std::wstring> MountPaths(const std::wstring& volumePath) override
    {
        std::vector<std::wstring> paths;
        DWORD needed = 0;
        std::vector<wchar_t> buffer(MAX_PATH + 1);
        if (!GetVolumePathNamesForVolumeNameW(volumePath.c_str(), buffer.data(), static_cast<DWORD>(buffer.size()),
                                              &needed)) {
            // Only a buffer that is too small is worth a second try, with the length the system
            // reported. Any other failure gives an empty list, just like a volume that is mounted
            // nowhere.
            if (GetLastError() != ERROR_MORE_DATA || needed == 0) return paths;
            buffer.assign(needed, L'\0');
            if (!GetVolumePathNamesForVolumeNameW(volumePath.c_str(), buffer.data(), needed, &needed)) return paths;
        }
        // The buffer holds the paths one after another, each ended by a null, with an empty one at
        // the end. For "C:\" the pointer moves 4 characters, past the text and its null.
        for (const wchar_t* p = buffer.data(); *p; p += wcslen(p) + 1) paths.emplace_back(p);
        return paths;
    }

    bool IsFile(const std::wstring& path) override
    {
        const DWORD attributes = GetFileAttributesW(path.c_str());
        // False for a folder as well as for a path whose attributes cannot be read.
        return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
    }
};

}  // namespace

OV_SYSTEM_SEAM(IFirmware, WindowsFirmwareImpl, WindowsFirmware, Firmware, SetFirmware)

}  // namespace uefi
