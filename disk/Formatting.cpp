/*
 * Formats one partition, either by writing the FAT32 structures sector by sector or by driving
 * Windows' FormatEx; FormatAtOffset picks the route from the file-system index. The direct route
 * opens and dismounts the volume, turns its size into a Plan, zeroes the system area, writes the
 * structures and then sets the label by volume name. The FormatEx route reads its outcome from
 * g_formatError, which the callback sets, and retries after a failure. When given the chosen
 * drive's layout, both routes check that it is still the same drive just before they write.
 */
#include "disk/Formatting.h"

#include <winioctl.h>

#include <atomic>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <vector>

#include "disk/DiskIo.h"
#include "disk/DiskSystem.h"
#include "disk/DriveLayout.h"
#include "disk/Volumes.h"
#include "disk/DiskHandle.h"
#include "base/ModuleLoad.h"
#include "base/TextConvert.h"

using disk::DiskSystem;
using disk::OwnPartitionVolume;
using disk::PartitionVolume;
using disk::UniqueDiskHandle;

namespace {

// Indexed by the FS_ constants, so the order must follow theirs. FormatAtOffset also passes these
// strings to FormatEx as the file system to create, so they are more than display text.
const char* const kFileSystemNames[FS_MAX] = {"FAT", "FAT32", "NTFS", "UDF", "exFAT", "ReFS", "ext2", "ext3", "ext4"};

// Written by the callback after each message, read after each FormatEx.
std::atomic<int> g_formatError{0};

class SystemFormatLibrary final : public disk::IFormatLibrary {
public:
    FormatExFn FindFormatEx() override { return Find<FormatExFn>("FormatEx"); }
    EnableVolumeCompressionFn FindEnableVolumeCompression() override
    {
        return Find<EnableVolumeCompressionFn>("EnableVolumeCompression");
    }

private:
    // Fn must match the export's real signature, because a lookup by name gives the compiler
    // nothing to check it against.
    template <typename Fn> static Fn Find(const char* name)
    {
        return base::FindExport<Fn>(base::Subsystem::disk, LoadSystemLibrary("fmifs"), name);
    }
};

// Guards g_library and the two cached entry points, so that a lookup cannot mix pointers from two
// libraries.
std::mutex g_libraryLock;
disk::IFormatLibrary* g_library = nullptr;
FormatExFn g_formatEx = nullptr;
EnableVolumeCompressionFn g_enableCompression = nullptr;
std::function<SYSTEMTIME()> g_clock;

disk::IFormatLibrary& Library()
{
    static SystemFormatLibrary system;
    return g_library ? *g_library : system;
}

// Looks the entry points up once; a missing FormatEx is the program's
// runtime error (there is no formatting without it).
void LoadFormatEntryPoints(FormatExFn* formatEx, EnableVolumeCompressionFn* compress)
{
    std::lock_guard<std::mutex> lock(g_libraryLock);
    if (!g_formatEx) {
        // The library may change the C locale while it loads.
        const char* current = setlocale(LC_ALL, nullptr);
        // Copied, because a later setlocale call may overwrite the text that the returned pointer
        // refers to.
        const std::string saved = current ? current : "C";
        g_formatEx = Library().FindFormatEx();
        // A missing compression entry point is no error: it stays null, and FormatWithFmifs then
        // logs that compression could not be enabled.
        if (g_formatEx && !g_enableCompression) g_enableCompression = Library().FindEnableVolumeCompression();
        setlocale(LC_ALL, saved.c_str());
        // Nothing was cached in this case, so a later call tries the lookup again.
        if (!g_formatEx) {
            char text[1024];
            snprintf(text, sizeof(text), "Unable to locate %s() in '%s.dll': %s", "FormatEx", "fmifs",
                     last_error_text());
            throw std::runtime_error(text);
        }
    }
    *formatEx = g_formatEx;
    *compress = g_enableCompression;
}

SYSTEMTIME LocalNow()
{
    if (g_clock) return g_clock();
    SYSTEMTIME t;
    GetLocalTime(&t);
    return t;
}

// An answer of zero bytes counts as a failure too, so ReadVolumeShape moves on to the _EX request
// instead of reading an empty buffer.
bool Control(HANDLE h, DWORD code, void* out, DWORD outSize)
{
    DWORD got = 0;
    return DiskSystem().Control(h, code, nullptr, 0, out, outSize, &got) && got > 0;
}

// Stores the low 16 bits in little-endian order, 512 as 00 02. Writing byte by byte allows odd
// offsets such as 11 in the boot sector.
void Put16(uint8_t* p, uint32_t v)
{
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
void Put32(uint8_t* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// The drive behind `driveIndex` is still the one the user chose; the check
// runs right before a formatter's first write.
bool StillChosen(int driveIndex, const DriveLayoutInfo* chosen)
{
    // Without a chosen drive there is nothing to compare. A drive that cannot be opened counts as
    // changed, which stops the formatter.
    if (!chosen) return true;
    const UniqueDiskHandle drive(OpenPhysicalDrive(driveIndex, FALSE, FALSE, TRUE));
    if (!drive) return false;
    return IsChosenDrive(drive.get(), *chosen);  // closing keeps the last error
}

}  // namespace

const char* FileSystemName(int index)
{
    return index >= 0 && index < FS_MAX ? kFileSystemNames[index] : nullptr;
}

int FormatErrorFlag()
{
    return g_formatError.load();
}

namespace disk {

// The pointer is kept but not owned, so the library must outlive its use here. Both cached entry
// points are dropped together, and the next format looks them up in the new library.
void SetFormatLibrary(IFormatLibrary* library)
{
    std::lock_guard<std::mutex> lock(g_libraryLock);
    g_library = library;
    g_formatEx = nullptr;
    g_enableCompression = nullptr;
}

void SetFormatClock(std::function<SYSTEMTIME()> clock)
{
    g_clock = std::move(clock);
}

}  // namespace disk

BOOLEAN WINAPI FormatExCallback(int command, DWORD, void* argument)
{
    // Starts as an error, so a command this switch does not know stops the format instead of
    // passing as success.
    bool error = true;
    switch (command) {
    case 0:   // progress
    case 1:   // structure done
    case 15:  // structure progress
        error = false;
        break;
    case 11:  // done
        // A null argument counts as a failed format, just like a false result.
        error = !(argument && *static_cast<BOOLEAN*>(argument));
        if (error) disk_log_printf("Error while formatting");
        break;
    case 14: {  // output
        struct Output {
            ULONG lines;
            const char* text;
        };
        const auto* out = static_cast<const Output*>(argument);
        if (out && out->text) {
            std::string text = out->text;
            while (!text.empty() && (text.back() == '\r' || text.back() == '\n' || text.back() == ' ')) text.pop_back();
            // The formatter writes in the OEM code page.
            disk_log_printf("%s", base::Utf8FromWide(base::WideFromCodePage(CP_OEMCP, text)).c_str());
        }
        break;
    }
    case 3:
        disk_log_printf("Incompatible File System");
        break;
    case 6:
        disk_log_printf("Access denied");
        break;
    case 7:
        disk_log_printf("Media is write protected");
        break;
    case 8:
        disk_log_printf("Volume is in use");
        break;
    case 9:
        disk_log_printf("Cannot quick format this volume");
        break;
    case 12:
        disk_log_printf("Bad label");
        break;
    case 16:
    case 17:
        disk_log_printf("Unsupported cluster size");
        break;
    case 18:
    case 19:
        disk_log_printf("Volume is too %s", command == 18 ? "small" : "big");
        break;
    case 20:
        disk_log_printf("No media in drive");
        break;
    case 24:
        disk_log_printf("The device is not ready");
        break;
    case 37:
        disk_log_printf("Partition start offset is not aligned to the cluster size");
        break;
    default:
        disk_log_printf("FormatExCallback: Received unhandled command 0x%02X - aborting", command);
        break;
    }
    g_formatError = error ? 1 : 0;
    return error ? FALSE : TRUE;
}

bool FormatAtOffset(int driveIndex, const DriveLayoutInfo* info, uint64_t offset, int fsIndex, const char* label,
                    uint8_t flags)
{
    if (driveIndex < 0x80 || driveIndex > 0x100 || fsIndex < 0 || fsIndex >= FS_MAX) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    // The flags are not passed on here: the direct writer has no quick or compress option.
    if (fsIndex == FS_FAT32) return FormatFat32Direct(driveIndex, offset, label, info);
    return FormatWithFmifs(driveIndex, info, offset, kFileSystemNames[fsIndex], label, flags);
}

bool FormatWithFmifs(int driveIndex, const DriveLayoutInfo* info, uint64_t offset, const char* fileSystemName,
                     const char* label, uint8_t flags)
{
    std::wstring wlabel = base::WideFromUtf8(label ? label : "");
    std::wstring wfs = base::WideFromUtf8(fileSystemName ? fileSystemName : "");
    disk_log_printf("Formatting to %s (using IFS)", fileSystemName ? fileSystemName : "");
    std::string volume = GetPartitionVolumeName(driveIndex, offset, true);
    if (volume.empty()) {
        disk_log_printf("Could not read volume name (%s)", last_error_text());
        SetLastError(ERROR_GEN_FAILURE);
        return false;
    }
    // FormatEx gets the volume name without its trailing backslash; the compression call below
    // adds it again.
    volume.pop_back();
    std::wstring wvolume = base::WideFromUtf8(volume);

    FormatExFn formatEx = nullptr;
    EnableVolumeCompressionFn compress = nullptr;
    // May throw when FormatEx is missing, which happens before anything is written to the drive.
    LoadFormatEntryPoints(&formatEx, &compress);

    disk_log_printf("Using cluster size: %d bytes", static_cast<int>(kFormatClusterBytes));
    const bool quick = (flags & kFormatQuick) != 0;
    disk_log_printf("%s format was selected", quick ? "Quick" : "Slow");
    const int mediaType = info ? info->mediaType : 0;
    for (int attempt = 1;; ++attempt) {
        // Checked before each attempt: the retries are seconds apart.
        if (!StillChosen(driveIndex, info)) return false;
        formatEx(wvolume.data(), mediaType, wfs.data(), wlabel.data(), quick ? TRUE : FALSE, kFormatClusterBytes,
                 FormatExCallback);
        // FormatEx returns nothing, so the flag left by its last callback message decides. Zero
        // ends the loop; otherwise it pauses and tries again, and the fourth failure gives up.
        if (g_formatError == 0) break;
        disk_log_printf("%s - Retrying...", last_error_text());
        disk::Pause(disk::Timings().formatRetryPauseMs);
        if (attempt == 4) return false;
    }
    if (flags & kFormatCompress) {
        std::wstring root = wvolume + L"\\";
        // Compression is an extra: if it is unavailable or fails, the format still counts as
        // completed.
        if (compress && compress(root.data(), 1))
            disk_log_printf("Enabled NTFS compression");
        else
            disk_log_printf("Could not enable NTFS compression: %s", last_error_text());
    }
    disk_log_printf("Format completed.");
    return true;
}

namespace fat32 {

// Lays the partition out as reserved sectors, two FATs, then clusters of 32 KiB. The worked
// numbers below are for 16 GiB with 512-byte sectors: 33554432 sectors, 64 per cluster.
bool MakePlan(uint64_t partitionBytes, uint32_t ss, Plan* p, const char** why)
{
    memset(p, 0, sizeof(*p));
    if (ss < 512) ss = 512;
    if (ss > kFormatClusterBytes) {
        *why = "Sector size is larger than the cluster size - FAT32 cannot be formatted";
        return false;
    }
    const uint64_t total = partitionBytes / ss;
    // A coarse early test in sectors; the real cluster count is tested below. It also keeps the
    // total above the system area, so the subtraction for the cluster count cannot wrap.
    if (total < 65536) {
        *why = "This drive is too small for FAT32 - there must be at least 64K clusters";
        return false;
    }
    // The sector count must fit the 32-bit field of the boot sector.
    if (total >= 0xFFFFFFFFULL) {
        *why = "This drive is too big for FAT32 - max 2TB supported";
        return false;
    }
    p->sectorSize = ss;
    p->sectorsPerCluster = kFormatClusterBytes / ss;
    p->totalSectors = static_cast<uint32_t>(total);
    const uint64_t spc = p->sectorsPerCluster;
    // One FAT sector holds ss / 4 entries and so covers spc * ss / 4 data sectors, plus one sector
    // in each of the two FATs: 8192 + 2 = 8194. The example gives 33554560 / 8194 = 4095, and the
    // added 1 rounds up to 4096.
    const uint64_t fat = (total + 2 * spc) / (spc * ss / 4 + 2) + 1;
    p->sectorsPerFat = static_cast<uint32_t>(fat);
    p->alignment = 1048576 / ss;
    // Rounds both FATs plus at least 32 reserved sectors up to a whole MiB, so that the data area
    // starts aligned within the partition. In the example 8192 + 32 becomes 10240; the slack goes
    // to the reserved sectors, 2048 of them, and 524128 clusters remain.
    p->systemArea = static_cast<uint32_t>((2 * fat + p->alignment + 31) / p->alignment * p->alignment);
    p->reservedSectors = static_cast<uint32_t>(p->systemArea - 2 * fat);
    p->clusters = (total - p->reservedSectors - 2 * fat) / spc;
    p->clearSectors = p->systemArea + p->sectorsPerCluster;
    // The same count as the loop in ClearSystemArea makes: 10304 sectors take 82 runs.
    p->clearRuns = (p->clearSectors + 127 + 127) / 128;
    // FAT32 entries carry 28-bit cluster numbers. With 512-byte sectors the count stays below
    // 2^26, but 4096-byte sectors give 8 per cluster and could reach about 2^29.
    if (p->clusters > 0x0FFFFFFF) {
        *why = "This drive has more than 2^28 clusters, try to specify a larger cluster size or use the default";
        return false;
    }
    // At 32 KiB each, 65536 clusters alone fill 2 GiB, so a partition of exactly 2 GiB is refused
    // once the system area is taken off.
    if (p->clusters < 65536) {
        *why = "FAT32 must have at least 65536 clusters, try to specify a smaller cluster size or use the default";
        return false;
    }
    // Cross-checks the estimate: the entries of the final cluster count, at 4 bytes each, must fit
    // the FAT. The example needs 4095 sectors and has 4096.
    if ((p->clusters * 4 + ss - 1) / ss > fat) {
        *why = "This drive is too big for large FAT32 format";
        return false;
    }
    return true;
}

uint32_t VolumeId(const SYSTEMTIME& t)
{
    const uint32_t low = static_cast<uint16_t>((t.wSecond + t.wMonth) * 256 + t.wMilliseconds / 10 + t.wDay);
    const uint32_t high = static_cast<uint16_t>(t.wHour * 256 + t.wYear + t.wMinute);
    return high << 16 | low;
}

void BuildBootSector(const Plan& p, uint16_t sectorsPerTrack, uint16_t heads, uint32_t hiddenSectors, uint32_t volumeId,
                     uint8_t* s)
{
    memset(s, 0, p.sectorSize);
    s[0] = 0xEB;
    s[1] = 0x58;
    s[2] = 0x90;
    memcpy(s + 3, "MSWIN4.1", 8);
    Put16(s + 11, p.sectorSize);
    s[13] = static_cast<uint8_t>(p.sectorsPerCluster);
    // Fits 16 bits: the rounding in MakePlan leaves at most 2079 reserved sectors.
    Put16(s + 14, p.reservedSectors);
    s[16] = 2;
    s[21] = 0xF8;
    Put16(s + 24, sectorsPerTrack);
    Put16(s + 26, heads);
    Put32(s + 28, hiddenSectors);
    Put32(s + 32, p.totalSectors);
    Put32(s + 36, p.sectorsPerFat);
    // The root directory starts at cluster 2. This and the next two fields, FSInfo at sector 1 and
    // the backup boot sector at 6, must agree with where WriteStructures puts things.
    Put32(s + 44, 2);
    Put16(s + 48, 1);
    Put16(s + 50, 6);
    s[64] = 0x80;
    s[66] = 0x29;
    Put32(s + 67, volumeId);
    // A placeholder; FormatFat32Direct sets the real label through Windows once the volume is
    // written.
    memcpy(s + 71, "NO NAME    ", 11);
    memcpy(s + 82, "FAT32   ", 8);
    s[510] = 0x55;
    s[511] = 0xAA;
    // Larger sectors carry the signature at their very end as well as at offset 510.
    if (p.sectorSize > 512) {
        s[p.sectorSize - 2] = 0x55;
        s[p.sectorSize - 1] = 0xAA;
    }
}

void BuildFsInfoSector(const Plan& p, uint8_t* s)
{
    memset(s, 0, p.sectorSize);
    Put32(s, 0x41615252);
    Put32(s + 484, 0x61417272);
    // One cluster is already taken by the root directory in cluster 2, so the search for free ones
    // starts at 3.
    Put32(s + 488, static_cast<uint32_t>(p.clusters - 1));
    Put32(s + 492, 3);
    Put32(s + 508, 0xAA550000);
}

void BuildFirstFatSector(uint8_t* s, uint32_t sectorSize)
{
    memset(s, 0, sectorSize);
    // Entries 0 and 1 are reserved, and the low byte of entry 0 repeats the media byte 0xF8 of the
    // boot sector. Entry 2 ends the chain of the root directory, which is one cluster long.
    Put32(s, 0x0FFFFFF8);
    Put32(s + 4, 0x0FFFFFFF);
    Put32(s + 8, 0x0FFFFFFF);
}

bool ReadVolumeShape(HANDLE volume, VolumeShape* shape)
{
    alignas(8) uint8_t geometryBuf[256] = {};
    if (!Control(volume, IOCTL_DISK_GET_DRIVE_GEOMETRY, geometryBuf, sizeof(DISK_GEOMETRY))) {
        disk_log_printf("IOCTL_DISK_GET_DRIVE_GEOMETRY error: %s", last_error_text());
        // The extended answer begins with a DISK_GEOMETRY, so the cast below fits either reply;
        // the larger buffer leaves room for what follows it.
        if (!Control(volume, IOCTL_DISK_GET_DRIVE_GEOMETRY_EX, geometryBuf, sizeof(geometryBuf))) {
            disk_log_printf("Failed to get device geometry (both regular and _ex)");
            return false;
        }
    }
    shape->geometry = *reinterpret_cast<const DISK_GEOMETRY*>(geometryBuf);
    shape->sectorSize = shape->geometry.BytesPerSector < 512 ? 512 : shape->geometry.BytesPerSector;

    alignas(8) uint8_t partBuf[sizeof(PARTITION_INFORMATION_EX)] = {};
    if (Control(volume, IOCTL_DISK_GET_PARTITION_INFO, partBuf, sizeof(PARTITION_INFORMATION))) {
        const auto* p = reinterpret_cast<const PARTITION_INFORMATION*>(partBuf);
        shape->lengthBytes = static_cast<uint64_t>(p->PartitionLength.QuadPart);
        shape->hiddenSectors = p->HiddenSectors;
        return true;
    }
    disk_log_printf("IOCTL_DISK_GET_PARTITION_INFO error: %s", last_error_text());
    if (!Control(volume, IOCTL_DISK_GET_PARTITION_INFO_EX, partBuf, sizeof(partBuf))) {
        disk_log_printf("Failed to get partition info (both regular and _ex)");
        return false;
    }
    const auto* p = reinterpret_cast<const PARTITION_INFORMATION_EX*>(partBuf);
    shape->lengthBytes = static_cast<uint64_t>(p->PartitionLength.QuadPart);
    // This form gives a byte offset where the plain one gives sectors: a start at 1 MiB with
    // 512-byte sectors becomes 2048.
    shape->hiddenSectors = static_cast<uint32_t>(static_cast<uint64_t>(p->StartingOffset.QuadPart) / shape->sectorSize);
    return true;
}

bool PlanVolume(const VolumeShape& shape, uint32_t volumeId, Plan* plan)
{
    const char* why = nullptr;
    // MakePlan sets the reason on each path that returns false, so there is text to log.
    if (!MakePlan(shape.lengthBytes, shape.sectorSize, plan, &why)) {
        disk_log_printf("%s", why);
        return false;
    }
    disk_log_printf("Size : %s %lu sectors", disk::SizeText(shape.lengthBytes).c_str(),
                    static_cast<unsigned long>(plan->totalSectors));
    disk_log_printf("Cluster size %lu bytes, %lu bytes per sector", static_cast<unsigned long>(kFormatClusterBytes),
                    static_cast<unsigned long>(shape.sectorSize));
    disk_log_printf("Volume ID is %x:%x", volumeId >> 16, volumeId & 0xFFFF);
    disk_log_printf("%lu Reserved sectors, %lu sectors per FAT, %lu FATs",
                    static_cast<unsigned long>(plan->reservedSectors), static_cast<unsigned long>(plan->sectorsPerFat),
                    2ul);
    disk_log_printf("%llu Total clusters", static_cast<unsigned long long>(plan->clusters));
    disk_log_printf("%lu Free clusters", static_cast<unsigned long>(plan->clusters - 1));
    return true;
}

bool ClearSystemArea(HANDLE volume, const Plan& plan, const uint8_t* zeroRun)
{
    const uint32_t ss = plan.sectorSize;
    disk_log_printf("Clearing out %d sectors for reserved sectors, FATs and root cluster...",
                    static_cast<int>(plan.clearSectors));
    // Whole runs are written, so the last one may pass the root cluster into clusters that are
    // still free. For 10304 sectors the runs end at 10496.
    for (uint64_t start = 0; start < plan.clearSectors + 127ULL; start += 128) {
        if (write_sectors(volume, ss, start, 128, zeroRun) != static_cast<int64_t>(128ULL * ss)) {
            disk_log_printf("Error clearing reserved sectors");
            return false;
        }
    }
    return true;
}

// Needs the system area zeroed beforehand, because only the first sector of each FAT is written
// here. The one buffer is reused, so both copies of a structure must be written before the next is
// built.
bool WriteStructures(HANDLE volume, const Plan& plan, const VolumeShape& shape, uint32_t volumeId, uint8_t* sector)
{
    const uint32_t ss = plan.sectorSize;
    disk_log_printf("Initializing reserved sectors and FATs...");
    const uint16_t spt = static_cast<uint16_t>(shape.geometry.SectorsPerTrack);
    const uint16_t heads = static_cast<uint16_t>(shape.geometry.TracksPerCylinder);
    auto put = [&](uint64_t at) { return write_sectors(volume, ss, at, 1, sector) == static_cast<int64_t>(ss); };
    bool written = true;
    BuildBootSector(plan, spt, heads, shape.hiddenSectors, volumeId, sector);
    // The chained conditions stop all further writes after the first failure.
    written = written && put(0) && put(6);
    BuildFsInfoSector(plan, sector);
    written = written && put(1) && put(7);
    BuildFirstFatSector(sector, ss);
    for (int fat = 0; fat < 2 && written; ++fat) {
        // The second FAT directly follows the first: sectors 2048 and 6144 in the 16 GiB example.
        const uint64_t at = plan.reservedSectors + static_cast<uint64_t>(fat) * plan.sectorsPerFat;
        disk_log_printf("FAT #%d sector at address: %d", fat, static_cast<int>(at));
        written = put(at);
    }
    if (!written) {
        disk_log_printf("Could not write the FAT32 structures: %s", last_error_text());
        return false;
    }
    return true;
}

}  // namespace fat32

bool FormatFat32Direct(int driveIndex, uint64_t offset, const char* label, const DriveLayoutInfo* chosen)
{
    const uint32_t volumeId = fat32::VolumeId(LocalNow());
    PartitionVolume opened = OwnPartitionVolume(OpenPartitionVolume(driveIndex, offset, TRUE, TRUE, FALSE));
    UniqueDiskHandle& volumeOwner = opened.handle;
    if (!volumeOwner) {
        disk_log_printf("Invalid logical volume handle");
        return false;
    }
    const HANDLE volume = volumeOwner.get();
    // Detaches the mounted file system, so Windows does not go on using its old view of the
    // sectors about to be overwritten.
    DismountVolume(volume);

    fat32::VolumeShape shape{};
    fat32::Plan plan;
    if (!fat32::ReadVolumeShape(volume, &shape) || !fat32::PlanVolume(shape, volumeId, &plan)) return false;
    // Both buffers come zeroed and are allocated before the first write, so running out of memory
    // leaves the partition's contents as they were.
    std::unique_ptr<uint8_t[]> zero(new (std::nothrow) uint8_t[128ULL * plan.sectorSize]());
    std::unique_ptr<uint8_t[]> sector(new (std::nothrow) uint8_t[plan.sectorSize]());
    if (!zero || !sector) {
        disk_log_printf("Failed to allocate memory");
        return false;
    }
    // Kept as the last step before writing, to leave little time for the drive to be swapped after
    // the check.
    if (!StillChosen(driveIndex, chosen)) return false;
    if (!fat32::ClearSystemArea(volume, plan, zero.get()) ||
        !fat32::WriteStructures(volume, plan, shape, volumeId, sector.get()))
        return false;

    disk_log_printf("Setting label...");
    // Our handle must be closed first: the label is set through the file system, which has to
    // mount the new volume. A failed label is only logged.
    volumeOwner.reset();
    const std::string name = GetPartitionVolumeName(driveIndex, offset, true);
    const std::wstring wname = base::WideFromUtf8(name);
    const std::wstring wlabel = base::WideFromUtf8(label ? label : "");
    if (!DiskSystem().SetVolumeLabel(wname.c_str(), wlabel.c_str()))
        disk_log_printf("Could not set label: %s", last_error_text());
    disk_log_printf("Format completed.");
    return true;
}
