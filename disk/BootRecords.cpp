/*
 * Recognizes the boot code in a disk's first sector and writes the program's own. Most recognizers
 * hand a fixed MbrPattern to MatchPattern, which compares leading bytes and searches for messages;
 * the others read the sector themselves. The two writers first check through IsChosenDrive that
 * the handle is still the drive described by the layout, and set the shared disk_sector_size
 * before they write. WriteProductMbr replaces the code at byte 0, while WriteSbrFromFile fills the
 * space after the first 512 bytes.
 */
#include "disk/BootRecords.h"

#include <winioctl.h>

#include <cstdio>
#include <cstring>

#include "disk/DiskSystem.h"
#include "disk/DriveLayout.h"

// The array's size is fixed by the constant: a longer include does not compile, and a shorter one
// is filled up with zeros.
const uint8_t kProductMbrCode[kProductMbrCodeSize] = {
#include "ovmbr_code.inc"
};

namespace {

// What the layout log knows of the boot codes of other systems: their
// leading bytes, at most one more fixed byte, and the messages they carry.
struct MbrPattern {
    // Must not exceed 440, the size of the buffer in MatchPattern, and must cover the leading
    // bytes and the extra offset, since nothing past it is read.
    size_t compared;      // bytes 0 .. compared-1 are looked at
    const uint8_t* lead;  // leading bytes
    size_t leadSize;
    int extraOffset;  // -1: none
    uint8_t extraValue;
    const char* texts[3];  // each must occur inside the compared bytes
};

bool Contains(const uint8_t* data, size_t size, const char* text)
{
    const size_t n = strlen(text);
    // Adding n to i, rather than taking it from size, keeps a text longer than the data from
    // wrapping round; the loop then does not run.
    for (size_t i = 0; i + n <= size; ++i)
        if (memcmp(data + i, text, n) == 0) return true;
    return false;
}

// Reads once and runs the tests in turn, ending at the first that fails. A failed read counts as
// no match, so false does not prove that other code is there.
bool MatchPattern(SectorIoHandle h, const MbrPattern& p)
{
    uint8_t code[440];
    if (!read_data(h, 0, code, p.compared)) return false;
    // A pattern without leading bytes has a null `lead`, and the size test keeps it away from
    // memcmp.
    if (p.leadSize && memcmp(code, p.lead, p.leadSize) != 0) return false;
    if (p.extraOffset >= 0 && code[p.extraOffset] != p.extraValue) return false;
    for (const char* text : p.texts)
        if (text && !Contains(code, p.compared, text)) return false;
    return mbr_has_boot_marker(h);
}

const uint8_t kLeadDos[] = {0xFA, 0x33, 0xC0, 0x8E, 0xD0, 0xBC, 0x00, 0x7C};
const uint8_t kLeadWin95b[] = {0x33, 0xC0, 0x8E, 0xD0, 0xBC, 0x00, 0x7C, 0xFB};
const uint8_t kLeadNt[] = {0x33, 0xC0, 0x8E, 0xD0, 0xBC, 0x00};
const uint8_t kLeadSyslinux[] = {0x33, 0xC0, 0xFA, 0x8E, 0xD8, 0x8E};
const uint8_t kLeadReactos[] = {0xFA, 0xFC, 0x31, 0xC0, 0x8E, 0xD0};
const uint8_t kLeadGrub2[] = {0xEB, 0x63, 0x90};

// A bare braced list, so that it can initialize a pattern's texts and also serve as the range of a
// loop in mbr_is_win95b_98.
#define DOS_TEXTS                                                                                                      \
    {                                                                                                                  \
        "Invalid partition table", "Error loading operating system", "Missing operating system"                        \
    }

// This pattern and the next differ only in the byte at offset 22, so a sector can match at most
// one of them.
const MbrPattern kDos = {440, kLeadDos, sizeof(kLeadDos), 22, 0xF3, DOS_TEXTS};
const MbrPattern kDosF2 = {440, kLeadDos, sizeof(kLeadDos), 22, 0xF2, DOS_TEXTS};
const MbrPattern kWin2000 = {300, kLeadNt, sizeof(kLeadNt), -1, 0, {nullptr, nullptr, nullptr}};
const MbrPattern kVista = {354, kLeadNt, sizeof(kLeadNt), -1, 0, {nullptr, nullptr, nullptr}};
const MbrPattern kWin7 = {355, kLeadNt, sizeof(kLeadNt), -1, 0, {nullptr, nullptr, nullptr}};
const MbrPattern kRufus = {440, nullptr, 0, -1, 0, {"Press any key to boot from USB.", nullptr, nullptr}};
const MbrPattern kSyslinux = {
    440,
    kLeadSyslinux,
    sizeof(kLeadSyslinux),
    -1,
    0,
    {"Missing operating system.", "Multiple active partitions.", "Operating system load error."}};
const MbrPattern kReactos = {
    267,
    kLeadReactos,
    sizeof(kLeadReactos),
    -1,
    0,
    {"no active partition found", "read error while reading drive", "partition signature != 55AA"}};
const MbrPattern kKolibri = {440, kLeadNt, sizeof(kLeadNt), -1, 0, DOS_TEXTS};
const MbrPattern kGrub2 = {432, kLeadGrub2, sizeof(kLeadGrub2), -1, 0, {"Hard Disk", nullptr, nullptr}};

}  // namespace

