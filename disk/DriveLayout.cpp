/*
 * Finds out what is on a physical drive and, on request, clears it or gives it a new MBR partition
 * table. AnalyzeDriveLayout has to come first: it fills the DriveLayoutInfo with the sizes, the
 * partitions and the identity of the disk that the later steps rely on. Erasing, resetting and
 * partitioning compare that identity with the disk behind their handle before the first write,
 * because a drive number can pass to another disk in the meantime. A mismatch stops the step and
 * raises a per-thread flag that callers can query and clear.
 */
#include "disk/DriveLayout.h"

#include <winioctl.h>

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <memory>

#include "disk/BootRecords.h"
#include "disk/DiskIo.h"
#include "disk/DiskSystem.h"
#include "disk/DiskHandle.h"
#include "disk/GptTypes.h"
#include "disk/RemovableDrives.h"
#include "disk/Volumes.h"

using disk::DiskSystem;

namespace {

constexpr uint64_t k16MiB = 16777216;

// The list decides the result of an MBR analysis: a disk whose entries all have other types is
// reported as having no usable partition.
bool IsUsableMbrType(uint8_t type)
{
    switch (type) {
    case 0x01:
    case 0x04:
    case 0x06:
    case 0x07:
    case 0x0B:
    case 0x0C:
    case 0x0E:
    case 0xEF:
        return true;
    default:
        return false;
    }
}

// Per thread, so a refusal is visible only to the thread whose check failed, and work on another
// drive elsewhere is not affected.
thread_local bool t_driveRefused = false;

// Both an empty text and the "unavailable" marker count as having no id.
bool HasInstanceId(const char* id)
{
    return id[0] && strcmp(id, kInstanceIdUnavailable) != 0;
}
}  // namespace

// Ask on the thread that did the disk work; any other thread sees its own flag.
bool DriveWasRefused()
{
    return t_driveRefused;
}
// A later check that passes does not lower the flag, so call this before starting an operation
// whose refusal is to be told apart from an earlier one.
void ClearDriveRefusal()
{
    t_driveRefused = false;
}

// The instance id is looked up by disk number, which is why the storage part must be read from the
// handle first. An id too long for the field is cut, and equally so in every record, so two
// records of one disk still compare equal. On failure the record is left with valid at 0.
bool ReadDriveIdentity(HANDLE hDrive, DriveIdentity* id)
{
    if (!ReadDriveStorageIdentity(hDrive, id)) return false;
    const std::string instance = LookUpDiskInstanceId(id->diskNumber);
    snprintf(id->instanceId, sizeof(id->instanceId), "%s", instance.c_str());
    return true;
}

bool SameDriveIdentity(const DriveIdentity& now, const DriveIdentity& then)
{
    // Without this test two records zeroed by failed reads would match each other, and a write
    // would go ahead on an unknown disk.
    if (!now.valid || !then.valid) return false;
    // A record with an id needs it now; one without (its device could not
    // name itself then) is matched by the rest, whatever the id reads now.
    if (HasInstanceId(then.instanceId) && strcmp(now.instanceId, then.instanceId) != 0) return false;
    return now.diskNumber == then.diskNumber && now.diskSizeBytes == then.diskSizeBytes &&
        now.sectorSize == then.sectorSize && strcmp(now.vendor, then.vendor) == 0 &&
        strcmp(now.product, then.product) == 0 && strcmp(now.serial, then.serial) == 0;
}

