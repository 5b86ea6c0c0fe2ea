/*
 * Connects the ways Windows names storage: drive letters, volume names, and physical drives with
 * byte offsets. Lookups by drive open volumes, ask them for their disk extents or device number,
 * and compare that with a drive index, which is the disk number plus 0x80 in the range 0x80 to
 * 0xC0. A partition is found by its starting offset, first among the volumes Windows lists and
 * then, as a \\?\GLOBALROOT path, through the drive layout; waiting and mounting treat the two
 * name forms differently. BitLocker and file systems are recognised from sectors read straight
 * from the disk.
 */
#include "disk/Volumes.h"

#include <winioctl.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <memory>

#include "disk/DiskIo.h"
#include "disk/DiskSystem.h"
#include "disk/DiskHandle.h"
#include "disk/DriveLayout.h"
#include "disk/GptTypes.h"

using disk::DiskSystem;

namespace {

constexpr ULONG kFileFloppyDiskette = 0x00000004;

HANDLE OpenForQuery(const wchar_t* path)
{
    return DiskSystem().Open(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING,
                             FILE_ATTRIBUTE_NORMAL);
}

// "\\?\C:" from a longer path: only the first six characters name the volume.
std::wstring FirstSix(const wchar_t* path)
{
    std::wstring p = path ? path : L"";
    if (p.size() > 6) p.resize(6);
    return p;
}

// A size outside 512 to 65536, or a failed query, gives 512. The result is thus never zero, which
// ReadAt needs for its divisions.
uint32_t HandleSectorSize(HANDLE h)
{
    DISK_GEOMETRY geometry{};
    if (disk::DeviceControl(h, IOCTL_DISK_GET_DRIVE_GEOMETRY, nullptr, 0, &geometry, sizeof(geometry)) &&
        geometry.BytesPerSector >= 512 && geometry.BytesPerSector <= 65536)
        return geometry.BytesPerSector;
    return 512;
}

// Raw disks take only whole, aligned sectors: read the sectors that cover
// [offset, offset + size) and copy the asked bytes out.
bool ReadAt(HANDLE h, uint64_t offset, void* buffer, DWORD size, uint32_t sectorSize)
{
    // With 4096-byte sectors, offset 1024 and size 512, first is 0, end is 4096, and the bytes are
    // copied from position 1024 of the covering buffer. A short read counts as a failure.
    const uint64_t first = offset / sectorSize * sectorSize;
    const uint64_t end = (offset + size + sectorSize - 1) / sectorSize * sectorSize;
    const DWORD span = static_cast<DWORD>(end - first);
    auto covering = std::make_unique<uint8_t[]>(span);
    DWORD got = 0;
    if (!DiskSystem().Seek(h, static_cast<LONGLONG>(first), nullptr, FILE_BEGIN) ||
        !DiskSystem().Read(h, covering.get(), span, &got) || got != span)
        return false;
    memcpy(buffer, covering.get() + (offset - first), size);
    return true;
}

// On success the buffer holds strings such as "C:\" one after another, closed by an empty one; the
// callers' 105 characters are 26 roots of 4 characters and that final terminator.
bool ReadDriveStrings(char* buffer, DWORD chars)
{
    // No letter at all is an answer too (0 with no error), not a failure.
    SetLastError(ERROR_SUCCESS);
    DWORD size = DiskSystem().GetLogicalDriveStrings(chars, buffer);
    if (size == 0 && GetLastError() == ERROR_SUCCESS && chars >= 2) {
        buffer[0] = buffer[1] = '\0';
        return true;
    }
    if (size == 0) {
        disk_log_printf("GetLogicalDriveStrings failed: %s", last_error_text());
        return false;
    }
    if (size > chars) {
        disk_log_printf("GetLogicalDriveStrings: Buffer too small (required %lu vs. %lu)",
                        static_cast<unsigned long>(size), static_cast<unsigned long>(chars));
        return false;
    }
    return true;
}

}  // namespace