bool mbr_has_boot_marker(SectorIoHandle h)
{
    uint8_t marker[2];
    return read_data(h, 510, marker, 2) && marker[0] == 0x55 && marker[1] == 0xAA;
}

bool mbr_is_dos_nt_95a(SectorIoHandle h)
{
    return MatchPattern(h, kDos);
}
bool mbr_is_dos_nt_95a_f2(SectorIoHandle h)
{
    return MatchPattern(h, kDosF2);
}

bool mbr_is_win95b_98(SectorIoHandle h)
{
    // Bytes 218 to 223 differ between copies (the disk timestamp of that
    // release), so the two ranges are read one after the other.
    uint8_t first[218], second[216];
    if (!read_data(h, 0, first, sizeof(first)) || !read_data(h, 224, second, sizeof(second))) return false;
    if (memcmp(first, kLeadWin95b, sizeof(kLeadWin95b)) != 0) return false;
    // The joined copy holds bytes 0 to 217 and 224 to 439, 434 in all, so offsets past 217 are six
    // lower than on the disk.
    uint8_t joined[sizeof(first) + sizeof(second)];
    memcpy(joined, first, sizeof(first));
    memcpy(joined + sizeof(first), second, sizeof(second));
    for (const char* text : DOS_TEXTS)
        if (!Contains(joined, sizeof(joined), text)) return false;
    return mbr_has_boot_marker(h);
}

bool mbr_is_win2000_xp(SectorIoHandle h)
{
    return MatchPattern(h, kWin2000);
}
bool mbr_is_win_vista(SectorIoHandle h)
{
    return MatchPattern(h, kVista);
}
bool mbr_is_win7(SectorIoHandle h)
{
    return MatchPattern(h, kWin7);
}
bool mbr_is_rufus(SectorIoHandle h)
{
    return MatchPattern(h, kRufus);
}
bool mbr_is_syslinux(SectorIoHandle h)
{
    return MatchPattern(h, kSyslinux);
}
bool mbr_is_reactos(SectorIoHandle h)
{
    return MatchPattern(h, kReactos);
}
bool mbr_is_kolibrios(SectorIoHandle h)
{
    return MatchPattern(h, kKolibri);
}

// Compares with the very bytes that put_grub4dos_boot_code writes, so changing the included code
// also changes which disks are recognized.
bool mbr_is_grub4dos(SectorIoHandle h)
{
    uint8_t code[kProductMbrCodeSize];
    return read_data(h, 0, code, sizeof(code)) && memcmp(code, kProductMbrCode, sizeof(code)) == 0 &&
        mbr_has_boot_marker(h);
}

bool mbr_is_grub2(SectorIoHandle h)
{
    return MatchPattern(h, kGrub2);
}

// Does not ask for the boot marker: a blank disk without 55 AA counts as zeroed, and so does one
// whose partition table is filled in, as only the first 440 bytes are read.
bool mbr_is_zeroed(SectorIoHandle h)
{
    uint8_t code[440];
    if (!read_data(h, 0, code, sizeof(code))) return false;
    for (uint8_t b : code)
        if (b) return false;
    return true;
}