// Fills everything except the instance id. Disk number and geometry are required; the descriptor's
// texts may stay empty.
bool ReadDriveStorageIdentity(HANDLE hDrive, DriveIdentity* id)
{
    // Clears valid as well, so an early return leaves a record that SameDriveIdentity rejects.
    memset(id, 0, sizeof(*id));
    STORAGE_DEVICE_NUMBER number{};
    if (!disk::DeviceControl(hDrive, IOCTL_STORAGE_GET_DEVICE_NUMBER, nullptr, 0, &number, sizeof(number)))
        return false;
    // Larger than DISK_GEOMETRY_EX because Windows may append partition and detection data to it.
    // The alignment is for the 64-bit fields read through the cast.
    alignas(8) uint8_t geometry[256] = {};
    DWORD got = 0;
    if (!disk::DeviceControl(hDrive, IOCTL_DISK_GET_DRIVE_GEOMETRY_EX, nullptr, 0, geometry, sizeof(geometry), &got) ||
        got == 0)
        return false;
    const auto* g = reinterpret_cast<const DISK_GEOMETRY_EX*>(geometry);
    id->diskNumber = number.DeviceNumber;
    id->diskSizeBytes = g->DiskSize.QuadPart;
    id->sectorSize = g->Geometry.BytesPerSector;

    // The descriptor's texts are optional (many card readers have no serial).
    STORAGE_PROPERTY_QUERY query{};
    query.PropertyId = StorageDeviceProperty;
    query.QueryType = PropertyStandardQuery;
    auto buffer = std::make_unique<uint8_t[]>(4096);
    memset(buffer.get(), 0, 4096);
    if (disk::DeviceControl(hDrive, IOCTL_STORAGE_QUERY_PROPERTY, &query, sizeof(query), buffer.get(), 4096, &got) &&
        got >= sizeof(STORAGE_DEVICE_DESCRIPTOR)) {
        const auto* d = reinterpret_cast<const STORAGE_DEVICE_DESCRIPTOR*>(buffer.get());
        // An offset of 0 means the device gave no such text, and the zeroed field stays empty. The
        // search for the end stops at the bytes returned: with got at 100 and an offset of 90, at
        // most 10 characters are looked at, even if no terminator follows. Longer texts are cut to
        // fit the field.
        auto copy = [&](DWORD offset, char* dst, size_t size) {
            if (offset == 0 || offset >= got) return;
            size_t n = strnlen(reinterpret_cast<const char*>(buffer.get()) + offset, got - offset);
            if (n >= size) n = size - 1;
            memcpy(dst, buffer.get() + offset, n);
            dst[n] = '\0';
        };
        copy(d->VendorIdOffset, id->vendor, sizeof(id->vendor));
        copy(d->ProductIdOffset, id->product, sizeof(id->product));
        copy(d->SerialNumberOffset, id->serial, sizeof(id->serial));
    }
    // Set last, and also when the descriptor query failed. Such a record has empty texts, and a
    // later one must have them empty too in order to match.
    id->valid = 1;
    return true;
}

// Reads the identity afresh through the very handle that will be written to, so the answer
// concerns that open disk and not merely a drive number. If the analysis could not record an
// identity, this refuses every disk.
bool IsChosenDrive(HANDLE hDrive, const DriveLayoutInfo& chosen)
{
    DriveIdentity now;
    const bool same = ReadDriveIdentity(hDrive, &now) && SameDriveIdentity(now, chosen.identity);
    if (!same) {
        disk_log_printf("Drive 0x%02x is no longer the disk that was analysed - refusing to write to it",
                        chosen.driveIndex);
        t_driveRefused = true;
        // Set after the log call, which could otherwise replace the error the caller is meant to
        // find.
        SetLastError(ERROR_DEV_NOT_EXIST);
    }
    return same;
}

