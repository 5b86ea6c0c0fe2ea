// The firmware and volume calls that the UEFI boot questions need, behind one
// interface, so that tests can play a machine with UEFI variables and EFI
// system partitions (Wine has neither: GetFirmwareType is missing and every
// variable read fails with error 1).
#pragma once

#include <windows.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace uefi {

class IFirmware {
public:
    virtual ~IFirmware() = default;

    // GetFirmwareType, resolved at run time in kernel32 (never imported: a
    // program that imports it does not start where it is missing). None
    // when the function is missing or fails.
    virtual std::optional<DWORD> FirmwareType() = 0;
    // Enables "SeSystemEnvironmentPrivilege" in the process token.
    virtual bool EnableSystemEnvironmentPrivilege() = 0;
    // Reads an EFI variable into a buffer of `bufferSize` bytes: ERROR_SUCCESS
    // with `data` set to the bytes read, or the error of the read.
    virtual DWORD ReadVariable(const std::wstring& name, const std::wstring& guid, size_t bufferSize,
                               std::vector<uint8_t>& data) = 0;
    // The volume GUID names ("\\?\Volume{GUID}\"), in enumeration order.
    virtual std::vector<std::wstring> Volumes() = 0;
    // IOCTL_DISK_GET_PARTITION_INFO_EX on the volume (opened without its
    // trailing backslash): the partition style and, for GPT, the partition id.
    virtual bool PartitionInfo(const std::wstring& volumePath, DWORD& style, GUID& partitionId) = 0;
    // GetVolumePathNamesForVolumeNameW: the volume's mount paths ("E:\").
    virtual std::vector<std::wstring> MountPaths(const std::wstring& volumePath) = 0;
    // Whether the path (a volume GUID name and a path below it) is an
    // existing file, not a folder.
    virtual bool IsFile(const std::wstring& path) = 0;
};

// The interface in force: Windows unless a test installed another.
IFirmware& Firmware();
// Installs one for the whole process (nullptr: back to Windows); returns the
// previous one, nullptr for Windows (base/Seam.h).
IFirmware* SetFirmware(IFirmware* firmware);
IFirmware& WindowsFirmware();

}  // namespace uefi