// Returns the zero-based disk number, without the 0x80 of a drive index, or -1 when it is unknown
// or not unique. The volume extents are asked first because they show whether the volume spans
// disks; the storage device number serves handles that do not answer that request.
int GetVolumeDiskNumber(HANDLE h, const char* name)
{
    // Room for eight extents: 8 bytes of header and 24 for each. A buffer for one alone would make
    // the request fail on a spanned volume instead of reporting its count.
    alignas(8) uint8_t buffer[200] = {};
    DWORD got = 0;
    auto* extents = reinterpret_cast<VOLUME_DISK_EXTENTS*>(buffer);
    if (disk::DeviceControl(h, IOCTL_VOLUME_GET_VOLUME_DISK_EXTENTS, nullptr, 0, buffer, sizeof(buffer), &got) &&
        got > 0 && extents->NumberOfDiskExtents >= 1) {
        if (extents->NumberOfDiskExtents > 1) {
            disk_log_printf("Ignoring drive '%s' as it spans multiple disks (RAID?)", name);
            return -1;
        }
        return static_cast<int>(extents->Extents[0].DiskNumber);
    }
    STORAGE_DEVICE_NUMBER number{};
    if (!disk::DeviceControl(h, IOCTL_STORAGE_GET_DEVICE_NUMBER, nullptr, 0, &number, sizeof(number), &got)) {
        disk_log_printf("Could not get device number for device %s %s", name, last_error_text());
        return -1;
    }
    if (got == 0) {
        disk_log_printf("Could not get device number for device %s %s", name, "(empty data)");
        return -1;
    }
    if (number.DeviceNumber >= 64) {
        disk_log_printf("Device Number for device %s is too big (%d) - ignoring device", name,
                        static_cast<int>(number.DeviceNumber));
        disk_log_printf("NOTE: This may be due to an excess of Virtual Drives, such as hidden ones "
                        "created by the XBox PC app");
        return -1;
    }
    return static_cast<int>(number.DeviceNumber);
}

// Collects the volumes that lie wholly on this drive, then picks one. Offset 0 takes the first in
// Windows' order, which need not be the lowest on the disk; another offset must match a volume's
// start exactly, or the name is built from the layout. The result is empty when the drive has no
// volume or more than kMaxLayoutSlots.
std::string GetPartitionVolumeName(int driveIndex, uint64_t offset, bool trailingBackslash)
{
    if (driveIndex < 0x80 || driveIndex > 0xC0) return {};
    char name[MAX_PATH] = {};
    disk::UniqueVolumeFind find(DiskSystem().FindFirstVolume(name, MAX_PATH));
    if (!find) {
        disk_log_printf("Could not access first GUID volume: %s", last_error_text());
        return {};
    }
    struct Found {
        std::string name;
        uint64_t offset;
    };
    Found found[kMaxLayoutSlots];
    int count = 0;
    bool overflow = false;
    for (;;) {
        // The block runs once, so a break skips just this volume and still reaches FindNextVolume
        // below.
        do {
            if (DiskSystem().GetDriveType(name) != DRIVE_REMOVABLE && DiskSystem().GetDriveType(name) != DRIVE_FIXED)
                break;
            std::string bare = name;
            if (!bare.empty() && bare.back() == '\\') bare.pop_back();
            char kernel[MAX_PATH] = {};
            if (bare.size() < 5 || DiskSystem().QueryDosDevice(bare.c_str() + 4, kernel, MAX_PATH) == 0) {
                disk_log_printf("Failed to get device path for GUID volume '%s': %s", bare.c_str(), last_error_text());
                break;
            }
            if (_strnicmp(kernel, "\\Device\\CdRom", 12) == 0 || _strnicmp(kernel, "\\Device\\Floppy", 13) == 0) {
                disk_log_printf("Skipping GUID volume for '%s'", kernel);
                break;
            }
            disk::UniqueDiskHandle volume(OpenFileWithTimeout(bare.c_str()));
            if (!volume) {
                disk_log_printf("Could not open GUID volume '%s': %s", bare.c_str(), last_error_text());
                break;
            }
            alignas(8) uint8_t buffer[200] = {};
            DWORD got = 0;
            const bool ok = disk::DeviceControl(volume.get(), IOCTL_VOLUME_GET_VOLUME_DISK_EXTENTS, nullptr, 0, buffer,
                                                sizeof(buffer), &got);
            volume.reset();
            const auto* extents = reinterpret_cast<const VOLUME_DISK_EXTENTS*>(buffer);
            if (!ok) {
                disk_log_printf("Could not get Disk Extents: %s", last_error_text());
                break;
            }
            if (got == 0) {
                disk_log_printf("Could not get Disk Extents: %s", "(empty data)");
                break;
            }
            if (extents->NumberOfDiskExtents == 0) {
                disk_log_printf("Ignoring volume '%s' because it has no extents...", bare.c_str());
                break;
            }
            if (extents->NumberOfDiskExtents > 1) {
                disk_log_printf("Ignoring volume '%s' because it has more than one extent (RAID?)...", bare.c_str());
                break;
            }
            if (static_cast<int>(extents->Extents[0].DiskNumber) != driveIndex - 0x80) break;
            // Too many volumes end the whole search with an empty result, since a cut list could
            // lack the one asked for.
            if (count >= kMaxLayoutSlots) {
                disk_log_printf("Error: Trying to process a disk with more than %d partitions!", kMaxLayoutSlots);
                overflow = true;
                break;
            }
            if (count == 0) disk_log_printf("Windows volumes from this device:");
            found[count].name = trailingBackslash ? bare + "\\" : bare;
            found[count].offset = static_cast<uint64_t>(extents->Extents[0].StartingOffset.QuadPart);
            disk_log_printf("\xE2\x97\x8F %s @%lld", found[count].name.c_str(),
                            static_cast<long long>(found[count].offset));
            ++count;
        } while (false);
        if (overflow) break;
        if (!DiskSystem().FindNextVolume(find.get(), name, MAX_PATH)) {
            if (GetLastError() != ERROR_NO_MORE_FILES)
                disk_log_printf("Could not access next GUID volume: %s", last_error_text());
            break;
        }
    }
    find.reset();
    if (overflow || count == 0) return {};
    if (offset == 0) return found[0].name;
    for (int i = 0; i < count; ++i)
        if (found[i].offset == offset) return found[i].name;
    return GetPartitionDevicePath(driveIndex, offset, trailingBackslash);
}