namespace {

// Keeps the lowest start seen. A partition at byte 1048576 gives sector 2048 with 512-byte sectors
// and 256 with 4096-byte ones. The comparison is made in 64 bits before narrowing, so a start too
// large for the 32-bit field is never stored.
void NoteFirstDataSector(DriveLayoutInfo* info, LONGLONG offsetBytes)
{
    const uint64_t startSector = static_cast<uint64_t>(offsetBytes) / info->sectorSize;
    if (startSector < info->firstDataSector) info->firstDataSector = static_cast<uint32_t>(startSector);
}

// The disk's size, sector size and media type, and who it is, into `info`,
// with their log lines. A sector size below 512 is taken as 512.
bool ReadGeometry(HANDLE h, DriveLayoutInfo* info)
{
    alignas(8) uint8_t geometryBuf[256] = {};
    DWORD got = 0;
    if (!disk::DeviceControl(h, IOCTL_DISK_GET_DRIVE_GEOMETRY_EX, nullptr, 0, geometryBuf, sizeof(geometryBuf), &got) ||
        got == 0) {
        disk_log_printf("Could not get geometry for drive 0x%02x: %s", info->driveIndex, last_error_text());
        return false;
    }
    const auto* geometry = reinterpret_cast<const DISK_GEOMETRY_EX*>(geometryBuf);
    info->diskSizeBytes = geometry->DiskSize.QuadPart;
    info->sectorSize = geometry->Geometry.BytesPerSector;
    info->sectorsPerTrack = geometry->Geometry.SectorsPerTrack;
    info->mediaType = geometry->Geometry.MediaType;
    // The highest value stands for "none yet", so the first partition noted replaces it; it
    // remains if the disk has no partitions.
    info->firstDataSector = 0xFFFFFFFF;
    // Later code divides by the sector size and reads fixed offsets inside one sector, so 0 or a
    // tiny value must not get past this point. The identity keeps the size as reported, which is
    // also what the later check reads.
    if (info->sectorSize < 512) {
        disk_log_printf("Warning: Drive 0x%02x reports a sector size of %d - Correcting to 512 bytes.",
                        info->driveIndex, static_cast<int>(info->sectorSize));
        info->sectorSize = 512;
    }
    // The result is not tested: analysis can go on without an identity, but IsChosenDrive will
    // then refuse any write based on this info.
    ReadDriveIdentity(h, &info->identity);
    disk_log_printf(
        "Disk type: %s, Disk size: %s, Sector size: %d bytes", info->mediaType == FixedMedia ? "FIXED" : "Removable",
        disk::SizeText(static_cast<uint64_t>(info->diskSizeBytes)).c_str(), static_cast<int>(info->sectorSize));
    disk_log_printf("Cylinders: %lli, Tracks per cylinder: %d, Sectors per track: %d",
                    static_cast<long long>(geometry->Geometry.Cylinders.QuadPart),
                    static_cast<int>(geometry->Geometry.TracksPerCylinder),
                    static_cast<int>(geometry->Geometry.SectorsPerTrack));
    return true;
}

// One GPT entry (number `i` from 0): its slot, its log lines, and whether it
// counts as a partition of the user's (not UEFI:NTFS, reserved or EFI).
// True when it is a basic data partition.
bool TakeGptEntry(HANDLE h, const PARTITION_INFORMATION_EX& p, DWORD i, DriveLayoutInfo* info)
{
    // Entries beyond the slot array are still logged and counted; they just leave no offsets
    // behind.
    if (i < kMaxLayoutSlots) {
        PartitionSlot& slot = info->partitions[i];
        slot.reportedOffsetBytes = static_cast<uint64_t>(p.StartingOffset.QuadPart);
        slot.offsetBytes = slot.reportedOffsetBytes;
        slot.sizeBytes = static_cast<uint64_t>(p.PartitionLength.QuadPart);
        // A GPT name may fill all 36 characters with no terminator, so the copy is bounded and
        // ended by hand. The slot keeps 35 characters, while the local copy for the log has room
        // for all 36.
        wcsncpy(slot.name, p.Gpt.Name, 35);
        slot.name[35] = L'\0';
    }
    const bool isUefiNtfs = wcsncmp(p.Gpt.Name, L"UEFI:NTFS", 36) == 0;
    const char* typeName = GptTypeName(p.Gpt.PartitionType);
    char typeText[64];
    // GuidToText returns a per-thread buffer that its next call overwrites, so its text is copied
    // before anything else runs. The partition's own id below is handled the same way.
    snprintf(typeText, sizeof(typeText), "%s", typeName ? typeName : GuidToText(&p.Gpt.PartitionType));
    disk_log_printf("Partition %d%s:\r\n  Type: %s", static_cast<int>(i + 1), isUefiNtfs ? " (UEFI:NTFS)" : "",
                    typeText);
    wchar_t name[37] = {};
    wcsncpy(name, p.Gpt.Name, 36);
    if (name[0]) disk_log_printf("  Name: '%S'", name);
    disk_log_printf("  Detected File System: %s",
                    DetectFileSystem(h, static_cast<uint64_t>(p.StartingOffset.QuadPart)));
    char idText[40];
    snprintf(idText, sizeof(idText), "%s", GuidToText(&p.Gpt.PartitionId));
    disk_log_printf("  ID: %s\r\n  Size: %s (%lli bytes)\r\n  Start Sector: %lli, Attributes: 0x%016llX", idText,
                    disk::SizeText(static_cast<uint64_t>(p.PartitionLength.QuadPart)).c_str(),
                    static_cast<long long>(p.PartitionLength.QuadPart),
                    static_cast<long long>(p.StartingOffset.QuadPart / info->sectorSize),
                    static_cast<unsigned long long>(p.Gpt.Attributes));
    // Done for every entry, including those left out of the count: a reserved or EFI partition at
    // the front also sets the first data sector.
    NoteFirstDataSector(info, p.StartingOffset.QuadPart);
    // A disk with an EFI, a reserved and one data partition therefore ends with a count of 1.
    if (!isUefiNtfs && !IsEqualGUID(p.Gpt.PartitionType, kGptTypeMsReserved) &&
        !IsEqualGUID(p.Gpt.PartitionType, kGptTypeEfiSystem))
        info->partitionCount++;
    // Depends on the type alone, so a basic data partition named UEFI:NTFS gives true although it
    // was not counted.
    return IsEqualGUID(p.Gpt.PartitionType, kGptTypeMsBasicData);
}

// True when the GPT disk has a basic data partition.
bool AnalyzeGptEntries(HANDLE h, const DRIVE_LAYOUT_INFORMATION_EX& layout, DWORD entries, DriveLayoutInfo* info)
{
    info->partitionStyle = 1;
    disk_log_printf("Partition type: GPT, NB Partitions: %d", static_cast<int>(layout.PartitionCount));
    disk_log_printf("Disk GUID: %s", GuidToText(&layout.Gpt.DiskId));
    disk_log_printf("Max parts: %d, Start Offset: %lli, Usable = %lli bytes",
                    static_cast<int>(layout.Gpt.MaxPartitionCount),
                    static_cast<long long>(layout.Gpt.StartingUsableOffset.QuadPart),
                    static_cast<long long>(layout.Gpt.UsableLength.QuadPart));
    bool result = false;
    // Goes on after the first match, because each entry has to get its slot and log lines.
    for (DWORD i = 0; i < entries; ++i)
        if (TakeGptEntry(h, layout.PartitionEntry[i], i, info)) result = true;
    return result;
}

// Logs the disk ID and which boot code the MBR carries.
void LogMbrHeader(HANDLE h, const DRIVE_LAYOUT_INFORMATION_EX& layout, DriveLayoutInfo* info)
{
    disk_log_printf("Partition type: MBR, NB Partitions: %d", static_cast<int>(info->partitionCount));
    info->isUefiTarget = layout.Mbr.Signature == 0x49464555 ? 1 : 0;
    disk_log_printf("Disk ID: 0x%08X %s", static_cast<unsigned>(layout.Mbr.Signature),
                    info->isUefiTarget ? "(UEFI target)" : "");
    // Must be set before the reads through io, since read_data rounds to this size. Values outside
    // 512 to 65536 fall back to 512.
    disk_sector_size = (info->sectorSize < 512 || info->sectorSize > 65536) ? 512 : info->sectorSize;
    SectorIoHandle io{h, 0};
    if (!mbr_has_boot_marker(io)) {
        disk_log_printf("%s does not have a Boot Marker", "Drive");
        return;
    }
    const char* found = nullptr;
    // The first recognizer that accepts wins, so the order of the table matters where two would
    // accept the same code.
    for (const auto& r : mbr_recognizers)
        if (r.recognize(io)) {
            found = r.name;
            break;
        }
    if (found)
        disk_log_printf("%s has a %s Master Boot Record", "Drive", found);
    else
        disk_log_printf("%s has an unknown Master Boot Record", "Drive");
}

// An ESP-typed MBR partition whose boot sector is the UEFI:NTFS driver's.
bool IsUefiNtfsBootSector(HANDLE h, const PARTITION_INFORMATION_EX& p, uint32_t sectorSize)
{
    // The compared text takes bytes 43 to 51, well inside the 512 bytes that ReadGeometry
    // guarantees as a minimum. A failed or short read counts as "not UEFI:NTFS", and the buffer is
    // then not looked at.
    auto sector = std::make_unique<uint8_t[]>(sectorSize);
    const uint64_t start = static_cast<uint64_t>(p.StartingOffset.QuadPart) / sectorSize;
    return read_sectors(h, sectorSize, start, 1, sector.get()) == static_cast<int64_t>(sectorSize) &&
        memcmp(sector.get() + 43, "UEFI_NTFS", 9) == 0;
}

// One used MBR entry (slot `i`, logged as partition `number`): its slot, its
// log line, and whether it counts (not GPT-protective 0xEA or UEFI:NTFS).
// True when its type is one a system can be put on.
bool TakeMbrEntry(HANDLE h, const PARTITION_INFORMATION_EX& p, DWORD i, DWORD number, DriveLayoutInfo* info)
{
    const uint8_t type = p.Mbr.PartitionType;
    // The type is tested first, so the disk is read only for 0xEF entries.
    const bool isUefiNtfs = type == 0xEF && IsUefiNtfsBootSector(h, p, info->sectorSize);
    disk_log_printf("Partition %d%s:", static_cast<int>(number), isUefiNtfs ? " (UEFI:NTFS)" : "");
    if (i < kMaxLayoutSlots) {
        info->partitions[i].offsetBytes = static_cast<uint64_t>(p.StartingOffset.QuadPart);
        info->partitions[i].sizeBytes = static_cast<uint64_t>(p.PartitionLength.QuadPart);
    }
    NoteFirstDataSector(info, p.StartingOffset.QuadPart);
    // AnalyzeMbrEntries has already counted every used entry, so exceptions are taken off again: a
    // data partition plus a UEFI:NTFS one goes from 2 to 1.
    if (type == 0xEA || isUefiNtfs) info->partitionCount--;
    if (type == 0xEE) info->hasProtectiveMbr = 1;
    // Not influenced by the count: a UEFI:NTFS partition has type 0xEF, which is on the list, and
    // so gives true.
    return IsUsableMbrType(type);
}

// True when the MBR disk has a partition of a usable type. A super floppy
// (one entry over the whole disk) is numbered from 0 and has no MBR to log.
bool AnalyzeMbrEntries(HANDLE h, const DRIVE_LAYOUT_INFORMATION_EX& layout, DWORD entries, DriveLayoutInfo* info)
{
    info->partitionStyle = 0;
    // A pass of its own, because LogMbrHeader prints the count before the entries are visited. It
    // adds to the 0 set by AnalyzeDriveLayout.
    for (DWORD i = 0; i < entries; ++i)
        if (layout.PartitionEntry[i].Mbr.PartitionType != 0) info->partitionCount++;
    // A first entry starting at byte 0 covers the place where an MBR would be, so there is no boot
    // code to look for.
    const bool superFloppy = entries > 0 && layout.PartitionEntry[0].Mbr.PartitionType != 0 &&
        layout.PartitionEntry[0].StartingOffset.QuadPart == 0;
    if (superFloppy)
        disk_log_printf("Partition type: SFD (%s) or unpartitioned", "Super Floppy Disk");
    else
        LogMbrHeader(h, layout, info);
    bool result = false;
    // The slot index is the place in the table, so unused entries leave gaps: with entries 0 and 2
    // in use, slot 1 has no size. Code that reads the slots cannot stop at the first empty one.
    for (DWORD i = 0; i < entries; ++i) {
        const PARTITION_INFORMATION_EX& p = layout.PartitionEntry[i];
        if (i < kMaxLayoutSlots)
            info->partitions[i].reportedOffsetBytes = static_cast<uint64_t>(p.StartingOffset.QuadPart);
        const uint8_t type = p.Mbr.PartitionType;
        if (type == 0) continue;
        // Ends the walk before the entry gets a size or a log line, so the result is false, though
        // it remains in the count. A 32 GB stick reported this way has no usable partition; one of
        // exactly 16 MiB or less is still taken as a real volume.
        if (superFloppy && type == 0x04 && static_cast<uint64_t>(info->diskSizeBytes) > k16MiB) break;
        if (TakeMbrEntry(h, p, i, superFloppy ? i : i + 1, info)) result = true;
    }
    return result;
}

}  // namespace

