#pragma once
// What is on a disk, and replacing it: layout analysis, the USB wipe
// (letters, both ends of the disk, raw reset; the Virtual Disk Service's
// part is in disk/VdsService.h) and the two MBR planners (one data
// partition; a WinPE partition plus an active data partition). Log lines go
// to the disk debug log.

#include <windows.h>

#include <cstdint>

constexpr int kMaxLayoutSlots = 16;

struct PartitionSlot {
    wchar_t name[36];
    uint64_t offsetBytes;
    uint64_t sizeBytes;
    uint64_t reportedOffsetBytes;  // as the drive's layout reported it (analysis only)
};

// Who the disk was when it was analysed, so that the destructive steps can
// refuse a different disk that has taken the same number in the meantime
// (a stick pulled and another plugged in while the user read a prompt).
struct DriveIdentity {
    int valid;
    uint32_t diskNumber;
    int64_t diskSizeBytes;
    uint32_t sectorSize;
    char vendor[64];
    char product[64];
    char serial[128];
    // The device instance id from the device tree; empty when the tree has
    // no device for the disk, "<N/A>" when it has one without a readable id.
    char instanceId[200];
};

// The partitioning facts of one drive. Callers hand in a record cleared to
// zero; the analysis fills it, a planner adds the planned partitions.
struct DriveLayoutInfo {
    int64_t diskSizeBytes;
    int driveIndex;
    uint32_t sectorsPerTrack;
    uint32_t sectorSize;
    uint32_t firstDataSector;  // 0xFFFFFFFF when there is no partition
    int mediaType;             // 12 = fixed media
    int partitionStyle;        // 0 MBR or raw, 1 GPT
    uint32_t partitionCount;
    PartitionSlot partitions[kMaxLayoutSlots];
    int hasProtectiveMbr;
    int isUefiTarget;  // MBR disk signature "UEFI"
    DriveIdentity identity;
};

enum FileSystemIndex { FS_FAT = 0, FS_FAT32, FS_NTFS, FS_UDF, FS_EXFAT, FS_REFS, FS_EXT2, FS_EXT3, FS_EXT4, FS_MAX };

bool AnalyzeDriveLayout(int driveIndex, DriveLayoutInfo* info);

char ClearDriveLetters(int driveIndex);

// The destructive steps take the record of the analysis and refuse to touch
// a drive that is no longer the analysed disk.
bool EraseDiskEnds(HANDLE hDrive, uint64_t sectorCount, uint64_t diskSizeBytes, uint32_t sectorSize,
                   const DriveLayoutInfo& chosen);
bool ResetDiskToRaw(HANDLE hDrive, const DriveLayoutInfo& chosen);
bool CreateSinglePartitionLayout(HANDLE hDrive, DriveLayoutInfo* info, int fileSystemIndex);
bool CreatePeDataPartitionLayout(HANDLE hDrive, DriveLayoutInfo* info, int fileSystemIndex);

// Reads the identity of the disk behind an open drive handle, the instance
// id from the device tree included.
bool ReadDriveIdentity(HANDLE hDrive, DriveIdentity* identity);
// The same without the device tree (instance id left empty).
bool ReadDriveStorageIdentity(HANDLE hDrive, DriveIdentity* identity);
// True when `now` is the disk of the record `then`: number, size, sector
// size and the descriptor's texts agree, and `now` has the record's instance
// id when the record has one (a record without an id, empty or "<N/A>",
// matches whatever id reads now).
bool SameDriveIdentity(const DriveIdentity& now, const DriveIdentity& then);
// True when hDrive is still the disk that the record was analysed from; logs,
// sets ERROR_DEV_NOT_EXIST and marks the refusal (DriveWasRefused) otherwise.
bool IsChosenDrive(HANDLE hDrive, const DriveLayoutInfo& chosen);
// Whether IsChosenDrive refused a drive on this thread since the last
// ClearDriveRefusal: a caller tells "another disk took its place" apart from
// the failure the refusing step reports.
bool DriveWasRefused();
void ClearDriveRefusal();

// Pure layout math of the planners (no I/O).
namespace layout {

struct PlannedPartition {
    const wchar_t* name;
    uint64_t offsetBytes;
    uint64_t sizeBytes;
    uint8_t type;
    bool active;
};

// The data partition's length rounded down to whole tracks and, when 32 KiB
// is a whole number of sectors, to a multiple of 32 KiB.
uint64_t RoundDataSize(uint64_t sizeBytes, uint64_t trackBytes, uint32_t sectorSize);
// MBR type for a file-system index, after the name overrides; 0 for an
// unsupported index.
uint8_t PartitionType(int fileSystemIndex, const wchar_t* name);
// Fill `out` (1 or 2 entries). False when a size comes out as 0 or the index
// is unsupported; `why` then names the reason for the log.
bool PlanSingle(int64_t diskSizeBytes, uint32_t sectorsPerTrack, uint32_t sectorSize, int fsIndex,
                PlannedPartition out[1], const char** why);
bool PlanPeData(int64_t diskSizeBytes, uint32_t sectorsPerTrack, uint32_t sectorSize, int fsIndex,
                PlannedPartition out[2], const char** why);

}  // namespace layout