// Builds a \\?\GLOBALROOT path from the partition's kernel device, which also works for partitions
// without a volume name. Offset 0 means partition 1 and is not looked up; another offset has to be
// found in the layout slots.
std::string GetPartitionDevicePath(int driveIndex, uint64_t offset, bool trailingBackslash)
{
    DriveLayoutInfo info{};
    AnalyzeDriveLayout(driveIndex, &info);
    if (driveIndex < 0x80 || driveIndex > 0xC0) return {};
    unsigned long partition = 1;
    if (offset != 0) {
        // Offsets are meaningful only within one disk, so a layout that is not this drive's would
        // point to a wrong partition.
        if (info.driveIndex != driveIndex) {
            disk_log_printf("Error: Searching for a partition on a non matching disk");
            return {};
        }
        partition = 0;
        // Partition numbers start at 1: a match in slot 1 on drive 0x81 gives Harddisk1Partition2.
        for (int k = 0; k < kMaxLayoutSlots; ++k)
            if (info.partitions[k].reportedOffsetBytes == offset) {
                partition = static_cast<unsigned long>(k + 1);
                break;
            }
        if (partition == 0) {
            disk_log_printf("Error: Could not find a partition at offset %lld on this disk",
                            static_cast<long long>(offset));
            return {};
        }
    }
    char harddisk[64];
    snprintf(harddisk, sizeof(harddisk), "Harddisk%luPartition%lu", static_cast<unsigned long>(driveIndex - 0x80),
             partition);
    // The prefix is 14 characters long and the kernel path is written right behind it, giving for
    // example \\?\GLOBALROOT\Device\HarddiskVolume5. A result of 19 characters or fewer is taken
    // as no path.
    char name[262] = "\\\\?\\GLOBALROOT";
    if (DiskSystem().QueryDosDevice(harddisk, name + 14, 246) != 0 && strlen(name) > 19) {
        std::string result = name;
        if (trailingBackslash) result += "\\";
        return result;
    }
    disk_log_printf("Could not find a DOS volume name for '%s': %s", harddisk, last_error_text());
    return {};
}

HANDLE OpenPartitionVolume(int driveIndex, uint64_t offset, int lock, int write, int share)
{
    std::string name = GetPartitionVolumeName(driveIndex, offset, false);
    if (name.empty()) {
        disk_log_printf("No logical drive found (unpartitioned?)");
        return nullptr;
    }
    return OpenDevice(name.c_str(), lock, write, share);
}