// True means that a usable partition was found, not merely that the drive could be read. False
// covers a drive that cannot be opened or queried, a raw disk and a disk with only other partition
// types; the log tells them apart. The drive is opened for reading and shared, and the handle
// closes itself on each return.
bool AnalyzeDriveLayout(int driveIndex, DriveLayoutInfo* info)
{
    // Cleared before the open, so a failure leaves no partitions from an earlier analysis.
    info->partitionCount = 0;
    memset(info->partitions, 0, sizeof(info->partitions));
    disk::UniqueDiskHandle h(OpenPhysicalDrive(driveIndex, FALSE, FALSE, TRUE));
    if (!h) return false;
    info->driveIndex = driveIndex;
    if (!ReadGeometry(h.get(), info)) return false;

    alignas(8) uint8_t layoutBuf[4096] = {};
    DWORD got = 0;
    if (!disk::DeviceControl(h.get(), IOCTL_DISK_GET_DRIVE_LAYOUT_EX, nullptr, 0, layoutBuf, sizeof(layoutBuf), &got) ||
        got == 0) {
        disk_log_printf("Could not get layout for drive 0x%02x: %s", driveIndex, last_error_text());
        return false;
    }
    const auto* layout = reinterpret_cast<const DRIVE_LAYOUT_INFORMATION_EX*>(layoutBuf);
    // Never walk past what the driver returned, whatever count it claims.
    const DWORD fits = static_cast<DWORD>((sizeof(layoutBuf) - offsetof(DRIVE_LAYOUT_INFORMATION_EX, PartitionEntry)) /
                                          sizeof(PARTITION_INFORMATION_EX));
    // The entries start at byte 48 and take 144 bytes each, so (4096 - 48) / 144 gives room for
    // 28.
    const DWORD entries = layout->PartitionCount < fits ? layout->PartitionCount : fits;
    if (layout->PartitionStyle == PARTITION_STYLE_GPT) return AnalyzeGptEntries(h.get(), *layout, entries, info);
    if (layout->PartitionStyle == PARTITION_STYLE_MBR) return AnalyzeMbrEntries(h.get(), *layout, entries, info);
    // The same value as for MBR, so the style alone does not show that a disk is raw; the
    // partition count is 0 then.
    info->partitionStyle = 0;
    disk_log_printf("Partition type: RAW");
    return false;
}