// The size is written out, so a new recognizer needs it raised; with too few entries the rest
// would hold null functions.
const MbrRecognizer mbr_recognizers[13] = {
    {mbr_is_dos_nt_95a, "DOS/NT/95A"},
    {mbr_is_dos_nt_95a_f2, "DOS/NT/95A (F2)"},
    {mbr_is_win95b_98, "Windows 95B/98/98SE/ME"},
    {mbr_is_win2000_xp, "Windows 2000/XP/2003"},
    {mbr_is_win_vista, "Windows Vista"},
    {mbr_is_win7, "Windows 7"},
    {mbr_is_rufus, "Rufus"},
    {mbr_is_syslinux, "Syslinux"},
    {mbr_is_reactos, "ReactOS"},
    {mbr_is_kolibrios, "KolibriOS"},
    {mbr_is_grub4dos, "Grub4DOS"},
    {mbr_is_grub2, "Grub 2.0"},
    {mbr_is_zeroed, "Zeroed"},
};

bool set_boot_signatures(SectorIoHandle h)
{
    static const uint8_t marker[2] = {0x55, 0xAA};
    // Marks the end of each 512-byte block in the first sector: one marker for 512-byte sectors,
    // eight for 4096, at 510, 1022 and so on up to 4094. disk_sector_size must be set before the
    // call.
    for (uint64_t p = 510; p < disk_sector_size; p += 512)
        if (!write_data(h, p, marker, 2)) return false;
    return true;
}

bool put_grub4dos_boot_code(SectorIoHandle h)
{
    return write_data(h, 0, kProductMbrCode, kProductMbrCodeSize) && set_boot_signatures(h);
}

bool WriteProductMbr(HANDLE hDrive, const DriveLayoutInfo* info)
{
    if (info->sectorSize < 512) return false;
    if (!IsChosenDrive(hDrive, *info)) return false;
    // set_boot_signatures takes its range from this value, so it has to be set before the boot
    // code is put.
    disk_sector_size = info->sectorSize > 65536 ? 512 : info->sectorSize;
    disk_log_printf("Using %s MBR", "OVRefit");
    const bool ok = put_grub4dos_boot_code(SectorIoHandle{hDrive, 0});
    DWORD got = 0;
    // Asked for even after a failed write, which may have changed part of the sector. A failure
    // here is only logged; the result tells of the write alone.
    if (!disk::DiskSystem().Control(hDrive, IOCTL_DISK_UPDATE_PROPERTIES, nullptr, 0, nullptr, 0, &got))
        disk_log_printf("Failed to notify system about disk properties update: %s", last_error_text());
    return ok;
}

DWORD WriteSbrFromFile(HANDLE hDrive, const DriveLayoutInfo* info)
{
    constexpr size_t kFileBytes = 8192;
    DWORD result = 0;
    // A relative name, so the file is looked for in the process's current directory.
    FILE* file = _wfopen(L"ovmbr.dat", L"rb");
    if (!file) {
        result = GetLastError();
        if (result == 0) result = ERROR_FILE_NOT_FOUND;
        SetLastError(result);
        return result;
    }
    thread_local uint8_t buffer[kFileBytes];
    const size_t got = fread(buffer, 1, kFileBytes, file);
    fclose(file);
    // A shorter file is refused before the disk is touched; of a longer one only the first 8192
    // bytes are used.
    if (got < kFileBytes) {
        result = ERROR_MORE_DATA;
    } else {
        disk_sector_size = (info->sectorSize < 512 || info->sectorSize > 65536) ? 512 : info->sectorSize;
        // The write ends at byte 8192, so the first partition must start there or later, which is
        // sector 16 with 512-byte sectors. An earlier start would have its data overwritten.
        if (info->partitions[0].offsetBytes < kFileBytes) {
            disk_log_printf("  SBR size is too large - You may need to uncheck 'Add fixes for old BIOSes'.");
            result = ERROR_FILE_TOO_LARGE;
        } else if (!IsChosenDrive(hDrive, *info)) {
            result = GetLastError();
        } else if (!write_data(SectorIoHandle{hDrive, 0}, 512, buffer + 512, kFileBytes - 512)) {
            result = GetLastError();
            if (result == 0) result = ERROR_WRITE_FAULT;
        }
    }
    // Sets the last error again because logging and other calls may have changed it, so callers
    // can use either it or the return value.
    SetLastError(result);
    return result;
}
