#pragma once
// Putting a file system on one partition of a freshly laid out USB drive:
// FAT32 written directly through the partition's volume, everything else by
// Windows' format library (fmifs FormatEx). Log lines go to the disk log.

#include <windows.h>
#include <winioctl.h>

#include <cstdint>
#include <functional>
#include <string>

struct DriveLayoutInfo;

constexpr uint32_t kFormatClusterBytes = 32768;
constexpr uint8_t kFormatQuick = 2;
constexpr uint8_t kFormatCompress = 4;

// "FAT", "FAT32", "NTFS", ... by file-system index; null outside 0..8.
const char* FileSystemName(int fileSystemIndex);

// The dispatcher: index 1 to the direct writer, the rest to fmifs. Refuses
// (87) a drive index outside 0x80..0x100 or an index outside 0..8. `info`
// gives the media type and the identity of the chosen drive, which each
// formatter checks before it writes.
bool FormatAtOffset(int driveIndex, const DriveLayoutInfo* info, uint64_t partitionOffset, int fileSystemIndex,
                    const char* label, uint8_t flags);
bool FormatWithFmifs(int driveIndex, const DriveLayoutInfo* info, uint64_t partitionOffset, const char* fileSystemName,
                     const char* label, uint8_t flags);
// `chosen` null: no identity check (tools formatting an image they own).
bool FormatFat32Direct(int driveIndex, uint64_t partitionOffset, const char* label,
                       const DriveLayoutInfo* chosen = nullptr);

// fmifs' callback; TRUE lets the format go on.
BOOLEAN WINAPI FormatExCallback(int command, DWORD subAction, void* argument);
// 1 when the last callback message was an error.
int FormatErrorFlag();

// The format library's two entry points, found by a loader: the product's
// takes "fmifs" from System32; tests install their own.
using FormatExCallbackFn = BOOLEAN(WINAPI*)(int command, DWORD subAction, void* argument);
using FormatExFn = void(WINAPI*)(wchar_t* volume, int mediaType, wchar_t* fileSystem, wchar_t* label, BOOL quick,
                                 ULONG clusterSize, FormatExCallbackFn callback);
using EnableVolumeCompressionFn = BOOLEAN(WINAPI*)(wchar_t* volume, USHORT format);

namespace disk {

class IFormatLibrary {
public:
    virtual ~IFormatLibrary() = default;
    // Null when the entry point cannot be had (the last error says why).
    virtual FormatExFn FindFormatEx() = 0;
    virtual EnableVolumeCompressionFn FindEnableVolumeCompression() = 0;
};
// Installs a library (nullptr: the system's) and forgets the entry points
// found so far.
void SetFormatLibrary(IFormatLibrary* library);
// The local time the FAT32 volume ID is made from (nullptr: the clock).
void SetFormatClock(std::function<SYSTEMTIME()> clock);

}  // namespace disk

// The FAT32 layout arithmetic of the direct writer, apart from any I/O.
namespace fat32 {

struct Plan {
    uint32_t sectorSize;
    uint32_t sectorsPerCluster;
    uint32_t totalSectors;
    uint32_t sectorsPerFat;
    uint32_t alignment;   // sectors in 1 MiB
    uint32_t systemArea;  // reserved sectors plus both FATs: the data area's start
    uint32_t reservedSectors;
    uint64_t clusters;
    uint32_t clearSectors;  // system area plus the root cluster
    uint32_t clearRuns;     // runs of 128 sectors that zero them
};

// False with the log text of the refusal in `why`.
bool MakePlan(uint64_t partitionBytes, uint32_t sectorSize, Plan* plan, const char** why);
uint32_t VolumeId(const SYSTEMTIME& localTime);
// One sector (plan.sectorSize bytes) each.
void BuildBootSector(const Plan& plan, uint16_t sectorsPerTrack, uint16_t heads, uint32_t hiddenSectors,
                     uint32_t volumeId, uint8_t* sector);
void BuildFsInfoSector(const Plan& plan, uint8_t* sector);
void BuildFirstFatSector(uint8_t* sector, uint32_t sectorSize);

// What the direct writer reads of the volume it formats.
struct VolumeShape {
    DISK_GEOMETRY geometry;
    uint32_t sectorSize;  // the geometry's, 512 at the least
    uint64_t lengthBytes;
    uint32_t hiddenSectors;
};

// The direct writer's steps on an open, dismounted volume; each logs what
// it does and why it fails. The geometry and the partition are each asked
// for again in the _EX form when the plain one fails.
bool ReadVolumeShape(HANDLE volume, VolumeShape* shape);
// MakePlan, and the plan's lines in the log.
bool PlanVolume(const VolumeShape& shape, uint32_t volumeId, Plan* plan);
// Zeroes the system area and the root cluster in runs of 128 sectors from
// `zeroRun` (128 zero sectors); a short run fails.
bool ClearSystemArea(HANDLE volume, const Plan& plan, const uint8_t* zeroRun);
// The boot and FSInfo sectors and their copies at 6 and 7, and the first
// sector of each FAT, built in `sector` (one sector of room).
bool WriteStructures(HANDLE volume, const Plan& plan, const VolumeShape& shape, uint32_t volumeId, uint8_t* sector);

}  // namespace fat32