// Returns a letter the caller can use for the drive afterwards: the last one removed, so F for a
// drive that had E and F, or a free one if it had none. 0 means the letters could not be read. No
// identity check is made here.
char ClearDriveLetters(int driveIndex)
{
    // Room for all 26 letters and the terminator.
    char letters[27];
    if (!GetDiskDriveLetters(driveIndex, letters)) {
        disk_log_printf("Failed to get a drive letter");
        return 0;
    }
    if (letters[0] == '\0') {
        disk_log_printf("No drive letter was assigned...");
        return FindFreeDriveLetter();
    }
    char last = 0;
    for (const char* l = letters; *l; ++l) {
        // The two calls want different spellings: the device name has no backslash, the mount
        // point must end in one.
        char device[3] = {*l, ':', '\0'};
        char mountPoint[4] = {*l, ':', '\\', '\0'};
        DiskSystem().DefineDosDevice(DDD_REMOVE_DEFINITION, device, nullptr);
        // A failure is logged and the loop continues, so one stubborn letter does not keep the
        // others in place.
        if (!DiskSystem().DeleteVolumeMountPoint(mountPoint))
            disk_log_printf("Failed to delete mountpoint %s: %s", mountPoint, last_error_text());
        last = *l;
    }
    return last;
}

// Wipes the old partition tables at both ends. The result reflects the identity check and the
// start of the disk; the tail's outcome is not reported.
bool EraseDiskEnds(HANDLE hDrive, uint64_t n, uint64_t diskSizeBytes, uint32_t sectorSize,
                   const DriveLayoutInfo& chosen)
{
    if (!IsChosenDrive(hDrive, chosen)) return false;
    // Requests above 2176 sectors are lowered to it, and those below 4 are raised to it: 5000 and
    // 3 both become 2176, while 4 stays 4. At 512 bytes per sector the maximum is 1114112 bytes.
    if (n > 2176) n = 2176;
    if (n < 4) n = 2176;
    disk_log_printf("Erasing %llu sectors", static_cast<unsigned long long>(n));
    LONGLONG at = -1;
    // Only a warning, because ZeroFill is given its own offset.
    if (!DiskSystem().Seek(hDrive, 0, &at, FILE_BEGIN) || at != 0)
        disk_log_printf("Warning: Could not reset disk position");
    if (!ZeroFill(hDrive, 0, n * sectorSize)) return false;
    // GPT keeps a backup of its header and entries in the last sectors, from which an old table
    // could be found again. With 512-byte sectors the tail is 65536 bytes; the size test keeps the
    // unsigned subtraction from wrapping on a tiny disk.
    const uint64_t tail = 128ULL * sectorSize;
    if (diskSizeBytes > tail) ZeroFill(hDrive, diskSizeBytes - tail, tail);
    return true;
}