// Polls until Windows lists a volume for the partition, trying at least once. A \\?\GLOBALROOT
// name does not count, as it comes from the layout and does not show that a volume has arrived.
bool WaitForVolume(int driveIndex, uint64_t offset)
{
    const ULONGLONG start = GetTickCount64();
    for (;;) {
        std::string name = GetPartitionVolumeName(driveIndex, offset, false);
        if (!name.empty() && strncmp(name.c_str(), "\\\\?\\GLOBALROOT", 14) != 0) return true;
        if (GetTickCount64() - start >= disk::Timings().volumeWaitMs) break;
        Sleep(100);
    }
    disk_log_printf("Timeout while waiting for logical drive");
    return false;
}

// A dismount holds only until the next access mounts the volume again, unless the caller has it
// locked.
bool DismountVolume(HANDLE hVolume)
{
    if (!disk::DeviceControl(hVolume, FSCTL_DISMOUNT_VOLUME, nullptr, 0, nullptr, 0)) {
        disk_log_printf("Could not unmount drive: %s", last_error_text());
        return false;
    }
    return true;
}

// Takes both forms that GetPartitionVolumeName returns: a GLOBALROOT path becomes a DOS device
// link, a volume GUID name a regular mount point. The latter needs the trailing backslash on mount
// point and volume name. A letter held by another volume is taken away from it and given to this
// one.
bool MountVolumeAt(const char* mountPoint, const char* volumeName)
{
    if (!mountPoint || !volumeName || mountPoint[0] == '?') {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    const char letter = static_cast<char>(toupper(static_cast<unsigned char>(mountPoint[0])));
    if (_strnicmp(volumeName, "\\\\?\\GLOBALROOT", 14) == 0) {
        char device[3] = {mountPoint[0], ':', '\0'};
        // The raw flag stores the target as given, so the part after the prefix, such as
        // \Device\HarddiskVolume5, must be a kernel path; the other flag keeps the change from
        // being broadcast.
        if (DiskSystem().DefineDosDevice(DDD_RAW_TARGET_PATH | DDD_NO_BROADCAST_SYSTEM, device, volumeName + 14)) {
            disk_log_printf("%s was successfully mounted as %c:", volumeName, letter);
            return true;
        }
        disk_log_printf("Could not mount %s as %c:", volumeName, letter);
        return false;
    }
    if (DiskSystem().SetVolumeMountPoint(mountPoint, volumeName)) return true;
    if (GetLastError() != ERROR_DIR_NOT_EMPTY) return false;
    char mounted[52] = {};
    if (DiskSystem().GetVolumeNameForVolumeMountPoint(mountPoint, mounted, sizeof(mounted))) {
        if (strcmp(mounted, volumeName) == 0) {
            disk_log_printf("%s is already mounted as %c:", volumeName, letter);
            return true;
        }
        disk_log_printf("%s is mounted, but volume GUID doesn't match:\r\n  expected %s, got %s", mountPoint,
                        volumeName, mounted);
    } else {
        disk_log_printf("%s is already mounted, but volume GUID could not be checked: %s", mountPoint,
                        last_error_text());
    }
    disk_log_printf("Retrying after dismount...");
    if (!DiskSystem().DeleteVolumeMountPoint(mountPoint))
        disk_log_printf("Warning: Could not delete volume mountpoint '%s': %s", mountPoint, last_error_text());
    if (DiskSystem().SetVolumeMountPoint(mountPoint, volumeName)) return true;
    // Windows may have given the letter back to the same volume in the meantime, which is as good
    // as having mounted it here.
    if (GetLastError() == ERROR_DIR_NOT_EMPTY &&
        DiskSystem().GetVolumeNameForVolumeMountPoint(mountPoint, mounted, sizeof(mounted)) &&
        strcmp(mounted, volumeName) == 0) {
        disk_log_printf("%s was remounted as %c: (second time lucky!)", volumeName, letter);
        return true;
    }
    return false;
}

// Fills letters with the drive's letters in the order Windows lists them, up to 26 and a
// terminator. It is cleared first, so it is a valid string on failure too; true with an empty
// string means that no letter was found for the drive.
bool GetDiskDriveLetters(int driveIndex, char* letters)
{
    letters[0] = '\0';
    if (driveIndex < 0x80 || driveIndex > 0xC0) return false;
    char strings[105] = {};
    if (!ReadDriveStrings(strings, sizeof(strings))) return false;
    int n = 0;
    for (const char* root = strings; *root && n < 26; root += strlen(root) + 1) {
        char drive[4];
        snprintf(drive, sizeof(drive), "%s", root);
        if (!isalpha(static_cast<unsigned char>(drive[0]))) continue;
        UpperCaseInPlace(drive);
        const UINT type = DiskSystem().GetDriveType(drive);
        if (type != DRIVE_REMOVABLE && type != DRIVE_FIXED) continue;
        char path[8];
        snprintf(path, sizeof(path), "\\\\.\\%c:", drive[0]);
        disk::UniqueDiskHandle volume(OpenFileWithTimeout(path));
        if (!volume) {
            if (GetLastError() == WAIT_TIMEOUT)
                disk_log_printf("Warning: Time-out while trying to query drive %c", drive[0]);
            continue;
        }
        ULONG deviceType = 0, characteristics = 0;
        const bool floppy = DiskSystem().QueryVolumeDevice(volume.get(), &deviceType, &characteristics) >= 0 &&
            (characteristics & kFileFloppyDiskette);
        // A result of -1 for an unknown disk never matches here, because the range check above
        // keeps the right side at 0 or more.
        if (!floppy && GetVolumeDiskNumber(volume.get(), path) == driveIndex - 0x80) letters[n++] = drive[0];
        volume.reset();
    }
    letters[n] = '\0';
    return true;
}

// The first letter from C to Z that no logical drive uses, or 0 when there is none or the list
// cannot be read. Nothing reserves it: another program can take it before it is used.
char FindFreeDriveLetter()
{
    char strings[105] = {};
    if (!ReadDriveStrings(strings, sizeof(strings))) return 0;
    for (char letter = 'C'; letter <= 'Z'; ++letter) {
        bool used = false;
        for (const char* root = strings; *root; root += strlen(root) + 1)
            if (toupper(static_cast<unsigned char>(root[0])) == letter) used = true;
        if (!used) return letter;
    }
    return 0;
}

bool ListFixedDrives(std::vector<FixedDriveInfo>& drives)
{
    const DWORD mask = DiskSystem().GetLogicalDrives();
    for (int i = 0; i < 26; ++i) {
        // Bit 0 stands for A: a mask of 0x14 means C and E.
        if (!(mask & (1u << i))) continue;
        FixedDriveInfo d{};
        d.letter = static_cast<char>('A' + i);
        d.root = std::string(1, d.letter) + ":\\";
        if (DiskSystem().GetDriveType(d.root.c_str()) != DRIVE_FIXED) continue;
        char fs[MAX_PATH + 1] = {};
        // A drive whose file system or size cannot be read is still listed, with those fields left
        // at their initial values.
        if (DiskSystem().GetVolumeInformation(d.root.c_str(), nullptr, 0, fs, sizeof(fs))) d.fileSystemName = fs;
        ULARGE_INTEGER total{}, totalFree{};
        if (DiskSystem().GetDiskFreeSpaceEx(d.root.c_str(), &total, &totalFree)) {
            d.totalBytes = total.QuadPart;
            d.totalFreeBytes = totalFree.QuadPart;
        }
        d.driveType = DRIVE_FIXED;
        drives.push_back(d);
    }
    return true;
}

// Returns 0 when it cannot be told, 1 for a BitLocker signature, 2 for none. The boot sector is
// read from the physical drive because the volume itself, once unlocked, shows decrypted content.
uint32_t IsBitLockerVolume(const wchar_t* volumePath)
{
    disk::UniqueDiskHandle volume(OpenForQuery(FirstSix(volumePath).c_str()));
    if (!volume) return 0;
    PARTITION_INFORMATION_EX partition{};
    VOLUME_DISK_EXTENTS extents{};
    DWORD got = 0;
    const bool ok = disk::DeviceControl(volume.get(), IOCTL_DISK_GET_PARTITION_INFO_EX, nullptr, 0, &partition,
                                        sizeof(partition)) &&
        disk::DeviceControl(volume.get(), IOCTL_VOLUME_GET_VOLUME_DISK_EXTENTS, nullptr, 0, &extents, sizeof(extents),
                            &got) &&
        got > 0 && extents.NumberOfDiskExtents >= 1;
    volume.reset();
    if (!ok) return 0;
    wchar_t drivePath[40];
    swprintf(drivePath, 40, L"\\\\.\\PhysicalDrive%lu", static_cast<unsigned long>(extents.Extents[0].DiskNumber));
    disk::UniqueDiskHandle drive(OpenForQuery(drivePath));
    if (!drive) return 0;
    alignas(16) uint8_t sector[512];
    const bool read = ReadAt(drive.get(), static_cast<uint64_t>(partition.StartingOffset.QuadPart), sector, 512,
                             HandleSectorSize(drive.get()));
    drive.reset();
    if (!read) return 0;
    return memcmp(sector + 3, "-FVE-FS-", 8) == 0 ? 1 : 2;
}

// Returns 0 or a Win32 error code; diskNumber is written only on success.
DWORD GetPathDiskNumber(const wchar_t* volumePath, int* diskNumber)
{
    disk::UniqueDiskHandle h(OpenForQuery(FirstSix(volumePath).c_str()));
    if (!h) return GetLastError();
    STORAGE_DEVICE_NUMBER number{};
    if (!disk::DeviceControl(h.get(), IOCTL_STORAGE_GET_DEVICE_NUMBER, nullptr, 0, &number, sizeof(number))) {
        DWORD e = GetLastError();
        return e;
    }
    h.reset();
    *diskNumber = static_cast<int>(number.DeviceNumber);
    return 0;
}

DWORD HasOemPartition(const wchar_t* volumePath, bool* hasOem)
{
    *hasOem = false;
    int number = -1;
    DWORD e = GetPathDiskNumber(volumePath, &number);
    if (e != 0) return e;
    wchar_t drivePath[40];
    swprintf(drivePath, 40, L"\\\\.\\PhysicalDrive%d", number);
    disk::UniqueDiskHandle drive(OpenForQuery(drivePath));
    if (!drive) return GetLastError();
    constexpr DWORD kSize = 64 * 1024;
    // Allocated in 8-byte units to align the layout's 64-bit fields.
    auto buffer = std::make_unique<uint64_t[]>(kSize / 8);
    DWORD got = 0;
    if (!disk::DeviceControl(drive.get(), IOCTL_DISK_GET_DRIVE_LAYOUT_EX, nullptr, 0, buffer.get(), kSize, &got)) {
        e = GetLastError();
        return e;
    }
    const auto* layout = reinterpret_cast<const DRIVE_LAYOUT_INFORMATION_EX*>(buffer.get());
    // Bounds the walk by what the buffer can hold: (65536 - 48) / 144 gives 454 entries, whatever
    // count is reported.
    const DWORD fits = static_cast<DWORD>((kSize - offsetof(DRIVE_LAYOUT_INFORMATION_EX, PartitionEntry)) /
                                          sizeof(PARTITION_INFORMATION_EX));
    const DWORD entries = layout->PartitionCount < fits ? layout->PartitionCount : fits;
    for (DWORD i = 0; i < entries; ++i) {
        const PARTITION_INFORMATION_EX& p = layout->PartitionEntry[i];
        // The type is a GUID or a byte in a union, so the disk's partition style decides which
        // member may be read.
        if (layout->PartitionStyle == PARTITION_STYLE_GPT) {
            if (IsEqualGUID(p.Gpt.PartitionType, kGptTypeLenovoBoot) ||
                IsEqualGUID(p.Gpt.PartitionType, kGptTypeSonyBoot))
                *hasOem = true;
        } else if (layout->PartitionStyle == PARTITION_STYLE_MBR) {
            switch (p.Mbr.PartitionType) {
            case 0x12:
            case 0x84:
            case 0xA0:
            case 0xDE:
            case 0xFE:
                *hasOem = true;
                break;
            default:
                break;
            }
        }
    }
    return 0;
}

bool GetLetterPartitionOffset(char letter, uint64_t* offset)
{
    wchar_t path[8];
    swprintf(path, 8, L"\\\\.\\%c:", letter);
    disk::UniqueDiskHandle h(OpenForQuery(path));
    if (!h) {
        char narrow[8];
        snprintf(narrow, sizeof(narrow), "\\\\.\\%c:", letter);
        disk_log_printf("Could not open image '%s': %s", narrow, last_error_text());
        return false;
    }
    PARTITION_INFORMATION info{};
    PARTITION_INFORMATION_EX infoEx{};
    // The older request answers for MBR disks and fails on GPT ones, where the extended request
    // takes over.
    if (disk::DeviceControl(h.get(), IOCTL_DISK_GET_PARTITION_INFO, nullptr, 0, &info, sizeof(info))) {
        *offset = static_cast<uint64_t>(info.StartingOffset.QuadPart);
    } else if (disk::DeviceControl(h.get(), IOCTL_DISK_GET_PARTITION_INFO_EX, nullptr, 0, &infoEx, sizeof(infoEx))) {
        *offset = static_cast<uint64_t>(infoEx.StartingOffset.QuadPart);
    } else {
        disk_log_printf("Failed to get partition info (both regular and _ex)");
        return false;
    }
    return true;
}

// Compares signatures at the partition's start, then 1024 and 32768 bytes in, and returns the
// first match. The result is a static text, never null and not to be freed; a failed read also
// gives "(Unrecognized)".
const char* DetectFileSystem(HANDLE hDisk, uint64_t offset)
{
    static const char kUnrecognized[] = "(Unrecognized)";
    alignas(16) uint8_t b[512];
    const uint32_t ss = HandleSectorSize(hDisk);
    if (!ReadAt(hDisk, offset, b, 512, ss)) return kUnrecognized;
    if (memcmp(b + 1, "CD001", 5) == 0) return "ISO9660";
    if (memcmp(b + 3, "-FVE-FS-", 8) == 0) return "BitLocker";
    if (memcmp(b + 3, "EXFAT   ", 8) == 0) return "exFAT";
    if (memcmp(b + 3, "NTFS    ", 8) == 0) return "NTFS";
    if (memcmp(b + 3, "ReFS\0\0\0\0", 8) == 0) return "ReFS";
    static const struct {
        const char* sig;
        const char* name;
    } kFat[] = {{"FAT     ", "FAT"}, {"FAT12   ", "FAT12"}, {"FAT16   ", "FAT16"}, {"FAT32   ", "FAT32"}};
    // The type text sits at 54 in FAT12 and FAT16 boot sectors and at 82 in FAT32 ones. The
    // padding blanks are compared too, so the plain "FAT" entry does not match a sector that says
    // "FAT16".
    for (int at : {54, 82})
        for (const auto& f : kFat)
            if (memcmp(b + at, f.sig, 8) == 0) return f.name;
    if (memcmp(b + 32, "NXSB", 4) == 0) return "APFS";
    if (!ReadAt(hDisk, offset + 1024, b, 512, ss)) return kUnrecognized;
    if (b[0] == 'H' && (b[1] == 'X' || b[1] == '+')) return "HFS/HFS+";
    if (b[56] == 0x53 && b[57] == 0xEF) {
        // Rows are the words at 92, 96 and 100, columns the bits that raise the level to 1, 2 or
        // 3. The level never falls. Words 0x4, 0x40 and 0 give level 2 from the first row, then 3
        // from the second, hence "ext4"; 0x4 with two zero words stays at "ext3".
        static const uint32_t kMasks[3][3] = {{0x17B, 0x4, 0xE00}, {0x3, 0x0, 0x8FF8}, {0x13, 0x4C, 0x3F780}};
        int level = 0;
        for (int w = 0; w < 3; ++w) {
            uint32_t word;
            memcpy(&word, b + 92 + 4 * w, 4);
            if ((word & kMasks[w][0]) && level == 0) level = 1;
            if ((word & kMasks[w][1]) && level <= 1) level = 2;
            if ((word & kMasks[w][2]) && level <= 2) level = 3;
        }
        static const char* const kExt[] = {"ext", "ext2", "ext3", "ext4"};
        return kExt[level];
    }
    // UDF volume descriptors start after the first 32 KiB, with the identifier one byte in.
    if (!ReadAt(hDisk, offset + 32768, b, 512, ss)) return kUnrecognized;
    if (memcmp(b + 1, "BEA01", 5) == 0) return "UDF";
    return kUnrecognized;
}
