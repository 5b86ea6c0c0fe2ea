/*
 * Computes partition offsets, sizes and type bytes for two layouts, without disk I/O: one data
 * partition, or an EFI system partition followed by data. Both planners fill the caller's array,
 * using RoundDataSize for the data size and PartitionType for the type, and return false with a
 * short reason in `why`.
 */
#include <cwchar>

#include "disk/DriveLayout.h"

namespace layout {
namespace {

constexpr uint64_t kMiB = 1024 * 1024;
constexpr uint64_t kPeSizeBytes = 524288000;  // 500 MiB

const uint8_t kTypeByFileSystem[FS_MAX] = {0x0E, 0x0C, 0x07, 0x07, 0x07, 0x07, 0x83, 0x83, 0x83};

struct NameOverride {
    const wchar_t* name;
    uint8_t type;
};
const NameOverride kNameOverrides[] = {
    {L"EFI System Partition", 0xEF},
    {L"UEFI:NTFS", 0xEF},
    {L"Linux Persistence", 0x83},
    {L"BIOS Compatibility", 0xEA},
};

}  // namespace

// Rounds down to whole tracks, then to 32 KiB if the sector size divides it. With 32256-byte
// tracks, 1000000 becomes 999936, then 983040.
uint64_t RoundDataSize(uint64_t sizeBytes, uint64_t trackBytes, uint32_t sectorSize)
{
    if (trackBytes == 0) return 0;
    sizeBytes = sizeBytes / trackBytes * trackBytes;
    if (sectorSize != 0 && 32768 % sectorSize == 0) sizeBytes = sizeBytes / 32768 * 32768;
    return sizeBytes;
}

uint8_t PartitionType(int fileSystemIndex, const wchar_t* name)
{
    uint8_t type = (fileSystemIndex >= 0 && fileSystemIndex < FS_MAX) ? kTypeByFileSystem[fileSystemIndex] : 0;
    // A matching name wins over the file system's type, even when the index is out of range.
    if (name)
        for (const auto& o : kNameOverrides)
            if (wcscmp(o.name, name) == 0) type = o.type;
    return type;
}

bool PlanSingle(int64_t diskSizeBytes, uint32_t sectorsPerTrack, uint32_t sectorSize, int fsIndex,
                PlannedPartition out[1], const char** why)
{
    const uint64_t track = static_cast<uint64_t>(sectorsPerTrack) * sectorSize;
    out[0] = {L"Main Data Partition", kMiB, 0, 0, false};
    // On a disk of 1 MiB or less the unsigned subtraction would wrap; the size stays 0 and is
    // refused below.
    if (diskSizeBytes > static_cast<int64_t>(kMiB))
        out[0].sizeBytes = RoundDataSize(static_cast<uint64_t>(diskSizeBytes) - kMiB, track, sectorSize);
    if (out[0].sizeBytes == 0) {
        *why = "size";
        return false;
    }
    if (fsIndex < 0 || fsIndex >= FS_MAX) {
        *why = "fs";
        return false;
    }
    out[0].type = PartitionType(fsIndex, out[0].name);
    return true;
}

bool PlanPeData(int64_t diskSizeBytes, uint32_t sectorsPerTrack, uint32_t sectorSize, int fsIndex,
                PlannedPartition out[2], const char** why)
{
    const uint64_t track = static_cast<uint64_t>(sectorsPerTrack) * sectorSize;
    out[0] = {L"EFI System Partition", 0, 0, 0, false};
    out[1] = {L"Main Data Partition", 0, 0, 0, true};
    if (track == 0) {
        *why = "size";
        return false;
    }
    // Counts the 32 KiB blocks a track needs and allows 64 KiB for each: a 32256-byte track gives
    // 65536.
    out[0].offsetBytes = (track + 32767) / 32768 * 65536;
    // Rounded up to whole tracks, so never below 500 MiB: 524289024 for that track.
    out[0].sizeBytes = (kPeSizeBytes + track - 1) / track * track;
    out[0].type = PartitionType(FS_FAT32, out[0].name);
    out[1].offsetBytes = out[0].offsetBytes + out[0].sizeBytes;
    if (diskSizeBytes > static_cast<int64_t>(out[1].offsetBytes))
        out[1].sizeBytes = RoundDataSize(static_cast<uint64_t>(diskSizeBytes) - out[1].offsetBytes, track, sectorSize);
    if (out[1].sizeBytes == 0) {
        *why = "size";
        return false;
    }
    if (fsIndex < 0 || fsIndex >= FS_MAX) {
        *why = "fs";
        return false;
    }
    out[1].type = PartitionType(fsIndex, out[1].name);
    return true;
}

}  // namespace layout