bool ResetDiskToRaw(HANDLE hDrive, const DriveLayoutInfo& chosen)
{
    if (!IsChosenDrive(hDrive, chosen)) return false;
    disk_log_printf("Initializing disk...");
    CREATE_DISK create{};
    create.PartitionStyle = PARTITION_STYLE_RAW;
    if (!disk::DeviceControl(hDrive, IOCTL_DISK_CREATE_DISK, &create, sizeof(create), nullptr, 0)) {
        disk_log_printf("Could not delete drive layout: %s", last_error_text());
        return false;
    }
    // Makes Windows drop its cached view of the partitions; without it the old ones could still be
    // shown after the table is gone.
    if (!disk::DeviceControl(hDrive, IOCTL_DISK_UPDATE_PROPERTIES, nullptr, 0, nullptr, 0)) {
        disk_log_printf("Could not refresh drive layout: %s", last_error_text());
        return false;
    }
    return true;
}

namespace {

// Callers must have checked the identity already and pass at most four partitions. The order
// matters: first the start of each future partition is zeroed, then a fresh MBR is created, and
// last the table is set, with Windows told to look again after both changes.
bool WritePlannedLayout(HANDLE hDrive, DriveLayoutInfo* info, const layout::PlannedPartition* planned, int count)
{
    memset(info->partitions, 0, sizeof(info->partitions));
    // DRIVE_LAYOUT_INFORMATION_EX is declared with a single entry at its end. The three that
    // follow give the four an MBR holds, and entries indexes across both parts.
    struct {
        DRIVE_LAYOUT_INFORMATION_EX head;
        PARTITION_INFORMATION_EX more[3];
    } table{};
    static_assert(sizeof(table) >=
                  offsetof(DRIVE_LAYOUT_INFORMATION_EX, PartitionEntry) + 4 * sizeof(PARTITION_INFORMATION_EX));
    PARTITION_INFORMATION_EX* entries = table.head.PartitionEntry;
    for (int i = 0; i < count; ++i) {
        const layout::PlannedPartition& p = planned[i];
        PartitionSlot& slot = info->partitions[i];
        wcsncpy(slot.name, p.name, 35);
        slot.offsetBytes = p.offsetBytes;
        slot.sizeBytes = p.sizeBytes;
        disk_log_printf("\xE2\x97\x8F Creating %S%s (offset: %lld, size: %s)", p.name,
                        wcsstr(p.name, L"Partition") ? "" : " Partition", static_cast<long long>(p.offsetBytes),
                        disk::SizeText(p.sizeBytes).c_str());
        // Removes what an earlier file system left at this place, so it is not recognised when the
        // new partition appears. Limited to the partition's size so that a very small one does not
        // have its neighbour wiped. A failure is only logged.
        const uint64_t zeroBytes = 128ULL * info->sectorSize;
        if (!ZeroFill(hDrive, p.offsetBytes, p.sizeBytes < zeroBytes ? p.sizeBytes : zeroBytes))
            disk_log_printf("Could not zero %S: %s", p.name, last_error_text());
        PARTITION_INFORMATION_EX& e = entries[i];
        e.PartitionStyle = PARTITION_STYLE_MBR;
        e.StartingOffset.QuadPart = static_cast<LONGLONG>(p.offsetBytes);
        e.PartitionLength.QuadPart = static_cast<LONGLONG>(p.sizeBytes);
        e.PartitionNumber = static_cast<DWORD>(i + 1);
        // Windows writes only the entries marked this way.
        e.RewritePartition = TRUE;
        e.Mbr.PartitionType = p.type;
        e.Mbr.BootIndicator = p.active ? TRUE : FALSE;
        e.Mbr.RecognizedPartition = TRUE;
        e.Mbr.HiddenSectors = 0;
    }

    // The low 32 bits of the uptime serve as the disk ID. It is kept in a variable because both
    // calls below must carry the same ID.
    const DWORD signature = static_cast<DWORD>(GetTickCount64());
    CREATE_DISK create{};
    create.PartitionStyle = PARTITION_STYLE_MBR;
    create.Mbr.Signature = signature;
    if (!disk::DeviceControl(hDrive, IOCTL_DISK_CREATE_DISK, &create, sizeof(create), nullptr, 0)) {
        disk_log_printf("Could not reset disk: %s", last_error_text());
        return false;
    }
    RefreshDiskProperties(hDrive);
    table.head.PartitionStyle = PARTITION_STYLE_MBR;
    // The whole MBR table is passed, not just count entries. The rest are still zero, and type 0
    // means unused.
    table.head.PartitionCount = 4;
    table.head.Mbr.Signature = signature;
    // Measured from the start of the entry array, so padding at the end of the struct is not
    // included.
    const DWORD size = static_cast<DWORD>(offsetof(DRIVE_LAYOUT_INFORMATION_EX, PartitionEntry) +
                                          4 * sizeof(PARTITION_INFORMATION_EX));
    if (!disk::DeviceControl(hDrive, IOCTL_DISK_SET_DRIVE_LAYOUT_EX, &table, size, nullptr, 0)) {
        disk_log_printf("Could not set drive layout: %s", last_error_text());
        return false;
    }
    return RefreshDiskProperties(hDrive);
}

// Returns false in every case so that callers can return its result directly. Besides the
// file-system reason, the first partition planned with size 0 is named; any other failure adds no
// line here.
bool ReportPlanFailure(const layout::PlannedPartition* planned, int count, const char* why)
{
    if (strcmp(why, "fs") == 0) {
        disk_log_printf("Unsupported file system");
        return false;
    }
    for (int i = 0; i < count; ++i)
        if (planned[i].sizeBytes == 0) {
            disk_log_printf("Error: Invalid %S size", planned[i].name);
            break;
        }
    return false;
}

}  // namespace

// Needs an info filled by AnalyzeDriveLayout for this drive. The plan is computed before anything
// is written, so a size or file system that does not work out leaves the disk as it was, but the
// slots in info are already empty then.
bool CreateSinglePartitionLayout(HANDLE hDrive, DriveLayoutInfo* info, int fileSystemIndex)
{
    memset(info->partitions, 0, sizeof(info->partitions));
    layout::PlannedPartition planned[1];
    const char* why = "";
    if (!layout::PlanSingle(info->diskSizeBytes, info->sectorsPerTrack, info->sectorSize, fileSystemIndex, planned,
                            &why))
        return ReportPlanFailure(planned, 1, why);
    // Checked as late as possible, right before the first write.
    if (!IsChosenDrive(hDrive, *info)) return false;
    return WritePlannedLayout(hDrive, info, planned, 1);
}

// Works like the single-partition version, with two partitions. PlanPeData decides their order,
// and the slots in info follow it.
bool CreatePeDataPartitionLayout(HANDLE hDrive, DriveLayoutInfo* info, int fileSystemIndex)
{
    memset(info->partitions, 0, sizeof(info->partitions));
    layout::PlannedPartition planned[2];
    const char* why = "";
    if (!layout::PlanPeData(info->diskSizeBytes, info->sectorsPerTrack, info->sectorSize, fileSystemIndex, planned,
                            &why))
        return ReportPlanFailure(planned, 2, why);
    if (!IsChosenDrive(hDrive, *info)) return false;
    return WritePlannedLayout(hDrive, info, planned, 2);
}
